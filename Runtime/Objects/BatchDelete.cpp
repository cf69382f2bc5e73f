/*
 * Deletes objects in batches, in two steps. A batch reserves slots, the caller fills them, and the
 * commit prepares the objects under the object map lock. Their memory is then released by a
 * background thread that receives the slots through a ring buffer, or directly by the committing
 * thread when none runs. Only one batch may be open at a time, and the thread must not be started
 * or stopped between its creation and its commit.
 */
#include "Runtime/Objects/BatchDelete.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/CrossThreadRingBuffer.h"
#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/Object.h"

#include <atomic>
#include <new>

namespace
{
const uint32_t kRingBufferSize = 0x100000;

struct BatchDeletionThread
{
    Thread thread;
    CrossThreadRingBuffer ring;
};

BatchDeletionThread* gBatchThread = nullptr;
// Set on one thread and read on the deletion thread, hence the release store and acquire load.
std::atomic<BatchDeleteRecordCallback*> gRecordCallback{nullptr};

// Local slots for the case without a thread: batches are filled and
// committed one at a time on the main thread.
Object* gLocalSlots[kMaxBatchDeleteCount];

void* BatchDeleteLoop(void* userData)
{
    CrossThreadRingBuffer& ring = *static_cast<CrossThreadRingBuffer*>(userData);
    for (;;)
    {
        const uint32_t count = ring.ReadValue<uint32_t>();
        // Zero is the stop message, which is why a batch never has a capacity below 1.
        if (count == 0)
            break;
        Object* const* slots = static_cast<Object* const*>(ring.GetReadPointer(count * sizeof(Object*), 8));
        if (slots == nullptr)
            break;
        uint32_t nonNull = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (slots[i] != nullptr)
            {
                DeleteObjectMemory(slots[i]);
                ++nonNull;
            }
        // The slots lie inside the ring, so their space is given back only after the last one has
        // been read.
        ring.PublishReadPosition();
        if (BatchDeleteRecordCallback* callback = gRecordCallback.load(std::memory_order_acquire))
            callback(count, nonNull);
    }
    ring.PublishReadPosition();
    return nullptr;
}
} // namespace

BatchDelete CreateBatchDelete(uint32_t capacity)
{
    if (capacity == 0)
        capacity = 1;
    if (capacity > kMaxBatchDeleteCount)
        capacity = kMaxBatchDeleteCount;
    BatchDelete batch;
    batch.reservedCount = capacity;
    batch.count = 0;
    if (gBatchThread != nullptr)
    {
        CrossThreadRingBuffer& ring = gBatchThread->ring;
        // The reader sees neither the count nor the slots until the commit publishes them.
        ring.WriteValue<uint32_t>(capacity);
        batch.objects = static_cast<Object**>(ring.GetWritePointer(capacity * sizeof(Object*), 8));
    }
    else
        batch.objects = gLocalSlots;
    return batch;
}

void CommitBatchDelete(BatchDelete& batch)
{
    LockObjectMap();
    for (uint32_t i = 0; i < batch.count; ++i)
        if (batch.objects[i] != nullptr)
            PrepareObjectForDeletion(batch.objects[i]);
    // The reader was told the reserved count, not the filled one. With 5 reserved and 3 filled,
    // slots 3 and 4 must be null, and the callback gets 5 and 3.
    for (uint32_t i = batch.count; i < batch.reservedCount; ++i)
        batch.objects[i] = nullptr;
    UnlockObjectMap();

    // Must follow the preparation, since the thread may free the objects as soon as they are
    // published.
    if (gBatchThread != nullptr)
        gBatchThread->ring.PublishWritePosition();
    else
        for (uint32_t i = 0; i < batch.count; ++i)
            DeleteObjectMemory(batch.objects[i]);
    batch.count = batch.reservedCount;
}

void AddToBatchDelete(BatchDelete& batch, Object* object)
{
    if (batch.count == batch.reservedCount)
    {
        // A reservation cannot grow, so a full batch is committed and replaced by one of the
        // largest size. The caller still has to commit the last batch.
        CommitBatchDelete(batch);
        batch = CreateBatchDelete(kMaxBatchDeleteCount);
    }
    batch.objects[batch.count++] = object;
}

void DeleteObjectsByInstanceID(const int* ids, uint32_t count)
{
    uint32_t done = 0;
    while (done < count)
    {
        const uint32_t remaining = count - done;
        BatchDelete batch =
            CreateBatchDelete(remaining < uint32_t(kMaxBatchDeleteCount) ? remaining : uint32_t(kMaxBatchDeleteCount));
        // An ID that is not in the table takes up a null slot.
        for (uint32_t i = 0; i < batch.reservedCount; ++i)
            batch.objects[batch.count++] = Object::IDToPointer(ids[done + i]);
        CommitBatchDelete(batch);
        done += batch.reservedCount;
    }
}

void StartBatchDeletionThread()
{
    if (gBatchThread != nullptr)
        return;
    void* memory = malloc_internal(sizeof(BatchDeletionThread), alignof(BatchDeletionThread), kMemGarbageCollector, 0,
                                   __FILE__, __LINE__);
    gBatchThread = new (memory) BatchDeletionThread();
    // The ring must exist before the thread runs, because its loop reads from it at once.
    gBatchThread->ring.Create(CrossThreadRingBuffer::kModeThreaded, kRingBufferSize);
    gBatchThread->thread.SetName("BatchDeleteObjects");
    gBatchThread->thread.SetPriority(kBelowNormalPriority);
    gBatchThread->thread.Run(&BatchDeleteLoop, &gBatchThread->ring);
}

void StopBatchDeletionThread()
{
    if (gBatchThread == nullptr)
        return;
    // Queued behind the batches already committed, so those are still deleted before the loop
    // ends.
    gBatchThread->ring.WriteValue<uint32_t>(0);
    gBatchThread->ring.PublishWritePosition();
    gBatchThread->thread.WaitForExit(false);
    gBatchThread->~BatchDeletionThread();
    free_alloc_internal(gBatchThread, kMemGarbageCollector);
    gBatchThread = nullptr;
}

bool IsBatchDeletionThreadRunning()
{
    return gBatchThread != nullptr;
}

void SetBatchDeleteRecordCallback(BatchDeleteRecordCallback* callback)
{
    gRecordCallback.store(callback, std::memory_order_release);
}
