// Loading a builder-written file of 200 meshes of 10,000 vertices each
// through the persistent manager and uploading them to a device that copies
// what it is given, against reading the same file's bytes with read().
// One untimed load first touches the heap's pools and the device's memory
// (as the peer's buffer is touched) and checks that the device holds each
// mesh's stream and index bytes, so that the upload timed is a whole copy.
//
// Aim 2. Interleaved runs on a 15-core machine under a changing load (load
// average 5-11), with the largest index found on the read manager's thread
// as it reads the indices, fourteen runs each: pinned to three cores
// 1.59-2.13 (median 1.89; before 1.69-2.43, median 1.96), and at load 5 a
// single quiet run read 1.62; unpinned 1.70-2.21 (median 1.83; before
// 1.71-2.29, median 1.98). Earlier, with each request's read one pread in
// place of a seek and a read, pinned to two cores: 1.70-2.22 (median 2.07;
// before 1.86-2.41, median 2.10); pinned to one core 2.81-3.08 (median
// 2.96). The row sits near its floor and still swings towards the aim with
// the load.
// Where the time goes (a call-graph profile pinned to three cores, in units
// of the peer's read): the file's bytes read straight into each mesh's
// vertex and index blocks by the read manager's thread, 0.7-0.9 of copying
// (at the peer's own speed) and about 0.1 of system calls for about six
// requests a mesh (two direct reads, two cache blocks and their read-aheads,
// as the cached reader's steps make them; each read-ahead is of the block
// that the next direct read reads again) while the loading thread waits;
// the index check, 0.04, now on the read manager's thread right after its
// read of the indices, where they are nearer than on the loading thread
// (0.08 quiet and 0.17 loaded there, reading indices that the other core
// wrote, from memory), with four chains of lanes, since an unsigned lane
// maximum takes two dependent steps without SSE4.1; the loading thread's
// own work, about 0.15; and the awake's upload, 0.65-0.85, copying each
// block into the device's buffers from memory long out of the caches. Read
// plus copy against read puts the floor near 1.8. The four chains on the
// loading thread alone read no different (seven pinned runs, median 2.03):
// there the bytes come from memory at its speed. Uploading each mesh right
// after its own read (tried, outside the awake) read the same or worse: the
// bytes were written on the read manager's core and are no nearer to the
// loading thread's. The meshes are readable, so the device's copy cannot
// replace the mesh's own; a mesh that keeps no CPU copy could be read into
// memory the device owns and skip one copy.
// The hand-offs (about 1,270 requests a load, counted pinned to two cores
// and unpinned alike): the read manager's thread meets 99.6% of them within
// its spin and sleeps before 0.2%; the waiter finds 18% already done, sees
// 81% finish within its spin and blocks on under 0.05%. A request waits
// 0.9-1.2 us from its queueing to the start of its read and its waiter sees
// it done 0.1-0.3 us after, about 0.1 of the peer's read a load: waking a
// sleeping thread costs only where spinning cannot help, pinned to one core,
// where every hand-off sleeps and the row reads 0.9 higher. A longer spin
// has nothing left to meet. The unpinned runs that read higher serve the
// same reads slower (12.2 us a request against 10.7): where the threads run,
// not wake-ups. A system call costs about 0.7 us here, so the seek that each
// request's read no longer makes was about 0.06.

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
    bool Holds(GfxBuffer* buffer, const void* bytes, size_t size) const
    {
        auto found = m_Contents.find(buffer);
        return found != m_Contents.end() && found->second.size >= size &&
               std::memcmp(found->second.bytes.get(), bytes, size) == 0;
    }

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

    const auto load = [&]
    {
        manager.Lock();
        const int result = manager.LoadFileCompletely(path);
        manager.Unlock();
        // Two buffers a mesh: its stream and its indices.
        return result == 0 && device.GetUploadedBuffers() == size_t(2 * kMeshes);
    };
    const auto unload = [&]
    {
        std::set<int> loaded;
        manager.GetLoadedInstanceIDsAtPath(path, loaded);
        for (int instanceID : loaded)
            if (Object* object = Object::IDToPointer(instanceID))
                DestroySingleObject(object);
        manager.Lock();
        manager.UnloadStream(path, true);
        manager.Unlock();
    };
    // The device holds a copy of each mesh's stream and indices, so the
    // upload timed is a whole copy (the meshes stay readable).
    const auto uploadedWhole = [&]
    {
        std::set<int> loaded;
        manager.GetLoadedInstanceIDsAtPath(path, loaded);
        int meshes = 0;
        for (int instanceID : loaded)
        {
            Mesh* mesh = dynamic_cast<Mesh*>(Object::IDToPointer(instanceID));
            if (mesh == nullptr)
                continue;
            const VertexData& vertices = mesh->GetVertexData();
            const SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
            const size_t streamBytes = size_t(vertices.GetStream(0).stride) * vertices.GetVertexCount();
            if (streamBytes == 0 ||
                !device.Holds(rendering.streams[0].buffer, vertices.GetDataPtr() + vertices.GetStream(0).offset,
                              streamBytes) ||
                !device.Holds(rendering.indexBuffer, mesh->GetIndexBuffer().data(), mesh->GetIndexBuffer().size()))
                return false;
            ++meshes;
        }
        return meshes == kMeshes;
    };
    // One load untimed: the heap's pools and the device's memory are then
    // touched, as the peer's buffer is, and no timed load pays fresh pages.
    const bool warmed = load() && uploadedWhole();
    unload();
    bench::ReadWithSystemCall(file.path, buffer);

    bench::BesideSeconds seconds;
    bool loadedAndUploaded = false;
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            seconds, [&] { loadedAndUploaded = load(); }, [&] { bench::ReadWithSystemCall(file.path, buffer); });
        state.PauseTiming();
        if (!warmed || !loadedAndUploaded)
        {
            state.SkipWithError("the meshes did not load and upload");
            break;
        }
        unload();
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
