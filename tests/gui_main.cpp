// Entry of the window tests: one application object on the X server of the environment
// for the whole run, created after GoogleTest has read its flags so that listing the
// tests needs no display.
#include "platform/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    TApplication application(argc, argv);
    if (!application.Initialize())
        return 1;
    return RUN_ALL_TESTS();
}
