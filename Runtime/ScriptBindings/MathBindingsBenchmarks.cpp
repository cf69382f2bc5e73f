// A script's Vector3 arithmetic beside the same arithmetic on three floats in
// plain C#, both under the player's managed runtime; "ratio" is vector time /
// float time for 10^6 steps of a = a + b * t. Aim: at most 1.2, the
// vector's operators being inlined by the runtime's JIT.
#include "Runtime/Mono/TestAssembliesForBenchmarks.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

namespace
{
const int kVectorSteps = 1000000;

float Run(const char* method)
{
    ScriptingArguments arguments;
    arguments.AddInt(kVectorSteps);
    MonoObject* result = CallTestMethod("ValueTypeArithmetic", method, arguments);
    return result ? *static_cast<float*>(gMono.mono_object_unbox(result)) : -1.0f;
}

void BM_Vector3ArithmeticVersusFloats(benchmark::State& state)
{
    static MonoManager* manager = LoadTestAssembliesForBenchmark("value-types");
    if (manager == nullptr)
    {
        state.SkipWithError("the scripting manager did not load");
        return;
    }
    // Both ways compute the same sum: a check that each did the work.
    if (Run("Vectors") != Run("Floats"))
    {
        state.SkipWithError("the vector and float loops disagree");
        return;
    }
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [] { benchmark::DoNotOptimize(Run("Vectors")); }, [] { benchmark::DoNotOptimize(Run("Floats")); });
    bench::ReportRatio(state, seconds, "three floats in C#", 1.2);
    state.SetItemsProcessed(int64_t(state.iterations()) * kVectorSteps);
}
} // namespace

BENCHMARK(BM_Vector3ArithmeticVersusFloats)->Unit(benchmark::kMillisecond);
