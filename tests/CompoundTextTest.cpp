// COMPOUND_TEXT decoding, on a table of byte strings and the text each stands for, and the
// encoding of window titles, which the decoding reads back.
#include "platform/CompoundText.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include "support/Printing.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks the COMPOUND_TEXT decoder and encoder against tables of exact bytes. The decoding tables
// all feed one parameterized test, which compares the result as UTF-8 and prints both sides in hex
// when they differ. The title table drives the encoder and then decodes what it wrote, so the two
// directions are held to each other as well as to the table. A last test does the same for the
// two-byte characters of code page 936, working out the expected form of each from the decoders of
// Qt.
struct Case
{
    // Letters and digits only, and no two alike in one table, as GoogleTest asks of the names of
    // parameterized tests.
    const char* name;
    // A hex escape in a literal swallows every hex digit after it, so rows break the literal where
    // text such as "b" or "1" follows one.
    std::string bytes;
    std::string expected;  // UTF-8
};

using ::PrintTo;

// Empty, as the rows carry everything. Each table is instantiated under its own prefix, so one can
// be run alone with a filter such as Sets/CompoundText.*.
class CompoundText : public testing::TestWithParam<Case>
{ };

TEST_P(CompoundText, DecodesToTheText)
{
    const Case& c = GetParam();
    const std::string got = platform::DecodeCompoundText(c.bytes).toStdString();
    EXPECT_EQ(got, c.expected) << "bytes " << Hex(c.bytes) << "\n got " << Hex(got) << "\nwant " << Hex(c.expected);
}

// As Xlib writes titles in a UTF-8 locale, and as older clients wrote Chinese and Japanese.
const std::vector<Case> kAsClientsWrite = {
    {"Latin1", "caf\xE9", "café"},
    {"JisX0208", "\x1B$(BCfJ8", "中文"},
    {"Kana", "\x1B$(B$\"%\"", "あア"},
    {"Greek", "\x1B-F\xE1\xE2", "αβ"},
    {"Cyrillic", "\x1B-L\xB6\xD6", "Жж"},
    {"Utf8Segment", "\x1B%G\xE4\xB8\xAD\x1B%@ok", "中ok"},
    {"Gb2312InGr", "\x1B$)A\xD6\xD0\xCE\xC4", "中文"},
    {"Gb2312InGlThenAscii", "\x1B$(AVP\x1B(Bz", "中z"},
    {"DirectionMarks",
     "a\x9B"
     "1]b\x9B]c",
     "abc"},
    {"Big5Segment",
     "\x1B%/2\x80\x8B"
     "big5-0\x02\xA4\xA4\xA4\xE5",
     "中文"},
    {"CutEscape", "ok\x1B$", "ok"},
};
// GL is the half below 0x80 and GR the half above it. The same GB 2312 pair is D6 D0 in GR and,
// without the high bits, 56 50 in GL, which is why "VP" reads as 中 after ESC $ ( A.
INSTANTIATE_TEST_SUITE_P(AsClientsWrite, CompoundText, testing::ValuesIn(kAsClientsWrite), CaseName);

// Each character set that an escape sequence can put in GL or GR.
const std::vector<Case> kSets = {
    {"Empty", "", ""},
    {"AsciiAndLatin1WithoutEscapes", "a \xA0\xFF", "a \u00A0ÿ"},
    {"Latin1Again", "\x1B-F\xE1\x1B-A\xE1", "αá"},
    {"AsciiInGr", "\x1B)B\xE1\xA0", "a\uFFFD"},
    {"JisRoman",
     "\x1B(J\x5C\x7E"
     "a",
     "¥‾a"},
    {"JisKatakanaInGl", "\x1B(I\x31\x5F\x60", "ｱ\uFF9F\uFFFD"},
    {"JisKatakanaInGr", "\x1B)I\xB1", "ｱ"},
    {"JisX0208Old", "\x1B$@Cf", "中"},
    {"JisX0208Short", "\x1B$BCf", "中"},
    {"JisX0208InGr", "\x1B$)B\xC3\xE6", "中"},
    {"JisX0212", "\x1B$(D\x30\x21", "丂"},
    {"JisX0212InGr", "\x1B$)D\xB0\xA1", "丂"},
    {"Ksc5601", "\x1B$(CGQ", "한"},
    {"Ksc5601InGr", "\x1B$)C\xC7\xD1", "한"},
    {"Latin2", "\x1B-B\xA1", "Ą"},
    {"Latin3", "\x1B-C\xA1", "Ħ"},
    {"Latin4", "\x1B-D\xA2", "ĸ"},
    {"Arabic", "\x1B-G\xC7", "ا"},
    {"Hebrew", "\x1B-H\xE0", "א"},
    {"Latin5", "\x1B-M\xD0", "Ğ"},
    {"Latin6", "\x1B-V\xA1", "Ą"},
    {"Thai", "\x1B-T\xA1", "ก"},
    {"Latin7", "\x1B-Y\xA1", "”"},
    {"Latin8", "\x1B-_\xA1", "Ḃ"},
    {"Latin9", "\x1B-b\xA4", "€"},
    {"Set96OnlyInGr", "\x1B-L\x36\xB6", "6Ж"},
    {"GlAndGrTogether", "\x1B$)A\x1B(J\xD6\xD0\x5C", "中¥"},
    {"OneRunAfterAnother", "\x1B$)A\xD6\xD0\x1B$(BCf\x1B-L\xB6", "中中Ж"},
};
// GL and GR hold their sets independently. In Set96OnlyInGr the escape changes GR alone, so 0x36
// is still the ASCII 6 while 0xB6 becomes Ж; in GlAndGrTogether D6 D0 goes through GB 2312 and 5C
// through JIS Roman.
INSTANTIATE_TEST_SUITE_P(Sets, CompoundText, testing::ValuesIn(kSets), CaseName);

// ESC % / F M L name STX text, M and L the length of name, STX and text in 7 bits each.
const std::vector<Case> kExtendedSegments = {
    {"Big5ThenText",
     "\x1B%/2\x80\x89"
     "big5-0\x02\xA4\xA4ok",
     "中ok"},
    {"Big5Hkscs",
     "\x1B%/2\x80\x8E"
     "big5hkscs-0\x02\xFA\x41",
     "鋛"},
    {"Gbk",
     "\x1B%/2\x80\x8A"
     "gbk-0\x02\x81\x40\xD6\xD0",
     "丂中"},
    {"Gb18030",
     "\x1B%/2\x80\x90"
     "gb18030-0\x02\x94\x39\xFC\x36\xA8\xA6",
     "😀é"},
    {"Koi8R",
     "\x1B%/1\x80\x8D"
     "koi8-r\x02\xF0\xD2\xC9\xD7\xC5\xD4",
     "Привет"},
    {"Koi8RIsNotKoi8U",
     "\x1B%/1\x80\x88"
     "koi8-r\x02\xA4",
     "╓"},
    {"Koi8U",
     "\x1B%/1\x80\x88"
     "koi8-u\x02\xA4",
     "є"},
    {"Cp1251",
     "\x1B%/1\x80\x94"
     "microsoft-cp1251\x02\xCF\xF0\xE8",
     "При"},
    {"Iso10646",
     "\x1B%/2\x80\x8E"
     "iso10646-1\x02\xE4\xB8\xAD",
     "中"},
    {"Utf8",
     "\x1B%/2\x80\x89"
     "utf-8\x02\xE4\xB8\xAD",
     "中"},
    {"NameInCapitals",
     "\x1B%/2\x80\x8B"
     "BIG5-0\x02\xA4\xA4\xA4\xE5",
     "中文"},
    {"LongerThan127Bytes",
     "\x1B%/2\x81\x82"
     "utf-8\x02"
         + std::string(124, 'x') + "!",
     std::string(124, 'x') + "!"},
    {"UnknownName",
     "a\x1B%/2\x80\x88"
     "foo-0\x02xy"
     "b",
     "a\uFFFD"
     "b"},
    {"NoStx",
     "a\x1B%/2\x80\x86"
     "big5-0b",
     "ab"},
    {"NoText",
     "a\x1B%/2\x80\x87"
     "big5-0\x02"
     "b",
     "ab"},
    {"LengthPastTheEnd",
     "\x1B%/2\x80\xFF"
     "big5-0\x02\xA4\xA4",
     "中"},
    {"LengthWithoutItsHighBit",
     "\x1B%/2"
     "ab",
     "ab"},
    {"LengthCut", "a\x1B%/2\x80", "a"},
    {"FinalOutOfRange",
     "\x1B%/5\x80\x89"
     "big5-0\x02\xA4\xA4",
     "big5-0¤¤"},
    {"Utf8SegmentUnended", "\x1B%G\xE4\xB8\xAD", "中"},
    {"Utf8SegmentInvalid", "\x1B%G\xFF\x1B%@a", "\uFFFDa"},
};
// The length is (M - 0x80) * 128 + (L - 0x80). In Big5ThenText 80 89 gives 9: six bytes of name,
// STX and one pair, so "ok" is ordinary text again. In LongerThan127Bytes 81 82 gives 130, which
// is 5 + 1 + 124, and the "!" falls outside. A length beyond the input is cut to what there is,
// and an unknown name gives one U+FFFD for its whole text.
INSTANTIATE_TEST_SUITE_P(ExtendedSegments, CompoundText, testing::ValuesIn(kExtendedSegments), CaseName);

// What a careless client writes.
const std::vector<Case> kMalformed = {
    {"ControlsDropped",
     "a\x01"
     "b\x7F"
     "c\x85"
     "d",
     "abcd"},
    {"TabNewlineAndSpaceKept", "a\tb\nc d", "a\tb\nc d"},
    {"UnknownSet94", "\x1B(Zab\x1B(Bc", "\uFFFD\uFFFDc"},
    {"UnknownSet94x2", "\x1B$(GCf", "\uFFFD\uFFFD"},
    {"UnknownSet96", "\x1B-Z\xE1", "\uFFFD"},
    {"HalfAPairAtTheEnd", "\x1B$)A\xD6\xD0\xD6", "中\uFFFD"},
    {"PairSplitBetweenGrAndGl",
     "\x1B$)A\xD6"
     "a",
     "\uFFFDa"},
    {"PairBrokenByASpace", "\x1B$(AV a", "\uFFFD \uFFFD"},
    {"EscapeBrokenByAControl",
     "\x1B(\x10"
     "a",
     "a"},
    {"EscapeNotKnown", "\x1B#Fa", "a"},
    {"EscapeAtTheEnd", "a\x1B", "a"},
    {"ControlSequenceAtTheEnd",
     "a\x9B"
     "12",
     "a"},
};
// Bad input costs as little text as possible. In PairBrokenByASpace GL still holds GB 2312 after
// the space, so "V" and "a" are each half a pair and become U+FFFD, while the space between them
// is kept.
INSTANTIATE_TEST_SUITE_P(Malformed, CompoundText, testing::ValuesIn(kMalformed), CaseName);

// One title with the exact bytes expected for it. Exact bytes matter because several encodings
// could decode to the same title.
struct TitleCase
{
    const char* name;
    std::string title;  // UTF-8
    bool latin1;        // a STRING as it is
    std::string bytes;
    // Needed only where the encoder drops something: the controls in ControlsLeftOut do not come
    // back, so "abc" is expected in place of the title.
    const char* readBack = nullptr;  // UTF-8, where it is not the title
};

// GoogleTest finds this through the namespace of TitleCase, so it must stay beside the type;
// without it a failing row would be printed as raw bytes.
void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << c.name;
}

// Separate from CompoundText because the rows have another type. These tests run as
// Titles/TitleEncoding, the plain test further down as TitleEncoding.
class TitleEncoding : public testing::TestWithParam<TitleCase>
{ };

TEST_P(TitleEncoding, WritesTheBytesThatReadBackAsTheTitle)
{
    const TitleCase& c = GetParam();
    const QString title = QString::fromStdString(c.title);
    EXPECT_EQ(platform::IsLatin1String(title), c.latin1);
    const std::string bytes = platform::EncodeCompoundText(title);
    EXPECT_EQ(bytes, c.bytes) << " got " << Hex(bytes) << "\nwant " << Hex(c.bytes);
    // Decodes the bytes just produced, not those of the table, so this check still tells something
    // when the comparison above has failed.
    EXPECT_EQ(platform::DecodeCompoundText(bytes).toStdString(), c.readBack ? c.readBack : c.title);
    if (c.latin1) {
        EXPECT_EQ(bytes, title.toLatin1().toStdString()) << "a STRING is its own COMPOUND_TEXT";
    }
}

// The encodings are those that Xlib's XmbTextPropertyToTextList reads in the C, GB18030 and
// UTF-8 locales: GR keeps its set across a UTF-8 run.
const std::vector<TitleCase> kTitles = {
    {"Empty", "", true, ""},
    {"Ascii", "Information", true, "Information"},
    {"Latin1", "café au lait ÿ", true, "caf\xE9 au lait \xFF"},
    {"TabAndNewline", "a\tb\nc", true, "a\tb\nc"},
    {"Gb2312", "读取鼠标所在位置单词", false,
     "\x1B$)A\xB6\xC1\xC8\xA1\xCA\xF3\xB1\xEA\xCB\xF9\xD4\xDA\xCE\xBB\xD6\xC3\xB5\xA5\xB4\xCA"},
    {"Gb2312AndAscii", "单词: hello", false, "\x1B$)A\xB5\xA5\xB4\xCA: hello"},
    {"FullWidthColon", "统计：", false, "\x1B$)A\xCD\xB3\xBC\xC6\xA3\xBA"},
    {"GreekOfGb2312", "αβ", false, "\x1B$)A\xA6\xC1\xA6\xC2"},
    {"Latin1AfterGb2312", "é中é", false, "\xE9\x1B$)A\xD6\xD0\x1B-A\xE9"},
    {"GbkOnly", "堃喆", false, "\x1B%G\xE5\xA0\x83\xE5\x96\x86\x1B%@"},
    {"GbkOnlyAmongGb2312", "中堃a", false, "\x1B$)A\xD6\xD0\x1B%G\xE5\xA0\x83\x1B%@a"},
    {"Emoji", "😀", false, "\x1B%G\xF0\x9F\x98\x80\x1B%@"},
    {"Gb2312AroundEmoji", "中😀中", false, "\x1B$)A\xD6\xD0\x1B%G\xF0\x9F\x98\x80\x1B%@\xD6\xD0"},
    {"EuroIsOneByteOf936", "€", false, "\x1B%G\xE2\x82\xAC\x1B%@"},
    {"ControlsLeftOut",
     "a\x01"
     "b\x7F\u0085c\x1B",
     false, "abc", "abc"},
};
// GR starts as Latin-1, so in "é中é" the first é is a bare E9, the pair needs ESC $ ) A, and the
// second é needs ESC - A to bring Latin-1 back. In "中😀中" the second pair needs no new escape, as
// the UTF-8 run left GR alone.
INSTANTIATE_TEST_SUITE_P(Titles, TitleEncoding, testing::ValuesIn(kTitles), CaseName);

// Every character of code page 936 reads back; those of Latin-1 go as themselves, the others
// of GB 2312 as their GB 2312 pair and the rest in UTF-8.
TEST(TitleEncoding, EveryCharacterOfCodePage936ReadsBack)
{
    // Stateless, so that a pair which is only half valid leaves nothing behind for the next call.
    QStringDecoder cp936("windows-936", QStringConverter::Flag::Stateless);
    QStringDecoder gb2312("GB2312", QStringConverter::Flag::Stateless);
    int inGb2312 = 0;
    int outside = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
            const QString c = cp936.decode(QByteArrayView(pair, 2));
            // Pairs without a character, and those that map to the private use area, are passed
            // over.
            if (c.isEmpty() || c.contains(QChar::ReplacementCharacter) || c.at(0).category() == QChar::Other_PrivateUse)
                continue;
            const std::string bytes = platform::EncodeCompoundText(c);
            // An assertion, so that a general fault stops at the first pair instead of reporting
            // thousands.
            ASSERT_EQ(platform::DecodeCompoundText(bytes), c) << Hex(std::string(pair, 2)) << " as " << Hex(bytes);
            // Both bytes lying in the GB 2312 range is not enough: the two decoders must also
            // agree on the character.
            const bool isGb2312 = lead >= 0xA1 && trail >= 0xA1 && QString(gb2312.decode(QByteArrayView(pair, 2))) == c;
            // Tested before GB 2312 because some characters are in both: × is the pair A1 C1 but
            // also U+00D7, and is expected as the single byte D7. Such characters enter neither
            // count.
            if (c.at(0).unicode() <= 0xFF) {
                EXPECT_EQ(bytes, c.toLatin1().toStdString()) << Hex(std::string(pair, 2));
            } else if (isGb2312) {
                ++inGb2312;
                EXPECT_EQ(bytes, "\x1B$)A" + std::string(pair, 2)) << Hex(std::string(pair, 2));
            } else {
                ++outside;
                // Only the opening escape is compared; the UTF-8 after it is covered by the
                // reading back above.
                EXPECT_EQ(bytes.substr(0, 3), "\x1B%G") << Hex(std::string(pair, 2)) << " as " << Hex(bytes);
            }
        }
    }
    // GB 2312 holds 7445 characters, code page 936 some 14000 more.
    EXPECT_GT(inGb2312, 7000);
    // The two lower bounds keep the test from passing when the loop has skipped nearly everything.
    EXPECT_GT(outside, 13000);
}

}  // namespace
