// The word under the pointer on the live Memo1: the character position nearest a point,
// the press handler, and the tooltip that shows the result.
#include "support/FormFixture.h"
#include "support/MemoPointer.h"
#include "support/Texts.h"
#include "support/XcbClient.h"

#include "app/Captions.h"
#include "demos/WordAt.h"
#include "platform/Cp936.h"
#include "platform/HintWindow.h"
#include "platform/ParagraphLayout.h"
#include "platform/TextLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The whole hint that a press on a word leaves in the box. No word gives an empty hint and not the
// bare prefix, so tests for that case compare with "" instead of calling this.
std::string Hint(std::string_view word)
{
    return std::string(demos::kWordPrefix) + std::string(word);
}

using FormTest = FormFixture;

// A point over the left or right half of a character gives the caret boundary nearest to
// it, counted in the bytes of the box's text in code page 936. Format and joining
// characters convert to no byte, a lone surrogate to one "?".
TEST_F(FormTest, CharFromPosGivesTheBytePositionOfTheNearestCaretBoundary)
{
    struct Case
    {
        const char* what;
        std::u16string text;  // empty: Memo1's own text
        // Counts UTF-16 units, a line break as one and a surrogate pair as two. The first letter
        // of Memo1's second line is therefore at 30 here but at byte 31, because CR LF takes two
        // bytes.
        int character;        // document position of the character pointed at
        Half half;
        std::size_t expected;  // byte position
    };
    // Each heart has no byte form in the code page and becomes one "?", and its variation selector
    // becomes nothing. "I ", three hearts and a space are thus 6 bytes, although the "y" stands at
    // document position 9.
    const std::u16string hearts = u"I \u2764\ufe0f\u2764\ufe0f\u2764\ufe0f you and me";
    // 20000 characters of two bytes give 40000 bytes, and the two after them add none. The "a" is
    // at document position 20002 but at byte 40000, so a count that took every character as one or
    // two bytes would be off here.
    const std::u16string longLine = std::u16string(20000, u'\u4e2d') + u"\u200b\u00ad" + u"ab";
    // The literals with a lone surrogate are split right after the escape, because "b" and "c" are
    // hex digits and would otherwise be read as part of it.
    const std::vector<Case> cases = {
        {"first letter, left half", u"", 0, Half::Left, 0},
        {"first letter, right half", u"", 0, Half::Right, 1},
        {"last letter of a word", u"", 8, Half::Right, 9},
        {"first letter of a word", u"", 6, Half::Left, 6},
        {"the period after child", u"", 28, Half::Right, 29},
        {"second line counts CR LF as two bytes", u"", 30, Half::Left, 31},
        {"second line, right half", u"", 31, Half::Right, 33},
        {"double-byte character, left half", u"中文ab\n", 1, Half::Left, 2},
        {"double-byte character, right half", u"中文ab\n", 1, Half::Right, 4},
        {"ASCII after double-byte characters", u"中文ab\n", 2, Half::Right, 5},
        {"euro sign is one byte", u"€ab", 1, Half::Right, 2},
        {"a character outside the code page is one byte", u"\U0001F600ab", 2, Half::Right, 2},
        {"a \"?\" of the text itself", u"?\U0001F600?ab", 4, Half::Right, 4},
        {"soft hyphen", u"co\u00adop", 3, Half::Right, 3},
        {"zero-width space", u"ab\u200bcd", 4, Half::Left, 3},
        {"variation selectors", hearts, 9, Half::Left, 6},
        {"zero-width joiner between two characters outside the code page", u"\U0001F468\u200d\U0001F469 ab", 7,
         Half::Right, 5},
        {"byte order mark inside the text", u"a\ufeffbc", 3, Half::Left, 2},
        {"double-byte characters around a zero-width space", u"\u4e2d\u200b\u6587x", 3, Half::Left, 4},
        {"lone high surrogate",
         u"a\xd800"
         u"bc",
         3, Half::Left, 3},
        {"lone low surrogate",
         u"a\xdc00"
         u"bc",
         3, Half::Right, 4},
        {"after a line of 20000 double-byte characters and two that take no byte", longLine + u"\ncd", 20005,
         Half::Right, 40000 + 2 + 2 + 1},
        {"on a line of 20000 double-byte characters, after two that take no byte", longLine, 20003, Half::Left, 40001},
    };
    TMemo& memo = *Form1->Memo1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Memo1's own text goes in as code page bytes. The others go in as UTF-16, since
        // characters such as the emoji, the joiners and the lone surrogates have no form in those
        // bytes.
        if (c.text.empty())
            memo.SetText(caption::Memo1);
        else
            memo.setPlainText(QString::fromStdU16String(c.text));
        QTextCursor at(memo.document());
        // The caret serves only to scroll: ensureCursorVisible brings it into view, and with it
        // the character pointed at. Without this the character near the end of the 20000-character
        // line could lie outside the viewport.
        at.setPosition(c.character);
        memo.setTextCursor(at);
        memo.ensureCursorVisible();
        const QPoint point = PointOver(memo, c.character, c.half);
        EXPECT_EQ(memo.CharFromPos(point.x(), point.y()), c.expected);
    }
    // A press on "you" after the hearts finds "you".
    memo.setPlainText(QString::fromStdU16String(hearts));
    // Position 10 is the "o". Its left boundary is byte 7, and the search anchors on the byte
    // before that, the "y" at 6, so the word is found from its first letter.
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, PointOver(memo, 10, Half::Left));
    EXPECT_EQ(memo.Hint(), Hint("you"));
}

TEST_F(FormTest, CharFromPosPastALineEndAndBelowTheText)
{
    TMemo& memo = *Form1->Memo1;
    const std::string_view text = caption::Memo1;
    // Taking the height from the caret at position 0 keeps the point on the first visual line. The
    // check on that line's end holds only while the line fits the box without wrapping.
    const int lineY = CaretAt(memo, 0).center().y();
    // The position stops before the CR, at byte 29, and does not count the line break.
    EXPECT_EQ(memo.CharFromPos(memo.viewport()->width() - 2, lineY), text.find("\r\n")) << "end of the first line";
    EXPECT_EQ(memo.CharFromPos(memo.viewport()->width() - 2, memo.viewport()->height() - 2), text.size())
        << "below the last line is the end of the text";

    memo.SetText("ab\xD6\xD0");
    // Two ASCII letters and one double-byte character make 4 bytes, so a count of characters, 3,
    // would fail.
    EXPECT_EQ(memo.CharFromPos(memo.viewport()->width() - 2, memo.viewport()->height() - 2), 4u);
}

TEST_F(FormTest, CharFromPosOnASoftWrappedLineAddsNoBytesForTheWrap)
{
    TMemo& memo = *Form1->Memo1;
    // One double-byte character, then words enough to wrap the line twice.
    memo.SetText("\xD6\xD0"
                 " alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    platform::ParagraphLayout& layout = memo.Layout().Paragraph(memo.document()->firstBlock());
    // LineStart(1) needs a second visual line, so the test stops here if the box is wide enough to
    // hold the text on one.
    ASSERT_GE(layout.LineCount(), 2);
    const int start = layout.LineStart(1);  // document position of the second visual line
    // The end of the first visual line and the start of the second are the same document position.
    // Pointing at the left half of the character that opens the second line tests that position
    // from the side after the wrap.
    const QPoint at = PointOver(memo, start, Half::Left);
    ASSERT_GT(at.y(), CaretAt(memo, 0).bottom()) << "the point lies on the second visual line";
    // Only the first character takes two bytes and all others before the wrap take one, so the
    // byte position is the document position plus 1: a line starting at 20 would give 21. A wrap
    // counted as a line break would add two more.
    EXPECT_EQ(memo.CharFromPos(at.x(), at.y()), static_cast<std::size_t>(start) + 1);
}

// One press to send and what the handler must be told about it. The expected shift state holds the
// pressed button as well as the modifier keys, and it is compared whole, so an extra flag fails
// too.
struct Press
{
    Qt::MouseButton button;
    Qt::KeyboardModifiers keys;
    TMouseButton expectedButton;
    TShiftState expectedShift;
};

TEST_F(FormTest, EveryButtonAndShiftStateSetsTheHintAfterTheBoxHandledThePress)
{
    TMemo& memo = *Form1->Memo1;
    struct Call
    {
        TMouseButton button;
        TShiftState shift;
        // Caret position at the moment the handler was entered, which shows whether the box had
        // already acted on the press.
        int caret;
    };
    std::vector<Call> calls;
    // The handler in place is copied first and called from the wrapper, because it is the one that
    // sets the hint checked below. The wrapper refers to locals of this test, so it may run only
    // while the test does.
    const TMouseEvent handler = memo.OnMouseDown;
    memo.OnMouseDown = [&](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
        // Recorded before the handler is called, so nothing the handler does can change what is
        // seen here.
        calls.push_back({button, shift, memo.textCursor().position()});
        handler(sender, button, shift, x, y);
    };
    // The left boundary of position 7 is byte 7, which anchors on the "a" at 6.
    const QPoint onAll = PointOver(memo, 7, Half::Left);  // the first l of "all"
    const std::vector<Press> presses = {
        {Qt::LeftButton, Qt::NoModifier, mbLeft, ssLeft},
        {Qt::RightButton, Qt::NoModifier, mbRight, ssRight},
        {Qt::MiddleButton, Qt::NoModifier, mbMiddle, ssMiddle},
        {Qt::LeftButton, Qt::ShiftModifier, mbLeft, ssLeft | ssShift},
        {Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, mbLeft, ssLeft | ssCtrl | ssAlt},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(static_cast<int>(press.button));
        calls.clear();
        // A known wrong value makes a press that leaves the hint alone fail, where the "all" from
        // the round before would let it pass.
        memo.SetHint("stale");
        QTest::mousePress(memo.viewport(), press.button, press.keys, onAll);
        QTest::mouseRelease(memo.viewport(), press.button, press.keys, onAll);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].button, press.expectedButton);
        EXPECT_EQ(calls[0].shift, press.expectedShift);
        EXPECT_EQ(memo.Hint(), Hint("all"));
    }

    // The left press has moved the caret before the handler runs.
    memo.moveCursor(QTextCursor::End);
    // The caret now stands at the end of the text, so finding it at 7 inside the handler can only
    // come from this press.
    calls.clear();
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, onAll);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caret, 7);

    // The second press of a double-click calls the handler again.
    calls.clear();
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, onAll);
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, onAll);
    // The click gives the first entry and the double-click event the second, the one that must
    // carry ssDouble.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].shift & ssDouble);
    EXPECT_EQ(memo.Hint(), Hint("all"));

    // A press anchored on the line feed after a CR gives the empty hint.
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, PointOver(memo, 30, Half::Left));
    // Position 30 is the first letter of the second line. Its left boundary is byte 31, and the
    // byte before that is the LF at 30.
    EXPECT_EQ(memo.Hint(), "");
}

TEST_F(FormTest, PastingAnEmptyClipboardOrSelectionChangesNothing)
{
    TMemo& memo = *Form1->Memo1;
    // Both have to be emptied: the middle button pastes the selection, Ctrl+V the clipboard.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    const std::string before = memo.Text();
    QTest::mouseClick(memo.viewport(), Qt::MiddleButton, {}, PointOver(memo, 3, Half::Left));
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.Text(), before);

    // The counterpart with something to paste. It shows that Ctrl+V reaches the box, so the
    // unchanged text above is not the result of a key that did nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("\u4e2d"));
    memo.moveCursor(QTextCursor::Start);
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.Text(), "\xD6\xD0" + before);
}

TEST_F(FormTest, APressDeepInAMegabyteTextFindsTheWordThere)
{
    TMemo& memo = *Form1->Memo1;
    std::string text;
    // Each line is 24 bytes, so the loop stops after 43691 lines and "needle" starts at byte
    // 1048584, far beyond what 16 bits can hold.
    while (text.size() < (1u << 20))
        text += "filler words on a line\r\n";
    text += "needle haystack\r\n";
    memo.SetText(text);
    // Only the visible part of the text can be pressed, so the view is scrolled to the end first.
    memo.moveCursor(QTextCursor::End);
    memo.ensureCursorVisible();
    // The text ends in a line break, which leaves an empty last block. The needle's line is the
    // one before it.
    const int needle = static_cast<int>(memo.document()->lastBlock().previous().position());
    const QPoint at = PointOver(memo, needle + 2, Half::Left);
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(memo.Hint(), Hint("needle"));
}

// The text the press searches, kept from one press to the next and brought up to date with
// each edit between them, reads as the box holds it after edits of every kind: typed,
// deleted, pasted short and long, undone and redone, composed, added as lines, replaced.
TEST_F(FormTest, TheTextReadsAsTheBoxHoldsItAfterEveryKindOfEdit)
{
    TMemo& memo = *Form1->Memo1;
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += "line " + std::to_string(i) + " \xD6\xD0\xCE\xC4 words\r\n";
    memo.SetText(text);
    memo.setFocus();
    // textCursor() gives a copy, so the moved cursor has to be handed back before the keys that
    // follow act at the new place.
    const auto caretTo = [&](int position) {
        QTextCursor cursor = memo.textCursor();
        cursor.setPosition(position);
        memo.setTextCursor(cursor);
    };
    // Worked out when an edit runs and not when the table is built, as the edits before it change
    // the length.
    const auto middle = [&] { return memo.document()->characterCount() / 2; };
    struct Case
    {
        const char* what;
        std::function<void()> edit;
    };
    // The order matters: each edit works on the text and caret the one before left behind.
    // "undone" takes back the short paste, "redone" restores it, and "typed into nothing" needs
    // the deletion before it.
    const Case cases[] = {
        {"typed in the middle",
         [&] {
             caretTo(middle());
             QTest::keyClicks(&memo, QStringLiteral("typed"));
         }},
        {"typed near the start and near the end",
         [&] {
             caretTo(5);
             QTest::keyClicks(&memo, QStringLiteral("ab"));
             // The count includes the final paragraph separator. With L characters before it the
             // caret goes to L - 4, inside the last "words", so Backspace removes a letter and not
             // the line break.
             caretTo(memo.document()->characterCount() - 5);
             QTest::keyClick(&memo, Qt::Key_Backspace);
         }},
        {"deleted there",
         [&] {
             QTest::keyClick(&memo, Qt::Key_Backspace);
             QTest::keyClick(&memo, Qt::Key_Delete);
         }},
        {"a line break", [&] { QTest::keyClick(&memo, Qt::Key_Return); }},
        {"a character outside the code page",
         [&] {
             // Steps back over the line break just made, so the characters go in at the end of a
             // line with text after it.
             QTest::keyClick(&memo, Qt::Key_Left);
             for (const QString& key : {QString::fromUtf16(u"\U0001F600"), QStringLiteral("é")}) {
                 // The text is passed along with an unknown key, so the box gets both halves of
                 // the surrogate pair in a single event.
                 QTest::sendKeyEvent(QTest::Press, &memo, Qt::Key_unknown, key, Qt::NoModifier);
                 QTest::sendKeyEvent(QTest::Release, &memo, Qt::Key_unknown, key, Qt::NoModifier);
             }
         }},
        {"a short paste",
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("粘贴\nthe paste"));
             QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
         }},
        {"undone", [&] { QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier); }},
        {"redone", [&] { QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"a long paste near the start",
         [&] {
             // Each line is 12 bytes in the code page, 720000 in all. The insertion is larger than
             // the whole text before it and moves nearly all of that text.
             QGuiApplication::clipboard()->setText(QStringLiteral("长的 paste\n").repeated(60000));
             caretTo(10);
             QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
         }},
        {"composed",
         [&] {
             // Preedit text is shown but is not part of the document. Only the commit string is
             // inserted, so "zhong" must not turn up in the text.
             QInputMethodEvent preedit(QStringLiteral("zhong"), {});
             QCoreApplication::sendEvent(&memo, &preedit);
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("中"));
             QCoreApplication::sendEvent(&memo, &commit);
         }},
        {"a selection across many lines deleted",
         [&] {
             QTextCursor cursor = memo.textCursor();
             cursor.setPosition(100);
             // Keeping the anchor at 100 makes the move a selection, which Delete then removes
             // with all the line breaks in it.
             cursor.setPosition(middle(), QTextCursor::KeepAnchor);
             memo.setTextCursor(cursor);
             QTest::keyClick(&memo, Qt::Key_Delete);
         }},
        {"lines added",
         [&] {
             // Lines added this way do not pass through the keyboard or the clipboard, and the
             // second Add comes before anything has read the text with the first.
             memo.Lines()->Add("added \xBA\xBA");
             memo.Lines()->Add("and another");
         }},
        {"all replaced", [&] { memo.SetText("short \xD7\xD6"); }},
        {"all deleted",
         [&] {
             QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(&memo, Qt::Key_Delete);
         }},
        {"typed into nothing", [&] { QTest::keyClicks(&memo, QStringLiteral("x")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)memo.Text();  // kept from here
        c.edit();
        const std::string& got = memo.Text();  // first, as it puts added lines in
        // Converted from the entire document each time, so it does not depend on anything kept
        // from an earlier round.
        const std::string expected = platform::ToAnsiLines(memo.document()->toRawText());
        ASSERT_EQ(got.size(), expected.size());
        // Compared as a truth value, because ASSERT_EQ would print both texts, hundreds of
        // thousands of bytes each, on a failure.
        ASSERT_TRUE(got == expected);
        // And a press there counts its bytes in that text.
        memo.ensureCursorVisible();
        const int caret = memo.textCursor().position();
        const QRect rect = memo.cursorRect();
        // One pixel to the right of the caret's left edge, so the caret's own boundary is the
        // nearest one.
        const std::size_t at = memo.CharFromPos(rect.x() + 1, rect.center().y());
        // The bytes before the caret are counted by converting just that part of the document.
        // After the last edit, with only "x" typed, this gives 1.
        EXPECT_EQ(at, platform::ToAnsiLines(memo.document()->toRawText().left(caret)).size());
    }
}

// Both checks are needed: there may be no window before the first tooltip, and once made it stays
// in existence while hidden.
bool HintShowing()
{
    const QWidget* window = platform::HintWindow();
    return window && window->isVisible();
}

// When the tooltip window was last shown and hidden, in nanoseconds on one clock.
class ShowAndHideTimes : public QObject
{
public:
    // The clock is started before the filter is installed, so no event can read it unstarted.
    // Being on the application, the filter also catches a window that is created later.
    ShowAndHideTimes()
    {
        clock_.start();
        qApp->installEventFilter(this);
    }

    // Stays -1 until the event has been seen. Later events overwrite the value.
    qint64 shown = -1;
    qint64 hidden = -1;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // The widget check leaves out the QWindow behind the tooltip, which receives show and hide
        // events of its own. The window is asked for at each event because it may not exist when
        // the filter is installed.
        if (receiver->isWidgetType() && receiver == platform::HintWindow()) {
            if (event->type() == QEvent::Show)
                shown = clock_.nsecsElapsed();
            else if (event->type() == QEvent::Hide)
                hidden = clock_.nsecsElapsed();
        }
        // The times are only noted. Returning true would keep the event from its receiver.
        return false;
    }

private:
    QElapsedTimer clock_;
};

using TooltipTest = FormFixture;

TEST_F(TooltipTest, ShowsTheWordAfterAPauseAndHidesItselfForGood)
{
    EXPECT_FALSE(HintShowing()) << "no tooltip before any press";
    // Has to exist before the press, or the show event would go by unrecorded.
    const ShowAndHideTimes times;
    const QElapsedTimer moved = PressAndRest(*Form1->Memo1, 7);
    ASSERT_TRUE(QTest::qWaitFor(HintShowing, 3000));
    // Read after the wait has noticed the tooltip, so the value can be somewhat above the real
    // pause but not below it.
    EXPECT_GE(moved.elapsed(), 500);

    const QWidget* window = platform::HintWindow();
    EXPECT_EQ(platform::ToAnsi(window->windowTitle()), Hint("all"));
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_NE(QApplication::activeWindow(), window);
    const QRect screen = window->screen()->geometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << "fully on the screen";
    const QPoint pointer = QCursor::pos();
    EXPECT_LT((window->geometry().topLeft() - pointer).manhattanLength(), 60) << "near the pointer";
    EXPECT_FALSE(window->geometry().contains(pointer)) << "not under the pointer";

    ASSERT_TRUE(QTest::qWaitFor([] { return !HintShowing(); }, 5000));
    // Without a recorded show the difference below would be taken from -1 and could pass by
    // accident.
    ASSERT_GE(times.shown, 0);
    // A millisecond for the timer's rounding to whole milliseconds.
    EXPECT_GE(times.hidden - times.shown, 2499'000'000) << "hidden early";
    EXPECT_EQ(platform::HintWindow(), window) << "the window is kept";
    EXPECT_EQ(platform::ToAnsi(window->windowTitle()), Hint("all"));

    // Further movement over the box does not bring it back ...
    TMemo& memo = *Form1->Memo1;
    QCursor::setPos(memo.viewport()->mapToGlobal(PointOver(memo, 8, Half::Left)));
    // Expected to time out. A second is twice the pause that comes before a tooltip, so one that
    // was on its way would have appeared.
    EXPECT_FALSE(QTest::qWaitFor(HintShowing, 1000));
    // ... but a press does, with the new word.
    PressAndRest(*Form1->Memo1, 12);
    ASSERT_TRUE(QTest::qWaitFor(HintShowing, 3000));
    // Position 12 is the space after "he", which counts for the word before it.
    EXPECT_EQ(platform::ToAnsi(platform::HintWindow()->windowTitle()), Hint("he"));
}

TEST_F(TooltipTest, ComesBackAfterTheHidePauseOnceThePointerLeftOrAKeyWasPressed)
{
    TMemo& memo = *Form1->Memo1;
    const auto overMemo
        = [&](int position) { return memo.viewport()->mapToGlobal(PointOver(memo, position, Half::Left)); };
    PressAndRest(*Form1->Memo1, 7);
    ASSERT_TRUE(QTest::qWaitFor(HintShowing, 3000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !HintShowing(); }, 5000));

    // The pointer leaves the box and comes back: the next movement shows the hint again.
    QCursor::setPos(Form1->mapToGlobal(QPoint(10, 10)));
    // The box must have noticed that the pointer left before it is moved back, otherwise the two
    // moves could merge and no leave would happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !memo.underMouse(); }, 2000));
    QCursor::setPos(overMemo(8));
    // Entering comes first and the move to 9 after it, so that there is a movement within the box
    // to start the pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo.viewport()->underMouse(); }, 2000));
    QCursor::setPos(overMemo(9));
    ASSERT_TRUE(QTest::qWaitFor(HintShowing, 3000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !HintShowing(); }, 5000));

    // A key press does the same.
    QTest::keyClick(&memo, Qt::Key_Right);
    // The key alone shows nothing here; the tooltip is waited for only after this further
    // movement.
    QCursor::setPos(overMemo(8));
    EXPECT_TRUE(QTest::qWaitFor(HintShowing, 3000));
}

TEST_F(TooltipTest, ShowsOnlyThePartBeforeTheBarAsPlainText)
{
    Form1->Memo1->SetText("x<b>y</b>|tail z\r\n");
    PressAndRest(*Form1->Memo1, 2);
    // The bar is no separator, so the word runs on to the space before "z" and the hint keeps both
    // parts.
    EXPECT_EQ(Form1->Memo1->Hint(), Hint("x<b>y</b>|tail"));
    ASSERT_TRUE(QTest::qWaitFor(HintShowing, 3000));
    const auto* label = qobject_cast<const QLabel*>(platform::HintWindow());
    ASSERT_NE(label, nullptr);
    // The tags must appear as typed. Read as rich text they would vanish and set the "y" in bold.
    EXPECT_EQ(platform::ToAnsi(label->text()), Hint("x<b>y</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

// A word longer than a window title may be: the tooltip shows the start of it that fits on
// the screen and says it is cut, its title is a start that the X server takes in one
// request, and the hint keeps the whole word.
TEST_F(TooltipTest, AWordLongerThanATitleShowsItsStartAndTheHintKeepsItAll)
{
    // After "a" only double-byte characters, so that a cut between two bytes of one shows.
    const std::string word = "a" + Repeat("\xD6\xD0", 3000);
    Form1->Memo1->SetText(word + "\r\n");
    PressAndRest(*Form1->Memo1, 2);
    ASSERT_EQ(Form1->Memo1->Hint(), Hint(word));
    ASSERT_TRUE(QTest::qWaitFor(HintShowing, 3000));
    const auto* label = qobject_cast<const QLabel*>(platform::HintWindow());
    ASSERT_NE(label, nullptr);

    const std::string title = platform::ToAnsi(label->windowTitle());
    EXPECT_LE(title.size(), platform::kMaxTitleBytes);
    // A cut falls between characters, so it may leave one byte unused: the title has either the
    // full number of bytes or one less.
    EXPECT_GE(title.size() + 1, platform::kMaxTitleBytes) << "cut no shorter than a character needs";
    EXPECT_EQ(title, Hint(word).substr(0, title.size()));
    EXPECT_EQ(title.size() % 2, 1u) << "the prefix and \"a\" take 7 bytes, each character after them 2";
    XcbClient x;
    ASSERT_TRUE(x.Connected());
    // Asked over a second connection, so this is what the server holds and not what Qt believes it
    // sent. The property is UTF-8, as is the result of toStdString.
    EXPECT_EQ(x.Property(static_cast<xcb_window_t>(label->windowHandle()->winId()), "_NET_WM_NAME"),
              label->windowTitle().toStdString());

    const QString shown = label->text();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << "the cut is said";
    // With the ellipsis taken off, the visible text must be a start of the title, so it never
    // holds more than the title does.
    EXPECT_TRUE(label->windowTitle().startsWith(shown.chopped(1)));
    EXPECT_GT(shown.size(), 20);
    EXPECT_TRUE(label->screen()->geometry().contains(label->frameGeometry())) << "fully on the screen";
}

// Whether the X server shows the tooltip: the window that Qt shows it on exists and is mapped.
bool HintMapped(const XcbClient& x)
{
    const QWidget* window = platform::HintWindow();
    // The native window may be missing even when the widget exists, and its id is needed for the
    // question to the server.
    if (!window || !window->isVisible() || !window->windowHandle())
        return false;
    xcb_connection_t* c = x.Connection();
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    xcb_get_window_attributes_reply_t* reply
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    // There is no reply if the server no longer knows the window, which counts as not mapped.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    // xcb leaves the reply to the caller to free, so the state is read out first. A null reply is
    // fine here.
    std::free(reply);
    return viewable;
}

TEST_F(TooltipTest, ComesBackAfterAnotherClientDestroyedItsWindow)
{
    XcbClient x;
    ASSERT_TRUE(x.Connected());
    PressAndRest(*Form1->Memo1, 7);
    // Waits for the server and not just for Qt, so that the window destroyed next is really on the
    // screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return HintMapped(x); }, 3000));
    xcb_destroy_window(x.Connection(), static_cast<xcb_window_t>(platform::HintWindow()->windowHandle()->winId()));
    // The request is only queued until the connection is flushed, and the tooltip cannot go away
    // before the server has handled it.
    x.RoundTrip();
    ASSERT_TRUE(QTest::qWaitFor([] { return !HintShowing(); }, 3000));

    PressAndRest(*Form1->Memo1, 12);
    // The id is read anew at each try, so a replacement window is found although its id differs
    // from the destroyed one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return HintMapped(x); }, 3000)) << "no tooltip after its window was destroyed";
    EXPECT_EQ(platform::ToAnsi(platform::HintWindow()->windowTitle()), Hint("he"));
}

// A word too wide for the screen is cut with an ellipsis, and the window is as wide as the
// cut text, so that the ellipsis is seen.
TEST_F(TooltipTest, TheCutOfAWordTooWideForTheScreenIsSeen)
{
    // Narrow letters, wide letters and double-byte characters, so that a cut by a fixed number of
    // characters could not suit all three.
    const std::string words[] = {Repeat("a", 600), Repeat("W", 150), Repeat("\xD6\xD0", 3000)};
    for (const std::string& word : words) {
        SCOPED_TRACE(word.substr(0, 10));
        Form1->Memo1->SetText(word + "\r\n");
        PressAndRest(*Form1->Memo1, 2);
        ASSERT_TRUE(QTest::qWaitFor(HintShowing, 3000));
        const auto* label = qobject_cast<const QLabel*>(platform::HintWindow());
        ASSERT_NE(label, nullptr);
        const QString shown = label->text();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "the cut is said";
        // The label's margin lies inside its contents rectangle, so it is taken off on each side
        // to get the room left for text.
        const QRect text = label->contentsRect().marginsRemoved(QMargins() + label->margin());
        EXPECT_LE(label->fontMetrics().boundingRect(shown).width(), text.width()) << "the text fits its window";
        const QRect screen = label->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(label->frameGeometry())) << "fully on the screen";
        // Guards against cutting far too early: on a screen 1280 wide the window must be wider
        // than 1152.
        EXPECT_GT(label->width(), screen.width() * 9 / 10) << "the cut text fills the screen's width";
    }
}

TEST_F(TooltipTest, AnEmptyHintShowsNothing)
{
    PressAndRest(*Form1->Memo1, 30);  // the line feed after a CR
    EXPECT_EQ(Form1->Memo1->Hint(), "");
    // Longer than the half-second pause, so a tooltip that was due would show within the wait.
    EXPECT_FALSE(QTest::qWaitFor(HintShowing, 1200));
}

// The bytes have to be read from the start, since a lead byte takes the next one with it. In the
// case with 0x81 the bar to cut at is byte 3; a plain search would stop at byte 1 and split the
// character.
TEST(ShortHint, EndsAtTheFirstBarOutsideADoubleByteCharacter)
{
    const struct
    {
        std::string hint;
        std::string shown;
    } cases[] = {
        {"plain", "plain"},
        {"short|long", "short"},
        {"|long", ""},
        {"a|b|c", "a"},
        {"\x81\x7C"
         "x|y",
         "\x81\x7C"
         "x"},  // 0x7C as a trail byte is part of a character
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ShortHint(c.hint), c.shown) << c.hint;
}

}  // namespace
