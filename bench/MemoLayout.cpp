#include "MemoLayout.h"

#include "platform/WordWrap.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <climits>

namespace {

// A block longer than this keeps its shaped glyphs: each paint, the caret's blink included,
// would shape it again from its start.
constexpr qsizetype kCachedBlock = 4096;

}  // namespace

MemoLayout::MemoLayout(QTextDocument* document, QWidget& view) : QPlainTextDocumentLayout(document), view_(view)
{
    setPaintDevice(&view);
}

QRectF MemoLayout::blockBoundingRect(const QTextBlock& block) const
{
    // The base class lays out a block that has no lines yet here; given lines, it keeps them.
    if (block.isValid() && block.layout()->lineCount() == 0)
        const_cast<MemoLayout*>(this)->LayoutBlock(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void MemoLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    // The base class lays out a block edited alone at once, in Qt's mode; all other
    // changes it leaves to be laid out when next asked for, which comes here.
    QTextDocument& doc = *document();
    const int blocks = doc.blockCount();
    const QTextBlock block = doc.findBlock(from);
    if (blocks == blockCount_ && block.isValid() && block.length() > 0
        && block == doc.findBlock(qMax(0, from + charsRemoved + charsAdded - 1))) {
        const qreal before = blockBoundingRect(block).height();
        LayoutBlock(block);
        if (blockBoundingRect(block).height() == before)
            emit updateBlock(block);
        else
            requestUpdate();
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    blockCount_ = blocks;
}

void MemoLayout::LayoutBlock(const QTextBlock& block)
{
    QTextDocument& doc = *document();
    const qreal margin = doc.documentMargin();
    QTextOption words = doc.defaultTextOption();
    words.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const qreal width = (view_.width() > 0 ? view_.width() : qreal(INT_MAX)) - 2 * margin;

    const QString text = block.text();
    QTextLayout& layout = *block.layout();
    layout.setCacheEnabled(text.size() > kCachedBlock);
    layout.setTextOption(words);
    platform::WordWrap wrap(layout, text);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        wrap.SetLineWidth(line, width);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
    }
    layout.endLayout();

    const int linesBefore = doc.lineCount();
    QTextBlock(block).setLineCount(block.isVisible() ? layout.lineCount() : 0);
    if (doc.lineCount() != linesBefore)
        emit documentSizeChanged(documentSize());
}
