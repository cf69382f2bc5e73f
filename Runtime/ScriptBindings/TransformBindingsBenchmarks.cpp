// A script reading transform.position a million times through the internal
// call, beside the same native getter declared to the script as a platform
// call (DllImport); "ratio" is internal-call time / platform-call time. Aim:
// at most 1.0, as the internal call skips the platform call's marshalling
// even though it also checks its self object.
// And a script moving its transform a million times (`position = position +
// step`, a get and a set), beside the same loop through two native calls
// that do nothing: what the engine adds to the runtime's own cost of two
// calls (the self check, the world position, the change marking). Aim: 1.5.
#include "Runtime/Mono/TestAssembliesForBenchmarks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <filesystem>

// Found by the runtime in the executable itself ("__Internal").
extern "C" __attribute__((visibility("default"), used)) void QueltBenchmark_GetTransformPosition(Transform* transform,
                                                                                                 Vector3f* out)
{
    *out = transform->GetPosition();
}

extern "C" __attribute__((visibility("default"), used)) void QueltBenchmark_ReadNothing(Transform*, Vector3f* out)
{
    *out = Vector3f(0, 0, 0);
}
extern "C" __attribute__((visibility("default"), used)) void QueltBenchmark_WriteNothing(Transform*, const Vector3f*) {}

namespace
{
const int kReads = 1000000;

struct PositionWorld
{
    bool ready = false;
    ScriptingObjectPtr wrapper = nullptr;
    uint32_t handle = 0;

    PositionWorld()
    {
        if (LoadTestAssembliesForBenchmark("position") == nullptr)
            return;
        Quelt::GameObject& go = CreateGameObject("Measured");
        Transform& transform = go.GetComponent<Transform>();
        transform.SetPosition(Vector3f(0.5f, 2.0f, 3.0f));
        wrapper = Scripting::ScriptingWrapperFor(&transform);
        ready = wrapper != nullptr;
    }
};

float Read(ScriptingObjectPtr wrapper, const char* method)
{
    ScriptingArguments arguments;
    arguments.AddObject(wrapper);
    arguments.AddInt(kReads);
    MonoObject* boxed = CallTestMethod("BindingCalls", method, arguments);
    return boxed ? *static_cast<float*>(gMono.mono_object_unbox(boxed)) : 0.0f;
}

void BM_PositionInternalCallVersusDllImport(benchmark::State& state)
{
    static PositionWorld world;
    if (!world.ready)
    {
        state.SkipWithError("the scripting manager did not load");
        return;
    }
    // Both ways must read the same values.
    if (Read(world.wrapper, "ReadPositionsX") != Read(world.wrapper, "ReadPositionsXNative"))
    {
        state.SkipWithError("the two ways read different positions");
        return;
    }
    bench::ReportRatio(state,
                       bench::TimeBeside(
                           state, [&] { benchmark::DoNotOptimize(Read(world.wrapper, "ReadPositionsX")); },
                           [&] { benchmark::DoNotOptimize(Read(world.wrapper, "ReadPositionsXNative")); }),
                       "DllImport of the same getter", 1.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kReads);
}

void BM_PositionGetAndSetVersusTwoEmptyCalls(benchmark::State& state)
{
    static PositionWorld world;
    if (!world.ready)
    {
        state.SkipWithError("the scripting manager did not load");
        return;
    }
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { benchmark::DoNotOptimize(Read(world.wrapper, "MovePositions")); },
        [&] { benchmark::DoNotOptimize(Read(world.wrapper, "MoveThroughEmptyCalls")); });
    state.counters["get_and_set_ns"] = seconds.engine / double(state.iterations()) / kReads * 1e9;
    bench::ReportRatio(state, seconds, "two empty platform calls", 1.5);
}
} // namespace

BENCHMARK(BM_PositionGetAndSetVersusTwoEmptyCalls)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionInternalCallVersusDllImport)->Iterations(5)->Unit(benchmark::kMillisecond);
