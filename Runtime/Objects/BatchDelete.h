#pragma once
// Freeing objects off the main thread. The main thread unregisters objects
// in batches (under the object lock) and hands the pointers through a ring
// buffer to the "BatchDeleteObjects" thread, which runs the destructors and
// frees the memory. Every function here is main thread only. Without a
// running thread, committed batches are freed on the spot.

#include <cstdint>

class Object;

// A batch being filled: slots reserved in the ring buffer (or in a local
// array when no thread runs).
struct BatchDelete
{
    Object** objects;
    uint32_t reservedCount;
    uint32_t count;
};

enum
{
    kMaxBatchDeleteCount = 256
};

// Blocks while the thread is behind by a full buffer. capacity 1..256.
BatchDelete CreateBatchDelete(uint32_t capacity);
// Unregisters every filled slot's object, nulls the rest, publishes.
void CommitBatchDelete(BatchDelete& batch);
// Adds the object, committing and starting a new batch of 256 when full.
void AddToBatchDelete(BatchDelete& batch, Object* object);

// IDs that resolve to no object leave null slots.
void DeleteObjectsByInstanceID(const int* ids, uint32_t count);

void StartBatchDeletionThread();
// Waits until everything handed over is freed.
void StopBatchDeletionThread();
bool IsBatchDeletionThreadRunning();

// Called on the deletion thread for every record read: its count and how
// many of its slots were not null. For diagnostics and tests.
typedef void BatchDeleteRecordCallback(uint32_t count, uint32_t nonNullCount);
void SetBatchDeleteRecordCallback(BatchDeleteRecordCallback* callback);
