/*
 * Runs the asynchronous upload end to end against a recording device and compares the bytes that
 * arrive there with the bytes written to a resource file. A test appends data to the file, queues
 * an instruction for the offset it got back, and drains: the test thread takes the uploading
 * thread's part and calls TimeSlicedUpload until the fences complete. It then looks the upload up
 * by texture ID. Besides the plain path, the tests cover more textures than read slots, a texture
 * larger than the ring buffer, a missing file and crunched data. The last test calls the crunch
 * decompression directly, without the fixture.
 */
#include "Runtime/Textures/AsyncUploadManager.h"

#include "Compat/Crunch/CrunchDecompressor.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Textures/CrunchTextureDecompression.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <chrono>
#include <cstdio>

namespace
{
// Adds the asynchronous reader, a temporary folder and the queue and drain helpers to the texture
// device fixture. The tests in this class share one resource file name, data.resS, inside their
// own folder.
class AsyncUploadTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up before the reader and goes down after it, so the reader lives
        // only while the base set-up is in place.
        TextureDeviceTest::SetUp();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        TextureDeviceTest::TearDown();
    }
    // Writes the bytes at the end of the folder's resource file; their offset.
    uint32_t Append(const std::vector<uint8_t>& bytes)
    {
        FILE* f = fopen((m_Folder / "data.resS").c_str(), "ab");
        // In append mode the position before the first write need not be the end, so the seek is
        // what makes ftell return the old size. For a new file the offset is 0.
        fseek(f, 0, SEEK_END);
        const uint32_t offset = uint32_t(ftell(f));
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return offset;
    }
    static std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
    {
        std::vector<uint8_t> bytes(size);
        // The sum wraps at 256: with seed 5 the bytes begin 5, 18, 31, and byte 20 is 265 - 256 =
        // 9. Different seeds give different bytes at every position, so a mixed-up texture shows.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 13 + seed);
        return bytes;
    }
    // An instruction for one 2D image of that size, format and mips.
    AsyncFence Queue(TextureID id, int width, int height, TextureFormat format, uint32_t size, uint32_t offset,
                     const std::string& path, int mipCount = 1)
    {
        AsyncUploadManager& manager = GetAsyncUploadManager();
        FileTextureUploadInstruction* instruction = manager.GetInstruction();
        instruction->textureID = id;
        // The size as stored in the file; for crunched data this is the container's length, not
        // that of the unpacked image.
        instruction->dataSize = size;
        instruction->imageCount = 1;
        // Both pairs are set alike, so the image needs neither scaling nor padding.
        instruction->width = instruction->dataWidth = width;
        instruction->height = instruction->dataHeight = height;
        instruction->format = format;
        instruction->uploadFlags = kUploadTextureAsStored | kUploadTextureCreate;
        instruction->SetMipCount(mipCount);
        instruction->SetDimension(kTexDim2D);
        instruction->fileOffset = offset;
        instruction->path = path.c_str();
        instruction->name = "streamed";
        return manager.QueueInstruction(instruction);
    }
    // Time-sliced passes until every fence is done (or a second went by).
    void Drain(const std::vector<AsyncFence>& fences, int bufferMB = 4)
    {
        const auto start = std::chrono::steady_clock::now();
        for (;;)
        {
            // Recomputed from the start on each round; the first pending fence ends the checking
            // for that round.
            bool done = true;
            for (const AsyncFence& fence : fences)
                done = done && GetAsyncUploadManager().IsFenceDone(fence);
            if (done)
                break;
            // Turns a fence that never completes into a failure after five seconds. A fatal
            // assertion returns from Drain only; the calling test goes on to its own checks.
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            GetAsyncUploadManager().TimeSlicedUpload(Device(), 2, bufferMB);
        }
        // One more pass settles the ring buffer.
        GetAsyncUploadManager().TimeSlicedUpload(Device(), 2, bufferMB);
    }
    const RecordedTextureUpload* UploadOf(TextureID id)
    {
        const RecordedTextureUpload* found = nullptr;
        // Keeps the last match, so a texture uploaded more than once is judged by its final
        // upload; null if there was none.
        for (const RecordedTextureUpload& upload : Device().GetTextureUploads())
            if (upload.texture == id)
                found = &upload;
        return found;
    }

    TestFolder m_Folder;
};
} // namespace

TEST_F(AsyncUploadTest, ReadsUploadTheStoredBytesAndCompleteTheirFences)
{
    // The same run has to pass with and without a job queue.
    for (bool workers : {false, true})
    {
        SCOPED_TRACE(workers ? "job queue" : "no workers");
        if (workers)
            CreateJobQueue();
        // Both rounds use texture IDs 1000 to 1039, so the first round's calls are cleared before
        // the second is checked.
        Device().ClearCalls();
        std::vector<AsyncFence> fences;
        std::vector<std::vector<uint8_t>> contents;
        // 40 is more than the 32 read slots (kReadSlotCount), so the slots have to be used again
        // before all textures are through.
        for (int i = 0; i < 40; ++i)
        {
            contents.push_back(Pattern(16 * 16 * 4, uint8_t(i)));
            const uint32_t offset = Append(contents.back());
            fences.push_back(
                Queue(TextureID(1000 + i), 16, 16, kTexFormatRGBA32, 16 * 16 * 4, offset, m_Folder / "data.resS"));
        }
        // No TimeSlicedUpload has run since the instruction was queued, so its generation cannot
        // have moved on yet.
        EXPECT_FALSE(GetAsyncUploadManager().IsFenceDone(fences[0]));
        Drain(fences);
        for (int i = 0; i < 40; ++i)
        {
            const RecordedTextureUpload* upload = UploadOf(TextureID(1000 + i));
            ASSERT_NE(upload, nullptr) << i;
            EXPECT_EQ(upload->bytes, contents[i]) << i;
        }
        // The extra pass at the end of Drain is what gives the manager the chance to free the idle
        // buffer.
        EXPECT_EQ(GetAsyncUploadManager().GetRingBufferCapacity(), 0u) << "freed once idle";
        EXPECT_EQ(GetAsyncUploadManager().GetPendingCount(), 0);
        if (workers)
            DestroyJobQueue();
    }
}

TEST_F(AsyncUploadTest, TextureLargerThanTheRingBufferGrowsIt)
{
    // 3 MiB, equal to 1024 * 768 * 4, against the 1 MB buffer that Drain is told to use below.
    const std::vector<uint8_t> bytes = Pattern(1024 * 1024 * 3, 5);
    const AsyncFence fence = Queue(TextureID(2000), 1024, 768, kTexFormatRGBA32, uint32_t(bytes.size()), Append(bytes),
                                   m_Folder / "data.resS");
    Drain({fence}, 1);
    const RecordedTextureUpload* upload = UploadOf(TextureID(2000));
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->bytes, bytes);
    // The setting is only a starting point: the requested size has to reach at least the 3,145,728
    // bytes of the texture.
    EXPECT_GE(GetAsyncUploadManager().GetRequestedRingBufferSize(), bytes.size());
}

TEST_F(AsyncUploadTest, FailedReadLogsAndUploadsTheFallbackPixel)
{
    LogCapture log;
    // Nothing writes missing.resS, so the read fails. The fence must complete all the same, or
    // Drain would run into its time limit.
    const AsyncFence fence = Queue(TextureID(3000), 8, 8, kTexFormatRGBA32, 256, 0, m_Folder / "missing.resS");
    Drain({fence});
    EXPECT_TRUE(log.Contains("Texture 'streamed' could not be loaded from '" + (m_Folder / "missing.resS") + "'"));
    const RecordedTextureUpload* upload = UploadOf(TextureID(3000));
    ASSERT_NE(upload, nullptr);
    // Four bytes, a single RGBA32 pixel, instead of the 256 bytes the instruction asked for.
    EXPECT_EQ(upload->bytes, (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}));
}

TEST_F(AsyncUploadTest, CrunchedDataIsDecrunchedOnAJob)
{
    // Two block-compressed levels, 8 x 8 and 4 x 4, with different seeds so that swapped levels
    // would be noticed.
    std::vector<std::vector<uint8_t>> levels = {Pattern(crunch::LevelSize(crunch::kBlockDXT5, 8, 8), 1),
                                                Pattern(crunch::LevelSize(crunch::kBlockDXT5, 4, 4), 2)};
    const std::vector<uint8_t> container = crunch::PackContainer(crunch::kBlockDXT5, 8, 8, 2, 1, levels);
    const AsyncFence good = Queue(TextureID(4000), 8, 8, kTexFormatDXT5Crunched, uint32_t(container.size()),
                                  Append(container), m_Folder / "data.resS", 2);
    std::vector<uint8_t> corrupt = container;
    corrupt[0] = 'H';
    LogCapture log;
    const AsyncFence bad = Queue(TextureID(4001), 8, 8, kTexFormatDXT5Crunched, uint32_t(corrupt.size()),
                                 Append(corrupt), m_Folder / "data.resS", 2);
    // Both are drained together: the failure of one must neither block the other nor keep its own
    // fence open.
    Drain({good, bad});
    const RecordedTextureUpload* upload = UploadOf(TextureID(4000));
    ASSERT_NE(upload, nullptr);
    // The device sees the plain block format, as the crunched one is unpacked before the upload.
    EXPECT_EQ(upload->format, kTexFormatDXT5);
    std::vector<uint8_t> chain = levels[0];
    chain.insert(chain.end(), levels[1].begin(), levels[1].end());
    // The output holds the whole chain of the size; the levels stored come first.
    ASSERT_GE(upload->bytes.size(), chain.size());
    EXPECT_EQ(std::vector<uint8_t>(upload->bytes.begin(), upload->bytes.begin() + chain.size()), chain);
    // Both messages come from the second texture: the first from the decompression, the other from
    // the upload that gives up on it.
    EXPECT_TRUE(log.Contains("Failed getting crunch texture info."));
    EXPECT_TRUE(log.Contains("AsyncResourceUpload failed."));
    EXPECT_EQ(UploadOf(TextureID(4001))->width, 1) << "the fallback pixel";
}

// Asks for 17 levels of a container that stores a single 4 x 4 level of 16 bytes. The result must
// be null with a logged error, not a partly filled chain.
TEST(CrunchTextureDecompression, MoreThanSixteenLevelsFail)
{
    std::vector<std::vector<uint8_t>> levels = {std::vector<uint8_t>(16)};
    const std::vector<uint8_t> container = crunch::PackContainer(crunch::kBlockDXT5, 4, 4, 1, 1, levels);
    uint32_t size = uint32_t(container.size());
    TextureFormat format = kTexFormatNone;
    LogCapture log;
    EXPECT_EQ(DecompressCrunchTexture(container.data(), size, format, 17, 4, 4, 1, kMemTempAlloc), nullptr);
    EXPECT_TRUE(log.Contains("Failed unpacking crunch mip level."));
}
