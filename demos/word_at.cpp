#include "demos/word_at.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace demos
{
namespace
{

constexpr std::array<bool, 256> MakeSeparatorTable()
{
    std::array<bool, 256> t{};
    for (unsigned char c : {0x0A, 0x0D, 0x20, 0x2C, 0x2E, 0x3F})
        t[c] = true;
    return t;
}

constexpr std::array<bool, 256> kSeparator = MakeSeparatorTable();

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

#if defined(__SSE2__)
// Bit k set when p[k] is a separator, for the 16 bytes at p.
inline unsigned SeparatorMask16(const unsigned char* p)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x0A));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8(0x0D)));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8(0x20)));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8(0x2C)));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8(0x2E)));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8(0x3F)));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#endif

// Zero-based index of the first separator in p[from, to), or to.
std::size_t FindSeparatorForward(const unsigned char* p, std::size_t from, std::size_t to)
{
    std::size_t i = from;
#if defined(__SSE2__)
    for (; to - i >= 16; i += 16)
    {
        if (unsigned m = SeparatorMask16(p + i))
            return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
#endif
    for (; i < to; ++i)
    {
        if (kSeparator[p[i]])
            return i;
    }
    return to;
}

// Zero-based index of the last separator in p[0, to), or kNone.
std::size_t FindSeparatorBackward(const unsigned char* p, std::size_t to)
{
    std::size_t i = to;
#if defined(__SSE2__)
    for (; i >= 16; i -= 16)
    {
        if (unsigned m = SeparatorMask16(p + i - 16))
            return i - 16 + static_cast<std::size_t>(31 - __builtin_clz(m));
    }
#endif
    while (i > 0)
    {
        --i;
        if (kSeparator[p[i]])
            return i;
    }
    return kNone;
}

} // namespace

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
    if (p >= 2)
    {
        // Positions p - 1 down to 1 are indices p - 2 down to 0.
        const std::size_t j = FindSeparatorBackward(t, p - 1);
        if (j != kNone)
            s = j + 2;
    }
    if (p <= len)
    {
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

} // namespace demos
