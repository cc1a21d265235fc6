#include "demos/HanCount.h"

#include "demos/Cp936Bytes.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace demos {
namespace {

// The text is handled in blocks of 64 bytes, one bit per byte.
//
// Let P[k] say that the bytes k, k+1 form a pair (a lead byte, then a trail
// byte). Reading greedily, byte k starts a pair exactly when P[k] holds and
// byte k is not the second byte of the pair before it. Where P[k] is false the
// reading is back in step at k + 1, so within each run of consecutive P bits
// the pairs start at the run's even offsets. That needs no loop over the
// bytes: adding the run starts to P carries through their runs and clears
// them, which sorts the runs by the parity of their start.

constexpr std::size_t kPrefetchAhead = 2048;

constexpr std::uint64_t kEven = 0x5555555555555555ULL;
constexpr std::uint64_t kOdd = ~kEven;

struct Classes
{
    std::uint64_t lead = 0;
    std::uint64_t trail = 0;
    std::uint64_t sym = 0;  // 0xA1-0xA9, the symbol rows
};

inline bool IsSymbolRow(unsigned char c)
{
    return c >= 0xA1 && c <= 0xA9;
}

// n <= 64; bits from n up stay clear.
Classes ClassifyBytes(const unsigned char* p, std::size_t n)
{
    Classes c;
    for (std::size_t k = 0; k < n; ++k) {
        c.lead |= std::uint64_t {cp936::IsLeadByte(p[k])} << k;
        c.trail |= std::uint64_t {cp936::IsTrailByte(p[k])} << k;
        c.sym |= std::uint64_t {IsSymbolRow(p[k])} << k;
    }
    return c;
}

#if defined(__SSE2__)
// Bytes in [lo, hi] as a 16-bit mask: x - lo <= hi - lo, unsigned.
inline unsigned InRange16(__m128i x, unsigned char lo, unsigned char hi)
{
    const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
    const __m128i w = _mm_set1_epi8(static_cast<char>(hi - lo));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, w), d)));
}

inline Classes Classify64(const unsigned char* p)
{
    const auto* v = reinterpret_cast<const __m128i*>(p);
    const __m128i x0 = _mm_loadu_si128(v);
    const __m128i x1 = _mm_loadu_si128(v + 1);
    const __m128i x2 = _mm_loadu_si128(v + 2);
    const __m128i x3 = _mm_loadu_si128(v + 3);
    auto mask = [&](unsigned char lo, unsigned char hi) {
        return std::uint64_t {InRange16(x0, lo, hi)} | std::uint64_t {InRange16(x1, lo, hi)} << 16
            | std::uint64_t {InRange16(x2, lo, hi)} << 32 | std::uint64_t {InRange16(x3, lo, hi)} << 48;
    };
    return {mask(cp936::kLeadFirst, cp936::kLeadLast), mask(cp936::kTrailFirst, cp936::kTrailLast), mask(0xA1, 0xA9)};
}
#else
inline Classes Classify64(const unsigned char* p)
{
    return ClassifyBytes(p, 64);
}
#endif

// Without a popcnt instruction in the baseline, std::popcount becomes a
// library call here; this stays inline.
inline std::size_t CountBits(std::uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
}

// The pair starts among the pairs P of one block. secondIn says that the
// block's first byte is the second byte of a pair begun in the block before.
inline std::uint64_t PairStarts(std::uint64_t pairs, std::uint64_t secondIn)
{
    const std::uint64_t runStarts = pairs & ~((pairs << 1) | secondIn);
    // A run that goes on from the block before is even or odd by its phase at
    // bit 0: with secondIn set, bit 0 is at an odd offset and is no start.
    const std::uint64_t evenStarts = runStarts & kEven;
    const std::uint64_t evenRuns = pairs & ~(pairs + evenStarts);
    const std::uint64_t oddRuns = pairs & ~evenRuns;
    return (evenRuns & kEven) | (oddRuns & kOdd);
}

}  // namespace

std::size_t CountChineseChars(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t len = text.size();
    std::size_t count = 0;
    std::uint64_t secondIn = 0;
    std::size_t i = 0;

    for (; len - i >= 64; i += 64) {
        // The carry from block to block keeps few loads in flight; fetch ahead.
        __builtin_prefetch(p + std::min(len, i + kPrefetchAhead));
        const Classes c = Classify64(p + i);
        // A byte one past the end reads as 0, which is no trail byte.
        const std::uint64_t nextTrail = (len - i > 64) ? std::uint64_t {cp936::IsTrailByte(p[i + 64])} : 0;
        const std::uint64_t pairs = c.lead & ((c.trail >> 1) | (nextTrail << 63));
        const std::uint64_t starts = PairStarts(pairs, secondIn);
        count += CountBits(starts & ~c.sym);
        secondIn = starts >> 63;
    }
    if (i < len) {
        const Classes c = ClassifyBytes(p + i, len - i);
        const std::uint64_t pairs = c.lead & (c.trail >> 1);
        const std::uint64_t starts = PairStarts(pairs, secondIn);
        count += CountBits(starts & ~c.sym);
    }
    // Stopping once the position reaches the last byte changes nothing: a lead
    // byte there has only the 0 past the end after it and would stand alone.
    return count;
}

std::string CountResultText(std::size_t count)
{
    std::string s = "\xB9\xB2\xD3\xD0:";  // 共有:
    s += std::to_string(count);
    s += "\xB8\xF6\xBA\xBA\xD7\xD6";  // 个汉字
    return s;
}

}  // namespace demos
