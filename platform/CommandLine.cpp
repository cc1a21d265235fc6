/*
 * Picks out of the arguments what the program needs before Qt starts, leaving argv as it is for Qt
 * to read again, and prints the help text and error lines. The scan steps over the values of Qt's
 * options, so that such a value is not mistaken for an option.
 */
#include "platform/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace platform {
namespace {

// Qt's own options that take a value (with one dash or two), as QGuiApplication, the xcb
// platform and QApplication read them.
bool TakesValue(std::string_view option)
{
    // Names stand without dashes, as ReadCommandLine strips them first; the value of an option not
    // listed here is read as an argument of its own.
    static constexpr std::string_view kWithValue[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry", "qwindowtitle",
        "title",    "qwindowicon",        "icon",          "session", "display",         "name",     "visual",
        "style",    "stylesheet",
    };
    return std::find(std::begin(kWithValue), std::end(kWithValue), option) != std::end(kWithValue);
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            line.help = true;
            continue;
        }
        if (argument == "--version") {
            line.version = true;
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
        // An option at the very end has no value to take and is ignored.
        if (!TakesValue(argument) || i + 1 >= argc)
            continue;
        // With "-title --help" this moves past "--help", which is then a title and asks for no
        // help. A display or platform given twice keeps its last value.
        const char* value = argv[++i];
        if (argument == "display")
            line.display = value;
        else if (argument == "platform")
            line.platform = value;
    }
    return line;
}

void PrintHelp()
{
    std::fputs("Usage: uidemos [QT-OPTION]...\n"
               "Shows four user-interface techniques in one window: the word under the\n"
               "pointer, a progress bar in the status bar, the titles of the desktop's windows\n"
               "and a count of Chinese characters.\n"
               "\n"
               "Qt's own options apply, among them:\n"
               "  -display NAME    the X server to show the window on, instead of $DISPLAY\n"
               "  -platform NAME   the Qt platform plugin to use: xcb, wayland, offscreen...\n"
               "  --help           print this text and end\n"
               "  --version        print the program's version and end\n",
               stdout);
}

void PrintError(const QString& line)
{
    std::fprintf(stderr, "uidemos: %s\n", line.toLocal8Bit().constData());
}

}  // namespace platform
