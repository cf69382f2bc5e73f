// Resources.Load from C# beside a C# Dictionary of the same wrappers; "ratio"
// is engine time / dictionary time for 10,000 lookups by path. Aim: at most
// 4 x: a load is a string conversion, a table lookup, a wrapper read and a
// class check.
#include "Runtime/Mono/TestAssembliesForBenchmarks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// With 10,000 loads over 100 assets, each path comes up 100 times on average, so the run measures
// repeated lookups of assets that are already in memory.
const int kAssetCount = 100;
const int kLoads = 10000;

// The data both sides look up, built once and kept until the process ends. If the assemblies fail
// to load, ready stays false and paths stays null, so ready must be checked before the paths are
// used.
struct ResourceWorld
{
    bool ready = false;
    ScriptingArrayPtr paths = nullptr;
    uint32_t pathsHandle = 0;

    ResourceWorld()
    {
        MonoManager* manager = LoadTestAssembliesForBenchmark("resources");
        ready = manager != nullptr;
        if (!ready)
            return;
        ResourceManager* resources = static_cast<ResourceManager*>(
            Object::Produce(ClassIDType(ClassID(ResourceManager)), 0, kMemBaseObject, kCreateObjectDefault));
        // Resources.Load finds its table through the context, so the new manager must be
        // registered there before script runs.
        SetManagerInContext(ManagerContext::kResourceManager, resources);
        paths = Scripting::NewManagedArray(manager->GetCommonClasses().string, sizeof(void*), kAssetCount);
        // The handle is pinned, so the array is neither collected nor moved and the raw pointer in
        // paths stays usable. It is taken before the loop because the strings created there can
        // trigger a collection.
        pathsHandle = gMono.mono_gchandle_new(reinterpret_cast<MonoObject*>(paths), 1);
        for (int i = 0; i < kAssetCount; ++i)
        {
            TextAsset* text = static_cast<TextAsset*>(
                Object::Produce(ClassIDType(ClassID(TextAsset)), 0, kMemBaseObject, kCreateObjectDefault));
            text->SetScript("text", false);
            const std::string path = "levels/level" + std::to_string(i);
            resources->AddResource(path.c_str(), PPtr<Object>(text));
            Scripting::SetArrayElementObject(
                paths, i, reinterpret_cast<ScriptingObjectPtr>(Scripting::NewManagedString(path.c_str())));
        }
        ScriptingArguments arguments;
        arguments.AddArray(paths);
        // Runs last, once all paths from "levels/level0" to "levels/level99" are in the table and
        // the array.
        CallTestMethod("ResourceCalls", "FillDictionary", arguments);
    }
};

ResourceWorld& World()
{
    // Built on first use, so the scripting runtime starts only when the benchmark actually runs,
    // not during static initialisation.
    static ResourceWorld world;
    return world;
}

int Run(const char* method, ScriptingArrayPtr paths)
{
    ScriptingArguments arguments;
    arguments.AddArray(paths);
    arguments.AddInt(kLoads);
    MonoObject* result = CallTestMethod("ResourceCalls", method, arguments);
    // A call without a result gives -1, which can never equal kLoads, so the check before the
    // timing catches it.
    return result ? *static_cast<int*>(gMono.mono_object_unbox(result)) : -1;
}

void BM_ResourcesLoadVersusDictionary(benchmark::State& state)
{
    ResourceWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("the scripting manager did not load");
        return;
    }
    // Checks once, outside the timing, that both sides find everything; a ratio between lookups
    // that miss would mean nothing.
    if (Run("LoadMany", world.paths) != kLoads || Run("LookUpMany", world.paths) != kLoads)
    {
        state.SkipWithError("the loads did not find every asset");
        return;
    }
    // Both sides go through the same Run call, so the cost of entering managed code is in both
    // times and the ratio compares the lookups.
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { benchmark::DoNotOptimize(Run("LoadMany", world.paths)); },
        [&] { benchmark::DoNotOptimize(Run("LookUpMany", world.paths)); });
    bench::ReportRatio(state, seconds, "C# Dictionary", 4.0);
    // Counts the engine loads only: 20 iterations of 10,000 make 200,000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoads);
}
} // namespace

BENCHMARK(BM_ResourcesLoadVersusDictionary)->Iterations(20)->Unit(benchmark::kMillisecond);
