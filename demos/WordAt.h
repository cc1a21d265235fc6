#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace demos {

// "单词: " in code page 936.
inline constexpr std::string_view kWordPrefix = "\xB5\xA5\xB4\xCA: ";

// True for the bytes that end a word: LF, CR, space, ",", "." and "?".
bool IsSeparator(unsigned char c);

// The word around the one-based position p of text, as kWordPrefix followed by
// the word, or the empty string when the anchor leaves no word. The byte that
// anchors the search is text[p - 1]; callers pass the zero-based character
// position of the text box unchanged, so a click on the first letter of a word
// anchors on the separator before it.
std::string GetWordAt(std::size_t p, std::string_view text);

}  // namespace demos
