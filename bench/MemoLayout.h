#pragma once
// How the text boxes broke their lines while they were QPlainTextEdits: at word boundaries,
// and anywhere inside a word that is longer than a line. The benchmarks set up such a box
// beside today's to compare them.

#include <QPlainTextDocumentLayout>
#include <QWidget>

// Qt's own mode for this wrapping looks for the end of the word from every line start
// inside a word longer than the line, so a long run without a break opportunity takes the
// square of its length to lay out. This layout breaks such a run anywhere from the start,
// and gives the rest of the text to Qt's mode, so that a block's layout costs its length.
class MemoLayout : public QPlainTextDocumentLayout
{
public:
    // The lines fill the width of `view`, the text box's viewport, which the layout paints on.
    MemoLayout(QTextDocument* document, QWidget& view);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void LayoutBlock(const QTextBlock& block);

    QWidget& view_;
    int blockCount_ = 1;  // the block count that the base class last saw
};
