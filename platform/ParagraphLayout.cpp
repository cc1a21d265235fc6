#include "platform/ParagraphLayout.h"

#include "platform/WordWrap.h"

#include <QTextBoundaryFinder>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace platform {

namespace {

// The text laid out at a time from a line start. A line longer than this takes a slice
// twice as long, and so on.
constexpr int kSlice = 2048;
// The first slice for a line asked about, which is most often near the last one found: an
// edit's line and the lines on screen.
constexpr int kNearSlice = 512;
// The lines ending this close to a slice's end are laid out again from the next slice: the
// break opportunities and the shaping just before the cut may depend on what follows it.
constexpr int kLookahead = 64;
// What the layout of one line for a caret query takes after the line, for the directions
// of the characters near its end.
constexpr int kQueryAfter = 256;
// How far from the line asked about the query layout puts the lines around it.
constexpr qreal kApart = 1e6;
// Lines a stored top stands for.
constexpr std::size_t kTopsBlock = 256;

// Where the paragraph's direction comes from and which it is: the first strong character
// outside isolates, as QString::isRightToLeft finds it; -1 when there is none.
template <class Text>
std::pair<int, bool> FirstStrong(const Text& text)
{
    int isolates = 0;
    const int size = text.Size();
    for (int i = 0; i < size; ++i) {
        const int at = i;
        char32_t c = text.At(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.At(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.At(i), text.At(i + 1));
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI: ++isolates; break;
        case QChar::DirPDI:
            if (isolates)
                --isolates;
            break;
        case QChar::DirL:
            if (!isolates)
                return {at, false};
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (!isolates)
                return {at, true};
            break;
        default: break;
        }
    }
    return {-1, false};
}

// Puts `count` values of `with` in place of v[from, to).
template <class T>
void Splice(std::vector<T>& v, std::size_t from, std::size_t to, const T* with, std::size_t count)
{
    const std::size_t common = std::min(to - from, count);
    std::copy(with, with + common, v.begin() + static_cast<std::ptrdiff_t>(from));
    if (count > common)
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(to), with + common, with + count);
    else
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(from + count), v.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

struct ParagraphLayout::Found
{
    std::vector<int> ends;  // each kept line's end, where the next one starts
    std::vector<int> heights;
};

ParagraphLayout::ParagraphLayout(const QString& text, const QFont& font, qreal width, const QPaintDevice* device)
    : text_(text), font_(device ? QFont(font, device) : font), width_(0)
{
    SetWidth(width);
}

ParagraphLayout::~ParagraphLayout() = default;

void ParagraphLayout::SetText(const QString& text)
{
    text_ = text;
    gapStart_ = 0;
    gapLength_ = 0;
    Forget();
}

void ParagraphLayout::SetWidth(qreal width)
{
    // QTextLine takes any width up to its own largest; a NaN would compare false everywhere.
    width_ = std::isnan(width) ? 0 : width;
    Forget();
}

void ParagraphLayout::SetFont(const QFont& font, const QPaintDevice* device)
{
    font_ = device ? QFont(font, device) : font;
    Forget();
}

QString ParagraphLayout::Text() const
{
    return Mid(0, Size());
}

QString ParagraphLayout::Mid(int from, int count) const
{
    const QStringView buffer(text_);
    if (from + count <= gapStart_)
        return buffer.mid(from, count).toString();
    if (from >= gapStart_)
        return buffer.mid(from + gapLength_, count).toString();
    QString slice;
    slice.reserve(count);
    slice += buffer.mid(from, gapStart_ - from);
    slice += buffer.mid(gapStart_ + gapLength_, from + count - gapStart_);
    return slice;
}

void ParagraphLayout::ReplaceText(int position, int removed, const QString& inserted)
{
    // The gap moves to the edit; typing in one place then moves no text, where a QString
    // would move its whole tail at every key.
    QChar* data = text_.data();
    if (position < gapStart_)
        std::copy_backward(data + position, data + gapStart_, data + gapStart_ + gapLength_);
    else if (position > gapStart_)
        std::copy(data + gapStart_ + gapLength_, data + position + gapLength_, data + gapStart_);
    gapStart_ = position;
    gapLength_ += removed;
    const int added = static_cast<int>(inserted.size());
    if (added > gapLength_) {
        const int size = Size();
        const qint64 room = qint64(INT_MAX) - size - added;  // positions are ints
        const int gap = added + static_cast<int>(std::min<qint64>(std::clamp(size / 16, 4096, 1 << 24), room));
        QString grown(static_cast<qsizetype>(size) + gap, Qt::Uninitialized);
        std::copy(text_.constData(), text_.constData() + gapStart_, grown.data());
        std::copy(text_.constData() + gapStart_ + gapLength_, text_.constData() + text_.size(),
                  grown.data() + gapStart_ + gap);
        text_ = std::move(grown);
        gapLength_ = gap;
    }
    std::copy(inserted.constData(), inserted.constData() + added, text_.data() + gapStart_);
    gapStart_ += added;
    gapLength_ -= added;
}

void ParagraphLayout::Forget()
{
    MakeOption();
    starts_.assign(1, 0);
    heights_.assign(1, 0);
    open_.assign(1, Open {0, 0});
    blockTops_.assign(1, 0);
    topsKnown_ = 1;
    query_ = {};
    drawn_ = {};
}

void ParagraphLayout::MakeOption()
{
    // The whole paragraph's layout takes its direction from its first strong character; a
    // slice could start after it, so each one is told.
    const auto [at, rightToLeft] = FirstStrong(*this);
    strongAt_ = at;
    option_ = QTextOption();
    option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option_.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

bool ParagraphLayout::Replace(int position, int removed, const QString& inserted)
{
    const int size = Size();
    if (position < 0 || position > size || removed < 0 || removed > size - position
        || inserted.size() > INT_MAX - (size - removed))
        return false;
    if (removed == 0 && inserted.isEmpty())
        return true;
    ReplaceText(position, removed, inserted);
    query_ = {};
    drawn_ = {};
    // An edit after the first strong character leaves the direction as it is.
    if (strongAt_ < 0 || position <= strongAt_) {
        const Qt::LayoutDirection before = option_.textDirection();
        MakeOption();
        if (option_.textDirection() != before) {
            Forget();
            return true;
        }
    }

    // The lines that start inside the removed text go; those after it move.
    const int added = static_cast<int>(inserted.size());
    const int delta = added - removed;
    const int editEnd = position + removed;
    const int first = static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin());
    const int last = static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), editEnd) - starts_.begin());
    starts_.erase(starts_.begin() + first, starts_.begin() + last);
    heights_.erase(heights_.begin() + first, heights_.begin() + last);
    for (auto it = starts_.begin() + first; it != starts_.end(); ++it)
        *it += delta;
    const int dropped = last - first;

    // The edit's line is first - 1. Old lines from after the inserted text on hold again:
    // those that start at the edit or inside it were laid out with what it replaced. An edit
    // may pull a word back onto the line before its own; and Qt ends a line before a long
    // word by where that word ends, so the lines are laid out again from the one before the
    // line that holds what comes before the edited word.
    const int wordStart = std::max(0, WordStart(position) - 1);
    const int wordLine
        = static_cast<int>(std::upper_bound(starts_.begin(), starts_.begin() + first, wordStart) - starts_.begin()) - 1;
    const int restart = std::max(0, std::min(first - 2, wordLine - 1));
    const int after = position + added + 1;
    Open edit {restart, after};
    std::vector<Open> open;
    open.reserve(open_.size() + 1);
    bool placed = false;
    for (Open o : open_) {
        o.line = o.line < first ? o.line : (o.line < last ? first - 1 : o.line - dropped);
        o.resyncFrom
            = o.resyncFrom <= position ? o.resyncFrom : (o.resyncFrom <= editEnd ? after : o.resyncFrom + delta);
        if (o.line >= restart && o.line < first) {
            edit.resyncFrom = std::max(edit.resyncFrom, o.resyncFrom);
            continue;
        }
        if (!placed && o.line > restart) {
            open.push_back(edit);
            placed = true;
        }
        open.push_back(o);
    }
    if (!placed)
        open.push_back(edit);
    // Merged marks keep the latest resync point of those they stand for.
    for (Open& o : open)
        if (o.line == restart)
            o.resyncFrom = edit.resyncFrom;
    open_ = std::move(open);
    TopsChangedFrom(restart);
    return true;
}

int ParagraphLayout::WordStart(int position) const
{
    // A word longer than a slice is taken to start at the edit, which keeps an edit inside
    // a long run cheap.
    const int from = std::max(0, position - kSlice);
    const QString before = Mid(from, position - from);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, before);
    breaks.setPosition(before.size());
    const qsizetype at = breaks.toPreviousBoundary();
    if (at > 0 || (at == 0 && from == 0))
        return from + static_cast<int>(at);
    return position;
}

bool ParagraphLayout::LayOutSome(int budget)
{
    Advance(INT_MAX, INT_MAX, INT64_MAX, std::max(budget, 1));
    return Complete();
}

int ParagraphLayout::LineCount()
{
    Advance(INT_MAX, INT_MAX, INT64_MAX, INT64_MAX);
    return static_cast<int>(starts_.size());
}

int ParagraphLayout::LineForPosition(int position)
{
    position = std::clamp(position, 0, Size());
    Advance(position, -1, -1, INT64_MAX);
    const auto known = starts_.begin() + KnownLines();
    return static_cast<int>(std::upper_bound(starts_.begin(), known, position) - starts_.begin()) - 1;
}

int ParagraphLayout::LineAtY(qreal y)
{
    if (!(y >= 0))
        return 0;
    const std::int64_t target = y >= qreal(INT64_MAX / 128) ? INT64_MAX - 1 : static_cast<std::int64_t>(y * 64);
    Advance(-1, -1, target, INT64_MAX);
    const int known = KnownLines();
    Top(known - 1);
    const std::size_t blocks = static_cast<std::size_t>(known - 1) / kTopsBlock + 1;
    const std::size_t block
        = static_cast<std::size_t>(std::upper_bound(blockTops_.begin(), blockTops_.begin() + blocks, target)
                                   - blockTops_.begin())
        - 1;
    int line = static_cast<int>(block * kTopsBlock);
    for (std::int64_t top = blockTops_[block]; line + 1 < known && top + heights_[line] <= target; ++line)
        top += heights_[line];
    return line;
}

int ParagraphLayout::LineStart(int line)
{
    return starts_[KnownLine(line)];
}

int ParagraphLayout::LineLength(int line)
{
    line = KnownLine(line);
    const int end = line + 1 < static_cast<int>(starts_.size()) ? starts_[line + 1] : Size();
    return end - starts_[line];
}

void ParagraphLayout::SetLeadingIncluded(bool included)
{
    if (included == leadingIncluded_)
        return;
    leadingIncluded_ = included;
    Forget();
}

qreal ParagraphLayout::Height(QTextLine& line) const
{
    if (!leadingIncluded_)
        return line.height();
    // As a plain text box stacks its lines: a positive leading below each line, a negative
    // one taken off, rounded up.
    line.setLeadingIncluded(true);
    return line.height() + (line.leading() < 0 ? qCeil(line.leading()) : 0);
}

qreal ParagraphLayout::LineY(int line)
{
    return qreal(Top(KnownLine(line))) / 64;
}

qreal ParagraphLayout::LineHeight(int line)
{
    return qreal(heights_[KnownLine(line)]) / 64;
}

qreal ParagraphLayout::NaturalWidth(int line)
{
    line = KnownLine(line);
    return Query(line).Line(line).naturalTextWidth();
}

qreal ParagraphLayout::CursorToX(int line, int position, QTextLine::Edge edge)
{
    line = KnownLine(line);
    const Shaped& shaped = Query(line);
    const QTextLine& at = shaped.Line(line);
    int inLayout = std::clamp(position, starts_[line], starts_[line] + at.textLength()) - shaped.from;
    return at.cursorToX(&inLayout, edge);
}

int ParagraphLayout::XToCursor(int line, qreal x, QTextLine::CursorPosition how)
{
    line = KnownLine(line);
    const Shaped& shaped = Query(line);
    return shaped.from + shaped.Line(line).xToCursor(x, how);
}

const ParagraphLayout::Shaped& ParagraphLayout::Query(int line)
{
    // The lines last drawn are those on screen, which the caret and the pointer are on.
    if (drawn_.Holds(line))
        return drawn_;
    if (!query_.Holds(line))
        query_ = Shape(line, 1);
    return query_;
}

namespace {

// The ranges of a text from `from` to `end` (in paragraph positions) in that text's layout.
QList<QTextLayout::FormatRange> RangesIn(const QList<QTextLayout::FormatRange>& ranges, int from, int end)
{
    QList<QTextLayout::FormatRange> inLayout;
    for (const QTextLayout::FormatRange& range : ranges) {
        const int start = std::max(range.start, from);
        const int to = std::min(range.start + range.length, end);
        if (start < to)
            inLayout.append({start - from, to - start, range.format});
    }
    return inLayout;
}

}  // namespace

void ParagraphLayout::DrawLines(int line, int count, QPainter& painter, QPointF at,
                                const QList<QTextLayout::FormatRange>& ranges, const QRectF& clip)
{
    line = std::max(line, 0);
    count = std::min(count, KnownLine(line + count - 1) - line + 1);
    while (count > 0) {
        // Shaped once for all the lines on screen, rather than a layout for each; where a line
        // breaks otherwise in that layout, the next layout starts there.
        drawn_ = Shape(line, count);
        const int drawn = static_cast<int>(drawn_.lines.size());
        const qreal height = qreal(Top(line + drawn) - Top(line)) / 64;
        const QRectF inLayout = clip.intersected(QRectF(at.x() - kApart, at.y(), 2 * kApart, height));
        // A range may take in the paragraph's end.
        const int end = drawn_.from + static_cast<int>(drawn_.layout->text().size()) + 1;
        if (!inLayout.isEmpty())
            drawn_.layout->draw(&painter, at, RangesIn(ranges, drawn_.from, end), inLayout);
        at.ry() += height;
        line += drawn;
        count -= drawn;
    }
}

ParagraphLayout::Shaped ParagraphLayout::Shape(int line, int count)
{
    line = KnownLine(line);
    const int last = KnownLine(line + count - 1);
    const int size = Size();
    const int end = starts_[last] + LineLength(last);
    const int after = end >= size ? size : std::min(size, end + kQueryAfter);
    const std::int64_t top = Top(line);
    // The line before gives the directions and the shaping at the line's start what the
    // whole paragraph gives them; a layout from the line itself is the fallback.
    for (int from = line > 0 ? starts_[line - 1] : starts_[line];; from = starts_[line]) {
        const QString text = Mid(from, after - from);
        Shaped shaped {std::make_unique<QTextLayout>(text, font_), from, line, {}};
        QTextLayout& layout = *shaped.layout;
        layout.setTextOption(option_);
        // Kept shaped: drawing and queries would otherwise shape the text again.
        layout.setCacheEnabled(true);
        WordWrap wrap(layout, text);
        layout.beginLayout();
        QTextLine at = layout.createLine();
        wrap.SetLineWidth(at, width_);
        if (from < starts_[line]) {
            if (at.textStart() + at.textLength() != starts_[line] - from) {
                layout.endLayout();
                continue;
            }
            at.setPosition(QPointF(0, -kApart));  // out of the way of the clip
            at = layout.createLine();
            wrap.SetLineWidth(at, width_);
        }
        for (int k = line; k <= last; ++k) {
            if (k > line) {
                at = layout.createLine();
                if (!at.isValid())
                    break;
                wrap.SetLineWidth(at, width_);
                if (from + at.textStart() != starts_[k]
                    || from + at.textStart() + at.textLength() != starts_[k] + LineLength(k)) {
                    at.setPosition(QPointF(0, kApart));
                    break;
                }
            }
            at.setLeadingIncluded(leadingIncluded_);
            at.setPosition(QPointF(0, qreal(Top(k) - top) / 64));
            shaped.lines.push_back(at);
        }
        // QTextLine treats the layout's last line apart from the others at its end.
        if (QTextLine next = layout.createLine(); next.isValid()) {
            wrap.SetLineWidth(next, width_);
            next.setPosition(QPointF(0, kApart));
        }
        layout.endLayout();
        return shaped;
    }
}

int ParagraphLayout::KnownLine(int line)
{
    line = std::max(line, 0);
    Advance(-1, line, -1, INT64_MAX);
    return std::min(line, KnownLines() - 1);
}

void ParagraphLayout::Advance(int position, int line, std::int64_t top, std::int64_t budget)
{
    const int size = Size();
    while (!open_.empty() && budget > 0) {
        const int first = open_.front().line;
        std::int64_t reached = Top(first);
        auto enough = [&](int at, int index) { return at > position && index > line && reached > top; };
        if (enough(starts_[first], first))
            return;

        // Window after window from the first open line, the old lines passed on the way
        // noted, until the new lines meet an old one that still holds, or enough is known.
        int resyncFrom = open_.front().resyncFrom;
        std::size_t nextOpen = 1;
        std::size_t old = static_cast<std::size_t>(first) + 1;  // the first old line not passed
        std::vector<int> starts;                                // of the lines after `first`
        std::vector<int> heights;                               // of the lines from `first` on
        bool ended = false;
        bool resynced = false;
        int slice = budget == INT64_MAX && position < INT_MAX && line < INT_MAX ? kNearSlice : kSlice;
        for (int from = starts_[first];; slice = kSlice) {
            Found found;
            LayOutSlice(from, slice, found);
            budget -= found.ends.back() - from;
            for (std::size_t k = 0; k < found.ends.size(); ++k) {
                const int end = found.ends[k];
                heights.push_back(found.heights[k]);
                reached += found.heights[k];
                if (end >= size) {
                    ended = true;
                    break;
                }
                while (old < starts_.size() && starts_[old] < end)
                    ++old;
                const bool landsOnOld = old < starts_.size() && starts_[old] == end;
                bool landsOnOpen = false;
                for (; nextOpen < open_.size() && static_cast<std::size_t>(open_[nextOpen].line) <= old; ++nextOpen) {
                    if (static_cast<std::size_t>(open_[nextOpen].line) == old && !landsOnOld)
                        break;
                    landsOnOpen = landsOnOpen || static_cast<std::size_t>(open_[nextOpen].line) == old;
                    resyncFrom = std::max(resyncFrom, open_[nextOpen].resyncFrom);
                }
                if (landsOnOld && !landsOnOpen && end >= resyncFrom) {
                    resynced = true;
                    break;
                }
                starts.push_back(end);
            }
            if (ended || resynced)
                break;
            from = starts.back();
            if (enough(from, first + static_cast<int>(starts.size())) || budget <= 0)
                break;
        }

        const std::size_t begin = static_cast<std::size_t>(first);
        open_.erase(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(nextOpen));
        if (ended) {
            Splice(starts_, begin + 1, starts_.size(), starts.data(), starts.size());
            Splice(heights_, begin, heights_.size(), heights.data(), heights.size());
            open_.clear();
        } else {
            // Unless the new lines met an old one, the line after the last one kept is open;
            // where an old line starts there too, that entry is reused.
            const bool reuse = !resynced && old < starts_.size() && starts_[old] == starts.back();
            if (reuse)
                starts.pop_back();
            else if (!resynced)
                heights.push_back(0);
            const std::size_t next = begin + 1 + starts.size();  // where the old line `old` goes
            for (Open& o : open_)
                o.line += static_cast<int>(static_cast<std::ptrdiff_t>(next) - static_cast<std::ptrdiff_t>(old));
            if (!resynced)
                open_.insert(open_.begin(), Open {static_cast<int>(reuse ? next : next - 1), resyncFrom});
            Splice(starts_, begin + 1, old, starts.data(), starts.size());
            Splice(heights_, begin, old, heights.data(), heights.size());
        }
        TopsChangedFrom(first);
    }
}

void ParagraphLayout::LayOutSlice(int from, int length, Found& found) const
{
    const int size = Size();
    for (int span = length;; span *= 2) {
        int end = size - from <= span ? size : from + span;
        if (end < size && At(end).isLowSurrogate())
            ++end;
        const bool last = end == size;
        const QString slice = Mid(from, end - from);
        QTextLayout layout(slice, font_);
        layout.setTextOption(option_);
        WordWrap wrap(layout, slice);
        QTextBoundaryFinder& breaks = wrap.Breaks();
        layout.beginLayout();
        const int keepTo = last ? end - from : end - from - kLookahead;
        const std::size_t before = found.ends.size();
        // A line before a word that runs past what is kept, held until the next line shows
        // whether that word fits on a line.
        bool held = false;
        int heldHeight = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            wrap.SetLineWidth(line, width_);
            const int lineEnd = line.textStart() + line.textLength();
            if (lineEnd > keepTo)
                break;
            const int height = qRound(Height(line) * 64);
            if (held) {
                // The line after it ends inside the word, which is wider than a line, and so
                // than what was left of the line before it, however long the word is.
                found.ends.push_back(from + line.textStart());
                found.heights.push_back(heldHeight);
                held = false;
            } else if (!last) {
                // Qt ends a line before a word by where that word ends: the word must end in
                // the slice, unless it is wider than a line. A line that ends inside a word
                // was filled anywhere, which looks no further.
                breaks.setPosition(lineEnd);
                if (breaks.isAtBoundary()) {
                    const qsizetype next = breaks.toNextBoundary();
                    if (next < 0 || next > keepTo) {
                        held = true;
                        heldHeight = height;
                        continue;
                    }
                }
            }
            found.ends.push_back(from + lineEnd);
            found.heights.push_back(height);
        }
        layout.endLayout();
        if (found.ends.size() > before)
            return;
    }
}

std::int64_t ParagraphLayout::Top(int line)
{
    const std::size_t block = static_cast<std::size_t>(line) / kTopsBlock;
    if (blockTops_.size() <= block)
        blockTops_.resize(block + 1);
    for (; topsKnown_ <= block; ++topsKnown_) {
        std::int64_t top = blockTops_[topsKnown_ - 1];
        const auto from = heights_.begin() + static_cast<std::ptrdiff_t>((topsKnown_ - 1) * kTopsBlock);
        for (auto it = from; it != from + kTopsBlock; ++it)
            top += *it;
        blockTops_[topsKnown_] = top;
    }
    std::int64_t top = blockTops_[block];
    for (std::size_t k = block * kTopsBlock; k < static_cast<std::size_t>(line); ++k)
        top += heights_[k];
    return top;
}

void ParagraphLayout::TopsChangedFrom(int line)
{
    topsKnown_ = std::min(topsKnown_, static_cast<std::size_t>(line) / kTopsBlock + 1);
}

}  // namespace platform
