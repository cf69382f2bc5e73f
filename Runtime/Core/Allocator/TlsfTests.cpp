/*
 * Exercises the allocator through its public functions, apart from one test that also reads the
 * words just before each block's pointer. The fixture gives each of its tests a fresh 256 KB pool.
 * Results are judged mainly by tlsf_check, for the free lists and bitmaps, and by a walk in
 * address order, which shows how the pool is divided. Three tests free every block and then expect
 * a single free one, which holds only if neighbours merge.
 */
#include "Runtime/Core/Allocator/Tlsf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// One pool over its own memory.
class TlsfPool : public ::testing::Test
{
protected:
    // Has to be a multiple of 16, because aligned_alloc takes a size divisible by the alignment.
    // The control structure leaves 262144 - 6552 = 255592 bytes for blocks and their size words.
    static constexpr size_t kPoolBytes = 256 * 1024;

    void SetUp() override
    {
        m_Memory = static_cast<char*>(std::aligned_alloc(16, kPoolBytes));
        m_Tlsf = tlsf_create(m_Memory, kPoolBytes);
        // A fatal failure here keeps the test body from running on a null pool.
        ASSERT_NE(nullptr, m_Tlsf);
    }
    // The control structure and the blocks all lie inside this memory, so releasing it also drops
    // blocks a test left allocated.
    void TearDown() override { std::free(m_Memory); }

    struct WalkTotals
    {
        size_t usedBlocks = 0;
        size_t freeBlocks = 0;
        size_t freeBytes = 0;
    };
    WalkTotals Walk()
    {
        WalkTotals totals;
        // The walker is a plain function pointer, so the lambda captures nothing and reaches the
        // totals through the user pointer.
        tlsf_walk_pool(
            m_Tlsf,
            [](void*, size_t size, int used, void* user)
            {
                WalkTotals* t = static_cast<WalkTotals*>(user);
                if (used)
                {
                    ++t->usedBlocks;
                }
                else
                {
                    ++t->freeBlocks;
                    t->freeBytes += size;
                }
            },
            &totals);
        return totals;
    }

    char* m_Memory = nullptr;
    tlsf_t m_Tlsf = nullptr;
};
} // namespace

TEST(Tlsf, ControlStructureAndSmallestPool)
{
    EXPECT_EQ(6552u, tlsf_size());
    // The 6552-byte control structure plus 24 bytes, so 6575 below is the largest size that must
    // be refused.
    EXPECT_EQ(6576u, tlsf_pool_size_min());
    EXPECT_EQ(24u, tlsf_block_size_min());

    alignas(16) static char memory[8192];
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, tlsf_create(memory, 6575));
    EXPECT_EQ("tlsf_create: Pool size must be at least 6576 bytes.\n", testing::internal::GetCapturedStdout());
    EXPECT_NE(nullptr, tlsf_create(memory, sizeof(memory)));
}

TEST_F(TlsfPool, BlocksAreSixteenAlignedAndAtLeastTheRequest)
{
    for (size_t size : {1u, 8u, 16u, 24u, 100u, 112u, 255u, 256u, 1000u, 4096u, 30000u})
    {
        void* p = tlsf_malloc(m_Tlsf, size);
        ASSERT_NE(nullptr, p) << size;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16) << size;
        EXPECT_GE(tlsf_block_size(p), size);
        // A 1-byte request still gets a block of the minimum size.
        EXPECT_GE(tlsf_block_size(p), 24u);
        // Writes the whole request, so a block shorter than reported would spill into its
        // neighbour before the check that follows the loop.
        std::memset(p, 0x5a, size);
    }
    EXPECT_EQ(0, tlsf_check(m_Tlsf));
}

TEST_F(TlsfPool, FreeingEverythingMergesBackToOneBlock)
{
    // The untouched pool is the yardstick: a header left behind by an incomplete merge would make
    // the final free byte count smaller.
    const WalkTotals empty = Walk();
    ASSERT_EQ(1u, empty.freeBlocks);
    std::vector<void*> blocks;
    for (int i = 0; i < 50; ++i)
        blocks.push_back(tlsf_malloc(m_Tlsf, 100 + i * 37));
    // Free in an order that exercises merging with both neighbours.
    for (size_t i = 0; i < blocks.size(); i += 2)
        tlsf_free(m_Tlsf, blocks[i]);
    // No two freed blocks are neighbours yet. The second pass then frees blocks with free space on
    // both sides, such as block 1 between 0 and 2.
    EXPECT_EQ(0, tlsf_check(m_Tlsf));
    for (size_t i = 1; i < blocks.size(); i += 2)
        tlsf_free(m_Tlsf, blocks[i]);
    const WalkTotals after = Walk();
    EXPECT_EQ(0u, after.usedBlocks);
    EXPECT_EQ(1u, after.freeBlocks);
    EXPECT_EQ(empty.freeBytes, after.freeBytes);
    EXPECT_EQ(0, tlsf_check(m_Tlsf));
}

TEST_F(TlsfPool, MemalignHonoursLargeAlignments)
{
    for (size_t align : {32u, 64u, 128u, 4096u})
    {
        // The filler shifts the next free address, so p is less likely to be aligned by luck.
        // Freeing it later leaves holes between the aligned blocks, which stay live until the
        // check.
        void* filler = tlsf_malloc(m_Tlsf, 40);
        void* p = tlsf_memalign(m_Tlsf, align, 200);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % align) << align;
        EXPECT_GE(tlsf_block_size(p), 200u);
        tlsf_free(m_Tlsf, filler);
    }
    EXPECT_EQ(0, tlsf_check(m_Tlsf));
}

TEST_F(TlsfPool, ReallocGrowsInPlaceIntoAFreeNeighbourAndKeepsBytes)
{
    char* p = static_cast<char*>(tlsf_malloc(m_Tlsf, 64));
    for (int i = 0; i < 64; ++i)
        p[i] = char(i);
    // The rest of the pool follows p and is free.
    char* grown = static_cast<char*>(tlsf_realloc(m_Tlsf, p, 16, 5000));
    // The same address shows that the block took in the free space behind it instead of being
    // copied.
    EXPECT_EQ(p, grown);
    EXPECT_GE(tlsf_block_size(grown), 5000u);

    // A used neighbour forces a move; the bytes come along.
    void* blocker = tlsf_malloc(m_Tlsf, 32);
    char* moved = static_cast<char*>(tlsf_realloc(m_Tlsf, grown, 16, 20000));
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(grown, moved);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(char(i), moved[i]);

    // Shrinking stays in place.
    EXPECT_EQ(moved, tlsf_realloc(m_Tlsf, moved, 16, 100));
    tlsf_free(m_Tlsf, blocker);
    EXPECT_EQ(0, tlsf_check(m_Tlsf));
}

TEST_F(TlsfPool, FullPoolRefusesAndReallocLeavesTheOldBlock)
{
    void* big = tlsf_malloc(m_Tlsf, kPoolBytes / 2);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(nullptr, tlsf_malloc(m_Tlsf, kPoolBytes));
    void* blocker = tlsf_malloc(m_Tlsf, 32);
    // Asks for 261144 bytes, more than the 255592 left beside the control structure, so neither
    // growing nor moving can succeed.
    EXPECT_EQ(nullptr, tlsf_realloc(m_Tlsf, big, 16, kPoolBytes - 1000));
    EXPECT_GE(tlsf_block_size(big), kPoolBytes / 2);
    tlsf_free(m_Tlsf, blocker);
    tlsf_free(m_Tlsf, big);
    EXPECT_EQ(0, tlsf_check(m_Tlsf));
}

TEST_F(TlsfPool, RandomWorkloadKeepsTheStructureConsistent)
{
    std::mt19937 rng(1234);
    std::vector<std::pair<char*, size_t>> live;
    for (int step = 0; step < 4000; ++step)
    {
        // About two steps in three allocate, so the pool fills up and null results are expected;
        // such a step is skipped, along with its structure check. An empty list forces an
        // allocation, as rng() % 0 would be undefined.
        const bool allocate = live.empty() || rng() % 3 != 0;
        if (allocate)
        {
            const size_t size = 1 + rng() % 3000;
            const size_t align = size_t(16) << (rng() % 3);
            char* p = static_cast<char*>(tlsf_memalign(m_Tlsf, align, size));
            if (!p)
                continue;
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(p) % align);
            // The fill is the low byte of the size, so the stored pair is enough to verify the
            // block later: size 3000 is 0xbb8 and fills with 0xb8.
            std::memset(p, int(size & 0xff), size);
            live.push_back({p, size});
        }
        else
        {
            const size_t i = rng() % live.size();
            const auto [p, size] = live[i];
            // Samples every 97th byte: 31 reads for 3000 bytes, the last at offset 2910.
            for (size_t k = 0; k < size; k += 97)
            {
                ASSERT_EQ(char(size & 0xff), p[k]) << "block overwritten";
            }
            tlsf_free(m_Tlsf, p);
            // Order in the list does not matter, so the last entry fills the gap.
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 500 == 0)
        {
            ASSERT_EQ(0, tlsf_check(m_Tlsf));
        }
    }
    for (const auto& [p, size] : live)
        tlsf_free(m_Tlsf, p);
    EXPECT_EQ(1u, Walk().freeBlocks);
    EXPECT_EQ(0, tlsf_check(m_Tlsf));
}

// The physical links, after every step of a random workload of allocations,
// aligned allocations, reallocations and frees: a block's size word says
// whether the block before it is free, and a free block's successor points
// back at it from the free block's last word.
TEST_F(TlsfPool, EveryStepKeepsThePhysicalLinksExact)
{
    struct Block
    {
        char* ptr;
        bool used;
    };
    auto checkLinks = [this](int step)
    {
        std::vector<Block> blocks;
        tlsf_walk_pool(
            m_Tlsf,
            [](void* ptr, size_t, int used, void* user) {
                static_cast<std::vector<Block>*>(user)->push_back({static_cast<char*>(ptr), used != 0});
            },
            &blocks);
        // Starts at 1 because each check compares a block with the one before it.
        for (size_t i = 1; i < blocks.size(); ++i)
        {
            uint64_t sizeWord;
            std::memcpy(&sizeWord, blocks[i].ptr - 8, 8);
            // The size word lies 8 bytes below the block's pointer, and its bit of value 2 is set
            // when the preceding block is free.
            ASSERT_EQ(!blocks[i - 1].used, (sizeWord & 2) != 0) << "step " << step << ", block " << i;
            if (!blocks[i - 1].used)
            {
                // These 8 bytes belong to the preceding block and hold user data while it is used,
                // so they are a link only when it is free. The link is that block's pointer less
                // 16: 0x1020 gives 0x1010.
                char* back;
                std::memcpy(&back, blocks[i].ptr - 16, sizeof(back));
                ASSERT_EQ(blocks[i - 1].ptr - 16, back) << "step " << step << ", block " << i;
            }
        }
    };
    std::mt19937 rng(99);
    std::vector<char*> live;
    for (int step = 0; step < 3000; ++step)
    {
        // Out of eight values, 0 to 2 allocate, 3 allocates with alignment 32, 64 or 128, 4
        // reallocates and 5 to 7 free.
        const unsigned kind = rng() % 8;
        if (live.empty() || kind < 3)
        {
            if (char* p = static_cast<char*>(tlsf_malloc(m_Tlsf, 1 + rng() % 2000)))
                live.push_back(p);
        }
        else if (kind < 4)
        {
            if (char* p = static_cast<char*>(tlsf_memalign(m_Tlsf, size_t(32) << (rng() % 3), 1 + rng() % 2000)))
                live.push_back(p);
        }
        else if (kind < 5)
        {
            // A reference, so the new pointer replaces the old one in the list; on null the old
            // block is still valid and stays listed.
            char*& p = live[rng() % live.size()];
            if (char* r = static_cast<char*>(tlsf_realloc(m_Tlsf, p, 16, 1 + rng() % 4000)))
                p = r;
        }
        else
        {
            const size_t i = rng() % live.size();
            tlsf_free(m_Tlsf, live[i]);
            live[i] = live.back();
            live.pop_back();
        }
        checkLinks(step);
        // An ASSERT inside the lambda returns only from the lambda, so the loop has to stop
        // itself.
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(0, tlsf_check(m_Tlsf));
    for (char* p : live)
        tlsf_free(m_Tlsf, p);
    EXPECT_EQ(1u, Walk().freeBlocks);
}

TEST_F(TlsfPool, DefaultWalkerPrintsEachBlock)
{
    void* p = tlsf_malloc(m_Tlsf, 100);
    testing::internal::CaptureStdout();
    tlsf_walk_pool(m_Tlsf, nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[64];
    std::snprintf(expected, sizeof(expected), "\t%p used size: %x (", p, unsigned(tlsf_block_size(p)));
    // Position 0 requires p, the first block in address order, to be printed first, with its size
    // in hex.
    EXPECT_EQ(0u, out.find(expected)) << out;
    EXPECT_NE(std::string::npos, out.find(" free size: "));
    tlsf_free(m_Tlsf, p);
}
