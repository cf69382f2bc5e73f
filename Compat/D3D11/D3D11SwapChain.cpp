/*
 * Gives D3D11 callers a window swap chain on top of a DXGI-style one that presents through Vulkan.
 * Callers draw into a single texture owned by the layer; Present copies or resolves it into the
 * chain's current D3D12 buffer, submits that work and then presents. Keeping the two apart lets
 * the back buffer be sRGB or multisampled while the chain's buffers are plain UNORM with one
 * sample. The creation function checks the description, finds the device's core and builds both
 * sides. Resizing tears the buffers down and makes them again, and a lost device is remembered so
 * that later calls fail early.
 */
#include "Compat/D3D11/D3D11SwapChain.h"

#include "Compat/D3D11/D3D11Layer.h"

#include <cstring>
#include <memory>

using namespace d3d11_layer;

namespace
{
// The real chain has this many buffers whatever count the caller asks for. It also sizes m_Targets
// and is the largest count accepted.
constexpr UINT kDxgiBuffers = 3;

// DXGI's buffer format under a back buffer's (its sRGB form shares the
// buffer), or UNKNOWN for one the chain does not take.
DXGI_FORMAT ChainFormat(DXGI_FORMAT format)
{
    switch (format)
    {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

// Covers all subresources. The before state must be the one the resource is really in, as D3D12
// does not look it up.
D3D12_RESOURCE_BARRIER Barrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after)
{
    D3D12_RESOURCE_BARRIER barrier;
    std::memset(&barrier, 0, sizeof(barrier));
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = before;
    barrier.Transition.StateAfter = after;
    return barrier;
}

// Owns the layer's back buffer and a reference to each of the chain's buffers. Between presents
// those stay in the PRESENT state, which is why Present can name their state without tracking it.
class LayerSwapChain final : public ID3D11LayerSwapChain
{
public:
    // Takes over the caller's reference to the chain but adds its own to the device. The
    // description is the caller's, not the one the chain was made with.
    LayerSwapChain(ID3D11Device* device, std::shared_ptr<Core> core, IDXGISwapChain3* chain,
                   const DXGI_SWAP_CHAIN_DESC1& desc)
        : m_Device(device), m_Core(std::move(core)), m_Chain(chain), m_Desc(desc)
    {
        m_Device->AddRef();
    }
    ~LayerSwapChain()
    {
        // Buffers go first, while the chain they came from still exists. The core outlives this
        // body because m_Core is destroyed after it.
        ReleaseBuffers();
        m_Chain->Release();
        m_Device->Release();
    }
    // The layer's back buffer and DXGI's buffers for the current size.
    bool MakeBuffers()
    {
        // Expects the pointers to be empty, as they are at first and after ReleaseBuffers. On
        // failure it may leave some of them set; ReleaseBuffers copes with that by testing each
        // for null.
        D3D11_TEXTURE2D_DESC texture;
        std::memset(&texture, 0, sizeof(texture));
        texture.Width = m_Desc.Width;
        texture.Height = m_Desc.Height;
        texture.MipLevels = 1;
        texture.ArraySize = 1;
        texture.Format = m_Desc.Format;
        texture.SampleDesc.Count = m_Desc.SampleDesc.Count;
        texture.Usage = D3D11_USAGE_DEFAULT;
        texture.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        if (FAILED(m_Device->CreateTexture2D(&texture, nullptr, &m_Buffer)))
            return false;
        for (UINT i = 0; i < kDxgiBuffers; ++i)
            if (FAILED(m_Chain->GetBuffer(i, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&m_Targets[i]))))
                return false;
        return true;
    }
    void ReleaseBuffers()
    {
        // Pending commands may still use these buffers, so they are submitted and waited for
        // before the references are dropped.
        m_Core->Submit();
        m_Core->WaitIdle();
        if (m_Buffer != nullptr)
            m_Buffer->Release();
        m_Buffer = nullptr;
        for (ID3D12Resource*& target : m_Targets)
        {
            if (target != nullptr)
                target->Release();
            target = nullptr;
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        // Answers to IUnknown alone; other interface ids get E_NOINTERFACE and a null output.
        if (!SameGuid(iid, IidOf<IUnknown>()))
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) override
    {
        if (m_Lost)
            return DXGI_ERROR_DEVICE_REMOVED_VK;
        if (syncInterval > 4)
            return DXGI_ERROR_INVALID_CALL_VK;
        ResourceBase* source = GetResource(m_Buffer);
        // The chain moves on to another buffer as it presents, so the index is asked for each
        // time. The modulo keeps it inside m_Targets.
        ID3D12Resource* target = m_Targets[m_Chain->GetCurrentBackBufferIndex() % kDxgiBuffers];
        if (source == nullptr || target == nullptr)
            return E_FAIL;
        Core& core = *m_Core;
        const bool resolve = source->info.samples > 1;
        // As the context's resolves: never in the command buffer that drew.
        if (resolve && core.HasWork())
            core.Submit();
        ID3D12GraphicsCommandList* list = core.List();
        // A multisampled back buffer has to be resolved, since a plain copy needs equal sample
        // counts. Both textures are moved to the states that go with the chosen operation.
        const D3D12_RESOURCE_STATES into = resolve ? D3D12_RESOURCE_STATE_RESOLVE_DEST : D3D12_RESOURCE_STATE_COPY_DEST;
        source->Transition(core, 0, resolve ? D3D12_RESOURCE_STATE_RESOLVE_SOURCE : D3D12_RESOURCE_STATE_COPY_SOURCE);
        D3D12_RESOURCE_BARRIER barrier = Barrier(target, D3D12_RESOURCE_STATE_PRESENT, into);
        list->ResourceBarrier(1, &barrier);
        // The resolve is done in the chain's UNORM format, as an sRGB back buffer shares its
        // buffers with that form.
        if (resolve)
            list->ResolveSubresource(target, 0, source->resource, 0, ChainFormat(m_Desc.Format));
        else
            list->CopyResource(target, source->resource);
        barrier = Barrier(target, into, D3D12_RESOURCE_STATE_PRESENT);
        list->ResourceBarrier(1, &barrier);
        source->Touch(core);
        // The copy must be on the queue before the present below, or the window could show the
        // buffer's earlier contents.
        core.Submit();
        // The Vulkan chain presents on the same queue, after the copy.
        const HRESULT hr = m_Chain->Present1(syncInterval, flags, nullptr);
        m_LastSync = syncInterval;
        // From here on Present, both resize calls and SetFullscreenState fail at once without
        // reaching the chain.
        if (hr == DXGI_ERROR_DEVICE_REMOVED_VK)
            m_Lost = true;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        // Callers see one buffer, index 0, whatever count they asked for. After a failed resize
        // there is none, and this call is refused.
        if (index != 0 || m_Buffer == nullptr)
            return DXGI_ERROR_INVALID_CALL_VK;
        return m_Buffer->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                            UINT flags) override
    {
        if (m_Lost)
            return DXGI_ERROR_DEVICE_REMOVED_VK;
        if (count > kDxgiBuffers || (format != DXGI_FORMAT_UNKNOWN && ChainFormat(format) == DXGI_FORMAT_UNKNOWN))
            return DXGI_ERROR_INVALID_CALL_VK;
        // Only the chain may hold its buffer (views hold it too).
        if (m_Buffer != nullptr)
        {
            // Release returns the count that is left, so the pair reads it without changing it.
            // Anything above 1 means the caller still holds the buffer or a view, and the resize
            // is refused before anything has been released.
            m_Buffer->AddRef();
            if (m_Buffer->Release() != 1)
                return DXGI_ERROR_INVALID_CALL_VK;
        }
        ReleaseBuffers();
        // A count of 0 keeps the chain's three buffers, and an UNKNOWN format keeps its format.
        // The caller's count is only recorded, further down.
        const HRESULT hr = m_Chain->ResizeBuffers(
            0, width, height, format != DXGI_FORMAT_UNKNOWN ? ChainFormat(format) : DXGI_FORMAT_UNKNOWN, flags);
        if (FAILED(hr))
        {
            m_Lost = hr == DXGI_ERROR_DEVICE_REMOVED_VK;
            return hr;
        }
        // The size is read back because a width or height of 0 lets the chain choose it from the
        // window.
        DXGI_SWAP_CHAIN_DESC1 made;
        m_Chain->GetDesc1(&made);
        m_Desc.Width = made.Width;
        m_Desc.Height = made.Height;
        m_Desc.Flags = flags;
        if (count != 0)
            m_Desc.BufferCount = count;
        // Keeps the caller's format, sRGB included, since MakeBuffers creates the back buffer from
        // it.
        if (format != DXGI_FORMAT_UNKNOWN)
            m_Desc.Format = format;
        return MakeBuffers() ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput* output) override
    {
        if (m_Lost)
            return DXGI_ERROR_DEVICE_REMOVED_VK;
        return m_Chain->SetFullscreenState(fullscreen, output);
    }
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** output) override
    {
        return m_Chain->GetFullscreenState(fullscreen, output);
    }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override
    {
        if (desc == nullptr)
            return E_POINTER;
        *desc = m_Desc;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* mode) override
    {
        if (m_Lost)
            return DXGI_ERROR_DEVICE_REMOVED_VK;
        return m_Chain->ResizeTarget(mode);
    }
    UINT STDMETHODCALLTYPE GetLastSyncInterval() override { return m_LastSync; }

private:
    std::atomic<ULONG> m_Refs{1};
    ID3D11Device* m_Device;
    std::shared_ptr<Core> m_Core;
    IDXGISwapChain3* m_Chain;
    DXGI_SWAP_CHAIN_DESC1 m_Desc;
    ID3D11Texture2D* m_Buffer = nullptr;
    ID3D12Resource* m_Targets[kDxgiBuffers] = {};
    UINT m_LastSync = 0;
    bool m_Lost = false;
};

// The device's core, through a texture of it (null for another's device).
std::shared_ptr<Core> CoreOf(ID3D11Device* device)
{
    D3D11_TEXTURE2D_DESC texture;
    std::memset(&texture, 0, sizeof(texture));
    // One texel, one mip and one slice: the smallest texture that will do, made just to reach the
    // core behind it.
    texture.Width = texture.Height = texture.MipLevels = texture.ArraySize = 1;
    texture.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    texture.SampleDesc.Count = 1;
    texture.Usage = D3D11_USAGE_DEFAULT;
    texture.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    ID3D11Texture2D* probe = nullptr;
    if (FAILED(device->CreateTexture2D(&texture, nullptr, &probe)))
        return nullptr;
    ResourceBase* record = GetResource(probe);
    // The layer's textures are device children and resource records in one.
    const ObjectBase* child = dynamic_cast<const ObjectBase*>(record);
    // The shared pointer is copied before the probe is released, because the record goes away with
    // its texture.
    std::shared_ptr<Core> core = child != nullptr ? child->GetCore() : nullptr;
    probe->Release();
    return core;
}
} // namespace

HRESULT CreateD3D11LayerSwapChainForWindow(ID3D11Device* device, void* display, unsigned long window,
                                           const DXGI_SWAP_CHAIN_DESC1* desc, ID3D11LayerSwapChain** out)
{
    if (out == nullptr || device == nullptr || desc == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (desc->Width == 0 || desc->Height == 0 || desc->Stereo || ChainFormat(desc->Format) == DXGI_FORMAT_UNKNOWN ||
        desc->SampleDesc.Count < 1 || desc->SampleDesc.Count > 8 || desc->BufferCount < 1 ||
        desc->BufferCount > kDxgiBuffers)
        return DXGI_ERROR_INVALID_CALL_VK;
    // Support is asked for in the back buffer's own format, as the multisampled texture is made in
    // that format and the chain never sees it.
    UINT quality = 0;
    if (desc->SampleDesc.Count > 1 &&
        (FAILED(device->CheckMultisampleQualityLevels(desc->Format, desc->SampleDesc.Count, &quality)) || quality == 0))
        return DXGI_ERROR_INVALID_CALL_VK;
    std::shared_ptr<Core> core = CoreOf(device);
    if (core == nullptr || core->queue == nullptr)
        return DXGI_ERROR_INVALID_CALL_VK;
    // What the chain really gets. A request for one sRGB buffer with 4 samples becomes three UNORM
    // buffers with 1 sample, while the untouched description goes to the layer's object, which
    // reports it from GetDesc1.
    DXGI_SWAP_CHAIN_DESC1 own = *desc;
    own.Format = ChainFormat(desc->Format);
    own.SampleDesc.Count = 1;
    own.SampleDesc.Quality = 0;
    own.BufferCount = kDxgiBuffers;
    IDXGISwapChain3* chain = nullptr;
    const HRESULT hr = CreateDxgiVulkanSwapChainForWindow(core->queue, display, window, &own, &chain);
    if (FAILED(hr))
        return hr;
    // From here the object owns the chain, so if MakeBuffers fails its destructor releases the
    // chain, the device reference and any buffers already made.
    std::unique_ptr<LayerSwapChain> made(new LayerSwapChain(device, core, chain, *desc));
    if (!made->MakeBuffers())
        return E_FAIL;
    *out = made.release();
    return S_OK;
}
