#pragma once
// The lines of one long paragraph, laid out a window of text at a time and again only near
// an edit, with the same line starts as one QTextLayout over the whole paragraph.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <cstdint>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;

namespace platform {

// QTextLayout itemizes and finds the break opportunities of its whole text before the first
// line, so a key press in a paragraph of some MiB costs its length. This layout lays out a
// slice of a few thousand characters from a known line start, keeps the lines that end well
// before the slice's end, the word after each in it too, and goes on from the first line not
// kept; a line before a word longer than a slice takes a slice as long as that word. After an edit it lays out
// from the line before the edit's line until a line starts where an old one, shifted by the
// edit, started; the rest is kept. Lines are found when asked for, so an edit in a run that
// never meets the old lines again costs only the lines looked at; LayOutSome goes on with
// the rest in a caller's idle time.
//
// One thing of the whole paragraph's layout is not followed: it shapes a run of one script
// and direction in items of 4096 characters from the run's start, each apart, and where a
// cut falls inside a cluster, an emoji sequence, a joined word or a run of spaces, its lines
// there are those of the cut text. The slices cut the text at their own starts instead.
//
// Lines wrap at word boundaries, and a word longer than a line anywhere
// (QTextOption::WrapAtWordBoundaryOrAnywhere); line heights leave out the leading.
// Positions count UTF-16 code units from the paragraph's start. Line indices and positions
// out of range are clamped; an edit out of range changes nothing and returns false.
class ParagraphLayout
{
public:
    // `text` holds no line breaks. The font is taken at the DPI of `device` as a QTextLayout
    // on that device takes it; without a device at the screen's.
    ParagraphLayout(const QString& text, const QFont& font, qreal width, const QPaintDevice* device = nullptr);
    ~ParagraphLayout();
    ParagraphLayout(const ParagraphLayout&) = delete;
    ParagraphLayout& operator=(const ParagraphLayout&) = delete;

    QString Text() const;
    int Size() const { return static_cast<int>(text_.size()) - gapLength_; }
    QChar At(int position) const { return text_[position < gapStart_ ? position : position + gapLength_]; }
    qreal Width() const { return width_; }
    // Each of these forgets every line.
    void SetText(const QString& text);
    void SetWidth(qreal width);
    void SetFont(const QFont& font, const QPaintDevice* device = nullptr);

    // Replaces the `removed` characters at `position` with `inserted`.
    bool Replace(int position, int removed, const QString& inserted);
    bool Insert(int position, const QString& text) { return Replace(position, 0, text); }
    bool Remove(int position, int count) { return Replace(position, count, {}); }

    // Lays out about `budget` more characters of the lines not yet known, from the first.
    // True when every line is known.
    bool LayOutSome(int budget);
    bool Complete() const { return open_.empty(); }

    // Lays out the rest.
    int LineCount();
    // The line holding `position`; the text's end is on the last line.
    int LineForPosition(int position);
    // The line at `y` from the paragraph's top; above it the first, below it the last.
    int LineAtY(qreal y);

    // Whether the paragraph has a line `line`, laying out as far as it.
    bool HasLine(int line) { return line >= 0 && KnownLine(line) == line; }
    int LineStart(int line);
    int LineLength(int line);
    qreal LineY(int line);
    qreal LineHeight(int line);
    qreal NaturalWidth(int line);
    // The x of the caret at `position` in `line`, and the caret position nearest `x` in it,
    // as QTextLine gives them for the line in the whole paragraph's layout.
    qreal CursorToX(int line, int position, QTextLine::Edge edge = QTextLine::Leading);
    int XToCursor(int line, qreal x, QTextLine::CursorPosition how = QTextLine::CursorBetweenCharacters);
    // Draws `count` lines from `line` on, the first with its top left at `at` and each below
    // the one before, the `ranges` (in paragraph positions) in their formats, as
    // QTextLayout::draw draws them in the whole paragraph's layout.
    void DrawLines(int line, int count, QPainter& painter, QPointF at, const QList<QTextLayout::FormatRange>& ranges,
                   const QRectF& clip);

    // Line heights with the leading as a plain text box stacks its lines; forgets every line.
    void SetLeadingIncluded(bool included);
    // The lines known so far, and after an edit the old lines past it, shifted: the count
    // that LineCount would give, without laying out the rest.
    int LinesSoFar() const { return static_cast<int>(starts_.size()); }

private:
    // A line whose successors are not known: the lines after it are those of an earlier
    // text, shifted, and may be taken again from a line start at `resyncFrom` on.
    struct Open
    {
        int line;
        int resyncFrom;
    };
    struct Found;

    void Forget();
    void MakeOption();
    int KnownLines() const { return open_.empty() ? static_cast<int>(starts_.size()) : open_.front().line; }
    // Lays out from the first open line until a line past `position` and past index `line`
    // starts, its top is past `top` (in 1/64 px), or `budget` characters are laid out.
    void Advance(int position, int line, std::int64_t top, std::int64_t budget);
    // Lays out one slice of about `length` characters from the line start `from`, adding the
    // kept lines.
    void LayOutSlice(int from, int length, Found& found) const;
    int KnownLine(int line);
    std::int64_t Top(int line);
    void TopsChangedFrom(int line);
    // Lines laid out again in one layout of their text, for drawing and queries, kept shaped.
    struct Shaped
    {
        std::unique_ptr<QTextLayout> layout;
        int from = 0;  // where the layout's text starts
        int line = 0;  // the paragraph's line that lines[0] is
        std::vector<QTextLine> lines;
        bool Holds(int at) const { return layout && at >= line && at < line + static_cast<int>(lines.size()); }
        const QTextLine& Line(int at) const { return lines[static_cast<std::size_t>(at - line)]; }
    };
    // Lays out up to `count` known lines from `line` on, with the line before for context,
    // each placed below the one before from 0: `line` itself always, and the others as far
    // as they break where the paragraph's lines break.
    Shaped Shape(int line, int count);
    // The layout of `line` for a query: one of the lines last drawn, or the line last asked about.
    const Shaped& Query(int line);
    qreal Height(QTextLine& line) const;

    QString Mid(int from, int count) const;
    void ReplaceText(int position, int removed, const QString& inserted);
    // Where the word that ends at `position` starts, looked for a slice back.
    int WordStart(int position) const;

    // The text, with a gap of gapLength_ unused characters at gapStart_.
    QString text_;
    int gapStart_ = 0;
    int gapLength_ = 0;
    QFont font_;
    qreal width_;
    QTextOption option_;
    bool leadingIncluded_ = false;
    int strongAt_ = -1;  // the first strong character, which gives the direction; -1: none
    // Line starts, ascending, and line heights in 1/64 px, as QFixed counts them.
    std::vector<int> starts_;
    std::vector<int> heights_;
    std::vector<Open> open_;  // ascending by line
    // The top of every kTopsBlock-th line, in 1/64 px, the first topsKnown_ of them right.
    std::vector<std::int64_t> blockTops_;
    std::size_t topsKnown_ = 1;

    Shaped query_;  // the line last asked about
    Shaped drawn_;  // the lines last drawn together
};

}  // namespace platform
