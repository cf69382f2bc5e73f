#pragma once
// Splitting work into blocks for for-each jobs. Plain functions; any thread.

#include "Runtime/Core/Allocator/STLAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One block of items: where it starts, how many items it holds, and how many
// blocks the split made.
struct BlockRange
{
    uint64_t startIndex;
    uint64_t rangeSize;
    uint64_t rangesTotal;
};

// The number of blocks for the global queue: 1 without workers, else
// min(2 x workers + 2, ceil(items / minimum per block), 16).
unsigned CalculateJobBlockCount(unsigned itemCount, unsigned minimumPerBlock);
unsigned CalculateJobBlockCount(unsigned itemCount, unsigned minimumPerBlock, unsigned workerCount);
// Writes the blocks to output (room for CalculateJobBlockCount entries) and
// returns how many it wrote.
unsigned SplitIntoJobBlocks(BlockRange* output, unsigned itemCount, unsigned minimumPerBlock);
unsigned SplitIntoJobBlocksOfCount(BlockRange* output, unsigned itemCount, unsigned blockCount);

// Work of at most this many items costs less than a worker's wake-up and
// hand-off: callers run it on the calling thread, with the same results.
const size_t kMaxItemsRunInPlace = 64;
inline bool IsTooSmallForJobs(size_t itemCount)
{
    return itemCount <= kMaxItemsRunInPlace;
}

// Appending the items of several sources to blocks of a fixed item capacity.
struct JobBlock
{
    uint32_t firstEntry;
    uint32_t entryCount;
    uint32_t userWord; // left to the caller
};

struct JobBlockEntry
{
    uint32_t startOffset; // within its source
    uint32_t count;
    uint32_t userWord; // left to the caller
};

struct AppendToJobBlocksState
{
    int currentBlock = -1;
    uint32_t itemsInBlock = 0;
    uint32_t sourceIndex = 0;
    JobBlock* blocks = nullptr; // sized by the caller
    uint32_t blockCapacity = 1;
};

struct AppendToJobBlocksResult
{
    uint32_t firstEntry;
    uint32_t entryCount;
};

typedef std::vector<JobBlockEntry, stl_allocator<JobBlockEntry, kMemTempJobAlloc>> JobBlockEntries;
typedef std::vector<uint32_t, stl_allocator<uint32_t, kMemTempJobAlloc>> JobBlockEntrySources;

AppendToJobBlocksResult AppendToJobBlocks(AppendToJobBlocksState& state, uint32_t itemCount, JobBlockEntries& entries,
                                          JobBlockEntrySources& entrySources);
