#pragma once
// Pieces of a long document's text, read without touching a paragraph as a whole:
// QTextBlock::text() copies all of it, and a QTextCursor placed outside an edit block makes Qt
// lay it out.

#include <QString>

class QTextDocument;

namespace platform {

// The characters from `from` to `to`.
QString DocumentText(const QTextDocument& document, int from, int to);

// The span `reach` characters either side of `around`, within `lowest` to `highest`, widened
// where an end would fall between the two halves of a surrogate pair.
struct Span
{
    int from;
    int to;
};
Span WholeCharactersAround(const QTextDocument& document, int around, int reach, int lowest, int highest);

}  // namespace platform
