#pragma once
// The count of Chinese characters written out step by step, slow and plain, with one-based
// positions as T[1..L]: the tests and the fuzz targets hold demos/HanCount.h against it.

#include <cstddef>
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

}  // namespace reference
