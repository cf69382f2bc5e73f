// Field lookups by attribute hash in a property table of 200 fields (one
// block, binary search) beside std::unordered_map::find over the same
// entries, for 10,000 lookups of which one in eight misses. "ratio" is
// table time / map time; the aim is at most 2: the lookup is a binary
// search for the first entry not below the hash, eight loads each waiting
// for the one before over 200 entries, where the map's find is one bucket
// and one node. The table trades that for one allocation per class and no
// per-entry nodes; searches over four or eight pivots a step, and a first
// guess from the hash's value with a checked window, measured no faster.
// Measured (5 repetitions, loaded machine): 1.7-2.0 with the search out of
// line and halving a range of any length; 1.3-1.5 with it inline and its
// first step leaving a power-of-two range that later steps halve exactly.
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kPropertyTableFields = 200;
constexpr int kPropertyTableLookups = 10000;

void BM_PropertyTableLookup_200Fields(benchmark::State& state)
{
    std::mt19937 rng(97);
    std::vector<PropertyBindingEntry> entries;
    for (int i = 0; i < kPropertyTableFields; ++i)
        entries.push_back(PropertyBindingEntry{uint32_t(rng()), 4 * i, 5u, -1});
    std::sort(entries.begin(), entries.end(),
              [](const PropertyBindingEntry& a, const PropertyBindingEntry& b) { return a.hash < b.hash; });
    void* block = std::malloc(sizeof(PropertyBindingTable) + entries.size() * sizeof(PropertyBindingEntry));
    PropertyBindingTable* table = new (block) PropertyBindingTable();
    table->count = uint32_t(entries.size());
    std::memcpy(table->Entries(), entries.data(), entries.size() * sizeof(PropertyBindingEntry));
    std::unordered_map<uint32_t, PropertyBindingEntry> map;
    for (const PropertyBindingEntry& e : entries)
        map.emplace(e.hash, e);
    std::vector<uint32_t> wanted;
    for (int i = 0; i < kPropertyTableLookups; ++i)
        wanted.push_back(i % 8 == 7 ? uint32_t(rng()) : entries[rng() % entries.size()].hash);

    int64_t tableSum = 0, mapSum = 0;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            int64_t sum = 0;
            for (uint32_t h : wanted)
                if (const PropertyBindingEntry* e = table->Find(h))
                    sum += e->offset;
            benchmark::DoNotOptimize(sum);
            tableSum = sum;
        },
        [&]
        {
            int64_t sum = 0;
            for (uint32_t h : wanted)
            {
                const auto it = map.find(h);
                if (it != map.end())
                    sum += it->second.offset;
            }
            benchmark::DoNotOptimize(sum);
            mapSum = sum;
        });
    bench::ReportRatio(state, seconds, "std::unordered_map::find", 2.0);
    state.counters["same"] = tableSum == mapSum ? 1.0 : 0.0;
    std::free(block);
}
BENCHMARK(BM_PropertyTableLookup_200Fields);
} // namespace
