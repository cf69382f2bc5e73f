// Axis queries by name beside a hash map from name to value; "ratio" is
// engine time / peer time. What it measures: GetAxis over the 18 default
// axes, 64 queries a round of the 11 distinct names, against
// std::unordered_map<std::string, float>::find of the same names. Aim: at
// most 3.
// Last measured 2.09 pinned (2.08 to 2.11, 5 runs, taskset -c 10,11) and 2.13
// unpinned (1.98 to 2.14, 5 runs) on a loaded 15-core machine, interleaved
// with the build before, which read 3.24 (3.20 to 3.39) and 3.33 (3.22 to
// 3.39) when each query hashed its name.
// Where the time goes: the query's length (strlen, about 8% of all samples)
// and a key of its first and last eight bytes, then the scan, which
// compares three words an axis (length, head, tail) and reads bytes only for
// names past 16 bytes; the scan is about half of all samples, most of it
// on the branch of each compare, since every axis is visited (several share
// a name). The peer's hash, bucket and string compare take the rest.
// A branch-free scan (the compares and the strongest value taken with
// masks) read twice as slow: it made the value a chain through every axis.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr double kAim = 3.0;
// Every distinct name of the default axes.
const char* const kNames[] = {"Horizontal", "Vertical",          "Fire1",  "Fire2", "Fire3", "Jump", "Mouse X",
                              "Mouse Y",    "Mouse ScrollWheel", "Submit", "Cancel"};
constexpr int kQueriesPerRound = 64;

void BM_GetAxisByName(benchmark::State& state)
{
    EnsureObjectModelForTests();
    BuildKeyNameMap();
    InputManager* input =
        static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
    float value = 0.0f;
    for (InputAxis& axis : input->GetAxes())
        axis.SetValue(value += 0.01f);

    std::unordered_map<std::string, float> peer;
    for (const InputAxis& axis : input->GetAxes())
        peer.emplace(axis.GetName().c_str(), axis.GetValue());
    std::vector<std::string> keys(std::begin(kNames), std::end(kNames));

    const size_t nameCount = std::size(kNames);
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            float sum = 0.0f;
            for (int i = 0; i < kQueriesPerRound; ++i)
                sum += input->GetAxis(kNames[size_t(i) % nameCount]);
            benchmark::DoNotOptimize(sum);
        },
        [&]
        {
            float sum = 0.0f;
            for (int i = 0; i < kQueriesPerRound; ++i)
            {
                const auto it = peer.find(keys[size_t(i) % nameCount]);
                sum += it != peer.end() ? it->second : 0.0f;
            }
            benchmark::DoNotOptimize(sum);
        });
    bench::ReportRatio(state, seconds, "std::unordered_map<std::string, float>::find", kAim);
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueriesPerRound);
    DestroySingleObject(input);
}
BENCHMARK(BM_GetAxisByName);
} // namespace
