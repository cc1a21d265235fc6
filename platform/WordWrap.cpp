#include "platform/WordWrap.h"

namespace platform {
namespace {

// A line whose first word is at most this long goes to Qt's mode at once: when the word
// does not fit, Qt's search for its end costs little.
constexpr qsizetype kShortWord = 64;

}  // namespace

WordWrap::WordWrap(QTextLayout& layout, const QString& text)
    : layout_(layout),
      words_(layout.textOption()),
      anywhere_(words_),
      breaks_(QTextBoundaryFinder::Line, text),
      size_(text.size())
{
    anywhere_.setWrapMode(QTextOption::WrapAnywhere);
}

void WordWrap::SetLineWidth(QTextLine& line, qreal width)
{
    const qsizetype start = line.textStart();
    if (nextBreak_ <= start) {
        breaks_.setPosition(start);
        const qsizetype next = breaks_.toNextBoundary();
        nextBreak_ = next < 0 ? size_ : next;
    }
    if (nextBreak_ - start <= kShortWord) {
        line.setLineWidth(width);
        return;
    }
    layout_.setTextOption(anywhere_);
    line.setLineWidth(width);
    layout_.setTextOption(words_);
    if (line.textStart() + line.textLength() >= nextBreak_)
        line.setLineWidth(width);
}

}  // namespace platform
