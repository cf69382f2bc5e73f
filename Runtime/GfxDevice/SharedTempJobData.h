#pragma once
// SharedTempJobData: a block of job data that a render pass hands to the
// device once its draws are queued. Made under the TempJobAlloc label
// (QUELT_NEW) with one reference; the last Release destroys it, on
// whichever thread that happens, so a threaded device may still read it
// after the pass returned.

#include <atomic>

struct SharedTempJobData
{
    SharedTempJobData() = default;
    SharedTempJobData(const SharedTempJobData&) = delete;
    SharedTempJobData& operator=(const SharedTempJobData&) = delete;
    virtual ~SharedTempJobData() = default;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_RefCount{1};
};
