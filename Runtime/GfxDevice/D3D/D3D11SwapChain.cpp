/*
 * Creates, resizes, presents and releases the device's window swap chain, along with the back
 * buffer's views and a depth buffer of the same size. All of it works on one file-wide state:
 * set-up and resize first drop the surfaces, then reset or replace the chain, then build the
 * surfaces again and bind them. A device-removed error marks the state lost, which stops presents
 * until a set-up makes a new chain. Presents that are not paced from outside also pass through a
 * queue of event queries that limits how far the CPU runs ahead of the GPU.
 */
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChainX11.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
constexpr UINT kAllowModeSwitch = 2; // DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH
constexpr int kMaxSamples = 8;

// Owns a reference to each object it points to. The surfaces from buffer to depthView depend on
// the chain and are released before it.
struct SwapChainState
{
    ID3D11LayerSwapChain* chain = nullptr;
    int syncInterval = 0;
    int samples = -1; // -1: the first set-up always creates
    int eyes = 1;
    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    bool lost = false;
    ID3D11Texture2D* buffer = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    ID3D11RenderTargetView* linearView = nullptr;
    ID3D11ShaderResourceView* shaderView = nullptr;
    ID3D11Texture2D* depth = nullptr;
    ID3D11DepthStencilView* depthView = nullptr;
};
SwapChainState gState;
D3D11FrameQueue gFrames;

template <typename T> void ReleaseOne(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Unbinds first, since the context keeps references to bound views and ResizeBuffers fails while a
// reference to a back buffer is left.
void ReleaseBackBufferSurfaces()
{
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->OMSetRenderTargets(0, nullptr, nullptr);
    ReleaseOne(gState.view);
    ReleaseOne(gState.linearView);
    ReleaseOne(gState.shaderView);
    ReleaseOne(gState.depthView);
    ReleaseOne(gState.depth);
    ReleaseOne(gState.buffer);
}

// DXGI requires a swap chain to be windowed before its last release, hence the switch out of
// fullscreen. The sample count falls back to -1, which matches no later request.
void ReleaseChain()
{
    ReleaseBackBufferSurfaces();
    if (gState.chain != nullptr)
    {
        gState.chain->SetFullscreenState(FALSE, nullptr);
        ReleaseOne(gState.chain);
    }
    gState.samples = -1;
}

// Answers false so that callers can return its result directly. Only device removal marks the
// state lost; after other errors the caller decides whether the chain is kept.
bool Failed(const char* what, HRESULT hr)
{
    printf_console("d3d11: %s failed (%x).\n", what, unsigned(hr));
    if (hr == DXGI_ERROR_DEVICE_REMOVED_VK)
        gState.lost = true;
    return false;
}

// The back buffer's views, its depth buffer at its size, bound as targets.
bool SetupBackBufferSurfaces()
{
    ID3D11Device* device = GetD3D11Device();
    HRESULT hr = gState.chain->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&gState.buffer));
    if (FAILED(hr))
        return Failed("GetBuffer", hr);
    D3D11_TEXTURE2D_DESC desc;
    gState.buffer->GetDesc(&desc);
    SetD3D11DebugName(gState.buffer, "SwapChain-BackBuffer-Texture");
    const bool multisampled = desc.SampleDesc.Count > 1;
    D3D11_RENDER_TARGET_VIEW_DESC view;
    std::memset(&view, 0, sizeof(view));
    view.ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    view.Format = gState.format;
    if (FAILED(hr = device->CreateRenderTargetView(gState.buffer, &view, &gState.view)))
        return Failed("CreateRenderTargetView", hr);
    SetD3D11DebugName(gState.view, "SwapChain-BackBuffer-RTV");
    // The second view is always plain UNORM: with an sRGB chain, writes through it skip the
    // encoding that the first view applies. With a UNORM chain both views have the same format.
    view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    if (FAILED(hr = device->CreateRenderTargetView(gState.buffer, &view, &gState.linearView)))
        return Failed("CreateRenderTargetView", hr);
    SetD3D11DebugName(gState.linearView, "SwapChain-BackBuffer-RTVSec");
    D3D11_SHADER_RESOURCE_VIEW_DESC shader;
    std::memset(&shader, 0, sizeof(shader));
    shader.Format = gState.format;
    shader.ViewDimension = multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
    shader.Texture2D.MipLevels = 1;
    if (FAILED(hr = device->CreateShaderResourceView(gState.buffer, &shader, &gState.shaderView)))
        return Failed("CreateShaderResourceView", hr);
    SetD3D11DebugName(gState.shaderView, "SwapChain-BackBuffer-SRV");
    // Starting from the back buffer's description gives the depth buffer the same size and sample
    // count, which Direct3D 11 demands of targets bound together.
    D3D11_TEXTURE2D_DESC depth = desc;
    depth.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    depth.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (FAILED(hr = device->CreateTexture2D(&depth, nullptr, &gState.depth)))
        return Failed("CreateTexture2D (depth)", hr);
    if (FAILED(hr = device->CreateDepthStencilView(gState.depth, nullptr, &gState.depthView)))
        return Failed("CreateDepthStencilView", hr);
    RestoreD3D11BackBufferTargets();
    return true;
}
} // namespace

// Bit n of the mask stands for n samples. The capped request is lowered until its bit is set: 8
// with mask 0x16 (1, 2 and 4) passes 8, 7, 6 and 5 and stops at 4. One sample is the floor and is
// not looked up, so an empty mask still gives 1.
int ChooseD3D11SwapChainSamples(int requested, uint32_t sampleCountMask)
{
    int samples = requested > kMaxSamples ? kMaxSamples : requested;
    while (samples > 1 && (sampleCountMask & (1u << samples)) == 0)
        --samples;
    return samples < 1 ? 1 : samples;
}

// A successful call is not enough, because an unsupported count is reported as success with 0
// quality levels. Without a device the result is 2, just the bit of one sample.
uint32_t GetD3D11SampleCountMask(ID3D11Device* device, DXGI_FORMAT format)
{
    uint32_t mask = 1u << 1;
    for (UINT samples = 2; device != nullptr && samples <= kMaxSamples; ++samples)
    {
        UINT quality = 0;
        if (SUCCEEDED(device->CheckMultisampleQualityLevels(format, samples, &quality)) && quality > 0)
            mask |= 1u << samples;
    }
    return mask;
}

bool SetupD3D11SwapChainOnX11(void* display, unsigned long window, const D3D11SwapChainRequest& request,
                              int* colorBytes, int* frontBytes, int* depthBytes, int* outSamples)
{
    ReleaseBackBufferSurfaces();
    for (int* bytes : {colorBytes, frontBytes, depthBytes})
        if (bytes != nullptr)
            *bytes = 4;
    // Stays 0 on every failure; the real count is written only at the end.
    if (outSamples != nullptr)
        *outSamples = 0;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
    {
        printf_console("d3d11: no device for the swap chain.\n");
        return false;
    }
    if (request.stereo)
    {
        printf_console("d3d11: stereo swap chains are not available.\n");
        return false;
    }
    const DXGI_FORMAT format = request.linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    const int samples = ChooseD3D11SwapChainSamples(request.samples, GetD3D11SampleCountMask(device, format));
    // The engine renders at the render size; the presentation stretches it
    // to the window.
    const int width = request.renderWidth > 0 ? request.renderWidth : request.width;
    const int height = request.renderHeight > 0 ? request.renderHeight : request.height;
    if (width <= 0 || height <= 0)
    {
        printf_console("d3d11: no swap chain of %dx%d.\n", width, height);
        return false;
    }
    // ResizeBuffers cannot change the sample count, so a different count needs a new chain. The
    // sync interval is merely an argument of Present and needs none.
    if (gState.chain != nullptr && (gState.samples != samples || gState.format != format || gState.lost))
        ReleaseChain();
    gState.syncInterval = request.syncInterval;
    gState.format = format;
    gState.eyes = 1;
    if (gState.chain != nullptr)
    {
        // Reset in place.
        HRESULT hr = gState.chain->SetFullscreenState(request.fullscreen ? TRUE : FALSE,
                                                      request.fullscreen ? GetD3D11FullscreenOutput() : nullptr);
        if (SUCCEEDED(hr))
            hr = gState.chain->ResizeBuffers(1, UINT(width), UINT(height), format, kAllowModeSwitch);
        if (FAILED(hr))
        {
            Failed("swap chain reset", hr);
            ReleaseChain();
            return false;
        }
    }
    else
    {
        gState.lost = false;
        DXGI_SWAP_CHAIN_DESC1 desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.Width = UINT(width);
        desc.Height = UINT(height);
        desc.Format = format;
        desc.SampleDesc.Count = UINT(samples);
        desc.BufferUsage = 0x20 | 0x10; // render target output, shader input
        desc.BufferCount = 1;
        desc.Flags = kAllowModeSwitch;
        const HRESULT hr = CreateD3D11LayerSwapChainForWindow(device, display, window, &desc, &gState.chain);
        if (FAILED(hr))
            return Failed("CreateSwapChainForHwnd", hr);
        // Recorded only once the chain exists, so a failed creation leaves -1 behind.
        gState.samples = samples;
        if (request.fullscreen)
        {
            const HRESULT full = gState.chain->SetFullscreenState(TRUE, GetD3D11FullscreenOutput());
            if (FAILED(full))
            {
                Failed("SetFullscreenState", full);
                ReleaseChain();
                return false;
            }
        }
    }
    // A failure may leave some of the views made; ReleaseChain drops those along with the chain.
    if (!SetupBackBufferSurfaces())
    {
        ReleaseChain();
        return false;
    }
    if (outSamples != nullptr)
        *outSamples = samples;
    return true;
}

// Keeps the chain's format, sample count and sync interval. A size of 0 or less is refused before
// any surface is touched; a later failure releases the chain, so a new set-up is needed.
bool ResizeD3D11SwapChain(int width, int height)
{
    if (gState.chain == nullptr || width <= 0 || height <= 0)
        return false;
    ReleaseBackBufferSurfaces();
    const HRESULT hr = gState.chain->ResizeBuffers(1, UINT(width), UINT(height), gState.format, kAllowModeSwitch);
    if (FAILED(hr))
    {
        Failed("ResizeBuffers", hr);
        ReleaseChain();
        return false;
    }
    if (!SetupBackBufferSurfaces())
    {
        ReleaseChain();
        return false;
    }
    return true;
}

// A paced frame is shown with interval 0 and skips the frame queue. Once a present has reported
// device removal, later calls stop at the first test until a new set-up.
bool PresentD3D11SwapChain(bool paced, int maxQueuedFrames)
{
    if (gState.chain == nullptr || gState.lost)
        return false;
    const HRESULT hr = gState.chain->Present(paced ? 0 : UINT(gState.syncInterval), 0);
    if (FAILED(hr))
        return Failed("swapchain present", hr);
    if (!paced)
        gFrames.PushFrame(GetD3D11Device(), GetD3D11Context(), maxQueuedFrames);
    return true;
}

bool IsD3D11SwapChainStateValid()
{
    return gState.chain != nullptr && !gState.lost;
}

// The objects are released before the state is overwritten, since plain assignment would lose the
// pointers without releasing them.
void ReleaseD3D11SwapChain()
{
    ReleaseChain();
    gFrames.ReleaseAll();
    gState = SwapChainState();
}

// This and the back buffer getters below lend their pointers without adding a reference; the next
// set-up, resize or release can make them invalid.
ID3D11LayerSwapChain* GetD3D11SwapChain()
{
    return gState.chain;
}
int GetD3D11SyncInterval()
{
    return gState.syncInterval;
}
int GetD3D11SwapChainSampleCount()
{
    return gState.samples;
}
int GetD3D11EyeCount()
{
    return gState.eyes;
}
DXGI_FORMAT GetD3D11SwapChainFormat()
{
    return gState.format;
}
ID3D11Texture2D* GetD3D11BackBufferTexture()
{
    return gState.buffer;
}
// Key 0 is the view in the chain's format, 8 the plain UNORM one; other keys give null.
ID3D11RenderTargetView* GetD3D11BackBufferView(int key)
{
    return key == 0 ? gState.view : key == 8 ? gState.linearView : nullptr;
}
ID3D11ShaderResourceView* GetD3D11BackBufferShaderView()
{
    return gState.shaderView;
}
ID3D11DepthStencilView* GetD3D11BackBufferDepthView()
{
    return gState.depthView;
}

void RestoreD3D11BackBufferTargets()
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context != nullptr && gState.view != nullptr)
        context->OMSetRenderTargets(1, &gState.view, gState.depthView);
}

// Puts an event query after the frame's commands, then waits until at most maxQueuedFrames queries
// are pending. With a limit of 1 the second frame waits for the first, with 0 each frame waits for
// itself, and a negative limit turns the queue off.
void D3D11FrameQueue::PushFrame(ID3D11Device* device, ID3D11DeviceContext* context, int maxQueuedFrames)
{
    if (maxQueuedFrames < 0 || device == nullptr || context == nullptr)
        return;
    D3D11_QUERY_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Query = D3D11_QUERY_EVENT;
    ID3D11Query* query = nullptr;
    if (SUCCEEDED(device->CreateQuery(&desc, &query)) && query != nullptr)
    {
        ++m_Issued;
        context->End(query);
        m_Queries.push_back(query);
    }
    while (m_Queries.size() > size_t(maxQueuedFrames))
        WaitOldest(context);
}

// Sleeps a millisecond between polls and gives up after 1000, so a hung GPU does not block the
// loop forever. Flags of 0 let GetData flush the commands, without which the query might never
// finish. The query is removed whatever the outcome, so the loop in PushFrame always ends.
void D3D11FrameQueue::WaitOldest(ID3D11DeviceContext* context)
{
    if (m_Queries.empty())
        return;
    ID3D11Query* oldest = m_Queries.front();
    for (int poll = 0; poll < 1000 && context->GetData(oldest, nullptr, 0, 0) == S_FALSE; ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    oldest->Release();
    m_Queries.pop_front();
}

void D3D11FrameQueue::ReleaseAll()
{
    for (ID3D11Query* query : m_Queries)
        query->Release();
    m_Queries.clear();
}

D3D11FrameQueue& GetD3D11FrameQueue()
{
    return gFrames;
}

// Two sizes come in: the window's, and width x height as the render size, which sets the buffer
// size when positive.
bool SetupD3D11SwapChainForX11Mode(void* display, unsigned long window, int windowWidth, int windowHeight, int width,
                                   int height, int refreshRate, bool fullscreen, bool stereo, bool linear,
                                   int syncInterval, int antiAliasing, int* colorBytes, int* frontBytes,
                                   int* depthBytes, int* samples)
{
    D3D11SwapChainRequest request;
    request.width = windowWidth;
    request.height = windowHeight;
    request.renderWidth = width;
    request.renderHeight = height;
    request.refreshRate = refreshRate;
    request.fullscreen = fullscreen;
    request.stereo = stereo;
    request.linear = linear;
    request.syncInterval = syncInterval;
    request.samples = antiAliasing;
    return SetupD3D11SwapChainOnX11(display, window, request, colorBytes, frontBytes, depthBytes, samples);
}

bool ResizeD3D11SwapChainToSize(int width, int height)
{
    return ResizeD3D11SwapChain(width, height);
}
