// What a screen reader is told of a text box through Qt's accessible interface, beyond what
// TextBoxTest reads: the box's role and states, the text around an offset by characters,
// words, sentences, lines and paragraphs, here also in a paragraph of 10 MiB, the places of
// characters on every line, and edits as steps to undo.
#include "platform/TextViewAccessible.h"
#include "app/Layout.h"
#include "platform/Form.h"
#include "platform/Memo.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "support/Printing.h"
#include "support/Texts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

QString ManyLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(u'\n');
}

// What an interface answers for a boundary at an offset.
struct Piece
{
    QString text;
    int start = -1;
    int end = -1;
    bool operator==(const Piece&) const = default;
};

void PrintTo(const Piece& p, std::ostream* os)
{
    *os << '[' << p.start << ", " << p.end << ") \"" << p.text.left(80).toStdString()
        << (p.text.size() > 80 ? "...\"" : "\"");
}

enum class Side { Before, At, After };

Piece Ask(QAccessibleTextInterface& face, Side side, int offset, QAccessible::TextBoundaryType type)
{
    Piece p;
    p.text = side == Side::Before ? face.textBeforeOffset(offset, type, &p.start, &p.end)
        : side == Side::At        ? face.textAtOffset(offset, type, &p.start, &p.end)
                                  : face.textAfterOffset(offset, type, &p.start, &p.end);
    return p;
}

// The first text box of the window, in its font and size, in a shown window with the focus.
class Accessible : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::InstallTextViewAccessible();
        window_ = std::make_unique<TForm>();
        window_->SetFont(layout::kForm1.fontName, layout::kForm1.fontHeight);
        window_->SetPlacement(100, 100, 300, 200);
        box_ = new TMemo(window_.get());
        const layout::Bounds& bounds = layout::Of("Memo1").bounds;
        box_->SetBounds(8, 8, bounds.width, bounds.height);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        face_ = QAccessible::queryAccessibleInterface(box_);
        ASSERT_NE(face_, nullptr);
        ASSERT_NE(face_->textInterface(), nullptr);
        ASSERT_NE(face_->editableTextInterface(), nullptr);
    }
    void TearDown() override { window_.reset(); }

    void Put(const QString& text, int anchor, int caret)
    {
        box_->setPlainText(text);
        box_->setTextCursor(Cursor(anchor, caret));
    }
    void Put(const QString& text, int caret = 0) { Put(text, caret, caret); }

    // In an edit block, since a cursor placed outside one lays out all of a long paragraph.
    QTextCursor Cursor(int anchor, int position) const
    {
        QTextCursor cursor(box_->document());
        cursor.beginEditBlock();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        cursor.endEditBlock();
        return cursor;
    }

    QWidget* View() const { return box_->viewport(); }
    // The caret's rectangle at `position`, in the viewport.
    QRect CaretAt(int position) const { return box_->cursorRect(Cursor(position, position)); }
    // A point just right of the caret boundary at `position`, halfway down its line.
    QPoint At(int position) const
    {
        const QRect caret = CaretAt(position);
        return {caret.x() + 1, caret.center().y()};
    }

    QAccessibleTextInterface& TextFace() { return *face_->textInterface(); }
    QAccessibleEditableTextInterface& EditFace() { return *face_->editableTextInterface(); }

    std::unique_ptr<TForm> window_;
    TMemo* box_ = nullptr;
    QAccessibleInterface* face_ = nullptr;
};

// ---- The box itself -------------------------------------------------------------------------

TEST_F(Accessible, IsAMultiLineTextThatTheReadOnlyStateTurnsFromEditable)
{
    const QString text = QStringLiteral("one\ntwo\u2028three");
    Put(text);
    EXPECT_EQ(face_->role(), QAccessible::EditableText);
    EXPECT_EQ(face_->text(QAccessible::Value), box_->toPlainText());
    for (bool readOnly : {false, true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        box_->setReadOnly(readOnly);
        const QAccessible::State state = face_->state();
        EXPECT_TRUE(state.multiLine);
        EXPECT_TRUE(state.focusable);
        EXPECT_TRUE(state.selectableText);
        EXPECT_EQ(bool(state.readOnly), readOnly);
        EXPECT_EQ(bool(state.editable), !readOnly);
    }
}

// Each edit is one step to undo, the one before it left as it was; a read-only box takes none.
TEST_F(Accessible, EditsAreOneStepToUndoEachAndAReadOnlyBoxTakesNone)
{
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        QString expected;
    };
    const QString before = QStringLiteral("one two three");
    const Case cases[] = {
        {"an insertion", [&] { EditFace().insertText(4, QStringLiteral("new\nlines ")); },
         QStringLiteral("one new\nlines two three")},
        {"a deletion", [&] { EditFace().deleteText(3, 7); }, QStringLiteral("one three")},
        {"a replacement", [&] { EditFace().replaceText(4, 7, QStringLiteral("二")); }, QStringLiteral("one 二 three")},
        {"a new value", [&] { face_->setText(QAccessible::Value, QStringLiteral("all new")); },
         QStringLiteral("all new")},
        {"offsets past the end", [&] { EditFace().replaceText(8, 1000, QStringLiteral("3")); },
         QStringLiteral("one two 3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(QStringLiteral("one"));
        EditFace().insertText(3, QStringLiteral(" two three"));  // a step of its own before
        ASSERT_EQ(box_->toPlainText(), before);
        box_->setReadOnly(true);
        c.edit();
        EXPECT_EQ(box_->toPlainText(), before) << "in a read-only box";
        box_->setReadOnly(false);
        c.edit();
        EXPECT_EQ(box_->toPlainText(), c.expected);
        box_->undo();
        EXPECT_EQ(box_->toPlainText(), before);
        box_->redo();
        EXPECT_EQ(box_->toPlainText(), c.expected);
        box_->undo();
        box_->undo();
        EXPECT_EQ(box_->toPlainText(), QStringLiteral("one"));
    }
}

// Typing after an edit through the interface is a step to undo of its own, not joined to it.
TEST_F(Accessible, TypingAfterAnEditThroughTheInterfaceIsAStepOfItsOwn)
{
    Put(QStringLiteral("one two"), 3);
    box_->setFocus();
    QTest::keyClicks(box_, QStringLiteral("x"));
    EditFace().insertText(8, QStringLiteral("!"));
    QTest::keyClicks(box_, QStringLiteral("y"));
    ASSERT_EQ(box_->toPlainText(), QStringLiteral("onexy two!"));
    box_->undo();
    EXPECT_EQ(box_->toPlainText(), QStringLiteral("onex two!"));
}

TEST_F(Accessible, AddingAndRemovingTheSelectionKeepsTheCaret)
{
    Put(QStringLiteral("one two three"), 2);
    TextFace().addSelection(8, 4);
    EXPECT_EQ(box_->textCursor().selectedText(), QStringLiteral("two "));
    EXPECT_EQ(TextFace().cursorPosition(), 4);
    TextFace().removeSelection(0);
    EXPECT_EQ(TextFace().selectionCount(), 0);
    EXPECT_EQ(TextFace().cursorPosition(), 4);
    int start = -1, end = -1;
    TextFace().selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

// ---- The text around an offset --------------------------------------------------------------

// Characters, words, sentences and paragraphs are those Qt finds for a line edit that holds
// the whole text; the box reads only around the offset, and its slices must not show.
TEST_F(Accessible, CharactersWordsSentencesAndParagraphsAreWhatQtFindsInTheWholeText)
{
    // Words longer than the box reads at first, pairs of surrogates and combining marks, and
    // paragraphs short enough to show on one line each, where lines are paragraphs.
    const QString longWord(700, u'w');
    const QString texts[] = {
        QStringLiteral("One two. Three \U0001F600 four!\n\nFive e\u0301 six? Seven."),
        QStringLiteral("Say ") + longWord + QStringLiteral(". Then ") + longWord + u'x' + QStringLiteral(" it."),
        QString::fromStdString(Repeat("Ein Satz, noch einer 汉字。\n", 40)) + QStringLiteral("End"),
    };
    QLineEdit reference;
    reference.setMaxLength(1 << 20);
    QAccessibleTextInterface& qt = *QAccessible::queryAccessibleInterface(&reference)->textInterface();
    for (const QString& text : texts) {
        Put(text);
        reference.setText(text);
        ASSERT_EQ(reference.text(), text);
        const int count = int(text.size());
        for (QAccessible::TextBoundaryType type : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                   QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary}) {
            for (Side side : {Side::Before, Side::At, Side::After}) {
                int wrong = 0;
                for (int offset = -1; offset <= count && wrong < 3; ++offset) {
                    if (side == Side::At && (offset == -1 || offset == count) && type != QAccessible::CharBoundary
                        && type != QAccessible::ParagraphBoundary)
                        continue;  // where Qt may loop for ever: below
                    const Piece expected = Ask(qt, side, offset, type);
                    const Piece got = Ask(TextFace(), side, offset, type);
                    if (got != expected) {
                        ++wrong;
                        ADD_FAILURE() << "type " << type << ", side " << int(side) << ", offset " << offset
                                      << " of a text of " << count << ": " << testing::PrintToString(got)
                                      << ", Qt: " << testing::PrintToString(expected);
                    }
                }
            }
        }
    }
}

// At the end of a text Qt's helper looks for the end of a word or a sentence that ends there
// past the end, for ever; there is an empty one there. A text that ends in neither ends in
// what Qt finds.
TEST_F(Accessible, AtTheEndOfTheTextTheWordOrSentenceEndingThereIsEmpty)
{
    struct Case
    {
        QString text;
        QAccessible::TextBoundaryType type;
        Piece expected;
    };
    const Case cases[] = {
        {"one two", QAccessible::WordBoundary, {{}, 7, 7}},
        {"one two.", QAccessible::WordBoundary, {".", 7, 8}},
        {"One. Two.", QAccessible::SentenceBoundary, {{}, 9, 9}},
        {"one\n", QAccessible::WordBoundary, {"\n", 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Put(c.text);
        for (int end : {int(c.text.size()), -1})
            EXPECT_EQ(Ask(TextFace(), Side::At, end, c.type), c.expected);
    }
}

// Lines are those the box shows, each with its paragraph's line break after its last one.
TEST_F(Accessible, LinesAreTheLinesShown)
{
    const QString text
        = QString::fromStdString(Repeat("After all he is only a child. ", 8)) + QStringLiteral("\nend\n");
    Put(text);
    const int count = int(text.size());
    std::vector<Piece> lines;
    for (Piece line = Ask(TextFace(), Side::At, 0, QAccessible::LineBoundary); line.start >= 0;
         line = Ask(TextFace(), Side::After, line.start, QAccessible::LineBoundary)) {
        lines.push_back(line);
        ASSERT_LE(lines.size(), 100u);
    }
    ASSERT_GT(lines.size(), 3u) << "the first paragraph is to wrap";
    EXPECT_EQ(lines.front().start, 0);
    EXPECT_EQ(lines.back(), (Piece {{}, count, count})) << "the empty line after the last line break";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const Piece& line = lines[i];
        EXPECT_EQ(line.text, text.mid(line.start, line.end - line.start));
        if (i > 0) {
            EXPECT_EQ(line.start, lines[i - 1].end);
            EXPECT_EQ(Ask(TextFace(), Side::Before, line.start, QAccessible::LineBoundary), lines[i - 1]);
            EXPECT_GT(CaretAt(line.start).top(), CaretAt(lines[i - 1].start).top());
        }
        const int last = std::max(line.start, line.end - 1);
        EXPECT_EQ(CaretAt(last).top(), CaretAt(line.start).top()) << "all of it on one line";
        for (int at : {line.start, (line.start + line.end) / 2, last})
            EXPECT_EQ(Ask(TextFace(), Side::At, at, QAccessible::LineBoundary), line) << at;
    }
    EXPECT_EQ(lines[lines.size() - 3].text.back(), u'\n');
    EXPECT_EQ(lines[lines.size() - 2].text, QStringLiteral("end\n"));
    EXPECT_EQ(Ask(TextFace(), Side::Before, 0, QAccessible::LineBoundary), Piece {});
}

// In a paragraph of 10 MiB the box answers as in a short one, at its start, in its middle, at
// its end and in a word longer than the box reads at first; a screen reader walking it word
// by word or line by line is given each in turn.
TEST_F(Accessible, AParagraphOf10MiBIsReadAroundTheOffset)
{
    const std::string piece = "After all he is only a child. ";
    const QString word(5000, u'x');
    QString text = QString::fromStdString(RepeatToSize(piece, 10 << 20)) + QStringLiteral("more\nlast");
    const int longAt = int(piece.size()) * 100000;
    text.insert(longAt, word + u' ');
    Put(text);
    const int count = int(text.size());
    ASSERT_EQ(TextFace().characterCount(), count);

    const int middle = int(piece.size()) * 170000 + int(word.size()) + 1;
    const QString sentence = QString::fromStdString(piece);
    EXPECT_EQ(Ask(TextFace(), Side::At, middle + 5, QAccessible::SentenceBoundary),
              (Piece {sentence, middle, middle + int(sentence.size())}));
    EXPECT_EQ(Ask(TextFace(), Side::At, longAt + 2500, QAccessible::WordBoundary),
              (Piece {word, longAt, longAt + int(word.size())}));
    EXPECT_EQ(Ask(TextFace(), Side::At, count - 2, QAccessible::WordBoundary), (Piece {"last", count - 4, count}));
    EXPECT_EQ(Ask(TextFace(), Side::At, count - 6, QAccessible::ParagraphBoundary).start, 0);
    EXPECT_EQ(TextFace().text(middle, middle + 9), QStringLiteral("After all"));

    // Word by word: the words, and what lies between them, a full stop with the space after it.
    const QStringList items = {"After", " ", "all", " ", "he", " ", "is", " ", "only", " ", "a", " ", "child", ". "};
    Piece got = Ask(TextFace(), Side::At, middle, QAccessible::WordBoundary);
    for (int i = 0; i < 40 * int(items.size()); ++i) {
        SCOPED_TRACE(i);
        const QString& item = items[i % items.size()];
        ASSERT_EQ(got.text, item);
        ASSERT_EQ(got.end, got.start + int(item.size()));
        const Piece next = Ask(TextFace(), Side::After, got.start, QAccessible::WordBoundary);
        ASSERT_EQ(next.start, got.end);
        got = next;
    }

    // The lines at the end, where the box shows them once the caret is there.
    QTextCursor end(box_->document());
    end.movePosition(QTextCursor::End);
    box_->setTextCursor(end);
    const Piece last = Ask(TextFace(), Side::At, count, QAccessible::LineBoundary);
    EXPECT_EQ(last, (Piece {"last", count - 4, count}));
    const Piece more = Ask(TextFace(), Side::Before, last.start, QAccessible::LineBoundary);
    EXPECT_EQ(more.end, count - 4);
    EXPECT_TRUE(more.text.endsWith(QStringLiteral("more\n"))) << more.text.toStdString();
    const Piece wrapped = Ask(TextFace(), Side::Before, more.start, QAccessible::LineBoundary);
    EXPECT_EQ(wrapped.end, more.start);
    EXPECT_EQ(CaretAt(wrapped.start).top(), CaretAt(wrapped.end - 1).top());
    EXPECT_LT(CaretAt(wrapped.start).top(), CaretAt(more.start).top());

    // The "o" of "more", at the paragraph's end.
    const QRect box = TextFace().characterRect(count - 8);
    EXPECT_EQ(box.topLeft(), View()->mapToGlobal(CaretAt(count - 8).topLeft()));
    EXPECT_EQ(box.width(), CaretAt(count - 7).left() - CaretAt(count - 8).left());
    EXPECT_GT(box.width(), 0);
}

// ---- Places on the screen -------------------------------------------------------------------

// A character's box is on its own line, in every paragraph and with the text scrolled.
TEST_F(Accessible, CharacterBoxesAreOnTheirLines)
{
    const auto onItsLine = [&](int at) {
        SCOPED_TRACE(at);
        const QRect character = TextFace().characterRect(at);
        const QRect caret(View()->mapToGlobal(CaretAt(at).topLeft()), CaretAt(at).size());
        EXPECT_EQ(character.left(), caret.left());
        EXPECT_EQ(character.top(), caret.top());
        EXPECT_EQ(character.height(), caret.height());
        EXPECT_GT(character.width(), 0);
    };
    Put(QStringLiteral("one two\nnext 汉字 line\nlast"), 0);
    for (int at : {0, 8, 9, 13, 19, 24})
        onItsLine(at);
    Put(ManyLines(60), 0);
    box_->moveCursor(QTextCursor::End);
    ASSERT_GT(box_->verticalScrollBar()->value(), 0);
    const int lastLine = box_->textCursor().position() - box_->textCursor().positionInBlock();
    onItsLine(lastLine);
    onItsLine(lastLine + 3);
    EXPECT_EQ(TextFace().characterRect(int(box_->toPlainText().size())), QRect()) << "past the last character";
}

// The offset at a point is the character under it, on either half of it; outside the box
// there is none.
TEST_F(Accessible, TheOffsetAtAPointIsTheCharacterUnderIt)
{
    const QString text = QStringLiteral("one two 汉字 three\nnext line");
    Put(text, 0);
    for (int at : {0, 1, 4, 9, 18, 20}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(TextFace().offsetAtPoint(View()->mapToGlobal(At(at))), at);
        const QPoint rightHalf(CaretAt(at + 1).left() - 2, At(at).y());
        EXPECT_EQ(TextFace().offsetAtPoint(View()->mapToGlobal(rightHalf)), at);
    }
    EXPECT_EQ(TextFace().offsetAtPoint(View()->mapToGlobal(QPoint(-5, At(0).y()))), -1);
    EXPECT_EQ(TextFace().offsetAtPoint(View()->mapToGlobal(QPoint(5, View()->height() + 5))), -1);
}

// Scrolling to a substring shows it and leaves the caret; one already shown scrolls nothing.
TEST_F(Accessible, ScrollingToASubstringShowsItAndLeavesTheCaret)
{
    const QString text = ManyLines(200);
    Put(text, 3);
    const int far = int(text.indexOf(QStringLiteral("line 150")));
    const QRect shown(View()->mapToGlobal(QPoint(0, 0)), View()->size());
    ASSERT_FALSE(shown.contains(TextFace().characterRect(far)));
    TextFace().scrollToSubstring(far, far + 8);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.contains(TextFace().characterRect(far)));
    EXPECT_TRUE(shown.contains(TextFace().characterRect(far + 7)));
    EXPECT_EQ(TextFace().cursorPosition(), 3);
    const int value = box_->verticalScrollBar()->value();
    TextFace().scrollToSubstring(far + 5, far + 7);
    EXPECT_EQ(box_->verticalScrollBar()->value(), value);
}

}  // namespace
