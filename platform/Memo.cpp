#include "platform/Memo.h"

#include "platform/Cp936.h"
#include "platform/DocumentText.h"
#include "platform/HandlerGuard.h"
#include "platform/HintWindow.h"
#include "platform/SlicedPaste.h"
#include "platform/XSelection.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <iterator>
#include <utility>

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

// Appends `text` to `out` with each line break (CR LF, LF or a lone CR) as one LF, as
// the document takes them.
void AppendWithLfBreaks(std::string& out, std::string_view text)
{
    for (std::size_t cr; (cr = text.find('\r')) != std::string_view::npos;) {
        (out += text.substr(0, cr)) += '\n';
        text.remove_prefix(cr + (cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1));
    }
    out += text;
}

// Whether the user does something to the box with the event, other than typing, which a paste
// under way must not get mixed with.
bool IsInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop: return true;
    default: return false;
    }
}

}  // namespace

void TMemoLines::Add(std::string_view line)
{
    memo_.AddLine(line);
}

TMemo::TMemo(QWidget* parent) : TControl<platform::TextView>(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The two-pixel sunken bevel of a classic edit box; the style's own frame is a flat line.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    connect(document(), &QTextDocument::contentsChange, this, &TMemo::Changed);
}

const std::string& TMemo::Text() const
{
    paste_.Finish();
    FlushLines();
    if (!text_) {
        text_ = platform::ToAnsiLines(document()->toRawText(), marks_);
        units_ = document()->characterCount() - 1;
        edit_.reset();
    } else if (edit_) {
        platform::ReplaceAnsiLines(*text_, marks_, *edit_, [this](qsizetype from, qsizetype to) {
            return platform::DocumentText(*document(), static_cast<int>(from), static_cast<int>(to));
        });
        units_ = edit_->newLength;
        edit_.reset();
    }
    return *text_;
}

void TMemo::Changed(int from, int removed, int added)
{
    if (!text_)
        return;
    const qsizetype before = edit_ ? edit_->newLength : units_;
    const qsizetype after = document()->characterCount() - 1;
    // Qt counts the document's final paragraph separator in some changes.
    const qsizetype gone = std::min<qsizetype>(removed, before - from);
    const qsizetype come = std::min<qsizetype>(added, after - from);
    if (from < 0 || gone < 0 || come < 0 || before - gone + come != after) {
        text_.reset();  // made again from the whole text when next asked for
        return;
    }
    const qsizetype keptAtEnd = before - (from + gone);
    if (!edit_)
        edit_ = platform::AnsiEdit {units_, after, from, keptAtEnd};
    else
        edit_ = platform::AnsiEdit {edit_->oldLength, after, std::min(edit_->keptAtStart, qsizetype(from)),
                                    std::min(edit_->keptAtEnd, keptAtEnd)};
}

void TMemo::SetText(std::string_view text)
{
    paste_.Finish();
    addedLines_.clear();
    addingLines_ = false;
    setPlainText(platform::FromAnsi(text));
}

std::size_t TMemo::CharFromPos(int x, int y) const
{
    const std::size_t size = Text().size();  // first, as it puts added lines in and notes the marks
    const int target = cursorForPosition(QPoint(x, y)).position();
    // A character may take no byte, one, two or more: the bytes before the caret are those
    // the conversion makes of the text before it, counted from the last mark.
    const auto mark = std::prev(std::upper_bound(marks_.begin(), marks_.end(), target,
                                                 [](int at, const platform::AnsiMark& m) { return at < m.position; }));
    QTextCursor before(document());
    before.beginEditBlock();  // a cursor placed outside an edit block lays its paragraph out
    before.setPosition(static_cast<int>(mark->position));
    before.setPosition(target, QTextCursor::KeepAnchor);
    before.endEditBlock();
    return std::min(size, mark->offset + platform::ToAnsiLines(before.selectedText()).size());
}

void TMemo::AddLine(std::string_view line)
{
    paste_.Finish();  // the lines go after all of it
    // The lines that one handler adds wait, and go into the document as one insertion when
    // it returns, or before the text is read or the box sees an event, since each insertion
    // lays the document out again. Like lines added to a classic edit box they cannot be
    // undone. Then the caret goes to the end of the text, scrolled into view.
    if (!addingLines_) {
        addingLines_ = true;
        const auto finish = [memo = QPointer<TMemo>(this)] {
            if (memo)
                memo->FinishLines();
        };
        if (!platform::AtHandlerEnd(finish))
            QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);  // added outside a handler
    }
    // Each line's piece gets its line breaks as the document would take the piece on its
    // own, so that the pieces join without a CR of one meeting an LF of the next.
    if (LineBreakAtEnd()) {
        AppendWithLfBreaks(addedLines_, line);
        if (line.empty() || line.back() != '\r')  // a final CR and the LF after it are one break
            addedLines_ += '\n';
    } else {
        addedLines_ += '\n';
        AppendWithLfBreaks(addedLines_, line);
    }
}

bool TMemo::LineBreakAtEnd() const
{
    // An empty last block is an empty text or one that ends in a line break.
    return addedLines_.empty() ? document()->lastBlock().length() == 1 : addedLines_.back() == '\n';
}

void TMemo::FlushLines() const
{
    if (addedLines_.empty())
        return;
    const QString lines = platform::FromAnsi(addedLines_);
    addedLines_.clear();
    // At the end, where an offered selection's text stays as it was: no KeepOffered.
    QTextDocument& doc = *document();
    doc.setUndoRedoEnabled(false);
    QTextCursor end(&doc);
    end.beginEditBlock();  // a cursor moved outside an edit block lays its paragraph out
    end.movePosition(QTextCursor::End);
    end.insertText(lines);
    end.endEditBlock();
    doc.setUndoRedoEnabled(true);
}

void TMemo::FinishLines()
{
    if (!addingLines_)
        return;
    FlushLines();
    addingLines_ = false;
    moveCursor(QTextCursor::End);  // which scrolls it into view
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

bool TMemo::event(QEvent* event)
{
    FlushLines();  // before the user or Qt sees the text
    if (paste_.HoldsKey(*event))
        return true;
    if (IsInput(*event))
        paste_.BeforeInput();
    return TControl<platform::TextView>::event(event);
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // An input method asks for the text around the caret at each key and sends it on, and Qt
    // answers with the caret's whole paragraph, however long; a slice of it around the caret
    // is all that input methods use.
    constexpr int kAround = 1024;
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const bool around = query == Qt::ImSurroundingText || query == Qt::ImCursorPosition || query == Qt::ImAnchorPosition
        || query == Qt::ImTextBeforeCursor || query == Qt::ImTextAfterCursor;
    if (!around || block.length() - 1 <= 2 * kAround)
        return TControl<platform::TextView>::inputMethodQuery(query);
    const int caret = cursor.position();
    const auto [from, to] = platform::WholeCharactersAround(*document(), caret, kAround, block.position(),
                                                            block.position() + block.length() - 1);
    const QString text = platform::DocumentText(*document(), from, to);
    switch (query) {
    case Qt::ImSurroundingText: return text;
    case Qt::ImCursorPosition: return caret - from;
    case Qt::ImAnchorPosition: return std::clamp(cursor.anchor(), from, to) - from;
    case Qt::ImTextBeforeCursor: return text.left(caret - from);
    default: return text.mid(caret - from);
    }
}

bool TMemo::viewportEvent(QEvent* event)
{
    FlushLines();
    if (IsInput(*event))
        paste_.BeforeInput();
    return TControl<platform::TextView>::viewportEvent(event);
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    TextView::mousePressEvent(event);
    MouseDown(event, 0);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    TextView::mouseDoubleClickEvent(event);
    MouseDown(event, ssDouble);
}

namespace {

// Notes the data of a drag that comes from another X client for as long as the box handles
// its event: Qt learns the formats of such data by naming each of the drag's types with a
// request, and says so on stderr for each that names nothing, so the box asks it nothing
// and takes a drop for text; a drop that has none inserts nothing.
class ForeignDragNote
{
public:
    ForeignDragNote(const QMimeData*& note, const QDropEvent& event) : note_(note)
    {
        if (!event.source() && QGuiApplication::platformName() == QLatin1String("xcb"))
            note_ = event.mimeData();
    }
    ~ForeignDragNote() { note_ = nullptr; }
    ForeignDragNote(const ForeignDragNote&) = delete;
    ForeignDragNote& operator=(const ForeignDragNote&) = delete;

private:
    const QMimeData*& note_;
};

}  // namespace

void TMemo::dragEnterEvent(QDragEnterEvent* event)
{
    const ForeignDragNote note(foreignDrag_, *event);
    TControl<platform::TextView>::dragEnterEvent(event);
}

void TMemo::dragMoveEvent(QDragMoveEvent* event)
{
    const ForeignDragNote note(foreignDrag_, *event);
    TControl<platform::TextView>::dragMoveEvent(event);
}

void TMemo::dropEvent(QDropEvent* event)
{
    const ForeignDragNote note(foreignDrag_, *event);
    TControl<platform::TextView>::dropEvent(event);
}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const
{
    if (source && source == foreignDrag_)
        return true;
    // Asked as the context menu opens: an owner is as far as we look.
    if (const std::optional<platform::XSelectionName> selection = OtherClientsSelection(source))
        return platform::OwnerOf(*selection) == platform::XSelectionOwner::AnotherClient;
    return TControl<platform::TextView>::canInsertFromMimeData(source);
}

void TMemo::insertFromMimeData(const QMimeData* source)
{
    // The text is read from the other client once, and is what goes in: an owner that
    // answers once and goes has taken the clipboard's data with it, and Qt 6.4 crashes
    // when it pastes an empty clipboard or primary selection. Qt's own reading of another
    // client's selection names every target the owner lists, a request each, and says so
    // on stderr for each that names nothing; ours asks for text alone.
    if (isReadOnly())
        return;
    if (const std::optional<platform::XSelectionName> selection = OtherClientsSelection(source)) {
        paste_.Read(*selection);
        return;
    }
    if (QString text = source ? source->text() : QString(); !text.isEmpty())
        paste_.Insert(std::move(text));
}

std::optional<platform::XSelectionName> TMemo::OtherClientsSelection(const QMimeData* source)
{
    // Qt's X clipboard hands out one data object for each selection that another client
    // owns, and our own data where the server says we own it. Qt's ownsClipboard() is what
    // it believes, which a refused claim to the clipboard leaves wrong.
    if (!source || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const QClipboard& clipboard = *QGuiApplication::clipboard();
    for (const auto& [mode, selection] : {std::pair(QClipboard::Clipboard, platform::XSelectionName::Clipboard),
                                          std::pair(QClipboard::Selection, platform::XSelectionName::Primary)}) {
        if (source != clipboard.mimeData(mode))
            continue;
        const platform::XSelectionOwner owner = platform::OwnerOf(selection);
        if (owner == platform::XSelectionOwner::ThisProgram || owner == platform::XSelectionOwner::Unknown)
            return std::nullopt;
        return selection;
    }
    return std::nullopt;
}

void TMemo::MouseDown(QMouseEvent* event, TShiftState extra)
{
    const std::optional<TMouseButton> button = ButtonOf(event->button());
    if (!button)
        return;
    const QPoint at = event->position().toPoint();
    platform::Fire(OnMouseDown, this, *button, ShiftOf(*event) | extra, at.x(), at.y());
}
