#include "platform/PlatformChoice.h"

#include "platform/CommandLine.h"

#include <string_view>

namespace platform {

std::string ChoosePlatform(const CommandLine& line, const Environment& environment)
{
    const auto value = [&environment](const char* name) {
        const char* set = environment(name);
        return std::string_view(set ? set : "");
    };
    if (line.platform && *line.platform)
        return line.platform;
    if (const std::string_view asked = value("QT_QPA_PLATFORM"); !asked.empty())
        return std::string(asked);
    if (line.display && *line.display)
        return "xcb";
    const bool wayland = !value("WAYLAND_DISPLAY").empty() || value("XDG_SESSION_TYPE") == "wayland";
    if (wayland)
        return "wayland;xcb";
    // Qt would try xcb here too, and fail with a page about a display that nothing named.
    return value("DISPLAY").empty() ? std::string() : "xcb";
}

}  // namespace platform
