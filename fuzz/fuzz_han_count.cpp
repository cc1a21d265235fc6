// Input: the text; its first byte also picks a later start, to vary the alignment.
#include "demos/han_count.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The counting rule step by step, positions one-based as T[1..L].
std::size_t ReferenceCount(std::string_view text)
{
    const std::size_t len = text.size();
    auto at = [&](std::size_t i) -> unsigned { return i <= len ? static_cast<unsigned char>(text[i - 1]) : 0u; };
    if (len == 0)
        return 0;
    std::size_t n = 0;
    std::size_t i = 1;
    for (;;) {
        const unsigned a = at(i);
        const unsigned b = at(i + 1);
        if (a >= 0x81 && a <= 0xFE && b >= 0x40 && b <= 0xFE) {
            i += 2;
            if (a < 0xA1 || a > 0xA9)
                ++n;
        } else {
            i += 1;
        }
        if (i >= len)
            return n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (demos::CountChineseChars(text) != ReferenceCount(text))
        std::abort();
    if (size > 0) {
        const std::size_t from = data[0] % 16 < size ? data[0] % 16 : size;
        const std::string_view later = text.substr(from);
        if (demos::CountChineseChars(later) != ReferenceCount(later))
            std::abort();
    }
    return 0;
}
