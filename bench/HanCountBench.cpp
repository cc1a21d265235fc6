/*
 * Times demos::CountChineseChars on 64 MiB each of mixed, Chinese and ASCII text. Every benchmark
 * builds its text and hands it to Run, which holds the timed loop. The random generators have
 * fixed seeds, so runs with the same standard library count the same bytes.
 */
#include "demos/HanCount.h"

#include "support/Texts.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace {

constexpr std::size_t kSize = std::size_t {64} << 20;

void AppendChinese(std::string& s, std::mt19937& gen)
{
    // Mostly the main rows of Chinese characters (lead B0-F7, trail A1-FE).
    std::uniform_int_distribution<int> lead(0xB0, 0xF7);
    std::uniform_int_distribution<int> trail(0xA1, 0xFE);
    s += static_cast<char>(lead(gen));
    s += static_cast<char>(trail(gen));
}

// Chinese prose: runs of characters, full-width punctuation, now and then an
// ASCII word or number, and line breaks.
std::string MixedText(std::size_t n)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> what(0, 99);
    std::uniform_int_distribution<int> len(1, 12);
    std::string s;
    // The last piece may pass n by up to 24 bytes, a run of 12 characters; the spare room avoids a
    // reallocation.
    s.reserve(n + 64);
    while (s.size() < n) {
        const int w = what(gen);
        if (w < 80) {
            for (int k = len(gen); k > 0; --k)
                AppendChinese(s, gen);
        } else if (w < 90) {
            s += "\xA3\xAC";  // ，
        } else if (w < 97) {
            s += " Qt 6.4 ";
        } else {
            s += "\xA1\xA3\r\n";  // 。 and a line break
        }
    }
    // The pieces are 2, 4 or 8 bytes long, or runs of pairs, so an even n such as kSize never
    // splits a character here; an odd n could.
    s.resize(n);
    return s;
}

std::string ChineseText(std::size_t n)
{
    std::mt19937 gen(8);
    std::string s;
    s.reserve(n + 2);
    while (s.size() < n)
        AppendChinese(s, gen);
    s.resize(n);
    return s;
}

std::string AsciiText(std::size_t n)
{
    return RepeatToSize("The quick brown fox jumps over the lazy dog.\r\n", n);
}

void Run(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(demos::CountChineseChars(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_CountMixed64MiB(benchmark::State& state)
{
    // Static, so that the text is built once, outside the timed loop, even when the library calls
    // this function again to settle the iteration count.
    static const std::string text = MixedText(kSize);
    Run(state, text);
}
BENCHMARK(BM_CountMixed64MiB)->Unit(benchmark::kMillisecond);

void BM_CountChinese64MiB(benchmark::State& state)
{
    static const std::string text = ChineseText(kSize);
    Run(state, text);
}
BENCHMARK(BM_CountChinese64MiB)->Unit(benchmark::kMillisecond);

void BM_CountAscii64MiB(benchmark::State& state)
{
    static const std::string text = AsciiText(kSize);
    Run(state, text);
}
BENCHMARK(BM_CountAscii64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
