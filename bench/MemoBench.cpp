// A text box holding long lines: a paste of a run with no break opportunity until the box
// has laid it out and painted it, a key press in such a box, selecting all of a large text
// and copying it, what an input method asks of it at each key, and the processor time the box
// takes while it sits idle with the focus.
// Needs a display.
#include "app/Unit1.h"
#include "platform/Application.h"

#include "FormBenchmarks.h"
#include "support/Texts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>

namespace {

std::unique_ptr<TForm1> form;

void Key(QWidget& to, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&to, &release);
}

void Settle(TMemo& memo)
{
    memo.viewport()->repaint();
    QApplication::processEvents();
}

// A run of one letter pasted into the third box with Ctrl+V, until laid out and painted.
void PasteRun(benchmark::State& state)
{
    TMemo& memo = *form->Memo3;
    const QString run(static_cast<qsizetype>(state.range(0)), u'a');
    QApplication::clipboard()->setText(run);
    memo.setFocus();
    for (auto _ : state) {
        state.PauseTiming();
        memo.SetText("");
        Settle(memo);
        state.ResumeTiming();
        Key(memo, Qt::Key_V, Qt::ControlModifier);
        Settle(memo);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(PasteRun)->Unit(benchmark::kMillisecond)->RangeMultiplier(4)->Range(256 << 10, 4 << 20);

// A key typed at the end of a box holding TEXT.
void KeyAtEnd(benchmark::State& state, const std::string& text)
{
    TMemo& memo = *form->Memo3;
    memo.SetText(text);
    memo.setFocus();
    memo.moveCursor(QTextCursor::End);
    Settle(memo);
    for (auto _ : state) {
        Key(memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        Settle(memo);
        state.PauseTiming();
        Key(memo, Qt::Key_Backspace, Qt::NoModifier);
        Settle(memo);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(KeyAtEnd, Run1MiB, std::string(1u << 20, 'a'))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KeyAtEnd, Line10MiB, RepeatToSize("After all he is only a child. ", 10u << 20))
    ->Unit(benchmark::kMillisecond);

// Ctrl+A, or Ctrl+C with all selected, in a box holding TEXT, until the box has answered it:
// the text is then offered to other clients, which have not asked for it yet.
void AllOfText(benchmark::State& state, int key, const std::string& text)
{
    TMemo& memo = *form->Memo3;
    memo.SetText(text);
    memo.setFocus();
    for (auto _ : state) {
        state.PauseTiming();
        memo.moveCursor(QTextCursor::End);
        if (key == Qt::Key_C)
            memo.selectAll();
        QApplication::clipboard()->clear();
        Settle(memo);
        state.ResumeTiming();
        Key(memo, key, Qt::ControlModifier);
        QApplication::processEvents();
    }
}
void SelectAll(benchmark::State& state, const std::string& text)
{
    AllOfText(state, Qt::Key_A, text);
}
void CopyAll(benchmark::State& state, const std::string& text)
{
    AllOfText(state, Qt::Key_C, text);
}
BENCHMARK_CAPTURE(SelectAll, Lines10MiB, RepeatToSize("After all he is only a child.\r\n", 10u << 20))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(SelectAll, Lines100MiB, RepeatToSize("After all he is only a child.\r\n", 100u << 20))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(SelectAll, Line10MiB, RepeatToSize("After all he is only a child. ", 10u << 20))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_CAPTURE(CopyAll, Lines10MiB, RepeatToSize("After all he is only a child.\r\n", 10u << 20))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(CopyAll, Lines100MiB, RepeatToSize("After all he is only a child.\r\n", 100u << 20))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(CopyAll, Line10MiB, RepeatToSize("After all he is only a child. ", 10u << 20))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What an input method asks of the text around the caret at each key (as IBus asks it), the
// caret in the middle of a box holding TEXT.
void InputMethodQuery(benchmark::State& state, const std::string& text)
{
    TMemo& memo = *form->Memo3;
    memo.SetText(text);
    QTextCursor middle = memo.textCursor();
    middle.setPosition(static_cast<int>(memo.document()->characterCount() / 2));
    memo.setTextCursor(middle);
    Settle(memo);
    for (auto _ : state) {
        QInputMethodQueryEvent query(Qt::ImQueryInput | Qt::ImTextBeforeCursor | Qt::ImTextAfterCursor);
        QApplication::sendEvent(&memo, &query);
        benchmark::DoNotOptimize(query.value(Qt::ImSurroundingText));
    }
}
BENCHMARK_CAPTURE(InputMethodQuery, Line10MiB, RepeatToSize("After all he is only a child. ", 10u << 20))
    ->Unit(benchmark::kMicrosecond);

// The process's resident memory in MiB.
double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

// A second of the event loop with the caret in a box holding TEXT, the window active:
// the processor time it takes shows as the CPU column against the Time column. The
// label gives the resident memory with that text in the box.
void IdleWithFocus(benchmark::State& state, const std::string& text)
{
    TMemo& memo = *form->Memo3;
    memo.SetText(text);
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    memo.setFocus();
    memo.moveCursor(QTextCursor::End);
    Settle(memo);
    if (!memo.hasFocus())
        state.SkipWithError("the box has no focus");
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.SetLabel("resident " + std::to_string(static_cast<int>(ResidentMiB())) + " MiB");
}
BENCHMARK_CAPTURE(IdleWithFocus, ThreeLines, RepeatToSize("After all he is only a child.\r\n", 93))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(IdleWithFocus, Run1MiB, std::string(1u << 20, 'a'))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(IdleWithFocus, Line10MiB, RepeatToSize("After all he is only a child. ", 10u << 20))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return RunFormBenchmarks(argc, argv, form);
}
