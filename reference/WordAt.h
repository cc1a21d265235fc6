#pragma once
// The word search written out step by step, slow and plain, with one-based positions as
// T[1..L]: the tests and the fuzz targets hold demos/WordAt.h against it. The one list of
// the bytes that end a word.

#include "demos/WordAt.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace reference {

// LF, CR, space, ",", "." and "?".
inline constexpr char kSeparators[] = {'\n', '\r', ' ', ',', '.', '?'};

inline bool IsSeparator(unsigned char c)
{
    return std::find(std::begin(kSeparators), std::end(kSeparators), static_cast<char>(c)) != std::end(kSeparators);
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
