// Mixed-size allocate/free under the Default label against glibc's
// malloc/free, on one thread and on four, and against Debian's mimalloc as a
// second row (where the best general allocator stands; no aim). mimalloc is
// loaded privately at run time: linked, it would replace glibc's malloc in
// the whole process, the glibc row's peer included.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int kSlots = 2048;
constexpr int kOpsPerBatch = 200000;

// The same replacement pattern for both: pick a slot, free what is there,
// put a block of the next size in. Mostly small blocks, some medium, a few
// of several kilobytes, as engine code allocates them.
struct Workload
{
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> slots;

    explicit Workload(unsigned seed)
    {
        std::mt19937 rng(seed);
        sizes.resize(kOpsPerBatch);
        slots.resize(kOpsPerBatch);
        for (int i = 0; i < kOpsPerBatch; ++i)
        {
            const unsigned kind = rng() % 100;
            if (kind < 70)
                sizes[i] = 8 + rng() % 121;
            else if (kind < 95)
                sizes[i] = 129 + rng() % 1920;
            else
                sizes[i] = 2049 + rng() % 14336;
            slots[i] = rng() % kSlots;
        }
    }
};

struct Engine
{
    static void* Allocate(size_t size) { return malloc_internal(size, 16, kMemDefault, 0, nullptr, 0); }
    static void Free(void* p) { free_alloc_internal(p, kMemDefault); }
};

struct Glibc
{
    static constexpr const char* kName = "glibc malloc";
    static bool Load() { return true; }
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

struct Mimalloc
{
    static constexpr const char* kName = "mimalloc";
    static inline void* (*allocateBlock)(size_t) = nullptr;
    static inline void (*freeBlock)(void*) = nullptr;

    static bool Load()
    {
        if (allocateBlock)
            return true;
        void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        allocateBlock = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
        freeBlock = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
        return allocateBlock && freeBlock;
    }
    static void* Allocate(size_t size) { return allocateBlock(size); }
    static void Free(void* p) { freeBlock(p); }
};

// The working set stays alive between batches, as an engine's heap never
// empties while it runs: only the replacements are timed.
template <typename A> struct WorkingSet
{
    std::vector<char*> live = std::vector<char*>(kSlots, nullptr);

    void RunBatch(const Workload& w)
    {
        for (int i = 0; i < kOpsPerBatch; ++i)
        {
            char*& slot = live[w.slots[i]];
            if (slot)
                A::Free(slot);
            slot = static_cast<char*>(A::Allocate(w.sizes[i]));
            slot[0] = char(i);
        }
        benchmark::ClobberMemory();
    }
    ~WorkingSet()
    {
        for (char* p : live)
            if (p)
                A::Free(p);
    }
};

template <typename A> double TimeBatches(const std::vector<Workload>& workloads, std::vector<WorkingSet<A>>& sets)
{
    const auto start = std::chrono::steady_clock::now();
    if (workloads.size() == 1)
    {
        sets[0].RunBatch(workloads[0]);
    }
    else
    {
        std::vector<std::thread> threads;
        for (size_t t = 0; t < workloads.size(); ++t)
            threads.emplace_back([&, t] { sets[t].RunBatch(workloads[t]); });
        for (std::thread& t : threads)
            t.join();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Aims against glibc: 1.2x on one thread, 16x on four. The Default label is
// one heap behind one lock, so four threads queue on it, where glibc gives
// each thread an arena of its own.
template <typename Peer> void MixedAllocateFree(benchmark::State& state, double aimOneThread, double aimFourThreads)
{
    if (!Peer::Load())
    {
        state.SkipWithError("the peer allocator could not be loaded");
        return;
    }
    std::vector<Workload> workloads;
    for (int t = 0; t < state.range(0); ++t)
        workloads.emplace_back(1000 + t);
    std::vector<WorkingSet<Engine>> engineSets(workloads.size());
    std::vector<WorkingSet<Peer>> peerSets(workloads.size());
    // Fill the working sets first, so that neither pays for its first pools
    // or arenas inside the timing.
    TimeBatches(workloads, engineSets);
    TimeBatches(workloads, peerSets);

    auto engineBatch = [&] { TimeBatches(workloads, engineSets); };
    auto peerBatch = [&] { TimeBatches(workloads, peerSets); };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engineBatch, peerBatch);
    const double ops = double(state.iterations()) * kOpsPerBatch * double(workloads.size());
    state.counters["engine_ns_per_op"] = seconds.engine * 1e9 / ops;
    state.counters["peer_ns_per_op"] = seconds.peer * 1e9 / ops;
    bench::ReportRatio(state, seconds, std::string(Peer::kName) + (workloads.size() > 1 ? ", 4 threads" : ""),
                       workloads.size() > 1 ? aimFourThreads : aimOneThread);
}

benchmark::internal::Benchmark* const kRegistered[] = {
    benchmark::RegisterBenchmark("MixedAllocateFree/glibc", &MixedAllocateFree<Glibc>, 1.2, 16.0),
    benchmark::RegisterBenchmark("MixedAllocateFree/mimalloc", &MixedAllocateFree<Mimalloc>, bench::kNoAim,
                                 bench::kNoAim),
};
const bool kConfigured = []
{
    for (benchmark::internal::Benchmark* b : kRegistered)
        b->Arg(1)->Arg(4)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();
} // namespace
