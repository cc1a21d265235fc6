// One click on BnRefer (the walk of the window list, every title added to Memo2 as a line),
// against `xwininfo -root -children` listing the same display, with extra top-level windows
// of our own on it. All run in turns in one run; prints the median and the fastest time of
// each and the ratio of the medians.
//
//     WindowListBench [windows=1000] [rounds=31] [--framed] [--title-bytes=N] [--alone]
//
// --framed: the display runs a reparenting window manager; `windows` windows are given to it
// as iconic (framed, not shown), as many more stay unmapped and unmanaged, and `wmctrl -l`
// (Debian wmctrl) runs in the turns too. --title-bytes=N: every title N bytes long.
// Needs DISPLAY and xwininfo (Debian x11-utils).

#include "app/Unit1.h"
#include "platform/Application.h"
#include "platform/WinUser.h"

#include "RunProgram.h"
#include "support/XcbConnection.h"

#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Options
{
    int windows = 1000;
    int rounds = 31;
    bool framed = false;
    bool alone = false;
    int titleBytes = 0;  // 0: short titles
};

// Titles like a desktop's: half in UTF-8 with Chinese, half in Latin-1; half of the windows
// mapped, or with --framed, handed to the window manager as iconic. Long titles are padded.
std::vector<xcb_window_t> MakeWindows(XcbConnection& x, const Options& o)
{
    std::vector<xcb_window_t> made;
    const int count = o.framed ? 2 * o.windows : o.windows;
    for (int i = 0; i < count; ++i) {
        char title[64];
        std::string text(title,
                         static_cast<std::size_t>(i % 2 ? std::snprintf(title, sizeof title, "查阅可视窗口标题 %d", i)
                                                        : std::snprintf(title, sizeof title, "Fen\xEAtre %d", i)));
        if (static_cast<int>(text.size()) < o.titleBytes)
            text.resize(static_cast<std::size_t>(o.titleBytes), 'x');
        NewWindow w {.x = static_cast<std::int16_t>((i * 7) % 900),
                     .y = static_cast<std::int16_t>((i * 5) % 700),
                     .width = 120,
                     .height = 80,
                     .mapped = i % 2 && !o.alone,
                     .wait = false};
        w.properties.push_back(i % 2 ? WindowProperty {"_NET_WM_NAME", "UTF8_STRING", text}
                                     : WindowProperty {"WM_NAME", "STRING", text});
        // WM_HINTS: flags StateHint, initial state IconicState.
        if (o.framed && i % 2)
            w.properties.push_back(WindowProperty::Of32("WM_HINTS", "WM_HINTS", {2, 0, 3}, 9));
        made.push_back(x.Make(w));
        if (i % 256 == 255)
            x.RoundTrip();
    }
    x.RoundTrip();
    return made;
}

// Waits until the window manager has framed every window given to it: each has WM_STATE and
// a parent other than the root.
bool WaitUntilFramed(const XcbConnection& x, const std::vector<xcb_window_t>& made)
{
    xcb_connection_t* c = x.Connection();
    const xcb_atom_t wmState = x.Atom("WM_STATE");
    const xcb_window_t root = x.Root();
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (Clock::now() < deadline) {
        std::vector<xcb_get_property_cookie_t> states;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (std::size_t i = 1; i < made.size(); i += 2) {
            states.push_back(xcb_get_property(c, 0, made[i], wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
            trees.push_back(xcb_query_tree(c, made[i]));
        }
        int framed = 0;
        for (std::size_t k = 0; k < states.size(); ++k) {
            xcb_get_property_reply_t* state = xcb_get_property_reply(c, states[k], nullptr);
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, trees[k], nullptr);
            framed += state && state->type != XCB_ATOM_NONE && tree && tree->parent != root;
            std::free(state);
            std::free(tree);
        }
        if (framed == static_cast<int>(states.size()))
            return true;
        usleep(200000);
    }
    return false;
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

int Xwininfo()
{
    return RunProgram({"xwininfo", "-root", "-children"});
}

int Wmctrl()
{
    return RunProgram({"wmctrl", "-l"});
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
    Options o;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--framed")
            o.framed = true;
        else if (arg == "--alone")
            o.alone = true;
        else if (arg.rfind("--title-bytes=", 0) == 0)
            o.titleBytes = std::atoi(arg.c_str() + 14);
        else if (positional++ == 0)
            o.windows = std::atoi(arg.c_str());
        else
            o.rounds = std::max(1, std::atoi(arg.c_str()));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication application(argc, argv);
    if (!application.Initialize())
        return 1;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "WindowListBench: needs Qt on xcb and an X display\n");
        return 1;
    }
    XcbConnection x;
    if (!x.Connected()) {
        std::fprintf(stderr, "WindowListBench: cannot connect to the display\n");
        return 1;
    }
    const std::vector<xcb_window_t> made = MakeWindows(x, o);
    if (o.framed && !WaitUntilFramed(x, made)) {
        std::fprintf(stderr, "WindowListBench: the window manager did not frame the windows within 5 minutes\n");
        return 1;
    }
    TForm1 form;
    Form1 = &form;
    form.show();
    QGuiApplication::processEvents();

    auto t0 = Clock::now();
    Click(form);
    const double firstClick = Millis(Clock::now() - t0);
    int walkLines = LineCount(form);
    if (o.alone) {
        std::vector<double> times;
        for (int r = 0; r < o.rounds; ++r) {
            form.Memo2->SetText("");
            QGuiApplication::processEvents();
            t0 = Clock::now();
            Click(form);
            times.push_back(Millis(Clock::now() - t0));
            walkLines = LineCount(form);
        }
        const Figures later = Summary(times);
        std::printf("top-level windows: %d of ours, %d titled lines listed\n", o.windows, walkLines);
        std::printf("%-28s %8.3f ms\n", "first click on BnRefer", firstClick);
        std::printf("%-28s median %8.3f ms   fastest %8.3f ms   (%d rounds)\n", "later clicks", later.median,
                    later.fastest, o.rounds);
        std::printf("ratio later / first click: %.3f\n", later.median / firstClick);
        Form1 = nullptr;
        return 0;
    }
    const int xwininfoLines = Xwininfo();
    if (xwininfoLines < 0) {
        std::fprintf(stderr, "WindowListBench: xwininfo -root -children failed (Debian: x11-utils)\n");
        return 1;
    }
    const int wmctrlLines = o.framed ? Wmctrl() : 0;
    if (wmctrlLines < 0) {
        std::fprintf(stderr, "WindowListBench: wmctrl -l failed (Debian: wmctrl)\n");
        return 1;
    }
    std::vector<double> walkTimes, shownTimes, walkOnlyTimes, xwininfoTimes, wmctrlTimes;
    std::vector<std::string> titles;
    for (int r = 0; r < o.rounds; ++r) {
        // Take turns, so that all see the same state of the machine.
        form.Memo2->SetText("");
        QGuiApplication::processEvents();
        t0 = Clock::now();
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
        if (o.framed) {
            t0 = Clock::now();
            Wmctrl();
            wmctrlTimes.push_back(Millis(Clock::now() - t0));
        }
    }
    const Figures walk = Summary(walkTimes);
    const Figures shown = Summary(shownTimes);
    const Figures walkOnly = Summary(walkOnlyTimes);
    const Figures xwininfo = Summary(xwininfoTimes);
    std::printf("top-level windows: %d of ours%s, %d titled lines listed\n", o.framed ? 2 * o.windows : o.windows,
                o.framed ? ", half of them framed" : "", walkLines);
    std::printf("%-28s %8.3f ms\n", "first click on BnRefer", firstClick);
    std::printf("%-28s median %8.3f ms   fastest %8.3f ms   (%d rounds)\n", "click on BnRefer", walk.median,
                walk.fastest, o.rounds);
    std::printf("%-28s median %8.3f ms   fastest %8.3f ms\n", "... until laid out and painted", shown.median,
                shown.fastest);
    std::printf("%-28s median %8.3f ms   fastest %8.3f ms\n", "the walk alone, no text box", walkOnly.median,
                walkOnly.fastest);
    std::printf("%-28s median %8.3f ms   fastest %8.3f ms   (%d lines)\n", "xwininfo -root -children", xwininfo.median,
                xwininfo.fastest, xwininfoLines);
    if (o.framed) {
        const Figures wmctrl = Summary(wmctrlTimes);
        std::printf("%-28s median %8.3f ms   fastest %8.3f ms   (%d lines)\n", "wmctrl -l", wmctrl.median,
                    wmctrl.fastest, wmctrlLines);
        std::printf("ratio click / wmctrl (medians): %.3f   goal <= 0.1: %s\n", walk.median / wmctrl.median,
                    walk.median / wmctrl.median <= 0.1 ? "met" : "NOT met");
        // wmctrl lists no more than the first 1024 windows of the window manager's client list.
        if (wmctrlLines < o.windows)
            std::printf("note: wmctrl -l listed %d of the %d windows given to the window manager, so its time is "
                        "not that of the same list\n",
                        wmctrlLines, o.windows);
    }
    std::printf("click per window: %.3f us\n", walk.median * 1000 / o.windows);
    const double ratio = walk.median / xwininfo.median;
    const double goal = o.framed ? 1.0 : 0.5;
    std::printf("ratio click / xwininfo (medians): %.3f   goal <= %.1f: %s\n", ratio, goal,
                ratio <= goal ? "met" : "NOT met");
    Form1 = nullptr;
    return 0;
}
