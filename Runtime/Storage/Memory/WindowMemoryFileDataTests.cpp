/*
 * Runs a writer thread against a reading test thread on one WindowMemoryFileData with 64-byte
 * blocks. The tests check how far the writer gets before it waits, and what the window still holds
 * after Advance. The expected stops follow one pattern: seven full blocks beyond the window start,
 * plus the block that crosses that limit. Sizes are polled, because a blocked Write does not
 * return.
 */
#include "Runtime/Storage/Memory/WindowMemoryFileData.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
const uint64_t kBlock = 64;

class WindowMemoryFileDataTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Data = QUELT_NEW(WindowMemoryFileData, kMemFile)(kMemFile, kBlock, false); }
    void TearDown() override { m_Data->Release(); }

    // Waits (up to five seconds) for the writer to reach the size, then a
    // little longer to see whether it goes on past it.
    uint64_t SizeOnceItStops(uint64_t expected)
    {
        // A writer that never gets there costs five seconds and then fails the comparison in the
        // caller, instead of hanging the test.
        for (int i = 0; i < 5000 && m_Data->Size() < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return m_Data->Size();
    }

    WindowMemoryFileData* m_Data = nullptr;
};

TEST_F(WindowMemoryFileDataTest, TheWriterWaitsForTheReaderBeyondSevenBlocks)
{
    std::vector<uint8_t> source(kBlock * 12);
    // 7 is odd, so the values repeat only after 256 bytes: four neighbouring blocks all differ,
    // and a mixed-up block shows in the final comparison.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7);

    std::atomic<uint64_t> written{0};
    std::thread writer([&] { written = m_Data->Write(0, source.size(), source.data()); });

    // Seven full blocks plus the one that crossed the limit, then it stops.
    EXPECT_EQ(kBlock * 8, SizeOnceItStops(kBlock * 8));
    // Still 0 because Write has not returned, although eight blocks are already counted in Size.
    EXPECT_EQ(0u, written.load());

    std::vector<uint8_t> back(kBlock * 12);
    ASSERT_EQ(kBlock * 2, m_Data->Read(0, kBlock * 2, back.data()));
    // One byte past the boundary matters: position 129 frees two blocks, while 128 would free just
    // the first, as the last test shows with its window start of 64.
    m_Data->Advance(kBlock * 2 + 1); // the first two blocks are behind the reader
    EXPECT_EQ(kBlock * 2, m_Data->GetWindowStart());
    EXPECT_EQ(kBlock * 10, SizeOnceItStops(kBlock * 10)) << "two recycled blocks made room for two more";
    EXPECT_EQ(0u, m_Data->Read(0, 1, back.data())) << "recycled bytes are gone";

    uint64_t position = kBlock * 2;
    while (position < source.size())
    {
        const uint64_t got = m_Data->Read(position, kBlock, back.data() + position);
        if (got == 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        position += got;
        // Without this the window would stay put and the writer would never get room for its last
        // blocks.
        m_Data->Advance(position);
    }
    writer.join();
    EXPECT_EQ(source.size(), written.load());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), back.begin()));
}

TEST_F(WindowMemoryFileDataTest, SwitchingBlockingOffReleasesAWaitingWriter)
{
    std::vector<uint8_t> source(kBlock * 10, 0x5a);
    std::thread writer([&] { m_Data->Write(0, source.size(), source.data()); });
    EXPECT_EQ(kBlock * 8, SizeOnceItStops(kBlock * 8));
    m_Data->SetWriterBlocking(false);
    writer.join();
    EXPECT_EQ(kBlock * 10, m_Data->Size());

    // With blocking back on, a leftover wake-up does not let it run ahead.
    m_Data->SetWriterBlocking(true);
    // Three blocks go, so the limit moves to 3 + 8 = 11 blocks; 10 are stored, which leaves room
    // for one of the four written next.
    m_Data->Advance(kBlock * 3 + 1);
    m_Data->Advance(kBlock * 3 + 1);
    std::thread more([&] { m_Data->Write(kBlock * 10, kBlock * 4, source.data()); });
    EXPECT_EQ(kBlock * 11, SizeOnceItStops(kBlock * 11));
    m_Data->SetWriterBlocking(false);
    more.join();
    EXPECT_EQ(kBlock * 14, m_Data->Size());
}

TEST_F(WindowMemoryFileDataTest, AWriteBehindTheWindowStops)
{
    m_Data->SetWriterBlocking(false);
    std::vector<uint8_t> bytes(kBlock * 3, 1);
    ASSERT_EQ(bytes.size(), m_Data->Write(0, bytes.size(), bytes.data()));
    m_Data->Advance(kBlock * 2);
    EXPECT_EQ(kBlock, m_Data->GetWindowStart());
    // Offset 0 lies before the window start of 64, so nothing is taken.
    EXPECT_EQ(0u, m_Data->Write(0, 4, bytes.data()));
    void* view = &bytes;
    EXPECT_FALSE(m_Data->LockData(&view));
}
} // namespace
