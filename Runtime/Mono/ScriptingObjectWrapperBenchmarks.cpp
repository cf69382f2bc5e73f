// Wrapper binding beside the runtime's bare allocation; "ratio" is engine
// time / runtime time. Aim: binding a new wrapper (vtable allocation, the
// object-map lock, both native fields and a pinned handle) costs at most
// 1.5 x mono_object_new plus mono_gchandle_new, and the cached lookup at most
// 1 x mono_gchandle_get_target (it reads one field).
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace
{
const int kObjectCount = 100000;

// A scripting manager loaded from a data folder with the engine assembly, and
// the game objects to wrap. Made once per process.
struct WrapperWorld
{
    bool ready = false;
    std::vector<Object*> objects;
    ScriptingClassPtr gameObjectClass = nullptr;

    WrapperWorld()
    {
        if (!EnsureTestScriptingRuntime())
            return;
        EnsureObjectModelForTests();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        namespace fs = std::filesystem;
        const fs::path folder = fs::temp_directory_path() / ("quelt-wrapper-benchmark-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Managed");
        fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / "QueltEngine.dll", folder / "Managed/QueltEngine.dll",
                      fs::copy_options::overwrite_existing);
        GetFileSystem()->SetCurrentDirectory(folder.string().c_str());
        MonoManager* manager = static_cast<MonoManager*>(
            Object::Produce(ClassIDType(ClassID(MonoManager)), 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"QueltEngine.dll", ""});
        ready = manager->ReloadAssembly() == MonoManager::kAssembliesLoaded;
        fs::remove_all(folder);
        gameObjectClass = manager->ScriptingClassForClassID(ClassID(GameObject));
        for (int i = 0; i < kObjectCount; ++i)
        {
            Object* object =
                Object::Produce(ClassIDType(ClassID(GameObject)), 0, kMemBaseObject, kCreateObjectDefault);
            objects.push_back(object);
        }
    }
};

WrapperWorld& World()
{
    static WrapperWorld world;
    return world;
}

void Report(benchmark::State& state, double engineSeconds, double peerSeconds)
{
    state.counters["ratio"] = peerSeconds > 0 ? engineSeconds / peerSeconds : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

// Times the engine's pass, then the peer's, adding each to its total.
template <typename Engine, typename Peer>
void TimeBeside(Engine engine, Peer peer, double& engineSeconds, double& peerSeconds)
{
    auto t0 = std::chrono::steady_clock::now();
    engine();
    auto t1 = std::chrono::steady_clock::now();
    peer();
    auto t2 = std::chrono::steady_clock::now();
    engineSeconds += std::chrono::duration<double>(t1 - t0).count();
    peerSeconds += std::chrono::duration<double>(t2 - t1).count();
}

void BM_BindNewWrappersVersusObjectNewAndHandle(benchmark::State& state)
{
    WrapperWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("the scripting manager did not load");
        return;
    }
    MonoDomain* domain = gMono.mono_domain_get();
    std::vector<uint32_t> handles(kObjectCount);
    double engineSeconds = 0, peerSeconds = 0;
    for (auto _ : state)
    {
        TimeBeside(
            [&]
            {
                for (Object* object : world.objects)
                    benchmark::DoNotOptimize(Scripting::ScriptingWrapperFor(object));
            },
            [&]
            {
                for (int i = 0; i < kObjectCount; ++i)
                    handles[i] = gMono.mono_gchandle_new(gMono.mono_object_new(domain, world.gameObjectClass), 1);
            },
            engineSeconds, peerSeconds);
        state.PauseTiming();
        for (Object* object : world.objects)
            object->SetCachedScriptingObject(nullptr);
        for (uint32_t handle : handles)
            gMono.mono_gchandle_free(handle);
        state.ResumeTiming();
    }
    Report(state, engineSeconds, peerSeconds);
}

void BM_CachedWrapperVersusHandleTarget(benchmark::State& state)
{
    WrapperWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("the scripting manager did not load");
        return;
    }
    for (Object* object : world.objects)
        Scripting::ScriptingWrapperFor(object);
    double engineSeconds = 0, peerSeconds = 0;
    for (auto _ : state)
    {
        TimeBeside(
            [&]
            {
                for (Object* object : world.objects)
                    benchmark::DoNotOptimize(Scripting::ScriptingWrapperFor(object));
            },
            [&]
            {
                for (Object* object : world.objects)
                    benchmark::DoNotOptimize(gMono.mono_gchandle_get_target(uint32_t(object->GetGCHandle())));
            },
            engineSeconds, peerSeconds);
    }
    for (Object* object : world.objects)
        object->SetCachedScriptingObject(nullptr);
    Report(state, engineSeconds, peerSeconds);
}
} // namespace

BENCHMARK(BM_BindNewWrappersVersusObjectNewAndHandle)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedWrapperVersusHandleTarget)->Iterations(20)->Unit(benchmark::kMillisecond);
