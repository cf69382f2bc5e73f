/*
 * Works out how to spread items over jobs in two ways. One picks a block count from the items and
 * workers, then cuts the items into equal ranges with a possibly shorter last one. The other packs
 * the items of successive sources into blocks of fixed capacity, carrying a part-filled block from
 * call to call in the caller's state.
 */
#include "Runtime/Core/Jobs/JobBlocks.h"

#include "Runtime/Core/Jobs/JobSystem.h"

namespace
{
const unsigned kMaxJobBlocks = 16;

unsigned DivideRoundingUp(unsigned value, unsigned divisor)
{
    // The sum is 64-bit so that a large value cannot wrap. The divisor must not be 0.
    return unsigned((uint64_t(value) + divisor - 1) / divisor);
}
} // namespace

unsigned CalculateJobBlockCount(unsigned itemCount, unsigned minimumPerBlock, unsigned workerCount)
{
    if (workerCount == 0)
        return 1;
    // A minimum of 0 would divide by zero; it means no minimum.
    unsigned byMinimum = DivideRoundingUp(itemCount, minimumPerBlock ? minimumPerBlock : 1);
    // For 10 items, a minimum of 4 and 3 workers this is 8, but ceil(10 / 4) = 3 is smaller and
    // wins.
    unsigned count = 2 * workerCount + 2;
    if (byMinimum < count)
        count = byMinimum;
    return count < kMaxJobBlocks ? count : kMaxJobBlocks;
}

unsigned CalculateJobBlockCount(unsigned itemCount, unsigned minimumPerBlock)
{
    return CalculateJobBlockCount(itemCount, minimumPerBlock, GetJobQueueThreadCount());
}

unsigned SplitIntoJobBlocksOfCount(BlockRange* output, unsigned itemCount, unsigned blockCount)
{
    // No items (or no blocks) make no blocks, rather than a division by zero.
    if (itemCount == 0 || blockCount == 0)
        return 0;
    unsigned perBlock = DivideRoundingUp(itemCount, blockCount);
    // Rounding up can use the items before blockCount is reached: 9 items in 8 blocks give 2 per
    // block and 5 blocks, the last holding 1.
    unsigned written = DivideRoundingUp(itemCount, perBlock);
    for (unsigned i = 0; i < written; ++i)
    {
        uint64_t start = uint64_t(i) * perBlock;
        output[i].startIndex = start;
        output[i].rangeSize = i + 1 < written ? perBlock : itemCount - start;
        output[i].rangesTotal = written;
    }
    return written;
}

unsigned SplitIntoJobBlocks(BlockRange* output, unsigned itemCount, unsigned minimumPerBlock)
{
    return SplitIntoJobBlocksOfCount(output, itemCount, CalculateJobBlockCount(itemCount, minimumPerBlock));
}

AppendToJobBlocksResult AppendToJobBlocks(AppendToJobBlocksState& state, uint32_t itemCount, JobBlockEntries& entries,
                                          JobBlockEntrySources& entrySources)
{
    AppendToJobBlocksResult result{uint32_t(entries.size()), 0};
    if (state.blockCapacity == 0)
        return result; // no block could ever take an item
    uint32_t offset = 0;
    while (offset < itemCount)
    {
        // A block opens when an item needs it, so one filled exactly stays current until the next
        // item.
        if (state.currentBlock < 0 || state.itemsInBlock >= state.blockCapacity)
        {
            ++state.currentBlock;
            JobBlock& block = state.blocks[state.currentBlock];
            block.firstEntry = uint32_t(entries.size());
            block.entryCount = 0;
            state.itemsInBlock = 0;
        }
        uint32_t take = state.blockCapacity - state.itemsInBlock;
        if (take > itemCount - offset)
            take = itemCount - offset;
        JobBlockEntry entry{offset, take, 0};
        entries.push_back(entry);
        entrySources.push_back(state.sourceIndex);
        state.blocks[state.currentBlock].entryCount++;
        state.itemsInBlock += take;
        offset += take;
        result.entryCount++;
    }
    // A source with no items still takes an index, which keeps later indexes in step with the
    // calls.
    state.sourceIndex++;
    return result;
}
