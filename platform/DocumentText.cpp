#include "platform/DocumentText.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace platform {
namespace {

// Spans up to this long are read a character at a time.
constexpr int kLookUpEach = 4096;

}  // namespace

QString DocumentText(const QTextDocument& document, int from, int to)
{
    QString text(std::max(0, to - from), QChar());
    const int first = std::max(from, 0);
    const int end = std::min(to, document.characterCount());
    // characterAt looks each character up on its own, a walk through the fragments costs one
    // look-up a fragment: the one for a few characters, the other for many.
    if (end - first <= kLookUpEach) {
        for (int at = first; at < end; ++at)
            text[at - from] = document.characterAt(at);
        return text;
    }
    for (QTextBlock block = document.findBlock(first); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(first, fragment.position());
            const int stop = std::min(end, fragment.position() + fragment.length());
            if (stop <= start)
                continue;
            // A fragment's text comes as a copy of all of it.
            if (stop - start >= fragment.length() / 4) {
                const QString whole = fragment.text();
                std::copy_n(whole.constData() + (start - fragment.position()), stop - start,
                            text.data() + (start - from));
            } else {
                for (int at = start; at < stop; ++at)
                    text[at - from] = document.characterAt(at);
            }
        }
        // The block's end: a plain text document's blocks end in U+2029, its last as well.
        const int separator = block.position() + block.length() - 1;
        if (separator >= first && separator < end)
            text[separator - from] = QChar::ParagraphSeparator;
    }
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
