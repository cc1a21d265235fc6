// What a text box offers of its selection to the clipboard, the primary selection and other
// clients: the selected text, as text only.
#include "app/Unit1.h"
#include "platform/CompoundText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>

#include <xcb/xcb.h>

#include "support/FormFixture.h"
#include "support/OtherClient.h"
#include "support/Printing.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing::UnorderedElementsAre;

class MemoClipboard : public FormFixture
{
protected:
    TMemo& Box() { return *form_->Memo3; }

    void Select(int start, int end)
    {
        QTextCursor cursor = Box().textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        Box().setTextCursor(cursor);
    }

    // Drops `data` onto the box's first line, as another program's drag does.
    void DropOnto(const QMimeData& data)
    {
        const QPoint at(5, 5);
        QWidget& view = *Box().viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &drop);
    }

    void Key(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&Box(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(&Box(), &release);
        QCoreApplication::processEvents();
    }
};

struct Selection
{
    const char* name;
    QString text;  // \n a new paragraph, \u2028 a line break of Shift+Enter
    int start, end;
    QString offered;
};

// Texts long enough that a selection of most of the text and one of a little of it are both
// seen; the line breaks of either kind and no-break spaces come out as Qt's plain text has them.
std::vector<Selection> Selections()
{
    const QString lines = QStringLiteral("第一行 line\n").repeated(3000);
    const qsizetype line = QStringLiteral("第一行 line\n").size();
    return {
        {"all of many lines", lines, 0, int(lines.size()), lines},
        {"most of many lines, from inside one", lines, 3, int(lines.size() - 2), lines.mid(3, lines.size() - 5)},
        {"a few of many lines", lines, int(line * 10 + 4), int(line * 12), lines.mid(line * 10 + 4, line * 2 - 4)},
        {"shift+enter and a no-break space", QStringLiteral("a\u2028b\u00a0c\nd"), 0, 7, QStringLiteral("a\nb c\nd")},
        {"inside one line", QStringLiteral("汉字 and more"), 1, 6, QStringLiteral("字 and")},
    };
}

TEST_F(MemoClipboard, CopiesTheSelectedTextAsTextOnly)
{
    for (const Selection& s : Selections()) {
        SCOPED_TRACE(s.name);
        Box().setPlainText(s.text);
        Select(s.start, s.end);
        Key(Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        ASSERT_NE(data, nullptr);
        std::vector<std::string> formats;
        for (const QString& format : data->formats())
            formats.push_back(format.toStdString());
        EXPECT_THAT(formats, UnorderedElementsAre("text/plain", "text/plain;charset=utf-8", "COMPOUND_TEXT"));
        EXPECT_EQ(data->text(), s.offered);
    }
}

// Ctrl+A, Ctrl+C and what another client reads of either selection: the text in each of the
// encodings of text, and no other target than those and the ones of the protocol.
TEST_F(MemoClipboard, AnotherClientReadsTextOnly)
{
    OtherClient other;
    for (const QString& text : {QStringLiteral("汉字 and more\n第二行 été"), QStringLiteral("Latin-1 été\tonly")}) {
        Box().setPlainText(text);
        Box().setFocus();
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        for (const char* selection : {"CLIPBOARD", "PRIMARY"}) {
            SCOPED_TRACE(text.toStdString() + " in " + selection);
            EXPECT_EQ(other.Read(selection), text.toStdString());
            EXPECT_EQ(other.Read(selection, "text/plain;charset=utf-8"), text.toStdString());
            const std::optional<std::string> compound = other.Read(selection, "COMPOUND_TEXT");
            ASSERT_TRUE(compound);
            EXPECT_EQ(platform::DecodeCompoundText(*compound), text);
            // TEXT as a classic edit box gives it: Latin-1 where it is that, else COMPOUND_TEXT.
            const std::optional<std::string> asText = other.Read(selection, "TEXT");
            ASSERT_TRUE(asText);
            EXPECT_EQ(platform::DecodeCompoundText(*asText), text);
            if (platform::IsLatin1String(text)) {
                EXPECT_EQ(*asText, text.toLatin1().toStdString());
            }
            EXPECT_THAT(other.Targets(selection),
                        UnorderedElementsAre("UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT",
                                             "COMPOUND_TEXT", "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"));
        }
    }
}

// What the box offers of a selection, to the clipboard and to the primary selection, is what
// was selected, whatever changes the text after, and after the box is gone.
TEST_F(MemoClipboard, TheOfferedSelectionStaysAsItWasSelectedThroughEveryEdit)
{
    const QString text = QStringLiteral("第一行 line\n第二行 second\n").repeated(20000);
    const auto clipboard = [](QClipboard::Mode mode) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
        return data ? data->text() : QString();
    };
    QMimeData dropped;
    dropped.setText(QStringLiteral("dropped"));
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        bool clipboardToo;  // the edit leaves Ctrl+C's data on the clipboard
    };
    const Case cases[] = {
        {"typed over", [&] { QTest::keyClicks(&Box(), QStringLiteral("x")); }, true},
        {"deleted", [&] { Key(Qt::Key_Delete, Qt::NoModifier); }, true},
        {"cut", [&] { Key(Qt::Key_X, Qt::ControlModifier); }, true},
        {"undone", [&] { Key(Qt::Key_Z, Qt::ControlModifier); }, true},
        {"dropped onto", [&] { DropOnto(dropped); }, true},
        {"a line added",
         [&] {
             Box().Lines()->Add("added");
             (void)Box().Text();
         },
         true},
        {"replaced", [&] { Box().SetText("new"); }, true},
        {"edited by a screen reader",
         [&] {
             QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&Box());
             ASSERT_TRUE(face && face->editableTextInterface());
             face->editableTextInterface()->replaceText(0, 5, QStringLiteral("读屏"));
         },
         true},
        {"a long paste at the end of the first line, in slices",
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("粘贴的一行\n").repeated(40000));
             Box().moveCursor(QTextCursor::Start);
             Box().moveCursor(QTextCursor::EndOfBlock);
             Key(Qt::Key_V, Qt::ControlModifier);
             ASSERT_TRUE(SpinUntil([&] { return Box().viewport()->cursor().shape() != Qt::BusyCursor; }, 60000));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box().setPlainText(text);
        Box().setFocus();
        QTest::keyClicks(&Box(), QStringLiteral("y"));  // for the undo
        const QString selected = Box().toPlainText();
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        c.edit();
        ASSERT_TRUE(Box().toPlainText() != selected) << "the edit changed nothing";
        EXPECT_TRUE(clipboard(QClipboard::Selection) == selected) << clipboard(QClipboard::Selection).size();
        if (c.clipboardToo) {
            EXPECT_TRUE(clipboard(QClipboard::Clipboard) == selected) << clipboard(QClipboard::Clipboard).size();
        }
    }

    // A box of its own, gone before anyone asks: the text as the box offers it, its no-break
    // space a space.
    auto box = std::make_unique<TMemo>(form_.get());
    box->setPlainText(QStringLiteral("the box's\u00a0own"));
    box->selectAll();
    box->copy();
    box.reset();
    EXPECT_EQ(clipboard(QClipboard::Selection), QStringLiteral("the box's own"));
    EXPECT_EQ(clipboard(QClipboard::Clipboard), QStringLiteral("the box's own"));
}

// A paste of 8 MiB goes in a slice at a time, with the busy pointer over the box meanwhile;
// keys typed during it follow it, and the whole paste is one step to undo. A click during it
// puts the rest in, and the keys typed before the click, before the click moves the caret.
class LongPaste : public MemoClipboard
{
protected:
    const QString pasted = QStringLiteral("第一行 line\n").repeated(800000);

    void StartPaste()
    {
        QGuiApplication::clipboard()->setText(pasted);
        Box().setPlainText(QStringLiteral("前"));
        Box().moveCursor(QTextCursor::End);
        Box().setFocus();
        Key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(Box().viewport()->cursor().shape(), Qt::BusyCursor) << "the paste went in at once";
    }
    bool Pasting() { return Box().viewport()->cursor().shape() == Qt::BusyCursor; }

    // Without the whole of a few MiB in the message.
    void ExpectText(const QString& expected)
    {
        const QString text = Box().toPlainText();
        EXPECT_TRUE(text == expected) << text.size() << " characters, against " << expected.size() << "; ending \""
                                      << text.right(30).toStdString() << "\" against \""
                                      << expected.right(30).toStdString() << '"';
    }
};

TEST_F(LongPaste, KeysTypedMeanwhileFollowIt)
{
    StartPaste();
    QTest::keyClicks(&Box(), QStringLiteral("xy"));
    ASSERT_TRUE(SpinUntil([&] { return !Pasting(); }, 60000));
    QCoreApplication::processEvents();
    ExpectText(QStringLiteral("前") + pasted + QStringLiteral("xy"));
    // The typing is undone first, then the paste in one step.
    for (int undo = 0; undo < 2 && Box().toPlainText() != QStringLiteral("前") + pasted; ++undo)
        Key(Qt::Key_Z, Qt::ControlModifier);
    ExpectText(QStringLiteral("前") + pasted);
    Key(Qt::Key_Z, Qt::ControlModifier);
    ExpectText(QStringLiteral("前"));
}

TEST_F(LongPaste, AClickMeanwhilePutsTheRestInFirst)
{
    StartPaste();
    QTest::keyClicks(&Box(), QStringLiteral("k"));
    QTest::mouseClick(Box().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_FALSE(Pasting());
    QString expected = QStringLiteral("前") + pasted + QStringLiteral("k");
    ExpectText(expected);
    // The click's caret, where the rest of the paste had scrolled the box to.
    const int clicked = Box().cursorForPosition(QPoint(3, 3)).position();
    EXPECT_EQ(Box().textCursor().position(), clicked);
    QTest::keyClicks(&Box(), QStringLiteral("s"));
    ExpectText(expected.insert(clicked, u's'));
}

}  // namespace
