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
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace
{
// Large enough that the clock's own cost is lost in one timed pass, since each pass covers all the
// objects.
const int kObjectCount = 100000;

// A scripting manager loaded from a data folder with the engine assembly, and
// the game objects to wrap. Made once per process.
struct WrapperWorld
{
    // Stays false when the runtime or the assembly fails to load. After the early return the
    // object list is also empty and the class null, so a benchmark must test this before it uses
    // either.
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
        // The process ID keeps two benchmark processes running at once from sharing, and then
        // deleting, each other's folder.
        const fs::path folder = fs::temp_directory_path() / ("quelt-wrapper-benchmark-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Managed");
        fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / "QueltEngine.dll", folder / "Managed/QueltEngine.dll",
                      fs::copy_options::overwrite_existing);
        GetFileSystem()->SetCurrentDirectory(folder.string().c_str());
        MonoManager* manager = static_cast<MonoManager*>(
            Object::Produce(ClassIDType(ClassID(MonoManager)), 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"QueltEngine.dll", ""});
        // The assembly names and the current directory are set before this call, and the folder is
        // deleted only after it.
        ready = manager->ReloadAssembly() == MonoManager::kAssembliesLoaded;
        fs::remove_all(folder);
        gameObjectClass = manager->ScriptingClassForClassID(ClassID(GameObject));
        for (int i = 0; i < kObjectCount; ++i)
        {
            Object* object = Object::Produce(ClassIDType(ClassID(GameObject)), 0, kMemBaseObject, kCreateObjectDefault);
            objects.push_back(object);
        }
    }
};

WrapperWorld& World()
{
    // A function-local static: the costly set-up runs on the first call, inside whichever
    // benchmark comes first but before its timed loop, and the benchmarks then share the same
    // objects.
    static WrapperWorld world;
    return world;
}

void Report(benchmark::State& state, const bench::BesideSeconds& seconds, const char* peerName, double aim)
{
    bench::ReportRatio(state, seconds, peerName, aim);
    // One item is one object. Five iterations over 100000 objects report 500000 items, and the
    // count is widened to 64 bits before the multiplication.
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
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
    // Sized before the loop, so the runtime's side of the timing stores into existing memory and
    // never pays for growth.
    std::vector<uint32_t> handles(kObjectCount);
    bench::BesideSeconds seconds;
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            seconds,
            [&]
            {
                for (Object* object : world.objects)
                    benchmark::DoNotOptimize(Scripting::ScriptingWrapperFor(object));
            },
            [&]
            {
                // The final argument 1 asks for a pinned handle, the kind a bound wrapper holds,
                // so both sides pay for the same sort of handle.
                for (int i = 0; i < kObjectCount; ++i)
                    handles[i] = gMono.mono_gchandle_new(gMono.mono_object_new(domain, world.gameObjectClass), 1);
            });
        // The undoing is kept out of the benchmark's own time. An object has at most one wrapper,
        // so without clearing it the second iteration would measure cached lookups, and the peer's
        // pinned objects would pile up by 100000 an iteration.
        state.PauseTiming();
        for (Object* object : world.objects)
            object->SetCachedScriptingObject(nullptr);
        for (uint32_t handle : handles)
            gMono.mono_gchandle_free(handle);
        state.ResumeTiming();
    }
    Report(state, seconds, "mono_object_new + mono_gchandle_new", 1.5);
}

void BM_CachedWrapperVersusHandleTarget(benchmark::State& state)
{
    WrapperWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("the scripting manager did not load");
        return;
    }
    // Binds every object before timing starts. The loop then meets only cached wrappers, and the
    // peer's side has a handle to look up for each object.
    for (Object* object : world.objects)
        Scripting::ScriptingWrapperFor(object);
    bench::BesideSeconds seconds;
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            seconds,
            [&]
            {
                for (Object* object : world.objects)
                    benchmark::DoNotOptimize(Scripting::ScriptingWrapperFor(object));
            },
            [&]
            {
                for (Object* object : world.objects)
                    benchmark::DoNotOptimize(gMono.mono_gchandle_get_target(uint32_t(object->GetGCHandle())));
            });
    }
    // The objects are shared by the whole process, so they are handed back unbound for a benchmark
    // that needs to bind them anew.
    for (Object* object : world.objects)
        object->SetCachedScriptingObject(nullptr);
    Report(state, seconds, "mono_gchandle_get_target", 1.0);
}
} // namespace

// Fixed counts replace the library's own search for an iteration count. Five passes here already
// bind 500000 wrappers; the cheaper lookup below gets twenty.
BENCHMARK(BM_BindNewWrappersVersusObjectNewAndHandle)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedWrapperVersusHandleTarget)->Iterations(20)->Unit(benchmark::kMillisecond);
