// The remapper and the loading table beside the standard containers doing
// the same work in the same iteration: the remapper against two std::map
// with the default allocator (20,000 new pairs, lookups, then the removal of
// a whole file), the loading table against std::unordered_map (inserts,
// finds, erases of 20,000 instance IDs). "ratio" is engine time / peer time;
// no aim is stated for either.
#include "Runtime/Serialization/LoadingTable.h"
#include "Runtime/Serialization/Remapper.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <map>
#include <unordered_map>
#include <vector>

namespace
{
// With eight file indices this makes 2,500 pairs per file.
constexpr int kCount = 20000;

// Both ways through the shared beside-peer loop; each returns a value that
// the compiler must keep.
template <class Engine, class Peer>
bench::BesideSeconds RunBesidePeer(benchmark::State& state, Engine engine, Peer peer)
{
    // The closures take no arguments and build their containers inside, so each call starts empty
    // and also pays for tearing the containers down.
    return bench::TimeBeside(
        state, [&] { benchmark::DoNotOptimize(engine()); }, [&] { benchmark::DoNotOptimize(peer()); });
}

// Both sides hand out 2, 4, ... 40000 and see each ID twice, so both return 2 x 400,020,000 +
// 2,500 = 800,042,500.
void BM_Remapper_CreateLookUpRemoveFile(benchmark::State& state)
{
    const bench::BesideSeconds seconds = RunBesidePeer(
        state,
        []
        {
            Remapper remapper;
            int64_t sum = 0;
            // The low three bits of i pick the file, so neighbouring calls land in different files
            // and insertions are spread over the key order instead of going to its end.
            for (int i = 0; i < kCount; ++i)
                sum += remapper.GetOrCreateInstanceID(SerializedObjectIdentifier(i & 7, i));
            // The same identifiers again: each one is found and no ID is made.
            for (int i = 0; i < kCount; ++i)
                sum += remapper.GetOrCreateInstanceID(SerializedObjectIdentifier(i & 7, i));
            std::vector<int32_t> removed;
            // File 3 owns i = 3, 11, ... 19995, a run of 2,500 neighbouring keys.
            remapper.RemoveCompleteSerializedFileIndex(3, removed);
            return sum + int64_t(removed.size());
        },
        []
        {
            std::map<SerializedObjectIdentifier, int32_t> forward;
            std::map<int32_t, SerializedObjectIdentifier> backward;
            int32_t highest = 0;
            int64_t sum = 0;
            auto get = [&](const SerializedObjectIdentifier& id)
            {
                // A new pair costs a search here and another inside emplace, where the remapper
                // reuses its lower bound as a hint.
                auto found = forward.find(id);
                if (found != forward.end())
                    return found->second;
                highest += 2;
                forward.emplace(id, highest);
                backward.emplace(highest, id);
                return highest;
            };
            for (int i = 0; i < kCount; ++i)
                sum += get(SerializedObjectIdentifier(i & 7, i));
            for (int i = 0; i < kCount; ++i)
                sum += get(SerializedObjectIdentifier(i & 7, i));
            std::vector<int32_t> removed;
            auto begin = forward.lower_bound(SerializedObjectIdentifier(3, INT64_MIN));
            // The first possible key of file 4 closes the run of file 3, so the loop needs no test
            // of the file index.
            auto end = forward.lower_bound(SerializedObjectIdentifier(4, INT64_MIN));
            for (auto i = begin; i != end; ++i)
            {
                // The ID is read from the forward entry, so the forward run is erased after the
                // loop.
                backward.erase(i->second);
                removed.push_back(i->second);
            }
            forward.erase(begin, end);
            return sum + int64_t(removed.size());
        });
    bench::ReportRatio(state, seconds, "two std::map", bench::kNoAim);
}
BENCHMARK(BM_Remapper_CreateLookUpRemoveFile)->Unit(benchmark::kMillisecond);

// Keys are the even numbers from 10002 to 50000, inserted, found and erased in the same rising
// order.
void BM_LoadingTable_InsertFindErase(benchmark::State& state)
{
    const bench::BesideSeconds seconds = RunBesidePeer(
        state,
        []
        {
            LoadingTable table;
            int64_t found = 0;
            for (int i = 0; i < kCount; ++i)
                table.Insert(LoadingTableEntry{10002 + 2 * i, nullptr, nullptr, false, false, true});
            // Each hit adds 1, so the result is 20,000 on both sides.
            for (int i = 0; i < kCount; ++i)
                found += table.Find(10002 + 2 * i) != nullptr;
            // Erasing one by one empties the table before it is destroyed, so the cost of single
            // erases is part of the time.
            for (int i = 0; i < kCount; ++i)
                table.Erase(10002 + 2 * i);
            return found;
        },
        []
        {
            std::unordered_map<int32_t, LoadingTableEntry> table;
            int64_t found = 0;
            // The entry repeats its key, so both tables store the same payload.
            for (int i = 0; i < kCount; ++i)
                table.emplace(10002 + 2 * i, LoadingTableEntry{10002 + 2 * i, nullptr, nullptr, false, false, true});
            for (int i = 0; i < kCount; ++i)
                found += table.find(10002 + 2 * i) != table.end();
            for (int i = 0; i < kCount; ++i)
                table.erase(10002 + 2 * i);
            return found;
        });
    bench::ReportRatio(state, seconds, "std::unordered_map", bench::kNoAim);
}
BENCHMARK(BM_LoadingTable_InsertFindErase)->Unit(benchmark::kMillisecond);
} // namespace
