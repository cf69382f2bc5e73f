#pragma once
// Objects the GPU may still use, kept in order of retirement until the
// frame fence passes the value they were retired at. Thread that owns the
// device; not locked.

#include "Compat/D3D12/D3D12.h"

#include <cstdint>
#include <deque>

class D3D12DeferredReleaseQueue
{
public:
    enum Kind : uint32_t
    {
        kGpuProgram = 0,
        kComObject = 1,
        kComputeProgram = 2,
    };
    // Destroys a program object (kinds 0 and 2), after purging the pipeline
    // states that use it.
    using DestroyFunction = void (*)(void* object);
    // Told of every resource leaving, so that its tracked state goes too.
    using ForgetFunction = void (*)(void* user, ID3D12Resource* resource);

    D3D12DeferredReleaseQueue(ForgetFunction forget = nullptr, void* user = nullptr) : m_Forget(forget), m_User(user) {}
    ~D3D12DeferredReleaseQueue() { Flush(); }
    D3D12DeferredReleaseQueue(const D3D12DeferredReleaseQueue&) = delete;
    D3D12DeferredReleaseQueue& operator=(const D3D12DeferredReleaseQueue&) = delete;

    // A null object is not queued. Values must not decrease.
    void PushComObject(IUnknown* object, uint64_t fenceValue);
    void PushProgram(Kind kind, void* program, DestroyFunction destroy, uint64_t fenceValue);
    // Releases, from the front, every entry whose value is at most
    // `completed`; stops at the first later one.
    void ProcessCompleted(uint64_t completed);
    // Releases everything (device destruction, after the final wait).
    void Flush() { ProcessCompleted(~uint64_t(0)); }
    size_t Size() const { return m_Entries.size(); }

private:
    struct Entry
    {
        Kind kind;
        void* object;
        DestroyFunction destroy;
        uint64_t fenceValue;
    };
    std::deque<Entry> m_Entries;
    ForgetFunction m_Forget;
    void* m_User;
};
