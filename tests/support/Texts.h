#pragma once
// Long texts made of a short piece, and a text box's text as lines, for the tests and the
// benchmarks.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// The lines of a text box's text, split at CR LF; a last line without one counts too.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        from = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}
