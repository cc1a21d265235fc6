#include "demos/WordAt.h"

#include "support/Texts.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kSize = std::size_t {1} << 20;

std::string Prose(std::size_t n)
{
    return RepeatToSize("After all he is only a child.\r\nWhat can I do for you?\r\n", n);
}

// A press in the middle of 1 MiB of prose.
void BM_WordAtProse1MiB(benchmark::State& state)
{
    static const std::string text = Prose(kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(demos::GetWordAt(kSize / 2, text));
}
BENCHMARK(BM_WordAtProse1MiB);

// The worst case: 1 MiB without a separator is scanned both ways and copied whole.
void BM_WordAtOneWord1MiB(benchmark::State& state)
{
    static const std::string text(kSize, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(demos::GetWordAt(kSize / 2, text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}
BENCHMARK(BM_WordAtOneWord1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace
