/*
 * Drives a form's TMemo through the TextBox interface, working mostly on its QTextDocument.
 */
#include "MemoBox.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void MemoBox::SetText(std::string_view ansi)
{
    memo_.SetText(ansi);
}

void MemoBox::CaretTo(Place place)
{
    QTextCursor caret = memo_.textCursor();
    // The count includes the final block separator, so the last caret position is one less: an
    // empty box counts 1 and gives 0.
    caret.setPosition(place == Place::End ? memo_.document()->characterCount() - 1
                                          : memo_.document()->characterCount() / 2);
    memo_.setTextCursor(caret);
}

qsizetype MemoBox::Length() const
{
    // Not Text(), which would put the rest of a paste in at once.
    return memo_.document()->characterCount() - 1;
}

void MemoBox::TouchEnd()
{
    // A cursor of its own leaves the box's selection alone.
    QTextCursor cursor(memo_.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("x"));
    cursor.deletePreviousChar();
}

std::string MemoBox::HintAfterPress(QPoint at)
{
    // The press must come first, since its handler sets the hint.
    Press(at);
    return memo_.Hint();
}

std::pair<QString, qsizetype> MemoBox::LineAt(QPoint at) const
{
    const QTextCursor cursor = memo_.cursorForPosition(at);
    return {cursor.block().text(), cursor.positionInBlock()};
}
