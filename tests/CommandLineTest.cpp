// The options the program reads itself off a command line that Qt reads too.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs ReadCommandLine over a table of argument lists and checks what it makes of each. For each
// row the test builds a writable argv with the program's name in front, calls the parser once,
// compares the two flags directly and passes the two strings to Expect, where null stands for an
// option that was not given.
struct Case
{
    const char* what;
    std::vector<std::string> arguments;  // after argv[0]
    bool help;
    bool version;
    const char* display;   // null: none
    const char* platform;  // null: none
};

// Null is kept apart from an empty value. ASSERT_NE leaves only this function, so a missing string
// does not stop the caller's later checks.
void Expect(const char* what, const char* read, const char* expected)
{
    if (!expected) {
        EXPECT_EQ(read, nullptr) << what;
        return;
    }
    ASSERT_NE(read, nullptr) << what;
    EXPECT_STREQ(read, expected) << what;
}

TEST(ReadCommandLine, TakesItsOwnOptionsAndNeverTheValueOfOneOfQts)
{
    // Two rows to compare: -name takes "-display" as its value, so ":5" is a plain word and
    // display stays null, while -reverse takes no value, so the -display after it counts and gives
    // ":6".
    const Case cases[] = {
        {"nothing", {}, false, false, nullptr, nullptr},
        {"--help", {"--help"}, true, false, nullptr, nullptr},
        {"-h", {"-h"}, true, false, nullptr, nullptr},
        {"--version", {"--version"}, false, true, nullptr, nullptr},
        {"both", {"--version", "--help"}, true, true, nullptr, nullptr},
        {"-display and -platform", {"-display", ":3", "-platform", "offscreen"}, false, false, ":3", "offscreen"},
        {"with two dashes", {"--display", ":4", "--platform", "xcb"}, false, false, ":4", "xcb"},
        {"the last one counts", {"-display", ":1", "-display", ":2"}, false, false, ":2", nullptr},
        {"a value that looks like --help", {"-title", "--help"}, false, false, nullptr, nullptr},
        {"a value that looks like -display", {"-name", "-display", ":5"}, false, false, nullptr, nullptr},
        {"a display named --version", {"-display", "--version"}, false, false, "--version", nullptr},
        {"-display at the end has no value", {"-display"}, false, false, nullptr, nullptr},
        {"an option Qt takes alone", {"-reverse", "-display", ":6"}, false, false, ":6", nullptr},
        {"plain words and a lone dash", {"word", "-", "--help"}, true, false, nullptr, nullptr},
        {"an unknown option takes no value", {"-frobnicate", "--help"}, true, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // argv will point into these strings, so the vector must be complete before the first
        // pointer is taken; a later insertion could move them.
        std::vector<std::string> storage = {"uidemos"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The count leaves out the closing null: for "-display" alone it is 2, and argv[2] is
        // null.
        const platform::CommandLine line = platform::ReadCommandLine(static_cast<int>(storage.size()), argv.data());
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        Expect("display", line.display, c.display);
        Expect("platform", line.platform, c.platform);
    }
}

}  // namespace
