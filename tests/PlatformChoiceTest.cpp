// The platform plugins the program starts on, on a table of command lines and environments.
#include "platform/PlatformChoice.h"

#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// One row of the table: the inputs of a single choice and the answer expected. Rows are filled by
// position, so a new or moved field shifts the meaning of the values in the rows below.
struct Case
{
    const char* what;
    // Holds every variable the choice can look up through Choose. A name left out is unset, while
    // a name mapped to "" is set but empty.
    std::map<std::string, std::string> environment;
    // Null means the option was not given, "" that it was given without a value. With
    // WAYLAND_DISPLAY set, ":5" leads to "xcb", but "" still leads to "wayland;xcb".
    const char* displayOption;   // -display, or null
    const char* platformOption;  // -platform, or null
    // Plugin names in the order to try them, separated by semicolons, or empty when there is
    // nothing to start on.
    std::string chosen;
};

std::string Choose(const Case& c)
{
    platform::CommandLine line;
    line.display = c.displayOption;
    line.platform = c.platformOption;
    // The lookup reads the row instead of the process environment, so results don't depend on the
    // session the tests run in. The row is captured by reference because the returned pointers
    // point into its map.
    return platform::ChoosePlatform(line, [&c](const char* name) {
        // A lookup with find keeps unset apart from empty: a missing name gives null, a present
        // but empty one gives "".
        const auto found = c.environment.find(name);
        return found == c.environment.end() ? nullptr : found->second.c_str();
    });
}

// The rows fix an order of precedence: -platform, then QT_QPA_PLATFORM, then -display, then signs
// of Wayland, then DISPLAY. An empty value at one step falls through to the next.
TEST(ChoosePlatform, TakesWhatIsAskedForElseChoosesAsQtDoes)
{
    // Either a non-empty WAYLAND_DISPLAY or a session type of exactly "wayland" is enough for
    // "wayland;xcb", so an x11 session with WAYLAND_DISPLAY still tries Wayland first.
    const Case cases[] = {
        {"nothing at all: no display", {}, nullptr, nullptr, ""},
        {"X alone", {{"DISPLAY", ":0"}}, nullptr, nullptr, "xcb"},
        {"an empty DISPLAY names no display", {{"DISPLAY", ""}}, nullptr, nullptr, ""},
        // A Wayland session with XWayland: the compositor first, X should it not answer.
        {"Wayland and X", {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}}, nullptr, nullptr, "wayland;xcb"},
        {"Wayland alone", {{"WAYLAND_DISPLAY", "wayland-1"}}, nullptr, nullptr, "wayland;xcb"},
        {"an empty WAYLAND_DISPLAY names no compositor",
         {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}},
         nullptr,
         nullptr,
         "xcb"},
        {"a Wayland session without WAYLAND_DISPLAY",
         {{"XDG_SESSION_TYPE", "wayland"}},
         nullptr,
         nullptr,
         "wayland;xcb"},
        {"a Wayland session, X only named",
         {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}},
         nullptr,
         nullptr,
         "wayland;xcb"},
        {"an X11 session that has WAYLAND_DISPLAY",
         {{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}},
         nullptr,
         nullptr,
         "wayland;xcb"},
        {"an X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, nullptr, nullptr, "xcb"},
        {"a session type Qt does not read as Wayland",
         {{"XDG_SESSION_TYPE", "Wayland"}, {"DISPLAY", ":0"}},
         nullptr,
         nullptr,
         "xcb"},
        {"a tty session, nothing named", {{"XDG_SESSION_TYPE", "tty"}}, nullptr, nullptr, ""},
        // Qt 6.4 treats no desktop apart; GNOME on Wayland gets Wayland too.
        {"GNOME on Wayland",
         {{"WAYLAND_DISPLAY", "wayland-0"},
          {"DISPLAY", ":0"},
          {"XDG_SESSION_TYPE", "wayland"},
          {"XDG_CURRENT_DESKTOP", "GNOME"},
          {"XDG_SESSION_DESKTOP", "gnome"}},
         nullptr,
         nullptr,
         "wayland;xcb"},
        {"GNOME on X",
         {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
         nullptr,
         nullptr,
         "xcb"},
        {"KDE on Wayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
         nullptr,
         nullptr,
         "wayland;xcb"},
        // -display is an option of the xcb platform.
        {"-display under Wayland", {{"WAYLAND_DISPLAY", "wayland-1"}}, ":5", nullptr, "xcb"},
        {"-display without any display", {}, ":5", nullptr, "xcb"},
        {"an empty -display", {{"WAYLAND_DISPLAY", "wayland-1"}}, "", nullptr, "wayland;xcb"},
        {"QT_QPA_PLATFORM",
         {{"QT_QPA_PLATFORM", "offscreen"}, {"WAYLAND_DISPLAY", "w"}},
         nullptr,
         nullptr,
         "offscreen"},
        {"QT_QPA_PLATFORM over -display", {{"QT_QPA_PLATFORM", "wayland"}}, ":5", nullptr, "wayland"},
        {"QT_QPA_PLATFORM with a list and arguments",
         {{"QT_QPA_PLATFORM", "xcb:nograb;wayland"}},
         nullptr,
         nullptr,
         "xcb:nograb;wayland"},
        {"an empty QT_QPA_PLATFORM asks for nothing",
         {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":0"}},
         nullptr,
         nullptr,
         "xcb"},
        {"-platform over QT_QPA_PLATFORM and -display",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}},
         ":5",
         "wayland",
         "wayland"},
        {"-platform without any display", {}, nullptr, "offscreen", "offscreen"},
        {"an empty -platform asks for nothing", {{"DISPLAY", ":0"}}, nullptr, "", "xcb"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the row's description tells
    // which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(Choose(c), c.chosen) << c.what;
}

}  // namespace
