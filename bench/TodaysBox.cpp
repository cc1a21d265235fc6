/*
 * Sets up a plain QPlainTextEdit with a MemoLayout document to stand in for a form's box.
 * Positions are QTextDocument's, in UTF-16 units with one for each line break.
 */
#include "TodaysBox.h"

#include "MemoLayout.h"
#include "platform/Cp936.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TodaysBox::TodaysBox(QWidget& place) : box_(new QPlainTextEdit(place.parentWidget()))
{
    // TMemo's constructor at cc58e4e.
    QPlainTextEdit& box = *box_;
    auto* doc = new QTextDocument(&box);
    // Set before setDocument(), as QPlainTextEdit needs a document whose layout derives from
    // QPlainTextDocumentLayout.
    doc->setDocumentLayout(new MemoLayout(doc, *box.viewport()));
    doc->setDefaultFont(box.font());
    box.setDocument(doc);
    box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    box.setTabChangesFocus(true);
    StandIn(place);
}

TodaysBox::~TodaysBox()
{
    delete box_;
}

void TodaysBox::SetText(std::string_view ansi)
{
    box_->setPlainText(platform::FromAnsi(ansi));
}

void TodaysBox::CaretTo(Place place)
{
    QTextCursor caret = box_->textCursor();
    // characterCount() includes the final paragraph separator, so "abcd" counts 5: the end is 4
    // and the middle 2.
    caret.setPosition(place == Place::End ? box_->document()->characterCount() - 1
                                          : box_->document()->characterCount() / 2);
    box_->setTextCursor(caret);
}

qsizetype TodaysBox::Length() const
{
    return box_->document()->characterCount() - 1;
}

std::pair<QString, qsizetype> TodaysBox::LineAt(QPoint at) const
{
    const QTextCursor cursor = box_->cursorForPosition(at);
    // The block is the whole paragraph, not the wrapped row under the point.
    return {cursor.block().text(), cursor.positionInBlock()};
}
