// A script moving a transform by Translate beside the same script adding to
// its position, 10^6 steps each; "ratio" is Translate time / position time.
// Aim: at most 1.1 x, the convenience costing little beside the two calls it
// saves the script from writing.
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
// besides its three internal ones. Translate now makes the three
// calls itself, adding the components in the same order (the result is
// bit for bit the same; TransformBindingsTests checks it against adding
// the direction). Interleaved, old and new assembly in turn at load 42-47:
// 0.96-1.02 pinned to two cores (3 rounds) and 0.97-1.02 unpinned (2
// rounds), against 1.48-1.50 before. What is left: the runtime's code
// around the calls about 60% of the samples (its copies of the vectors
// through the stack), Transform::SetPosition 25% (the change notice), the
// direction 7%, the position getter 5%. The peer still makes the setter's
// managed call, which every `transform.position +=` in a script pays.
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
