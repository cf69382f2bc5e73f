// Axis queries by name beside a hash map from name to value; "ratio" is
// engine time / peer time. Aim: GetAxis over the 18 default axes (one name
// hash, then a hash compare per axis, bytes only on a match, every axis
// visited because several share a name) costs at most 3 x
// std::unordered_map<std::string, float>::find of the same names.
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
