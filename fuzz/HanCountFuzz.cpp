// Input: the text; its first byte also picks a later start, to vary the alignment.
#include "demos/HanCount.h"
#include "reference/HanCount.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (demos::CountChineseChars(text) != reference::CountChineseChars(text))
        std::abort();
    if (size > 0) {
        const std::size_t from = data[0] % 16 < size ? data[0] % 16 : size;
        const std::string_view later = text.substr(from);
        if (demos::CountChineseChars(later) != reference::CountChineseChars(later))
            std::abort();
    }
    return 0;
}
