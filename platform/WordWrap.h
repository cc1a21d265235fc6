#pragma once
// The lines of a QTextLayout broken as Qt's mode for an edit box breaks them, at word
// boundaries and anywhere inside a word longer than a line, without Qt's cost for such words.

#include <QString>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

namespace platform {

// Qt's mode (QTextOption::WrapAtWordBoundaryOrAnywhere) looks for the end of a line's first
// word from every line start inside a word longer than the line, so a long run without a
// break opportunity takes the square of its length to lay out. Filled anywhere, such a line
// ends inside its first word when that word is longer than the line, which is the line Qt's
// mode finds; otherwise the word fits, and Qt's mode lays the line out again.
class WordWrap
{
public:
    // For the lines of `layout`, which holds `text` and has Qt's mode set, between its
    // beginLayout and endLayout.
    WordWrap(QTextLayout& layout, const QString& text);

    // Lays `line` out `width` wide. Lines are to come in order.
    void SetLineWidth(QTextLine& line, qreal width);

    // The text's line break opportunities, which a caller may move through between lines.
    QTextBoundaryFinder& Breaks() { return breaks_; }

private:
    QTextLayout& layout_;
    QTextOption words_;
    QTextOption anywhere_;  // the same, breaking anywhere
    QTextBoundaryFinder breaks_;
    qsizetype size_;
    qsizetype nextBreak_ = 0;  // the first break opportunity after the current line's start
};

}  // namespace platform
