// Entry of the window tests: one application object on the X server of the environment
// for the whole run, created after GoogleTest has read its flags so that listing the
// tests needs no display.
#include "platform/Application.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // ctest counts this status as skipped.
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
        std::puts("skipped: these tests need an X server, and DISPLAY is not set");
        return 77;
    }
    TApplication application(argc, argv);
    if (!application.Initialize())
        return 1;
    return RUN_ALL_TESTS();
}
