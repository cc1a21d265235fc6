#include "demos/WordAt.h"

#include <array>

namespace demos {
namespace {

constexpr std::array<bool, 256> MakeSeparatorTable()
{
    std::array<bool, 256> t {};
    for (unsigned char c : {0x0A, 0x0D, 0x20, 0x2C, 0x2E, 0x3F})
        t[c] = true;
    return t;
}

constexpr std::array<bool, 256> kSeparator = MakeSeparatorTable();

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Zero-based index of the first separator in p[from, to), or to.
std::size_t FindSeparatorForward(const unsigned char* p, std::size_t from, std::size_t to)
{
    std::size_t i = from;
    for (; i < to; ++i) {
        if (kSeparator[p[i]])
            return i;
    }
    return to;
}

// Zero-based index of the last separator in p[0, to), or kNone.
std::size_t FindSeparatorBackward(const unsigned char* p, std::size_t to)
{
    std::size_t i = to;
    while (i > 0) {
        --i;
        if (kSeparator[p[i]])
            return i;
    }
    return kNone;
}

}  // namespace

bool IsSeparator(unsigned char c)
{
    return kSeparator[c];
}

std::string GetWordAt(std::size_t p, std::string_view text)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t len = text.size();
    // The text box never reports more than one past the end; treat anything beyond as that.
    if (p > len + 1)
        p = len + 1;

    // s and e are the one-based first and last positions of the word.
    std::size_t s = 1;
    std::size_t e = len;
    if (p >= 2) {
        // Positions p - 1 down to 1 are indices p - 2 down to 0.
        const std::size_t j = FindSeparatorBackward(t, p - 1);
        if (j != kNone)
            s = j + 2;
    }
    if (p <= len) {
        const std::size_t from = p == 0 ? 0 : p - 1;
        e = FindSeparatorForward(t, from, len);
    }
    if (s > e)
        return {};

    std::string result;
    result.reserve(kWordPrefix.size() + (e - s + 1));
    result.append(kWordPrefix);
    result.append(text.substr(s - 1, e - s + 1));
    return result;
}

}  // namespace demos
