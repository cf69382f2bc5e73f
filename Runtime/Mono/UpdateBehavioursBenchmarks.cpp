// The Update of 10,000 script behaviours through the update manager beside
// mono_runtime_invoke of each one's Update; "ratio" is engine time / runtime
// time. Aim: the manager's walk, the start check and the checked call cost
// at most 1.2 x the bare invokes (the managed call dominates both).
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace
{
const int kBehaviourCount = 10000;

// 10,000 active game objects, each with one behaviour of the test script.
// Made once per process; the scripting manager is the process's if there is
// one already.
struct UpdateWorld
{
    bool ready = false;
    std::vector<ScriptingObjectPtr> instances;
    ScriptingMethodMono update;

    UpdateWorld()
    {
        if (!EnsureTestScriptingRuntime())
            return;
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
        CreateBehaviourManagers();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        if (GetMonoManagerPtr() == nullptr && !LoadManager())
            return;
        ScriptingClassPtr klass = TestClass("UpdateCounter");
        update = Scripting::FindMethod(klass, "Update", Scripting::kInstanceOnly);
        if (klass == nullptr || !update.IsValid())
            return;
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            Quelt::GameObject& go = CreateGameObject("Updater");
            MonoBehaviour* behaviour =
                static_cast<MonoBehaviour*>(AddComponentWithRequirements(go, ClassID(MonoBehaviour), nullptr, nullptr));
            if (behaviour == nullptr)
                return;
            behaviour->SetScriptClass(klass);
            if (behaviour->GetInstance() == nullptr)
                return;
            instances.push_back(behaviour->GetInstance());
        }
        // The first tick runs each Start check once.
        GetBehaviourManager().Tick();
        ready = true;
    }

    static bool LoadManager()
    {
        namespace fs = std::filesystem;
        const fs::path folder = fs::temp_directory_path() / ("quelt-update-benchmark-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Managed");
        for (const char* name : {"QueltEngine.dll", "ScriptingTests.dll"})
            fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / name, folder / "Managed" / name,
                          fs::copy_options::overwrite_existing);
        GetFileSystem()->SetCurrentDirectory(folder.string().c_str());
        MonoManager* manager = static_cast<MonoManager*>(
            Object::Produce(ClassIDType(ClassID(MonoManager)), 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"QueltEngine.dll", "", "ScriptingTests.dll"});
        const bool loaded = manager->ReloadAssembly() == MonoManager::kAssembliesLoaded;
        fs::remove_all(folder);
        return loaded;
    }
};

void BM_UpdateManagerVersusRuntimeInvoke(benchmark::State& state)
{
    static UpdateWorld world;
    if (!world.ready)
    {
        state.SkipWithError("the behaviours could not be made");
        return;
    }
    bench::ReportRatio(
        state, bench::TimeBeside(state, [] { GetBehaviourManager().Tick(); },
                                 [&]
                                 {
                                     for (ScriptingObjectPtr instance : world.instances)
                                     {
                                         MonoObject* exception = nullptr;
                                         benchmark::DoNotOptimize(gMono.mono_runtime_invoke(
                                             world.update.method, instance, nullptr, &exception));
                                     }
                                 }),
        "mono_runtime_invoke", 1.2);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviourCount);
}
} // namespace

BENCHMARK(BM_UpdateManagerVersusRuntimeInvoke)->Unit(benchmark::kMillisecond);
