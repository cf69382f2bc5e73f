#pragma once
// Tests: the batch deletion thread running but held before it frees
// anything, for as long as this object lives, so that what a test checks
// after a destroy is the main thread's own clean-up, with the destroyed
// object's memory still there. One at a time; main thread.

#include "Runtime/Objects/BatchDelete.h"

#include <mutex>

class HeldDeletionThreadForTests
{
public:
    HeldDeletionThreadForTests()
    {
        SetBatchDeleteRecordCallback(&Wait);
        StartBatchDeletionThread();
        Hold().lock();
    }
    ~HeldDeletionThreadForTests()
    {
        Hold().unlock();
        StopBatchDeletionThread();
        SetBatchDeleteRecordCallback(nullptr);
    }
    HeldDeletionThreadForTests(const HeldDeletionThreadForTests&) = delete;
    HeldDeletionThreadForTests& operator=(const HeldDeletionThreadForTests&) = delete;

private:
    static std::mutex& Hold()
    {
        static std::mutex hold;
        return hold;
    }
    static void Wait(uint32_t, uint32_t) { std::lock_guard<std::mutex> wait(Hold()); }
};
