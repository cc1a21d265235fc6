#include "demos/HanCount.h"
#include "reference/HanCount.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using demos::CountChineseChars;

struct CountCase
{
    std::string text;
    std::size_t count;
};

TEST(CountChineseChars, Rule)
{
    const CountCase cases[] = {
        {"", 0},
        {"Hello, world.\r\n", 0},
        {"\xD6\xD0\xCE\xC4", 2},          // 中文
        {"\xD6\xD0\xCE\xC4\xA3\xAC", 2},  // 中文，
        // Symbol rows: full-width punctuation, kana, Greek, Cyrillic, pinyin, box drawing.
        {"\xA1\xA3\xA4\xA2\xA5\xA2\xA6\xC1\xA7\xA1\xA8\xA6\xA9\xA4", 0},
        {"\xA1\x40\xA9\xFE", 0},
        // Edges of the counted lead and trail ranges, 0x7F and 0x80 as trail bytes.
        {"\x81\x40\xA0\xFE\xAA\x7F\xFE\x80", 4},
        // Invalid trail bytes: the step is 1 and the next byte is read afresh.
        {"\xD6\x3F\xD6\xD0", 1},
        {"\xD6\xFF\xD6\xD0", 1},
        {"\xD6\x0D\x0A", 0},
        {"\xD6\xFF", 0},
        // 0x80 and 0xFF stand alone.
        {"\x80", 0},
        {"\xFF", 0},
        {"\x80\xD6\xD0", 1},
        {"\xFF\xD6\xD0", 1},
        {"\x80\x80\x80", 0},
        // Pairing is greedy from the start: a symbol-row pair hides the Chinese pair after it.
        {"\xA1\xD6\xD0", 0},
        {"\xD6\xD6\xD6", 1},
        {"\xD6\xD6\xD6\x41", 2},
        // The end: a pair ending on the last byte counts, a lone lead byte there does not.
        {"a\xD6\xD0", 1},
        {"\xD6", 0},
        {"a\xD6", 0},
        {"\xD6\xD0\xD6", 1},
        // Across the 64-byte blocks.
        {std::string(63, 'a') + "\xD6\xD0", 1},
        {std::string(64, '\xD6') + "A", 32},
        {std::string(65, '\xD6') + "A", 33},
        {std::string(65, '\xD6'), 32},
        {"\xA1" + std::string(64, '\xD6') + "A", 32},
        {std::string(127, 'a') + "\xD6", 0},
        {std::string(128, 'a') + "\xD6\xD0", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountChineseChars(c.text), c.count) << testing::PrintToString(c.text);
        EXPECT_EQ(reference::CountChineseChars(c.text), c.count) << "reference, " << testing::PrintToString(c.text);
    }
}

// Bytes drawn mostly from the classes the rule tells apart.
std::string RandomText(std::mt19937& gen, std::size_t n)
{
    static constexpr unsigned char kPicks[] = {
        'a', ' ', 0x0D, 0x0A, 0x00, 0x3F, 0x40, 0x7F, 0x80, 0x81, 0xA0, 0xA1, 0xA5, 0xA9, 0xAA, 0xB0, 0xD6, 0xFE, 0xFF,
    };
    std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(sizeof kPicks) - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::string text(n, '\0');
    for (auto& ch : text) {
        const int k = pick(gen);
        ch = static_cast<char>(k < static_cast<int>(sizeof kPicks) ? kPicks[k] : any(gen));
    }
    return text;
}

TEST(CountChineseChars, MatchesReferenceOnRandomText)
{
    std::mt19937 gen(20240611);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {255, 256, 257, 1023, 4097, 100001});
    for (std::size_t n : lengths) {
        for (int round = 0; round < 4; ++round) {
            const std::string buffer = RandomText(gen, n + 16);
            for (std::size_t offset : {std::size_t {0}, std::size_t {1}, std::size_t {7}, std::size_t {13}}) {
                const std::string_view text(buffer.data() + offset, n);
                ASSERT_EQ(CountChineseChars(text), reference::CountChineseChars(text))
                    << "length " << n << ", offset " << offset;
            }
        }
    }
}

}  // namespace
