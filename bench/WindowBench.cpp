// The demonstrations as the window runs them: a press in a text box of 1 MiB against one
// conversion of its text, a count of 10 MiB, and the progress bar's steps against a bare
// Qt progress bar and in a window 7680 px wide against the form's own width. Needs a display.
#include "app/Unit1.h"
#include "platform/Application.h"
#include "platform/Cp936.h"
#include "platform/ProgressBar.h"

#include "FormBenchmarks.h"
#include "support/Texts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>
#include <string>

namespace {

std::unique_ptr<TForm1> form;

std::string Prose(std::size_t size)
{
    return RepeatToSize("After all he is only a child, \xD6\xD0\xCE\xC4 what can I do?\r\n", size);
}

// Changes the text and back, so the next read converts it again as after an edit.
void Touch(TMemo& memo)
{
    QTextCursor cursor(memo.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("x"));
    cursor.deletePreviousChar();
}

void PressToHint(benchmark::State& state)
{
    TMemo& memo = *form->Memo1;
    memo.SetText(Prose(1u << 20));
    const QPointF at(30, 5);
    for (auto _ : state) {
        state.PauseTiming();
        Touch(memo);
        state.ResumeTiming();
        QMouseEvent press(QEvent::MouseButtonPress, at, memo.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo.viewport(), &press);
        benchmark::DoNotOptimize(memo.Hint());
        state.PauseTiming();
        QMouseEvent release(QEvent::MouseButtonRelease, at, memo.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(memo.viewport(), &release);
        state.ResumeTiming();
    }
}
BENCHMARK(PressToHint)->Unit(benchmark::kMillisecond);

void ConvertOnce(benchmark::State& state)
{
    TMemo& memo = *form->Memo1;
    memo.SetText(Prose(1u << 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::ToAnsiLines(memo.document()->toRawText()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(ConvertOnce)->Unit(benchmark::kMillisecond);

void CountClick10MiB(benchmark::State& state)
{
    form->Memo3->SetText(Prose(10u << 20));
    for (auto _ : state) {
        state.PauseTiming();
        Touch(*form->Memo3);
        state.ResumeTiming();
        form->BnStatiClick(form->BnStati);
    }
}
BENCHMARK(CountClick10MiB)->Unit(benchmark::kMillisecond);

// Makes the window `width` pixels wide and waits until the status bar has followed.
void ResizeForm(int width)
{
    form->resize(width, form->height());
    while (form->StatusBar1->width() != width)
        QApplication::processEvents();
    QApplication::processEvents();
}

// The demonstration's steps as the button runs them, in a window of the width given (0: the
// form's own), up to the bar's drawing in full once the event loop runs again.
void DemoBarSteps(benchmark::State& state)
{
    const int own = form->width();
    if (state.range(0) > 0)
        ResizeForm(static_cast<int>(state.range(0)));
    const TRect r = form->StatusBar1->PanelRect(1);
    for (auto _ : state) {
        TProgressBar bar(form.get());
        bar.SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        bar.SetVisible(true);
        bar.SetParent(form->StatusBar1);
        bar.SetMin(0);
        bar.SetMax(10000);
        bar.SetStep(1);
        for (int i = 0; i < 10000; ++i)
            bar.StepIt();
        QApplication::processEvents();
        benchmark::DoNotOptimize(bar.Position());
    }
    // A label, not a counter: the CSV report wants every run to carry the same counters.
    state.SetLabel("bar " + std::to_string(r.Right - r.Left) + " px");
    if (form->width() != own)
        ResizeForm(own);
}
BENCHMARK(DemoBarSteps)->Arg(0)->Arg(7680)->Unit(benchmark::kMillisecond);

// A bare bar of the form's own panel, painted as it steps.
void BareQtBarSteps(benchmark::State& state)
{
    const TRect r = form->StatusBar1->PanelRect(1);
    for (auto _ : state) {
        QProgressBar bar(form->StatusBar1);
        bar.setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        bar.setTextVisible(false);
        bar.setRange(0, 10000);
        bar.show();
        for (int i = 1; i <= 10000; ++i)
            bar.setValue(i);
        QApplication::processEvents();
        benchmark::DoNotOptimize(bar.value());
    }
}
BENCHMARK(BareQtBarSteps)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunFormBenchmarks(argc, argv, form);
}
