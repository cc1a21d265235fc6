#include "demos/WordAt.h"
#include "app/Captions.h"
#include "reference/WordAt.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using demos::GetWordAt;
using demos::kWordPrefix;

// Memo1's text when the window opens: 89 bytes.
const std::string_view kMemo1 = caption::Memo1;

std::string Word(std::string_view w)
{
    return std::string(kWordPrefix) + std::string(w);
}

// Every byte between two words: the six separators end the word there, every other byte
// (tab, "!", ";", digits, the bytes of double-byte characters) belongs to it; IsSeparator
// tells the same bytes apart.
TEST(IsSeparator, ExactlyTheSixSeparatorsEndAWord)
{
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        const std::string text = std::string("ab") + static_cast<char>(byte) + "cd";
        const bool separator = reference::IsSeparator(byte);
        EXPECT_EQ(demos::IsSeparator(byte), separator) << "byte " << c;
        EXPECT_EQ(GetWordAt(1, text), Word(separator ? "ab" : text)) << "byte " << c << " after the word";
        EXPECT_EQ(GetWordAt(5, text), separator ? Word("cd") : Word(text)) << "byte " << c << " before the word";
    }
}

struct Memo1Case
{
    std::size_t p;
    std::string_view word;  // empty: no word
};

TEST(GetWordAt, Memo1InitialText)
{
    ASSERT_EQ(kMemo1.size(), 89u);
    const Memo1Case cases[] = {
        {0, "After"},   {1, "After"}, {5, "After"}, {6, "After"},  // 6 anchors on the space before "all"
        {7, "all"},     {9, "all"},   {10, "all"},                 // 10 is the h of "he"
        {29, "child"},                                             // the period after child
        {31, ""},                                                  // the LF after a CR
        {32, "What"},                                              // first letter of the second line
        {65, "rather"},                                            // the comma after rather
        {66, ""},                                                  // a space after a comma
        {87, "help"},                                              // the question mark
        {89, ""},       {90, ""},                                  // p = L and L + 1
        {1000, ""},                                                // beyond what the box reports
    };
    for (const auto& c : cases) {
        const std::string expected = c.word.empty() ? std::string() : Word(c.word);
        EXPECT_EQ(GetWordAt(c.p, kMemo1), expected) << "p = " << c.p;
    }
}

TEST(GetWordAt, SmallTexts)
{
    const std::string chinese = "ab \xD6\xD0\xCE\xC4\xBA\xBA\xD7\xD6 cd";  // 中文汉字
    const struct
    {
        std::string_view text;
        std::size_t p;
        std::string expected;
    } cases[] = {
        {chinese, 6, Word("\xD6\xD0\xCE\xC4\xBA\xBA\xD7\xD6")},
        {chinese, 11, Word("\xD6\xD0\xCE\xC4\xBA\xBA\xD7\xD6")},
        {"", 0, ""},
        {"", 1, ""},
        {"", 5, ""},
        {" abc", 1, ""},  // the first byte is a separator
        {" abc", 0, ""},
        {"x", 1, Word("x")},
        {"x", 2, Word("x")},
        {"go a|b now", 5, Word("a|b")},
        {"tab\there!", 2, Word("tab\there!")},  // tab and "!" belong to words
        {std::string_view("a\0b c", 5), 1, Word(std::string_view("a\0b", 3))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetWordAt(c.p, c.text), c.expected) << "text \"" << c.text << "\", p = " << c.p;
}

// Each separator at every offset of a text longer than the scan blocks, every
// anchor: the word is the one on the anchor's side, the separator counting as
// the left side.
TEST(GetWordAt, OneSeparatorAnywhere)
{
    constexpr std::size_t len = 80;
    for (char sep : reference::kSeparators) {
        for (std::size_t k = 0; k < len; ++k) {
            std::string text(len, 'w');
            text[k] = sep;
            const std::string left = k == 0 ? std::string() : Word(std::string(k, 'w'));
            const std::string right = k + 1 == len ? std::string() : Word(std::string(len - k - 1, 'w'));
            for (std::size_t p = 0; p <= len + 1; ++p)
                ASSERT_EQ(GetWordAt(p, text), p <= k + 1 ? left : right)
                    << "separator " << int(sep) << " at " << k << ", p = " << p;
        }
    }
}

// Words "w0000000 w0000001 ..." of 9 bytes each, cut to n bytes, with marker
// words written over them at the given offsets.
std::string Filler(std::size_t n)
{
    std::string text;
    text.reserve(n + 16);
    char buf[16];
    for (unsigned i = 0; text.size() < n; ++i) {
        std::snprintf(buf, sizeof buf, "w%07u ", i % 10000000u);
        text += buf;
    }
    text.resize(n);
    return text;
}

void Put(std::string& text, std::size_t at, std::string_view word)
{
    text.replace(at, word.size() + 2, " " + std::string(word) + " ");
}

struct LargeCase
{
    std::size_t p;
    std::string_view word;
};

// A 16-bit position or length would lose these: both sizes are multiples of 65536.
TEST(GetWordAt, LargeTextsUseFullPositions)
{
    for (std::size_t n : {std::size_t {65536}, std::size_t {1} << 20}) {
        std::string text = Filler(n);
        Put(text, 40000, "middle");         // positions 40002..40007
        Put(text, n - 20, "nearEnd");       // n - 18..n - 12
        text.replace(n - 7, 7, " final.");  // n - 5..n - 1, then the period
        std::vector<LargeCase> cases = {
            {40003, "middle"},
            {n - 17, "nearEnd"},
            {n - 1, "final"},
            {n, "final"},
        };
        if (n > 70000) {
            Put(text, 65530, "across65536");  // 65532..65542
            cases.insert(
                cases.end(),
                {{65532, "across65536"}, {65536, "across65536"}, {65537, "across65536"}, {65542, "across65536"}});
        }
        ASSERT_EQ(text.size(), n);
        for (const auto& c : cases)
            EXPECT_EQ(GetWordAt(c.p, text), Word(c.word)) << "size " << n << ", p = " << c.p;
        EXPECT_EQ(GetWordAt(n + 1, text), "") << "size " << n;
    }
}

// Texts of every length up to past the scan blocks, dense in separators and in the bytes
// next to them, at every position and a little beyond the end: the search finds what the
// step-by-step model finds.
TEST(GetWordAt, AgreesWithTheModelOnRandomTexts)
{
    // The separators, then bytes that are not: a letter, the ASCII that looks like one, and
    // the bytes of double-byte characters.
    std::string picks(std::begin(reference::kSeparators), std::end(reference::kSeparators));
    picks.append(std::string_view("a\t!\0\x80\xB0\xFF", 7));
    std::mt19937 gen(20261219);
    std::uniform_int_distribution<std::size_t> pick(0, picks.size() - 1);
    for (std::size_t n = 0; n <= 200; ++n) {
        for (int round = 0; round < 4; ++round) {
            // From all bytes picked to a quarter of them, the rest one letter of a long word.
            std::bernoulli_distribution picked(1.0 / (round + 1));
            std::string text(n, 'w');
            for (char& c : text)
                if (picked(gen))
                    c = picks[pick(gen)];
            for (std::size_t p = 0; p <= n + 2; ++p)
                ASSERT_EQ(GetWordAt(p, text), reference::GetWordAt(p, text))
                    << "length " << n << ", round " << round << ", p = " << p;
        }
    }
}

TEST(GetWordAt, MegabyteWithoutSeparatorsIsOneWord)
{
    const std::string text(std::size_t {1} << 20, '\xB0');
    for (std::size_t p : {std::size_t {0}, std::size_t {70000}, text.size() + 1})
        EXPECT_EQ(GetWordAt(p, text), Word(text)) << "p = " << p;
}

}  // namespace
