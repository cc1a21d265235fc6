#include "platform/DocumentText.h"

#include <QTextDocument>

#include <algorithm>

namespace platform {

QString DocumentText(const QTextDocument& document, int from, int to)
{
    QString text(std::max(0, to - from), Qt::Uninitialized);
    for (int at = from; at < to; ++at)
        text[at - from] = document.characterAt(at);
    return text;
}

Span WholeCharactersAround(const QTextDocument& document, int around, int reach, int lowest, int highest)
{
    Span span {std::max(lowest, around - reach), std::min(highest, around + reach)};
    if (span.from > lowest && document.characterAt(span.from).isLowSurrogate())
        --span.from;
    if (span.to < highest && document.characterAt(span.to).isLowSurrogate())
        ++span.to;
    return span;
}

}  // namespace platform
