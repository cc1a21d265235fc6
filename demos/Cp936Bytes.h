#pragma once
// The byte rules of code page 936 text, on the standard library alone: which bytes lead and
// trail a double-byte character, the size of the character at a place, and where a text may
// be cut without splitting one.

#include <cstddef>
#include <string_view>

namespace cp936 {

// A double-byte character is a lead byte followed by a trail byte; every other byte stands
// alone.
inline constexpr unsigned char kLeadFirst = 0x81;
inline constexpr unsigned char kLeadLast = 0xFE;
inline constexpr unsigned char kTrailFirst = 0x40;
inline constexpr unsigned char kTrailLast = 0xFE;

constexpr bool IsLeadByte(unsigned char b)
{
    return b >= kLeadFirst && b <= kLeadLast;
}

constexpr bool IsTrailByte(unsigned char b)
{
    return b >= kTrailFirst && b <= kTrailLast;
}

// The length in bytes, 1 or 2, of the character that starts at text[i]; a lead byte at
// the very end stands alone.
constexpr std::size_t CharSize(std::string_view text, std::size_t i)
{
    return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// The longest start of `text` of at most `size` bytes that splits no double-byte character.
constexpr std::string_view CutAt(std::string_view text, std::size_t size)
{
    if (text.size() <= size)
        return text;
    std::size_t end = 0;
    while (end < size && end + CharSize(text, end) <= size)
        end += CharSize(text, end);
    return text.substr(0, end);
}

}  // namespace cp936
