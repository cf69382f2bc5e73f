#include "Runtime/GfxDevice/D3D12/D3D12SwapChain.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"

#include <cstring>
#include <memory>

D3D12SwapChain* D3D12SwapChain::Create(GfxDeviceD3D12& device, void* display, unsigned long window, uint32_t width,
                                       uint32_t height, uint32_t syncInterval)
{
    std::unique_ptr<D3D12SwapChain> chain(new D3D12SwapChain(device));
    chain->m_SyncInterval = syncInterval;
    DXGI_SWAP_CHAIN_DESC1 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Width = width;
    desc.Height = height;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = 0x30;
    desc.BufferCount = kBuffers;
    desc.SwapEffect = 3;
    desc.Flags = 2;
    D3D12DeviceCore& core = device.Core();
    const HRESULT hr = CreateDxgiVulkanSwapChainForWindow(core.Queue(), display, window, &desc, &chain->m_SwapChain);
    if (FAILED(hr) || chain->m_SwapChain == nullptr)
    {
        printf_console("d3d12: could not create the swap chain (0x%08x).\n", unsigned(hr));
        chain->m_SwapChain = nullptr;
        return nullptr;
    }
    if (!chain->AcquireBuffers() || !chain->MakeDepthTexture(width, height))
        return nullptr;
    chain->m_Color = static_cast<D3D12RenderSurface*>(device.AllocRenderSurface(true).object);
    chain->m_Depth = static_cast<D3D12RenderSurface*>(device.AllocRenderSurface(false).object);
    if (chain->m_Color == nullptr || chain->m_Depth == nullptr)
        return nullptr;
    for (D3D12RenderSurface* surface : {chain->m_Color, chain->m_Depth})
    {
        surface->width = int32_t(width);
        surface->height = int32_t(height);
        surface->dim = 2;
        surface->samples = 1;
        surface->backBuffer = 1;
    }
    chain->m_Color->resource = chain->m_Buffers[chain->m_Index];
    chain->m_Color->linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    chain->m_Color->viewFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    chain->m_Depth->resource = chain->m_DepthTexture;
    chain->m_Depth->linearFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
    chain->m_Depth->viewFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
    return chain.release();
}

bool D3D12SwapChain::AcquireBuffers()
{
    D3D12DeviceCore& core = m_Device.Core();
    for (uint32_t i = 0; i < kBuffers; ++i)
    {
        if (FAILED(m_SwapChain->GetBuffer(i, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&m_Buffers[i]))))
        {
            m_Buffers[i] = nullptr;
            return false;
        }
        core.SetResourceState(m_Buffers[i], kD3D12StateCommon);
    }
    m_Index = m_SwapChain->GetCurrentBackBufferIndex();
    return true;
}

bool D3D12SwapChain::MakeDepthTexture(uint32_t width, uint32_t height)
{
    D3D12DeviceCore& core = m_Device.Core();
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC depth;
    std::memset(&depth, 0, sizeof(depth));
    depth.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    depth.Width = width;
    depth.Height = height;
    depth.DepthOrArraySize = 1;
    depth.MipLevels = 1;
    depth.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    depth.SampleDesc.Count = 1;
    depth.Flags = D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    D3D12_CLEAR_VALUE clear;
    std::memset(&clear, 0, sizeof(clear));
    clear.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    clear.DepthStencil.Depth = 1.0f;
    if (FAILED(core.Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &depth,
                                                      D3D12_RESOURCE_STATE_DEPTH_WRITE, &clear, IidOf<ID3D12Resource>(),
                                                      reinterpret_cast<void**>(&m_DepthTexture))))
    {
        m_DepthTexture = nullptr;
        printf_console("d3d12: could not create the back buffer's depth surface.\n");
        return false;
    }
    // Made in the state it is first used in: vkd3d moves a new texture out
    // of its undefined layout only in the first list that uses it.
    core.SetResourceState(m_DepthTexture, kD3D12StateDepthWrite);
    SetD3D12ResourceName(m_DepthTexture, "BackBufferDepth");
    return true;
}

void D3D12SwapChain::ReleaseBuffersAndDepth()
{
    D3D12DeviceCore* core = m_Device.CoreOrNull();
    for (ID3D12Resource*& buffer : m_Buffers)
        if (buffer != nullptr)
        {
            if (core != nullptr)
                core->ForgetResourceState(buffer);
            buffer->Release();
            buffer = nullptr;
        }
    if (m_DepthTexture != nullptr)
    {
        if (core != nullptr)
            core->ForgetResourceState(m_DepthTexture);
        m_DepthTexture->Release();
        m_DepthTexture = nullptr;
    }
}

bool D3D12SwapChain::Resize(uint32_t width, uint32_t height)
{
    if (m_Color == nullptr || (uint32_t(m_Color->width) == width && uint32_t(m_Color->height) == height))
        return false;
    // The GPU is done with the old buffers, and the next list binds the
    // surfaces afresh.
    m_Device.Core().FinishRendering();
    ReleaseBuffersAndDepth();
    m_Color->resource = m_Depth->resource = nullptr;
    if (FAILED(m_SwapChain->ResizeBuffers(kBuffers, width, height, DXGI_FORMAT_R8G8B8A8_UNORM, 2)) ||
        !AcquireBuffers() || !MakeDepthTexture(width, height))
    {
        printf_console("d3d12: could not resize the swap chain to %ux%u.\n", width, height);
        ReleaseBuffersAndDepth();
        m_Lost = true;
        return false;
    }
    for (D3D12RenderSurface* surface : {m_Color, m_Depth})
    {
        surface->width = int32_t(width);
        surface->height = int32_t(height);
    }
    m_Color->resource = m_Buffers[m_Index];
    m_Depth->resource = m_DepthTexture;
    return true;
}

D3D12SwapChain::~D3D12SwapChain()
{
    if (D3D12DeviceCore* core = m_Device.CoreOrNull())
        core->FinishRendering();
    ReleaseBuffersAndDepth();
    if (m_Color != nullptr)
        m_Device.DeallocRenderSurface(RenderSurfaceHandle(m_Color));
    if (m_Depth != nullptr)
        m_Device.DeallocRenderSurface(RenderSurfaceHandle(m_Depth));
    if (m_SwapChain != nullptr)
        m_SwapChain->Release();
}

void D3D12SwapChain::PrepareForPresent(D3D12CommandListContext& context)
{
    // None after a failed resize.
    if (m_Buffers[m_Index] != nullptr)
        context.RequireResourceState(m_Buffers[m_Index], kD3D12StateCommon);
}

void D3D12SwapChain::Present()
{
    const HRESULT hr = m_SwapChain->Present1(m_SyncInterval, m_SyncInterval == 0 ? 4u : 0u, nullptr);
    if (FAILED(hr) && !m_Lost)
    {
        printf_console("d3d12: swapchain present failed (%x).\n", unsigned(hr));
        m_Lost = hr == DXGI_ERROR_DEVICE_REMOVED_VK;
    }
}

void D3D12SwapChain::Advance()
{
    m_Index = (m_Index + 1) % kBuffers;
    m_Color->resource = m_Buffers[m_Index];
}
