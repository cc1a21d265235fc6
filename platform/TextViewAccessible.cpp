#include "platform/TextViewAccessible.h"

#include "platform/DocumentText.h"
#include "platform/ParagraphLayout.h"
#include "platform/TextLayout.h"
#include "platform/TextView.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// How far on either side of an offset the text is read first for a character, word or
// sentence; twice as far again while the answer reaches a cut.
constexpr int kAround = 256;
// How near a cut of the text a boundary may have been moved by the text missing beyond it:
// Qt's rules look a few characters to either side.
constexpr int kNearCut = 4;

// Qt's own answers for a text, which its helpers find in all the text they are given: each
// is given a slice of a view's text.
class Slice final : public QAccessibleTextInterface
{
public:
    explicit Slice(QString text) : text_(std::move(text)) { }

    QString text(int start, int end) const override { return text_.mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(text_.size()); }

    // Nothing else is asked of a slice.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int, int* start, int* end) const override
    {
        *start = *end = -1;
        return {};
    }

private:
    QString text_;
};

// A cursor with its anchor and position given, placed in an edit block: placed outside one,
// it makes Qt lay out and itemize its paragraph.
QTextCursor CursorAt(QTextDocument& document, int anchor, int position)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    cursor.endEditBlock();
    return cursor;
}

QTextCursor CursorAt(QTextDocument& document, int position)
{
    return CursorAt(document, position, position);
}

// The position after the character at `position`, a pair of surrogates taken whole.
int After(const QTextDocument& document, int position)
{
    return document.characterAt(position).isHighSurrogate() && document.characterAt(position + 1).isLowSurrogate()
        ? position + 2
        : position + 1;
}

int Before(const QTextDocument& document, int position)
{
    return position > 1 && document.characterAt(position - 1).isLowSurrogate()
            && document.characterAt(position - 2).isHighSurrogate()
        ? position - 2
        : position - 1;
}

QAccessibleInterface* Create(const QString&, QObject* object)
{
    auto* view = dynamic_cast<TextView*>(object);
    return view ? new TextViewAccessible(view) : nullptr;
}

}  // namespace

void InstallTextViewAccessible()
{
    static const bool installed = (QAccessible::installFactory(Create), true);
    (void)installed;
}

TextViewAccessible::TextViewAccessible(TextView* view) : QAccessibleWidget(view, QAccessible::EditableText) { }

TextView& TextViewAccessible::View() const
{
    return *static_cast<TextView*>(widget());
}

void* TextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    state.multiLine = true;
    state.selectableText = true;
    if (View().isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    return state;
}

QString TextViewAccessible::text(QAccessible::Text kind) const
{
    return kind == QAccessible::Value ? View().toPlainText() : QAccessibleWidget::text(kind);
}

void TextViewAccessible::setText(QAccessible::Text kind, const QString& text)
{
    if (kind == QAccessible::Value)
        replaceText(0, characterCount(), text);
    else
        QAccessibleWidget::setText(kind, text);
}

// The selection and the caret

void TextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = View().textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
}

int TextViewAccessible::selectionCount() const
{
    return View().textCursor().hasSelection() ? 1 : 0;
}

void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);  // the view has one selection
}

void TextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        setCursorPosition(cursorPosition());
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int count = characterCount();
    View().setTextCursor(
        CursorAt(*View().document(), std::clamp(startOffset, 0, count), std::clamp(endOffset, 0, count)));
}

int TextViewAccessible::cursorPosition() const
{
    return View().textCursor().position();
}

void TextViewAccessible::setCursorPosition(int position)
{
    setSelection(0, position, position);
}

// The text

int TextViewAccessible::characterCount() const
{
    return View().document()->characterCount() - 1;
}

QString TextViewAccessible::Read(int from, int to) const
{
    if (from >= to)
        return {};
    QString text = CursorAt(*View().document(), from, to).selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString TextViewAccessible::text(int startOffset, int endOffset) const
{
    const int count = characterCount();
    if (endOffset < 0 || endOffset > count)
        endOffset = count;  // -1: to the end
    return Read(std::clamp(startOffset, 0, endOffset), endOffset);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                             int* endOffset) const
{
    return Boundary(Side::Before, offset, boundaryType, startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                            int* endOffset) const
{
    return Boundary(Side::After, offset, boundaryType, startOffset, endOffset);
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const
{
    return Boundary(Side::At, offset, boundaryType, startOffset, endOffset);
}

QString TextViewAccessible::Boundary(Side side, int offset, QAccessible::TextBoundaryType type, int* start,
                                     int* end) const
{
    *start = *end = -1;
    const int count = characterCount();
    if (offset == -1)
        offset = count;  // the end, as Qt's helpers take it
    else if (offset == -2)
        offset = cursorPosition();  // the caret, as IAccessible2 names it
    if (offset < 0 || offset > count)
        return {};
    switch (type) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: return InSlice(side, offset, type, start, end);
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: break;
    case QAccessible::NoBoundary:
        if (side != Side::At)
            return {};
        *start = 0;
        *end = count;
        return Read(0, count);
    default: return {};
    }
    const bool lines = type == QAccessible::LineBoundary;
    const auto around = [&](int position) { return lines ? LineAround(position) : ParagraphAround(position); };
    std::pair<int, int> found = around(offset);
    if (side == Side::Before) {
        if (found.first == 0)
            return {};
        found = around(found.first - 1);
    } else if (side == Side::After) {
        const std::pair<int, int> next = around(found.second);
        if (next.first == found.first)
            return {};  // the last line
        found = next;
    }
    *start = found.first;
    *end = found.second;
    return Read(found.first, found.second);
}

QString TextViewAccessible::InSlice(Side side, int offset, QAccessible::TextBoundaryType type, int* start,
                                    int* end) const
{
    const QTextDocument& document = *View().document();
    const int count = characterCount();
    for (int around = kAround;; around *= 2) {
        const auto [from, to] = WholeCharactersAround(document, offset, around, 0, count);
        QString piece = Read(from, to);
        const int at = offset - from;
        if (side == Side::At && at == piece.size() && type != QAccessible::CharBoundary) {
            // At the end of a text whose last word or sentence ends there, Qt's helper looks for
            // the item's end past the end for ever: the item there is empty.
            QTextBoundaryFinder finder(
                type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence, piece);
            finder.setPosition(at);
            if (finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem)) {
                *start = *end = offset;
                return {};
            }
        }
        const Slice slice(std::move(piece));
        int sliceStart = -1;
        int sliceEnd = -1;
        QString text = side == Side::At ? slice.textAtOffset(at, type, &sliceStart, &sliceEnd)
            : side == Side::Before      ? slice.textBeforeOffset(at, type, &sliceStart, &sliceEnd)
                                        : slice.textAfterOffset(at, type, &sliceStart, &sliceEnd);
        const bool cutBefore = from > 0;
        const bool cutAfter = to < count;
        // Nothing found may lie beyond the cut; an answer near a cut may reach past it.
        const bool unsure = sliceStart < 0
            ? (side == Side::Before && cutBefore) || (side == Side::After && cutAfter)
            : (cutBefore && sliceStart < kNearCut) || (cutAfter && sliceEnd > to - from - kNearCut);
        if (unsure)
            continue;
        *start = sliceStart < 0 ? -1 : from + sliceStart;
        *end = sliceEnd < 0 ? -1 : from + sliceEnd;
        return text;
    }
}

std::pair<int, int> TextViewAccessible::LineAround(int position) const
{
    const QTextDocument& document = *View().document();
    const QTextBlock block = document.findBlock(position);
    ParagraphLayout& paragraph = View().Layout().Paragraph(block);
    const int line = paragraph.LineForPosition(position - block.position());
    const int start = block.position() + paragraph.LineStart(line);
    if (!paragraph.HasLine(line + 1))
        return {start, ParagraphAround(position).second};
    return {start, start + paragraph.LineLength(line)};
}

std::pair<int, int> TextViewAccessible::ParagraphAround(int position) const
{
    const QTextBlock block = View().document()->findBlock(position);
    // With its line break; the last one has none.
    return {block.position(), std::min(block.position() + block.length(), characterCount())};
}

// Places on the screen

QRect TextViewAccessible::characterRect(int offset) const
{
    QTextDocument& document = *View().document();
    if (offset < 0 || offset >= characterCount())
        return {};
    const QRect here = View().cursorRect(CursorAt(document, offset));
    const QRect next = View().cursorRect(CursorAt(document, After(document, offset)));
    QRect box;
    if (next.top() == here.top()) {
        box = QRect(std::min(here.left(), next.left()), here.top(), std::abs(next.left() - here.left()), here.height());
    } else {
        // The last character of its line: as wide as the font draws it; a line break not at all.
        const QString character = Read(offset, After(document, offset));
        const qreal width = character == u"\n" || character == QChar(QChar::LineSeparator)
            ? 0
            : QFontMetricsF(document.defaultFont(), View().viewport()).horizontalAdvance(character);
        box = QRect(here.left(), here.top(), qRound(width), here.height());
    }
    return box.translated(View().viewport()->mapToGlobal(QPoint(0, 0)));
}

int TextViewAccessible::offsetAtPoint(const QPoint& point) const
{
    QWidget& viewport = *View().viewport();
    const QPoint at = viewport.mapFromGlobal(point);
    if (!viewport.rect().contains(at))
        return -1;
    // The caret boundary nearest the point is after the character under it when the point is
    // on the character's right half, or on the next line after a wrapped line's last space.
    int position = View().cursorForPosition(at).position();
    if (position > 0) {
        const QRect caret = View().cursorRect(CursorAt(*View().document(), position));
        if (at.x() < caret.left() || at.y() < caret.top())
            position = Before(*View().document(), position);
    }
    return position;
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    QTextDocument& document = *View().document();
    const int count = characterCount();
    startIndex = std::clamp(startIndex, 0, count);
    endIndex = std::clamp(endIndex, startIndex, count);
    const QRect shown = View().viewport()->rect();
    if (shown.contains(View().cursorRect(CursorAt(document, startIndex)))
        && shown.contains(View().cursorRect(CursorAt(document, endIndex))))
        return;
    // The view scrolls by lines, as a plain text box does: the substring's first line goes to the top.
    const QTextBlock block = document.findBlock(startIndex);
    const int line = View().Layout().Paragraph(block).LineForPosition(startIndex - block.position());
    View().verticalScrollBar()->setValue(block.firstLineNumber() + line);
}

QString TextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One run without attributes over the whole text.
    const int count = characterCount();
    if (offset == -2)
        offset = cursorPosition();
    if (offset == -1)
        offset = count;
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = count;
    return {};
}

// Edits

void TextViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void TextViewAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    if (View().isReadOnly())
        return;
    const int count = characterCount();
    startOffset = std::clamp(startOffset, 0, count);
    endOffset = std::clamp(endOffset, startOffset, count);
    if (startOffset == endOffset && text.isEmpty())
        return;
    View().KeepOffered();
    QTextCursor cursor(View().document());
    cursor.beginEditBlock();
    cursor.setPosition(startOffset);
    cursor.setPosition(endOffset, QTextCursor::KeepAnchor);
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text);
    cursor.endEditBlock();
}

}  // namespace platform
