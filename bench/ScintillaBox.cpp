/*
 * Drives a QScintilla editor by Scintilla messages in the place of a form's text box. Text comes
 * in as code page 936 and is kept as UTF-8, so lengths and positions are byte offsets, which
 * LineAt turns into UTF-16. The constructor finishes the set-up before StandIn shows the editor.
 */
#include "ScintillaBox.h"

#include "platform/Cp936.h"

#include <cstdint>

ScintillaBox::ScintillaBox(QWidget& place) : box_(new QsciScintilla(place.parentWidget()))
{
    QsciScintilla& box = *box_;
    box.setUtf8(true);
    box.setFont(place.font());
    box.setWrapMode(QsciScintilla::WrapWord);
    // Nothing beside the text, as in the form's boxes.
    for (int margin = 0; margin < box.margins(); ++margin)
        box.setMarginWidth(margin, 0);
    box.SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0L);
    box.SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 0L);
    box.setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    StandIn(place);
}

ScintillaBox::~ScintillaBox()
{
    // Does nothing when the form went first and left box_ null. The editor is gone before ~TextBox
    // shows the hidden widget again.
    delete box_;
}

void ScintillaBox::SetText(std::string_view ansi)
{
    box_->setText(platform::FromAnsi(ansi));
    box_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

void ScintillaBox::CaretTo(Place place)
{
    const long length = box_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    long at = length;
    if (place == Place::Middle) {
        // A character boundary: the text is UTF-8.
        at = box_->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, length / 2);
        // Among ten ASCII letters, 5 goes to 4 and back to 5; an offset inside a character ends up
        // just after it.
        at = box_->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, at);
    }
    box_->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, at);
}

qsizetype ScintillaBox::Length() const
{
    return box_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
}

std::pair<QString, qsizetype> ScintillaBox::LineAt(QPoint at) const
{
    const QsciScintilla& box = *box_;
    const long position = box.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                            static_cast<unsigned long>(at.x()), static_cast<long>(at.y()));
    const long line = box.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long start = box.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = box.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    const auto* text = reinterpret_cast<const char*>(static_cast<std::intptr_t>(
        box.SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), end - start)));
    // The index is the length of the decoded text before the position: one Chinese character of
    // three bytes gives 1, not 3.
    return {QString::fromUtf8(text, end - start), QString::fromUtf8(text, position - start).size()};
}
