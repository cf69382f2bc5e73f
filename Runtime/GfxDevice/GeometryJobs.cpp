// The device's side of the geometry jobs: scheduling them into mapped
// buffers or the dynamic geometry buffer, and the fences that settle their
// writes. The thread that owns the device; the jobs run on the job system.
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GeometryJobs.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Hands mapped memory to geometry jobs and closes those writes once their fence is settled. A
// fence's low bits pick an entry in m_GeometryJobs with the job group, the open buffers and their
// byte counts, while the sorted m_OpenGeometryJobFences tells which fences still await settling.
// Scheduling fills the entry and opens the fence; PutGeometryJobFence or EndGeometryJobFrame waits
// for the jobs, ends the writes and empties the entry. A fence missing from the open list counts
// as complete, which is how a job that got no memory is reported.
bool GfxDevice::IsGeometryJobFenceOpen(uint32_t fence) const
{
    return std::binary_search(m_OpenGeometryJobFences.begin(), m_OpenGeometryJobFences.end(), fence);
}

// Growing the table can move its entries, so a reference obtained here may dangle after the next
// call. ScheduleGeometryJobs therefore fetches it anew for each instruction.
GfxDevice::GeometryJobEntry& GfxDevice::GeometryJobEntryFor(uint32_t fence)
{
    const size_t index = fence & kGeometryJobFenceIndexMask;
    if (m_GeometryJobs.size() <= index)
        m_GeometryJobs.resize(index + 1);
    return m_GeometryJobs[index];
}

void GfxDevice::OpenGeometryJobFence(uint32_t fence)
{
    // Inserting at the lower bound keeps the list sorted, which the binary searches rely on. With
    // 3 and 7 open, 5 goes between them, and a second 5 is not added.
    auto at = std::lower_bound(m_OpenGeometryJobFences.begin(), m_OpenGeometryJobFences.end(), fence);
    if (at == m_OpenGeometryJobFences.end() || *at != fence)
        m_OpenGeometryJobFences.insert(at, fence);
}

namespace
{
// Runs the job on the job system, or at once when there is none (tools and
// tests without workers).
void ScheduleGeometryJob(JobGroupID& group, GeometryJobFunc func, void* data, JobGroupID dependency)
{
    // Run inline, the job has finished when this returns; group is left as it was and dependency
    // is not consulted.
    if (!JobQueueExists())
    {
        func(data);
        return;
    }
    ScheduleJobDependsOn(group, func, data, dependency);
}

// The shared argument of a for-each group: the job system's index picks one data pointer from the
// array.
struct GeometryJobBatch
{
    GeometryJobFunc func;
    void** data;
};

void RunGeometryJobOfBatch(void* userData, unsigned index)
{
    const GeometryJobBatch* batch = static_cast<const GeometryJobBatch*>(userData);
    batch->func(batch->data[index]);
}

// Euclid's algorithm: 12 and 8 become 8 and 4, then 4 and 0, giving 4.
uint64_t GreatestCommonDivisor(uint64_t a, uint64_t b)
{
    while (b != 0)
    {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}
} // namespace

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions, int count)
{
    if (func == nullptr || instructions == nullptr || count <= 0)
        return;
    if (m_GeometryJobs.capacity() < 128)
        m_GeometryJobs.reserve(128);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        // A fence still open from before is settled before its entry is reused.
        if (IsGeometryJobFenceOpen(instruction.fence))
            PutGeometryJobFence(instruction.fence);
        GeometryJobEntry& entry = GeometryJobEntryFor(instruction.fence);
        entry = GeometryJobEntry();
        GeometryJobData written;
        // Stays true when an instruction names no buffer or a zero size: nothing was asked for, so
        // the job still runs.
        bool mapped = true;
        if (instruction.vertexBuffer != nullptr && instruction.vertexSize != 0)
        {
            written.vertices =
                BeginBufferWrite(instruction.vertexBuffer, instruction.vertexOffset, instruction.vertexSize);
            if (written.vertices != nullptr)
            {
                // Recorded only after the mapping succeeded, so the failure path and
                // SettleGeometryJobEntry close just the writes that were begun.
                entry.vertexBuffer = instruction.vertexBuffer;
                entry.vertexBytes = instruction.vertexSize;
                written.vertexSize = uint32_t(instruction.vertexSize);
            }
            else
                mapped = false;
        }
        if (instruction.indexBuffer != nullptr && instruction.indexSize != 0)
        {
            written.indices = BeginBufferWrite(instruction.indexBuffer, instruction.indexOffset, instruction.indexSize);
            if (written.indices != nullptr)
            {
                entry.indexBuffer = instruction.indexBuffer;
                entry.indexBytes = instruction.indexSize;
                written.indexSize = uint32_t(instruction.indexSize);
            }
            else
                mapped = false;
        }
        if (!mapped)
        {
            // A job without its memory would write through null: it is not
            // run, what did map is closed unwritten and the fence counts as
            // complete.
            if (entry.vertexBuffer != nullptr)
                EndBufferWrite(entry.vertexBuffer, 0);
            if (entry.indexBuffer != nullptr)
                EndBufferWrite(entry.indexBuffer, 0);
            entry = GeometryJobEntry();
            written = GeometryJobData();
        }
        // Filled before scheduling, since a worker may read jobData at once. After a failed
        // mapping it gets the defaults, so no pointer from an earlier use remains in it.
        if (instruction.jobData != nullptr)
        {
            instruction.jobData->vertices = written.vertices;
            instruction.jobData->indices = written.indices;
            instruction.jobData->vertexSize = written.vertexSize;
            instruction.jobData->indexSize = written.indexSize;
        }
        if (!mapped)
            continue;
        OpenGeometryJobFence(instruction.fence);
        ScheduleGeometryJob(entry.jobGroup, func, instruction.jobData, instruction.dependency);
    }
}

// Packs the ranges of all instructions into one chunk behind one fence: offsets are added up
// first, the chunk is taken once with the totals, then the offsets become pointers and the group
// is scheduled.
void GfxDevice::ScheduleDynamicGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions, int count,
                                            uint32_t fence, DynamicGeometryChunkHandle* chunk,
                                            GfxPrimitiveType topology)
{
    if (func == nullptr || instructions == nullptr || count <= 0)
        return;
    if (IsGeometryJobFenceOpen(fence))
        PutGeometryJobFence(fence);
    // The buffer places one open chunk at a time (the next one starts where
    // the last release ended), so a dynamic fence still open settles first:
    // its jobs finish and its own chunk is released with its own counts.
    for (size_t i = m_OpenGeometryJobFences.size(); i-- > 0;)
    {
        const uint32_t open = m_OpenGeometryJobFences[i];
        const uint32_t index = open & kGeometryJobFenceIndexMask;
        if (index < m_GeometryJobs.size() && m_GeometryJobs[index].dynamic)
            PutGeometryJobFence(open);
    }
    GeometryJobEntry& entry = GeometryJobEntryFor(fence);
    entry = GeometryJobEntry();

    // Every job's vertices start at a multiple of its own stride inside one
    // chunk whose stride is a multiple of all of them.
    uint64_t commonStride = 1;
    for (int i = 0; i < count; ++i)
    {
        const uint64_t stride = std::max<uint32_t>(instructions[i].vertexStride, 1);
        // The least common multiple, dividing first to keep the value small. Strides 12 and 16
        // give 12 / 4 * 16 = 48.
        commonStride = commonStride / GreatestCommonDivisor(commonStride, stride) * stride;
        if (commonStride > 0xFFFF)
        {
            ErrorString("Dynamic geometry jobs with vertex strides that share no small multiple");
            // Zero marks the failure: it skips the offset loop, keeps the divisions below from
            // using it and leaves buffer null, so the branch that clears the job data is taken.
            commonStride = 0;
            break;
        }
    }
    std::vector<size_t> vertexOffsets(count);
    std::vector<size_t> indexOffsets(count);
    uint64_t vertexBytes = 0;
    uint64_t indexBytes = 0;
    for (int i = 0; commonStride != 0 && i < count; ++i)
    {
        const uint64_t stride = std::max<uint32_t>(instructions[i].vertexStride, 1);
        // Rounds up to this job's stride: after 36 bytes of vertices, a job with stride 16 starts
        // at byte 48, its vertex 3.
        vertexBytes = (vertexBytes + stride - 1) / stride * stride;
        vertexOffsets[i] = size_t(vertexBytes);
        vertexBytes += instructions[i].vertexSize;
        indexOffsets[i] = size_t(indexBytes);
        // Indices take two bytes each, so an odd last byte is dropped: a size of 7 counts as 6.
        indexBytes += instructions[i].indexSize & ~size_t(1);
    }
    // Rounded up to whole common strides: 100 bytes at stride 48 ask for 3 vertices.
    const uint64_t vertexCount = commonStride != 0 ? (vertexBytes + commonStride - 1) / commonStride : 0;
    const uint64_t indexCount = indexBytes / 2;

    DynamicGeometryChunkHandle localChunk;
    DynamicGeometryChunkHandle& handle = chunk != nullptr ? *chunk : localChunk;
    DynamicGeometryBuffer* buffer = commonStride != 0 ? GetDynamicGeometryBuffer() : nullptr;
    const bool fits = vertexCount <= 0xFFFFFFFFu && indexCount <= 0xFFFFFFFFu;
    const bool gotChunk =
        buffer != nullptr && fits &&
        buffer->GetChunk(uint32_t(commonStride), uint32_t(vertexCount), uint32_t(indexCount), topology, handle);
    if (!gotChunk || (vertexBytes != 0 && handle.vertexData == nullptr) ||
        (indexBytes != 0 && handle.indexData == nullptr))
    {
        // No job gets a pointer into a chunk that is not there; the fence
        // counts as complete.
        if (gotChunk)
            buffer->ReleaseChunk(handle, 0, 0);
        // handle is the caller's own chunk when one was passed, so the caller also sees that there
        // is nothing to write to.
        handle.vertexData = nullptr;
        handle.indexData = nullptr;
        for (int i = 0; i < count; ++i)
            if (instructions[i].jobData != nullptr)
                *instructions[i].jobData = GeometryJobData();
        return;
    }

    entry.dynamicChunk = handle;
    entry.dynamic = true;
    entry.dynamicVertexCount = uint32_t(vertexCount);
    entry.dynamicIndexCount = uint32_t(indexCount);

    // The job arguments of one group; small batches stay on the stack.
    const size_t argumentBytes = sizeof(void*) * size_t(count);
    void* stackArguments[2000 / sizeof(void*)];
    // With 8-byte pointers the array holds 250, and as the test is strict, up to 249 jobs use it.
    void** arguments = argumentBytes < sizeof(stackArguments)
                           ? stackArguments
                           : static_cast<void**>(QUELT_MALLOC(kMemTempAlloc, argumentBytes));
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        GeometryJobData* data = instruction.jobData;
        arguments[i] = data;
        if (data == nullptr)
            continue;
        data->vertices =
            instruction.vertexSize != 0 ? static_cast<uint8_t*>(handle.vertexData) + vertexOffsets[i] : nullptr;
        data->indices =
            instruction.indexSize >= 2 ? reinterpret_cast<uint8_t*>(handle.indexData) + indexOffsets[i] : nullptr;
        data->vertexSize = uint32_t(instruction.vertexSize);
        data->indexSize = uint32_t(instruction.indexSize & ~size_t(1));
    }
    OpenGeometryJobFence(fence);
    if (!JobQueueExists())
    {
        for (int i = 0; i < count; ++i)
            if (arguments[i] != nullptr)
                func(arguments[i]);
    }
    else
    {
        // The group's jobs run after the first instruction's dependency.
        GeometryJobBatch* batch =
            static_cast<GeometryJobBatch*>(QUELT_MALLOC(kMemTempAlloc, sizeof(GeometryJobBatch) + argumentBytes));
        // Workers may read the batch after this function has returned and its local array is gone,
        // so they get a copy, placed directly behind the struct. The entry keeps the allocation
        // until settling frees it.
        batch->func = func;
        batch->data = reinterpret_cast<void**>(batch + 1);
        std::memcpy(batch->data, arguments, argumentBytes);
        entry.jobBatch = batch;
        ScheduleJobForEachDependsOn(entry.jobGroup, RunGeometryJobOfBatch, batch, unsigned(count),
                                    instructions[0].dependency);
    }
    if (arguments != stackArguments)
        QUELT_FREE(kMemTempAlloc, arguments);
}

void GfxDevice::SettleGeometryJobEntry(uint32_t index)
{
    if (index >= m_GeometryJobs.size())
        return;
    GeometryJobEntry& entry = m_GeometryJobs[index];
    // The wait comes first: the jobs write into the mapped memory and read the batch, so neither
    // may go before the group has finished.
    if (entry.jobGroup.group != nullptr)
        WaitForJobGroupAndClear(entry.jobGroup);
    if (entry.jobBatch != nullptr)
        QUELT_FREE(kMemTempAlloc, entry.jobBatch);
    if (entry.dynamic)
    {
        // Reads the member directly, since GetDynamicGeometryBuffer would create a buffer where
        // none exists.
        DynamicGeometryBuffer* buffer = m_DynamicGeometryBuffer;
        if (buffer != nullptr && buffer->IsChunkValid(entry.dynamicChunk))
            buffer->ReleaseChunk(entry.dynamicChunk, entry.dynamicVertexCount, entry.dynamicIndexCount);
    }
    else
    {
        if (entry.vertexBuffer != nullptr)
            EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
        if (entry.indexBuffer != nullptr)
            EndBufferWrite(entry.indexBuffer, entry.indexBytes);
    }
    entry = GeometryJobEntry();
}

// Settles one fence. One that is not open returns at once, so putting a fence twice does no harm.
void GfxDevice::PutGeometryJobFence(uint32_t fence)
{
    auto at = std::lower_bound(m_OpenGeometryJobFences.begin(), m_OpenGeometryJobFences.end(), fence);
    if (at == m_OpenGeometryJobFences.end() || *at != fence)
        return;
    m_OpenGeometryJobFences.erase(at);
    SettleGeometryJobEntry(fence & kGeometryJobFenceIndexMask);
}

void GfxDevice::EndGeometryJobFrame()
{
    // Settling an entry does not touch the list, so it can be walked here and cleared in one go
    // afterwards.
    for (uint32_t fence : m_OpenGeometryJobFences)
        SettleGeometryJobEntry(fence & kGeometryJobFenceIndexMask);
    m_OpenGeometryJobFences.clear();
}
