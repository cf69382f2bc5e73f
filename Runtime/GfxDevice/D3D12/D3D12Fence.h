#pragma once
// The queue's fence with the values handed out. Waiting polls the completed
// value: vkd3d's timed event wait returns at once, so an event with a time
// out cannot bound the wait. Thread that owns the device.

#include "Compat/D3D12/D3D12.h"

#include <atomic>
#include <cstdint>

class D3D12Fence
{
public:
    // Null, with the creation message, when the fence cannot be made.
    static D3D12Fence* Create(ID3D12Device* device, uint64_t initialValue);
    ~D3D12Fence();
    D3D12Fence(const D3D12Fence&) = delete;
    D3D12Fence& operator=(const D3D12Fence&) = delete;

    // One past the last value handed out, which it becomes.
    uint64_t NextValue() { return ++m_NextValue; }
    // The last value handed out.
    uint64_t LastValue() const { return m_NextValue; }
    void Signal(ID3D12CommandQueue* queue, uint64_t value);
    uint64_t GetCompletedValue() const { return m_Fence->GetCompletedValue(); }

    // Blocks until the GPU reaches `value`, at most 3 s (60 s on WARP).
    // True with the completed value; on time-out logs the loss of the device
    // and answers false, with what was completed.
    bool Wait(uint64_t value, uint64_t* completed = nullptr);
    // The time-out in milliseconds (tests shorten it).
    void SetTimeoutForTests(uint32_t milliseconds) { m_TimeoutMs = milliseconds; }

    ID3D12Fence* Get() const { return m_Fence; }

private:
    D3D12Fence(ID3D12Fence* fence, uint64_t initialValue, uint32_t timeoutMs);

    ID3D12Fence* m_Fence;
    // Where the latest value was signalled: a stalled wait signals it again.
    // The submission thread may signal while the device's thread waits.
    std::atomic<ID3D12CommandQueue*> m_Queue{nullptr};
    std::atomic<uint64_t> m_LastSignalled{0};
    uint64_t m_NextValue;
    uint32_t m_TimeoutMs;
};
