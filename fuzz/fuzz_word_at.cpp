// Input: 8 bytes of position (little-endian), then the text.
#include "demos/word_at.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool Separator(unsigned char c)
{
    return c == '\n' || c == '\r' || c == ' ' || c == ',' || c == '.' || c == '?';
}

// The search step by step, positions one-based as T[1..L].
std::string ReferenceWordAt(std::size_t p, std::string_view text)
{
    const std::size_t len = text.size();
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i - 1]); };
    if (p > len + 1)
        p = len + 1;
    std::size_t s = 1;
    std::size_t e = len;
    if (p >= 2) {
        for (std::size_t j = p - 1; j >= 1; --j) {
            if (Separator(at(j))) {
                s = j + 1;
                break;
            }
        }
    }
    if (p <= len) {
        for (std::size_t j = p == 0 ? 1 : p; j <= len; ++j) {
            if (Separator(at(j))) {
                e = j - 1;
                break;
            }
        }
    }
    if (s > e)
        return "";
    std::string result = "\xB5\xA5\xB4\xCA: ";  // 单词:
    for (std::size_t j = s; j <= e; ++j)
        result += static_cast<char>(at(j));
    return result;
}

}  // namespace

// IsSeparator depends on its byte alone, so all 256 are checked once rather than with every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (int c = 0; c < 256; ++c) {
        if (demos::IsSeparator(static_cast<unsigned char>(c)) != Separator(static_cast<unsigned char>(c)))
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    std::uint64_t raw = 0;
    for (int k = 7; k >= 0; --k)
        raw = raw << 8 | data[k];
    const std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);
    // Mostly positions in and around the text; with the top bit set, any value.
    const std::size_t p
        = (raw >> 63) ? static_cast<std::size_t>(raw) : static_cast<std::size_t>(raw % (text.size() + 3));
    if (demos::GetWordAt(p, text) != ReferenceWordAt(p, text))
        std::abort();
    return 0;
}
