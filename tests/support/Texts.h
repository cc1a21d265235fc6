#pragma once
// Texts of a given size for the benchmarks.

#include <cstddef>
#include <string>
#include <string_view>

// `line` over and over, cut to exactly `size` bytes.
inline std::string Repeated(std::string_view line, std::size_t size)
{
    std::string text;
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    text.resize(size);
    return text;
}
