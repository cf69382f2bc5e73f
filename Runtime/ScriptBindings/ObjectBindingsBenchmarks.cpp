// A script moving a transform by Translate beside the same script adding to
// its position, 10^6 steps each; "ratio" is Translate time / position time.
// Aim: at most 1.2 x, what the third internal call allows (below).
// Translate in the transform's own space is the position plus
// TransformDirection of the step: three internal calls (get the position,
// rotate the step, set the position) where the peer makes two. The
// Transform file's table of internal calls holds a fixed 43 names, so one
// call doing the whole move (0.84-0.86) is not open to it.
// Measured before (loaded machine): 1.48-1.51. The JIT's output showed
// what was Translate's own: the runtime copied the vectors through stack
// slots at each inlined level (Translate, TransformDirection, the
// addition) and would not inline the position's setter (unmarked, its
// internal call stops the inlining), so the move paid a managed call
// besides its three internal ones. Translate makes the three calls itself,
// adding the components in the same order (the result is bit for bit the
// same; TransformBindingsTests checks it against adding the direction):
// 0.96-1.02 at load 42-47, 1.22 on a quiet machine, where the calls weigh
// more beside the runtime's code. The one-argument Translate now holds the
// body and the overload with a space comes to it, not the other way, which
// saves the step's copy through the inlined level: 1.22 to 1.17
// (interleaved, pinned to one core, 3 x 3 repetitions). What is left is
// the rotation of the step (profile, quiet machine): the TransformDirection
// internal call 9.3% of all samples, about 0.20 of the peer's time, and
// the rest of Translate about 0.97 of it (Transform::SetPosition and its
// change notice 28%, common to both ways; the position getter 5%).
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
    bench::ReportRatio(state, seconds, "transform.position += v", 1.2);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
}
} // namespace

BENCHMARK(BM_TranslateVersusPositionAdd)->Unit(benchmark::kMillisecond);
