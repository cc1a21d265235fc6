// Code page 936 text: the bytes of the program's captions and messages, and the conversion
// between such bytes and Qt's UTF-16 strings. No application object: the converters work
// without one.
#include "platform/Cp936.h"
#include "app/Captions.h"
#include "demos/HanCount.h"
#include "demos/WordAt.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

QString Q(std::u16string_view text)
{
    return QStringView(text).toString();
}

// Every text of the program, as its own headers give it, against the bytes it must be: the
// one place where the tests spell them out.
struct ProgramText
{
    const char* name;
    std::string bytes;  // as compiled into the program
    std::u16string_view text;
    const char* hex;  // from the GB2312 table (iconv -t CP936)
};

const ProgramText kProgramTexts[] = {
    {"Form1", caption::Form1, u"读取鼠标所在位置单词", "B6 C1 C8 A1 CA F3 B1 EA CB F9 D4 DA CE BB D6 C3 B5 A5 B4 CA"},
    {"Label1", caption::Label1, u"    读取鼠标所在位置单词：",
     "20 20 20 20 B6 C1 C8 A1 CA F3 B1 EA CB F9 D4 DA CE BB D6 C3 B5 A5 B4 CA A3 BA"},
    {"Label2", caption::Label2, u"   动态添加进度条：", "20 20 20 B6 AF CC AC CC ED BC D3 BD F8 B6 C8 CC F5 A3 BA"},
    {"Label3", caption::Label3, u"   查阅可视窗口标题：",
     "20 20 20 B2 E9 D4 C4 BF C9 CA D3 B4 B0 BF DA B1 EA CC E2 A3 BA"},
    {"Label4", caption::Label4, u"字数统计：", "D7 D6 CA FD CD B3 BC C6 A3 BA"},
    {"l_stat", caption::l_stat, u"显示统计:", "CF D4 CA BE CD B3 BC C6 3A"},
    {"BnDemon", caption::BnDemon, u"演示操作", "D1 DD CA BE B2 D9 D7 F7"},
    {"BnRefer", caption::BnRefer, u"查阅", "B2 E9 D4 C4"},
    {"BnStati", caption::BnStati, u"统计", "CD B3 BC C6"},
    // Three lines, each ended by CR LF: 89 bytes.
    {"Memo1", caption::Memo1,
     u"After all he is only a child.\r\n"
     u"What can I do for you?\r\n"
     u"Or rather, do you need any help?\r\n",
     "41 66 74 65 72 20 61 6C 6C 20 68 65 20 69 73 20 6F 6E 6C 79 20 61 20 63 68 69 6C 64 2E 0D 0A "
     "57 68 61 74 20 63 61 6E 20 49 20 64 6F 20 66 6F 72 20 79 6F 75 3F 0D 0A "
     "4F 72 20 72 61 74 68 65 72 2C 20 64 6F 20 79 6F 75 20 6E 65 65 64 20 61 6E 79 20 68 65 6C 70 3F 0D 0A"},
    {"DemoDone", caption::DemoDone, u"演示操作已经完成!", "D1 DD CA BE B2 D9 D7 F7 D2 D1 BE AD CD EA B3 C9 21"},
    {"word prefix", std::string(demos::kWordPrefix), u"单词: ", "B5 A5 B4 CA 3A 20"},
    // The count in decimal digits, without separators or sign, whatever its size.
    {"count of 0", demos::CountResultText(0), u"共有:0个汉字", "B9 B2 D3 D0 3A 30 B8 F6 BA BA D7 D6"},
    {"count of 1234567890", demos::CountResultText(1234567890), u"共有:1234567890个汉字",
     "B9 B2 D3 D0 3A 31 32 33 34 35 36 37 38 39 30 B8 F6 BA BA D7 D6"},
    {"the largest count", demos::CountResultText(std::numeric_limits<std::size_t>::max()),
     u"共有:18446744073709551615个汉字",
     "B9 B2 D3 D0 3A 31 38 34 34 36 37 34 34 30 37 33 37 30 39 35 35 31 36 31 35 B8 F6 BA BA D7 D6"},
};

static_assert(std::numeric_limits<std::size_t>::digits == 64, "the largest count above has 20 digits");

TEST(Cp936ProgramTexts, CompiledBytesAreTheCodePageForm)
{
    for (const ProgramText& t : kProgramTexts) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(Hex(t.bytes), t.hex);
        EXPECT_EQ(Hex(platform::ToAnsi(Q(t.text))), t.hex);
        EXPECT_EQ(platform::FromAnsi(t.bytes), Q(t.text));
    }
}

struct RoundTrip
{
    const char* what;
    std::u16string_view text;
    const char* hex;
    std::u16string_view back;  // the text the bytes decode to
};

const RoundTrip kRoundTrips[] = {
    {"empty", u"", "", u""},
    {"ASCII", u"Hi, you?\r\n", "48 69 2C 20 79 6F 75 3F 0D 0A", u"Hi, you?\r\n"},
    {"Chinese", u"中文", "D6 D0 CE C4", u"中文"},
    {"full-width colon", u"：", "A3 BA", u"："},
    {"full-width punctuation", u"，。！？　", "A3 AC A1 A3 A3 A1 A3 BF A1 A1", u"，。！？　"},
    {"euro sign", u"5€", "35 80", u"5€"},
    {"mixed", u"a单b：€", "61 B5 A5 62 A3 BA 80", u"a单b：€"},
    {"user-defined area", u"\uE000", "AA A1", u"\uE000"},
    {"the byte the code page leaves undefined", u"\xF8F5", "FF", u"\xF8F5"},
    {"outside the code page", u"x한y", "78 3F 79", u"x?y"},
    {"two outside in a row", u"한글", "3F 3F", u"??"},
    {"outside the BMP", u"a😀b", "61 3F 62", u"a?b"},
    {"BMP and non-BMP outside", u"😀한😀", "3F 3F 3F", u"???"},
    {"unpaired high surrogate",
     u"a\xD800"
     "b",
     "61 3F 62", u"a?b"},
    {"unpaired low surrogate",
     u"a\xDC00"
     "b",
     "61 3F 62", u"a?b"},
    // The converter holds back a final high surrogate for a low one that never comes.
    {"unpaired high surrogate at the end", u"a\xD800", "61 3F", u"a?"},
};

TEST(Cp936, RoundTripOfMixedText)
{
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.what);
        const std::string bytes = platform::ToAnsi(Q(c.text));
        EXPECT_EQ(Hex(bytes), c.hex);
        EXPECT_EQ(platform::FromAnsi(bytes), Q(c.back));
    }
}

// Many texts at once come out as each on its own, the table's texts both as a list and each
// after the others, so that what one leaves in the converter would show in the next.
TEST(Cp936, EachOfManyTextsAsOnItsOwn)
{
    std::vector<QString> texts;
    for (const RoundTrip& c : kRoundTrips)
        texts.push_back(Q(c.text));
    for (const char16_t* t : {u"", u"ok", u"\xD800", u"\xDC00x"})
        texts.push_back(Q(t));
    const std::vector<std::string> each = platform::ToAnsiEach(texts);
    ASSERT_EQ(each.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(Hex(each[i]), Hex(platform::ToAnsi(texts[i]))) << i;
    // A NUL inside a text stays in that text.
    const std::vector<QString> withNul = {QString::fromLatin1("a\0b", 3), QStringLiteral("c")};
    EXPECT_EQ(platform::ToAnsiEach(withNul), (std::vector<std::string> {std::string("a\0b", 3), "c"}));
}

TEST(Cp936, AsciiIsItselfAsTheConverterHasIt)
{
    // ASCII alone skips the converter; followed by 中 it goes through it.
    for (int b = 0; b < 0x80; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const QString unit(QChar(static_cast<char16_t>(b)));
        EXPECT_EQ(platform::FromAnsi(byte), unit);
        EXPECT_EQ(platform::FromAnsi(byte + "\xD6\xD0"), unit + QString::fromUtf8("中"));
        EXPECT_EQ(platform::ToAnsi(unit), byte);
        EXPECT_EQ(platform::ToAnsi(unit + QString::fromUtf8("中")), byte + "\xD6\xD0");
    }
    // Slices of a long text that are ASCII and that are not, in turn.
    const QString text = QString(20000, 'a') + QString::fromUtf8("中") + QString(20000, 'b');
    EXPECT_TRUE(platform::ToAnsi(text) == std::string(20000, 'a') + "\xD6\xD0" + std::string(20000, 'b'));
}

TEST(Cp936, BytesOutsideTheCodePageDecodeVisibly)
{
    using namespace std::literals;
    struct Case
    {
        std::string_view bytes;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"\xD6"sv, u"\xFFFD"sv},  // a lead byte and nothing after it
        {"ab\xD6"sv, u"ab\xFFFD"sv},
        {"\xD6\xD0\xCE"sv, u"中\xFFFD"sv},
        {"\xD6"
         "0"sv,
         u"\xFFFD"
         "0"sv},  // 0x30 is no trail byte: the digit stays
        {"a\0b"sv, u"a\0b"sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_EQ(platform::FromAnsi(c.bytes), Q(c.text));
    }
}

TEST(Cp936, ToAnsiLinesEndsEveryParagraphWithCrLf)
{
    struct Case
    {
        const char16_t* text;
        const char* hex;
    };
    const Case cases[] = {
        {u"", ""},
        {u"\u2029", "0D 0A"},
        {u"a\u2029"
         "b",
         "61 0D 0A 62"},
        {u"a\u2029", "61 0D 0A"},
        {u"\u2029\u2029", "0D 0A 0D 0A"},
        {u"中\u2029€", "D6 D0 0D 0A 80"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Hex(platform::ToAnsiLines(text)), c.hex);
    }
    // A held-back high surrogate stays in its own line.
    EXPECT_EQ(Hex(platform::ToAnsiLines(Q(u"a\xD800\u2029"
                                          "b"))),
              "61 3F 0D 0A 62");
    // Plain ToAnsi has no line rule: U+2029 is outside the code page.
    EXPECT_EQ(Hex(platform::ToAnsi(QString::fromUtf16(u"a\u2029"
                                                      "b"))),
              "61 3F 62");
}

// The encoder works in slices of 16384 UTF-16 units.
TEST(Cp936, LongTextWithASurrogatePairOnTheSliceBoundary)
{
    constexpr qsizetype kBoundary = 16384;
    QString text(kBoundary - 1, QLatin1Char('a'));
    text += QString::fromUtf16(u"\U0001F600");  // units 16383 and 16384
    for (int i = 0; i < 20000; ++i)
        text += QChar(0x4E2D);  // 中
    text += QLatin1Char('z');

    std::string expected(kBoundary - 1, 'a');
    expected += '?';
    for (int i = 0; i < 20000; ++i)
        expected += "\xD6\xD0";
    expected += 'z';

    const std::string bytes = platform::ToAnsi(text);
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected);
    EXPECT_EQ(platform::FromAnsi(bytes), QString(text).replace(QString::fromUtf16(u"\U0001F600"), QStringLiteral("?")));

    // Each paragraph is sliced from its own start, so the pair sits on the boundary again.
    const QString lines = QStringLiteral("x") + QChar(QChar::ParagraphSeparator) + text;
    EXPECT_TRUE(platform::ToAnsiLines(lines) == "x\r\n" + expected);
}

// `ansi` is the form of `text`, and `marks` places in both: the first at the start, none
// inside a surrogate pair, each at the offset that the text before it converts to.
void ExpectFormOf(const QString& text, const std::string& ansi, const std::vector<platform::AnsiMark>& marks)
{
    ASSERT_TRUE(ansi == platform::ToAnsiLines(text));
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks[0].position, 0);
    EXPECT_EQ(marks[0].offset, 0u);
    std::size_t offset = 0;
    for (std::size_t k = 1; k < marks.size(); ++k) {
        const qsizetype at = marks[k].position, last = marks[k - 1].position;
        ASSERT_LT(last, at);
        ASSERT_LE(at, text.size());
        ASSERT_FALSE(at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate()) << at;
        // Not inside a pair, so the text before converts piece by piece as it does whole.
        offset += platform::ToAnsiLines(QStringView(text).sliced(last, at - last)).size();
        ASSERT_EQ(marks[k].offset, offset) << "the mark at " << at;
    }
}

// The code page 936 form of a text brought up to date after edits, against the form made
// afresh.
TEST(Cp936, AnsiLinesAfterAnEditAsMadeAfresh)
{
    // Long enough for many marks, with paragraphs, surrogate pairs, a lone surrogate and
    // characters outside the code page among the letters and Chinese.
    const QString pieces[] = {QStringLiteral("abc "),
                              QStringLiteral("中文字"),
                              QString(QChar::ParagraphSeparator),
                              Q(u"\U0001F600"),
                              Q(u"\xD800"),
                              Q(u"\xDC00"),
                              QStringLiteral("Ωé€")};
    std::mt19937 random(5);
    const auto piece = [&] { return pieces[std::uniform_int_distribution<int>(0, 6)(random)]; };
    QString text;
    while (text.size() < 120000)
        text += piece();
    std::vector<platform::AnsiMark> marks;
    std::string ansi = platform::ToAnsiLines(text, marks);

    const auto edit = [&](qsizetype from, qsizetype removed, const QString& added) {
        const platform::AnsiEdit what {text.size(), text.size() - removed + added.size(), from,
                                       text.size() - from - removed};
        text.replace(from, removed, added);
        platform::ReplaceAnsiLines(ansi, marks, what, [&](qsizetype a, qsizetype b) { return text.mid(a, b - a); });
    };
    struct Case
    {
        const char* what;
        qsizetype from;
        qsizetype removed;
        QString added;
    };
    const Case cases[] = {
        {"typed at the end", -1, 0, QStringLiteral("x")},
        {"typed at the start", 0, 0, QStringLiteral("中")},
        {"the low half of a pair put after its lone high half", 60000, 0, Q(u"\xD83D")},
        {"a line break in the middle", 50000, 0, QString(QChar::ParagraphSeparator)},
        {"a long paste in the middle", 40000, 0, QString(70000, QChar(0x6C49))},
        {"a long stretch deleted", 10000, 90000, QString()},
        {"everything replaced", 0, -1, QStringLiteral("new")},
        {"all deleted", 0, -1, QString()},
        {"typed into nothing", 0, 0, QStringLiteral("a\u2029b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype from = c.from < 0 ? text.size() : std::min(c.from, text.size());
        edit(from, c.removed < 0 ? text.size() - from : std::min(c.removed, text.size() - from), c.added);
        ExpectFormOf(text, ansi, marks);
    }
    // Many small edits and a few large ones at random, one after another.
    while (text.size() < 200000)
        text += piece();
    ansi = platform::ToAnsiLines(text, marks);
    for (int i = 0; i < 200; ++i) {
        const qsizetype from = std::uniform_int_distribution<qsizetype>(0, text.size())(random);
        const qsizetype most = i % 50 == 0 ? 40000 : 3;
        const qsizetype removed
            = std::uniform_int_distribution<qsizetype>(0, std::min(most, text.size() - from))(random);
        QString added;
        for (qsizetype n = std::uniform_int_distribution<qsizetype>(0, most)(random); added.size() < n;)
            added += piece();
        edit(from, removed, added);
        ASSERT_TRUE(ansi == platform::ToAnsiLines(text)) << "after edit " << i;
    }
    ExpectFormOf(text, ansi, marks);
}

}  // namespace
