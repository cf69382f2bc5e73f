/*
 * Creates, signals and waits on the queue's fence. Create starts the count at the initial value,
 * so the first NextValue is one above it. Signal publishes the queue and the value in atomics, and
 * Wait hands both to WaitForD3D12Fence with its time-out, so a wait on one thread can follow
 * signals made on another.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Fence.h"

#include "Compat/D3D12/D3D12FenceWait.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Check.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"

D3D12Fence* D3D12Fence::Create(ID3D12Device* device, uint64_t initialValue)
{
    ID3D12Fence* fence = nullptr;
    const HRESULT hr = device->CreateFence(initialValue, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(),
                                           reinterpret_cast<void**>(&fence));
    if (!CheckD3D12Created(hr, fence, "a fence"))
        return nullptr;
    return new D3D12Fence(fence, initialValue, IsD3D12WarpAdapter() ? 60000u : 3000u);
}

D3D12Fence::D3D12Fence(ID3D12Fence* fence, uint64_t initialValue, uint32_t timeoutMs)
    : m_Fence(fence), m_NextValue(initialValue), m_TimeoutMs(timeoutMs)
{
}

D3D12Fence::~D3D12Fence()
{
    m_Fence->Release();
}

void D3D12Fence::Signal(ID3D12CommandQueue* queue, uint64_t value)
{
    queue->Signal(m_Fence, value);
    m_Queue.store(queue, std::memory_order_release);
    // Stored last, with release order: a thread that reads this value with acquire also sees the
    // queue stored before it.
    m_LastSignalled.store(value, std::memory_order_release);
}

bool D3D12Fence::Wait(uint64_t value, uint64_t* completed)
{
    uint64_t done = 0;
    const auto latest = [this] { return m_LastSignalled.load(std::memory_order_acquire); };
    if (WaitForD3D12Fence(m_Fence, value, m_Queue.load(std::memory_order_acquire), latest,
                          std::chrono::milliseconds(m_TimeoutMs), &done))
    {
        if (completed != nullptr)
            *completed = done;
        return true;
    }
    printf_console("D3D12Fence::Wait(%llu) error: got %llu. Possible device removal.\n",
                   static_cast<unsigned long long>(value), static_cast<unsigned long long>(done));
    // Filled on a time-out too, so the caller learns how far the GPU came.
    if (completed != nullptr)
        *completed = done;
    return false;
}
