#include "platform/Memo.h"

#include "platform/Cp936.h"
#include "platform/HintWindow.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The button of a press as the event handlers name it; other buttons raise no event.
std::optional<TMouseButton> ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return std::nullopt;
    }
}

TShiftState ShiftOf(const QMouseEvent& event)
{
    TShiftState shift = 0;
    const Qt::KeyboardModifiers keys = event.modifiers();
    if (keys & Qt::ShiftModifier)
        shift |= ssShift;
    if (keys & Qt::AltModifier)
        shift |= ssAlt;
    if (keys & Qt::ControlModifier)
        shift |= ssCtrl;
    const Qt::MouseButtons buttons = event.buttons();
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

}  // namespace

void TMemoLines::Add(std::string_view line)
{
    QTextCursor& cursor = memo_.BatchCursor();
    if (!cursor.atEnd())
        cursor.movePosition(QTextCursor::End);
    const QString text = platform::FromAnsi(line);
    // An empty last block is an empty text or one that ends in a line break.
    if (cursor.block().length() == 1)
        cursor.insertText(text + QLatin1Char('\n'));
    else
        cursor.insertText(QLatin1Char('\n') + text);
}

TMemo::TMemo(QWidget* parent) : TControl<QPlainTextEdit>(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The two-pixel sunken bevel of a classic edit box; the style's own frame is a flat line.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, [this] { text_.reset(); });
}

const std::string& TMemo::Text() const
{
    if (!text_)
        text_ = platform::ToAnsiLines(document()->toRawText());
    return *text_;
}

void TMemo::SetText(std::string_view text)
{
    FinishBatch();
    setPlainText(platform::FromAnsi(text));
}

std::size_t TMemo::CharFromPos(int x, int y) const
{
    const int target = cursorForPosition(QPoint(x, y)).position();
    const std::string& bytes = Text();
    // Count the characters before the caret in the text's own bytes. A line break is
    // CR LF for one position of the document; a "?" may stand for a character outside
    // the code page that takes two UTF-16 units there.
    std::size_t at = 0;
    for (int position = 0; position < target && at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if ((c == '\r' || (c >= 0x81 && c <= 0xFE)) && at + 1 < bytes.size()) {
            at += 2;
            position += 1;
        } else {
            at += 1;
            position += c == '?' && document()->characterAt(position).isHighSurrogate() ? 2 : 1;
        }
    }
    return at;
}

QTextCursor& TMemo::BatchCursor()
{
    // Lines added by one handler go in as one edit, which Qt lays out and reports once
    // the handler has returned; an edit a line costs several times more. Like lines added
    // to a classic edit box they cannot be undone, which also saves keeping them for undo.
    // Then the caret goes to the end of the text, scrolled into view.
    text_.reset();
    if (!batch_) {
        document()->setUndoRedoEnabled(false);
        batch_.emplace(document());
        batch_->beginEditBlock();
        QMetaObject::invokeMethod(
            this, [this] { FinishBatch(); }, Qt::QueuedConnection);
    }
    return *batch_;
}

void TMemo::FinishBatch()
{
    if (!batch_)
        return;
    batch_->endEditBlock();
    batch_.reset();
    document()->setUndoRedoEnabled(true);
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

void TMemo::SetShowHint(bool show)
{
    if (show == showHint_)
        return;
    showHint_ = show;
    if (show)
        platform::ShowHintsFor(this, [this] { return hint_; });
    else
        platform::StopHintsFor(this);
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    QPlainTextEdit::mousePressEvent(event);
    MouseDown(event, 0);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    MouseDown(event, ssDouble);
}

void TMemo::insertFromMimeData(const QMimeData* source)
{
    // Qt 6.4 crashes when it pastes an empty clipboard or primary selection.
    if (!source || source->text().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void TMemo::MouseDown(QMouseEvent* event, TShiftState extra)
{
    const std::optional<TMouseButton> button = ButtonOf(event->button());
    if (!button)
        return;
    const QPoint at = event->position().toPoint();
    Fire(OnMouseDown, this, *button, ShiftOf(*event) | extra, at.x(), at.y());
}
