// The text of a span of a document, read fragment by fragment, against the document's own
// characters one at a time: documents built by edits that split their paragraphs into many
// fragments, spans short and long, across paragraphs, and past the document's ends.
#include "platform/DocumentText.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include <random>
#include <string>
#include <vector>

namespace {

// What DocumentText is to give: each character looked up, and none where there is none.
QString OneByOne(const QTextDocument& document, int from, int to)
{
    QString text;
    for (int at = from; at < to; ++at)
        text += at >= 0 && at < document.characterCount() ? document.characterAt(at) : QChar();
    return text;
}

void Insert(QTextDocument& document, int at, const QString& text)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(at);
    cursor.insertText(text);
    cursor.endEditBlock();
}

// A paragraph of `size` characters, then many short lines, then another long paragraph, with
// pieces typed into each at random places so that their text lies in many fragments, some
// holding a surrogate pair.
void Build(QTextDocument& document, int size)
{
    QString letters;
    while (letters.size() < size)
        letters += QStringLiteral("abc 汉字 ");
    Insert(document, 0, letters);
    QString lines;
    for (int i = 0; i < 300; ++i)
        lines += QStringLiteral("\nline %1").arg(i);
    Insert(document, document.characterCount() - 1, lines + QLatin1Char('\n') + letters);
    std::mt19937 random(7);
    const QString pieces[]
        = {QStringLiteral("x"), QStringLiteral("😀"), QStringLiteral("yz\nw"), QStringLiteral("长一点的一段")};
    for (int i = 0; i < 400; ++i) {
        const int at = std::uniform_int_distribution<int>(0, document.characterCount() - 1)(random);
        Insert(document, at, pieces[i % 4]);
    }
}

TEST(DocumentText, EverySpanAsTheCharactersOneByOne)
{
    QTextDocument document;
    Build(document, 20000);
    const int count = document.characterCount();
    struct Case
    {
        const char* what;
        int from;
        int to;
    };
    const Case cases[] = {
        {"empty", 100, 100},
        {"reversed", 200, 100},
        {"a few characters", 1000, 1010},
        {"just over a character at a time", 5000, 5000 + 4097},
        {"the first paragraph and into the lines", 0, 22000},
        {"from inside the lines to inside the last paragraph", 21000, count - 9000},
        {"the whole document with its last separator", 0, count},
        {"before the start", -50, 6000},
        {"past the end", count - 6000, count + 40},
        {"wholly past the end", count + 10, count + 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString got = platform::DocumentText(document, c.from, c.to);
        EXPECT_EQ(got.size(), std::max(0, c.to - c.from));
        EXPECT_TRUE(got == OneByOne(document, c.from, c.to));
    }
    // And many spans of every length at random.
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i) {
        const int from = std::uniform_int_distribution<int>(0, count - 1)(random);
        const int to = from + std::uniform_int_distribution<int>(0, 3 * 4096)(random);
        ASSERT_TRUE(platform::DocumentText(document, from, to) == OneByOne(document, from, to))
            << "from " << from << " to " << to;
    }
}

TEST(DocumentText, TheDocumentsRawText)
{
    QTextDocument document;
    Build(document, 50000);
    EXPECT_TRUE(platform::DocumentText(document, 0, document.characterCount() - 1) == document.toRawText());
}

}  // namespace
