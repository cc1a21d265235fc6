#pragma once
// How a text box lays out its document: each paragraph in a ParagraphLayout of its own, made
// when the box first shows or measures it, and kept in step with each edit; the line count
// of every paragraph, which the box scrolls by, found in idle time.

#include <QAbstractTextDocumentLayout>
#include <QBasicTimer>
#include <QFontMetricsF>
#include <QTextBlock>

#include <deque>
#include <functional>
#include <optional>

class QWidget;

namespace platform {

class ParagraphLayout;

class TextLayout : public QAbstractTextDocumentLayout
{
public:
    // The lines fill the width of `view`, the box's viewport, less a margin at either side.
    TextLayout(QTextDocument* document, QWidget& view);
    ~TextLayout() override;

    qreal Margin() const;
    qreal Width() const;
    // Forgets every line, after a change of the view's width, font or DPI.
    void Relayout();

    // The layout of the paragraph `block`.
    ParagraphLayout& Paragraph(const QTextBlock& block);
    // Lays out all of `block` and sets its line count.
    void Measure(const QTextBlock& block);
    // Raises the line count of a long paragraph to the lines found in it so far, so that the
    // box can scroll to them before idle time has laid out the rest.
    void Reached(const QTextBlock& block);
    // Called when line counts changed, which the box's scroll range follows, and after the
    // layout has taken in a change of the text.
    std::function<void()> linesChanged;
    std::function<void(int from, int removed, int added)> changed;

    void draw(QPainter*, const PaintContext&) override { }
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    // What a QTextCursor asks for a block without lines: an estimate, which lays out nothing.
    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int removed, int added) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct BlockData;
    friend struct BlockData;

    BlockData& DataOf(const QTextBlock& block);
    void Forget(BlockData& data);
    void Unknown(const QTextBlock& block);
    // Sets the exact line count of `block`; true when it differs from the one it had.
    bool SetLines(const QTextBlock& block, int lines);
    void Notify(bool linesDiffer) const;
    // The font's metrics on the view, kept from one relayout to the next.
    const QFontMetricsF& Metrics() const;
    // The line count of `block` as far as it can be told without laying out a paragraph
    // longer than a few thousand characters; -1 when it can't.
    int QuickLines(const QTextBlock& block);
    void LayOutIdle();
    void Wake();
    void WakeAfterEdit();

    QWidget& view_;
    int generation_ = 1;             // a block whose user state holds it has its exact line count
    int scanFrom_ = 0;               // the first block that may not
    std::deque<BlockData*> recent_;  // short paragraphs' layouts, the oldest first
    QBasicTimer idle_;
    bool idleWaits_ = false;  // the timer runs the quiet time after an edit, not each turn
    mutable std::optional<QFontMetricsF> metrics_;
};

}  // namespace platform
