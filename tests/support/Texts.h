#pragma once
// Long texts made of a short piece, for the tests and the benchmarks.

#include <cstddef>
#include <string>
#include <string_view>

// `piece` `count` times over.
inline std::string Repeat(std::string_view piece, std::size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// `line` over and over, cut to exactly `size` bytes.
inline std::string RepeatToSize(std::string_view line, std::size_t size)
{
    std::string text = Repeat(line, line.empty() ? 0 : size / line.size() + 1);
    text.resize(size);
    return text;
}
