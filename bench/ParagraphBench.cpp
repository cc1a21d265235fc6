// One character typed into a long paragraph, and the lines a text box then shows around it
// found: ParagraphLayout's slices against one QTextLayout over the whole paragraph, which
// is what the box's document lays out today. Needs a display, for the fonts.
#include "platform/ParagraphLayout.h"
#include "platform/WordWrap.h"

#include "support/Texts.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>
#include <string>

namespace {

// The text boxes' font and the width of their text.
QFont BoxFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}
constexpr qreal kWidth = 173;
// The lines a box shows.
constexpr int kScreen = 30;

QString Text(const std::string& name)
{
    if (name == "Run1MiB")
        return QString(1 << 20, u'a');
    return QString::fromLatin1(RepeatToSize("After all he is only a child. ", 10u << 20));
}

int Where(const QString& text, const std::string& place)
{
    return place == "End" ? static_cast<int>(text.size()) : static_cast<int>(text.size() / 2);
}

// The lines on screen around the edit at `at`: from its line on, or, at the end, up to it.
int FirstOnScreen(int editLine, const std::string& place)
{
    return place == "End" ? std::max(0, editLine - kScreen + 1) : editLine;
}

// The slices: the paragraph laid out beforehand, as idle time leaves it; the edit and the
// screen's lines timed; the edit taken back and the rest laid out again untimed.
void Slices(benchmark::State& state, const std::string& text, const std::string& place)
{
    platform::ParagraphLayout paragraph(Text(text), BoxFont(), kWidth);
    paragraph.LineCount();
    const int at = Where(paragraph.Text(), place);
    for (auto _ : state) {
        paragraph.Insert(at, QStringLiteral("x"));
        const int first = FirstOnScreen(paragraph.LineForPosition(at), place);
        for (int line = first; line < first + kScreen; ++line) {
            benchmark::DoNotOptimize(paragraph.LineStart(line));
            benchmark::DoNotOptimize(paragraph.LineY(line));
        }
        state.PauseTiming();
        paragraph.Remove(at, 1);
        paragraph.LineCount();
        state.ResumeTiming();
    }
}

// One QTextLayout over the whole paragraph, laid out as the box's document does today
// (WordWrap.h: a long word is broken anywhere without Qt's search for its end), up to the
// screen's last line.
void Whole(benchmark::State& state, const std::string& text, const std::string& place)
{
    QString paragraph = Text(text);
    const int at = Where(paragraph, place);
    QTextOption words;
    words.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (auto _ : state) {
        paragraph.insert(at, u'x');
        QTextLayout layout(paragraph, BoxFont());
        layout.setTextOption(words);
        platform::WordWrap wrap(layout, paragraph);
        layout.beginLayout();
        int past = -1;  // lines laid out after the one holding the edit
        for (QTextLine line = layout.createLine(); line.isValid() && past < kScreen; line = layout.createLine()) {
            wrap.SetLineWidth(line, kWidth);
            if (past >= 0 || line.textStart() + line.textLength() > at)
                ++past;
            benchmark::DoNotOptimize(line.y());
        }
        layout.endLayout();
        state.PauseTiming();
        paragraph.remove(at, 1);
        state.ResumeTiming();
    }
}

#define PARAGRAPH_ROWS(how)                                                                                            \
    BENCHMARK_CAPTURE(how, Run1MiB_End, std::string("Run1MiB"), std::string("End"))->Unit(benchmark::kMillisecond);    \
    BENCHMARK_CAPTURE(how, Run1MiB_Middle, std::string("Run1MiB"), std::string("Middle"))                              \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(how, Line10MiB_End, std::string("Line10MiB"), std::string("End"))                                \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(how, Line10MiB_Middle, std::string("Line10MiB"), std::string("Middle"))                          \
        ->Unit(benchmark::kMillisecond)

PARAGRAPH_ROWS(Slices);
PARAGRAPH_ROWS(Whole);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QGuiApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
