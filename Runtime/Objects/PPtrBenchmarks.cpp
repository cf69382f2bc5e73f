#include "Runtime/Objects/PPtr.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kAssets = 100000;
constexpr int kDereferencesPerRound = 4096;

// Text assets and references to them in a random order, built once.
struct References
{
    std::vector<int> ids;

    References()
    {
        EnsureObjectModelForTests();
        std::vector<int> live;
        for (int i = 0; i < kAssets; ++i)
            live.push_back(
                Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID());
        uint32_t seed = 77;
        for (int i = 0; i < kDereferencesPerRound; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            ids.push_back(live[seed % kAssets]);
        }
    }
};

References& GetReferences()
{
    static References references;
    return references;
}

// Each target is used as a caller uses it (its header read), so that the
// check's read of the class is timed as the extra work it is and not as the
// first touch of the object.
template <class T> void Dereference(const std::vector<int>& ids)
{
    int64_t sum = 0;
    for (int id : ids)
        if (T* object = PPtr<T>(id).Get())
            sum += object->GetInstanceID();
    benchmark::DoNotOptimize(sum);
}

// Engine: a reference of the target's own class, which checks the class on
// every dereference. Peer: PPtr<Object>, which checks nothing (what every
// dereference was before). Also reported: a field of a base class, where the
// check falls back to the derived-from table.
void BM_ClassCheckedDereferenceVsUnchecked(benchmark::State& state)
{
    const std::vector<int>& ids = GetReferences().ids;
    bench::BesideSeconds seconds;
    double base = 0;
    auto baseClass = [&] { Dereference<NamedObject>(ids); };
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            seconds, [&] { Dereference<TextAsset>(ids); }, [&] { Dereference<Object>(ids); });
        base += bench::Seconds(baseClass);
    }
    const double count = double(state.iterations()) * kDereferencesPerRound;
    state.counters["exact_ns"] = seconds.engine / count * 1e9;
    state.counters["unchecked_ns"] = seconds.peer / count * 1e9;
    state.counters["base_class_ns"] = base / count * 1e9;
    bench::ReportRatio(state, seconds, "PPtr<Object>::Get (no class check)", 1.3);
}
BENCHMARK(BM_ClassCheckedDereferenceVsUnchecked);
} // namespace
