// Text boxes at any size, side by side: the form's own box (TMemo), a plain QPlainTextEdit set
// up as TMemo was before it became a view of its own (TodaysBox.h) and, where it is built with
// it, QScintilla. A key press in a long paragraph, a press in the first box to its hint with
// much text in it, a long paste until the box is ready and the key presses after it, the
// processor time of the box idle after such a paste, and the resident memory a box takes for
// its text. Needs a display.
#include "app/Unit1.h"
#include "platform/Cp936.h"

#include "FormBenchmarks.h"
#include "MemoBox.h"
#include "TextBox.h"
#include "TodaysBox.h"
#include "support/Texts.h"
#ifdef UIDEMOS_HAVE_QSCINTILLA
#include "ScintillaBox.h"
#endif

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::unique_ptr<TForm1> form;

// How long a box may take to become ready before its row is given up, and to become quiet
// (TextBox::WaitUntilIdle) before it is measured as it is then.
constexpr auto kLimit = 600s;
constexpr auto kQuietLimit = 60s;

struct Kind
{
    const char* name;
    std::function<std::unique_ptr<TextBox>(TMemo& place)> make;
};

std::vector<Kind> Kinds()
{
    std::vector<Kind> kinds {
        {"TMemo", [](TMemo& memo) { return std::make_unique<MemoBox>(memo); }},
        {"Today", [](TMemo& memo) { return std::make_unique<TodaysBox>(memo); }},
    };
#ifdef UIDEMOS_HAVE_QSCINTILLA
    kinds.push_back({"QScintilla", [](TMemo& memo) { return std::make_unique<ScintillaBox>(memo); }});
#endif
    return kinds;
}

// The texts, in code page 936, by name.
std::string Text(const std::string& name)
{
    const auto mib = [&](std::size_t from) { return std::stoul(name.substr(from)) << 20; };
    if (name == "Run1MiB")
        return std::string(1u << 20, 'a');
    if (name.rfind("Lines", 0) == 0)
        return RepeatToSize("After all he is only a child.\r\n", mib(5));
    if (name.rfind("Line", 0) == 0)
        return RepeatToSize("After all he is only a child. ", mib(4));
    // As WindowBench's press to the hint: prose with Chinese in it.
    return RepeatToSize("After all he is only a child, \xD6\xD0\xCE\xC4 what can I do?\r\n", mib(5));
}

// The text that a paste takes from the clipboard: ASCII with LF line breaks, as another X
// client offers it.
QString PasteText(const std::string& name)
{
    const std::string ansi = Text(name);
    QString text = QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
    text.remove(u'\r');
    return text;
}

// The box of the last row, kept for the next one that asks for the same box, in the same place,
// with the same text: the repetitions of a row, which would otherwise fill it again each time.
// One box at a time, as each hides the form's box it stands in for.
TextBox& Box(benchmark::State& state, const Kind& kind, TMemo& place, const std::string& text)
{
    static std::unique_ptr<TextBox> held;
    static std::string heldFor;
    static bool heldBusy = false;
    const std::string key = std::string(kind.name) + "/" + place.objectName().toStdString() + "/" + text;
    if (!held || heldFor != key) {
        held.reset();
        held = kind.make(place);
        heldFor = key;
        if (!text.empty()) {
            held->SetText(Text(text));
            held->Settle();
        }
        // A box that lays out the rest of a long text in idle time may take longer than this;
        // the label says so, and the row measures the box as it is then.
        heldBusy = !held->WaitUntilIdle(kQuietLimit);
    }
    if (heldBusy)
        state.SetLabel("still busy when filled");
    return *held;
}

// a) A letter typed into a box holding TEXT at PLACE, until the box has painted it.
void KeyPress(benchmark::State& state, const Kind& kind, const std::string& text, TextBox::Place place)
{
    TextBox& box = Box(state, kind, *form->Memo3, text);
    if (!box.Focus())
        state.SkipWithError("the box has no focus");
    box.CaretTo(place);
    box.Settle();
    for (auto _ : state) {
        box.Type('x');
        box.Settle();
    }
}

// b) A press in the first box until its hint is set, the box holding TEXT, after an edit where
// the box keeps what it found for the last press.
void PressToHint(benchmark::State& state, const Kind& kind, const std::string& text)
{
    TextBox& box = Box(state, kind, *form->Memo1, text);
    const QPoint at(30, 5);
    // The last press, whose finds the timed presses keep.
    std::string hint = box.HintAfterPress(at);
    box.Release(at);
    for (auto _ : state) {
        state.PauseTiming();
        box.TouchEnd();
        state.ResumeTiming();
        hint = box.HintAfterPress(at);
        state.PauseTiming();
        box.Release(at);
        state.ResumeTiming();
    }
    if (hint.empty())
        state.SkipWithError("the press found no word");
}

// Puts TEXT on the clipboard and empties the box, focused.
void BeforePaste(benchmark::State& state, TextBox& box, const QString& text)
{
    QApplication::clipboard()->setText(text);
    if (!box.Focus())
        state.SkipWithError("the box has no focus");
    box.SetText("");
    box.Settle();
}

// c) Ctrl+V of TEXT into an empty box until the box is ready: the text in, painted, and a key
// typed after it answered.
void PasteReady(benchmark::State& state, const Kind& kind, const std::string& text)
{
    TextBox& box = Box(state, kind, *form->Memo3, "");
    const QString pasted = PasteText(text);
    for (auto _ : state) {
        state.PauseTiming();
        BeforePaste(state, box, pasted);
        state.ResumeTiming();
        if (!box.PasteUntilReady(pasted.size(), kLimit)) {
            state.SkipWithError("the box was not ready");
            break;
        }
    }
}

// c) The longest key press in the two seconds after such a paste is ready, at least two: the
// key, the box's painting and a turn of the event loop, in which the box may go on with
// what it lays out in idle time, as a key that comes meanwhile waits for it. Between the
// presses the event loop runs, as between the keys of someone typing.
void PasteKeys(benchmark::State& state, const Kind& kind, const std::string& text)
{
    TextBox& box = Box(state, kind, *form->Memo3, "");
    const QString pasted = PasteText(text);
    int presses = 0;
    for (auto _ : state) {
        BeforePaste(state, box, pasted);
        if (!box.PasteUntilReady(pasted.size(), kLimit)) {
            state.SkipWithError("the box was not ready");
            break;
        }
        const auto end = std::chrono::steady_clock::now() + 2s;
        std::chrono::duration<double> longest {};
        for (int i = 0; i < 2 || std::chrono::steady_clock::now() < end; ++i) {
            const auto start = std::chrono::steady_clock::now();
            box.Type('x');
            box.Settle();
            longest = std::max<std::chrono::duration<double>>(longest, std::chrono::steady_clock::now() - start);
            ++presses;
            RunEventLoop(50);
        }
        state.SetIterationTime(longest.count());
    }
    state.SetLabel(std::to_string(presses) + " presses");
}

// d) A second of the event loop, the window active and the caret at the end of a box that
// TEXT was pasted into, once the box has settled: the processor time it takes shows as the
// CPU column, of all the process's threads.
void IdleAfterPaste(benchmark::State& state, const Kind& kind, const std::string& text)
{
    TextBox& box = Box(state, kind, *form->Memo3, "");
    const QString pasted = PasteText(text);
    BeforePaste(state, box, pasted);
    if (!box.PasteUntilReady(pasted.size(), kLimit))
        state.SkipWithError("the box was not ready");
    const bool quiet = box.WaitUntilIdle(kQuietLimit);
    for (auto _ : state)
        RunEventLoop(1000);
    state.SetLabel(quiet ? "settled" : "still busy when measured");
}

// The process's resident memory in bytes, after giving back to the system what is free.
double ResidentBytes()
{
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024;
    return 0;
}

// e) The resident memory that a box holding TEXT takes beyond the text's UTF-16, for each
// byte of the text, as the counter bytes_a_byte. Only the first run of a program tells, so
// perf_table.sh runs each in a program run of its own (--benchmark_filter).
void Resident(benchmark::State& state, const Kind& kind, const std::string& name)
{
    static bool ran = false;
    if (std::exchange(ran, true)) {
        state.SkipWithError("needs a program run of its own");
        for (auto _ : state) { }
        return;
    }
    const std::unique_ptr<TextBox> box = kind.make(*form->Memo3);
    box->Settle();
    double growth = 0;
    double beyond = 0;
    double bytes = 0;
    for (auto _ : state) {
        const double before = ResidentBytes();
        double utf16 = 0;
        {
            const std::string text = Text(name);
            bytes = static_cast<double>(text.size());
            utf16 = 2.0 * static_cast<double>(platform::FromAnsi(text).size());
            box->SetText(text);
        }
        box->Settle();
        if (!box->WaitUntilIdle(kLimit))
            state.SetLabel("still busy");
        growth = ResidentBytes() - before;
        beyond = growth - utf16;
    }
    state.counters["growth_MiB"] = growth / (1 << 20);
    state.counters["bytes_a_byte"] = beyond / bytes;
}

void Register()
{
    using Place = TextBox::Place;
    static const std::vector<Kind> kinds = Kinds();
    for (const Kind& kind : kinds) {
        const std::string box = kind.name;
        for (const char* text : {"Run1MiB", "Line10MiB"})
            for (const auto& [place, name] : {std::pair(Place::End, "End"), std::pair(Place::Middle, "Middle")})
                benchmark::RegisterBenchmark(("KeyPress/" + box + "/" + text + "_" + name).c_str(), KeyPress, kind,
                                             std::string(text), place)
                    ->Unit(benchmark::kMillisecond);
        for (const char* text : {"Prose1MiB", "Prose100MiB"})
            benchmark::RegisterBenchmark(("PressToHint/" + box + "/" + text).c_str(), PressToHint, kind,
                                         std::string(text))
                ->Unit(benchmark::kMillisecond);
        for (const char* text : {"Lines10MiB", "Line10MiB"}) {
            benchmark::RegisterBenchmark(("PasteReady/" + box + "/" + text).c_str(), PasteReady, kind,
                                         std::string(text))
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
            benchmark::RegisterBenchmark(("PasteKeys/" + box + "/" + text).c_str(), PasteKeys, kind, std::string(text))
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
            benchmark::RegisterBenchmark(("IdleAfterPaste/" + box + "/" + text).c_str(), IdleAfterPaste, kind,
                                         std::string(text))
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->Iterations(1);
        }
        for (const char* text : {"Lines10MiB", "Line10MiB", "Lines100MiB", "Line100MiB"})
            benchmark::RegisterBenchmark(("Resident/" + box + "/" + text).c_str(), Resident, kind, std::string(text))
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    return RunFormBenchmarks(argc, argv, form);
}
