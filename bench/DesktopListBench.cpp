// One click on BnRefer on the desktop the program finds itself on (a Wayland compositor, say),
// against another program that lists the same desktop's windows, run in turns. Prints the
// median and the fastest time of each, the ratio of the medians and the lines listed.
//
//     DesktopListBench [rounds=31] [--windows=N] [--refocus=COMMAND] [--print] -- PROGRAM [ARGS...]
//
// --windows=N: how many windows the desktop holds besides ours, for the cost per window.
// --refocus=COMMAND: a shell command run before each click, outside the times, that changes
// the desktop's order (under sway, `swaymsg focus ...`), so that no click finds the order it
// knew from the click before.

#include "app/Unit1.h"
#include "platform/Application.h"

#include "RunProgram.h"

#include <QGuiApplication>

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

int LineCount(TForm1& form)
{
    const std::string& text = form.Memo2->Text();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Lets the emptied box be drawn and the compositor show it, as it has been by the time a
// user clicks: a compositor busy drawing our last frame answers nothing else meanwhile.
void Settle()
{
    const auto until = Clock::now() + std::chrono::milliseconds(50);
    while (Clock::now() < until)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 5);
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 31, windows = 0;
    std::string refocus;
    bool print = false;
    std::vector<const char*> other;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            other.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg.rfind("--windows=", 0) == 0)
            windows = std::atoi(arg.c_str() + 10);
        else if (arg == "--print")
            print = true;
        else if (arg.rfind("--refocus=", 0) == 0)
            refocus = arg.substr(10);
        else
            rounds = std::max(1, std::atoi(arg.c_str()));
    }
    if (other.empty()) {
        std::fprintf(
            stderr,
            "usage: DesktopListBench [rounds] [--windows=N] [--refocus=COMMAND] [--print] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    TApplication application(argc, argv);
    if (!application.Initialize())
        return 1;
    TForm1 form;
    Form1 = &form;
    form.show();
    for (int i = 0; i < 20; ++i)  // let the compositor map the window and tell us
        QGuiApplication::processEvents(QEventLoop::AllEvents, 10);

    auto t0 = Clock::now();
    form.BnRefer->click();
    const double first = Millis(Clock::now() - t0);
    if (RunProgram(other) < 0) {
        std::fprintf(stderr, "DesktopListBench: %s failed\n", other.front());
        return 1;
    }
    std::vector<double> clicks, others;
    int lines = 0;
    for (int r = 0; r < rounds; ++r) {
        if (!refocus.empty() && std::system(refocus.c_str()) != 0) {
            std::fprintf(stderr, "DesktopListBench: %s failed\n", refocus.c_str());
            return 1;
        }
        form.Memo2->SetText("");
        Settle();
        t0 = Clock::now();
        form.BnRefer->click();
        clicks.push_back(Millis(Clock::now() - t0));
        lines = LineCount(form);
        t0 = Clock::now();
        RunProgram(other);
        others.push_back(Millis(Clock::now() - t0));
    }
    const double click = Median(clicks), against = Median(others);
    std::printf("platform %s, %d titled lines listed\n", qPrintable(QGuiApplication::platformName()), lines);
    std::printf("%-24s %9.3f ms\n", "first click on BnRefer", first);
    std::printf("%-24s median %9.3f ms   fastest %9.3f ms   (%d rounds)\n", "click on BnRefer", click,
                *std::min_element(clicks.begin(), clicks.end()), rounds);
    std::printf("%-24s median %9.3f ms   fastest %9.3f ms\n", other.front(), against,
                *std::min_element(others.begin(), others.end()));
    if (windows > 0)
        std::printf("click per window: %.3f us\n", 1000 * click / windows);
    std::printf("ratio click / %s (medians): %.3f\n", other.front(), click / against);
    if (print)
        std::fwrite(form.Memo2->Text().data(), 1, form.Memo2->Text().size(), stdout);
    Form1 = nullptr;
    return 0;
}
