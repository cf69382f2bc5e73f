/*
 * Exercises the bucket allocator through its public calls: which requests it serves, what it
 * counts, how it behaves once its large blocks are used up, and whether elements can cross
 * threads. The fixture gives each test a new allocator with buckets of 16 to 128 bytes over a
 * single 4 MB block; tests that need another block layout build their own. Many expected numbers
 * follow from the page layout: a 16 KB page loses 16 bytes to its header, and the rest is divided
 * by the element size. Some tests also rely on the free list returning the element freed last.
 */
#include "Runtime/Core/Allocator/SmallBucketAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kMB = 1024 * 1024;
// 4 MB is 256 pages of 16 KB, and two of them yield no elements, which leaves 254. The full-block
// test needs this exact number.
constexpr uint32_t kPagesPerBlock = 254; // 4 MB less the unused first page and the alignment slack

class SmallBucketAllocatorTest : public ::testing::Test
{
protected:
    // Granularity 16 with 8 buckets makes 128 bytes the largest size served. One block is also the
    // maximum, so the allocator cannot add a second and fills up at a known point.
    SmallBucketAllocator m_Bucket{"ALLOC_BUCKET", 16, 8, 4 * kMB, 1};
};

struct RequestCase
{
    size_t size;
    int alignment;
    bool served;
    size_t elementSize;
};

TEST_F(SmallBucketAllocatorTest, ServesOnlySmallRequestsWithAtMost16ByteAlignment)
{
    // The bucket index is (size - 1) >> 4, and size 0 goes to bucket 0. So 17 gives 1, the 32-byte
    // bucket, and 100 gives 99 >> 4 = 6, the 112-byte one. 129 is one byte past the largest
    // bucket; alignment 32 is refused although 16 bytes would fit.
    const RequestCase cases[] = {
        {0, 16, true, 16},    {1, 4, true, 16},    {16, 16, true, 16}, {17, 16, true, 32},   {100, 8, true, 112},
        {128, 16, true, 128}, {129, 16, false, 0}, {16, 32, false, 0}, {4096, 16, false, 0},
    };
    for (const RequestCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
        void* p = m_Bucket.Allocate(c.size, c.alignment);
        EXPECT_EQ(p != nullptr, c.served);
        if (!p)
            continue;
        EXPECT_EQ(uintptr_t(p) % 16, 0u);
        EXPECT_TRUE(m_Bucket.Contains(p));
        EXPECT_EQ(m_Bucket.GetPtrSize(p), c.elementSize);
        m_Bucket.Deallocate(p);
    }
    EXPECT_EQ(m_Bucket.GetAllocationCount(), 0u);
}

TEST_F(SmallBucketAllocatorTest, ForeignPointersAreNotOwned)
{
    int local = 0;
    std::vector<char> heap(64);
    EXPECT_FALSE(m_Bucket.Contains(&local));
    EXPECT_FALSE(m_Bucket.Contains(heap.data()));
    // A refusal must leave the block alone, because the vector still frees it at the end of the
    // test.
    EXPECT_FALSE(m_Bucket.TryDeallocate(heap.data()));
    EXPECT_EQ(m_Bucket.GetPtrSize(heap.data()), 0u);
}

TEST_F(SmallBucketAllocatorTest, ReallocateStaysInPlaceWhileTheElementFitsAndMovesOtherwise)
{
    char* p = static_cast<char*>(m_Bucket.Allocate(20, 16));
    ASSERT_NE(p, nullptr);
    // The request for 20 bytes got a 32-byte element, so all 32 bytes may be written and a move
    // has to carry all of them.
    for (int i = 0; i < 32; ++i)
        p[i] = char(i + 1);
    EXPECT_EQ(m_Bucket.Reallocate(p, 30, 16), p);

    // 40 bytes need the 48-byte bucket, so the contents move and the old element is freed; the
    // count of 1 below confirms that.
    char* moved = static_cast<char*>(m_Bucket.Reallocate(p, 40, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    EXPECT_EQ(m_Bucket.GetPtrSize(moved), 48u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(moved[i], char(i + 1));
    EXPECT_EQ(m_Bucket.GetAllocationCount(), 1u);

    // Too big for any bucket: refused, the old element stays.
    EXPECT_EQ(m_Bucket.Reallocate(moved, 200, 16), nullptr);
    EXPECT_EQ(moved[5], char(6));
    EXPECT_EQ(m_Bucket.Reallocate(moved, 0, 16), nullptr);
    EXPECT_EQ(m_Bucket.GetAllocationCount(), 0u);
}

TEST_F(SmallBucketAllocatorTest, StatisticsCountElementsPerBucket)
{
    EXPECT_EQ(m_Bucket.GetReservedBytes(), uint64_t(4 * kMB));
    EXPECT_EQ(m_Bucket.GetBookkeepingBytes(), 0u);
    void* a = m_Bucket.Allocate(10, 16);  // 16
    void* b = m_Bucket.Allocate(33, 16);  // 48
    void* c = m_Bucket.Allocate(128, 16); // 128
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 16u + 48u + 128u);
    EXPECT_EQ(m_Bucket.GetAllocationCount(), 3u);
    m_Bucket.Deallocate(b);
    m_Bucket.Deallocate(c);
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 16u);
    // The peak stays at the 192 bytes reached while all three were live, though only 16 are in use
    // now.
    EXPECT_EQ(m_Bucket.GetPeakUsedBytes(), 16u + 48u + 128u);
    m_Bucket.Deallocate(a);
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Bucket.GetPageCount(16), 1u);
    EXPECT_EQ(m_Bucket.GetPageCount(48), 1u);
}

TEST_F(SmallBucketAllocatorTest, FullBlockRefusesEmptyBucketsWhileOthersKeepServing)
{
    // One page for the 64-byte bucket first, then the 16-byte bucket takes
    // every remaining page.
    std::vector<void*> sixtyFour;
    sixtyFour.push_back(m_Bucket.Allocate(64, 16));
    ASSERT_NE(sixtyFour.back(), nullptr);

    std::vector<void*> sixteen;
    sixteen.reserve((kPagesPerBlock - 1) * 1023);
    // A page gives (16384 - 16) / 16 = 1023 elements, so null ends the loop after 253 x 1023 =
    // 258819 of them.
    while (void* p = m_Bucket.Allocate(16, 16))
        sixteen.push_back(p);
    EXPECT_EQ(sixteen.size(), size_t(kPagesPerBlock - 1) * 1023);
    EXPECT_EQ(m_Bucket.GetPageCount(16), kPagesPerBlock - 1);
    EXPECT_FALSE(m_Bucket.CanGrow(16));
    std::set<void*> unique(sixteen.begin(), sixteen.end());
    EXPECT_EQ(unique.size(), sixteen.size());

    // No page left for a bucket that has none.
    EXPECT_EQ(m_Bucket.Allocate(32, 16), nullptr);
    EXPECT_FALSE(m_Bucket.CanGrow(32));
    // The 64-byte bucket still has the rest of its page: 255 elements.
    for (int i = 1; i < 255; ++i)
    {
        sixtyFour.push_back(m_Bucket.Allocate(64, 16));
        ASSERT_NE(sixtyFour.back(), nullptr) << i;
    }
    EXPECT_EQ(m_Bucket.Allocate(64, 16), nullptr);

    // A freed element is served again, though the bucket can no longer grow.
    void* freed = sixteen.back();
    sixteen.pop_back();
    m_Bucket.Deallocate(freed);
    // The free list was empty before this free, so only this element can come back, and the next
    // request finds nothing.
    EXPECT_EQ(m_Bucket.Allocate(16, 16), freed);
    EXPECT_EQ(m_Bucket.Allocate(16, 16), nullptr);
    sixteen.push_back(freed);

    for (void* p : sixteen)
        m_Bucket.Deallocate(p);
    for (void* p : sixtyFour)
        m_Bucket.Deallocate(p);
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Bucket.GetReservedBytes(), uint64_t(4 * kMB));
}

TEST(SmallBucketAllocator, AddsLargeBlocksUpToTheMaximum)
{
    // 64 KB blocks hold two usable pages each.
    SmallBucketAllocator bucket("ALLOC_BUCKET", 16, 8, 64 * 1024, 2);
    EXPECT_EQ(bucket.GetLargeBlockCount(), 1u);
    std::vector<void*> all;
    // A page holds 127 elements of 128 bytes after rounding down, so two blocks of two pages give
    // 4 x 127 = 508.
    while (void* p = bucket.Allocate(128, 16))
        all.push_back(p);
    EXPECT_EQ(all.size(), size_t(4 * 127));
    EXPECT_EQ(bucket.GetLargeBlockCount(), 2u);
    EXPECT_EQ(bucket.GetReservedBytes(), uint64_t(2 * 64 * 1024));
    for (void* p : all)
    {
        EXPECT_TRUE(bucket.Contains(p));
        EXPECT_EQ(bucket.GetPtrSize(p), 128u);
        bucket.Deallocate(p);
    }
}

// Every freed element goes back to the bucket of its page, wherever the page
// lies: in the first large block, past the part of it the allocator keeps a
// page table for, or in later blocks. Refilled, each bucket takes back
// exactly its own elements, with no page added.
TEST(SmallBucketAllocator, FreedElementsGoBackToTheBucketOfTheirPage)
{
    struct Case
    {
        const char* name;
        uint32_t blockSize;
        uint32_t blocks;
    };
    // The allocator's page table covers 256 pages, or 4 MB, of the first block. The 8 MB block
    // runs past it and the later 64 KB blocks are not in it, so frees there must find the bucket
    // from the element size in the page's first word.
    const Case cases[] = {
        {"one 4 MB block", 4 * kMB, 1},
        {"one 8 MB block", 8 * kMB, 1},
        {"five 64 KB blocks", 64 * 1024, 5},
    };
    constexpr int kSizes = 8;
    for (const Case& c : cases)
    {
        SmallBucketAllocator bucket("ALLOC_BUCKET", 16, kSizes, c.blockSize, c.blocks);
        std::vector<void*> taken[kSizes];
        // Round robin over the sizes until every bucket refuses, so that
        // their pages interleave.
        for (bool any = true; any;)
        {
            // A bucket that refused is asked again while others still serve; only a round that
            // yields no element at all ends the loop.
            any = false;
            for (int i = 0; i < kSizes; ++i)
                if (void* p = bucket.Allocate(size_t(16 * (i + 1)), 16))
                {
                    taken[i].push_back(p);
                    any = true;
                }
        }
        ASSERT_EQ(c.blocks, bucket.GetLargeBlockCount()) << c.name;
        uint32_t pages[kSizes];
        for (int i = 0; i < kSizes; ++i)
        {
            pages[i] = bucket.GetPageCount(size_t(16 * (i + 1)));
            ASSERT_FALSE(taken[i].empty()) << c.name;
        }
        // Freed interleaved across the sizes, from the last taken back.
        for (size_t k = 0;; ++k)
        {
            bool any = false;
            for (int i = 0; i < kSizes; ++i)
                if (k < taken[i].size())
                {
                    bucket.Deallocate(taken[i][taken[i].size() - 1 - k]);
                    any = true;
                }
            if (!any)
                break;
        }
        EXPECT_EQ(0u, bucket.GetUsedBytes()) << c.name;
        for (int i = 0; i < kSizes; ++i)
        {
            const size_t size = size_t(16 * (i + 1));
            std::set<void*> own(taken[i].begin(), taken[i].end());
            for (size_t n = 0; n < taken[i].size(); ++n)
            {
                void* p = bucket.Allocate(size, 16);
                // erase returns 1 only for an element this bucket gave out before and has not yet
                // given out again, so both an element of another bucket and a duplicate fail here.
                ASSERT_EQ(1u, own.erase(p)) << c.name << ", size " << size;
                EXPECT_EQ(size, bucket.GetPtrSize(p)) << c.name;
            }
            EXPECT_EQ(pages[i], bucket.GetPageCount(size)) << c.name;
            EXPECT_EQ(nullptr, bucket.Allocate(size, 16)) << c.name;
        }
    }
}

TEST(SmallBucketAllocator, WithoutLargeBlocksRefusesEverything)
{
    SmallBucketAllocator bucket("ALLOC_BUCKET", 16, 8, 4 * kMB, 0);
    EXPECT_EQ(bucket.Allocate(16, 16), nullptr);
    EXPECT_EQ(bucket.GetReservedBytes(), 0u);
    int local;
    EXPECT_FALSE(bucket.Contains(&local));
}

TEST_F(SmallBucketAllocatorTest, ElementFreedOnAnotherThreadIsReusedNext)
{
    void* p = m_Bucket.Allocate(48, 16);
    ASSERT_NE(p, nullptr);
    std::thread([&] { m_Bucket.Deallocate(p); }).join();
    // 40 bytes use the same bucket as 48, since 39 >> 4 = 2, and the element pushed last is popped
    // first.
    EXPECT_EQ(m_Bucket.Allocate(40, 16), p);
    m_Bucket.Deallocate(p);
}

// The main thread counts its elements apart from the other threads; an
// element taken on one side and freed on the other must still balance.
TEST_F(SmallBucketAllocatorTest, StatisticsBalanceWhenElementsCrossThreads)
{
    void* fromMain = m_Bucket.Allocate(64, 16);
    void* fromWorker = nullptr;
    std::thread([&] { fromWorker = m_Bucket.Allocate(64, 16); }).join();
    ASSERT_NE(fromMain, nullptr);
    ASSERT_NE(fromWorker, nullptr);
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 128u);
    EXPECT_EQ(m_Bucket.GetAllocationCount(), 2u);
    EXPECT_EQ(m_Bucket.GetPeakUsedBytes(), 128u);

    // The worker lowers the shared part of the count, not the main thread's part that counted this
    // element. The parts go from 1 + 1 to 1 + 0, so the sum is still right.
    std::thread([&] { m_Bucket.Deallocate(fromMain); }).join();
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 64u);
    m_Bucket.Deallocate(fromWorker);
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Bucket.GetAllocationCount(), 0u);
    EXPECT_EQ(m_Bucket.GetPeakUsedBytes(), 128u);

    // The main thread's part went below zero and back: the sum stays exact.
    void* again = m_Bucket.Allocate(64, 16);
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 64u);
    EXPECT_EQ(m_Bucket.GetPeakUsedBytes(), 128u);
    m_Bucket.Deallocate(again);
}

TEST_F(SmallBucketAllocatorTest, ManyThreadsAllocateAndFreeWithoutSharingElements)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    // A thread owns at most 256 elements and the hand-over list at most 128, so no more than 8 x
    // 256 + 128 = 2176 are live. Even at 128 bytes each that is far below 4 MB, so no request may
    // be refused.
    constexpr int kBatch = 256;
    std::atomic<int> corrupted{0};
    std::atomic<int> refused{0};
    std::mutex handOverLock;
    std::vector<std::pair<void*, size_t>> handOver;

    auto worker = [&](int id)
    {
        uint32_t seed = uint32_t(id) * 2654435761u + 1;
        std::vector<std::pair<unsigned char*, size_t>> mine;
        for (int round = 0; round < kRounds; ++round)
        {
            for (int i = 0; i < kBatch; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // The low bits of such a generator repeat soonest, so they are shifted out. The
                // sizes run from 1 to 128, the full range served.
                size_t size = 1 + (seed >> 8) % 128;
                unsigned char* p = static_cast<unsigned char*>(m_Bucket.Allocate(size, 16));
                if (!p)
                {
                    ++refused;
                    continue;
                }
                // Each thread writes its own value, 1 to 8, so an element given to two threads
                // shows up below as a foreign byte.
                std::memset(p, id + 1, size);
                mine.emplace_back(p, size);
            }
            for (auto& [p, size] : mine)
            {
                for (size_t k = 0; k < size; ++k)
                {
                    if (p[k] != id + 1)
                    {
                        ++corrupted;
                        break;
                    }
                }
            }
            // Free half here; hand the other half to whichever thread comes next.
            std::vector<std::pair<void*, size_t>> theirs;
            {
                std::lock_guard<std::mutex> lock(handOverLock);
                // The swap takes what an earlier thread left and empties the list for this batch's
                // even elements. The frees come after the lock is released, so threads can free at
                // the same time.
                theirs.swap(handOver);
                for (size_t i = 0; i < mine.size(); i += 2)
                    handOver.emplace_back(mine[i].first, mine[i].second);
            }
            for (size_t i = 1; i < mine.size(); i += 2)
                m_Bucket.Deallocate(mine[i].first);
            for (auto& [p, size] : theirs)
                m_Bucket.Deallocate(p);
            mine.clear();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(worker, i);
    for (std::thread& t : threads)
        t.join();
    // The elements handed over last had no taker; without this loop the final counts would not
    // reach zero.
    for (auto& [p, size] : handOver)
        m_Bucket.Deallocate(p);

    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(m_Bucket.GetAllocationCount(), 0u);
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 0u);
    EXPECT_GT(m_Bucket.GetPeakUsedBytes(), 0u);
}
} // namespace
