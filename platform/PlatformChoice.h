#pragma once
// Which of Qt's platform plugins the program starts on, from its command line and environment.

#include <functional>
#include <string>

namespace platform {

struct CommandLine;

// An environment variable's value, or null when it is not set.
using Environment = std::function<const char*(const char*)>;

// The plugins to try, in order, as QT_QPA_PLATFORM names them ("wayland;xcb"). A platform that
// -platform or QT_QPA_PLATFORM asks for is taken as it stands; -display means xcb. Otherwise
// the choice is the one Qt 6.4 makes itself: wayland first when WAYLAND_DISPLAY is set or
// XDG_SESSION_TYPE is "wayland", then xcb, Qt's default, on every desktop alike. Unlike Qt, an
// empty variable counts as unset, and where no display is named at all the choice is empty.
std::string ChoosePlatform(const CommandLine& line, const Environment& environment);

}  // namespace platform
