/*
 * Lets other modules flush, wait for and identify the Direct3D 11 device. The device and context
 * are fetched anew on each call and nothing is kept, so before creation or after cleanup the
 * functions return false or do nothing.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DeviceServices.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"

#include <cstring>

bool HasD3D11ImmediateContext()
{
    return GetD3D11Context() != nullptr;
}

void FlushD3D11ImmediateContext()
{
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->Flush();
}

bool WaitForD3D11ImmediateContext(int maxPolls, double sleepSeconds)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr)
        return false;
    context->Flush();
    D3D11_QUERY_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Query = D3D11_QUERY_EVENT;
    ID3D11Query* query = nullptr;
    if (FAILED(device->CreateQuery(&desc, &query)) || query == nullptr)
        return false;
    // An event query has no Begin; it is done once the GPU has finished the work submitted before
    // this End.
    context->End(query);
    bool done = false;
    for (int poll = 0; poll < maxPolls; ++poll)
    {
        // No sleep before the first poll: 3 polls sleep at most twice.
        if (poll > 0)
            Thread::Sleep(sleepSeconds);
        if (context->GetData(query, nullptr, 0, 0) != S_FALSE)
        {
            done = true;
            break;
        }
    }
    query->Release();
    return done;
}

bool GetD3D11DeviceAdapterId(uint8_t (&luid)[8])
{
    if (GetD3D11Device() == nullptr)
        return false;
    // For example, 0x0000000100000002 gives low part 2 and high part 1.
    const uint64_t value = GetD3D11AdapterLuid();
    const uint32_t low = uint32_t(value);
    const uint32_t high = uint32_t(value >> 32);
    std::memcpy(luid, &low, 4);
    std::memcpy(luid + 4, &high, 4);
    return true;
}
