#include "Runtime/Objects/Object.h"

#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kLiveObjects = 1000000;
constexpr int kLookupsPerRound = 4096;

// A million live objects, the same entries in the peer map, and a random
// order of lookups; built once for the whole run.
struct LiveObjects
{
    std::vector<Object*> objects;
    std::unordered_map<int, Object*> peer;
    std::vector<int> lookupOrder;

    LiveObjects()
    {
        EnsureObjectModelForTests();
        objects.reserve(kLiveObjects);
        peer.reserve(kLiveObjects);
        for (int i = 0; i < kLiveObjects; ++i)
        {
            Object* object = Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectDefault);
            objects.push_back(object);
            peer.emplace(object->GetInstanceID(), object);
        }
        uint32_t seed = 2024;
        lookupOrder.resize(kLookupsPerRound);
        for (int& id : lookupOrder)
        {
            seed = seed * 1664525u + 1013904223u;
            id = objects[seed % kLiveObjects]->GetInstanceID();
        }
    }
};

LiveObjects& GetLiveObjects()
{
    static LiveObjects live;
    return live;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

template <class Lookup> double TimeLookups(const std::vector<int>& ids, Lookup lookup)
{
    uintptr_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int id : ids)
        sum += reinterpret_cast<uintptr_t>(lookup(id));
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    return Seconds(start, end);
}

// Engine: IDToPointer (the optimistic read of the dense hash map). Peer:
// std::unordered_map<int, Object*>. 4096 random IDs of a million live objects,
// the same order on both sides; "ratio" is engine time / peer time, aim 1.1.
// Also reported: the bare dense map (what the safety against writers costs)
// and the lookup under the object lock.
//
// Where the time goes (perf, pinned): two thirds of the lookup's samples
// are the first read of the bucket's key, a line of the 32 MB table (on huge
// pages) that comes from the shared cache. The lookups of the loop overlap
// their misses, as many as the core holds their instructions: the lookup's
// first try is one straight pass (the slot mark, the sequence read twice
// around the table's address and once after the probe), with the retries,
// the slot claim and the reserved keys in a function of their own, and runs
// 1.1 to 1.2 times the bare map's find, which the loop inlines. The peer's
// nodes come from the engine's heap pools, which are on huge pages as well.
//
// Last measured, seven rounds each, interleaved with the build before the
// one-try lookup, on the shared 13-core machine (load 5 to 7): pinned to two
// cores 0.96 to 1.00, median 0.98 (before: 1.04 to 1.11, median 1.05);
// unpinned 0.96 to 1.05, median 1.03 (before: 1.04 to 1.10, median 1.06);
// against the bare map 1.12 to 1.22 (before: 1.20 to 1.36). Under heavier
// load (12 to 16) the rows swing more: 1.01 to 1.15 against 1.04 to 1.24.
// Readings near 0.6 come from a machine whose other work keeps both sides'
// lines out of the shared cache: each lookup then waits on memory, once for
// the dense table and two or three times in a row for the peer's buckets
// and nodes.
void BM_IDToPointerVsUnorderedMap(benchmark::State& state)
{
    LiveObjects& live = GetLiveObjects();
    const InstanceIdToObjectPtrHashMap& dense = *Object::GetIDToPointerMapInternal();
    bench::BesideSeconds seconds;
    double bare = 0, mutex = 0;
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            seconds, [&] { TimeLookups(live.lookupOrder, [](int id) { return Object::IDToPointer(id); }); },
            [&]
            {
                TimeLookups(live.lookupOrder,
                            [&](int id)
                            {
                                auto it = live.peer.find(id);
                                return it == live.peer.end() ? nullptr : it->second;
                            });
            });
        bare += TimeLookups(live.lookupOrder,
                            [&](int id)
                            {
                                auto it = dense.find(id);
                                return it == dense.end() ? nullptr : it->second;
                            });
        mutex += TimeLookups(live.lookupOrder, [](int id) { return Object::IDToPointerThreadSafe(id); });
    }
    const double lookups = double(state.iterations()) * kLookupsPerRound;
    state.counters["engine_ns"] = seconds.engine / lookups * 1e9;
    state.counters["peer_ns"] = seconds.peer / lookups * 1e9;
    state.counters["lookup_vs_bare"] = seconds.engine / bare;
    state.counters["object_lock_vs_lookup"] = mutex / seconds.engine;
    bench::ReportRatio(state, seconds, "std::unordered_map::find", 1.1);
}
BENCHMARK(BM_IDToPointerVsUnorderedMap);

// The same lookups on eight threads at once against one thread alone: the
// cost per lookup must not grow when readers share the map.
void BM_IDToPointerEightThreadsVsOne(benchmark::State& state)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 32;
    LiveObjects& live = GetLiveObjects();
    auto lookups = [&]
    {
        double total = 0;
        for (int round = 0; round < kRounds; ++round)
            total += TimeLookups(live.lookupOrder, [](int id) { return Object::IDToPointer(id); });
        return total;
    };
    bench::BesideSeconds wall, seconds;
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            wall,
            [&]
            {
                // Each thread times its own lookups; their mean is the cost
                // per lookup with eight readers, without the thread starts.
                std::vector<double> perThread(kThreads, 0.0);
                std::vector<std::thread> threads;
                for (int t = 0; t < kThreads; ++t)
                    threads.emplace_back([&, t] { perThread[t] = lookups(); });
                for (std::thread& thread : threads)
                    thread.join();
                double sum = 0;
                for (double s : perThread)
                    sum += s;
                seconds.engine += sum / kThreads;
            },
            [&] { seconds.peer += lookups(); });
    }
    // The ratio compares the lookup times the lambdas add up, not the wall
    // times around them.
    bench::ReportRatio(state, seconds.engine, seconds.peer, "one thread", 1.5);
}
BENCHMARK(BM_IDToPointerEightThreadsVsOne)->UseRealTime();

// Engine: Produce + DestroySingleObject. Peer: new/delete of the same class
// (no ID, no map).
void BM_ProduceDestroyVsNewDelete(benchmark::State& state)
{
    GetLiveObjects();
    constexpr int kBatch = 256;
    Object* batch[kBatch];
    double engine = 0, peer = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (Object*& object : batch)
            object = Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectDefault);
        for (Object* object : batch)
            DestroySingleObject(object);
        auto middle = std::chrono::steady_clock::now();
        for (Object*& object : batch)
            object = new EditorExtension(kMemBaseObject, kCreateObjectDefault);
        for (Object* object : batch)
            delete object;
        auto end = std::chrono::steady_clock::now();
        engine += Seconds(start, middle);
        peer += Seconds(middle, end);
    }
    const double count = double(state.iterations()) * kBatch;
    state.counters["engine_per_s"] = count / engine;
    state.counters["peer_per_s"] = count / peer;
    state.counters["ratio"] = engine / peer;
}
BENCHMARK(BM_ProduceDestroyVsNewDelete);
} // namespace
