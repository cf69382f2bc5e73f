/*
 * Owns the one swap chain of the Direct3D 11 layer, with the colour and depth surfaces the engine
 * renders into. Set-up chooses size, format and sample count, creates the chain or resets it in
 * place, and builds the surfaces; a resize rebuilds them. If render and window sizes differ, the
 * engine draws into an intermediate that is put into a letterbox rectangle of the chain's buffer
 * before presenting. A queue of event queries limits the frames waiting on the GPU. Everything
 * works on the shared gState, and surfaces must be released before the chain's buffers are
 * resized.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InternalBlit.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChainX11.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
constexpr UINT kAllowModeSwitch = 2; // DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH
// Caps the choice and the device query alike, so the bits of a sample count mask run from 1 to 8.
constexpr int kMaxSamples = 8;

struct SwapChainState
{
    ID3D11LayerSwapChain* chain = nullptr;
    int syncInterval = 0;
    // The sample count of the chain itself, which is 1 with an intermediate; backBufferSamples
    // holds what the engine renders with.
    int samples = -1; // -1: the first set-up always creates
    int eyes = 1;
    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    // Set by Failed when the device is gone. Presenting then stops until a set-up creates a new
    // chain, which clears the flag.
    bool lost = false;
    // The engine renders at the render size into an intermediate when it
    // differs from the window's (scaled); the intermediate is drawn into
    // the letterbox rectangle of the swap-chain buffer at present time.
    int windowWidth = 0, windowHeight = 0;
    int renderWidth = 0, renderHeight = 0;
    int backBufferSamples = 1;
    bool scaled = false;
    // Set-up gives this the same value as `scaled`. It decides whether `buffer` is the chain's own
    // buffer or a separate texture.
    bool intermediate = false;
    // The back-buffer colour surface: the swap-chain buffer, or the
    // intermediate.
    ID3D11Texture2D* buffer = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    // May be null while `view` is valid, because a failed linear view is not treated as an error.
    ID3D11RenderTargetView* linearView = nullptr;
    ID3D11ShaderResourceView* shaderView = nullptr;
    // Has the size and sample count of `buffer`, since the two are bound together.
    ID3D11Texture2D* depth = nullptr;
    ID3D11DepthStencilView* depthView = nullptr;
    // With an intermediate: the swap-chain surface (its buffer and views)
    // and, for a multisampled intermediate, the single-sample scale surface
    // it is resolved into first.
    ID3D11Texture2D* chainBuffer = nullptr;
    ID3D11RenderTargetView* chainView = nullptr;
    ID3D11RenderTargetView* chainLinearView = nullptr;
    ID3D11Texture2D* scale = nullptr;
    ID3D11ShaderResourceView* scaleView = nullptr;
};
SwapChainState gState;
D3D11FrameQueue gFrames;

// Nulling the pointer lets the release functions run repeatedly, or on a set-up that stopped half
// way, without releasing an object twice.
template <typename T> void ReleaseOne(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Has to run before ResizeBuffers, which fails while references to the chain's buffers remain. The
// targets are unbound first because the context holds references too; the views go as well, since
// a view keeps its texture alive.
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
    ReleaseOne(gState.chainView);
    ReleaseOne(gState.chainLinearView);
    ReleaseOne(gState.chainBuffer);
    ReleaseOne(gState.scaleView);
    ReleaseOne(gState.scale);
}

void ReleaseChain()
{
    ReleaseBackBufferSurfaces();
    if (gState.chain != nullptr)
    {
        // DXGI does not allow a swap chain to be released while it is full screen, so it is put
        // back into a window first.
        gState.chain->SetFullscreenState(FALSE, nullptr);
        ReleaseOne(gState.chain);
    }
    // No real sample count equals -1, so this marks that there is no chain. Sizes, format and
    // `lost` keep their values.
    gState.samples = -1;
}

// Returns false in every case so that callers can log and leave in one statement. It releases
// nothing; cleaning up is left to the functions that own the chain.
bool Failed(const char* what, HRESULT hr)
{
    printf_console("d3d11: %s failed (%x).\n", what, unsigned(hr));
    if (hr == DXGI_ERROR_DEVICE_REMOVED_VK)
        gState.lost = true;
    return false;
}

// A 2D texture of the swap chain's family: typeless, so that views in the
// linear and the sRGB format can both be made.
ID3D11Texture2D* CreateSurfaceTexture(int width, int height, int samples, UINT bind, const char* name)
{
    D3D11_TEXTURE2D_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    // Being typeless, the texture has no format of its own for a view to fall back on, so the
    // views and the resolve have to name one.
    desc.Format = DXGI_FORMAT_R8G8B8A8_TYPELESS;
    desc.SampleDesc.Count = UINT(samples);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bind;
    ID3D11Texture2D* texture = nullptr;
    const HRESULT hr = GetD3D11Device()->CreateTexture2D(&desc, nullptr, &texture);
    if (FAILED(hr) || texture == nullptr)
    {
        Failed("CreateTexture2D", hr);
        return nullptr;
    }
    char label[64];
    std::snprintf(label, sizeof(label), "%s-%dx%d", name, width, height);
    SetD3D11DebugName(texture, label);
    return texture;
}

// The two render-target views of a colour surface: key 0 in the swap-chain
// format, key 8 always linear (null when the texture cannot have it).
bool CreateTargetViews(ID3D11Texture2D* texture, bool multisampled, ID3D11RenderTargetView** view,
                       ID3D11RenderTargetView** linearView, int width, int height)
{
    ID3D11Device* device = GetD3D11Device();
    D3D11_RENDER_TARGET_VIEW_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    // The view dimension must match the texture: a multisampled texture cannot be viewed as a
    // plain 2D one.
    desc.ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    // With a linear request this is the sRGB format, so the hardware encodes on writing through
    // this view, while the second view below writes values as they are.
    desc.Format = gState.format;
    HRESULT hr = device->CreateRenderTargetView(texture, &desc, view);
    if (FAILED(hr))
        return Failed("CreateRenderTargetView", hr);
    char label[64];
    std::snprintf(label, sizeof(label), "SwapChain-BackBuffer-RTV-%dx%d", width, height);
    SetD3D11DebugName(*view, label);
    // A linear view of an sRGB swap-chain buffer (not typeless) is refused:
    // that key stays empty, as a failed view leaves its entry.
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    if (FAILED(hr = device->CreateRenderTargetView(texture, &desc, linearView)))
    {
        // Logged directly and not through Failed, so this failure does not mark the chain as lost.
        printf_console("d3d11: no linear view of the %dx%d back buffer (%x).\n", width, height, unsigned(hr));
        *linearView = nullptr;
        return true;
    }
    std::snprintf(label, sizeof(label), "SwapChain-BackBuffer-RTVSec-%dx%d", width, height);
    SetD3D11DebugName(*linearView, label);
    return true;
}

bool CreateShaderView(ID3D11Texture2D* texture, bool multisampled, ID3D11ShaderResourceView** view, int width,
                      int height)
{
    D3D11_SHADER_RESOURCE_VIEW_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Format = gState.format;
    desc.ViewDimension = multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
    // Read for the plain 2D view alone. The multisampled view has no mip fields, so the value is
    // ignored there.
    desc.Texture2D.MipLevels = 1;
    const HRESULT hr = GetD3D11Device()->CreateShaderResourceView(texture, &desc, view);
    if (FAILED(hr))
        return Failed("CreateShaderResourceView", hr);
    char label[64];
    std::snprintf(label, sizeof(label), "SwapChain-BackBuffer-SRV-%dx%d", width, height);
    SetD3D11DebugName(*view, label);
    return true;
}

// The swap-chain buffer's views, the intermediate (and scale surface) when
// the engine renders at another size, the depth buffer at the back
// buffer's size, bound as targets. With an intermediate the swap-chain
// buffer is cleared to black (the letterbox bars).
bool SetupBackBufferSurfaces()
{
    ID3D11Device* device = GetD3D11Device();
    // GetBuffer hands out a reference, which is stored where ReleaseBackBufferSurfaces will find
    // it: as the chain's surface with an intermediate, as the engine's own back buffer without
    // one.
    ID3D11Texture2D** wrap = gState.intermediate ? &gState.chainBuffer : &gState.buffer;
    HRESULT hr = gState.chain->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(wrap));
    if (FAILED(hr))
        return Failed("GetBuffer", hr);
    D3D11_TEXTURE2D_DESC chainDesc;
    (*wrap)->GetDesc(&chainDesc);
    char label[64];
    std::snprintf(label, sizeof(label), "SwapChain-BackBuffer-Texture-%ux%u", chainDesc.Width, chainDesc.Height);
    SetD3D11DebugName(*wrap, label);
    // Without an intermediate the size and sample count are read back from the chain's real
    // buffer, so the depth buffer matches it whatever size was asked for.
    const int width = gState.intermediate ? gState.renderWidth : int(chainDesc.Width);
    const int height = gState.intermediate ? gState.renderHeight : int(chainDesc.Height);
    const int samples = gState.intermediate ? gState.backBufferSamples : int(chainDesc.SampleDesc.Count);
    const bool multisampled = samples > 1;
    if (gState.intermediate)
    {
        if (!CreateTargetViews(gState.chainBuffer, chainDesc.SampleDesc.Count > 1, &gState.chainView,
                               &gState.chainLinearView, int(chainDesc.Width), int(chainDesc.Height)))
            return false;
        gState.buffer =
            CreateSurfaceTexture(width, height, samples, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                 "SwapChain-Intermediate-Texture");
        if (gState.buffer == nullptr)
            return false;
        // The blit samples an ordinary texture, so a multisampled intermediate needs a one-sample
        // copy of the same size to be resolved into.
        if (gState.scaled && multisampled)
        {
            gState.scale = CreateSurfaceTexture(width, height, 1, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                                "SwapChain-Scale-Texture");
            if (gState.scale == nullptr || !CreateShaderView(gState.scale, false, &gState.scaleView, width, height))
                return false;
        }
    }
    if (!CreateTargetViews(gState.buffer, multisampled, &gState.view, &gState.linearView, width, height) ||
        !CreateShaderView(gState.buffer, multisampled, &gState.shaderView, width, height))
        return false;
    D3D11_TEXTURE2D_DESC depth;
    std::memset(&depth, 0, sizeof(depth));
    depth.Width = UINT(width);
    depth.Height = UINT(height);
    depth.MipLevels = 1;
    depth.ArraySize = 1;
    depth.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    // Colour and depth targets that are bound together must have equal sample counts.
    depth.SampleDesc.Count = UINT(samples);
    depth.Usage = D3D11_USAGE_DEFAULT;
    depth.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (FAILED(hr = device->CreateTexture2D(&depth, nullptr, &gState.depth)))
        return Failed("CreateTexture2D (depth)", hr);
    if (FAILED(hr = device->CreateDepthStencilView(gState.depth, nullptr, &gState.depthView)))
        return Failed("CreateDepthStencilView", hr);
    if (gState.intermediate)
    {
        // Done here and not at each present: drawing the intermediate covers just the letterbox
        // rectangle, so the bars keep this clear.
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GetD3D11Context()->ClearRenderTargetView(gState.chainView, black);
    }
    RestoreD3D11BackBufferTargets();
    return true;
}
} // namespace

// Bit n of the mask stands for n samples. With 2 and 4 supported the mask is 0x16, so a request
// for 6 steps down over 6 and 5 to 4, and one for 16 is first cut to 8 and also ends at 4. Zero
// and negative requests give 1.
int ChooseD3D11SwapChainSamples(int requested, uint32_t sampleCountMask)
{
    int samples = requested > kMaxSamples ? kMaxSamples : requested;
    while (samples > 1 && (sampleCountMask & (1u << samples)) == 0)
        --samples;
    return samples < 1 ? 1 : samples;
}

uint32_t GetD3D11SampleCountMask(ID3D11Device* device, DXGI_FORMAT format)
{
    // One sample counts as supported without asking, so the result is usable even with a null
    // device. A device offering 2, 4 and 8 gives 0x116.
    uint32_t mask = 1u << 1;
    for (UINT samples = 2; device != nullptr && samples <= kMaxSamples; ++samples)
    {
        UINT quality = 0;
        // The query can succeed and still report zero quality levels, which means the sample count
        // is not supported for this format.
        if (SUCCEEDED(device->CheckMultisampleQualityLevels(format, samples, &quality)) && quality > 0)
            mask |= 1u << samples;
    }
    return mask;
}

bool SetupD3D11SwapChainOnX11(void* display, unsigned long window, const D3D11SwapChainRequest& request,
                              int* colorBytes, int* frontBytes, int* depthBytes, int* outSamples)
{
    // Comes first because the reset further down resizes the chain's buffers, which needs every
    // reference to them gone.
    ReleaseBackBufferSurfaces();
    // Four bytes fit both the R8G8B8A8 colour formats and the D24S8 depth format. The callers may
    // pass null for results they do not want.
    for (int* bytes : {colorBytes, frontBytes, depthBytes})
        if (bytes != nullptr)
            *bytes = 4;
    // Stays 0 on each failing path; the real count is written at the very end.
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
    // The swap chain has the window's size; the engine renders at the
    // render size (either given alone stands for both).
    const int renderWidth = request.renderWidth > 0 ? request.renderWidth : request.width;
    const int renderHeight = request.renderHeight > 0 ? request.renderHeight : request.height;
    const int width = request.width > 0 ? request.width : renderWidth;
    const int height = request.height > 0 ? request.height : renderHeight;
    if (width <= 0 || height <= 0 || renderWidth <= 0 || renderHeight <= 0)
    {
        printf_console("d3d11: no swap chain of %dx%d rendering at %dx%d.\n", width, height, renderWidth, renderHeight);
        return false;
    }
    // Stereo is refused above, so only a scaled back buffer needs the
    // intermediate; the swap chain then has one sample.
    const bool scaled = width != renderWidth || height != renderHeight;
    const bool intermediate = scaled;
    const int chainSamples = intermediate ? 1 : samples;
    // ResizeBuffers cannot change the sample count, and a lost chain cannot be used again, so
    // these cases start afresh. A change of size, refresh rate or full screen keeps the chain.
    if (gState.chain != nullptr && (gState.samples != chainSamples || gState.format != format || gState.lost))
        ReleaseChain();
    // Stored before the chain is touched, because SetupBackBufferSurfaces takes the format, sizes
    // and flags from here.
    gState.syncInterval = request.syncInterval;
    gState.format = format;
    gState.eyes = 1;
    gState.windowWidth = width;
    gState.windowHeight = height;
    gState.renderWidth = renderWidth;
    gState.renderHeight = renderHeight;
    gState.backBufferSamples = samples;
    gState.scaled = scaled;
    gState.intermediate = intermediate;
    if (gState.chain != nullptr)
    {
        // Reset in place: the target takes the mode (the window its size),
        // full screen is entered or left, a full-screen target takes the
        // mode again with the refresh rate left to the output, then the
        // buffers take the size.
        DXGI_MODE_DESC mode;
        std::memset(&mode, 0, sizeof(mode));
        mode.Width = UINT(width);
        mode.Height = UINT(height);
        // A rate as a fraction over 1. Zero or a negative request becomes 0, which leaves the
        // choice to the output.
        mode.RefreshRate = {UINT(request.refreshRate > 0 ? request.refreshRate : 0), 1};
        mode.Format = format;
        HRESULT hr = gState.chain->ResizeTarget(&mode);
        // From here a step runs just when those before it succeeded, so `hr` ends up with the
        // first failure.
        if (SUCCEEDED(hr))
            hr = gState.chain->SetFullscreenState(request.fullscreen ? TRUE : FALSE,
                                                  request.fullscreen ? GetD3D11FullscreenOutput() : nullptr);
        if (SUCCEEDED(hr) && request.fullscreen)
        {
            mode.RefreshRate = {0, 0};
            hr = gState.chain->ResizeTarget(&mode);
        }
        // The flag has to be given again: the flags passed here replace the ones the chain was
        // created with.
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
        // Releasing a lost chain leaves the flag set, so it is cleared here, before the new chain
        // can be presented.
        gState.lost = false;
        DXGI_SWAP_CHAIN_DESC1 desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.Width = UINT(width);
        desc.Height = UINT(height);
        desc.Format = format;
        desc.SampleDesc.Count = UINT(chainSamples);
        desc.BufferUsage = 0x20 | 0x10; // render target output, shader input
        desc.BufferCount = 1;
        desc.Flags = kAllowModeSwitch;
        const HRESULT hr = CreateD3D11LayerSwapChainForWindow(device, display, window, &desc, &gState.chain);
        if (FAILED(hr))
            return Failed("CreateSwapChainForHwnd", hr);
        // Recorded after creation has succeeded, so the next set-up compares its request with a
        // chain that exists.
        gState.samples = chainSamples;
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
    if (!SetupBackBufferSurfaces())
    {
        // IsD3D11SwapChainStateValid looks at the chain and not at the surfaces, so a chain with
        // incomplete surfaces must not be left behind.
        ReleaseChain();
        return false;
    }
    if (outSamples != nullptr)
        *outSamples = samples;
    return true;
}

// Changes just the buffer size and keeps the format, sample count and full-screen state. It fails
// without a chain or with a size that is not positive, and then changes nothing; a later failure
// releases the chain.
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
    // The window's buffer takes the new size; an intermediate keeps the
    // render size and is drawn into the new buffer.
    gState.windowWidth = width;
    gState.windowHeight = height;
    // Without scaling the render size follows the window: 800x600 resized to 1024x768 also renders
    // at 1024x768. `scaled` and `intermediate` stay as set-up chose them, even if the window now
    // reaches the render size.
    if (!gState.intermediate)
    {
        gState.renderWidth = width;
        gState.renderHeight = height;
    }
    if (!SetupBackBufferSurfaces())
    {
        ReleaseChain();
        return false;
    }
    return true;
}

// Fits the render picture into the window without changing its shape. For example a 1920x1200
// window and a 1280x720 picture give k = 1.6 / 1.778 = 0.9, a picture 1080 high and a drop of 120,
// so y is 60 and the height 1080.
D3D11PresentRect ComputeD3D11LetterboxRect(int windowWidth, int windowHeight, int renderWidth, int renderHeight)
{
    D3D11PresentRect rect = {0, 0, windowWidth, windowHeight};
    // A size that is zero or negative would divide by zero or give a meaningless ratio, so the
    // whole window is returned.
    if (windowWidth <= 0 || windowHeight <= 0 || renderWidth <= 0 || renderHeight <= 0)
        return rect;
    // The screen manager's rule: k compares the aspect ratios; the longer
    // side loses the rounded drop, half of it on each edge.
    const float k = (float(windowWidth) / float(windowHeight)) / (float(renderWidth) / float(renderHeight));
    auto round = [](float x) { return int(x + 0.5f); };
    if (k < 1.0f)
    {
        const int drop = windowHeight - round(float(windowHeight) * k);
        rect.y = drop / 2;
        // The halved drop is doubled again to keep both bars equal when the drop is odd: a drop of
        // 5 makes two bars of 2 and leaves the picture one pixel taller.
        rect.height = windowHeight - 2 * (drop / 2);
    }
    else if (k > 1.0f)
    {
        // The window is wider than the picture: 2560x1080 showing 1920x1080 gives k of about
        // 1.333, a drop of 640, x = 320 and a width of 1920.
        const int drop = windowWidth - round(float(windowWidth) / k);
        rect.x = drop / 2;
        rect.width = windowWidth - 2 * (drop / 2);
    }
    return rect;
}

bool DrawD3D11IntermediateIntoSwapChain(const D3D11PresentRect& letterbox, D3D11BlitHost* host)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    // False here means there was nothing to draw, as when the engine renders straight into the
    // chain's buffer.
    if (!gState.intermediate || gState.chainView == nullptr || context == nullptr)
        return false;
    ID3D11ShaderResourceView* from = gState.shaderView;
    if (gState.backBufferSamples > 1)
    {
        // Resolved into the scale surface first (without stereo the
        // intermediate is always a scaled one).
        context->ResolveSubresource(gState.scale, 0, gState.buffer, 0, gState.format);
        from = gState.scaleView;
    }
    // Goes in as the capacity of the array and comes back as the number of viewports set, which is
    // the count restored at the end.
    UINT viewportCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    context->RSGetViewports(&viewportCount, viewports);
    // Also takes the intermediate off the output stage: Direct3D does not let a texture be read by
    // a shader while it is bound as a render target.
    context->OMSetRenderTargets(1, &gState.chainView, nullptr);
    // An empty rectangle from the caller means the letterbox is worked out here from the current
    // window and render sizes.
    const D3D11PresentRect rect = letterbox.width > 0 && letterbox.height > 0
                                      ? letterbox
                                      : ComputeD3D11LetterboxRect(gState.windowWidth, gState.windowHeight,
                                                                  gState.renderWidth, gState.renderHeight);
    const D3D11_VIEWPORT box = {float(rect.x), float(rect.y), float(rect.width), float(rect.height), 0.0f, 1.0f};
    context->RSSetViewports(1, &box);
    // The intermediate's top row at the top of the rectangle, filtered.
    const bool drew = BlitQuadD3D11(0.0f, 1.0f, 1.0f, 0.0f, from, host, kD3D11BlitBilinear);
    // Binds the engine's back buffer and depth again, whatever was bound before the call, and does
    // so whether or not the blit drew. The viewports go back to exactly what they were.
    RestoreD3D11BackBufferTargets();
    context->RSSetViewports(viewportCount, viewports);
    return drew;
}

bool PresentD3D11Frame(bool drawIntermediate, const D3D11PresentRect& letterbox, bool paced, int maxQueuedFrames,
                       D3D11BlitHost* host)
{
    // The result is not looked at: the frame is presented even when there was no intermediate to
    // draw.
    if (drawIntermediate)
        DrawD3D11IntermediateIntoSwapChain(letterbox, host);
    return PresentD3D11SwapChain(paced, maxQueuedFrames);
}

// With `paced` set the frame goes out at interval 0 and is not put in the frame queue, so neither
// vertical sync nor the queue holds the caller back. Otherwise the stored interval applies and the
// queue may wait for older frames.
bool PresentD3D11SwapChain(bool paced, int maxQueuedFrames)
{
    // A lost chain is refused until a new set-up replaces it.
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

void ReleaseD3D11SwapChain()
{
    ReleaseChain();
    gFrames.ReleaseAll();
    // Comes after the releases, since overwriting the state first would drop the pointers without
    // giving back their references.
    gState = SwapChainState();
}

ID3D11LayerSwapChain* GetD3D11SwapChain()
{
    return gState.chain;
}
int GetD3D11SyncInterval()
{
    return gState.syncInterval;
}
// The chain's own count: 1 with an intermediate and -1 without a chain, so it can differ from the
// count that set-up reports.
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
// The surface the engine renders into, which is the intermediate when there is one. Like the other
// getters here it adds no reference, and the pointer is stale after the next set-up, resize or
// release.
ID3D11Texture2D* GetD3D11BackBufferTexture()
{
    return gState.buffer;
}
ID3D11Texture2D* GetD3D11SwapChainBufferTexture()
{
    return gState.intermediate ? gState.chainBuffer : gState.buffer;
}
// Null unless the back buffer is both scaled and multisampled.
ID3D11Texture2D* GetD3D11ScaleTexture()
{
    return gState.scale;
}
bool IsD3D11BackBufferIntermediate()
{
    return gState.chain != nullptr && gState.intermediate;
}
bool IsD3D11BackBufferScaled()
{
    return gState.chain != nullptr && gState.scaled;
}
// Keys other than 0 and 8 give null, and key 8 can give null too when the linear view was refused.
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

// Does nothing before the surfaces exist, so it may be called at any stage of set-up. It leaves
// the viewports alone.
void RestoreD3D11BackBufferTargets()
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context != nullptr && gState.view != nullptr)
        context->OMSetRenderTargets(1, &gState.view, gState.depthView);
}

// Marks the end of a frame with an event query, which signals once the GPU has finished the
// commands before it, then waits until no more than maxQueuedFrames are outstanding. With a limit
// of 2 and two queued, the third push waits for the first; a limit of 0 waits for the frame just
// pushed, and a negative one turns the queue off.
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
        // Counts the queries issued so far; waiting and ReleaseAll do not lower it.
        ++m_Issued;
        context->End(query);
        m_Queries.push_back(query);
    }
    // Runs even if no query could be made, so a lowered limit still takes effect on the frames
    // already queued.
    while (m_Queries.size() > size_t(maxQueuedFrames))
        WaitOldest(context);
}

void D3D11FrameQueue::WaitOldest(ID3D11DeviceContext* context)
{
    if (m_Queries.empty())
        return;
    ID3D11Query* oldest = m_Queries.front();
    // S_FALSE means not ready yet. The flags are 0, so GetData also flushes the commands, without
    // which the event might never be reached. The wait ends after 1000 polls of at least a
    // millisecond, or on an error, so a stuck GPU cannot hang the caller.
    for (int poll = 0; poll < 1000 && context->GetData(oldest, nullptr, 0, 0) == S_FALSE; ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    oldest->Release();
    m_Queries.pop_front();
}

// Drops the queries without waiting for them, so no context is needed.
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

// Passes loose arguments on as a request. The window size becomes the size of the chain, while
// `width` and `height` are the size the engine renders at; where the two differ, set-up chooses
// the scaled path.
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

// Takes the new window size, not the render size, and has the same result and failure cases as
// ResizeD3D11SwapChain.
bool ResizeD3D11SwapChainToSize(int width, int height)
{
    return ResizeD3D11SwapChain(width, height);
}
