// Loading a builder-written scene of 100,000 game objects with their
// transforms through the persistent manager: as a whole file, against
// reading the same file's bytes with read(); and as a scene (a reserved
// instance-ID range, then integration through the awake queue), against a
// floor that reads the file and allocates and hashes as many plain objects.
//
// The scene row's aim is a rate: at least 1e6 objects a second. Last quiet
// table 9.92e5; on a loaded 13-core machine (load average about 25) it
// reads 0.9e6-1.76e6 from run to run, pinned to two cores or not, a spread
// far wider than any one change here (interleaved, before and after the
// awake's change below: medians 1.42e6 and 1.40e6 pinned, 1.18e6 and
// 1.29e6 unpinned, five and four runs). Where its time goes (a call-graph
// profile of the timed side): reading the objects is about 70%, and of
// that the references' lookups (the loading table under its lock, then
// the object made for a reference ahead of its own read) about a third,
// each object's allocation and its name's and component list's blocks
// about a quarter, and the 7,168-byte cache blocks' requests to the read
// manager's thread a tenth (on the loaded machine the thread had gone to
// sleep for about a third of them, so each cost a wake-up); registering the
// instance IDs and the awake queue make the rest, mostly hashed lookups of
// the object table. Every game object's awake works out its state in the
// hierarchy; that no longer allocates a temporary array (about 1.5% of
// the timed side).

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Benchmark/BuilderFileForBenchmarks.h"
#include "Tests/Benchmark/ReadFilePeer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>
#include <vector>

namespace
{
const int kRoots = 1000;
const int kChildrenPerRoot = 99; // 1000 x (1 + 99) = 100,000 game objects

const int kSceneObjects = kRoots * (1 + kChildrenPerRoot) * 2;

const bench::BuilderFile& GetSceneFile()
{
    static const bench::BuilderFile file = bench::WriteBuilderFile("quelt-load-benchmark", "level0",
                                                                   [](GameBuilder& builder)
                                                                   {
                                                                       for (int r = 0; r < kRoots; ++r)
                                                                       {
                                                                           Quelt::GameObject& root =
                                                                               builder.CreateGameObject("Root");
                                                                           for (int c = 0; c < kChildrenPerRoot; ++c)
                                                                               builder.CreateGameObject("Child", &root);
                                                                           builder.PlaceHierarchy("level0", root);
                                                                       }
                                                                   });
    return file;
}

// Destroys what the load made and forgets the file, so that the next load
// reads every object again.
void UnloadScene(PersistentManager& manager, const QueltStr& path)
{
    std::set<int> loaded;
    manager.GetLoadedInstanceIDsAtPath(path, loaded);
    for (int instanceID : loaded)
    {
        Object* object = Object::IDToPointer(instanceID);
        Quelt::GameObject* gameObject = dynamic_cast<Quelt::GameObject*>(object);
        // Roots take their hierarchies with them.
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
        if (transform != nullptr && transform->GetParent() == nullptr)
            DestroyObjectHighLevel(gameObject, true);
    }
    manager.Lock();
    manager.UnloadStream(path, true);
    manager.Unlock();
}

void LoadSceneOfGameObjects(benchmark::State& state)
{
    const bench::BuilderFile& file = GetSceneFile();
    PersistentManager& manager = bench::StartPersistentManager();
    const QueltStr path(file.path.c_str());
    std::vector<char> buffer(file.bytes + 1);

    bench::BesideSeconds seconds;
    int result = 0;
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            seconds,
            [&]
            {
                manager.Lock();
                result = manager.LoadFileCompletely(path);
                manager.Unlock();
            },
            [&] { bench::ReadWithSystemCall(file.path, buffer); });
        if (result != 0)
        {
            state.SkipWithError("the scene did not load");
            break;
        }
        state.PauseTiming();
        UnloadScene(manager, path);
        state.ResumeTiming();
    }
    ReleasePersistentManager();

    const double iterations = double(state.iterations());
    if (seconds.engine > 0.0 && seconds.peer > 0.0)
    {
        state.counters["objects_per_s"] = double(kSceneObjects) * iterations / seconds.engine;
        state.counters["MB_per_s"] = double(file.bytes) * iterations / seconds.engine / 1e6;
        state.counters["read_MB_per_s"] = double(file.bytes) * iterations / seconds.peer / 1e6;
        bench::ReportRatio(state, seconds, "read()", bench::kNoAim);
    }
}
BENCHMARK(LoadSceneOfGameObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

// What any loader must do at least: the bytes, one allocation per object and
// one hashed entry per instance ID.
struct PlainObject
{
    int32_t instanceID;
    int32_t classID;
    float fields[14];
};

typedef std::unordered_map<int32_t, PlainObject*> PlainObjectTable;

void ReadAllocateAndHash(const std::string& path, std::vector<char>& buffer, int objects, PlainObjectTable& table)
{
    bench::ReadWithSystemCall(path, buffer);
    table.reserve(size_t(objects));
    for (int i = 0; i < objects; ++i)
    {
        PlainObject* object = new PlainObject();
        object->instanceID = 2 * (i + 1);
        object->classID = i & 1 ? 4 : 1;
        table.emplace(object->instanceID, object);
    }
    benchmark::DoNotOptimize(table.size());
}

// Outside the timing, as the engine's unloading is.
void FreePlainObjects(PlainObjectTable& table)
{
    for (auto& entry : table)
        delete entry.second;
    table.clear();
}

void LoadSceneThroughReservedRange(benchmark::State& state)
{
    const bench::BuilderFile& file = GetSceneFile();
    PersistentManager& manager = bench::StartPersistentManager();
    const QueltStr path(file.path.c_str());
    std::vector<char> buffer(file.bytes + 1);

    bench::BesideSeconds seconds;
    int result = 0;
    PlainObjectTable plainObjects;
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            seconds,
            [&]
            {
                // As the scene load operation does: its objects take a
                // reserved range on the loading side, then the main thread
                // registers and awakes them from the queue.
                AwakeFromLoadQueue queue(kMemTempAlloc);
                manager.Lock();
                dynamic_array<int64_t> identifiers(kMemTempAlloc);
                manager.GetAllFileIDs(path, identifiers);
                dynamic_array<int> instanceIDs(kMemTempAlloc);
                instanceIDs.resize_initialized(identifiers.size(), 0);
                LoadProgress progress;
                result = manager.LoadFileCompletelyThreaded(path, identifiers.data(), instanceIDs.data(),
                                                            int(identifiers.size()), true, progress);
                manager.MoveLoadedObjectsToAwakeQueue(instanceIDs.data(), int(instanceIDs.size()), queue);
                manager.UnloadStream(path, true);
                manager.Unlock();
                queue.RegisterObjectInstanceIDs();
                queue.PersistentManagerAwakeFromLoad();
            },
            [&] { ReadAllocateAndHash(file.path, buffer, kSceneObjects, plainObjects); });
        if (result != 0)
        {
            state.SkipWithError("the scene did not load");
            break;
        }

        state.PauseTiming();
        // The stream was closed: the scene's objects are found as roots.
        dynamic_array<Object*> gameObjects(kMemTempAlloc);
        Object::FindObjectsOfType(ClassID(GameObject), gameObjects, false);
        // Roots first, then destroyed: each takes its children with it.
        std::vector<Quelt::GameObject*> roots;
        for (Object* object : gameObjects)
        {
            Quelt::GameObject* gameObject = static_cast<Quelt::GameObject*>(object);
            Transform* transform = gameObject->QueryComponentTransform();
            if (transform != nullptr && transform->GetParent() == nullptr)
                roots.push_back(gameObject);
        }
        for (Quelt::GameObject* root : roots)
            DestroyObjectHighLevel(root, true);
        FreePlainObjects(plainObjects);
        state.ResumeTiming();
    }
    ReleasePersistentManager();

    const double iterations = double(state.iterations());
    if (seconds.engine > 0.0 && seconds.peer > 0.0)
    {
        state.counters["objects_per_s"] = double(kSceneObjects) * iterations / seconds.engine;
        bench::ReportRatio(state, seconds, "read() + new + std::unordered_map", bench::kNoAim);
        bench::ReportAimAtLeast(state, "objects_per_s", 1e6);
    }
}
BENCHMARK(LoadSceneThroughReservedRange)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
