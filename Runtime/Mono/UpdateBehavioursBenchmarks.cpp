// The Update of 10,000 script behaviours through the update manager beside
// the same calls made the runtime's ways; "ratio" is engine time / peer time.
// - against mono_runtime_invoke of each Update, with the engine's calls
//   through the classes' native entries (as the player runs) and through
//   mono_runtime_invoke (the path of a runtime without entries): aim 1.2,
//   the manager's walk, the start check and the checked call being small
//   beside the managed call;
// - against the native entries called in a bare loop (the cheapest way into
//   managed code): aim 2.5, the list walk, the virtual call, the start,
//   alive and active checks and the stack check costing a little more than
//   the entry's own transition;
// - against one managed loop calling every Update: the whole cost of a
//   behaviour's Update over the plain C# cost, aim 16 (the runtime's entry
//   alone is 8 to 8.7 times the loop; see the last note).
// The invoke path measured a median 1.17 (1.15-1.18, 5 runs, each binary
// in turn) pinned to two cores at load average 2-3 and 1.18 (1.15-1.27)
// unpinned at load 3-12, against 1.17 (1.15-1.29) before at load 12-19: the
// row swings by +-0.05 from run to run, more than any change below moved
// it; the call object row 0.47 / 0.47, the native entries 1.60 / 1.57, the
// C# loop 7.3 / 7.3.
// Profile (invoke path, pinned): the runtime's invoke and its callees on
// both sides, its lookup of the method's invoke wrapper
// (mono_conc_hashtable_lookup) alone 17-21% of all samples, and the
// runtime's invoke costs a little less on the engine's side, whose walk
// fetched the instance ahead. The engine's own part is about a tenth of
// the samples: the walk (CommonTick, 5-6%, mostly waiting on the next
// behaviour's lines just after a call returns), the checks and the call
// (CallSlot 3.5%, MonoBehaviour::Update 2%); there is no handle lookup per
// call, the instance is the object's cached pointer. Tried, none measured
// faster in interleaved runs: the whole per-frame call as one function with
// no thunk lookup when entries are off; fetching the behaviours three steps
// ahead; skipping the game object's active-state read while no activation
// happened since the call last saw it active (a generation count): leaving
// the game object unread altogether made this row about 0.04 lower, but
// the exact check, with its two more fields, came out even here, 0.4 worse
// in the C# loop row and no clearer than +-30% in the whole player.
// Since then, with behaviours aligned to a cache line and the walk's hints
// (below) used only for lists longer than the caches hold, 4 rounds each
// binary in turn at load 6-8: the invoke path 1.14 (1.13-1.15) pinned and
// 1.14 (1.14-1.15) unpinned against 1.15 (1.13-1.17) and 1.17 (1.12-1.20)
// before; the C# loop 7.4 (7.0-8.2) and 6.9 (6.7-6.9) against 7.1
// (6.9-7.7) and 7.2 (6.8-7.8): no change beyond the swing. Writing and
// using the hints at 10,000 behaviours too had cost the invoke path about
// 0.04 (1.18-1.22 against 1.15-1.16), their lines being in the caches.
// Each side alone (the tick with entries off; the bare loop), 10,000
// behaviours, pinned: 0.47-0.48 ms against 0.41-0.43, the runtime's own
// part about 5 ns a call cheaper on the engine's side (its instance was
// fetched ahead) and the engine's own part about 11 ns a call: the walk
// 12% of its samples, the checked call 9%, Update 2.5%. The per-frame call
// now logs a raised exception through a cold function of its own, which
// leaves it five registers to save instead of six and lets Update take the
// call inline, and looks up the class's entry only while entries are on.
// Interleaved, old and new binary in turn, 5 rounds each: the invoke path
// 1.141 (1.133-1.153) against 1.153 (1.147-1.189) pinned at load 6-7, 1.148
// (1.135-1.157) against 1.159 (1.136-1.169) pinned at load 13, and 1.129
// (1.118-1.131) against 1.145 (1.136-1.166) unpinned at load 13; the native
// entries 1.42 (1.39-1.50) / 1.39 (1.38-1.44) against 1.48 (1.47-1.52) /
// 1.48 (1.45-1.49); the call object row 0.43 / 0.44, the C# loop 6.9 / 6.7
// against 6.8 / 6.8. What is left (invoke path, pinned): the runtime's
// invoke-wrapper lookup 19%, the rest of its invoke about 65%, the walk
// 6% and Update with the call 5%. Tried and dropped: walking the active
// list in place instead of moving each node to it (no faster); forcing the
// call inline into every caller (1.21-1.25, the same code laid out
// otherwise: the row moves by that much with layout alone); the tick's
// stack depth, 0 to 2 KB deeper (no change).
// Measured again after a table read 1.31 (bench.sh's way: 2-3 s a run,
// 3 repetitions, the median), load 42-57: 1.15,
// 1.16, 1.16 pinned to two cores and 1.16, 1.18, 1.17, 1.13, 1.16 unpinned;
// single runs 1.12-1.17. The 1.31 did not come back. Profile (pinned): the
// runtime's invoke and its callees on both sides, its invoke-wrapper
// lookup 13%, its thread-local lookups (__tls_get_addr,
// the thread key reads) 8%; the engine's own share 11.5%: the walk 6%, the
// checked call 4.3% and Update 1.3%. The exception log now takes the
// method called, which stays live across the call, and Update no longer
// takes the call inline; passing none let it inline again and measured
// the same (4 rounds, 1.12-1.16 both). The walk's hints at 10,000
// behaviours (a threshold of 4,096) read 1.14-1.22 against 1.13-1.16 even
// at this load, so the threshold stays.
// The whole player's row (Tools/bench.sh, 100,000 behaviours against one
// C# loop, aim 10) swings most. Likely why it read worse when quiet: the
// C# loop reads only the instances and their list, about 4 MB, which stays
// in the 32 MB last-level cache while the machine is quiet and is evicted
// by other work when it is loaded, while the walk's 25-30 MB (two lines of
// each behaviour, the game object's line with the active state, the
// instance) misses the cache either way; the loop measured 0.43-0.44 ms a
// frame in every run here. The walk was latency bound on the list itself:
// the next node's address lies in the node before, so fetching the live
// list a few steps ahead still waited on one cold load per behaviour (in
// the profile, the read of the next behaviour's game object pointer just
// after its fetch). Each walk now writes down the addresses it met and the
// next fetches them 16 steps ahead, independently (4 and 8 steps measured
// no faster than before, 24 and 32 no faster than 16); a behaviour is
// aligned to a line, so that its per-frame fields never take a third; and
// the node's fetch takes the line of its links. Interleaved, old and new
// binary in turn at load 6-8, 100,000 behaviours, 21 rounds: a median 7.4
// (4.5-8.9, all under the aim) pinned and 7.7 (5.8-11.5, 18 under) unpinned,
// against 9.6 (6.2-12.2) and 10.0 (6.9-11.6) before, 11 of 21 under; the
// frame 3.5 / 3.9 ms against 4.5 / 4.7, the loop unchanged. Without the
// line alignment (6 rounds in the same runs) it read 7.1 / 7.0 against
// 7.4 / 6.9 with it: the hints carry the gain. The 1,000-behaviour row
// (no hints) read 6.6 / 6.8 against 6.4 / 6.5 before, within its swing.
// The C# loop row, aim 16 rather than 10: what it measures beyond the
// loop is the work every behaviour's Update must do, one entry into the
// runtime from native code per behaviour, and the entry alone costs 8 to
// 8.7 times the loop's whole per-behaviour cost. The loop's JIT code is
// a bounds check, a null check and the increment, 0.78-0.81 ns a
// behaviour; the bare native entries (the third row's peer) take 6.5 ns a
// call with 1,000 behaviours and 6.8 ns with 10,000: the runtime's wrapper,
// its thread attach check and GC-unsafe region entered and left (each a
// thread-local lookup), and its exception frame, all the runtime's own.
// Sampled (10,000 behaviours, this row, both sides): the walk 37%, the
// checked call 21%, Update 7%, the runtime's entry 26% (the region enter
// and exit 13%, pthread_getspecific 5.5%, the wrapper 6%), the C# loop
// 5%; with 1,000 behaviours, all in the caches, the same shares (36%, 20%,
// 7%, 27%), so the walk's share is instructions, not waiting on memory:
// the prescribed relink of each node through the temporary list, the
// virtual call, the start, alive, slot and active checks and the stack
// check. The tick is 10.2 ns a behaviour with 1,000 (ratio 12.6) and
// 11.5-11.8 ns with 10,000, whose walk reads about 2 MB, more than the
// core's second-level cache. Fetching the next nodes ahead, which the
// walk did at every length, now runs only over long lists, where it pays:
// interleaved, 4 rounds each, pinned at load 7, this row 14.6 (13.9-15.0)
// against 14.9 (14.5-15.4), the native entries row 1.52 (1.49-1.55)
// against 1.65 (1.63-1.67), the invoke path 1.09 (1.09-1.14) against 1.17
// (1.10-1.18); with four memory-streaming workers on other cores 14.8
// (13.7-15.0) against 15.0 (14.5-15.2). The hints at 10,000 behaviours
// (a threshold of 1,024) read 17.7-17.8 against 14.5-15.1. Then the
// per-frame slot call forced inline into Update (left alone, the compiler
// kept it a call with a frame of its own): 6 rounds each, pinned at load
// 12, this row 13.8 (13.5-13.9) against 15.3 (15.1-15.6), the native
// entries row 1.42 (1.39-1.46) against 1.63 (1.52-1.65), the invoke path
// 1.11 (1.08-1.13) against 1.10 (1.09-1.16), the whole player no
// different (its frame waits on memory).
// Run after the wrapper rows of this executable (their 100,000 game objects
// made first) this row reads 19.3-20.4, not 12.4-13.9: 68% of the slot
// call's samples are then the load of the game object's active state. So
// the next nodes are fetched ahead at every length again: after the
// wrapper rows 17.4-18.4, alone 13.8-14.5 (three rounds each, in turns,
// on 13 processors). The aim is missed in the executable's whole run.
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
    ScriptingMethodMono updateAll;
    ScriptingNoArgumentThunk thunk = nullptr;
    ScriptingArrayPtr all = nullptr;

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
        thunk = Scripting::MakeNoArgumentThunk(update);
        updateAll = Scripting::FindMethodByName(klass, "UpdateAll", 1);
        all = Scripting::NewManagedArray(klass, sizeof(void*), instances.size());
        if (thunk == nullptr || !updateAll.IsValid() || all == nullptr)
            return;
        // Kept for the process: the behaviours hold the instances.
        gMono.mono_gchandle_new(reinterpret_cast<MonoObject*>(all), true);
        for (size_t i = 0; i < instances.size(); ++i)
            Scripting::SetArrayElementObject(all, i, instances[i]);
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

UpdateWorld* ReadyWorld(benchmark::State& state)
{
    static UpdateWorld world;
    if (!world.ready)
    {
        state.SkipWithError("the behaviours could not be made");
        return nullptr;
    }
    return &world;
}

void InvokeEach(const UpdateWorld& world)
{
    for (ScriptingObjectPtr instance : world.instances)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(gMono.mono_runtime_invoke(world.update.method, instance, nullptr, &exception));
    }
}

template <typename Peer>
void TickBeside(benchmark::State& state, const char* peerName, double aim, bool thunks, Peer peer)
{
    Scripting::SetNoArgumentThunksEnabled(thunks);
    bench::ReportRatio(state,
                       bench::TimeBeside(
                           state, [] { GetBehaviourManager().Tick(); }, peer),
                       peerName, aim);
    Scripting::SetNoArgumentThunksEnabled(true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviourCount);
}

void BM_UpdateManagerVersusRuntimeInvoke(benchmark::State& state)
{
    if (UpdateWorld* world = ReadyWorld(state))
        TickBeside(state, "mono_runtime_invoke", 1.2, true, [world] { InvokeEach(*world); });
}

void BM_UpdateManagerInvokePathVersusRuntimeInvoke(benchmark::State& state)
{
    if (UpdateWorld* world = ReadyWorld(state))
        TickBeside(state, "mono_runtime_invoke", 1.2, false, [world] { InvokeEach(*world); });
}

void BM_UpdateManagerVersusUnmanagedThunks(benchmark::State& state)
{
    if (UpdateWorld* world = ReadyWorld(state))
        TickBeside(state, "mono_method_get_unmanaged_thunk", 2.5, true,
                   [world]
                   {
                       for (ScriptingObjectPtr instance : world->instances)
                       {
                           ScriptingExceptionPtr exception = nullptr;
                           world->thunk(instance, &exception);
                           benchmark::DoNotOptimize(exception);
                       }
                   });
}

void BM_UpdateManagerVersusCSharpLoop(benchmark::State& state)
{
    if (UpdateWorld* world = ReadyWorld(state))
        TickBeside(state, "one C# loop over the behaviours", 16.0, true,
                   [world]
                   {
                       void* arguments[1] = {world->all};
                       MonoObject* exception = nullptr;
                       benchmark::DoNotOptimize(
                           gMono.mono_runtime_invoke(world->updateAll.method, nullptr, arguments, &exception));
                   });
}
} // namespace

BENCHMARK(BM_UpdateManagerVersusRuntimeInvoke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateManagerInvokePathVersusRuntimeInvoke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateManagerVersusUnmanagedThunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateManagerVersusCSharpLoop)->Unit(benchmark::kMillisecond);
