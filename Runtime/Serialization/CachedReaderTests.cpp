/*
 * Drives the cached reader and writer over memory, memory-block and file back ends and compares
 * the bytes delivered with a pattern computed from their position. A reading test opens a range
 * with StartReading, moves and reads, then calls FinishReading, which returns the final position
 * and can still report an overrun. LogCapture holds the messages, so that tests can count the
 * corruption reports. The file tests write a real file into a test folder, and some shrink it
 * behind the reader to make block reads fail.
 */
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialization/Transfer/CachedWriter.h"

#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/Transfer/MemoryBlockCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The part of the corruption message that follows the path name, so that one search finds it for
// whichever back end reported it.
const char* kCorrupted = "is corrupted! Remove it and launch quelt again!";

size_t CountContaining(const LogCapture& log, const char* text)
{
    // Counts log entries, not occurrences: the comparison adds 1 for an entry that holds the text,
    // however often it appears there.
    size_t n = 0;
    for (const LogCapture::Entry& e : log.Entries())
        n += e.text.find(text) != std::string::npos;
    return n;
}

// The byte expected at position i. The shifted term moves the sequence on by one for each 256
// bytes; i * 7 alone would repeat there, and bytes from the wrong block would go unnoticed.
// Position 0 gives 0, while position 256 gives 1792 + 1 = 1793, stored as 1.
uint8_t PatternByte(uint64_t i)
{
    return uint8_t(i * 7 + (i >> 8));
}

// A byte pattern in a byte array and the same bytes in 64-byte memory blocks.
struct PatternData
{
    static constexpr uint64_t kBlock = 64;
    explicit PatternData(size_t size) : bytes(kMemTempAlloc)
    {
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(PatternByte(i));
        // Runs after the last push_back, because growing the array could move the bytes that these
        // pointers lead to. The last block may be short: 1000 bytes give 16 blocks, the last with
        // 40 bytes. The blocks share memory with the array, so they live only as long as it does.
        for (size_t b = 0; b * kBlock < size; ++b)
            blocks.push_back(bytes.data() + b * kBlock);
    }
    dynamic_array<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
};

// The position is where data[0] lies in the source, so a read from the middle is checked against
// the right bytes. A mismatch leaves this helper at once, but the calling test goes on.
void ExpectPattern(const uint8_t* data, uint64_t position, uint64_t size)
{
    for (uint64_t i = 0; i < size; ++i)
        ASSERT_EQ(data[i], PatternByte(position + i)) << "at " << position + i;
}
} // namespace

TEST(CachedReader, ReadEndingAtBlockEndLocksNextBlockOnlyOnNextRead)
{
    PatternData data(1000);
    MemoryCacheReader backEnd(data.bytes);
    CachedReader reader;
    reader.StartReading(backEnd, 0, 1000);
    // The 252 bytes skipped and the 4 read next end exactly at 256, the end of block 0. The reader
    // stays on that block until a byte of block 1 is wanted.
    reader.Skip(252);
    uint32_t value = 0;
    reader.Read(value);
    EXPECT_EQ(reader.GetPosition(), 256u);
    EXPECT_EQ(reader.GetBlock(), 0);
    reader.Read(value);
    EXPECT_EQ(reader.GetBlock(), 1);
    ExpectPattern(reinterpret_cast<uint8_t*>(&value), 256, 4);
    // A scalar that straddles a block boundary.
    reader.SetPosition(510);
    // Bytes 510 and 511 end block 1, and 512 and 513 begin block 2, so the value has to be put
    // together from two blocks.
    reader.Read(value);
    ExpectPattern(reinterpret_cast<uint8_t*>(&value), 510, 4);
    // Finishing returns the position and also lets go of the locked block, which is why the reader
    // then has block -1 and the back end counts no locks.
    EXPECT_EQ(reader.FinishReading(), 514u);
    EXPECT_EQ(reader.GetBlock(), -1);
    EXPECT_EQ(backEnd.GetLockCount(), 0);
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(CachedReader, RangeEndsAreCheckedAndReportedOnce)
{
    struct Case
    {
        const char* what;
        uint64_t start, size;
        size_t messages; // for a read one byte past the range
    };
    // The first range ends at 1000, where the data ends too, and one byte more logs two messages.
    // The second runs from 8 to 48, well inside block 0, and logs one.
    const Case cases[] = {
        {"range ends at the end of the data", 100, 900, 2},
        {"range ends inside the first block", 8, 40, 1},
    };
    for (const Case& c : cases)
    {
        PatternData data(1000);
        MemoryCacheReader backEnd(data.bytes);
        LogCapture log;
        CachedReader reader;
        reader.StartReading(backEnd, c.start, c.size);
        std::vector<uint8_t> buffer(c.size);
        reader.Read(buffer.data(), c.size);
        ExpectPattern(buffer.data(), c.start, c.size);
        EXPECT_FALSE(reader.IsOutOfBounds()) << c.what;
        EXPECT_EQ(log.Count(), 0u) << c.what;

        // The 0xCD filling shows whether the reader wrote at all: a byte past the range must come
        // back as 0, not be left as it was.
        uint8_t extra[2] = {0xCD, 0xCD};
        reader.Read(extra, 1);
        EXPECT_EQ(extra[0], 0) << c.what;
        EXPECT_TRUE(reader.IsOutOfBounds()) << c.what;
        EXPECT_EQ(CountContaining(log, kCorrupted), c.messages) << c.what;
        EXPECT_TRUE(log.Contains("The file 'MemoryStream' is corrupted! Remove it and launch quelt again!\n"
                                 "[Position out of bounds!]"));
        // Sticky: later slow-path reads give zeros and log nothing more.
        uint32_t later = 0xFFFFFFFF;
        // Going back to a valid position does not clear the out-of-bounds state. The slow path is
        // called by name so that it runs even where the locked block could serve the read.
        reader.SetPosition(c.start);
        reader.ReadAcrossBlocks(&later, 4);
        EXPECT_EQ(later, 0u) << c.what;
        reader.FinishReading();
        EXPECT_EQ(CountContaining(log, kCorrupted), c.messages) << c.what;
    }
}

TEST(CachedReader, OverrunInsideALaterBlockIsCaughtWhenFinishing)
{
    // Only the first block is cut to the range end; later blocks keep the
    // data's end, so the fast path runs on and FinishReading reports it.
    PatternData data(1000);
    MemoryCacheReader backEnd(data.bytes);
    LogCapture log;
    CachedReader reader;
    // The range is 8 to 608, and 608 lies in block 2 (512 to 767). The 601st byte is therefore
    // served from the locked block without a message, and the end position 609 gives it away.
    reader.StartReading(backEnd, 8, 600);
    std::vector<uint8_t> buffer(601);
    reader.Read(buffer.data(), 600);
    reader.Read(buffer[600]);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(reader.FinishReading(), 609u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(CountContaining(log, kCorrupted), 1u);
}

TEST(CachedReader, PositionBeforeTheRangeIsCorruption)
{
    PatternData data(300);
    MemoryCacheReader backEnd(data.bytes);
    LogCapture log;
    CachedReader reader;
    reader.StartReading(backEnd, 100, 100);
    // The range is 100 to 200. Position 50 exists in the data but lies before the range, and
    // SetPosition reports it without waiting for a read.
    reader.SetPosition(50);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(CountContaining(log, kCorrupted), 1u);
}

TEST(CachedReader, LargeReadsFromTheMiddleOfABlock)
{
    PatternData data(5000);
    MemoryCacheReader memory(data.bytes);
    MemoryBlockCacheReader blocks(data.blocks.data(), int32_t(data.bytes.size()), PatternData::kBlock);
    CacheReaderBase* backEnds[] = {&memory, &blocks};
    struct Case
    {
        uint64_t start, size;
    };
    // Both back ends take the same cases, with blocks of 256 and of 64 bytes. {256, 512} starts
    // and ends on a boundary of both; {1, 4999} and {4990, 10} stop at the end of the data. {130,
    // 64} stays within one block of 256 but crosses the boundary at 192 between two blocks of 64.
    const Case cases[] = {{3, 4000}, {256, 512}, {1, 4999}, {4990, 10}, {130, 64}};
    for (CacheReaderBase* backEnd : backEnds)
        for (const Case& c : cases)
        {
            CachedReader reader;
            reader.StartReading(*backEnd, 0, data.bytes.size());
            reader.SetPosition(c.start);
            std::vector<uint8_t> buffer(c.size, 0xCD);
            reader.Read(buffer.data(), c.size);
            EXPECT_EQ(reader.GetPosition(), c.start + c.size);
            ExpectPattern(buffer.data(), c.start, c.size);
            // Small reads still work after the direct part.
            uint8_t next = 0;
            // At the end of the data there is no next byte, and reading one would set the
            // out-of-bounds state that is checked below.
            if (c.start + c.size < data.bytes.size())
            {
                reader.Read(next);
                EXPECT_EQ(next, PatternByte(c.start + c.size));
            }
            reader.FinishReading();
            EXPECT_FALSE(reader.IsOutOfBounds());
        }
}

TEST(CachedReader, MemoryBackEndsAnswerPastTheEnd)
{
    PatternData data(300);
    MemoryCacheReader memory(data.bytes);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // The 300 bytes fill block 0 and part of block 1. Block 2 would start at 512, so its start
    // comes back null; the lock is still paired with an unlock.
    memory.LockCacheBlock(2, &start, &end);
    EXPECT_EQ(start, nullptr);
    memory.UnlockCacheBlock(2);
    memory.LockCacheBlock(1, &start, &end);
    // Block 1 is cut to the data: 300 - 256 = 44 bytes.
    EXPECT_EQ(end - start, 44);
    memory.UnlockCacheBlock(1);
    EXPECT_STREQ(memory.GetPathName(), "MemoryStream");
    EXPECT_EQ(memory.GetAddressOfMemory(), data.bytes.data());

    MemoryBlockCacheReader blocks(data.blocks.data(), 300, PatternData::kBlock);
    EXPECT_STREQ(blocks.GetPathName(), "none");
    EXPECT_EQ(blocks.GetAddressOfMemory(), data.bytes.data());
    uint8_t buffer[8];
    // The read would end at 304, past the 300 bytes, and is refused as a whole rather than
    // shortened to 4.
    EXPECT_FALSE(blocks.DirectRead(buffer, 296, 8));

    MemoryCacheWriter writer(data.bytes);
    LogCapture log;
    // Naming the base class bypasses the override, so this reaches the fallback that logs and
    // returns null.
    EXPECT_EQ(static_cast<CacheReaderBase&>(memory).CacheReaderBase::GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));
    EXPECT_EQ(static_cast<CacheWriterBase&>(writer).CacheWriterBase::GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}

TEST(CachedWriter, BlocksAreFilledInOrderAndAligned)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter backEnd(data);
    CachedWriter writer;
    writer.StartWriting(backEnd);
    EXPECT_EQ(writer.GetPosition(), 0u);
    writer.Align4(); // already aligned: nothing
    EXPECT_EQ(writer.GetPosition(), 0u);
    uint8_t one = 1;
    writer.Write(one);
    // Pads position 1 to 4 with three zero bytes, which the checks of data[1] and data[3] look for
    // at the end.
    writer.Align4();
    EXPECT_EQ(writer.GetPosition(), 4u);
    // With the 4 bytes already written, 252 more fill block 0 exactly.
    std::vector<uint8_t> fill(252, 0xAA);
    writer.Write(fill.data(), fill.size());
    // Ending exactly at the block end locks the next block at once.
    EXPECT_EQ(writer.GetPosition(), 256u);
    EXPECT_EQ(writer.GetBlock(), 1);
    // Oversized writes go only through Write.
    std::vector<uint8_t> big(1000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = PatternByte(i);
    // The 1000 bytes do not fit in one block, so this call writes nothing and leaves the position
    // at 256. Write then takes the same bytes to 1256.
    writer.WriteAcrossBlocks(big.data(), big.size());
    EXPECT_EQ(writer.GetPosition(), 256u);
    writer.Write(big.data(), big.size());
    EXPECT_EQ(writer.GetPosition(), 1256u);
    EXPECT_TRUE(writer.FinishWriting());
    // The array ends with the last byte written, not at the block boundary of 1280.
    ASSERT_EQ(data.size(), 1256u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[1], 0);
    EXPECT_EQ(data[3], 0);
    EXPECT_EQ(data[255], 0xAA);
    ExpectPattern(data.data() + 256, 0, 1000);
}

class FileCacheReaderTest : public ::testing::Test
{
protected:
    // The file back end reads through this manager and its thread, so it has to exist before a
    // test opens a FileCacheReader.
    void SetUp() override { CreateAsyncReadManager(); }

    std::string MakeFile(size_t size)
    {
        // Made with its full size up front, because the pattern contains zero bytes, the first of
        // them at position 0.
        std::string text(size, '\0');
        for (size_t i = 0; i < size; ++i)
            text[i] = char(PatternByte(i));
        const std::string path = m_Folder / "data.bin";
        TestFolder::WriteText(path, text);
        return path;
    }

    TestFolder m_Folder;
};

TEST_F(FileCacheReaderTest, ReadsThroughTwoBlocksWithReadAhead)
{
    const std::string path = MakeFile(10000);
    // Blocks of 1024 split the file into blocks 0 to 9, the last holding 10000 - 9216 = 784 bytes.
    FileCacheReader file(path.c_str(), 1024);
    EXPECT_EQ(file.GetFileLength(), 10000u);
    EXPECT_EQ(file.GetCacheSize(), 1024u);
    EXPECT_EQ(std::string(file.GetPathName()), path);

    CachedReader reader;
    reader.StartReading(file, 0, 10000);
    // The next block is on its way while the first is consumed.
    EXPECT_TRUE(file.GetSlotBlock(0) == 1 || file.GetSlotBlock(1) == 1);
    std::vector<uint8_t> buffer(10000, 0xCD);
    // Steps of 100 do not divide 1024, so some reads straddle two blocks: the one at 1000 takes 24
    // bytes from block 0 and 76 from block 1.
    for (uint64_t p = 0; p < 10000; p += 100)
        reader.Read(buffer.data() + p, 100);
    ExpectPattern(buffer.data(), 0, 10000);
    // Large read: head cached, whole blocks direct, tail cached.
    reader.SetPosition(17);
    std::fill(buffer.begin(), buffer.end(), 0xCD);
    // The head is 17 to 1023, 1007 bytes; blocks 1 to 8 make 8192 bytes; the tail is the 784 bytes
    // of block 9. Together they are the 9983 bytes asked for.
    reader.Read(buffer.data(), 9983);
    ExpectPattern(buffer.data(), 17, 9983);
    EXPECT_EQ(reader.FinishReading(), 10000u);
    EXPECT_FALSE(reader.IsOutOfBounds());

    // A block at or past the end reads nothing.
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // Block 10 would start at 10240. The lock succeeds with an empty range, so the end of the file
    // can be told from a failed read.
    EXPECT_TRUE(file.LockCacheBlock(10, &start, &end));
    EXPECT_EQ(start, end);
    file.UnlockCacheBlock(10);
}

TEST_F(FileCacheReaderTest, FailedBlockReadIsCorruptionNotStaleBytes)
{
    const std::string path = MakeFile(4096);
    FileCacheReader file(path.c_str(), 1024);
    // Fill both slots with real data first, so that stale bytes exist.
    {
        CachedReader warm;
        warm.StartReading(file, 0, 4096);
        uint8_t b[2048];
        warm.Read(b, 2048);
        warm.FinishReading();
    }
    // The file shrinks behind the reader's back: later block reads fail.
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    CloseCachedFile(path.c_str());

    LogCapture log;
    CachedReader reader;
    reader.StartReading(file, 0, 4096);
    // Position 3000 is still inside the range given to StartReading, but its block starts at 2048,
    // past the 100 bytes left in the file. The value must become zeros, not bytes that an earlier
    // read left in a slot.
    reader.SetPosition(3000);
    uint32_t value = 0xFFFFFFFF;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_TRUE(log.Contains(kCorrupted));
    reader.FinishReading();
}

TEST_F(FileCacheReaderTest, OverlongDirectReadIsNotIssued)
{
    const std::string path = MakeFile(3000);
    FileCacheReader file(path.c_str(), 1024);
    LogCapture log;
    std::vector<uint8_t> buffer(2048, 0xCD);
    // Only 3000 - 2048 = 952 bytes remain at that position, so the request for 2048 is refused.
    // The buffer is still cleared, and a caller that ignores the result finds zeros.
    EXPECT_FALSE(file.DirectRead(buffer.data(), 2048, 2048));
    EXPECT_TRUE(log.Contains("m_FileSize - position < size"));
    for (uint8_t b : buffer)
        ASSERT_EQ(b, 0);

    // A direct read of blocks that the file no longer has fails the same way.
    ASSERT_EQ(truncate(path.c_str(), 1000), 0);
    CloseCachedFile(path.c_str());
    std::fill(buffer.begin(), buffer.end(), 0xCD);
    // The file still has the first 1000 bytes, yet the whole buffer must come back as zeros, not
    // partly filled.
    EXPECT_FALSE(file.DirectRead(buffer.data(), 0, 2048));
    for (uint8_t b : buffer)
        ASSERT_EQ(b, 0);
}

TEST_F(FileCacheReaderTest, ResourceImageHoldsTheWholeFile)
{
    const std::string path = MakeFile(777);
    ResourceImage* image = CreateResourceImage(path.c_str());
    ASSERT_NE(image, nullptr);
    // The size is that of the file and is not rounded up, although the data starts on a 16-byte
    // boundary: 777 is no multiple of 16.
    ASSERT_EQ(image->GetSize(), 777u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image->GetData()) % 16, 0u);
    ExpectPattern(image->GetData(), 0, 777);
    // The image belongs to whoever created it and is given back here.
    DestroyResourceImage(image);
}

namespace
{
// Records the pieces shown to it and the thread that showed each.
struct RecordingWatcher final : ReadWatcher
{
    struct Piece
    {
        uint64_t offset, size;
        std::vector<uint8_t> bytes;
        bool onReadThread;
    };
    // Copies the bytes during the call, because the pointer may lead into a cache block that is
    // refilled later. The thread test is made here too, as it has to run on the thread that shows
    // the piece.
    void See(const uint8_t* bytes, uint64_t offset, uint64_t size) override
    {
        const AsyncReadManager* manager = GetAsyncReadManager();
        const bool onReadThread =
            manager != nullptr && Thread::EqualsCurrentThreadID(manager->GetThread().GetThread().GetThreadID());
        pieces.push_back({offset, size, std::vector<uint8_t>(bytes, bytes + size), onReadThread});
    }
    // The pieces in order, joined, when they cover [0, size) once each.
    bool Covers(const std::vector<uint8_t>& delivered) const
    {
        std::vector<uint8_t> joined;
        for (const Piece& piece : pieces)
        {
            // A piece must start where the one before it ended, so a gap, a repeat or a swap
            // fails. After a head of 1007 bytes the next offset has to be 1007. Offsets count from
            // the start of the read, not of the file.
            if (piece.offset != joined.size())
                return false;
            joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
        }
        return joined == delivered;
    }
    std::vector<Piece> pieces;
};
} // namespace

TEST_F(FileCacheReaderTest, AWatchedReadShowsEachDeliveredPieceOnceAndTheDirectOneOnTheReadThread)
{
    // A read splits at the blocks it touches. From 17, 5000 bytes end at 5017: the head has 1007
    // bytes, blocks 1 to 3 give 3072 bytes straight into the destination, and block 4 gives a tail
    // of 921. That makes three pieces, of which number 1 is the direct one. From 1000, 100 bytes
    // are two cached pieces of 24 and 76, with none direct.
    struct Case
    {
        const char* name;
        uint64_t start, size;
        size_t pieces;   // shown
        int directPiece; // the one read straight into the destination, or -1
    };
    // Blocks of 1024 over a file of 10000 bytes.
    const Case cases[] = {
        {"inside one block", 17, 100, 1, -1},
        {"across two blocks", 1000, 100, 2, -1},
        {"head, whole blocks and tail", 17, 5000, 3, 1},
        {"whole blocks from a block start", 2048, 3072, 1, 0},
        {"up to the end of the file", 17, 9983, 3, 1},
    };
    const std::string path = MakeFile(10000);
    for (const Case& c : cases)
    {
        // A new back end for each case, so that blocks cached by one case cannot serve the next.
        FileCacheReader file(path.c_str(), 1024);
        CachedReader reader;
        reader.StartReading(file, 0, 10000);
        reader.SetPosition(c.start);
        std::vector<uint8_t> buffer(c.size, 0xCD);
        RecordingWatcher watcher;
        reader.Read(buffer.data(), c.size, watcher);
        EXPECT_EQ(reader.FinishReading(), c.start + c.size) << c.name;
        EXPECT_FALSE(reader.IsOutOfBounds()) << c.name;
        ExpectPattern(buffer.data(), c.start, c.size);
        EXPECT_TRUE(watcher.Covers(buffer)) << c.name;
        ASSERT_EQ(watcher.pieces.size(), c.pieces) << c.name;
        // No index equals -1, so in the cases without a direct piece all pieces must have been
        // shown on the reading thread.
        for (size_t p = 0; p < watcher.pieces.size(); ++p)
            EXPECT_EQ(watcher.pieces[p].onReadThread, int(p) == c.directPiece) << c.name << ", piece " << p;
    }

    // A memory back-end shows its direct reads on the reading thread.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (uint64_t i = 0; i < 5000; ++i)
        bytes.push_back(PatternByte(i));
    MemoryCacheReader memory(bytes);
    CachedReader reader;
    reader.StartReading(memory, 0, bytes.size());
    std::vector<uint8_t> buffer(4990, 0xCD);
    RecordingWatcher watcher;
    reader.SetPosition(10);
    reader.Read(buffer.data(), buffer.size(), watcher);
    reader.FinishReading();
    ExpectPattern(buffer.data(), 10, buffer.size());
    EXPECT_TRUE(watcher.Covers(buffer));
    for (const RecordingWatcher::Piece& piece : watcher.pieces)
        EXPECT_FALSE(piece.onReadThread);
}

TEST_F(FileCacheReaderTest, AWatchedReadThatFailsShowsTheZerosDelivered)
{
    const std::string path = MakeFile(10000);
    FileCacheReader file(path.c_str(), 1024);
    CachedReader reader;
    reader.StartReading(file, 0, 10000);
    reader.SetPosition(17);
    // The file shrinks behind the reader's back: the direct read fails.
    ASSERT_EQ(truncate(path.c_str(), 1500), 0);
    CloseCachedFile(path.c_str());
    LogCapture log;
    std::vector<uint8_t> buffer(5000, 0xCD);
    RecordingWatcher watcher;
    reader.Read(buffer.data(), buffer.size(), watcher);
    reader.FinishReading();
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_TRUE(log.Contains(kCorrupted));
    EXPECT_TRUE(watcher.Covers(buffer));
    for (const RecordingWatcher::Piece& piece : watcher.pieces)
        EXPECT_FALSE(piece.onReadThread) << "a failed read is not shown where it was read";
    // Index 1007 is file position 17 + 1007 = 1024, the start of block 1. All bytes from there on
    // are zeros, even those up to 1500 that the file still has, because the direct read fails as a
    // whole.
    for (size_t i = 1007; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0) << "at " << i;
}
