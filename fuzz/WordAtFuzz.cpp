// Input: 8 bytes of position (little-endian), then the text.
#include "demos/WordAt.h"
#include "reference/WordAt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// IsSeparator depends on its byte alone, so all 256 are checked once rather than with every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (int c = 0; c < 256; ++c) {
        if (demos::IsSeparator(static_cast<unsigned char>(c)) != reference::IsSeparator(static_cast<unsigned char>(c)))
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
    if (demos::GetWordAt(p, text) != reference::GetWordAt(p, text))
        std::abort();
    return 0;
}
