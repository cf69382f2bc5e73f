// One frame's GI update of a scene whose 64 systems did not change, against
// a loop that compares 64 stored 128-bit hashes (what telling "nothing
// changed" takes at the least).
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIFilesForTests.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// The 64 systems are 8 x 8 tiles in 8 columns and 8 rows, which fill the 64 x 64 atlas exactly, so
// a change here needs a matching atlasSize and grid below.
constexpr int kSystems = 64;

void BM_UnchangedSystemsFrame(benchmark::State& state)
{
    EnsureObjectModelForTests();
    if (!HasEnlightenRuntimeManager())
        InitializeEnlightenRuntimeManager();
    EnlightenRuntimeManager& manager = *GetEnlightenRuntimeManager();
    TestFolder folder;
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        Object::Produce(ClassID(LightmapSettings), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetManagerInContext(ManagerContext::kLightmapSettings, settings);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 64;
    atlas.atlasHash = GIFilesForTests::MakeHash(250);
    mapping.GetSystemAtlases().push_back(atlas);
    std::vector<Hash128> stored, current;
    for (int i = 0; i < kSystems; ++i)
    {
        EnlightenSystemInformation system;
        // Column first, then row: system 10 lands at x = 10 % 8 * 8 = 16 and y = 10 / 8 * 8 = 8.
        system.atlasOffsetX = i % 8 * 8;
        system.atlasOffsetY = i / 8 * 8;
        system.inputSystemHash = GIFilesForTests::MakeHash(uint8_t(i));
        // Seeds 0 to 63 name the inputs, 100 to 163 the radiosity data and 250 the atlas, so no
        // two hashes come from the same seed.
        system.radiositySystemHash = GIFilesForTests::MakeHash(uint8_t(100 + i));
        mapping.GetSystems().push_back(system);
        GIFilesForTests::SystemFiles files;
        files.width = files.height = 8;
        GIFilesForTests::WriteSystem(folder.Path(), system.radiositySystemHash, system.inputSystemHash, files);
        stored.push_back(system.radiositySystemHash);
        current.push_back(system.radiositySystemHash);
    }
    manager.UpdateScene(folder.Path().c_str());
    // Solved once; from here on nothing changes.
    manager.SetSynchronousMode(true);
    manager.Update();
    manager.SetSynchronousMode(false);
    // One frame outside synchronous mode and a flush come before the timing, so that work left by
    // the mode switch is not measured.
    manager.Update();
    manager.GetUpdateManager()->Flush();

    auto engine = [&] { manager.Update(); };
    int equal = 0;
    auto peer = [&]
    {
        for (int i = 0; i < kSystems; ++i)
            equal += stored[size_t(i)] == current[size_t(i)] ? 1 : 0;
        // Without these two calls the optimiser could drop the comparisons, as nothing else reads
        // the sum.
        benchmark::DoNotOptimize(equal);
        benchmark::DoNotOptimize(stored.data());
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    // Reported so that a run whose files failed to load shows up as fewer than 64 systems, not as
    // a fast frame.
    state.counters["systems"] = double(manager.GetSystemsInSolver().size());
    bench::ReportRatio(state, seconds, "loop comparing 64 stored 128-bit hashes", 5.0);

    // The manager is emptied while the settings are still in the context; after that the settings
    // are taken out and destroyed, as this function produced them.
    mapping.GetSystems().clear();
    mapping.GetSystemAtlases().clear();
    manager.Clear();
    manager.UpdateScene("");
    SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    DestroySingleObject(settings);
}
} // namespace

BENCHMARK(BM_UnchangedSystemsFrame);
