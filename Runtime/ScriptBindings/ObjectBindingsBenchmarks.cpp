// A script moving a transform by Translate beside the same script adding to
// its position, 10^6 steps each; "ratio" is Translate time / position time.
// Aim: at most 1.1 x, the convenience costing little beside the two calls it
// saves the script from writing.
// Measured (5 repetitions, loaded machine): 1.47-1.51, a miss bound by the
// number of internal calls. Translate in the transform's own space is the
// position plus TransformDirection of the step: three internal calls (get
// the position, rotate the step, set the position) where the peer makes
// two, all inlined into the script's loop. Profile: the JIT's code around
// the calls (the transitions and the vectors' copies through stack slots)
// about 55%, Transform::SetPosition 17%, the position getter 10%, the
// direction 8.5%. One internal call doing the whole move measured
// 0.84-0.86, but it would be a 44th internal call of the Transform file,
// whose names the engine's table of call files fixes at 43, so it was not
// kept.
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/TestAssembliesForBenchmarks.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

namespace
{
const int kMoves = 1000000;

float Run(const char* method, ScriptingObjectPtr transform)
{
    ScriptingArguments arguments;
    arguments.AddObject(transform);
    arguments.AddInt(kMoves);
    MonoObject* result = CallTestMethod("TransformMoves", method, arguments);
    return result ? *static_cast<float*>(gMono.mono_object_unbox(result)) : -1.0f;
}

void BM_TranslateVersusPositionAdd(benchmark::State& state)
{
    static MonoManager* manager = LoadTestAssembliesForBenchmark("transform-moves");
    if (manager == nullptr)
    {
        state.SkipWithError("the scripting manager did not load");
        return;
    }
    Quelt::GameObject::InitializeClass();
    static Quelt::GameObject& mover = CreateGameObject("Mover");
    ScriptingObjectPtr transform = Scripting::ScriptingWrapperFor(&mover.GetComponent<Transform>());
    // An unrotated transform: both ways move it alike.
    if (transform == nullptr || Run("Translate", transform) < 0.0f || Run("AddToPosition", transform) < 0.0f)
    {
        state.SkipWithError("the moves did not run");
        return;
    }
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { benchmark::DoNotOptimize(Run("Translate", transform)); },
        [&] { benchmark::DoNotOptimize(Run("AddToPosition", transform)); });
    bench::ReportRatio(state, seconds, "transform.position += v", 1.1);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
}
} // namespace

BENCHMARK(BM_TranslateVersusPositionAdd)->Unit(benchmark::kMillisecond);
