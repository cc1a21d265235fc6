// Hostile texts pasted into the three text boxes: long runs without a break opportunity and
// long lines with spaces. Lines wrap at the box's width, at word boundaries, and a word longer
// than a line breaks anywhere between characters; the text reads back as it was pasted and
// typed.
#include "support/FormFixture.h"
#include "support/Texts.h"

#include "platform/Cp936.h"
#include "platform/ParagraphLayout.h"
#include "platform/TextLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <string>
#include <vector>

namespace {

using LongLines = FormFixture;

// The natural width of `text` on one line, in the box's font.
qreal WidthOf(const TMemo& memo, const QString& text)
{
    QTextLayout layout(text, memo.document()->defaultFont(), memo.viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    return line.naturalTextWidth();
}

// Checks every line of every block: it fits the width; it ends at the last break opportunity
// that fits, so that the next word would not fit; a line with no break opportunity inside
// ends after the last character that fits, so that one more would not. Returns the number of
// lines broken inside a word.
int CheckWrapping(const TMemo& memo)
{
    const qreal width = memo.viewport()->width() - 2 * memo.document()->documentMargin();
    int brokenWords = 0;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        platform::ParagraphLayout& layout = memo.Layout().Paragraph(block);
        for (int i = 0; i < layout.LineCount(); ++i) {
            const int start = layout.LineStart(i);
            const int end = start + layout.LineLength(i);
            SCOPED_TRACE(testing::Message() << "block " << block.blockNumber() << ", line " << i << " from " << start);
            EXPECT_LE(layout.NaturalWidth(i), width) << "the line is wider than the box";
            if (i + 1 == layout.LineCount()) {
                EXPECT_EQ(end, text.size()) << "the block's last line ends the block";
                continue;
            }
            breaks.setPosition(end);
            if (breaks.isAtBoundary()) {
                // Wrapped at a word boundary: the next word would not have fitted.
                const qsizetype next = breaks.toNextBoundary();
                QString longer = text.mid(start, next - start);
                while (longer.endsWith(u' '))
                    longer.chop(1);
                EXPECT_GT(WidthOf(memo, longer), width) << "the next word would have fitted on the line";
            } else {
                // Broken inside a word: only when the line has no break opportunity, between
                // characters, and where one more character would not have fitted.
                ++brokenWords;
                breaks.setPosition(start);
                EXPECT_GE(breaks.toNextBoundary(), end) << "a word breaks although the line has a word boundary";
                graphemes.setPosition(end);
                EXPECT_TRUE(graphemes.isAtBoundary()) << "a word breaks inside a character";
                const qsizetype next = graphemes.toNextBoundary();
                EXPECT_GT(WidthOf(memo, text.mid(start, next - start)), width)
                    << "one more character would have fitted on the line";
            }
        }
    }
    return brokenWords;
}

struct WrapCase
{
    const char* what;
    std::string utf8;  // what the clipboard holds
    bool breaksWords;  // some word is longer than a line
};

TEST_F(LongLines, PastedTextWrapsAtWordsAndBreaksAnOverlongWordAnywhereAndReadsBackUnchanged)
{
    const std::string child = "After all he is only a child. ";
    const std::vector<WrapCase> cases = {
        {"prose on one long line", Repeat(child, 400), false},
        {"prose over several lines", Repeat(child + "\n", 20) + Repeat(child, 50), false},
        {"a run of one letter", std::string(20000, 'a'), true},
        {"a word a little longer than a line", "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch", true},
        {"words around a long run",
         std::string("What can I do ") + std::string(5000, 'x') + " for you? " + Repeat(child, 10), true},
        {"long runs between short words, over lines",
         Repeat(std::string("Or ") + std::string(3000, 'm') + " rather\n", 4) + std::string(300, 'z'), true},
        {"spaces before closing brackets give no break opportunity", std::string("a") + Repeat(" )", 3000), true},
        {"letters with combining marks", Repeat("e\xCC\x81", 4000), true},
        {"Chinese and digits", Repeat("\xE4\xB8\xAD\xE6\x96\x87", 500) + std::string(4000, '7'), true},
    };
    for (TMemo* memo : {Form1->Memo1, Form1->Memo2, Form1->Memo3}) {
        for (const WrapCase& c : cases) {
            SCOPED_TRACE(testing::Message() << memo->objectName().toStdString() << ": " << c.what);
            memo->SetText("");
            QApplication::clipboard()->setText(QString::fromStdString(c.utf8));
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            QApplication::processEvents();
            memo->viewport()->repaint();

            std::string expected = platform::ToAnsi(QString::fromStdString(c.utf8));
            for (std::size_t lf = 0; (lf = expected.find('\n', lf)) != std::string::npos; lf += 2)
                expected.insert(lf, 1, '\r');
            EXPECT_EQ(memo->Text(), expected) << "the text changed";
            const int brokenWords = CheckWrapping(*memo);
            EXPECT_EQ(brokenWords > 0, c.breaksWords);

            // Typed at the end of the pasted text, which lays out its line again.
            QTest::keyClicks(memo, QStringLiteral(" help"));
            memo->viewport()->repaint();
            EXPECT_EQ(memo->Text(), expected + " help") << "the typed text";
            CheckWrapping(*memo);
        }
    }
}

// A key in the middle of a paragraph of one repeated sentence, whose lines after it never
// meet the old ones again, leaves the rest of its lines to idle time: with the box left alone
// they come to those of a fresh layout of the paragraph, and its scroll range follows.
TEST_F(LongLines, IdleTimeFindsTheLinesAfterAnEditWhileTheBoxIsLeftAlone)
{
    TMemo& memo = *Form1->Memo3;
    memo.SetText(Repeat("After all he is only a child. ", 8000));
    memo.setFocus();
    QTextCursor middle = memo.textCursor();
    middle.setPosition(memo.document()->characterCount() / 2);
    memo.setTextCursor(middle);
    memo.viewport()->repaint();
    const auto settled = [&](int lines) {
        QElapsedTimer waited;
        waited.start();
        while (memo.document()->lineCount() != lines && waited.elapsed() < 20000)
            QTest::qWait(20);
        return memo.document()->lineCount() == lines;
    };
    const auto freshCount = [&] {
        const QTextBlock block = memo.document()->firstBlock();
        platform::ParagraphLayout fresh(block.text(), memo.document()->defaultFont(), memo.Layout().Width(),
                                        memo.viewport());
        fresh.SetLeadingIncluded(true);
        return fresh.LineCount();
    };
    ASSERT_TRUE(settled(freshCount())) << "the text as set was never counted";
    const int linesBefore = memo.document()->lineCount();
    const int maximumBefore = memo.verticalScrollBar()->maximum();

    QTest::keyClicks(&memo, QStringLiteral("and what can I do for you, since he is only a child? "));
    const int lines = freshCount();
    ASSERT_NE(lines, linesBefore) << "the keys changed no line count; the case shows nothing";
    EXPECT_TRUE(settled(lines)) << memo.document()->lineCount() << " lines counted, a fresh layout has " << lines;
    EXPECT_EQ(memo.verticalScrollBar()->maximum() - maximumBefore, lines - linesBefore)
        << "the scroll range did not follow";
}

TEST_F(LongLines, AResizedBoxWrapsItsLongRunsAgainAtItsNewWidth)
{
    TMemo& memo = *Form1->Memo3;
    memo.SetText("Or rather " + std::string(4000, 'q') + " do you need any help?");
    memo.viewport()->repaint();
    const int linesBefore = memo.document()->lineCount();
    CheckWrapping(memo);
    memo.SetWidth(memo.Width() / 2);
    QApplication::processEvents();
    memo.viewport()->repaint();
    EXPECT_GT(memo.document()->lineCount(), linesBefore);
    CheckWrapping(memo);
}

}  // namespace
