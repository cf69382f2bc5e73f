/*
 * Checks where the bump allocator places each piece, which blocks it chains and what is left after
 * a release or a refused request. Positions are compared as offsets from a block's data start,
 * because the heap addresses differ from run to run. The central test replays a table of steps,
 * each case on a fresh allocator, and then compares the capacities of the whole chain.
 */
#include "Runtime/Animation/AnimationBlobAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
typedef AnimationBlobAllocator::Block Block;

// The capacities of the chained blocks, first to last.
std::vector<size_t> BlockCapacities(const AnimationBlobAllocator& allocator)
{
    std::vector<size_t> capacities;
    for (const Block* block = allocator.GetFirstBlock(); block != nullptr; block = block->next)
        capacities.push_back(block->capacity);
    return capacities;
}

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Construction alone takes no memory; the first request does.
TEST(AnimationBlobAllocator, ANewAllocatorHasNoBlock)
{
    AnimationBlobAllocator allocator;
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    EXPECT_EQ(allocator.GetCurrentBlock(), nullptr);
    EXPECT_EQ(allocator.GetCursor(), nullptr);
    EXPECT_EQ(allocator.GetDefaultBlockSize(), 4096u);
}

TEST(AnimationBlobAllocator, BlocksKeepTheirDataAfterTheHeaderAtA16ByteBoundary)
{
    AnimationBlobAllocator allocator;
    ASSERT_NE(allocator.Allocate(1, 1), nullptr);
    const Block* block = allocator.GetFirstBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Address(block->data) % 16, 0u);
    EXPECT_GE(Address(block->data), Address(block) + 24);
    // Rounding up to 16 skips at most 15 bytes after the 24-byte header.
    EXPECT_LT(Address(block->data), Address(block) + 24 + 16);
}

// The sequences of the allocator's contract: what each call returns
// relative to its block's data start, and the blocks that stand afterwards.
TEST(AnimationBlobAllocator, BlockTable)
{
    // One call on the allocator. A reserve step uses only its size; the other numbers are
    // placeholders.
    struct Step
    {
        enum Kind
        {
            kAllocate,
            kReserve
        } kind;
        size_t size;
        size_t alignment;
        // For allocations: the index of the block that serves it and the
        // offset from that block's data start.
        size_t block;
        size_t offset;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<size_t> capacities;
    };
    // The expected capacities follow from need = size + alignment - 1. A 5000-byte request at 4
    // needs 5003, so the 4096-byte first block is made, found too small and followed by one of
    // 5003. In the last case 60 bytes leave 4 of 64, and 2 bytes at 4 need 5, so a default block
    // follows although the piece itself would have fitted.
    const Case cases[] = {
        {"first allocation, then a 16-aligned one",
         {{Step::kAllocate, 8, 4, 0, 0}, {Step::kAllocate, 4, 16, 0, 16}},
         {4096}},
        {"reserved block serves what fits with its alignment slack",
         {{Step::kReserve, 100, 0, 0, 0}, {Step::kAllocate, 96, 4, 0, 0}},
         {100}},
        {"reserved block too small by the slack chains a default block",
         {{Step::kReserve, 100, 0, 0, 0}, {Step::kAllocate, 100, 4, 1, 0}},
         {100, 4096}},
        {"reserve on an allocator with a block chains a default block",
         {{Step::kAllocate, 8, 4, 0, 0}, {Step::kReserve, 100, 0, 0, 0}, {Step::kAllocate, 4, 4, 1, 0}},
         {4096, 4096}},
        {"a first allocation above the default size leaves the first block unused",
         {{Step::kAllocate, 5000, 4, 1, 0}},
         {4096, 5003}},
        {"reserve of 0 does nothing", {{Step::kReserve, 0, 0, 0, 0}}, {}},
        {"a large reserve on a used allocator takes its own size",
         {{Step::kAllocate, 4, 4, 0, 0}, {Step::kReserve, 10000, 0, 0, 0}, {Step::kAllocate, 10000, 1, 1, 0}},
         {4096, 10000}},
        {"an allocation ending within the slack of the end goes to a further block",
         {{Step::kReserve, 64, 0, 0, 0}, {Step::kAllocate, 60, 4, 0, 0}, {Step::kAllocate, 2, 4, 1, 0}},
         {64, 4096}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationBlobAllocator allocator;
        for (const Step& step : c.steps)
        {
            if (step.kind == Step::kReserve)
            {
                EXPECT_TRUE(allocator.ReserveBlock(step.size));
                continue;
            }
            void* p = allocator.Allocate(step.size, step.alignment);
            // Ends the whole test on null, since the checks below compute with the pointer.
            ASSERT_NE(p, nullptr);
            const Block* block = allocator.GetFirstBlock();
            // Walks to the expected block by index; a chain that is too short ends in null and
            // fails the next check.
            for (size_t i = 0; i < step.block && block != nullptr; ++i)
                block = block->next;
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(Address(p), Address(block->data) + step.offset);
            EXPECT_EQ(Address(p) % step.alignment, 0u);
            // The cursor stands right after the piece, with no rounding of its end; padding is
            // added only when the next piece is placed.
            EXPECT_EQ(allocator.GetCursor(), static_cast<uint8_t*>(p) + step.size);
        }
        // Also catches blocks that no step was served from, such as an unused first one.
        EXPECT_EQ(BlockCapacities(allocator), c.capacities);
    }
}

TEST(AnimationBlobAllocator, FreeAllBlocksEmptiesButKeepsTheDefaultSize)
{
    AnimationBlobAllocator allocator(256);
    allocator.Allocate(300, 8);
    allocator.Allocate(10, 4);
    // 300 bytes at 8 need 307, more than the default 256, so they get their own block. That leaves
    // 7 bytes, and 10 bytes at 4 need 13, so a third block of the default size follows.
    ASSERT_EQ(BlockCapacities(allocator), (std::vector<size_t>{256, 307, 256}));
    allocator.FreeAllBlocks();
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    EXPECT_EQ(allocator.GetCurrentBlock(), nullptr);
    EXPECT_EQ(allocator.GetCursor(), nullptr);
    EXPECT_EQ(allocator.GetDefaultBlockSize(), 256u);
    allocator.Allocate(4, 4);
    // The next request starts a new chain at the default size given to the constructor, not at the
    // size of a freed block.
    EXPECT_EQ(BlockCapacities(allocator), std::vector<size_t>{256});
}

TEST(AnimationBlobAllocator, ImpossibleSizesReturnNullAndLeaveTheAllocatorUsable)
{
    AnimationBlobAllocator allocator;
    // Refused before a block is made, because adding the alignment of 16 would overflow size_t.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 2, 16), nullptr);
    // Passes through to the block size check, where the header and its slack would overflow.
    EXPECT_FALSE(allocator.ReserveBlock(SIZE_MAX - 8));
    // Neither refusal left a block behind, so this request makes the first one.
    void* p = allocator.Allocate(16, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p) % 16, 0u);
}
} // namespace
