// The lines of a paragraph laid out in slices against one QTextLayout over the whole
// paragraph with the same option, font and width: line starts, heights and tops, and the
// caret's x and the position at an x, for texts of every kind, after edits, and after a
// change of width and of font.
#include "platform/ParagraphLayout.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::ParagraphLayout;

QString Repeat(const QString& piece, qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += piece;
    return text;
}

// The box's font, as the program substitutes it.
QFont BoxFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return font;
}

// One QTextLayout over the whole paragraph, its lines one under the other.
struct Whole
{
    Whole(const QString& text, const QFont& font, qreal width, const QPaintDevice* device = nullptr)
        : layout(text, font, device)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
    }
    QTextLayout layout;
};

// Every line's start, length, top and height, the first difference reported.
testing::AssertionResult SameLines(ParagraphLayout& paragraph, const Whole& whole)
{
    const int count = std::min(paragraph.LineCount(), whole.layout.lineCount());
    for (int i = 0; i < count; ++i) {
        const QTextLine line = whole.layout.lineAt(i);
        if (paragraph.LineStart(i) != line.textStart() || paragraph.LineLength(i) != line.textLength())
            return testing::AssertionFailure()
                << "line " << i << " holds " << paragraph.LineStart(i) << " + " << paragraph.LineLength(i)
                << ", the whole paragraph's " << line.textStart() << " + " << line.textLength();
        if (paragraph.LineY(i) != line.y() || paragraph.LineHeight(i) != line.height())
            return testing::AssertionFailure()
                << "line " << i << " is at " << paragraph.LineY(i) << " + " << paragraph.LineHeight(i)
                << ", the whole paragraph's at " << line.y() << " + " << line.height();
    }
    if (paragraph.LineCount() != whole.layout.lineCount())
        return testing::AssertionFailure()
            << paragraph.LineCount() << " lines, the whole paragraph's layout has " << whole.layout.lineCount();
    return testing::AssertionSuccess();
}

struct Text
{
    const char* name;
    QString text;
};

void PrintTo(const Text& text, std::ostream* out)
{
    *out << text.name;
}

// Sizes that make several slices of the layout. The whole paragraph's layout shapes a run
// of one script and direction in items of at most 4096 characters from the run's start,
// each apart from the next; the pieces repeated here divide that, so that its cuts fall
// between clusters, or change script more often. A cut inside a flag pair, a joined Arabic
// word or a cluster, or before an emoji sequence, changes the whole paragraph's lines there,
// and the slices, cut elsewhere, do not follow it.
std::vector<Text> Texts()
{
    const QString run(9000, u'a');
    return {
        {"latin", Repeat(QStringLiteral("After all he is only a child. What can I do for you? "), 20000)},
        {"chinese", Repeat(QStringLiteral("读取鼠标所在位置单词，查阅可视窗口标题。字数统计：共有个汉字"), 20000)},
        {"run_of_one_letter", QString(20000, u'a')},
        {"runs_between_words",
         QStringLiteral("one two ") + run + QStringLiteral(" three four five ") + run
             + Repeat(QStringLiteral(" six seven"), 20000)},
        {"mixed_scripts", Repeat(QStringLiteral("Hello 世界 Привет мир مرحبا بالعالم שלום עולם 12.5% (x) "), 20000)},
        {"combining_marks",
         Repeat(QStringLiteral("e\u0301a\u0308o\u0323u\u031b\u0309 cafe\u0301 "), 10000)
             + Repeat(QStringLiteral("a\u0301\u0316\u0301"), 4000)
             + Repeat(QStringLiteral(" cafe\u0301 e\u0301a\u0308o\u0323u\u031b\u0309"), 10000)},
        {"emoji",
         Repeat(QStringLiteral("ab 👨‍👩‍👧‍👦 ❤️ ☺︎ 👍🏽 🏳️‍🌈 中文 "), 10000)
             + Repeat(QStringLiteral("👩🏽‍💻👍🏽❤️👍☺"), 3000)
             + Repeat(QStringLiteral(" 👍🏽❤️ 中"), 10000)},
        {"regional_indicators", Repeat(QStringLiteral("🇨🇳🇺🇸🇯🇵🇨  "), 20000) + Repeat(QStringLiteral("🇨🇳🇺🇸"), 8000)},
        {"tabs", Repeat(QStringLiteral("a\tbb\tccc\t\t dddd\teeeee "), 20000)},
        {"arabic", Repeat(QStringLiteral("مرحبا بالعالم هذا نص عربي طويل ١٢٣ "), 20000)},
        {"arabic_run", Repeat(QStringLiteral("مستشفياتهمكبيرلا"), 12000)},
        {"hebrew", Repeat(QStringLiteral("שלום עולם זה טקסט בעברית 123 abc "), 20000)},
        {"spaces", Repeat(QStringLiteral("word") + QString(252, u' '), 12000)},
    };
}

const qreal kWidths[] = {177, 43, 600, 3000};

class Slices : public testing::TestWithParam<Text>
{ };

// Fresh layouts, asked in the order a view asks: the whole count; a position in the middle
// first, a y near the end next; small slices of idle time.
TEST_P(Slices, MatchTheWholeParagraph)
{
    const QString& text = GetParam().text;
    for (const qreal width : kWidths) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const Whole whole(text, BoxFont(), width);
        ParagraphLayout counted(text, BoxFont(), width);
        EXPECT_TRUE(SameLines(counted, whole));

        ParagraphLayout asked(text, BoxFont(), width);
        const int middle = static_cast<int>(text.size() / 2);
        const int line = asked.LineForPosition(middle);
        EXPECT_EQ(line, whole.layout.lineForTextPosition(middle).lineNumber());
        EXPECT_FALSE(asked.Complete()) << "finding one line laid out the whole paragraph";
        const QTextLine last = whole.layout.lineAt(whole.layout.lineCount() - 1);
        EXPECT_EQ(asked.LineAtY(last.y() + last.height() / 2), last.lineNumber());
        EXPECT_EQ(asked.LineAtY(last.y() - 0.5), last.lineNumber() - 1);
        EXPECT_EQ(asked.LineAtY(-5), 0);
        EXPECT_EQ(asked.LineAtY(last.y() + 1e6), last.lineNumber());
        EXPECT_TRUE(SameLines(asked, whole));

        ParagraphLayout idle(text, BoxFont(), width);
        int slices = 0;
        while (!idle.LayOutSome(1))
            ++slices;
        EXPECT_GE(slices, 2) << "the idle layout did all at once";
        EXPECT_TRUE(SameLines(idle, whole));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Slices, testing::ValuesIn(Texts()),
                         [](const testing::TestParamInfo<Text>& info) { return std::string(info.param.name); });

// Lines one character wide, and words exactly as wide as a line.
TEST(SliceWidths, NarrowerThanACharacterAndExactlyAWord)
{
    const QString words = Repeat(QStringLiteral("abcdefgh "), 9000);
    const qreal word = QFontMetricsF(BoxFont()).horizontalAdvance(QStringLiteral("abcdefgh"));
    const struct
    {
        QString text;
        qreal width;
    } cases[] = {
        {Repeat(QStringLiteral("ab 读取 مر "), 6000), 1},
        {Repeat(QStringLiteral("ab 读取 مر "), 6000), 0},
        {words, word},
        {words, word - 1.0 / 64},
        {words, 2 * word + QFontMetricsF(BoxFont()).horizontalAdvance(u' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        ParagraphLayout paragraph(c.text, BoxFont(), c.width);
        EXPECT_TRUE(SameLines(paragraph, Whole(c.text, BoxFont(), c.width)));
    }
}

// An edit and what the lines are asked for after it; each edit applies to the text the
// ones before it left.
struct Edit
{
    int position;
    int removed;
    QString inserted;
    bool lookAround = false;  // only the lines near the edit are asked for before the next
};

struct EditCase
{
    const char* name;
    QString text;
    std::vector<Edit> edits;
};

void PrintTo(const EditCase& edits, std::ostream* out)
{
    *out << edits.name;
}

std::vector<EditCase> EditCases()
{
    const QString latin = Repeat(QStringLiteral("After all he is only a child. What can I do for you? "), 30000);
    const QString run(30000, u'a');
    const QString paste = Repeat(QStringLiteral("Or rather, do you need any help? 查阅 "), 6000);
    return {
        {"insert_in_words",
         latin,
         {{15000, 0, QStringLiteral("x")},
          {15001, 0, QStringLiteral(" ")},
          {0, 0, QStringLiteral("Well, ")},
          {static_cast<int>(latin.size()) + 6 + 2, 0, QStringLiteral(" end")}}},
        {"delete_in_words", latin, {{15000, 1, {}}, {14990, 40, {}}, {0, 3, {}}, {100, 20000, {}}}},
        {"paste_many_lines",
         latin,
         {{12345, 0, paste},
          {0, 0, paste},
          {12345 + static_cast<int>(paste.size()), static_cast<int>(paste.size()), {}}}},
        {"undo",
         latin,
         {{20000, 0, QStringLiteral("xyz ")}, {20000, 4, {}}, {20000, 0, QStringLiteral("x")}, {20000, 1, {}}}},
        {"insert_in_a_run",
         run,
         {{15000, 0, QStringLiteral("x"), true},
          {29990, 0, QStringLiteral("y"), true},
          {10, 0, QStringLiteral("z"), true},
          {15000, 0, QStringLiteral(" "), true},
          {15001, 1, {}}}},
        {"delete_in_a_run", run, {{15000, 1, {}, true}, {100, 7, {}, true}, {29000, 500, {}}}},
        {"undo_in_a_run", run, {{15000, 0, QStringLiteral("x"), true}, {15000, 1, {}, true}}},
        {"words_into_a_run", run, {{20000, 0, QStringLiteral(" two words ")}, {5000, 0, paste, true}}},
        {"chinese_and_arabic",
         Repeat(QStringLiteral("读取鼠标所在位置单词 مرحبا بالعالم "), 30000),
         {{9000, 0, QStringLiteral("中"), true}, {9000, 0, QStringLiteral("ب")}, {3, 5000, {}, true}}},
        {"all_removed_and_back", latin, {{0, static_cast<int>(latin.size()), {}}, {0, 0, paste}}},
        {"text_end",
         latin,
         {{static_cast<int>(latin.size()) - 1, 1, {}}, {static_cast<int>(latin.size()) - 1, 0, QStringLiteral("?")}}},
    };
}

class Edits : public testing::TestWithParam<EditCase>
{ };

TEST_P(Edits, LayOutAgainAsTheWholeParagraph)
{
    QString text = GetParam().text;
    for (const qreal width : {177.0, 600.0}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        ParagraphLayout paragraph(text, BoxFont(), width);
        paragraph.LineCount();
        QString now = text;
        int step = 0;
        for (const Edit& edit : GetParam().edits) {
            SCOPED_TRACE(testing::Message() << "edit " << step++);
            ASSERT_TRUE(paragraph.Replace(edit.position, edit.removed, edit.inserted));
            now.replace(edit.position, edit.removed, edit.inserted);
            ASSERT_EQ(paragraph.Text(), now);
            const Whole whole(now, BoxFont(), width);
            if (edit.lookAround) {
                // The lines a view shows around the edit, the rest left for later.
                const int first = paragraph.LineForPosition(edit.position);
                const int expected = whole.layout.lineForTextPosition(edit.position).lineNumber();
                ASSERT_EQ(first, expected);
                for (int i = first; i < std::min(first + 30, whole.layout.lineCount()); ++i) {
                    ASSERT_EQ(paragraph.LineStart(i), whole.layout.lineAt(i).textStart()) << "line " << i;
                    ASSERT_EQ(paragraph.LineY(i), whole.layout.lineAt(i).y()) << "line " << i;
                }
                continue;
            }
            EXPECT_TRUE(SameLines(paragraph, whole));
        }
        EXPECT_TRUE(SameLines(paragraph, Whole(now, BoxFont(), width)));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Edits, testing::ValuesIn(EditCases()),
                         [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Edits of every size at random places in texts of words, long runs and other scripts, with
// the lines asked for in every way between them, against the whole paragraph's layout after
// some of them and at the end. Each run starts its random numbers at a fixed place, so a
// failure repeats.
TEST(RandomEdits, LayOutAgainAsTheWholeParagraph)
{
    const QString pieces[]
        = {QStringLiteral("a"),    QString(101, u'a'),       QStringLiteral(" "),      QStringLiteral("word "),
           QStringLiteral("读取"), QStringLiteral("مرحبا "), QStringLiteral("x y z "), QString(300, u'b')};
    for (const unsigned start : {5u, 38u, 7u}) {
        std::mt19937 random(start);
        auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(testing::Message() << "random run from " << start << ", round " << round);
            QString text;
            for (const int size = below(12000); text.size() < size;)
                text += pieces[below(8)];
            const qreal width = below(4) == 0 ? 1 : 20 + below(300);
            ParagraphLayout paragraph(text, BoxFont(), width);
            if (below(2))
                paragraph.LineCount();
            for (int edit = 0; edit < 25; ++edit) {
                const int size = static_cast<int>(text.size());
                const int position = size ? below(size + 1) : 0;
                const int removed = below(3) == 0 && size > position ? below(std::min(size - position, 400)) : 0;
                QString inserted;
                for (int k = below(3); k > 0; --k)
                    inserted += pieces[below(8)];
                if (below(5) == 0)
                    while (inserted.size() < 3000)
                        inserted += pieces[below(8)];
                ASSERT_TRUE(paragraph.Replace(position, removed, inserted));
                text.replace(position, removed, inserted);
                switch (below(5)) {
                case 0: paragraph.LineForPosition(below(static_cast<int>(text.size()) + 1)); break;
                case 1: paragraph.LayOutSome(below(3000)); break;
                case 2: paragraph.LineAtY(below(2000)); break;
                case 3: paragraph.LineStart(below(200)); break;
                default: break;
                }
                if (below(6) == 0) {
                    ASSERT_TRUE(SameLines(paragraph, Whole(text, BoxFont(), width))) << "edit " << edit;
                }
            }
            ASSERT_TRUE(SameLines(paragraph, Whole(text, BoxFont(), width)));
            ASSERT_EQ(paragraph.Text(), text);
        }
    }
}

// The paragraph's direction comes from its first strong character, wherever edits move it:
// each line's caret positions are where the whole paragraph's layout puts them.
TEST(Direction, FollowsTheFirstStrongCharacter)
{
    const QString arabic = Repeat(QStringLiteral("مرحبا بالعالم abc "), 9000);
    const struct
    {
        int position, removed;
        QString inserted;
    } edits[] = {
        {0, 0, QStringLiteral("12345 ")},  // before the first strong character: still right to left
        {3000, 2, {}},                     // after it
        {5, 0, QStringLiteral("abc")},     // now left to right
        {5, 3, {}},                        // right to left again
        {0, 6, QStringLiteral("(")},
    };
    ParagraphLayout paragraph(arabic, BoxFont(), 177);
    QString text = arabic;
    for (const auto& edit : edits) {
        SCOPED_TRACE(testing::Message() << "edit at " << edit.position);
        ASSERT_TRUE(paragraph.Replace(edit.position, edit.removed, edit.inserted));
        text.replace(edit.position, edit.removed, edit.inserted);
        const Whole whole(text, BoxFont(), 177);
        ASSERT_TRUE(SameLines(paragraph, whole));
        for (const int line : {0, 1, whole.layout.lineCount() / 2}) {
            const QTextLine at = whole.layout.lineAt(line);
            int position = at.textStart() + 1;
            EXPECT_EQ(paragraph.CursorToX(line, position), at.cursorToX(&position)) << "line " << line;
        }
    }
}

// A new width or font lays every line out again as the whole paragraph's layout has them,
// on a device of another DPI too.
TEST(Changes, WidthFontAndDevice)
{
    const QString text = Repeat(QStringLiteral("After all he is only a child. 读取鼠标所在位置单词 مرحبا "), 20000);
    ParagraphLayout paragraph(text, BoxFont(), 177);
    paragraph.LineForPosition(10000);
    paragraph.SetWidth(250);
    EXPECT_TRUE(SameLines(paragraph, Whole(text, BoxFont(), 250)));
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSize(14);
    paragraph.SetFont(serif);
    EXPECT_TRUE(SameLines(paragraph, Whole(text, serif, 250)));

    QImage device(10, 10, QImage::Format_RGB32);
    device.setDotsPerMeterX(7559);  // 192 dpi
    device.setDotsPerMeterY(7559);
    paragraph.SetFont(serif, &device);
    const Whole onDevice(text, serif, 250, &device);
    EXPECT_TRUE(SameLines(paragraph, onDevice));
    EXPECT_NE(onDevice.layout.lineCount(), Whole(text, serif, 250).layout.lineCount())
        << "the device's DPI makes no difference, so the case shows nothing";
}

// The caret's x at every position of sample lines, the position at sample x values and the
// natural width, for left-to-right and right-to-left paragraphs mixing directions.
TEST(Carets, AsTheWholeParagraphPutsThem)
{
    const QString texts[] = {
        Repeat(QStringLiteral("After all he is only a child. 读取鼠标 "), 8000),
        Repeat(QStringLiteral("abc مرحبا بالعالم 123 def (١٢٣) שלום, עולם! xyz "), 8000),
        Repeat(QStringLiteral("مرحبا بالعالم abc def 12.5 هذا نص، שלום (x) "), 8000),
        Repeat(QStringLiteral("مستشفياتهم"), 2000),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(testing::Message() << "text " << text.left(20).toStdString());
        const Whole whole(text, BoxFont(), 177);
        ParagraphLayout paragraph(text, BoxFont(), 177);
        const int count = paragraph.LineCount();
        ASSERT_EQ(count, whole.layout.lineCount());
        for (int i = 0; i < count; i += std::max(1, count / 40)) {
            SCOPED_TRACE(testing::Message() << "line " << i);
            const QTextLine line = whole.layout.lineAt(i);
            EXPECT_EQ(paragraph.NaturalWidth(i), line.naturalTextWidth());
            for (int p = line.textStart(); p <= line.textStart() + line.textLength(); ++p) {
                for (const QTextLine::Edge edge : {QTextLine::Leading, QTextLine::Trailing}) {
                    int at = p;
                    ASSERT_EQ(paragraph.CursorToX(i, p, edge), line.cursorToX(&at, edge)) << "position " << p;
                }
            }
            for (qreal x = -3; x < 185; x += 2.5)
                for (const auto how : {QTextLine::CursorBetweenCharacters, QTextLine::CursorOnCharacter})
                    ASSERT_EQ(paragraph.XToCursor(i, x, how), line.xToCursor(x, how)) << "x " << x;
        }
    }
}

// Lines drawn together, as a view draws those on screen, with a selection across them:
// the pixels the whole paragraph's layout draws, and after the drawing the caret's x and the
// position at an x on each of them as it gives them. Before an edit and after one.
TEST(Drawing, LinesOnScreenLookAndAnswerAsTheWholeParagraph)
{
    const QString texts[] = {
        Repeat(QStringLiteral("After all he is only a child. 读取鼠标 "), 8000),
        Repeat(QStringLiteral("abc مرحبا بالعالم 123 def (١٢٣) שלום, עולם! xyz "), 8000),
        Repeat(QStringLiteral("مرحبا بالعالم abc def 12.5 هذا نص، שלום (x) "), 8000),
        QString(30000, u'a'),
        Repeat(QStringLiteral("ab 👨‍👩‍👧‍👦 ❤️ 中文 e\u0301 "), 8000),
    };
    constexpr qreal kWidth = 177;
    constexpr int kLines = 12;
    QTextCharFormat selected;
    selected.setBackground(Qt::darkBlue);
    selected.setForeground(Qt::white);
    for (QString text : texts) {
        SCOPED_TRACE(testing::Message() << "text " << text.left(20).toStdString());
        ParagraphLayout paragraph(text, BoxFont(), kWidth);
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(edited ? "after an edit" : "before an edit");
            if (edited) {
                const int at = static_cast<int>(text.size() / 2);
                ASSERT_TRUE(paragraph.Insert(at, QStringLiteral("xy")));
                text.insert(at, QStringLiteral("xy"));
            }
            const Whole whole(text, BoxFont(), kWidth);
            const int first = whole.layout.lineForTextPosition(static_cast<int>(text.size() / 2)).lineNumber() - 2;
            const QTextLine top = whole.layout.lineAt(first);
            const QTextLine bottom = whole.layout.lineAt(first + kLines - 1);
            const qreal height = bottom.y() + bottom.height() - top.y();
            const int selectionFrom = whole.layout.lineAt(first + 1).textStart() + 3;
            const QList<QTextLayout::FormatRange> ranges {
                {selectionFrom, whole.layout.lineAt(first + 4).textStart() + 5 - selectionFrom, selected}};

            QImage drawn(200, static_cast<int>(height) + 4, QImage::Format_RGB32);
            QImage expected(drawn.size(), drawn.format());
            const QRectF lines(0, 2, drawn.width(), height);
            for (QImage* image : {&drawn, &expected}) {
                image->fill(Qt::white);
                QPainter painter(image);
                painter.setClipRect(lines);
                if (image == &drawn)
                    paragraph.DrawLines(first, kLines, painter, QPointF(5, 2), ranges, lines);
                else
                    whole.layout.draw(&painter, QPointF(5, 2 - top.y()), ranges, lines);
            }
            EXPECT_TRUE(drawn == expected) << "the lines drawn differ from the whole paragraph's";

            for (int i = first; i < first + kLines; ++i) {
                const QTextLine line = whole.layout.lineAt(i);
                for (int p = line.textStart(); p <= line.textStart() + line.textLength(); ++p) {
                    int at = p;
                    ASSERT_EQ(paragraph.CursorToX(i, p), line.cursorToX(&at)) << "line " << i << ", position " << p;
                }
                for (qreal x = -3; x < 185; x += 7.5)
                    ASSERT_EQ(paragraph.XToCursor(i, x), line.xToCursor(x)) << "line " << i << ", x " << x;
            }
        }
    }
}

// Edits out of range change nothing; empty paragraphs have one empty line.
TEST(BadInput, ChangesNothing)
{
    const QString text = Repeat(QStringLiteral("After all he is only a child. "), 9000);
    ParagraphLayout paragraph(text, BoxFont(), 177);
    const int lines = paragraph.LineCount();
    const int size = static_cast<int>(text.size());
    const struct
    {
        int position, removed;
    } bad[] = {{-1, 0}, {size + 1, 0}, {0, -1}, {size - 2, 3}, {0, size + 1}};
    for (const auto& edit : bad) {
        EXPECT_FALSE(paragraph.Replace(edit.position, edit.removed, QStringLiteral("x")))
            << edit.position << " " << edit.removed;
        EXPECT_EQ(paragraph.Text(), text);
        EXPECT_TRUE(paragraph.Complete());
        EXPECT_EQ(paragraph.LineCount(), lines);
    }
    EXPECT_EQ(paragraph.LineStart(lines + 5), paragraph.LineStart(lines - 1));
    EXPECT_EQ(paragraph.LineForPosition(size + 50), lines - 1);

    ParagraphLayout empty(QString(), BoxFont(), 177);
    EXPECT_EQ(empty.LineCount(), 1);
    EXPECT_EQ(empty.LineLength(0), 0);
    EXPECT_TRUE(SameLines(empty, Whole(QString(), BoxFont(), 177)));
    ASSERT_TRUE(empty.Insert(0, text));
    EXPECT_TRUE(SameLines(empty, Whole(text, BoxFont(), 177)));
    ASSERT_TRUE(empty.Remove(0, size));
    EXPECT_TRUE(SameLines(empty, Whole(QString(), BoxFont(), 177)));
}

}  // namespace
