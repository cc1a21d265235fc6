#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace demos {

// Number of double-byte characters of code page 936 in text (a lead byte and a
// trail byte, demos/Cp936Bytes.h), read greedily from the first byte, leaving
// out the symbol rows with lead bytes 0xA1-0xA9. A lead byte without a valid
// trail byte, the last byte included, stands alone.
std::size_t CountChineseChars(std::string_view text);

// "共有:", the decimal count and "个汉字", in code page 936.
std::string CountResultText(std::size_t count);

}  // namespace demos
