// Streaming 64 MiB of textures (64 of 512 x 512 RGBA32) from a resource file
// to the recording device through the time-sliced upload, against read() of
// the same bytes, texture by texture, into a buffer of the ring buffer's
// size; "ratio" is engine time / read() time.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kTextureCount = 64;
constexpr int kTextureSide = 512;
// Comes to 512 * 512 * 4 = 1,048,576 bytes, exactly 1 MiB, so the 16 MB ring buffer holds 16
// textures at a time and the 64 of them go through it in about four rounds.
constexpr uint32_t kTextureBytes = kTextureSide * kTextureSide * 4;
constexpr int kRingBufferMB = 16;
constexpr int kTimeSliceMs = 2;

// Written once per process on first use and removed at exit.
class ResourceFile
{
public:
    // Each failing step returns early and leaves m_Ready false. The two path strings are set only
    // once there is something to remove, which is what the destructor goes by.
    ResourceFile()
    {
        // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quelt-streambench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_Folder = pattern;
        m_Path = m_Folder + "/textures.resS";
        const int fd = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        std::vector<uint8_t> texture(kTextureBytes);
        bool ok = true;
        for (int t = 0; ok && t < kTextureCount; ++t)
        {
            // Takes bits 24 to 31 of the product: for t = 0 and i = 1 that is 0x9E3779B1 >> 24 =
            // 0x9E. Adding t shifts the sequence by one byte per texture, so neighbouring textures
            // differ.
            for (size_t i = 0; i < texture.size(); ++i)
                texture[i] = uint8_t((i + size_t(t)) * 2654435761u >> 24);
            // A short write counts as a failure and ends the loop, because every texture is later
            // found at t * kTextureBytes.
            ok = write(fd, texture.data(), texture.size()) == ssize_t(texture.size());
        }
        close(fd);
        m_Ready = ok;
    }
    // The file goes first, since rmdir removes only an empty folder.
    ~ResourceFile()
    {
        if (!m_Path.empty())
            unlink(m_Path.c_str());
        if (!m_Folder.empty())
            rmdir(m_Folder.c_str());
    }
    bool Ready() const { return m_Ready; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Folder;
    std::string m_Path;
    bool m_Ready = false;
};

void BM_StreamTexturesThroughTimeSlicedUpload(benchmark::State& state)
{
    // Built on the first call and shared by later ones: the benchmark library may call this
    // function several times while it settles the iteration count.
    static ResourceFile file;
    if (!file.Ready())
    {
        state.SkipWithError("cannot write the resource file");
        return;
    }
    EnsureObjectModelForTests();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    // Only a reader made here is destroyed at the end; one that already existed stays with its
    // owner.
    const bool ownReader = GetAsyncReadManager() == nullptr;
    if (ownReader)
        CreateAsyncReadManager();
    RecordingGfxDevice device(kGfxRendererNull, [](GraphicsCaps& caps) { caps.npotTextures = 2; });
    device.SetRecordCalls(false);
    // The recording device lives on this stack frame, so the previous device, or null, has to be
    // put back before the function returns.
    GfxDevice* previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    AsyncUploadManager& manager = GetAsyncUploadManager();
    const QueltStr path(file.Path().c_str());
    bool allDone = true;

    // Queues all 64 textures up front, then plays the uploading thread itself by calling
    // TimeSlicedUpload until the last fence is done.
    auto runEngine = [&]
    {
        std::vector<AsyncFence> fences;
        for (int t = 0; t < kTextureCount; ++t)
        {
            FileTextureUploadInstruction* instruction = manager.GetInstruction();
            instruction->textureID = TextureID(5000 + t);
            instruction->dataSize = kTextureBytes;
            instruction->imageCount = 1;
            instruction->width = instruction->dataWidth = kTextureSide;
            instruction->height = instruction->dataHeight = kTextureSide;
            instruction->format = kTexFormatRGBA32;
            instruction->uploadFlags = kUploadTextureAsStored | kUploadTextureCreate;
            instruction->SetMipCount(1);
            instruction->SetDimension(kTexDim2D);
            // The largest offset is 63 * 1,048,576 = 66,060,288, well within 32 bits.
            instruction->fileOffset = uint32_t(t) * kTextureBytes;
            instruction->path = path;
            instruction->name = "streamed";
            fences.push_back(manager.QueueInstruction(instruction));
        }
        // Fences are passed in queue order: next stops at the first one still pending, and the
        // loop ends when it has passed them all.
        for (size_t next = 0; next < fences.size();)
        {
            manager.TimeSlicedUpload(device, kTimeSliceMs, kRingBufferMB);
            while (next < fences.size() && manager.IsFenceDone(fences[next]))
                ++next;
        }
        benchmark::ClobberMemory();
    };
    // Filling with 1 touches the whole buffer before timing starts, so the first measured pass
    // does not pay for its page faults.
    std::vector<uint8_t> peerBuffer(size_t(kRingBufferMB) << 20, 1);
    auto runPeer = [&]
    {
        const int fd = open(file.Path().c_str(), O_RDONLY);
        size_t at = 0;
        for (int t = 0; t < kTextureCount; ++t)
        {
            // After 16 textures the offset equals the buffer's size and the next read starts at
            // the front again, as in a ring.
            if (at + kTextureBytes > peerBuffer.size())
                at = 0;
            // The reads follow the file position, so textures come in file order. Once one falls
            // short, the && skips the remaining reads and allDone stays false.
            allDone = allDone && read(fd, peerBuffer.data() + at, kTextureBytes) == ssize_t(kTextureBytes);
            at += kTextureBytes;
        }
        close(fd);
        benchmark::DoNotOptimize(peerBuffer.data());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    // One more pass settles the ring buffer.
    manager.TimeSlicedUpload(device, kTimeSliceMs, kRingBufferMB);
    bench::ReportRatio(state, seconds, "read()", 1.5);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTextureCount * kTextureBytes);
    if (!allDone)
        state.SkipWithError("read() fell short");
    SetGfxDevice(previous);
    if (ownReader)
        DestroyAsyncReadManager();
}
// Wall time is what counts, because the asynchronous reader's work does not show in this thread's
// CPU time.
BENCHMARK(BM_StreamTexturesThroughTimeSlicedUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
