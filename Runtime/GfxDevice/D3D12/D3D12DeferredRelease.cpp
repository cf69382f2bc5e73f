/*
 * Holds retired objects with a fence value and lets them go from the front once that value
 * completes. Because processing stops at the first later value, an entry pushed out of order would
 * delay those behind it.
 */
#include "Runtime/GfxDevice/D3D12/D3D12DeferredRelease.h"

void D3D12DeferredReleaseQueue::PushComObject(IUnknown* object, uint64_t fenceValue)
{
    if (object != nullptr)
        m_Entries.push_back({kComObject, object, nullptr, fenceValue});
}

void D3D12DeferredReleaseQueue::PushProgram(Kind kind, void* program, DestroyFunction destroy, uint64_t fenceValue)
{
    if (program != nullptr)
        m_Entries.push_back({kind, program, destroy, fenceValue});
}

void D3D12DeferredReleaseQueue::ProcessCompleted(uint64_t completed)
{
    while (!m_Entries.empty() && m_Entries.front().fenceValue <= completed)
    {
        // Copied and popped first, so the queue no longer holds the entry while outside code runs.
        const Entry entry = m_Entries.front();
        m_Entries.pop_front();
        if (entry.kind == kComObject)
        {
            IUnknown* object = static_cast<IUnknown*>(entry.object);
            ID3D12Resource* resource = nullptr;
            // QueryInterface adds a reference, dropped below; m_Forget therefore sees a resource
            // that is still alive.
            if (SUCCEEDED(object->QueryInterface(IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&resource))) &&
                resource != nullptr)
            {
                if (m_Forget != nullptr)
                    m_Forget(m_User, resource);
                resource->Release();
            }
            object->Release();
        }
        else if (entry.destroy != nullptr)
        {
            entry.destroy(entry.object);
        }
    }
}
