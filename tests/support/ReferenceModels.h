#pragma once
// The demonstrations' rules written out step by step, slow and plain, with one-based
// positions as T[1..L]: the tests and the fuzz targets hold the fast routines of demos/
// against them. The standard library only, for the fuzz build.

#include "demos/WordAt.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace reference {

// From i = 1 on: a lead byte 0x81-0xFE with a trail byte 0x40-0xFE after it is one
// character, counted unless the lead byte is a symbol row 0xA1-0xA9, and the step is 2;
// any other byte is a step of 1. The walk ends once i reaches L, so a last byte alone is
// never a character.
inline std::size_t CountChineseChars(std::string_view text)
{
    const std::size_t len = text.size();
    const auto at = [&](std::size_t i) -> unsigned { return static_cast<unsigned char>(text[i - 1]); };
    std::size_t n = 0;
    for (std::size_t i = 1; i < len;) {
        const unsigned a = at(i);
        const unsigned b = at(i + 1);
        if (a >= 0x81 && a <= 0xFE && b >= 0x40 && b <= 0xFE) {
            if (a < 0xA1 || a > 0xA9)
                ++n;
            i += 2;
        } else {
            i += 1;
        }
    }
    return n;
}

// LF, CR, space, ",", "." and "?".
inline bool IsSeparator(unsigned char c)
{
    return c == '\n' || c == '\r' || c == ' ' || c == ',' || c == '.' || c == '?';
}

// The word runs from after the last separator before T[p] to before the first separator
// from T[p] on, so that a separator at p belongs to the word on its left; p beyond L + 1
// is taken as L + 1. The result is demos::kWordPrefix and the word, or empty when the
// word is.
inline std::string GetWordAt(std::size_t p, std::string_view text)
{
    const std::size_t len = text.size();
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i - 1]); };
    if (p > len + 1)
        p = len + 1;
    std::size_t s = 1;
    std::size_t e = len;
    for (std::size_t j = p; j >= 2; --j) {  // T[p - 1] down to T[1]
        if (IsSeparator(at(j - 1))) {
            s = j;
            break;
        }
    }
    for (std::size_t j = p == 0 ? 1 : p; j <= len; ++j) {  // T[p] up to T[L]
        if (IsSeparator(at(j))) {
            e = j - 1;
            break;
        }
    }
    if (s > e)
        return "";
    return std::string(demos::kWordPrefix) + std::string(text.substr(s - 1, e - s + 1));
}

}  // namespace reference
