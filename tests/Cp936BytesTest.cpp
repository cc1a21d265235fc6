// The byte rules of code page 936 that the demonstrations and the platform share: the ends of
// the lead and trail ranges, the size of a character, and cuts that split no character.
#include "demos/Cp936Bytes.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(Cp936Bytes, LeadAndTrailRangesEndWhereTheCodePageSays)
{
    struct Case
    {
        unsigned char byte;
        bool lead;
        bool trail;
    };
    const Case cases[] = {
        {0x00, false, false}, {0x3F, false, false}, {0x40, false, true}, {0x7F, false, true},  {0x80, false, true},
        {0x81, true, true},   {0xA1, true, true},   {0xFE, true, true},  {0xFF, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(cp936::IsLeadByte(c.byte), c.lead);
        EXPECT_EQ(cp936::IsTrailByte(c.byte), c.trail);
    }
}

TEST(Cp936Bytes, CutKeepsWholeCharactersOnly)
{
    struct Case
    {
        const char* what;
        std::string_view text;
        std::size_t size;
        std::string_view kept;
    };
    const Case cases[] = {
        {"shorter than the room", "ab", 5, "ab"},
        {"exactly the room", "\xD6\xD0z", 3, "\xD6\xD0z"},
        {"a character that would not fit whole", "z\xD6\xD0", 2, "z"},
        {"no room for one character", "\xD6\xD0", 1, ""},
        {"no room at all", "abc", 0, ""},
        // A trail byte that lies in the lead range is still the second byte of its character.
        {"a trail byte in the lead range", "\xD6\xD0\xD6\xD0", 3, "\xD6\xD0"},
        // Read from the start, a lead byte takes the byte after it whatever that is.
        {"a lead byte before a plain byte", "\x81xyz", 1, ""},
        {"a lead byte before a plain byte, whole", "\x81xyz", 2, "\x81x"},
        {"a lead byte at the very end stands alone", "xy\x81", 3, "xy\x81"},
        {"cut before a lone lead byte at the end", "xy\x81", 2, "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cp936::CutAt(c.text, c.size), c.kept);
    }
}

TEST(Cp936Bytes, CharSizeIsTwoForALeadByteWithAByteAfterIt)
{
    constexpr std::string_view text = "z\xD6\xD0\x81";
    EXPECT_EQ(cp936::CharSize(text, 0), 1u);
    EXPECT_EQ(cp936::CharSize(text, 1), 2u);
    EXPECT_EQ(cp936::CharSize(text, 2), 2u) << "D0 is a lead byte too, when read from there";
    EXPECT_EQ(cp936::CharSize(text, 3), 1u) << "the last byte stands alone";
}

}  // namespace
