// One click on BnRefer (the walk of the window list, every title added to Memo2 as a line),
// against `xwininfo -root -children` listing the
// same display, with extra top-level windows of our own on it. Both run in turns in one run;
// prints the median and the fastest time of each and the ratio of the medians.
//
//     bench_window_list [windows=1000] [rounds=31]      (needs DISPLAY and xwininfo)

#include "app/Unit1.h"
#include "platform/Application.h"
#include "platform/WinUser.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include "XcbAtom.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Titles like a desktop's: half in UTF-8 with Chinese, half in Latin-1; half of the windows mapped.
std::vector<xcb_window_t> MakeWindows(xcb_connection_t* c, int count)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netWmName = InternAtom(c, "_NET_WM_NAME"), utf8 = InternAtom(c, "UTF8_STRING");
    std::vector<xcb_window_t> made;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, (i * 7) % 900, (i * 5) % 700, 120, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        char title[64];
        if (i % 2) {
            const int n = std::snprintf(title, sizeof title, "查阅可视窗口标题 %d", i);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, static_cast<std::uint32_t>(n), title);
        } else {
            const int n = std::snprintf(title, sizeof title, "Fen\xEAtre %d", i);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(n), title);
        }
        if (i % 2)
            xcb_map_window(c, w);
        made.push_back(w);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return made;
}

// One click on BnRefer, as the user's click runs it: the handler, then its lines going into
// Memo2 as it returns.
void Click(TForm1& form)
{
    form.BnRefer->click();
}

int LineCount(TForm1& form)
{
    const std::string& text = form.Memo2->Text();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The walk alone, the titles kept in a list instead of the text box.
void WalkOnly(TForm1& form, std::vector<std::string>& titles)
{
    titles.clear();
    char title[255];
    for (HWND h = GetWindow(form.Handle(), GW_HWNDFIRST); h != 0; h = GetWindow(h, GW_HWNDNEXT))
        if (GetWindowTextA(h, title, sizeof title) > 0)
            titles.emplace_back(title);
}

// Runs xwininfo -root -children, reading all it prints; returns the number of lines, -1 on failure.
int Xwininfo()
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char arg0[] = "xwininfo", arg1[] = "-root", arg2[] = "-children";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xwininfo", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    int lines = 0;
    char buffer[1 << 16];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        lines += static_cast<int>(std::count(buffer, buffer + n, '\n'));
    close(out[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? lines : -1;
}

struct Figures
{
    double median;
    double fastest;
};

Figures Summary(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

}  // namespace

int main(int argc, char** argv)
{
    const int windows = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 31;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication application(argc, argv);
    if (!application.Initialize())
        return 1;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench_window_list: needs Qt on xcb and an X display\n");
        return 1;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_window_list: cannot connect to the display\n");
        return 1;
    }
    const std::vector<xcb_window_t> made = MakeWindows(c, windows);
    TForm1 form;
    Form1 = &form;
    form.show();
    QGuiApplication::processEvents();

    Click(form);
    int walkLines = LineCount(form);
    const int xwininfoLines = Xwininfo();
    if (xwininfoLines < 0) {
        std::fprintf(stderr, "bench_window_list: xwininfo -root -children failed (Debian: x11-utils)\n");
        return 1;
    }
    std::vector<double> walkTimes, shownTimes, walkOnlyTimes, xwininfoTimes;
    std::vector<std::string> titles;
    for (int r = 0; r < rounds; ++r) {
        // Take turns, so that both see the same state of the machine.
        form.Memo2->SetText("");
        QGuiApplication::processEvents();
        auto t0 = Clock::now();
        Click(form);
        walkTimes.push_back(Millis(Clock::now() - t0));
        // What the click left for the event loop: the text's layout and painting.
        QGuiApplication::processEvents();
        shownTimes.push_back(Millis(Clock::now() - t0));
        walkLines = LineCount(form);
        t0 = Clock::now();
        WalkOnly(form, titles);
        walkOnlyTimes.push_back(Millis(Clock::now() - t0));
        t0 = Clock::now();
        Xwininfo();
        xwininfoTimes.push_back(Millis(Clock::now() - t0));
    }
    const Figures walk = Summary(walkTimes);
    const Figures shown = Summary(shownTimes);
    const Figures walkOnly = Summary(walkOnlyTimes);
    const Figures xwininfo = Summary(xwininfoTimes);
    std::printf("top-level windows: %d of ours, %d titled lines listed\n", windows, walkLines);
    std::printf("%-28s median %8.3f ms   fastest %8.3f ms   (%d rounds)\n", "click on BnRefer", walk.median,
                walk.fastest, rounds);
    std::printf("%-28s median %8.3f ms   fastest %8.3f ms\n", "... until laid out and painted", shown.median,
                shown.fastest);
    std::printf("%-28s median %8.3f ms   fastest %8.3f ms\n", "the walk alone, no text box", walkOnly.median,
                walkOnly.fastest);
    std::printf("%-28s median %8.3f ms   fastest %8.3f ms   (%d lines)\n", "xwininfo -root -children", xwininfo.median,
                xwininfo.fastest, xwininfoLines);
    const double ratio = walk.median / xwininfo.median;
    std::printf("ratio click / xwininfo (medians): %.3f   goal <= 0.5: %s\n", ratio, ratio <= 0.5 ? "met" : "NOT met");
    Form1 = nullptr;
    xcb_disconnect(c);
    return 0;
}
