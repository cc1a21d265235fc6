// What a user does in a text box, driven as a user does it: keys, the mouse, the wheel, the
// context menu, drag and drop, an input method and a screen reader. What the box did is read
// back through its caret cursor, its text, its caret rectangles, the clipboard and its
// accessible interface alone, so that any view that keeps those is held to the same.
#include "app/Layout.h"
#include "platform/Button.h"
#include "platform/Form.h"
#include "platform/Memo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

#include "support/ChildRun.h"
#include "support/Printing.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTimeout = 5000;

std::string KeyName(Qt::Key key)
{
    return QKeySequence(key).toString().toStdString();
}

// Many short lines, more than the box shows.
QString ManyLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(u'\n');
}

// A text box the size of the window's first one, in the window's font, between two buttons
// in the tab order, in a window that has the keyboard focus.
class TextBox : public testing::Test
{
protected:
    void SetUp() override
    {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
        window_ = std::make_unique<TForm>();
        window_->SetFont(layout::kForm1.fontName, layout::kForm1.fontHeight);
        window_->SetPlacement(100, 100, 300, 200);
        before_ = new TButton(window_.get());
        before_->SetBounds(8, 8, 80, 25);
        box_ = new TMemo(window_.get());
        const layout::Bounds& bounds = layout::Of("Memo1").bounds;
        box_->SetBounds(8, 40, bounds.width, bounds.height);
        after_ = new TButton(window_.get());
        after_->SetBounds(8, 40 + bounds.height + 8, 80, 25);
        window_->SetTabOrder({before_, box_, after_});
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        box_->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box_->hasFocus(); }, kTimeout));
    }

    void TearDown() override { window_.reset(); }

    QWidget* View() { return box_->viewport(); }

    // The text, with the caret at `caret` and the other end of the selection at `anchor`.
    void Put(const QString& text, int anchor, int caret)
    {
        box_->setPlainText(text);
        Select(anchor, caret);
    }
    void Put(const QString& text, int caret = 0) { Put(text, caret, caret); }
    void Select(int anchor, int caret)
    {
        QTextCursor cursor(box_->document());
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        box_->setTextCursor(cursor);
    }

    QString Text() const { return box_->toPlainText(); }
    int Caret() const { return box_->textCursor().position(); }
    int Anchor() const { return box_->textCursor().anchor(); }
    QString Selected() const { return box_->textCursor().selectedText(); }

    // The caret's rectangle at `position`, in the viewport.
    QRect CaretAt(int position) const
    {
        QTextCursor cursor(box_->document());
        cursor.setPosition(position);
        return box_->cursorRect(cursor);
    }
    // A point just right of the caret boundary at `position`, halfway down its line: a press
    // there puts the caret at `position`.
    QPoint At(int position) const
    {
        const QRect caret = CaretAt(position);
        return {caret.x() + 1, caret.center().y()};
    }
    // Once the box has laid itself out again: no scroll bar shows, and the text has all of the
    // box inside its frame.
    void ExpectNoScrollBars()
    {
        QCoreApplication::processEvents();
        EXPECT_FALSE(box_->verticalScrollBar()->isVisible());
        EXPECT_EQ(View()->geometry(), box_->contentsRect());
    }

    // The position shown in the top left corner: where the text shown starts.
    int FirstShown() const { return box_->cursorForPosition(QPoint(1, 1)).position(); }

    // Types `text` a character at a time, a surrogate pair as one key, as a keyboard does.
    void Type(const QString& text)
    {
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Press, box_, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, box_, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
            i += n;
        }
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(box_, key, modifiers); }

    // Lets the time for a triple click after a double one run out, so that the next press is
    // a click of its own.
    static void ForgetClicks() { QTest::qWait(QApplication::doubleClickInterval() + 50); }

    std::unique_ptr<TForm> window_;
    TButton* before_ = nullptr;
    TMemo* box_ = nullptr;
    TButton* after_ = nullptr;
};

// ---- The caret ------------------------------------------------------------------------------

TEST_F(TextBox, TypingGoesInAtTheCaretAndReplacesTheSelection)
{
    struct Case
    {
        const char* what;
        QString text;
        int anchor, caret;
        QString typed;
        QString after;
        int caretAfter;
    };
    const Case cases[] = {
        {"into an empty box", "", 0, 0, "ab", "ab", 2},
        {"inside a word", "abc", 1, 1, "XY", "aXYbc", 3},
        {"at the end of a line", "ab\ncd", 2, 2, "中文", "ab中文\ncd", 4},
        {"a surrogate pair", "ab", 1, 1, QStringLiteral("\U0001F600"), QStringLiteral("a\U0001F600b"), 3},
        {"over a selection", "abcdef", 1, 4, "X", "aXef", 2},
        {"over a selection made leftwards", "abcdef", 4, 1, "X", "aXef", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.text, c.anchor, c.caret);
        Type(c.typed);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Caret(), c.caretAfter);
        EXPECT_EQ(Anchor(), c.caretAfter);
    }
}

TEST_F(TextBox, EnterStartsAParagraphAndShiftEnterALineInsideIt)
{
    Put("abcd", 2);
    Key(Qt::Key_Return);
    EXPECT_EQ(box_->document()->toRawText(), QStringLiteral("ab\u2029cd"));
    EXPECT_EQ(box_->document()->blockCount(), 2);
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(box_->document()->toRawText(), QStringLiteral("ab\u2029\u2028cd"));
    EXPECT_EQ(box_->document()->blockCount(), 2);
    EXPECT_EQ(Caret(), 4);
}

// "a", a surrogate pair, "e" with a combining acute accent, "b": the arrows step over the
// pair and over the accented letter whole; Delete takes either whole, Backspace the pair
// whole but only the accent of the letter, as Qt's text boxes do.
TEST_F(TextBox, ArrowsBackspaceAndDeleteTakeWholeCharacters)
{
    const QString text = QStringLiteral("a\U0001F600e\u0301b");  // a=0, pair=1-2, e=3, accent=4, b=5
    struct Case
    {
        Qt::Key key;
        int caret;
        int caretAfter;
        QString after;
    };
    const Case cases[] = {
        {Qt::Key_Right, 1, 3, text},
        {Qt::Key_Right, 3, 5, text},
        {Qt::Key_Left, 3, 1, text},
        {Qt::Key_Left, 5, 3, text},
        {Qt::Key_Backspace, 3, 1, QStringLiteral("ae\u0301b")},
        {Qt::Key_Backspace, 5, 4, QStringLiteral("a\U0001F600eb")},
        {Qt::Key_Delete, 1, 1, QStringLiteral("ae\u0301b")},
        {Qt::Key_Delete, 3, 3, QStringLiteral("a\U0001F600b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KeyName(c.key) + " at " + std::to_string(c.caret));
        Put(text, c.caret);
        Key(c.key);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Caret(), c.caretAfter);
    }
}

TEST_F(TextBox, CtrlBackspaceAndCtrlDeleteTakeAWord)
{
    struct Case
    {
        const char* what;
        Qt::Key key;
        int caret;
        QString after;
        int caretAfter;
    };
    // "one two three": back to the start of a word, on to the start of the next.
    const Case cases[] = {
        {"Ctrl+Backspace after a word", Qt::Key_Backspace, 7, "one  three", 4},
        {"Ctrl+Backspace inside a word", Qt::Key_Backspace, 6, "one o three", 4},
        {"Ctrl+Backspace at a word's start", Qt::Key_Backspace, 4, "two three", 0},
        {"Ctrl+Delete at a word's start", Qt::Key_Delete, 4, "one three", 4},
        {"Ctrl+Delete inside a word", Qt::Key_Delete, 5, "one tthree", 5},
        {"Ctrl+Delete before a space", Qt::Key_Delete, 3, "onetwo three", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("one two three", c.caret);
        Key(c.key, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Caret(), c.caretAfter);
    }
}

// A read-only box takes no typing, no paste and no cut, and still copies.
TEST_F(TextBox, AReadOnlyBoxTakesNoEditsAndStillCopies)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    box_->setReadOnly(true);
    Put("one two three", 4, 7);
    Type("x");
    for (const auto& [key, modifiers] :
         std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> {{Qt::Key_Backspace, Qt::NoModifier},
                                                                 {Qt::Key_Delete, Qt::NoModifier},
                                                                 {Qt::Key_Return, Qt::NoModifier},
                                                                 {Qt::Key_V, Qt::ControlModifier},
                                                                 {Qt::Key_X, Qt::ControlModifier},
                                                                 {Qt::Key_Z, Qt::ControlModifier}}) {
        Key(key, modifiers);
        EXPECT_EQ(Text(), "one two three") << QKeySequence(key | modifiers).toString().toStdString();
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "pasted");
    Select(4, 7);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "two");
}

// ---- Selection with the mouse ---------------------------------------------------------------

// A click puts the caret at the boundary nearest the point: the left half of a character
// before it, the right half after it; past the end of a line at that line's end, below the
// text at its end.
TEST_F(TextBox, AClickPutsTheCaretAtTheNearestBoundary)
{
    const QString text = QStringLiteral("one 汉字 two\nthree");  // 0: "one 汉字 two", 11: "three"
    Put(text, 0);
    const auto over = [&](int at, double part) {
        const QRect from = CaretAt(at), to = CaretAt(at + 1);
        return QPoint(from.x() + int((to.x() - from.x()) * part), from.center().y());
    };
    struct Case
    {
        const char* what;
        QPoint point;
        int caret;
    };
    const Case cases[] = {
        {"left half of a letter", over(1, 0.25), 1},
        {"right half of a letter", over(1, 0.75), 2},
        {"left half of a Chinese character", over(5, 0.25), 5},
        {"right half of a Chinese character", over(5, 0.75), 6},
        {"past the end of a line", QPoint(View()->width() - 3, CaretAt(0).center().y()), 10},
        {"past the end of the last line", QPoint(View()->width() - 3, CaretAt(11).center().y()), 16},
        {"below the text", QPoint(3, View()->height() - 3), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(8, 8);
        QTest::mouseClick(View(), Qt::LeftButton, {}, c.point);
        EXPECT_EQ(Caret(), c.caret);
        EXPECT_EQ(Anchor(), c.caret);
    }
}

TEST_F(TextBox, PressAndDragSelectsFromThePressToThePointer)
{
    struct Case
    {
        int from, to;
    };
    for (const Case& c : {Case {2, 9}, Case {9, 2}, Case {4, 17}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Put("one two three\nfour five", 0);
        QTest::mousePress(View(), Qt::LeftButton, {}, At(c.from));
        QTest::mouseMove(View(), At((c.from + c.to) / 2));
        QTest::mouseMove(View(), At(c.to));
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(c.to));
        EXPECT_EQ(Anchor(), c.from);
        EXPECT_EQ(Caret(), c.to);
    }
}

// A selection dragged past the bottom and held there goes on scrolling the text and taking in
// its lines, and back up past the top the same way.
TEST_F(TextBox, ASelectionHeldOutsideTheBoxScrollsOn)
{
    Put(ManyLines(100), 0);
    QScrollBar& bar = *box_->verticalScrollBar();
    QTest::mousePress(View(), Qt::LeftButton, {}, At(2));
    const QPoint below(View()->width() / 2, View()->height() + 10);
    QTest::mouseMove(View(), below);
    const int scrolled = bar.value();
    const int reached = Caret();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() > scrolled + 2; }, kTimeout)) << "held still, it scrolls";
    EXPECT_GT(Caret(), reached) << "and the selection grows with it";
    EXPECT_EQ(Anchor(), 2);
    QTest::mouseMove(View(), QPoint(View()->width() / 2, -10));
    const int top = bar.value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() < top - 2; }, kTimeout)) << "above the box, back up";
    QTest::mouseRelease(View(), Qt::LeftButton, {}, QPoint(View()->width() / 2, -10));
    const int released = bar.value();
    QTest::qWait(200);
    EXPECT_EQ(bar.value(), released) << "the release stops it";
    EXPECT_EQ(Anchor(), 2);
}

TEST_F(TextBox, DoubleClickSelectsAWordAndTripleClickTheParagraph)
{
    const QString text = QStringLiteral("one two-three 汉字 four\nnext");
    struct Case
    {
        const char* what;
        int at;
        int clicks;
        QString selected;
    };
    const Case cases[] = {
        {"a word", 5, 2, "two"},
        {"a word after a hyphen", 9, 2, "three"},
        {"the first letter of a word", 0, 2, "one"},
        {"Chinese characters", 15, 2, "汉字"},
        {"the paragraph with its break", 5, 3, QStringLiteral("one two-three 汉字 four\u2029")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(text, 0);
        QTest::mouseDClick(View(), Qt::LeftButton, {}, At(c.at));
        if (c.clicks == 3)
            QTest::mouseClick(View(), Qt::LeftButton, {}, At(c.at));
        EXPECT_EQ(Selected(), c.selected);
        ForgetClicks();
    }
}

TEST_F(TextBox, ShiftClickExtendsTheSelectionFromTheCaret)
{
    struct Case
    {
        int anchor, caret, click;
    };
    for (const Case& c : {Case {3, 3, 10}, Case {10, 10, 3}, Case {2, 5, 12}, Case {5, 2, 12}}) {
        SCOPED_TRACE(std::to_string(c.anchor) + "-" + std::to_string(c.caret) + ", click at "
                     + std::to_string(c.click));
        Put("one two three four", c.anchor, c.caret);
        QTest::mouseClick(View(), Qt::LeftButton, Qt::ShiftModifier, At(c.click));
        EXPECT_EQ(Anchor(), c.anchor);
        EXPECT_EQ(Caret(), c.click);
    }
}

// ---- Keys -----------------------------------------------------------------------------------

TEST_F(TextBox, KeysMoveTheCaretAndShiftExtendsTheSelection)
{
    struct KeyCase
    {
        const char* what;
        int anchor, caret;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int anchorAfter, caretAfter;
    };
    // 0: "one two, three", 15: "four", 20: "five six"
    const QString text = QStringLiteral("one two, three\nfour\nfive six");
    const int end = int(text.size());
    const KeyCase cases[] = {
        {"Shift+Right", 1, 1, Qt::Key_Right, Qt::ShiftModifier, 1, 2},
        {"Shift+Left", 1, 1, Qt::Key_Left, Qt::ShiftModifier, 1, 0},
        {"Shift+Right shrinks a leftward selection", 5, 2, Qt::Key_Right, Qt::ShiftModifier, 5, 3},
        {"Right ends a selection at its right end", 2, 5, Qt::Key_Right, Qt::NoModifier, 5, 5},
        {"Left ends a selection at its left end", 5, 2, Qt::Key_Left, Qt::NoModifier, 2, 2},
        {"Right over the line break", 14, 14, Qt::Key_Right, Qt::NoModifier, 15, 15},
        {"Shift+Down", 1, 1, Qt::Key_Down, Qt::ShiftModifier, 1, 16},
        {"Shift+End", 1, 1, Qt::Key_End, Qt::ShiftModifier, 1, 14},
        {"Shift+Home", 18, 18, Qt::Key_Home, Qt::ShiftModifier, 18, 15},
        {"Ctrl+Right to the next word", 0, 0, Qt::Key_Right, Qt::ControlModifier, 4, 4},
        {"Ctrl+Right from inside a word", 5, 5, Qt::Key_Right, Qt::ControlModifier, 7, 7},
        {"Ctrl+Right over a comma", 7, 7, Qt::Key_Right, Qt::ControlModifier, 9, 9},
        {"Ctrl+Right from the last word to the line's end", 10, 10, Qt::Key_Right, Qt::ControlModifier, 14, 14},
        {"Ctrl+Left to the word's start", 6, 6, Qt::Key_Left, Qt::ControlModifier, 4, 4},
        {"Ctrl+Left from a word's start", 4, 4, Qt::Key_Left, Qt::ControlModifier, 0, 0},
        {"Ctrl+Left from a line's start to the end of the line before", 15, 15, Qt::Key_Left, Qt::ControlModifier, 14,
         14},
        {"Ctrl+Shift+Right", 0, 0, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 0, 4},
        {"Ctrl+Home", 18, 18, Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {"Ctrl+End", 2, 2, Qt::Key_End, Qt::ControlModifier, end, end},
        {"Ctrl+Shift+End", 2, 2, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, 2, end},
        {"Ctrl+Shift+Home", 18, 18, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, 18, 0},
        {"Ctrl+A", 18, 18, Qt::Key_A, Qt::ControlModifier, 0, end},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        Put(text, c.anchor, c.caret);
        Key(c.key, c.modifiers);
        EXPECT_EQ(Anchor(), c.anchorAfter);
        EXPECT_EQ(Caret(), c.caretAfter);
        EXPECT_EQ(Text(), text);
    }
}

// The first position of each line shown of a paragraph, from where the caret rectangles step
// down a line.
std::vector<int> LineStarts(const std::function<QRect(int)>& caretAt, int from, int to)
{
    std::vector<int> starts {from};
    for (int at = from + 1; at <= to; ++at)
        if (caretAt(at).top() > caretAt(at - 1).top())
            starts.push_back(at);
    return starts;
}

// Home and End on a paragraph that wraps: the start and end of the line shown, not of the
// paragraph. A line that wraps at a space ends before that space; one that breaks inside a
// word longer than the line ends where the next one starts, which shows the caret at the
// start of the next line.
TEST_F(TextBox, HomeAndEndGoToTheEndsOfTheLineShown)
{
    struct Case
    {
        const char* what;
        QString text;
        bool spaces;  // the lines wrap at spaces
    };
    const Case cases[] = {
        {"words", QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(4), true},
        {"a word longer than a line", QString(200, u'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.text);
        const std::vector<int> starts = LineStarts([&](int at) { return CaretAt(at); }, 0, int(c.text.size()));
        ASSERT_GE(starts.size(), 3u) << "the paragraph wraps";
        for (std::size_t line = 0; line + 1 < starts.size(); ++line) {
            SCOPED_TRACE(line);
            const int inside = (starts[line] + starts[line + 1]) / 2;
            Put(c.text, inside);
            Key(Qt::Key_Home);
            EXPECT_EQ(Caret(), starts[line]);
            Put(c.text, inside);
            Key(Qt::Key_End);
            EXPECT_EQ(Caret(), starts[line + 1] - (c.spaces ? 1 : 0));
            if (c.spaces) {
                EXPECT_EQ(c.text.at(Caret()), u' ');
                EXPECT_EQ(CaretAt(Caret()).top(), CaretAt(inside).top()) << "the caret stays on its line";
            }
        }
        Put(c.text, int(c.text.size()) - 1);
        Key(Qt::Key_End);
        EXPECT_EQ(Caret(), c.text.size()) << "the last line ends at the paragraph's end";
    }
}

TEST_F(TextBox, UpAndDownKeepTheColumnOverShorterLines)
{
    // 0: "abcdefghij", 11: "ab", 14: "abcdefghij"
    const QString text = QStringLiteral("abcdefghij\nab\nabcdefghij");
    Put(text, 6);
    const std::vector<std::pair<Qt::Key, int>> steps
        = {{Qt::Key_Down, 13}, {Qt::Key_Down, 20}, {Qt::Key_Up, 13}, {Qt::Key_Up, 6}};
    for (const auto& [key, expected] : steps) {
        Key(key);
        EXPECT_EQ(Caret(), expected) << KeyName(key);
    }
    Key(Qt::Key_Up);
    EXPECT_EQ(Caret(), 6) << "Up on the first line stays";
    Put(text, 17);
    Key(Qt::Key_Down);
    EXPECT_EQ(Caret(), 17) << "Down on the last line stays";
}

TEST_F(TextBox, UpAndDownStepThroughTheLinesOfAWrappedParagraph)
{
    const QString text = QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(4);
    Put(text);
    const std::vector<int> starts = LineStarts([&](int at) { return CaretAt(at); }, 0, int(text.size()));
    ASSERT_GE(starts.size(), 3u);
    const int start = starts[0] + 7;
    Put(text, start);
    const int x = CaretAt(start).x();
    const int room = QFontMetrics(box_->font()).horizontalAdvance(u'w');  // the nearest place is within a letter
    for (std::size_t line = 1; line + 1 < starts.size(); ++line) {
        Key(Qt::Key_Down);
        EXPECT_GE(Caret(), starts[line]);
        EXPECT_LT(Caret(), starts[line + 1]);
        EXPECT_NEAR(CaretAt(Caret()).x(), x, room);
    }
    for (std::size_t line = starts.size() - 2; line-- > 0;) {
        Key(Qt::Key_Up);
        EXPECT_GE(Caret(), starts[line]);
        EXPECT_LT(Caret(), starts[line + 1]);
    }
    EXPECT_EQ(Caret(), start) << "back where it started";
}

TEST_F(TextBox, PageDownAndUpMoveTheCaretAndTheViewByAboutAPage)
{
    Put(ManyLines(100), 0);
    const int lineHeight = CaretAt(7).top() - CaretAt(0).top();  // "line 0\n"
    ASSERT_GT(lineHeight, 0);
    const int page = View()->height() / lineHeight;
    const int scrolled = box_->verticalScrollBar()->value();
    Key(Qt::Key_PageDown);
    const int line = box_->textCursor().blockNumber();
    EXPECT_GE(line, page - 2);
    EXPECT_LE(line, page + 1);
    EXPECT_GT(box_->verticalScrollBar()->value(), scrolled);
    const int shown = QTextCursor(box_->cursorForPosition(QPoint(1, 1))).blockNumber();
    EXPECT_GE(shown, line - page);
    EXPECT_LE(shown, line);
    EXPECT_TRUE(View()->rect().contains(box_->cursorRect())) << "the caret is in view";
    Key(Qt::Key_PageDown);
    EXPECT_GE(box_->textCursor().blockNumber(), line + page - 2);
    Key(Qt::Key_PageUp);
    EXPECT_NEAR(box_->textCursor().blockNumber(), line, 1);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(box_->textCursor().blockNumber(), 0);
    EXPECT_EQ(FirstShown(), 0);
    EXPECT_EQ(box_->verticalScrollBar()->value(), scrolled);
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(Anchor(), 0);
    EXPECT_EQ(box_->textCursor().blockNumber(), line) << "Shift+Page Down selects a page";
}

// ---- The clipboard and the primary selection ------------------------------------------------

TEST_F(TextBox, CopyCutAndPasteKeys)
{
    struct Case
    {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString after;      // the text
        QString clipboard;  // what the clipboard holds after
    };
    // "one two three" with "two" selected, and "pasted" on the clipboard before.
    const Case cases[] = {
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "one two three", "two"},
        {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier, "one two three", "two"},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, "one  three", "two"},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, "one  three", "two"},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, "one pasted three", "pasted"},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, "one pasted three", "pasted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        Put("one two three", 4, 7);
        Key(c.key, c.modifiers);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), c.clipboard);
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("line 1\nline 2"));
    Put("ab", 1);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "aline 1\nline 2b") << "a paste of lines";
    EXPECT_EQ(Caret(), 14);
}

// A selection made with the mouse or the keys is offered as the primary selection; a middle
// click puts the primary selection in where it is clicked.
TEST_F(TextBox, SelectionsGoToThePrimarySelectionAndAMiddleClickPastesIt)
{
    const QString text = QStringLiteral("one two three");
    struct Case
    {
        const char* what;
        std::function<void()> select;
        QString primary;
    };
    const Case cases[] = {
        {"a drag",
         [&] {
             QTest::mousePress(View(), Qt::LeftButton, {}, At(4));
             QTest::mouseMove(View(), At(7));
             QTest::mouseRelease(View(), Qt::LeftButton, {}, At(7));
         },
         "two"},
        {"a double click", [&] { QTest::mouseDClick(View(), Qt::LeftButton, {}, At(9)); }, "three"},
        {"Shift+Right",
         [&] {
             Key(Qt::Key_Right, Qt::ShiftModifier);
             Key(Qt::Key_Right, Qt::ShiftModifier);
         },
         "on"},
        {"Ctrl+Shift+End", [&] { Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); }, text},
        {"Ctrl+A", [&] { Key(Qt::Key_A, Qt::ControlModifier); }, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->setText(QStringLiteral("clipboard"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);
        Put(text, 0);
        c.select();
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), c.primary);
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), "clipboard") << "left alone";
        ForgetClicks();
    }

    // The middle click pastes at the point clicked, not at the caret, and leaves the caret
    // after what it put in.
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"), QClipboard::Selection);
    Put(text, 13);
    QTest::mouseClick(View(), Qt::MiddleButton, {}, At(4));
    EXPECT_EQ(Text(), "one XYtwo three");
    EXPECT_EQ(Caret(), 6);
    // The box's own selection, pasted into itself elsewhere.
    Put(text, 0);
    QTest::mouseDClick(View(), Qt::LeftButton, {}, At(1));
    ASSERT_EQ(Selected(), "one");
    QTest::mouseClick(View(), Qt::MiddleButton, {}, At(13));
    EXPECT_EQ(Text(), "one two threeone");
    EXPECT_FALSE(box_->textCursor().hasSelection());
}

// ---- Undo and redo --------------------------------------------------------------------------

TEST_F(TextBox, UndoAndRedoTypingAPasteAndACut)
{
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        QString edited;
        QString undone;  // after one undo
    };
    const QString text = QStringLiteral("one two");
    const Case cases[] = {
        {"a run of typing, spaces and all, is one step", [&] { Type(" abc def"); }, "one two abc def", text},
        {"typing after the caret moved is a step of its own",
         [&] {
             Type("ab");
             Key(Qt::Key_Left);
             Type("c");
         },
         "one twoacb", "one twoab"},
        {"typing after a Backspace is a step of its own",
         [&] {
             Type("ab");
             Key(Qt::Key_Backspace);
             Type("c");
         },
         "one twoac", "one twoa"},
        {"a paste",
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral(" pasted\ntext"));
             Key(Qt::Key_V, Qt::ControlModifier);
         },
         "one two pasted\ntext", text},
        {"a cut",
         [&] {
             Select(3, 7);
             Key(Qt::Key_X, Qt::ControlModifier);
         },
         "one", text},
        {"a Delete of a selection",
         [&] {
             Select(0, 4);
             Key(Qt::Key_Delete);
         },
         "two", text},
    };
    // Ctrl+Y redoes only where the platform's key bindings make it a redo key, as Qt's
    // Windows ones do; with Qt's bindings for X without a desktop theme only Ctrl+Shift+Z
    // redoes, and Ctrl+Y does nothing.
    const QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    const QKeySequence ctrlY(Qt::CTRL | Qt::Key_Y), ctrlShiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    ASSERT_TRUE(redoKeys.contains(ctrlY) || redoKeys.contains(ctrlShiftZ));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(text, 7);
        ASSERT_FALSE(box_->document()->isUndoAvailable()) << "the text put in is not a step to undo";
        c.edit();
        ASSERT_EQ(Text(), c.edited);
        for (const QKeySequence& redo : {ctrlY, ctrlShiftZ}) {
            SCOPED_TRACE(redo.toString().toStdString());
            Key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(Text(), c.undone) << "undone";
            Key(redo[0].key(), redo[0].keyboardModifiers());
            EXPECT_EQ(Text(), redoKeys.contains(redo) ? c.edited : c.undone);
            if (!redoKeys.contains(redo))
                Key(ctrlShiftZ[0].key(), ctrlShiftZ[0].keyboardModifiers());
        }
    }
    // Back to the text put in, and no further.
    Put(text, 7);
    Type("x");
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), text);
}

// ---- The context menu -----------------------------------------------------------------------

struct MenuItem
{
    QString text;      // without the mnemonic's ampersand
    QString shortcut;  // as the menu shows it beside the text
    bool enabled;
    bool operator==(const MenuItem&) const = default;
};

void PrintTo(const MenuItem& item, std::ostream* os)
{
    *os << '{' << item.text.toStdString() << " | " << item.shortcut.toStdString() << " | "
        << (item.enabled ? "on" : "off") << '}';
}

std::vector<MenuItem> ItemsOf(const QMenu& menu)
{
    std::vector<MenuItem> items;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items.push_back({"-", "", false});
            continue;
        }
        const QStringList parts = action->text().split(u'\t');
        items.push_back({QString(parts[0]).remove(u'&'), parts.value(1), action->isEnabled()});
    }
    return items;
}

class ContextMenu : public TextBox
{
protected:
    // Right-clicks the box at `at` and hands the menu that opens to `use`, which may trigger
    // one of its actions, as a click on it does: the menu closes first.
    void WithMenu(QPoint at, const std::function<void(QMenu&)>& use)
    {
        bool done = false;
        // Whether the menu opens and returns at once or runs an event loop of its own.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no menu opened";
            } else {
                use(*menu);
                if (menu->isVisible())
                    menu->close();
            }
            done = true;
        });
        QTest::mousePress(View(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, View()->mapToGlobal(at));
        QCoreApplication::sendEvent(View(), &event);
        QTest::mouseRelease(View(), Qt::RightButton, {}, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kTimeout));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }

    void Trigger(QPoint at, const QString& item)
    {
        WithMenu(at, [&](QMenu& menu) {
            for (QAction* action : menu.actions()) {
                if (action->text().split(u'\t')[0].remove(u'&') == item) {
                    menu.close();
                    action->trigger();
                    return;
                }
            }
            ADD_FAILURE() << "no " << item.toStdString() << " in the menu";
        });
    }
};

TEST_F(ContextMenu, OffersQtsEditingActionsAsTheBoxAllows)
{
    const auto items = [](bool undo, bool redo, bool selection, bool paste, bool text, bool editable) {
        std::vector<MenuItem> all;
        if (editable) {
            all.push_back({"Undo", "Ctrl+Z", undo});
            all.push_back({"Redo", "Ctrl+Shift+Z", redo});
            all.push_back({"-", "", false});
            all.push_back({"Cut", "Ctrl+X", selection});
        }
        all.push_back({"Copy", "Ctrl+C", selection});
        if (editable) {
            all.push_back({"Paste", "Ctrl+V", paste});
            all.push_back({"Delete", "", selection});
        }
        all.push_back({"-", "", false});
        all.push_back({"Select All", "Ctrl+A", text});
        return all;
    };
    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        std::vector<MenuItem> expected;
    };
    const Case cases[] = {
        {"an empty box and an empty clipboard", [&] { Put(""); }, items(false, false, false, false, false, true)},
        {"an empty box, text on the clipboard",
         [&] {
             QGuiApplication::clipboard()->setText("x");
             Put("");
         },
         items(false, false, false, true, false, true)},
        {"a selection",
         [&] {
             QGuiApplication::clipboard()->setText("x");
             Put("one two", 0, 3);
         },
         items(false, false, true, true, true, true)},
        {"after typing",
         [&] {
             Put("one two", 7);
             Type("x");
         },
         items(true, false, false, false, true, true)},
        {"after an undo",
         [&] {
             Put("one two", 7);
             Type("x");
             Key(Qt::Key_Z, Qt::ControlModifier);
         },
         items(false, true, false, false, true, true)},
        {"read-only, with a selection",
         [&] {
             QGuiApplication::clipboard()->setText("x");
             Put("one two", 0, 3);
             box_->setReadOnly(true);
         },
         items(false, false, true, false, true, false)},
        {"read-only, no selection",
         [&] {
             Put("one two", 2);
             box_->setReadOnly(true);
         },
         items(false, false, false, false, true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box_->setReadOnly(false);
        QGuiApplication::clipboard()->clear();
        c.setUp();
        const QString text = Text();
        const int anchor = Anchor(), caret = Caret();
        WithMenu(At(0), [&](QMenu& menu) { EXPECT_THAT(ItemsOf(menu), testing::ElementsAreArray(c.expected)); });
        EXPECT_EQ(Text(), text) << "the right click changes nothing";
        EXPECT_EQ(Anchor(), anchor);
        EXPECT_EQ(Caret(), caret);
    }
}

TEST_F(ContextMenu, ItsActionsDoWhatTheySay)
{
    struct Case
    {
        const char* item;
        int anchor, caret;
        QString after;
        QString selected;
        QString clipboard;
    };
    // "one two three", "XY" on the clipboard before.
    const Case cases[] = {
        {"Select All", 4, 4, "one two three", "one two three", "XY"},
        {"Copy", 4, 7, "one two three", "two", "two"},
        {"Cut", 4, 7, "one  three", "", "two"},
        {"Paste", 4, 7, "one XY three", "", "XY"},
        {"Paste", 13, 13, "one two threeXY", "", "XY"},
        {"Delete", 4, 7, "one  three", "", "XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " with " + std::to_string(c.anchor) + "-" + std::to_string(c.caret));
        QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
        Put("one two three", c.anchor, c.caret);
        Trigger(At(c.anchor), c.item);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
    }
    // Undo from the menu takes back what the menu did.
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    Put("one two three", 4, 7);
    Trigger(At(4), "Delete");
    Trigger(At(4), "Undo");
    EXPECT_EQ(Text(), "one two three");
}

// ---- Drag and drop --------------------------------------------------------------------------

// Drops `data` at `at` as another program's drag does: entered, moved over and dropped.
// Whether the box took each of the three.
bool DropInto(QWidget& view, const QMimeData& data, QPoint at)
{
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
}

TEST_F(TextBox, ADropPutsItsTextInWhereItIsDropped)
{
    struct Case
    {
        const char* what;
        std::function<void(QMimeData&)> fill;
        int at;
        bool readOnly;
        bool accepted;
        QString after;
        int caretAfter;
    };
    // Into "one two three" with the caret at its end. A drop that brings nothing the box takes
    // still moves the caret to where it was dropped.
    const Case cases[] = {
        {"text", [](QMimeData& d) { d.setText("XY"); }, 4, false, true, "one XYtwo three", 6},
        {"lines, at the start", [](QMimeData& d) { d.setText("a\nb\n"); }, 0, false, true, "a\nb\none two three", 4},
        {"text into a read-only box", [](QMimeData& d) { d.setText("XY"); }, 4, true, false, "one two three", 13},
        {"no text", [](QMimeData& d) { d.setData("image/png", "\x89PNG"); }, 4, false, true, "one two three", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box_->setReadOnly(c.readOnly);
        Put("one two three", 13);
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(DropInto(*View(), data, At(c.at)), c.accepted);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Caret(), c.caretAfter);
    }
}

// A real drag of the selection inside the box: Qt's drag runs an event loop of its own, into
// which the pointer's moves and the release are sent.
TEST_F(TextBox, DraggingTheSelectionMovesItAndWithCtrlCopiesIt)
{
    struct Case
    {
        const char* what;
        Qt::KeyboardModifiers modifiers;
        int to;
        QString after;
    };
    // "one " selected in "one two three".
    const Case cases[] = {
        {"moves", Qt::NoModifier, 8, "two one three"},
        {"moves to the end", Qt::NoModifier, 13, "two threeone "},
        {"copies with Ctrl", Qt::ControlModifier, 13, "one two threeone "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("one two three", 0, 4);
        const QPoint from = At(1);
        const QPoint to = At(c.to);
        bool released = false;
        QTimer::singleShot(0, View(), [&] {
            QTest::mouseMove(View(), (from + to) / 2);
            QTest::mouseMove(View(), to);
            QTest::mouseRelease(View(), Qt::LeftButton, c.modifiers, to);
            released = true;
        });
        // Never a test that hangs on a drag that does not end.
        QTimer::singleShot(kTimeout, View(), [] { QDrag::cancel(); });
        QTest::mousePress(View(), Qt::LeftButton, {}, from);
        // Past the drag distance, which starts the drag; returns once it is over.
        QTest::mouseMove(View(), from + QPoint(QApplication::startDragDistance() + 4, 0), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return released; }, kTimeout));
        QCoreApplication::processEvents();
        EXPECT_EQ(Text(), c.after);
    }
}

// ---- Scrolling ------------------------------------------------------------------------------

TEST_F(TextBox, TheWheelScrollsTheTextAndLeavesTheCaret)
{
    Put(ManyLines(100), 0);
    QScrollBar& bar = *box_->verticalScrollBar();
    const int top = bar.value();
    const int lineHeight = CaretAt(7).top() - CaretAt(0).top();  // "line 0\n"
    ASSERT_GT(lineHeight, 0);
    const auto wheel = [&](int notches) {
        const QPoint at = View()->rect().center();
        QWheelEvent event(at, View()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(View(), &event);
    };
    const auto firstLine = [&] { return QTextCursor(box_->cursorForPosition(QPoint(1, 1))).blockNumber(); };
    const int step = QApplication::wheelScrollLines();
    // The top line as drawn, right of where the caret may blink.
    const QRect topLine(QPoint(CaretAt(0).right() + 3, 0), QPoint(View()->width() - 1, lineHeight - 1));
    const QImage atTop = View()->grab().toImage().copy(topLine);
    for (int notch = 1; notch <= 3; ++notch) {
        wheel(-1);
        EXPECT_EQ(firstLine(), notch * step) << "a notch down scrolls by a wheel step's lines";
    }
    EXPECT_NE(View()->grab().toImage().copy(topLine), atTop) << "the text drawn moved";
    EXPECT_GT(bar.value(), top);
    EXPECT_EQ(Caret(), 0);
    EXPECT_EQ(Anchor(), 0);
    EXPECT_FALSE(View()->rect().intersects(box_->cursorRect())) << "the caret scrolled out of view";
    wheel(1);
    EXPECT_EQ(firstLine(), 2 * step);
    // A fast turn of many notches in one event scrolls no more than a page.
    const int before = firstLine();
    wheel(-10);
    EXPECT_GT(firstLine(), before + step);
    EXPECT_LE(firstLine(), before + View()->height() / lineHeight);
    for (int notch = 0; notch < 20; ++notch)
        wheel(1);
    EXPECT_EQ(bar.value(), top);
    EXPECT_EQ(FirstShown(), 0) << "no further than the top";
    EXPECT_EQ(Caret(), 0);
    ExpectNoScrollBars();
}

// A caret put deep into a long paragraph at once, before the box has laid it out in idle time,
// is scrolled into view, as after a search or a paste.
TEST_F(TextBox, ACaretDeepInALongParagraphIsScrolledIntoView)
{
    QString paragraph;
    for (int i = 0; paragraph.size() < 40000; ++i)
        paragraph += QStringLiteral("word%1 ").arg(i);
    for (const int at : {20000, int(paragraph.size())}) {
        SCOPED_TRACE(at);
        box_->setPlainText(paragraph + QStringLiteral("\nlast"));
        Select(at, at);
        EXPECT_TRUE(View()->rect().contains(box_->cursorRect())) << "the caret is out of view";
        EXPECT_EQ(box_->cursorForPosition(box_->cursorRect().center()).position(), at);
    }
}

TEST_F(TextBox, TheViewFollowsTheCaretWithoutScrollBars)
{
    Put(ManyLines(40), 0);
    QScrollBar& bar = *box_->verticalScrollBar();
    box_->moveCursor(QTextCursor::End);
    const int atEnd = bar.value();
    EXPECT_GT(atEnd, 0);
    EXPECT_TRUE(View()->rect().contains(box_->cursorRect()));
    for (int i = 0; i < 10; ++i) {
        Key(Qt::Key_Return);
        Type("more");
        EXPECT_TRUE(View()->rect().contains(box_->cursorRect())) << "line " << i;
    }
    EXPECT_GT(bar.value(), atEnd);
    ExpectNoScrollBars();
    // And back to the top with the caret.
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(FirstShown(), 0);
    EXPECT_TRUE(View()->rect().contains(box_->cursorRect()));
}

// ---- The focus ------------------------------------------------------------------------------

TEST_F(TextBox, TabAndShiftTabMoveTheFocusAndTypeNothing)
{
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget* to;
    };
    for (const Case& c :
         {Case {Qt::Key_Tab, Qt::NoModifier, after_}, Case {Qt::Key_Backtab, Qt::ShiftModifier, before_}}) {
        SCOPED_TRACE(KeyName(c.key));
        Put("one two", 0, 3);
        box_->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box_->hasFocus(); }, kTimeout));
        Key(c.key, c.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.to->hasFocus(); }, kTimeout));
        EXPECT_EQ(Text(), "one two");
        EXPECT_EQ(Selected(), "one");
    }
    QTest::keyClick(before_, Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box_->hasFocus(); }, kTimeout));
}

// ---- Drawing --------------------------------------------------------------------------------

struct Colours
{
    const char* name;
    QColor base, text, highlight, highlightedText;
};

QPalette PaletteOf(const Colours& c)
{
    QPalette palette = QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, c.base);
        palette.setColor(group, QPalette::Text, c.text);
        palette.setColor(group, QPalette::Highlight, c.highlight);
        palette.setColor(group, QPalette::HighlightedText, c.highlightedText);
    }
    return palette;
}

// The pixels of `image` in `area` that are of `colour`, each of red, green and blue within
// `off` of it: the smoothed edges of letters blend their colour with what is under them.
int Count(const QImage& image, const QRect& area, QColor colour, int off = 0)
{
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            n += std::abs(pixel.red() - colour.red()) <= off && std::abs(pixel.green() - colour.green()) <= off
                && std::abs(pixel.blue() - colour.blue()) <= off;
        }
    }
    return n;
}

// Near enough to a letter's colour to be the inside of a stroke.
constexpr int kInk = 0x50;

const Colours kPalettes[] = {
    {"light", Qt::white, Qt::black, QColor(0x30, 0x8c, 0xc6), Qt::white},
    {"dark", QColor(0x20, 0x20, 0x20), QColor(0xe0, 0xe0, 0xe0), QColor(0xc0, 0x70, 0x20), Qt::black},
};

class Drawing : public TextBox
{
protected:
    void SetUp() override
    {
        // A caret that does not blink, so that a picture of the box always shows it.
        flashTime_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        TextBox::SetUp();
    }
    void TearDown() override
    {
        TextBox::TearDown();
        QApplication::setCursorFlashTime(flashTime_);
    }

    QImage Shown()
    {
        QCoreApplication::processEvents();
        return View()->grab().toImage();
    }

    int flashTime_ = 0;
};

TEST_F(Drawing, TheSelectionInThePalettesHighlight)
{
    for (const Colours& colours : kPalettes) {
        SCOPED_TRACE(colours.name);
        box_->setPalette(PaletteOf(colours));
        Put("one two three\nfour five", 4, 13);
        const QImage shown = Shown();
        // The selection's span on its line, and the same line before it and the line after.
        const QRect span(QPoint(CaretAt(4).left() + 1, CaretAt(4).top() + 1),
                         QPoint(CaretAt(13).left() - 1, CaretAt(4).bottom() - 1));
        ASSERT_GT(span.width(), 10);
        const int highlighted = Count(shown, span, colours.highlight);
        EXPECT_GT(highlighted, span.width() * span.height() / 2) << "the selection is filled with the highlight";
        EXPECT_LT(highlighted, span.width() * span.height()) << "with its text drawn on it";
        EXPECT_GT(Count(shown, span, colours.highlightedText, kInk), 0) << "in the highlighted text's colour";
        const QRect before(QPoint(0, span.top()), QPoint(CaretAt(4).left() - 2, span.bottom()));
        const QRect below(QPoint(0, CaretAt(15).top()), QPoint(View()->width() - 1, CaretAt(15).bottom()));
        EXPECT_EQ(Count(shown, before, colours.highlight), 0);
        EXPECT_EQ(Count(shown, below, colours.highlight), 0);
        EXPECT_GT(Count(shown, before, colours.base), 0) << "the box in the base colour";
        EXPECT_GT(Count(shown, below, colours.text, kInk), 0) << "the text in the text colour";
    }
}

// The caret inverts what is under it, as Qt draws it: on the base colour it is that colour's
// opposite, whatever the text colour.
TEST_F(Drawing, TheCaretInvertsTheBaseWhileTheBoxHasTheFocus)
{
    for (const Colours& colours : kPalettes) {
        SCOPED_TRACE(colours.name);
        box_->setPalette(PaletteOf(colours));
        box_->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box_->hasFocus(); }, kTimeout));
        Put("ab   cd", 4);  // between two spaces, where no letter is drawn
        const QColor inverse(~colours.base.rgb() & 0xFFFFFF);
        const QRect caret = box_->cursorRect();
        const QRect column(QPoint(caret.left() - 1, caret.top()), QPoint(caret.left() + 2, caret.bottom()));
        EXPECT_GE(Count(Shown(), column, inverse), caret.height() / 2) << "a caret of most of the line's height";
        after_->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return after_->hasFocus(); }, kTimeout));
        EXPECT_EQ(Count(Shown(), column, inverse), 0) << "no caret without the focus";
        EXPECT_EQ(Count(Shown(), column, colours.base), column.width() * column.height()) << "only the base there";
    }
}

// ---- Input methods --------------------------------------------------------------------------

QVariant Ask(QWidget& box, Qt::InputMethodQuery query)
{
    QInputMethodQueryEvent event(query);
    QCoreApplication::sendEvent(&box, &event);
    return event.value(query);
}

TEST_F(TextBox, AnInputMethodsPreeditShowsAndItsCommitGoesIn)
{
    Put("ab\ncd", 4);
    const QImage before = View()->grab().toImage();
    QInputMethodEvent preedit(QStringLiteral("zhong"), {{QInputMethodEvent::Cursor, 5, 1, {}}});
    QCoreApplication::sendEvent(box_, &preedit);
    EXPECT_EQ(Text(), "ab\ncd") << "the preedit is not the text";
    EXPECT_EQ(Caret(), 4);
    EXPECT_NE(View()->grab().toImage(), before) << "the preedit shows";

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QCoreApplication::sendEvent(box_, &commit);
    EXPECT_EQ(Text(), "ab\nc中d");
    EXPECT_EQ(Caret(), 5);

    // A commit that replaces text around the caret, as input methods delete what they took.
    QInputMethodEvent replace;
    replace.setCommitString(QStringLiteral("文"), -2, 2);
    QCoreApplication::sendEvent(box_, &replace);
    EXPECT_EQ(Text(), "ab\n文d");
    EXPECT_EQ(Caret(), 4);

    // Over a selection.
    Select(0, 2);
    QInputMethodEvent over;
    over.setCommitString(QStringLiteral("字"));
    QCoreApplication::sendEvent(box_, &over);
    EXPECT_EQ(Text(), "字\n文d");
}

TEST_F(TextBox, AnInputMethodLearnsTheCaretAndTheTextAroundIt)
{
    struct Case
    {
        int anchor, caret;
        QString surrounding;
        int cursor, anchorAt;
    };
    // 0: "first line", 11: "second 汉字 line"
    const QString text = QStringLiteral("first line\nsecond 汉字 line");
    for (const Case& c : {Case {3, 3, "first line", 3, 3}, Case {18, 18, "second 汉字 line", 7, 7},
                          Case {13, 20, "second 汉字 line", 9, 2}}) {
        SCOPED_TRACE(c.caret);
        Put(text, c.anchor, c.caret);
        EXPECT_EQ(Ask(*box_, Qt::ImSurroundingText).toString(), c.surrounding);
        EXPECT_EQ(Ask(*box_, Qt::ImCursorPosition).toInt(), c.cursor);
        EXPECT_EQ(Ask(*box_, Qt::ImAnchorPosition).toInt(), c.anchorAt);
        EXPECT_EQ(Ask(*box_, Qt::ImCursorRectangle).toRect(), box_->cursorRect());
    }
    // Scrolled, the caret's rectangle is where it is shown.
    Put(ManyLines(60), 0);
    box_->moveCursor(QTextCursor::End);
    ASSERT_GT(box_->verticalScrollBar()->value(), 0);
    EXPECT_EQ(Ask(*box_, Qt::ImCursorRectangle).toRect(), box_->cursorRect());
    EXPECT_TRUE(View()->rect().contains(Ask(*box_, Qt::ImCursorRectangle).toRect()));
    EXPECT_TRUE(Ask(*box_, Qt::ImEnabled).toBool());
}

// ---- Accessibility --------------------------------------------------------------------------

// Of the text taken out only its length: Qt tells it as as many spaces.
struct Heard
{
    QAccessible::Event type;
    int position;
    QString inserted;
    qsizetype removed = 0;
    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& h, std::ostream* os)
{
    *os << '{'
        << (h.type == QAccessible::TextInserted      ? "inserted"
                : h.type == QAccessible::TextRemoved ? "removed"
                                                     : "updated")
        << " at " << h.position << " +\"" << h.inserted.toStdString() << "\" -" << h.removed << '}';
}

// What the box tells a screen reader of changes to its text.
std::vector<Heard> heard;
QObject* heardFrom = nullptr;

void Hear(QAccessibleEvent* event)
{
    if (event->object() != heardFrom)
        return;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        heard.push_back({e->type(), e->changePosition(), e->textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard.push_back({e->type(), e->changePosition(), {}, e->textRemoved().size()});
        break;
    }
    case QAccessible::TextUpdated: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard.push_back({e->type(), e->changePosition(), e->textInserted(), e->textRemoved().size()});
        break;
    }
    default: break;
    }
}

class Accessible : public TextBox
{
protected:
    void SetUp() override
    {
        TextBox::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        heard.clear();
        heardFrom = box_;
        previous_ = QAccessible::installUpdateHandler(Hear);
        face_ = QAccessible::queryAccessibleInterface(box_);
        ASSERT_NE(face_, nullptr);
        ASSERT_NE(face_->textInterface(), nullptr);
        ASSERT_NE(face_->editableTextInterface(), nullptr);
    }
    void TearDown() override
    {
        QAccessible::installUpdateHandler(previous_);
        heardFrom = nullptr;
        TextBox::TearDown();
    }

    QAccessibleTextInterface& TextFace() { return *face_->textInterface(); }
    QAccessibleEditableTextInterface& EditFace() { return *face_->editableTextInterface(); }

    QAccessibleInterface* face_ = nullptr;
    QAccessible::UpdateHandler previous_ = nullptr;
};

TEST_F(Accessible, ReadsTheTextTheCaretAndTheSelection)
{
    const QString text = QStringLiteral("one 汉字\ntwo \U0001F600 three");
    Put(text, 2, 6);
    EXPECT_EQ(TextFace().characterCount(), text.size());
    EXPECT_EQ(TextFace().text(0, int(text.size())), text);
    EXPECT_EQ(TextFace().text(4, 10), QStringLiteral("汉字\ntwo"));
    EXPECT_EQ(TextFace().cursorPosition(), 6);
    ASSERT_EQ(TextFace().selectionCount(), 1);
    int start = -1, end = -1;
    TextFace().selection(0, &start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 6);

    TextFace().setSelection(0, 7, 10);
    EXPECT_EQ(Selected(), "two");
    TextFace().setCursorPosition(5);
    EXPECT_EQ(Caret(), 5);
    EXPECT_FALSE(box_->textCursor().hasSelection());
    EXPECT_EQ(TextFace().selectionCount(), 0);
    // The caret moved by the keys is what the interface says.
    Key(Qt::Key_End);
    EXPECT_EQ(TextFace().cursorPosition(), 6);
}

// A character's box on the screen starts where the caret before it stands, to the pixel
// that rounding leaves, and is as wide as the character, give or take that pixel. Only on
// the first paragraph, unscrolled: Qt puts the boxes of the others on the first paragraph's
// lines, and takes the scroll bar's value, which counts lines, off as pixels.
TEST_F(Accessible, CharacterBoxesStartWhereTheCaretBeforeThemStands)
{
    const QString text = QStringLiteral("one two 汉字 three\nnext");
    Put(text, 0);
    for (int at : {0, 1, 3, 4, 8, 9, 11}) {
        SCOPED_TRACE(at);
        const QRect character = TextFace().characterRect(at);
        const QRect caret(View()->mapToGlobal(CaretAt(at).topLeft()), CaretAt(at).size());
        EXPECT_NEAR(character.left(), caret.left(), 1);
        EXPECT_NEAR(character.width(), CaretAt(at + 1).left() - CaretAt(at).left(), 1);
        EXPECT_TRUE(character.contains(QPoint(character.left(), caret.center().y())));
    }
}

TEST_F(Accessible, EditsThroughTheInterfaceChangeTheBox)
{
    Put("one two three", 0);
    EditFace().insertText(4, "new ");
    EXPECT_EQ(Text(), "one new two three");
    EditFace().deleteText(0, 4);
    EXPECT_EQ(Text(), "new two three");
    EditFace().replaceText(4, 7, QStringLiteral("二"));
    EXPECT_EQ(Text(), QStringLiteral("new 二 three"));
}

// Typing a character tells of that character where it went in; Backspace and Delete tell of
// one character taken out where it was, a surrogate pair as two code units.
TEST_F(Accessible, DISABLED_TypingAndDeletingTellOfTheOneCharacter)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, kTimeout)) << "the bridge did not come on";
    struct Case
    {
        const char* what;
        int caret;
        std::function<void()> edit;
        std::vector<Heard> expected;
    };
    const Case cases[] = {
        {"a letter", 3, [&] { Type("x"); }, {{QAccessible::TextInserted, 3, "x"}}},
        {"two letters",
         0,
         [&] { Type("xy"); },
         {{QAccessible::TextInserted, 0, "x"}, {QAccessible::TextInserted, 1, "y"}}},
        {"a Chinese character", 7, [&] { Type("中"); }, {{QAccessible::TextInserted, 7, "中"}}},
        {"a surrogate pair",
         7,
         [&] { Type(QStringLiteral("\U0001F600")); },
         {{QAccessible::TextInserted, 7, QStringLiteral("\U0001F600")}}},
        {"Backspace", 3, [&] { Key(Qt::Key_Backspace); }, {{QAccessible::TextRemoved, 2, {}, 1}}},
        {"Delete", 3, [&] { Key(Qt::Key_Delete); }, {{QAccessible::TextRemoved, 3, {}, 1}}},
        {"Backspace after a surrogate pair",
         10,
         [&] { Key(Qt::Key_Backspace); },
         {{QAccessible::TextRemoved, 8, {}, 2}}},
        {"a letter over a selection",
         4,
         [&] {
             Select(4, 7);
             Type("x");
         },
         {{QAccessible::TextUpdated, 4, "x", 3}}},
        {"a paste",
         4,
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("new "));
             Key(Qt::Key_V, Qt::ControlModifier);
         },
         {{QAccessible::TextInserted, 4, "new "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(QStringLiteral("one two \U0001F600"), c.caret);
        heard.clear();
        c.edit();
        EXPECT_THAT(heard, testing::ElementsAreArray(c.expected));
    }
}

// Qt tells of changes to a text box only while its bridge to the accessibility bus is on: the
// test runs again as a child in a D-Bus session of its own, with the bus started and the
// bridge told to come on without a screen reader.
TEST(TextBoxOnTheAccessibilityBus, TypingAndDeletingTellOfTheOneCharacter)
{
    for (const char* tool : {"dbus-run-session", "dbus-send"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian packages dbus-daemon and dbus-bin)";
    }
    if (!QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        GTEST_SKIP() << "the accessibility bus is not installed (Debian package at-spi2-core)";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("dbus-run-session",
                {"--", "sh", "-c",
                 "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress "
                 ">/dev/null && exec \"$0\" --gtest_also_run_disabled_tests "
                 "--gtest_filter=Accessible.DISABLED_TypingAndDeletingTellOfTheOneCharacter",
                 QCoreApplication::applicationFilePath()});
    ChildRun run;
    if (child.waitForFinished(60000)) {
        run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    } else {
        child.kill();
        child.waitForFinished();
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    ExpectChildPassed(run);
}

// ---- High-density screens -------------------------------------------------------------------

// Run as a child with twice as many device pixels to a pixel: a press at a character's
// place finds that character, and the selection is drawn over it in device pixels.
TEST_F(TextBox, DISABLED_AtTwiceTheDensity)
{
    ASSERT_DOUBLE_EQ(window_->devicePixelRatioF(), 2.0) << "the scale has not reached Qt";
    const QString text = QStringLiteral("The quick brown fox");
    Put(text, 0);
    for (int at : {0, 1, 4, 10, 18, 19}) {
        SCOPED_TRACE(at);
        const QPoint point = At(at);
        EXPECT_EQ(box_->CharFromPos(point.x(), point.y()), std::size_t(at));
        EXPECT_EQ(box_->cursorForPosition(point).position(), at);
        QTest::mouseClick(View(), Qt::LeftButton, {}, point);
        EXPECT_EQ(Caret(), at);
    }
    const QColor highlight = box_->palette().color(QPalette::Highlight);
    Select(4, 9);
    QCoreApplication::processEvents();
    const QImage shown = View()->grab().toImage();
    ASSERT_EQ(shown.size(), View()->size() * 2);
    const QRect span(QPoint(2 * CaretAt(4).left() + 2, 2 * CaretAt(4).top() + 2),
                     QPoint(2 * CaretAt(9).left() - 2, 2 * CaretAt(4).bottom() - 2));
    EXPECT_GT(Count(shown, span, highlight), span.width() * span.height() / 2);
    EXPECT_EQ(Count(shown, QRect(0, span.top(), 2 * CaretAt(4).left() - 2, span.height()), highlight), 0);
}

TEST(TextBoxScaled, APressFindsTheCharacterAndTheSelectionShowsAtScaleFactorTwo)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    env.remove("QT_SCREEN_SCALE_FACTORS");
    ExpectChildPassed(RunChild(QStringLiteral("TextBox.DISABLED_AtTwiceTheDensity"), env));
}

}  // namespace
