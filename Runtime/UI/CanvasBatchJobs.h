#pragma once
// The chain of jobs that turns a canvas's elements into batches: one item
// job per block of elements, a combine step that packs the visible items,
// the sort job and the batch job (whose fence is the batch data's), and the
// geometry step that copies the draw records into vertex and index memory.
// Job memory is temporary job memory, freed by the last job that uses it.
// Scheduling is main-thread only; the jobs run on the workers.

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/UI/CanvasBatching.h"

struct CanvasBatchJobData
{
    uint32_t itemCount = 0;
    CanvasBatchItem* items = nullptr;
    CanvasBatchItem* sortedItems = nullptr;
    CanvasDrawRecord* drawRecords = nullptr;
    CanvasBatchData* batchData = nullptr;
    ColorRGBAf tint;
    bool linearColor = false;
};

// The tint (255, 255, 255, alpha x 255 + 0.5) as floats.
ColorRGBAf CanvasBatchTint(float alpha);

// Empties the results, then, with elements to draw, schedules the item,
// combine, sort and batch jobs (the batch job under batchData.jobFence, all
// run in place without a job queue) and returns the shared data that the
// geometry step takes over; null when nothing was scheduled.
CanvasBatchJobData* ScheduleCanvasBatchJobs(CanvasBatchData& batchData, const CanvasElement* elements, int elementCount,
                                            float alpha, bool screenSpace);

// The same work on the calling thread, one step after the other.
CanvasBatchJobData* RunCanvasBatchJobsNow(CanvasBatchData& batchData, const CanvasElement* elements, int elementCount,
                                          float alpha, bool screenSpace);

// The geometry step: waits for the batch fence, writes the records into the
// memory given (nothing when either pointer is null), releases every valid
// record's mesh reference and frees the shared data.
void FillCanvasGeometryStep(CanvasBatchJobData* shared, JobGroupID batchFence, void* vertices, void* indices,
                            bool linearColor, bool colorsBGRA);

// Blocks of at least this many elements, at most 16 of them.
const unsigned kCanvasElementsPerJobBlock = 1024;
const unsigned kCanvasMaxJobBlocks = 16;
