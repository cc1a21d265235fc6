// Starts a program on the X server of $DISPLAY and reports how long it took to map its
// first top-level window, and its peak resident memory then and over the whole run: the
// program is asked to close that window (WM_DELETE_WINDOW) as soon as it is mapped.
// Prints one line: "<ms to mapping> <VmHWM kB at mapping> <peak RSS kB over the run>".
// Meant for a display without a window manager, where the program's window maps on the root.
//
//     StartupProbe PROGRAM [ARGS...]

#include "support/XcbConnection.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

namespace {

long HighWaterKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: StartupProbe PROGRAM [ARGS...]\n");
        return 2;
    }
    XcbConnection x;
    if (!x.Connected()) {
        std::fprintf(stderr, "StartupProbe: cannot connect to the X server\n");
        return 1;
    }
    xcb_connection_t* c = x.Connection();
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, x.Root(), XCB_CW_EVENT_MASK, &mask);
    // The atoms of the close message, looked up before the clock starts.
    x.Atom("WM_PROTOCOLS");
    x.Atom("WM_DELETE_WINDOW");
    x.RoundTrip();  // the events selected before the program starts

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "StartupProbe: cannot start %s\n", argv[1]);
        return 1;
    }
    double mappedMs = -1;
    long atMapping = -1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY
            && !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
        const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        std::free(event);
        if (!mapped)
            continue;
        mappedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        atMapping = HighWaterKiB(pid);
        x.SendDeleteWindow(window);
        break;
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || mappedMs < 0) {
        std::fprintf(stderr, "StartupProbe: %s mapped no window or did not end with status 0\n", argv[1]);
        return 1;
    }
    std::printf("%.1f %ld %ld\n", mappedMs, atMapping, usage.ru_maxrss);
    return 0;
}
