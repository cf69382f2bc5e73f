/*
 * Turns a canvas's element list into batches and draw records through a chain of jobs: item
 * preparation in parallel blocks, a combine step, a sort, then batch generation. One
 * CanvasBatchJobData carries the intermediate arrays along the chain, and each step frees the
 * array it has used up. Without a job queue the same functions run in the same order on the
 * calling thread. A non-null result still owns its draw records until FillCanvasGeometryStep
 * writes the geometry and deletes it.
 */
#include "Runtime/UI/CanvasBatchJobs.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobBlocks.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Objects/ActiveColorSpace.h"

#include <cstring>
#include <new>

namespace
{
struct CanvasItemJobData
{
    // Blocks write only their own visibleCounts entry and their own item region, so they need no
    // lock.
    BlockRange blocks[kCanvasMaxJobBlocks];
    uint32_t visibleCounts[kCanvasMaxJobBlocks];
    unsigned blockCount = 0;
    CanvasBatchJobData* shared = nullptr;
    // Borrowed, not copied: the element array must stay in place and unchanged while the item jobs
    // run.
    const CanvasElement* elements = nullptr;
    bool screenSpace = false;
};

template <class T> T* AllocateJobArray(size_t count)
{
    // Memory comes back raw, with no constructors run. A count of zero still allocates one
    // element, so a canvas whose items are all hidden goes through the later steps with valid
    // pointers.
    return static_cast<T*>(QUELT_MALLOC_ALIGNED(kMemTempJobAlloc, (count == 0 ? 1 : count) * sizeof(T), 16));
}

void BuildCanvasItemsJob(void* userData, unsigned blockIndex)
{
    CanvasItemJobData& data = *static_cast<CanvasItemJobData*>(userData);
    const BlockRange& block = data.blocks[blockIndex];
    // Every element has kCanvasMaxSubMeshes slots reserved, so a block's region follows from its
    // start index alone. This relies on no element having more submeshes than that.
    CanvasBatchItem* region = data.shared->items + block.startIndex * kCanvasMaxSubMeshes;
    uint32_t written = 0;
    for (uint64_t e = block.startIndex; e < block.startIndex + block.rangeSize; ++e)
    {
        const CanvasElement& element = data.elements[e];
        // An element with zero submeshes still yields one item.
        const int slots = element.subMeshCount > 1 ? element.subMeshCount : 1;
        for (int s = 0; s < slots; ++s)
        {
            // A hidden item does not advance written, so the next one overwrites its slot and the
            // visible items stay packed at the front of the region.
            CanvasBatchItem& item = region[written];
            PrepareCanvasBatchItem(element, s, data.screenSpace, item);
            item.index = int32_t(written);
            if (item.visible)
                ++written;
        }
    }
    data.visibleCounts[blockIndex] = written;
}

// Closes the gaps between block regions. With visible counts 3, 0 and 2, the first block stays,
// the second is skipped and the third moves to slot 3, giving five items.
void CombineCanvasItems(void* userData)
{
    CanvasItemJobData* data = static_cast<CanvasItemJobData*>(userData);
    CanvasBatchJobData& shared = *data->shared;
    uint32_t total = 0;
    for (unsigned b = 0; b < data->blockCount; ++b)
    {
        const CanvasBatchItem* from = shared.items + data->blocks[b].startIndex * kCanvasMaxSubMeshes;
        // Source and destination can overlap when few items were hidden, hence memmove.
        if (from != shared.items + total && data->visibleCounts[b] != 0)
            std::memmove(static_cast<void*>(shared.items + total), from,
                         data->visibleCounts[b] * sizeof(CanvasBatchItem));
        total += data->visibleCounts[b];
    }
    // The indices so far restart at 0 in each block; this makes them unique across the canvas
    // before the sort.
    for (uint32_t i = 0; i < total; ++i)
        shared.items[i].index = int32_t(i);
    shared.itemCount = total;
    // Built with placement new, so it is destroyed by hand. The item data is gone after this call.
    data->~CanvasItemJobData();
    QUELT_FREE(kMemTempJobAlloc, data);
}

void SortCanvasItemsJob(void* userData)
{
    CanvasBatchJobData& shared = *static_cast<CanvasBatchJobData*>(userData);
    shared.sortedItems = AllocateJobArray<CanvasBatchItem>(shared.itemCount);
    SortCanvasBatchItems(shared.items, int(shared.itemCount), shared.sortedItems);
    QUELT_FREE(kMemTempJobAlloc, shared.items);
    shared.items = nullptr;
}

void GenerateCanvasBatchesJob(void* userData)
{
    CanvasBatchJobData& shared = *static_cast<CanvasBatchJobData*>(userData);
    shared.drawRecords = AllocateJobArray<CanvasDrawRecord>(shared.itemCount);
    for (uint32_t i = 0; i < shared.itemCount; ++i)
        new (&shared.drawRecords[i]) CanvasDrawRecord();
    GenerateCanvasBatches(*shared.batchData, shared.sortedItems, shared.drawRecords, int(shared.itemCount), shared.tint,
                          shared.linearColor);
    QUELT_FREE(kMemTempJobAlloc, shared.sortedItems);
    shared.sortedItems = nullptr;
}

CanvasBatchJobData* PrepareJobs(CanvasBatchData& batchData, const CanvasElement* elements, int elementCount,
                                float alpha, bool screenSpace, bool withWorkers, CanvasItemJobData*& itemData)
{
    // Cleared before the empty check, so a canvas without elements keeps no batches from its last
    // run. Earlier jobs on this batchData must have finished by now.
    batchData.groups.clear();
    batchData.batchCount = 0;
    batchData.bounds = EmptyCanvasBounds();
    if (elementCount <= 0 || elements == nullptr)
        return nullptr;
    CanvasBatchJobData* shared = QUELT_NEW(CanvasBatchJobData, kMemTempJobAlloc)();
    shared->batchData = &batchData;
    shared->tint = CanvasBatchTint(alpha);
    // Read once here, so the jobs work from a stored value.
    shared->linearColor = GetActiveColorSpace() == kLinearColorSpace;
    shared->items = AllocateJobArray<CanvasBatchItem>(size_t(elementCount) * kCanvasMaxSubMeshes);
    itemData = new (QUELT_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CanvasItemJobData), 16)) CanvasItemJobData();
    itemData->shared = shared;
    itemData->elements = elements;
    itemData->screenSpace = screenSpace;
    itemData->blockCount =
        withWorkers ? SplitIntoJobBlocks(itemData->blocks, unsigned(elementCount), kCanvasElementsPerJobBlock)
                    : SplitIntoJobBlocksOfCount(itemData->blocks, unsigned(elementCount), 1);
    return shared;
}
} // namespace

ColorRGBAf CanvasBatchTint(float alpha)
{
    // Rounds to the nearest of 256 steps: alpha 0.5 gives 128, so the tint's alpha is 128/255,
    // about 0.502.
    const int a = int(alpha * 255.0f + 0.5f);
    const int clamped = a < 0 ? 0 : (a > 255 ? 255 : a);
    return ColorRGBAf(1.0f, 1.0f, 1.0f, float(clamped) / 255.0f);
}

CanvasBatchJobData* ScheduleCanvasBatchJobs(CanvasBatchData& batchData, const CanvasElement* elements, int elementCount,
                                            float alpha, bool screenSpace)
{
    if (!JobQueueExists())
        return RunCanvasBatchJobsNow(batchData, elements, elementCount, alpha, screenSpace);
    CanvasItemJobData* itemData = nullptr;
    CanvasBatchJobData* shared = PrepareJobs(batchData, elements, elementCount, alpha, screenSpace, true, itemData);
    if (shared == nullptr)
        return nullptr;
    JobGroupID items;
    JobGroupID sorted;
    ScheduleJobForEachWithFence(items, &BuildCanvasItemsJob, itemData, itemData->blockCount, &CombineCanvasItems);
    ScheduleJobDependsOn(sorted, &SortCanvasItemsJob, shared, items);
    // Only this last fence is kept; waiting on it covers the whole chain, as each step depends on
    // the one before.
    ScheduleJobDependsOn(batchData.jobFence, &GenerateCanvasBatchesJob, shared, sorted);
    ClearJobGroupID(items);
    ClearJobGroupID(sorted);
    return shared;
}

CanvasBatchJobData* RunCanvasBatchJobsNow(CanvasBatchData& batchData, const CanvasElement* elements, int elementCount,
                                          float alpha, bool screenSpace)
{
    CanvasItemJobData* itemData = nullptr;
    CanvasBatchJobData* shared = PrepareJobs(batchData, elements, elementCount, alpha, screenSpace, false, itemData);
    if (shared == nullptr)
        return nullptr;
    for (unsigned b = 0; b < itemData->blockCount; ++b)
        BuildCanvasItemsJob(itemData, b);
    CombineCanvasItems(itemData);
    SortCanvasItemsJob(shared);
    GenerateCanvasBatchesJob(shared);
    return shared;
}

// Call it once for each non-null result, since it deletes shared.
void FillCanvasGeometryStep(CanvasBatchJobData* shared, JobGroupID batchFence, void* vertices, void* indices,
                            bool linearColor, bool colorsBGRA)
{
    // The wait comes first because the jobs may still be writing shared. The fence is passed by
    // value, so only this copy is cleared.
    WaitForJobGroupAndClear(batchFence);
    if (shared == nullptr)
        return;
    FillCanvasGeometry(shared->drawRecords, int(shared->itemCount), static_cast<CanvasVertex*>(vertices),
                       static_cast<uint16_t*>(indices), linearColor, colorsBGRA);
    QUELT_FREE(kMemTempJobAlloc, shared->drawRecords);
    QueltDelete(shared, kMemTempJobAlloc);
}
