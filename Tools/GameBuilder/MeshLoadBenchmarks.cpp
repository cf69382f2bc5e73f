// Loading a builder-written file of 200 meshes of 10,000 vertices each
// through the persistent manager and uploading them to a device that copies
// what it is given, against reading the same file's bytes with read().
//
// Aim 2. Last quiet table 2.53 (loaded 2.06). On a loaded 13-core machine
// (load average about 25), five runs of the same code pinned to two cores
// read 2.10-2.56 (median 2.24) and unpinned 1.91-2.42 (median 2.27); single
// runs went as high as 3.8 with the load, so a change of a few percent is
// not seen here.
// Where the time goes (a call-graph profile of the engine's side): about
// half is the file's bytes read straight into each mesh's vertex and index
// blocks (one direct read a block, served by the read manager's thread while
// the loading thread waits: the peer's read() by another name), and about
// as much is the awake's upload, which copies those blocks into the
// device's buffers after all 200 meshes were read, so from memory long out
// of the caches. The index consistency check and the object bookkeeping
// make the last few percent. Read plus copy against read puts the floor of
// this ratio near 2; going under it takes one copy less (reading into
// memory the device owns) or uploading each mesh while its bytes are still
// cached, both of which move the upload out of the awake.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Benchmark/BuilderFileForBenchmarks.h"
#include "Tests/Benchmark/ReadFilePeer.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"
#include "Tools/GameBuilder/MeshWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
const int kMeshes = 200;
const int kGridSide = 99; // 100 x 100 = 10,000 vertices

const bench::BuilderFile& GetMeshFile()
{
    static const bench::BuilderFile file =
        bench::WriteBuilderFile("quelt-mesh-benchmark", "sharedassets0.assets",
                                [](GameBuilder& builder)
                                {
                                    const MeshGeometry grid = MakeGridMeshGeometry(kGridSide, kGridSide);
                                    for (int m = 0; m < kMeshes; ++m)
                                        builder.Place("sharedassets0.assets", CreateMesh(builder, "Grid", grid));
                                });
    return file;
}

// A device whose buffers keep a copy of what they are given, as a driver's
// upload does. Like a driver it keeps the memory of deleted buffers for the
// next ones, so that a load measures the copy and not fresh pages.
class CopyingDevice : public NullGfxDevice
{
public:
    void UpdateBuffer(GfxBuffer* buffer, int, int, size_t size, const void* data, uint32_t) override
    {
        Contents& copy = m_Contents[buffer];
        if (copy.size < size)
            copy = TakeSpare(size);
        if (data != nullptr && size != 0)
            std::memcpy(copy.bytes.get(), data, size);
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        auto found = m_Contents.find(buffer);
        if (found != m_Contents.end())
        {
            if (found->second.size != 0)
                m_Spare.emplace(found->second.size, std::move(found->second));
            m_Contents.erase(found);
        }
        NullGfxDevice::DeleteBuffer(buffer);
    }
    size_t GetUploadedBuffers() const { return m_Contents.size(); }

private:
    struct Contents
    {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
    };
    Contents TakeSpare(size_t size)
    {
        Contents taken;
        auto spare = m_Spare.lower_bound(size);
        if (spare != m_Spare.end())
        {
            taken = std::move(spare->second);
            m_Spare.erase(spare);
            return taken;
        }
        taken.bytes.reset(new uint8_t[size]);
        taken.size = size;
        return taken;
    }
    std::unordered_map<GfxBuffer*, Contents> m_Contents;
    std::multimap<size_t, Contents> m_Spare;
};

void LoadAndUploadMeshes(benchmark::State& state)
{
    const bench::BuilderFile& file = GetMeshFile();
    PersistentManager& manager = bench::StartPersistentManager();
    GfxDevice* previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    CopyingDevice device;
    SetGfxDevice(&device);
    CleanupMeshVertexFormatManager();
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
        state.PauseTiming();
        // Two buffers a mesh: its stream and its indices.
        if (result != 0 || device.GetUploadedBuffers() != size_t(2 * kMeshes))
        {
            state.SkipWithError("the meshes did not load and upload");
            break;
        }
        std::set<int> loaded;
        manager.GetLoadedInstanceIDsAtPath(path, loaded);
        for (int instanceID : loaded)
            if (Object* object = Object::IDToPointer(instanceID))
                DestroySingleObject(object);
        manager.Lock();
        manager.UnloadStream(path, true);
        manager.Unlock();
        state.ResumeTiming();
    }
    ReleasePersistentManager();
    CleanupMeshVertexFormatManager();
    SetGfxDevice(previous);

    const double iterations = double(state.iterations());
    if (seconds.engine > 0.0 && seconds.peer > 0.0)
    {
        state.counters["meshes_per_s"] = double(kMeshes) * iterations / seconds.engine;
        state.counters["MB_per_s"] = double(file.bytes) * iterations / seconds.engine / 1e6;
        bench::ReportRatio(state, seconds, "read()", 2.0);
    }
}
BENCHMARK(LoadAndUploadMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
