/*
 * Shows and edits plain text in a scroll area: a QTextDocument holds the text and its undo steps,
 * and a TextLayout gives each paragraph's lines. The scroll bar counts lines, not pixels. What is
 * on screen is found by walking Places (a paragraph, a line in it and that line's top in the
 * viewport) from the line at the scroll bar's value, and painting, hit testing and caret
 * rectangles share that walk. Keys, pastes and input methods edit through Replace, which groups
 * undo steps; the document's signal then reaches Changed. Clipboard offers read the document late,
 * so KeepOffered must run before the text changes.
 */
#include "platform/TextView.h"

#include "platform/DocumentText.h"
#include "platform/ParagraphLayout.h"
#include "platform/PlainTextData.h"
#include "platform/TextLayout.h"
#include "platform/TextViewAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

namespace platform {

namespace {

// Whether a key's text is typed into the box, as Qt's text boxes take it.
bool Typeable(const QKeyEvent& event)
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)  // joiners and direction marks
        return true;
    // Ctrl, with or without Shift, makes a shortcut and not text. Ctrl+Alt passes on to the test
    // of the character, since AltGr arrives as that pair on some platforms.
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // A tab is a control character and a surrogate is not printable by itself, so both need a case
    // of their own. A high surrogate counts only with its low half after it.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t'
        || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// How far around a position a word or a character boundary is looked for: the text that
// Qt's own layout would itemize whole is cut to this much on either side.
constexpr int kAround = 512;
// How often a selection held outside the box scrolls it by a line.
constexpr int kAutoScrollMs = 50;
// Past this many lines from the screen a caret's place is reckoned at the font's line height.
constexpr int kWalk = 2000;

QString AccelKey(QKeySequence::StandardKey key)
{
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
        || !QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return {};
    // QMenu shows what follows a tab in an action's text in the shortcut column. A key without a
    // binding, as UnknownKey is, gives an empty string, so the caller can append the result to any
    // label.
    const QKeySequence sequence(key);
    return sequence.isEmpty() ? QString() : u'\t' + sequence.toString(QKeySequence::NativeText);
}

}  // namespace

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent), document_(new QTextDocument(this))
{
    InstallTextViewAccessible();  // before anyone asks Qt for the box's interface, which Qt keeps
    // The layout goes in before the font is set and the first cursor is made: a document asked for
    // its layout while it has none makes Qt's default one. It gets the viewport, not the box,
    // because the lines fill the viewport's width.
    layout_ = new TextLayout(document_, *viewport());
    document_->setDocumentLayout(layout_);
    document_->setDefaultFont(font());
    cursor_ = QTextCursor(document_);
    layout_->linesChanged = [this] { UpdateScrollRange(); };
    connect(document_, &QTextDocument::contentsChange, this,
            [this](int from, int removed, int added) { Changed(from, removed, added); });
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // The bar's unit is a line, so one step scrolls by one line.
    verticalScrollBar()->setSingleStep(1);
}

TextView::~TextView()
{
    KeepOffered();  // the clipboard may outlive the box
    // The document and its layout go first, telling this object nothing.
    layout_->linesChanged = nullptr;
    layout_->changed = nullptr;
    // Left to QObject's destructor, the document would go as a child only after this class's
    // members are gone.
    delete document_;
}

QString TextView::toPlainText() const
{
    return document_->toPlainText();
}

void TextView::setPlainText(const QString& text)
{
    // An offered selection is known by its positions in the old text, so it has to be read before
    // that text is replaced.
    KeepOffered();
    // Turning undo off empties the undo stack and keeps the new text from being recorded, so undo
    // cannot bring back the text before it.
    document_->setUndoRedoEnabled(false);
    document_->setPlainText(text);
    document_->setUndoRedoEnabled(true);
    cursor_ = QTextCursor(document_);
    lastEdit_ = Edit::Other;
    goalX_ = -1;
    verticalScrollBar()->setValue(0);
    UpdateScrollRange();
    viewport()->update();
}

void TextView::setTextCursor(const QTextCursor& cursor)
{
    if (cursor.document() != document_)
        return;
    // Only the two positions are taken from the caller's cursor; cursor_ stays the box's own
    // object.
    SetCaret(cursor.anchor(), cursor.position());
    ensureCursorVisible();
}

void TextView::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode)
{
    MoveCaret(Moved(operation, cursor_.position()), mode == QTextCursor::KeepAnchor);
    ensureCursorVisible();
}

// Places

TextView::Place TextView::TopPlace() const
{
    const int value = verticalScrollBar()->value();
    QTextBlock block = document_->findBlockByLineNumber(value);
    if (!block.isValid())
        block = document_->lastBlock();
    int line = std::max(0, value - block.firstLineNumber());
    ParagraphLayout& paragraph = layout_->Paragraph(block);
    if (!paragraph.HasLine(line))
        line = paragraph.LineCount() - 1;
    // The margin above the text shows only when scrolled to the very start. At any other value the
    // top line begins at the viewport's upper edge.
    return {block, line, value == 0 ? layout_->Margin() : 0};
}

TextView::Place TextView::Next(const Place& place) const
{
    // Tops add up from the real height of each line, as heights may differ from line to line.
    // After the document's last line the result holds an invalid block, which callers must test
    // for before using the place.
    ParagraphLayout& paragraph = layout_->Paragraph(place.block);
    const qreal top = place.top + paragraph.LineHeight(place.line);
    if (paragraph.HasLine(place.line + 1))
        return {place.block, place.line + 1, top};
    return {place.block.next(), 0, top};
}

TextView::Place TextView::Previous(const Place& place) const
{
    if (place.line > 0) {
        // The height subtracted is that of the line above, not of the line left.
        ParagraphLayout& paragraph = layout_->Paragraph(place.block);
        return {place.block, place.line - 1, place.top - paragraph.LineHeight(place.line - 1)};
    }
    const QTextBlock block = place.block.previous();
    // Before the first line there is no place: the invalid block tells the caller to stop.
    if (!block.isValid())
        return {block, 0, place.top};
    // Entering a paragraph from below needs the number of its lines, so a long paragraph may cost
    // far more here than when it is entered from above.
    ParagraphLayout& paragraph = layout_->Paragraph(block);
    const int line = paragraph.LineCount() - 1;
    return {block, line, place.top - paragraph.LineHeight(line)};
}

qreal TextView::Height(const Place& place) const
{
    return layout_->Paragraph(place.block).LineHeight(place.line);
}

int TextView::LineOf(const QTextBlock& block, int position) const
{
    return layout_->Paragraph(block).LineForPosition(InLayout(block, position - block.position()));
}

bool TextView::Composing(const QTextBlock& block) const
{
    return !preedit_.isEmpty() && block == preeditBlock_;
}

int TextView::InLayout(const QTextBlock& block, int inBlock) const
{
    // With two characters composed at offset 3, offset 5 in the paragraph is 7 in its layout,
    // while 3 stays 3: the insertion point itself counts as before the composed text. Offsets
    // given to a ParagraphLayout go through here when text may be composed in it.
    return Composing(block) && inBlock > preeditAt_ ? inBlock + static_cast<int>(preedit_.size()) : inBlock;
}

int TextView::InBlock(const QTextBlock& block, int inLayout) const
{
    if (!Composing(block) || inLayout <= preeditAt_)
        return inLayout;
    // The way back from InLayout. With the same two characters at 3, layout offset 7 gives 5, and
    // offset 4, inside the composed text, gives max(3, 2) = 3, as the document has no position
    // there.
    return std::max(preeditAt_, inLayout - static_cast<int>(preedit_.size()));
}

void TextView::SetPreedit(const QString& text, int caret)
{
    // The text being composed goes into the caret paragraph's layout alone, not the
    // document, so that it shows in its place and pushes what follows aside.
    if (!preedit_.isEmpty() && preeditBlock_.isValid()) {
        // The layout may have been dropped and made again from the document's text since the
        // composed text went in, by a relayout for example. Its size tells: a paragraph of 10
        // characters with 2 composed must have 12, or the removal would take characters of the
        // text itself.
        ParagraphLayout& paragraph = layout_->Paragraph(preeditBlock_);
        if (paragraph.Size() == preeditBlock_.length() - 1 + preedit_.size())
            paragraph.Remove(preeditAt_, static_cast<int>(preedit_.size()));
    }
    preedit_ = text;
    // The caret is an offset within the composed text and comes from the input method, so it is
    // held to the text's length.
    preeditCaret_ = std::clamp(caret, 0, static_cast<int>(text.size()));
    if (text.isEmpty())
        return;
    // The place is taken from cursor_ as it stands now, so a caller that also edits the text must
    // do that first, as inputMethodEvent does.
    preeditBlock_ = cursor_.block();
    preeditAt_ = cursor_.position() - preeditBlock_.position();
    layout_->Paragraph(preeditBlock_).Insert(preeditAt_, text);
}

TextView::Place TextView::PlaceOf(int position) const
{
    const QTextBlock block = document_->findBlock(position);
    const int line = LineOf(block, position);
    // LineOf above may lay the paragraph out, which can change line counts and with them the
    // scroll range, so the top is read after it.
    const Place top = TopPlace();
    const int target = block.firstLineNumber() + line;
    const int from = top.block.firstLineNumber() + top.line;
    // Tells which way to walk from the top line. The top line itself counts as after, and the walk
    // then ends at its first test.
    const bool after = block.blockNumber() > top.block.blockNumber() || (block == top.block && line >= top.line);
    const qreal height = QFontMetricsF(document_->defaultFont(), viewport()).height();
    // Far from the screen the top is reckoned and not walked to, which would lay out the
    // paragraphs between. With a page of 30 lines the limit is 2 * 30 + 4 = 64 lines. Callers may
    // rely on such a top to tell which side of the viewport the line is on, not on its exact
    // pixel.
    if (std::abs(target - from) > 2 * std::max(1, verticalScrollBar()->pageStep()) + 4)
        return {block, line, top.top + (target - from) * height};
    Place place = top;
    for (int step = 0; step < kWalk && place.block.isValid(); ++step) {
        if (place.block == block && place.line == line)
            return place;
        const Place next = after ? Next(place) : Previous(place);
        if (!next.block.isValid())
            break;
        place = next;
    }
    // Reached when the walk ran off the text or took kWalk steps without meeting the line, which
    // can happen while line counts are still estimates.
    return {block, line, top.top + (target - from) * height};
}

int TextView::PositionAt(const QPointF& point) const
{
    Place place = TopPlace();
    // A point above the viewport is possible while a selection is dragged out of the box, so lines
    // above the top one are walked too. Past the first line the walk stops and the first line
    // answers.
    while (point.y() < place.top) {
        const Place previous = Previous(place);
        if (!previous.block.isValid())
            break;
        place = previous;
    }
    for (;;) {
        if (point.y() < place.top + Height(place))
            break;
        const Place next = Next(place);
        if (!next.block.isValid())
            return document_->characterCount() - 1;  // below the last line: the text's end
        place = next;
    }
    ParagraphLayout& paragraph = layout_->Paragraph(place.block);
    // XToCursor gives an offset in the layout, which InBlock clears of composed text before it
    // becomes a position in the document.
    return place.block.position()
        + InBlock(place.block, paragraph.XToCursor(place.line, point.x() - layout_->Margin()));
}

QRectF TextView::CaretRect(int position, bool caret) const
{
    const Place place = PlaceOf(position);
    ParagraphLayout& paragraph = layout_->Paragraph(place.block);
    int inLayout = InLayout(place.block, position - place.block.position());
    // With `caret` set, the rectangle is that of the box's own caret, which stands inside the
    // composed text. Without it, the position is taken as one in the document, before the composed
    // text.
    if (caret && Composing(place.block))
        inLayout += preeditCaret_;
    const qreal x = paragraph.CursorToX(place.line, inLayout);
    return QRectF(layout_->Margin() + x, place.top, 1, paragraph.LineHeight(place.line));
}

QRect TextView::cursorRect(const QTextCursor& cursor) const
{
    if (cursor.isNull() || cursor.document() != document_)
        return {};
    return CaretRect(cursor.position()).toRect();
}

QRect TextView::cursorRect() const
{
    return CaretRect(cursor_.position(), true).toRect();
}

QTextCursor TextView::cursorForPosition(const QPoint& pos) const
{
    QTextCursor cursor(document_);
    cursor.beginEditBlock();  // a cursor placed outside an edit block lays its paragraph out
    cursor.setPosition(PositionAt(pos));
    cursor.endEditBlock();
    return cursor;
}

// Scrolling

void TextView::UpdateScrollRange()
{
    // As QPlainTextEdit scrolls: by lines, the last one at the bottom when scrolled to the end.
    const qreal visible = viewport()->height() - layout_->Margin() - 1;
    const qreal fallback = QFontMetricsF(document_->defaultFont(), viewport()).height();
    int fromBottom = 0;
    qreal y = 0;
    for (QTextBlock block = document_->lastBlock(); block.isValid() && y <= visible; block = block.previous()) {
        // Longer paragraphs are not laid out here, as this runs at each change of the text or of
        // line counts; the font's line height stands in for theirs.
        const bool exact = block.length() <= 8192;
        // Making a layout may call linesChanged and so enter this method again. The layout is
        // stored before that call, so the inner run finds it and does not make it once more.
        ParagraphLayout* paragraph = exact ? &layout_->Paragraph(block) : nullptr;
        // Read after Paragraph, which corrects the count of a short paragraph as it makes its
        // layout.
        const int lines = block.lineCount();
        for (int line = lines - 1; line >= 0 && y <= visible; --line) {
            y += paragraph ? paragraph->LineHeight(line) : fallback;
            // A single line taller than the viewport still counts, so that the page step is not 0.
            if (y <= visible || fromBottom == 0)
                ++fromBottom;
        }
    }
    QScrollBar& bar = *verticalScrollBar();
    bar.setRange(0, std::max(0, document_->lineCount() - std::max(1, fromBottom)));
    bar.setPageStep(std::max(1, fromBottom));
}

void TextView::SetTop(const QTextBlock& block, int line)
{
    layout_->Reached(block);  // else the scroll range may stop short of the line
    verticalScrollBar()->setValue(block.firstLineNumber() + line);
}

void TextView::scrollContentsBy(int, int)
{
    // The distances are in lines and not pixels, and lines may differ in height, so the viewport
    // is redrawn and not shifted.
    viewport()->update();
}

void TextView::ensureCursorVisible()
{
    const int height = viewport()->height();
    const Place caret = PlaceOf(cursor_.position());
    // PlaceOf's top may be reckoned when the caret is far off, but it only decides which way to
    // scroll. The walk below starts from the caret's line and adds up real heights.
    if (caret.top + Height(caret) >= height) {
        // The caret's line becomes the last one that shows whole.
        Place top = caret;
        qreal used = Height(caret);
        for (;;) {
            // With a viewport of 100 pixels, a margin of 4 and lines of 16, the loop goes on while
            // the sum stays within 96: five lines above the caret's, which becomes the sixth.
            const Place previous = Previous(top);
            if (!previous.block.isValid() || used + Height(previous) > height - layout_->Margin())
                break;
            used += Height(previous);
            top = previous;
        }
        SetTop(top.block, top.line);
    } else if (caret.top < 0) {
        SetTop(caret.block, caret.line);
    }
}

// The caret

void TextView::SetCaret(int anchor, int position)
{
    // characterCount includes the separator that ends the last paragraph: "abc" counts 4, so the
    // last place for a caret is 3, and an empty document has only 0.
    const int end = document_->characterCount() - 1;
    anchor = std::clamp(anchor, 0, end);
    position = std::clamp(position, 0, end);
    if (anchor == cursor_.anchor() && position == cursor_.position())
        return;
    // In an edit block, as a cursor placed outside one lays its whole paragraph out.
    cursor_.beginEditBlock();
    // The first call moves anchor and caret together, and the second leaves the anchor behind. In
    // the other order the selection would be lost.
    cursor_.setPosition(anchor);
    cursor_.setPosition(position, QTextCursor::KeepAnchor);
    cursor_.endEditBlock();
    RestartBlink();
    viewport()->update();
    // Has the input method ask again where the caret is, so that its window can follow.
    updateMicroFocus();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, position);
        QAccessible::updateAccessibility(&event);
    }
}

void TextView::MoveCaret(int position, bool keepAnchor)
{
    SetCaret(keepAnchor ? cursor_.anchor() : position, position);
}

int TextView::WordOrCharacter(int position, bool forward, bool word) const
{
    // Qt's own answer, from a layout of the text around the position alone.
    const QTextBlock block = document_->findBlock(position);
    const int start = block.position();
    const int end = start + block.length() - 1;
    // At a paragraph's end, a step by word or by character alike crosses just the separator to the
    // next paragraph's start. At the document's end the position comes back unchanged, which
    // callers may take as nowhere to go.
    if (forward && position >= end)
        return block.next().isValid() ? position + 1 : position;
    if (!forward && position <= start)
        return block.previous().isValid() ? position - 1 : position;
    // `from` is the document position of the piece's first character, so offsets in the small
    // layout turn into positions by adding it. A step cannot leave the piece: a word that runs on
    // past it is crossed in several steps.
    const auto [from, to] = WholeCharactersAround(*document_, position, kAround, start, end);
    QTextLayout layout(DocumentText(*document_, from, to), document_->defaultFont(), viewport());
    const QTextLayout::CursorMode mode = word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    const int at = position - from;
    return from + (forward ? layout.nextCursorPosition(at, mode) : layout.previousCursorPosition(at, mode));
}

int TextView::LineEdge(int position, bool end)
{
    const QTextBlock block = document_->findBlock(position);
    ParagraphLayout& paragraph = layout_->Paragraph(block);
    const int line = paragraph.LineForPosition(position - block.position());
    const int start = paragraph.LineStart(line);
    if (!end)
        return block.position() + start;
    // For "hello world" wrapped after the space, the first line starts at 0 and has 6 characters,
    // so the edge is 6, which is also the start of the next line; stepping back over the space
    // gives 5. A paragraph's last line has no line after it and keeps its trailing space, and edge
    // > start keeps At from being asked about an empty line.
    int edge = start + paragraph.LineLength(line);
    // Before the space that ends a wrapped line, as Qt puts it.
    if (paragraph.HasLine(line + 1) && edge > start && paragraph.At(edge - 1).isSpace())
        --edge;
    return block.position() + edge;
}

int TextView::VerticalMove(int position, int lines)
{
    const QTextBlock block = document_->findBlock(position);
    ParagraphLayout& paragraph = layout_->Paragraph(block);
    int line = paragraph.LineForPosition(position - block.position());
    // The x the caret aims for is set at the first of several vertical moves and kept for the
    // rest. A caret at 120 that passes a line only 40 wide lands at that line's end, then returns
    // to 120 on the next long one. Below 0 means not set; edits, clicks and horizontal moves reset
    // it.
    if (goalX_ < 0)
        goalX_ = paragraph.CursorToX(line, position - block.position());
    // Only the block and line are used in this walk, so the top may be 0.
    Place place {block, line, 0};
    for (int step = 0; step < std::abs(lines); ++step) {
        const Place moved = lines > 0 ? Next(place) : Previous(place);
        if (!moved.block.isValid())
            break;
        place = moved;
    }
    // No line to go to: the position must come back as it was, and not be moved along the line to
    // goalX_. The page keys take an unchanged position as the sign that the text's edge is
    // reached.
    if (place.block == block && place.line == line)
        return position;
    return place.block.position() + layout_->Paragraph(place.block).XToCursor(place.line, goalX_);
}

int TextView::Moved(QTextCursor::MoveOperation operation, int position)
{
    // Left and Right go by what is seen: in a right-to-left paragraph Right moves towards the
    // paragraph's start. NextCharacter, NextWord and their opposites follow the order of the text
    // and ignore the direction.
    const bool rightToLeft = document_->findBlock(position).textDirection() == Qt::RightToLeft;
    const bool vertical = operation == QTextCursor::Up || operation == QTextCursor::Down;
    if (!vertical)
        goalX_ = -1;
    switch (operation) {
    case QTextCursor::Start: return 0;
    case QTextCursor::End: return document_->characterCount() - 1;
    case QTextCursor::StartOfBlock: return document_->findBlock(position).position();
    case QTextCursor::EndOfBlock: {
        const QTextBlock block = document_->findBlock(position);
        // A block's length counts its separator, so the last place in it is one less.
        return block.position() + block.length() - 1;
    }
    case QTextCursor::StartOfLine: return LineEdge(position, false);
    case QTextCursor::EndOfLine: return LineEdge(position, true);
    case QTextCursor::Up: return VerticalMove(position, -1);
    case QTextCursor::Down: return VerticalMove(position, 1);
    case QTextCursor::NextCharacter: return WordOrCharacter(position, true, false);
    case QTextCursor::PreviousCharacter: return WordOrCharacter(position, false, false);
    case QTextCursor::Left:
    case QTextCursor::Right: {
        const bool forward = (operation == QTextCursor::Right) != rightToLeft;
        return WordOrCharacter(position, forward, false);
    }
    case QTextCursor::NextWord: return WordOrCharacter(position, true, true);
    case QTextCursor::PreviousWord: return WordOrCharacter(position, false, true);
    case QTextCursor::WordLeft:
    case QTextCursor::WordRight: {
        const bool forward = (operation == QTextCursor::WordRight) != rightToLeft;
        return WordOrCharacter(position, forward, true);
    }
    case QTextCursor::NextBlock: {
        const QTextBlock next = document_->findBlock(position).next();
        return next.isValid() ? next.position() : position;
    }
    case QTextCursor::PreviousBlock: {
        const QTextBlock previous = document_->findBlock(position).previous();
        return previous.isValid() ? previous.position() : position;
    }
    // Operations not listed leave the caret where it is.
    default: return position;
    }
}

// Editing

void TextView::Replace(int from, int to, const QString& text, Edit kind)
{
    if (readOnly_)
        return;
    // Typing, like Qt's, is one step to undo until the caret leaves where the last key put it.
    const bool join = kind != Edit::Other && kind == lastEdit_ && document_->isUndoAvailable()
        && (kind == Edit::Backspace ? to : from) == lastEditEnd_;
    // Must come before the edit: offers made by copy or by selecting read the document when asked,
    // and their positions are about to shift.
    KeepOffered();
    replacing_ = true;
    // An edit joins when it starts where the last of its kind left the caret. Typing "a" at 0 ends
    // at 1, and "b" typed at 1 joins it. Backspace from 5 removes 4 to 5 and ends at 4; the next
    // removes 3 to 4, so its `to` is compared instead. Edit::Other does not join.
    if (join)
        cursor_.joinPreviousEditBlock();
    else
        cursor_.beginEditBlock();
    // Selecting the span and replacing it within one edit block makes removal and insertion a
    // single undo step, and leaves the caret after the new text.
    cursor_.setPosition(from);
    cursor_.setPosition(to, QTextCursor::KeepAnchor);
    if (text.isEmpty())
        cursor_.removeSelectedText();
    else
        cursor_.insertText(text);
    cursor_.endEditBlock();
    replacing_ = false;
    lastEdit_ = kind;
    // For the next call's test of whether it carries on from here.
    lastEditEnd_ = cursor_.position();
    goalX_ = -1;
    RestartBlink();
    ensureCursorVisible();
    updateMicroFocus();
}

void TextView::insertPlainText(const QString& text)
{
    Replace(cursor_.selectionStart(), cursor_.selectionEnd(), text, Edit::Other);
}

void TextView::DeleteSelection()
{
    if (cursor_.hasSelection())
        Replace(cursor_.selectionStart(), cursor_.selectionEnd(), {}, Edit::Other);
}

void TextView::Changed(int from, int removed, int added)
{
    if (QAccessible::isActive()) {
        // Qt's plain text box sends spaces for the removed text, which it no longer has.
        const QString inserted
            = DocumentText(*document_, from, std::min(from + added, document_->characterCount() - 1));
        // A change that both removes and adds, such as typing over a selection, is told as one
        // update, not as a removal and an insertion.
        if (removed == 0) {
            QAccessibleTextInsertEvent event(this, from, inserted);
            QAccessible::updateAccessibility(&event);
        } else if (added == 0) {
            QAccessibleTextRemoveEvent event(this, from, QString(removed, u' '));
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(this, from, QString(removed, u' '), inserted);
            QAccessible::updateAccessibility(&event);
        }
    }
    // UndoOrRedo reads this to put the caret where the step's change ends.
    changedTo_ = from + added;
    if (!replacing_)  // an edit from elsewhere: the next key is a step of its own
        lastEdit_ = Edit::Other;
    UpdateScrollRange();
    viewport()->update();
}

void TextView::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    // Without the attribute Qt sends no input method events, so nothing can be composed in a
    // read-only box.
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    viewport()->update();
}

void TextView::undo()
{
    UndoOrRedo(&QTextDocument::undo);
}

void TextView::redo()
{
    UndoOrRedo(&QTextDocument::redo);
}

void TextView::UndoOrRedo(void (QTextDocument::*step)())
{
    // The caret goes where the step's change ends, as Qt's undo puts it, without a cursor of
    // Qt's, which would lay out the paragraph.
    changedTo_ = -1;
    KeepOffered();
    (document_->*step)();
    // A key typed after an undo or redo must not join the step before it.
    lastEdit_ = Edit::Other;
    // Still -1 when there was no step to take: the caret then stays. Otherwise the position may
    // lie past the text's end, which SetCaret clamps.
    if (changedTo_ >= 0)
        SetCaret(changedTo_, changedTo_);
    ensureCursorVisible();
}

void TextView::copy()
{
    // Without a selection the clipboard keeps what it has. The clipboard takes ownership of the
    // data; offeredClipboard_ merely watches it.
    if (cursor_.hasSelection())
        QGuiApplication::clipboard()->setMimeData(OfferSelection(offeredClipboard_));
}

void TextView::cut()
{
    if (readOnly_ || !cursor_.hasSelection())
        return;
    // Copying only offers the span. The text is fetched when DeleteSelection reaches KeepOffered
    // in Replace, just before it is removed, so this order is needed.
    copy();
    DeleteSelection();
}

void TextView::paste()
{
    if (readOnly_)
        return;
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard))
        insertFromMimeData(data);
}

void TextView::selectAll()
{
    SetCaret(0, document_->characterCount() - 1);
    SelectionToPrimary();
}

void TextView::SelectionToPrimary()
{
    QClipboard& clipboard = *QGuiApplication::clipboard();
    // Only some platforms, X11 among them, have a primary selection.
    if (cursor_.hasSelection() && clipboard.supportsSelection())
        clipboard.setMimeData(OfferSelection(offeredPrimary_), QClipboard::Selection);
}

QMimeData* TextView::OfferSelection(QPointer<PlainTextData>& offered)
{
    // Another program asks for the selection, if it ever does, long after the box made it: a
    // selection of all of 100 MiB would take half a second to read out here.
    const int start = cursor_.selectionStart();
    const int end = cursor_.selectionEnd();
    // Captures positions and no text. The guarded pointer is needed because the clipboard may hold
    // the data longer than the box lives.
    auto* data = new PlainTextData([view = QPointer<const TextView>(this), start, end] {
        if (!view)
            return QString();
        // Every change calls KeepOffered first; should one not, the span still lies in the text.
        const int last = view->document_->characterCount() - 1;
        return view->SelectionText(std::min(start, last), std::min(end, last));
    });
    // A QPointer turns null when the clipboard deletes the data, so KeepOffered does not touch an
    // offer that has been replaced.
    offered = data;
    return data;
}

void TextView::KeepOffered() const
{
    // Both offers must take their text while their positions still fit the document. Dropping the
    // pointers afterwards means that the next edits have nothing to fetch, until something is
    // offered again.
    for (QPointer<PlainTextData>* offered : {&offeredClipboard_, &offeredPrimary_}) {
        if (*offered)
            (*offered)->Keep();
        *offered = nullptr;
    }
}

QMimeData* TextView::createMimeDataFromSelection() const
{
    // Unlike copy, this reads the text at once, so a drag's data does not depend on later edits.
    return new PlainTextData(SelectionText(cursor_.selectionStart(), cursor_.selectionEnd()));
}

QString TextView::SelectionText(int start, int end) const
{
    // A classic edit box offers its selection as text only. The document's text comes whole
    // faster than piece by piece, so that a selection of most of many lines is cut out of that.
    QString text;
    // Taken when the selection is at least an eighth of the document: 1000 characters out of 8000
    // give 1000 * 8 >= 8000. The product is reckoned in 64 bits, as it could overflow an int in a
    // large text.
    if (qint64(end - start) * 8 >= document_->characterCount()) {
        text = document_->toRawText();
        // The tail goes first: removing the front before it would shift `end`.
        text.truncate(end);
        text.remove(0, start);
    } else {
        text = DocumentText(*document_, start, end);
    }
    // The line breaks and spaces as Qt's plain text of a document has them.
    for (QChar& c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0:
        case 0xFDD1: c = u'\n'; break;
        case QChar::Nbsp: c = u' '; break;
        default: break;
        }
    }
    return text;
}

bool TextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void TextView::insertFromMimeData(const QMimeData* source)
{
    if (source && !readOnly_)
        insertPlainText(source->text());
}

QMenu* TextView::createStandardContextMenu(const QPoint&)
{
    // The texts and shortcuts of Qt's own menu for a plain text box, in its translations.
    const auto tr = [](const char* text) { return QCoreApplication::translate("QWidgetTextControl", text); };
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, QKeySequence::StandardKey key, const char* name, auto slot, bool enabled) {
        QAction* action = menu->addAction(tr(text) + AccelKey(key), this, slot);
        action->setEnabled(enabled);
        action->setObjectName(QLatin1String(name));
        action->setIcon(QIcon::fromTheme(QLatin1String(name)));
    };
    const bool selection = cursor_.hasSelection();
    // A read-only box offers just Copy and Select All.
    if (!readOnly_) {
        add(
            "&Undo", QKeySequence::Undo, "edit-undo", [this] { undo(); }, document_->isUndoAvailable());
        add(
            "&Redo", QKeySequence::Redo, "edit-redo", [this] { redo(); }, document_->isRedoAvailable());
        menu->addSeparator();
        add(
            "Cu&t", QKeySequence::Cut, "edit-cut", [this] { cut(); }, selection);
    }
    add(
        "&Copy", QKeySequence::Copy, "edit-copy", [this] { copy(); }, selection);
    if (!readOnly_) {
        const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
        add(
            "&Paste", QKeySequence::Paste, "edit-paste", [this] { paste(); }, clip && canInsertFromMimeData(clip));
        add(
            "Delete", QKeySequence::UnknownKey, "edit-delete", [this] { DeleteSelection(); }, selection);
    }
    menu->addSeparator();
    add(
        "Select All", QKeySequence::SelectAll, "select-all", [this] { selectAll(); }, !document_->isEmpty());
    return menu;
}

// Events

bool TextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys are the box's, not the window's shortcuts'.
        auto* key = static_cast<QKeyEvent*>(event);
        static constexpr QKeySequence::StandardKey kOwn[] = {
            QKeySequence::Copy,
            QKeySequence::Paste,
            QKeySequence::Cut,
            QKeySequence::Redo,
            QKeySequence::Undo,
            QKeySequence::SelectAll,
            QKeySequence::Delete,
            QKeySequence::MoveToNextWord,
            QKeySequence::MoveToPreviousWord,
            QKeySequence::SelectNextWord,
            QKeySequence::SelectPreviousWord,
            QKeySequence::DeleteEndOfWord,
            QKeySequence::DeleteStartOfWord,
            QKeySequence::MoveToStartOfDocument,
            QKeySequence::MoveToEndOfDocument,
            QKeySequence::SelectStartOfDocument,
            QKeySequence::SelectEndOfDocument,
        };
        // Accepting a ShortcutOverride makes Qt send the key on as an ordinary key press and not
        // trigger a shortcut. Printable keys without Ctrl or Alt are claimed too, so that a
        // window's shortcut on a bare letter does not swallow typing.
        const bool own = std::any_of(std::begin(kOwn), std::end(kOwn), [key](auto k) { return key->matches(k); })
            || (!key->text().isEmpty() && key->text().at(0).isPrint()
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
        if (own) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRectF clip = event->rect();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QPalette& colours = palette();
    painter.setPen(colours.color(group, QPalette::Text));
    QTextCharFormat selected;
    selected.setBackground(colours.brush(group, QPalette::Highlight));
    selected.setForeground(colours.brush(group, QPalette::HighlightedText));
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    const int selectionStart = cursor_.selectionStart();
    const int selectionEnd = cursor_.selectionEnd();
    const int caret = cursor_.position();
    const bool drawCaret = hasFocus() && caretShown_ && !readOnly_;
    const qreal margin = layout_->Margin();
    const int height = viewport()->height();
    // The lines in the clip, a paragraph's drawn together.
    struct Run
    {
        QTextBlock block;
        int line = 0;
        int count = 0;
        qreal top = 0;
    };
    // Draws one run, then the caret and the drop mark where they fall on its lines. Since they are
    // drawn with the run, they lie over its text and selection.
    const auto draw = [&](const Run& run) {
        const QTextBlock& block = run.block;
        ParagraphLayout& paragraph = layout_->Paragraph(block);
        const int blockStart = block.position();
        QList<QTextLayout::FormatRange> ranges;
        // The block's length includes its separator, so a selection that covers only the line
        // break still touches the paragraph. Ranges are offsets in the layout, counted from the
        // paragraph's start and not from the run's first line.
        if (selectionStart < blockStart + block.length() && selectionEnd > blockStart) {
            const int from = InLayout(block, std::max(selectionStart - blockStart, 0));
            ranges.append({from, InLayout(block, selectionEnd - blockStart) - from, selected});
        }
        if (Composing(block))  // underlined, as Qt draws the text being composed
            ranges.append({preeditAt_, static_cast<int>(preedit_.size()), underlined});
        paragraph.DrawLines(run.line, run.count, painter, QPointF(margin, run.top), ranges, clip);
        // The line of `position` in the block, when it is one of the run's, and its top.
        const auto lineOf = [&](int position, int inLayout) -> std::optional<std::pair<int, qreal>> {
            if (position < blockStart || position >= blockStart + block.length())
                return std::nullopt;
            const int line = paragraph.LineForPosition(inLayout);
            if (line < run.line || line >= run.line + run.count)
                return std::nullopt;
            return std::pair(line, run.top + paragraph.LineY(line) - paragraph.LineY(run.line));
        };
        // The box's caret stands within the composed text, at preeditCaret_ past the insertion
        // point, and not at the document position alone.
        const int caretInLayout = InLayout(block, caret - blockStart) + (Composing(block) ? preeditCaret_ : 0);
        if (const auto at = drawCaret ? lineOf(caret, caretInLayout) : std::nullopt) {
            // Inverted, as Qt's text boxes draw it, so that it shows on any background.
            const auto [line, top] = *at;
            const qreal x = margin + paragraph.CursorToX(line, caretInLayout);
            const QFontMetricsF metrics(document_->defaultFont(), viewport());
            // Inverting works on what is already painted, so this has to follow DrawLines, and the
            // normal mode must be set again for what is drawn next.
            painter.setCompositionMode(QPainter::RasterOp_NotDestination);
            painter.fillRect(
                QRectF(x, top, 1, std::min(paragraph.LineHeight(line), metrics.ascent() + metrics.descent())),
                colours.brush(group, QPalette::Text));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        // Negative while nothing is dragged over the box.
        if (dropCaret_ >= 0) {
            const int dropIn = InLayout(block, dropCaret_ - blockStart);
            if (const auto at = lineOf(dropCaret_, dropIn)) {
                const auto [line, top] = *at;
                painter.fillRect(QRectF(margin + paragraph.CursorToX(line, dropIn), top, 1, paragraph.LineHeight(line)),
                                 colours.brush(group, QPalette::Text));
            }
        }
    };
    Run run;
    // Places are walked from the top line even when the clip lies lower down, since a line's top
    // is known only from the lines above it.
    for (Place place = TopPlace(); place.block.isValid() && place.top < height; place = Next(place)) {
        const qreal lineHeight = layout_->Paragraph(place.block).LineHeight(place.line);
        if (place.top + lineHeight < clip.top() || place.top > clip.bottom())
            continue;
        if (run.count > 0 && (run.block != place.block || run.line + run.count != place.line)) {
            draw(run);
            run.count = 0;
        }
        if (run.count == 0)
            run = {place.block, place.line, 0, place.top};
        ++run.count;
    }
    // The last run has no following line to end it.
    if (run.count > 0)
        draw(run);
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Lines break at the viewport's width, so the old ones no longer hold. The range is reckoned
    // after that, from the new lines.
    layout_->Relayout();
    UpdateScrollRange();
}

void TextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The document's default font is what the layouts and the line heights here are made from,
        // so it has to change before the relayout.
        document_->setDefaultFont(font());
        layout_->Relayout();
        UpdateScrollRange();
    }
    viewport()->update();
}

bool TextView::StandardKey(QKeyEvent* event)
{
    struct Move
    {
        QKeySequence::StandardKey key;
        QTextCursor::MoveOperation operation;
        bool select;
    };
    static constexpr Move kMoves[] = {
        {QKeySequence::MoveToNextChar, QTextCursor::Right, false},
        {QKeySequence::MoveToPreviousChar, QTextCursor::Left, false},
        {QKeySequence::SelectNextChar, QTextCursor::Right, true},
        {QKeySequence::SelectPreviousChar, QTextCursor::Left, true},
        {QKeySequence::MoveToNextWord, QTextCursor::WordRight, false},
        {QKeySequence::MoveToPreviousWord, QTextCursor::WordLeft, false},
        {QKeySequence::SelectNextWord, QTextCursor::WordRight, true},
        {QKeySequence::SelectPreviousWord, QTextCursor::WordLeft, true},
        {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, false},
        {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, false},
        {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, true},
        {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, true},
        {QKeySequence::MoveToStartOfBlock, QTextCursor::StartOfBlock, false},
        {QKeySequence::MoveToEndOfBlock, QTextCursor::EndOfBlock, false},
        {QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock, true},
        {QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock, true},
        {QKeySequence::MoveToStartOfDocument, QTextCursor::Start, false},
        {QKeySequence::MoveToEndOfDocument, QTextCursor::End, false},
        {QKeySequence::SelectStartOfDocument, QTextCursor::Start, true},
        {QKeySequence::SelectEndOfDocument, QTextCursor::End, true},
        {QKeySequence::MoveToNextLine, QTextCursor::Down, false},
        {QKeySequence::MoveToPreviousLine, QTextCursor::Up, false},
        {QKeySequence::SelectNextLine, QTextCursor::Down, true},
        {QKeySequence::SelectPreviousLine, QTextCursor::Up, true},
    };
    // Returns true once a key was dealt with, even if the caret could not move. Moves are tried
    // first and work in a read-only box too.
    for (const Move& move : kMoves) {
        if (!event->matches(move.key))
            continue;
        const int position = cursor_.position();
        int target;
        if (!move.select && cursor_.hasSelection()
            && (move.operation == QTextCursor::Left || move.operation == QTextCursor::Right)) {
            // An arrow without Shift ends the selection at its edge on that side.
            const bool rightToLeft = document_->findBlock(position).textDirection() == Qt::RightToLeft;
            // As in Moved, the side follows the paragraph's direction: Right goes to the
            // selection's end in left-to-right text and to its start in right-to-left text.
            target = (move.operation == QTextCursor::Right) != rightToLeft ? cursor_.selectionEnd()
                                                                           : cursor_.selectionStart();
            goalX_ = -1;
        } else {
            target = Moved(move.operation, position);
        }
        MoveCaret(target, move.select);
        ensureCursorVisible();
        if (move.select)
            SelectionToPrimary();
        return true;
    }
    const bool pageDown = event->matches(QKeySequence::MoveToNextPage) || event->matches(QKeySequence::SelectNextPage);
    const bool pageUp
        = event->matches(QKeySequence::MoveToPreviousPage) || event->matches(QKeySequence::SelectPreviousPage);
    if (pageDown || pageUp) {
        const bool select
            = event->matches(QKeySequence::SelectNextPage) || event->matches(QKeySequence::SelectPreviousPage);
        const int lines = std::max(1, verticalScrollBar()->pageStep());
        QScrollBar& bar = *verticalScrollBar();
        const int before = bar.value();
        // The bar clamps the value, so the caret moves by the lines really scrolled and keeps its
        // place on screen. With a page of 30, a value of 10 and a maximum of 25, the view scrolls
        // 15 lines and so does the caret. When nothing scrolls, the caret still goes one line.
        bar.setValue(before + (pageDown ? lines : -lines));
        const int scrolled = std::abs(bar.value() - before);
        const int position = cursor_.position();
        int target = VerticalMove(position, pageDown ? std::max(scrolled, 1) : -std::max(scrolled, 1));
        // Already on the first or last line: the key then takes the caret to the very start or end
        // of the text.
        if (target == position)
            target = pageDown ? document_->characterCount() - 1 : 0;
        MoveCaret(target, select);
        ensureCursorVisible();
        if (select)
            SelectionToPrimary();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    // Below are only keys that change the text. Returning false lets keyPressEvent ignore them, so
    // they go on to the parent widget.
    if (readOnly_)
        return false;
    if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Delete)) {
        // Without a selection the character after the caret goes. At the text's end both positions
        // are the same and nothing is removed.
        if (cursor_.hasSelection())
            DeleteSelection();
        else
            Replace(cursor_.position(), WordOrCharacter(cursor_.position(), true, false), {}, Edit::Delete);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        // Makes the rest of the word the selection, then removes it; at the text's end nothing
        // gets selected and DeleteSelection does nothing.
        if (!cursor_.hasSelection())
            MoveCaret(Moved(QTextCursor::NextWord, cursor_.position()), true);
        DeleteSelection();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        if (!cursor_.hasSelection())
            MoveCaret(Moved(QTextCursor::PreviousWord, cursor_.position()), true);
        DeleteSelection();
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        const QTextBlock block = cursor_.block();
        const int end = block.position() + block.length() - 1;
        // Deletes up to the paragraph's end, not that of a wrapped line. In "hello" at 0, a caret
        // at 2 removes 2 to 5; at 5 it removes the separator, 5 to 6, and joins the next paragraph
        // on. The std::min keeps the document's last separator out.
        Replace(cursor_.position(),
                cursor_.position() == end ? std::min(end + 1, document_->characterCount() - 1) : end, {}, Edit::Other);
    } else if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        // A newline starts a new paragraph in the document, while the line separator below breaks
        // the line within the same one.
        insertPlainText(QStringLiteral("\n"));
    } else if (event->matches(QKeySequence::InsertLineSeparator)) {
        insertPlainText(QString(QChar::LineSeparator));
    } else {
        return false;
    }
    return true;
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    if (StandardKey(event)) {
        event->accept();
        return;
    }
    if (!readOnly_ && event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        if (cursor_.hasSelection()) {
            DeleteSelection();
        } else if (const int caret = cursor_.position(); caret > 0) {
            // One character back, a pair of surrogates whole, as Qt takes it.
            int from = caret - 1;
            // This goes by code points, not by what looks like one character: of an "e" followed
            // by a combining accent, only the accent goes. Delete, through WordOrCharacter, takes
            // both.
            if (from > 0 && document_->characterAt(from).isLowSurrogate()
                && document_->characterAt(from - 1).isHighSurrogate())
                --from;
            Replace(from, caret, {}, Edit::Backspace);
        }
        event->accept();
        return;
    }
    if (!readOnly_ && Typeable(*event)) {
        const QString text = event->text();
        // Typing over a selection is an undo step of its own, as Edit::Other joins nothing before
        // it and nothing after it joins it.
        Replace(cursor_.selectionStart(), cursor_.selectionEnd(), text,
                cursor_.hasSelection() ? Edit::Other : Edit::Typed);
        event->accept();
        return;
    }
    event->ignore();
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const int position = PositionAt(at);
    if (event->button() == Qt::LeftButton) {
        // A press inside the selection may begin a drag, so the caret stays until the button is
        // released or the pointer moves far enough. With Shift held it extends the selection
        // instead.
        const bool inSelection = cursor_.hasSelection() && position >= cursor_.selectionStart()
            && position < cursor_.selectionEnd() && !(event->modifiers() & Qt::ShiftModifier);
        pressAt_ = at.toPoint();
        goalX_ = -1;
        // Qt reports the third press as an ordinary one. It counts as a triple click while the
        // timer started by the double click runs and the pointer is still near the same spot.
        if (tripleClick_.isActive()
            && (at.toPoint() - tripleAt_).manhattanLength() < QApplication::startDragDistance()) {
            // A third click selects the paragraph.
            const QTextBlock block = document_->findBlock(position);
            // The separator is taken along, so that deleting the selection removes the whole line.
            // The last paragraph has no line break to take.
            const int end
                = block.next().isValid() ? block.position() + block.length() : block.position() + block.length() - 1;
            SetCaret(block.position(), end);
            tripleClick_.stop();
            // Otherwise the slightest move before the release would shrink the selection to the
            // pointer.
            selecting_ = false;
            SelectionToPrimary();
        } else if (inSelection) {
            mayDrag_ = true;
        } else {
            MoveCaret(position, event->modifiers() & Qt::ShiftModifier);
            selecting_ = true;
            wordSelecting_ = false;
        }
        event->accept();
        return;
    }
    event->ignore();
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    if (mayDrag_) {
        // Small movements of the hand during a click must not start a drag.
        if ((at - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            mayDrag_ = false;
            StartDrag();
        }
        return;
    }
    if (!selecting_)
        return;
    // Held outside the box, the pointer goes on scrolling the selection, as in Qt's boxes.
    if (viewport()->rect().contains(at))
        autoScroll_.stop();
    else if (!autoScroll_.isActive())
        autoScroll_.start(kAutoScrollMs, this);
    // Kept for the timer, which goes on selecting while the pointer rests outside and no move
    // events come.
    pointer_ = at;
    SelectTo(at);
}

void TextView::SelectTo(QPoint at)
{
    const int position = PositionAt(at);
    if (wordSelecting_) {  // by whole words from the word first double-clicked
        const auto [start, end] = WordAt(position);
        // The word first double-clicked stays selected on either side. In "one two three" with
        // "two" at 4 to 7, a pointer at 10 selects from 4 to 13; a pointer at 1 puts the anchor at
        // 7 and the caret at 0.
        if (position >= wordAnchorTo_)
            SetCaret(wordAnchorFrom_, end);
        else
            SetCaret(wordAnchorTo_, start);
    } else {
        MoveCaret(position, true);
    }
    ensureCursorVisible();
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    const int position = PositionAt(event->position());
    if (event->button() == Qt::LeftButton) {
        autoScroll_.stop();
        // The press was in the selection and no drag came of it, so it was a plain click: the
        // selection ends and the caret goes there.
        if (mayDrag_) {
            mayDrag_ = false;
            SetCaret(position, position);
        }
        selecting_ = false;
        SelectionToPrimary();
    } else if (event->button() == Qt::MiddleButton && !readOnly_ && QGuiApplication::clipboard()->supportsSelection()) {
        // The caret is placed first, and the paste goes in there. Dropping the box's own selection
        // does not harm its primary offer, which holds positions of its own.
        SetCaret(position, position);
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection))
            insertFromMimeData(data);
    }
    event->accept();
}

std::pair<int, int> TextView::WordAt(int position) const
{
    const QTextBlock block = document_->findBlock(position);
    // Only the text near the position is searched, so a word that runs past the piece is cut at
    // the piece's edge.
    const auto [from, to]
        = WholeCharactersAround(*document_, position, kAround, block.position(), block.position() + block.length() - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, DocumentText(*document_, from, to));
    finder.setPosition(position - from);
    // At a word's first letter the previous boundary would be that of what precedes it, so the
    // position itself is the start. In "one two", position 5 gives 4 and 7.
    const bool atStart = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem);
    const qsizetype start = atStart ? position - from : finder.toPreviousBoundary();
    // Looking for the start may have moved the finder, so it is put back before the end is sought.
    finder.setPosition(position - from);
    const qsizetype end = finder.toNextBoundary();
    // A boundary of -1 means none was found, and the edge of the piece stands in.
    return {start < 0 ? from : from + static_cast<int>(start), end < 0 ? to : from + static_cast<int>(end)};
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int position = PositionAt(event->position());
    // Kept as the fixed word that SelectTo extends from if the pointer moves before the release.
    std::tie(wordAnchorFrom_, wordAnchorTo_) = WordAt(position);
    SetCaret(wordAnchorFrom_, wordAnchorTo_);
    wordSelecting_ = true;
    selecting_ = true;
    mayDrag_ = false;
    tripleAt_ = event->position().toPoint();
    // A third press within this time selects the paragraph, in mousePressEvent.
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    SelectionToPrimary();
    event->accept();
}

void TextView::StartDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
    const Qt::DropActions actions = readOnly_ ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
    // exec returns only after the drop, so a drop on this box has already run dropEvent by then.
    const Qt::DropAction action = drag->exec(actions, Qt::MoveAction);
    // The source removes moved text only if it went elsewhere. A move within the box was done by
    // dropEvent, removal included, and deleting again would take whatever is selected now.
    if (action == Qt::MoveAction && drag->target() != viewport() && drag->target() != this)
        DeleteSelection();
}

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    // popup returns at once, so the menu cannot be deleted here; it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (readOnly_ || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (readOnly_ || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    // paintEvent marks this place; leaving or dropping sets it back to -1.
    dropCaret_ = PositionAt(event->position());
    viewport()->update();
    event->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent*)
{
    dropCaret_ = -1;
    viewport()->update();
}

void TextView::dropEvent(QDropEvent* event)
{
    dropCaret_ = -1;
    viewport()->update();
    if (readOnly_ || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    int position = PositionAt(event->position());
    const bool move = event->dropAction() == Qt::MoveAction && event->source() == this;
    if (move && position >= cursor_.selectionStart() && position <= cursor_.selectionEnd()) {
        event->setDropAction(Qt::CopyAction);  // onto itself: nothing moves
        event->accept();
        return;
    }
    // The removal below goes straight through cursor_ and not through Replace, so the offers are
    // fetched here.
    KeepOffered();
    // The outer edit block makes taking the text out and putting it back one undo step, with the
    // one in Replace nested in it.
    cursor_.beginEditBlock();
    if (move) {
        const int start = cursor_.selectionStart();
        const int length = cursor_.selectionEnd() - start;
        cursor_.removeSelectedText();
        // Positions after the removed text move back by its length: with 2 to 5 moved to 9, the
        // text goes in at 6. A drop inside the selection has returned above, so a position past
        // its start lies past its end.
        if (position > start)
            position -= length;
    }
    cursor_.setPosition(position);
    insertFromMimeData(event->mimeData());
    cursor_.endEditBlock();
    lastEdit_ = Edit::Other;
    // Replace scrolled to the caret while the outer edit block was still open, before the document
    // had reported the change, so it is done again.
    ensureCursorVisible();
    event->acceptProposedAction();
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    viewport()->update();
}

void TextView::RestartBlink()
{
    // The caret shows at once after a move or an edit, so that it can be followed while keys
    // repeat. The flash time covers both shown and hidden, hence half of it for the timer; with a
    // time of 0 the caret stays on without blinking.
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void TextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        // Only the caret's surroundings are redrawn. The pixel more on either side covers the
        // rounding of its x to whole pixels.
        viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
        return;
    }
    if (event->timerId() == autoScroll_.timerId()) {
        QScrollBar& bar = *verticalScrollBar();
        // One line per tick, up or down by the side the pointer is on. Held out to the left or
        // right, it scrolls nothing and the selection just follows it.
        bar.setValue(bar.value() + (pointer_.y() < 0 ? -1 : pointer_.y() >= viewport()->height() ? 1 : 0));
        SelectTo(pointer_);
        return;
    }
    if (event->timerId() == tripleClick_.timerId()) {
        // Too late for a third click: the next press is an ordinary one.
        tripleClick_.stop();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    SetPreedit({}, 0);  // out of the layout before the text changes
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        int from = cursor_.selectionStart();
        int to = cursor_.selectionEnd();
        // The replaced span is counted from the caret, and not from the selection: with the caret
        // at 10, a start of -3 and a length of 3 replace 7 to 10. Both ends are held within the
        // text.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            from = std::max(0, cursor_.position() + event->replacementStart());
            to = std::min(document_->characterCount() - 1, from + event->replacementLength());
        }
        Replace(from, to, event->commitString(), Edit::Other);
    }
    const QString preedit = event->preeditString();
    // The caret goes after the composed text unless the event names another place.
    int preeditCaret = static_cast<int>(preedit.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preeditCaret = attribute.start;
        } else if (attribute.type == QInputMethodEvent::Selection && preedit.isEmpty()) {
            // The attribute counts from the start of the caret's paragraph, the same origin that
            // ImCursorPosition and ImSurroundingText use. It is followed only when nothing is
            // being composed.
            const int block = cursor_.block().position();
            SetCaret(block + attribute.start, block + attribute.start + attribute.length);
        }
    }
    if (!preedit.isEmpty() && cursor_.hasSelection())
        DeleteSelection();  // what is composed takes the selection's place, as typing would
    // Comes last, as it takes its place from the caret, which the commit and the deletion above
    // may have moved. An empty text leaves nothing composed.
    SetPreedit(preedit, preeditCaret);
    RestartBlink();
    viewport()->update();
    updateMicroFocus();
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QTextBlock block = cursor_.block();
    const int blockStart = block.position();
    switch (query) {
    case Qt::ImEnabled: return !readOnly_;
    case Qt::ImHints: return int(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImReadOnly: return readOnly_;
    case Qt::ImFont: return document_->defaultFont();
    case Qt::ImCursorRectangle: return QRectF(cursorRect());
    case Qt::ImAnchorRectangle: {
        QTextCursor anchor(cursor_);
        // As in cursorForPosition, the edit block keeps the move from laying the paragraph out.
        anchor.beginEditBlock();
        anchor.setPosition(cursor_.anchor());
        anchor.endEditBlock();
        return QRectF(cursorRect(anchor));
    }
    case Qt::ImCursorPosition: return cursor_.position() - blockStart;
    // The surrounding text is the caret's paragraph alone, so an anchor in another one is held to
    // its nearer end: with the paragraph at 20 and the anchor at 5, -15 becomes 0.
    case Qt::ImAnchorPosition: return std::clamp(cursor_.anchor() - blockStart, 0, block.length() - 1);
    case Qt::ImSurroundingText: return block.text();
    case Qt::ImCurrentSelection: return cursor_.selectedText();
    case Qt::ImMaximumTextLength: return QVariant();
    case Qt::ImTextBeforeCursor: {
        // As Qt answers: the caret's paragraph, and whole paragraphs before it up to 1024
        // characters.
        QString text = DocumentText(*document_, blockStart, cursor_.position());
        for (QTextBlock before = block.previous(); before.isValid() && text.size() < 1024; before = before.previous())
            text.prepend(before.text() + u'\n');
        return text;
    }
    case Qt::ImTextAfterCursor: {
        QString text = DocumentText(*document_, cursor_.position(), blockStart + block.length() - 1);
        // Paragraphs are added whole, so the result may run well past 1024 characters; the length
        // is tested only before the next one is added.
        for (QTextBlock after = block.next(); after.isValid() && text.size() < 1024; after = after.next())
            text += u'\n' + after.text();
        return text;
    }
    case Qt::ImAbsolutePosition: return cursor_.position();
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

}  // namespace platform
