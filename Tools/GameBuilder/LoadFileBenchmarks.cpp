// Loading a builder-written scene of 100,000 game objects with their
// transforms through the persistent manager, against reading the same
// file's bytes with read().

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const int kRoots = 1000;
const int kChildrenPerRoot = 99; // 1000 x (1 + 99) = 100,000 game objects

struct SceneFile
{
    std::string folder;
    std::string path;
    uint64_t bytes = 0;
    int objects = 0;
};

const SceneFile& GetSceneFile()
{
    static SceneFile file = [] {
        SceneFile made;
        char pattern[] = "/tmp/quelt-load-benchmark-XXXXXX";
        made.folder = mkdtemp(pattern);
        StartEngineForGameBuilder();
        {
            GameBuilder builder;
            for (int r = 0; r < kRoots; ++r)
            {
                Quelt::GameObject& root = builder.CreateGameObject("Root");
                for (int c = 0; c < kChildrenPerRoot; ++c)
                    builder.CreateGameObject("Child", &root);
                builder.PlaceHierarchy("level0", root);
            }
            QueltStr error;
            if (!builder.WriteFile("level0", made.folder.c_str(), &error))
                fprintf(stderr, "Writing the benchmark scene failed: %s\n", error.c_str());
        }
        made.path = made.folder + "/level0";
        struct stat info = {};
        stat(made.path.c_str(), &info);
        made.bytes = uint64_t(info.st_size);
        made.objects = kRoots * (1 + kChildrenPerRoot) * 2;
        std::atexit([] {
            const SceneFile& f = GetSceneFile();
            unlink(f.path.c_str());
            rmdir(f.folder.c_str());
        });
        return made;
    }();
    return file;
}

double ReadWithSystemCall(const std::string& path, std::vector<char>& buffer)
{
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    size_t total = 0;
    for (;;)
    {
        const ssize_t n = read(fd, buffer.data() + total, buffer.size() - total);
        if (n <= 0)
            break;
        total += size_t(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    const SceneFile& file = GetSceneFile();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    if (GetAsyncReadManager() == nullptr)
        CreateAsyncReadManager();
    CreatePersistentManager();
    PersistentManager& manager = GetPlayerPersistentManager();
    const QueltStr path(file.path.c_str());
    std::vector<char> buffer(file.bytes + 1);

    double engineSeconds = 0.0;
    double peerSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        manager.Lock();
        const int result = manager.LoadFileCompletely(path);
        manager.Unlock();
        engineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != 0)
        {
            state.SkipWithError("the scene did not load");
            break;
        }
        peerSeconds += ReadWithSystemCall(file.path, buffer);

        state.PauseTiming();
        UnloadScene(manager, path);
        state.ResumeTiming();
    }
    ReleasePersistentManager();

    const double iterations = double(state.iterations());
    if (engineSeconds > 0.0 && peerSeconds > 0.0)
    {
        state.counters["objects_per_s"] = double(file.objects) * iterations / engineSeconds;
        state.counters["MB_per_s"] = double(file.bytes) * iterations / engineSeconds / 1e6;
        state.counters["read_MB_per_s"] = double(file.bytes) * iterations / peerSeconds / 1e6;
        state.counters["ratio"] = engineSeconds / peerSeconds;
    }
}
BENCHMARK(LoadSceneOfGameObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
