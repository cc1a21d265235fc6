#include "platform/TextLayout.h"

#include "platform/DocumentText.h"
#include "platform/ParagraphLayout.h"
#include "platform/WordWrap.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <memory>

namespace platform {

namespace {

// Paragraphs up to this long are laid out whole when counted, and their layouts dropped
// once many others were made since; longer ones keep theirs.
constexpr int kShort = 4096;
// How many short paragraphs keep their layouts: more than a screen holds.
constexpr std::size_t kRecent = 512;
// Idle layout runs this long at each turn of the event loop, and waits this long after an
// edit: keys typed in a row, a key's paint and a long paste's slices come first.
constexpr qint64 kIdleSliceNs = 4'000'000;
constexpr int kQuietAfterEditMs = 50;
// How many characters of a long paragraph idle time lays out at once, which is about as
// long as a slice may run over its time.
constexpr int kIdleChars = 2048;

}  // namespace

struct TextLayout::BlockData : QTextBlockUserData
{
    explicit BlockData(TextLayout& owner) : owner(owner) { }
    ~BlockData() override
    {
        auto& recent = owner.recent_;
        recent.erase(std::remove(recent.begin(), recent.end(), this), recent.end());
    }

    TextLayout& owner;
    std::unique_ptr<ParagraphLayout> layout;
};

TextLayout::TextLayout(QTextDocument* document, QWidget& view) : QAbstractTextDocumentLayout(document), view_(view)
{
    setPaintDevice(&view);
}

TextLayout::~TextLayout()
{
    // The blocks' data outlive this when the document goes after it, and must not reach it.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        block.setUserData(nullptr);
}

qreal TextLayout::Margin() const
{
    return document()->documentMargin();
}

qreal TextLayout::Width() const
{
    return (view_.width() > 0 ? view_.width() : qreal(INT_MAX / 2)) - 2 * Margin();
}

void TextLayout::Relayout()
{
    ++generation_;
    scanFrom_ = 0;
    metrics_.reset();
    recent_.clear();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (auto* data = static_cast<BlockData*>(block.userData()))
            data->layout.reset();
    Wake();
}

TextLayout::BlockData& TextLayout::DataOf(const QTextBlock& block)
{
    auto* data = static_cast<BlockData*>(block.userData());
    if (!data) {
        data = new BlockData(*this);
        QTextBlock(block).setUserData(data);
    }
    return *data;
}

void TextLayout::Forget(BlockData& data)
{
    data.layout.reset();
    recent_.erase(std::remove(recent_.begin(), recent_.end(), &data), recent_.end());
}

ParagraphLayout& TextLayout::Paragraph(const QTextBlock& block)
{
    BlockData& data = DataOf(block);
    if (!data.layout) {
        const QString text = block.text();
        data.layout = std::make_unique<ParagraphLayout>(text, document()->defaultFont(), Width(), &view_);
        data.layout->SetLeadingIncluded(true);
        if (text.size() <= kShort) {
            Notify(SetLines(block, data.layout->LineCount()));
            recent_.push_back(&data);
            if (recent_.size() > kRecent) {
                recent_.front()->layout.reset();
                recent_.pop_front();
            }
        }
    }
    return *data.layout;
}

void TextLayout::Measure(const QTextBlock& block)
{
    if (block.userState() == generation_)
        return;
    const int quick = QuickLines(block);
    Notify(SetLines(block, quick >= 0 ? quick : Paragraph(block).LineCount()));
}

void TextLayout::Reached(const QTextBlock& block)
{
    const auto* data = static_cast<const BlockData*>(block.userData());
    if (!data || !data->layout)
        return;
    const int lines = data->layout->LinesSoFar();
    if (lines > block.lineCount()) {
        QTextBlock(block).setLineCount(lines);
        Notify(true);
    }
}

int TextLayout::QuickLines(const QTextBlock& block)
{
    if (auto* data = static_cast<BlockData*>(block.userData()); data && data->layout && data->layout->Complete())
        return data->layout->LineCount();
    const int length = block.length() - 1;
    if (length > kShort)
        return -1;
    const QString text = block.text();
    // A line that can't be as wide as the lines are needs no layout.
    if (!text.contains(u'\t') && length * Metrics().maxWidth() <= Width())
        return 1;
    if (auto* data = static_cast<BlockData*>(block.userData()); data && data->layout)
        return data->layout->LineCount();
    QTextLayout layout(text, document()->defaultFont(), &view_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    WordWrap wrap(layout, text);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        wrap.SetLineWidth(line, Width());
        ++lines;
    }
    layout.endLayout();
    return std::max(lines, 1);
}

bool TextLayout::SetLines(const QTextBlock& block, int lines)
{
    QTextBlock(block).setUserState(generation_);
    if (block.lineCount() == lines)
        return false;
    QTextBlock(block).setLineCount(lines);
    return true;
}

void TextLayout::Notify(bool linesDiffer) const
{
    if (linesDiffer && linesChanged)
        linesChanged();
}

const QFontMetricsF& TextLayout::Metrics() const
{
    if (!metrics_)
        metrics_.emplace(document()->defaultFont(), &view_);
    return *metrics_;
}

void TextLayout::Unknown(const QTextBlock& block)
{
    QTextBlock(block).setUserState(-1);
    scanFrom_ = std::min(scanFrom_, block.blockNumber());
}

QSizeF TextLayout::documentSize() const
{
    return QSizeF(Width() + 2 * Margin(), document()->lineCount());
}

QRectF TextLayout::blockBoundingRect(const QTextBlock& block) const
{
    return QRectF(0, 0, Width(), block.lineCount() * Metrics().height());
}

void TextLayout::documentChanged(int from, int removed, int added)
{
    QTextDocument& doc = *document();
    const QTextBlock first = doc.findBlock(from);
    QTextBlock last = doc.findBlock(from + added);
    if (!last.isValid())
        last = doc.lastBlock();
    // An edit inside one paragraph goes into its layout, which lays out again only near it;
    // any other forgets the layouts of the paragraphs it touched.
    if (first == last && first.isValid()) {
        auto* data = static_cast<BlockData*>(first.userData());
        ParagraphLayout* layout = data ? data->layout.get() : nullptr;
        const int inBlock = from - first.position();
        if (layout && added <= kShort && layout->Size() - removed + added == first.length() - 1
            && inBlock + removed <= layout->Size()) {
            layout->Replace(inBlock, removed, DocumentText(doc, from, from + added));
            const int lines = layout->Complete() ? layout->LineCount() : layout->LinesSoFar();
            if (first.lineCount() != lines) {
                QTextBlock(first).setLineCount(lines);
                if (linesChanged)
                    linesChanged();
            }
            if (!layout->Complete())
                Unknown(first);
            WakeAfterEdit();
            if (changed)
                changed(from, removed, added);
            return;
        }
    }
    // The line counts of the paragraphs of a short edit are found at once, so that the box
    // can scroll to them; those of a long one, as a long paste's slices are, in idle time,
    // but for those the box shows, which it lays out as it draws them.
    constexpr int kAtOnce = 64;
    const int atOnce = last.blockNumber() - first.blockNumber() < kAtOnce ? kAtOnce : 0;
    int counted = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (auto* data = static_cast<BlockData*>(block.userData()))
            Forget(*data);
        const int quick = counted++ < atOnce ? QuickLines(block) : -1;
        if (quick >= 0) {
            QTextBlock(block).setUserState(generation_);
            QTextBlock(block).setLineCount(quick);
        } else {
            Unknown(block);
        }
        if (block == last)
            break;
    }
    if (linesChanged)
        linesChanged();
    WakeAfterEdit();
    if (changed)
        changed(from, removed, added);
}

void TextLayout::Wake()
{
    if (!idle_.isActive()) {
        idle_.start(0, this);
        idleWaits_ = false;
    }
}

void TextLayout::WakeAfterEdit()
{
    idle_.start(kQuietAfterEditMs, this);
    idleWaits_ = true;
}

void TextLayout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != idle_.timerId()) {
        QAbstractTextDocumentLayout::timerEvent(event);
        return;
    }
    if (idleWaits_) {
        idle_.start(0, this);
        idleWaits_ = false;
    }
    LayOutIdle();
}

void TextLayout::LayOutIdle()
{
    QElapsedTimer clock;
    clock.start();
    // The box hears once a slice: it walks its lines from the bottom at each word.
    bool linesDiffer = false;
    QTextBlock block = document()->findBlockByNumber(scanFrom_);
    while (block.isValid() && clock.nsecsElapsed() < kIdleSliceNs) {
        if (block.userState() != generation_) {
            const int quick = QuickLines(block);
            if (quick >= 0) {
                linesDiffer |= SetLines(block, quick);
            } else {
                ParagraphLayout& layout = Paragraph(block);
                while (!layout.LayOutSome(kIdleChars) && clock.nsecsElapsed() < kIdleSliceNs) { }
                if (!layout.Complete()) {
                    if (block.lineCount() != layout.LinesSoFar()) {
                        QTextBlock(block).setLineCount(layout.LinesSoFar());
                        linesDiffer = true;
                    }
                    break;
                }
                linesDiffer |= SetLines(block, layout.LineCount());
            }
        }
        block = block.next();
    }
    Notify(linesDiffer);
    if (block.isValid()) {
        scanFrom_ = block.blockNumber();
    } else {
        scanFrom_ = INT_MAX;
        idle_.stop();
    }
}

}  // namespace platform
