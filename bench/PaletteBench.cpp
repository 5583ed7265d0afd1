// Palette lookups: the scan of slots against the reverse index, for a palette
// with a few colours and for a full one (where every miss scans all 256 slots).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model/Palette.h"
#include "model/PaletteIndex.h"

namespace quenfrel::bench {
namespace {

// 4096 lookups over `colours` different opaque RGB555 values.
std::vector<std::uint16_t> Lookups(int colours) {
    std::mt19937 rng(3);
    std::vector<std::uint16_t> lookups(4096);
    for (std::uint16_t& c : lookups) c = static_cast<std::uint16_t>(1 + rng() % colours);
    return lookups;
}

void Scan(benchmark::State& state) {
    const std::vector<std::uint16_t> lookups = Lookups(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Palette palette{};
        for (std::uint16_t c : lookups) benchmark::DoNotOptimize(FindOrAddPaletteIndex(palette, c));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lookups.size()));
}

void ReverseIndex(benchmark::State& state) {
    const std::vector<std::uint16_t> lookups = Lookups(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Palette palette{};
        PaletteIndex index(palette);
        for (std::uint16_t c : lookups) benchmark::DoNotOptimize(index.FindOrAdd(c));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lookups.size()));
}

BENCHMARK(Scan)->Arg(16)->Arg(256)->Arg(1000);
BENCHMARK(ReverseIndex)->Arg(16)->Arg(256)->Arg(1000);

}  // namespace
}  // namespace quenfrel::bench
