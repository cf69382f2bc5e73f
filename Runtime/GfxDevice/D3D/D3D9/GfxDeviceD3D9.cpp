// The Direct3D 9 device: creation, the mode's reset, the back-buffer
// surfaces, frames and presents, loss and recovery, destruction, and the
// factory's registration.
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"

#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace
{
// Set by the constructor to the newest device object and cleared by the destructor only if it
// still points at the dying one. The plug-in query, the factory and the resolution switch all find
// the device through it.
GfxDeviceD3D9* gCurrentDevice = nullptr;

// Takes the pointer by reference and nulls it after the release, so releasing the same field twice
// gives back one reference only.
template <class T> void SafeRelease(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Releases only the two COM objects. Size, sample count and flags stay in the record, which is why
// the callers set them again when a mode changes.
void ReleaseSurfaceRecord(RenderSurfaceD3D9& record)
{
    SafeRelease(record.texture);
    SafeRelease(record.surface);
}

void LogD3D9(const char* format, HRESULT hr)
{
    char message[256];
    std::snprintf(message, sizeof(message), format, GetD3D9ErrorString(hr));
    ErrorString(message);
}

// 1 for a 16-bit depth format, 2 for a 32-bit one, 0 otherwise.
int DepthKindOfFormat(D3DFORMAT format)
{
    // An unknown format is counted as 0 bits here without asking for its size, so it ends as kind
    // 0.
    const int bits = format == D3DFMT_UNKNOWN ? 0 : GetD3DFormatBits(format);
    return bits == 16 ? 1 : bits == 32 ? 2 : 0;
}

void* GetD3DObjectForPlugins()
{
    // Answers null when no device object exists, so a plug-in gets the Direct3D object only
    // between the constructor and the destructor.
    return gCurrentDevice != nullptr ? static_cast<void*>(GetD3DObject()) : nullptr;
}
} // namespace

GfxDeviceD3D9* GetCurrentD3D9Device()
{
    return gCurrentDevice;
}

// Gives back whichever of the two buffers is held and nulls both fields, so a second call does
// nothing. The destructor needs this done before it releases the device.
void GfxBufferD3D9::ReleaseDeviceBuffer()
{
    if (m_Vertex != nullptr)
        m_Vertex->Release();
    if (m_Index != nullptr)
        m_Index->Release();
    m_Vertex = nullptr;
    m_Index = nullptr;
}

// Makes no Direct3D device: it only fills the records and links them. InitializeOrResetD3DDevice
// creates the device later, so the other methods must cope with a null m_Device until then.
GfxDeviceD3D9::GfxDeviceD3D9() : GfxDeviceStub(kGfxRendererD3D9), m_Units(MakeD3D9DeviceUnits())
{
    // With 1, RunFrameQueue lets one frame's query stay pending after each present. A negative
    // value would turn the waiting off.
    m_MaxBufferedFrames = 1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_ProxyColor.colorSurface = 1;
    m_ProxyColor.backBuffer = 1;
    m_ProxyColor.samples = 1;
    m_ProxyColor.dim = kTexDim2D;
    m_ProxyDepth.backBuffer = 1;
    m_ProxyDepth.samples = 1;
    m_ProxyDepth.dim = kTexDim2D;
    m_MainColor.colorSurface = 1;
    m_RealBackBuffer.colorSurface = 1;
    m_ResolveCopy.colorSurface = 1;
    // Both handles point at members of this object, so they stay valid through every reset: a
    // reset replaces the surfaces in the main records and leaves the proxies alone.
    m_BackBufferColor = RenderSurfaceHandle(&m_ProxyColor);
    m_BackBufferDepth = RenderSurfaceHandle(&m_ProxyDepth);
    // The engine binds the proxies; the main colour and depth surfaces are
    // bound in their place.
    D3D9RenderTargetState& targets = m_Units->targets;
    targets.colorProxy = &m_ProxyColor;
    targets.depthProxy = &m_ProxyDepth;
    targets.realBackColor = &m_MainColor;
    targets.realBackDepth = &m_MainDepth;
    gCurrentDevice = this;
    SetD3D9PluginObjectQuery(&GetD3DObjectForPlugins);
    InvalidateState();
}

GfxDeviceD3D9::~GfxDeviceD3D9()
{
    // The extra displays go first, while the device they present through still exists.
    if (m_Units->displays != nullptr)
        m_Units->displays->DestroyDisplays();
    // Plug-ins hear of the shutdown while the device pointer is still usable. After a failed
    // creation the pointer is null and nothing is sent, which matches the initialize event that
    // was never sent either.
    if (m_Device != nullptr)
        NotifyPlugins(kGfxDeviceEventShutdown);
    CleanupBaseResources();
    ReleaseFrameQueue();
    DestroyDynamicGeometryBuffer();
    m_VertexDeclarations.Clear();
    // Every buffer still registered gives its Direct3D buffer back before
    // the device goes.
    ReleaseAllBuffers();
    // The targets are forgotten before their surfaces are released, so the tracked state does not
    // outlive them. The reset paths keep the same order.
    ForgetBackBufferTargets();
    ReleaseBackBufferSurfaces();
    if (m_Device != nullptr)
    {
        // The device's own bindings hold references to what is bound.
        m_Device->SetVertexShader(nullptr);
        m_Device->SetPixelShader(nullptr);
        m_Device->SetVertexDeclaration(nullptr);
        m_Device->SetIndices(nullptr);
        for (UINT stream = 0; stream < 4; ++stream)
            m_Device->SetStreamSource(stream, nullptr, 0, 0);
        m_Device->SetDepthStencilSurface(nullptr);
    }
    SafeRelease(m_Device);
    m_Window = nullptr;
    m_BlendStates.clear();
    m_DepthStates.clear();
    m_StencilStates.clear();
    m_RasterStates.clear();
    // A newer device object may have registered itself since, and its pointer must survive this
    // destructor.
    if (gCurrentDevice == this)
        gCurrentDevice = nullptr;
    SetD3D9PluginObjectQuery(nullptr);
    // Runs last, once the device made from the Direct3D object has been released.
    CleanupD3D();
}

void GfxDeviceD3D9::NotifyPlugins(int eventType)
{
    NotifyPluginsGraphicsDeviceEvent(m_Device, kGfxRendererD3D9, eventType);
}

// ---- Creation and reset ----

bool GfxDeviceD3D9::InitializeOrResetD3DDevice(HWND window, int windowWidth, int windowHeight, int width, int height,
                                               int refreshRate, bool fullscreen, int vsyncCount, int antiAliasing,
                                               int* colorBytes, int* desktopBytes, int* depthBytes, int* samples)
{
    // Written out at once by the first writeOut call, so a caller reads defined values even when
    // the method returns early. The second call replaces them with those of the chosen formats.
    int outColor = 4, outDesktop = 4, outDepth = 4, outSamples = 0;
    auto writeOut = [&]
    {
        if (colorBytes != nullptr)
            *colorBytes = outColor;
        if (desktopBytes != nullptr)
            *desktopBytes = outDesktop;
        if (depthBytes != nullptr)
            *depthBytes = outDepth;
        if (samples != nullptr)
            *samples = outSamples;
    };
    writeOut();
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    IDirect3D9* d3d = GetD3DObject();
    const D3D9Enumeration* enumeration = GetD3D9Enumeration();
    if (d3d == nullptr || enumeration == nullptr)
        return false;

    // In exclusive fullscreen the adapter reports the game's own mode, so the desktop mode is read
    // only while windowed and the earlier one is kept otherwise.
    if (m_Windowed)
    {
        D3DDISPLAYMODE mode{};
        const HRESULT hr = d3d->GetAdapterDisplayMode(GetD3D9Adapter(), &mode);
        if (FAILED(hr))
        {
            printf_console("d3d initialize: failed to get adapter display mode [%s]\n", GetD3D9ErrorString(hr));
            return false;
        }
        m_DesktopMode = mode;
    }

    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = UINT(windowWidth < 1 ? 1 : windowWidth);
    params.BackBufferHeight = UINT(windowHeight < 1 ? 1 : windowHeight);
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = fullscreen ? FALSE : TRUE;
    // SetupBackBufferSurfaces creates the depth surface itself, at the drawing size, which can
    // differ from the back buffer's. The automatic format chosen below is still used for it.
    params.EnableAutoDepthStencil = FALSE;
    params.Flags = 0;
    // Direct3D requires a refresh rate of 0 for a windowed device.
    params.FullScreen_RefreshRateInHz = fullscreen ? UINT(refreshRate) : 0;

    if (fullscreen && GetGraphicsCapsD3D9().brokenFullscreenAA)
        antiAliasing = 1;
    // A 1920x1080 window with 1280x720 drawing is scaled: the back buffer is then asked for with 1
    // sample, and the requested anti-aliasing goes to the separate main colour surface.
    const bool scaled = windowWidth != width || windowHeight != height;
    const int backBufferAA = scaled ? 1 : antiAliasing;
    D3D9PresentChoice choice;
    enumeration->FillPresentParams(width, height, m_DesktopMode.Format, !fullscreen, vsyncCount, backBufferAA, choice);
    params.BackBufferFormat = choice.backBufferFormat;
    params.AutoDepthStencilFormat = choice.autoDepthStencilFormat;
    params.PresentationInterval = choice.presentationInterval;
    params.MultiSampleType = choice.multiSampleType;
    params.MultiSampleQuality = choice.multiSampleQuality;
    m_Scaled = scaled;

    // Bits become bytes, so a 32-bit format reports 4 and a 16-bit one reports 2.
    outColor = GetD3DFormatBits(params.BackBufferFormat) / 8;
    outDesktop = GetD3DFormatBits(m_DesktopMode.Format) / 8;
    outDepth = GetD3DFormatBits(params.AutoDepthStencilFormat) / 8;
    // The enumeration's values equal their sample counts: four samples is 4 and none is 0. The
    // non-maskable type has the value 1 whatever it delivers, so its quality level is reported in
    // its place.
    outSamples = params.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE ? int(params.MultiSampleQuality)
                                                                      : int(params.MultiSampleType);
    writeOut();
    m_AutoDepthFormat = params.AutoDepthStencilFormat;
    m_ProxyColor.width = m_ProxyDepth.width = width;
    m_ProxyColor.height = m_ProxyDepth.height = height;
    m_DepthFormat = DepthKindOfFormat(params.AutoDepthStencilFormat);
    // The main thread's device owns the real one here (device creation,
    // screen switches), so the client's copy changes under no reader.
    if (IsGfxDeviceCreated() && &GetGfxDevice() != this)
        GetGfxDevice().SetBackBufferDepthFormat(m_DepthFormat);
    // Kept as a member because ResetD3DDevice repeats the reset with the same parameters when a
    // lost device comes back.
    m_PresentParams = params;

    bool lostInReset = false;
    if (m_Device != nullptr)
    {
        // Remembered because the scene must be closed before the reset, and a mode change in the
        // middle of a frame has to leave the scene open again for the drawing that follows.
        const bool hadScene = m_InScene;
        if (m_InScene)
        {
            m_Device->EndScene();
            m_InScene = false;
        }
        // A mode's reset releases what a recovery releases: Reset refuses
        // while default-pool objects (dynamic buffers, the frame queue's
        // queries) are held.
        ResetDynamicResources();
        ForgetBackBufferTargets();
        ReleaseBackBufferSurfaces();
        NotifyPlugins(kGfxDeviceEventBeforeReset);
        const HRESULT hr = m_Device->Reset(&m_PresentParams);
        // A lost device is no failure here: the new parameters are already stored, and
        // HandleInvalidState can finish the switch later. Other errors return false with the
        // back-buffer surfaces already released.
        if (FAILED(hr) && hr != D3DERR_DEVICELOST)
        {
            LogD3D9("D3D device reset failed [%s]", hr);
            return false;
        }
        if (hr == D3DERR_DEVICELOST)
        {
            m_DeviceLost = true;
            lostInReset = true;
        }
        NotifyPlugins(kGfxDeviceEventAfterReset);
        m_Windowed = params.Windowed != FALSE;
        // A lost device gets no scene. BeginFrame opens one after the recovery, since m_InScene
        // stays false.
        if (hadScene && !m_DeviceLost)
        {
            m_Device->BeginScene();
            m_InScene = true;
        }
    }
    else
    {
        UINT adapter = GetD3D9Adapter();
        D3DDEVTYPE deviceType = GetD3D9DeviceType();
        const UINT adapterCount = d3d->GetAdapterCount();
        // Only the last adapter is looked at. If its description names PerfHUD, the device is
        // created on it with the reference type, which is how that profiling tool attaches itself.
        if (adapterCount > 0)
        {
            D3DADAPTER_IDENTIFIER9 identifier{};
            if (SUCCEEDED(d3d->GetAdapterIdentifier(adapterCount - 1, 0, &identifier)))
            {
                // Ends the text inside its array, so the search below cannot run past it.
                identifier.Description[sizeof(identifier.Description) - 1] = '\0';
                if (std::strstr(identifier.Description, "PerfHUD") != nullptr)
                {
                    adapter = adapterCount - 1;
                    deviceType = D3DDEVTYPE_REF;
                }
            }
        }
        const D3DCAPS9& caps = GetGraphicsCapsD3D9().d3d;
        // Vertices are processed in hardware only if the adapter has hardware transform and
        // lighting and a high enough vertex shader version. Lacking either, the device falls back
        // to software processing.
        DWORD behavior = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) && caps.VertexShaderVersion >= 0xFFFE0101u
                             ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                             : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        // In the threaded mode more than one thread can reach the device, so Direct3D has to take
        // its own lock. The flag costs time and is left out otherwise.
        if (GetGfxThreadingMode() == kGfxThreadingModeThreaded)
            behavior |= D3DCREATE_MULTITHREADED;
        // CreateDevice may write the values it settled on into its parameters. It gets a copy, so
        // m_PresentParams keeps what was asked for.
        D3DPRESENT_PARAMETERS created = m_PresentParams;
        const HRESULT hr =
            d3d->CreateDevice(adapter, deviceType, window, behavior | D3DCREATE_FPU_PRESERVE, &created, &m_Device);
        if (FAILED(hr) || m_Device == nullptr)
        {
            m_Device = nullptr;
            printf_console("d3d: creation params: flags=%x swap=%i vsync=%x w=%i h=%i fmt=%i bbcount=%i dsformat=%i "
                           "pflags=%x\n",
                           unsigned(behavior), int(params.SwapEffect), unsigned(params.PresentationInterval),
                           int(params.BackBufferWidth), int(params.BackBufferHeight), int(params.BackBufferFormat),
                           int(params.BackBufferCount), int(params.AutoDepthStencilFormat), unsigned(params.Flags));
            printf_console("d3d: failed to create device [%s]\n", GetD3D9ErrorString(hr));
            if (deviceType == D3DDEVTYPE_REF)
            {
                printf_console("Reference Rasterizer was requested but is not available.\nPlease make sure you have "
                               "DirectX SDK installed.\n");
                AddFatalErrorDetails("REFRAST not available");
            }
            return false;
        }
        m_Windowed = params.Windowed != FALSE;
        // With a null result pointer CreateQuery only tells whether the type is supported and
        // makes no object, so nothing has to be released. Timing needs both the timestamp and its
        // frequency.
        GetGraphicsCaps().hasTimerQuery =
            m_Device->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, nullptr) != D3DERR_NOTAVAILABLE &&
            m_Device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, nullptr) != D3DERR_NOTAVAILABLE;
    }

    m_Window = window;
    // Unscaled, the main colour record is the back buffer itself. Scaled, the back buffer gets its
    // own record and the main colour is a separate target.
    RenderSurfaceD3D9& backRecord = m_Scaled ? m_RealBackBuffer : m_MainColor;
    backRecord.width = int(params.BackBufferWidth);
    backRecord.height = int(params.BackBufferHeight);
    m_MainColor.width = width;
    m_MainColor.height = height;
    m_MainColor.samples = antiAliasing;
    m_MainColor.dim = kTexDim2D;
    m_MainColor.flags = 0;
    m_MainColor.format = 0;
    // A lost device cannot give its surfaces now. ResetD3DDevice sets them up after its own
    // successful reset, from the sizes and samples stored just above.
    if (!lostInReset)
        SetupBackBufferSurfaces();
    // Clears the freshly bound main colour to 0 and stretches it over the window's back buffer, so
    // that neither starts with undefined contents.
    if (m_Scaled && m_MainColor.surface != nullptr && m_RealBackBuffer.surface != nullptr)
    {
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        m_Device->StretchRect(m_MainColor.surface, nullptr, m_RealBackBuffer.surface, nullptr, D3DTEXF_LINEAR);
    }
    return true;
}

// Drops every reference to the back-buffer surfaces, which Reset demands. It works with a null
// device and with records that are already empty, so the destructor can call it after a failed
// creation.
void GfxDeviceD3D9::ReleaseBackBufferSurfaces()
{
    if (m_Device != nullptr && m_RealBackBuffer.surface != nullptr)
    {
        // Target 0 cannot be empty: the device's own back buffer takes the
        // place of the scaled target, which would otherwise stay held.
        m_Device->SetRenderTarget(0, m_RealBackBuffer.surface);
    }
    ReleaseSurfaceRecord(m_ResolveCopy);
    ReleaseSurfaceRecord(m_MainColor);
    ReleaseSurfaceRecord(m_RealBackBuffer);
    ReleaseSurfaceRecord(m_MainDepth);
    if (m_Device != nullptr)
    {
        // The device's binding would hold the depth surface past the release.
        m_Device->SetDepthStencilSurface(nullptr);
    }
    // The tracked state must agree with the device, which has no depth surface bound after the
    // call above.
    m_Units->targets.depthSurfaceBound = false;
    m_Units->targets.boundDepthFormat = D3DFMT_UNKNOWN;
}

// Must run right after a creation or a successful reset: only then does Direct3D have its own back
// buffer bound as target 0, which is where the surface is fetched from.
void GfxDeviceD3D9::SetupBackBufferSurfaces()
{
    RenderSurfaceD3D9& backRecord = m_Scaled ? m_RealBackBuffer : m_MainColor;
    // GetRenderTarget adds a reference, which ReleaseBackBufferSurfaces gives back.
    m_Device->GetRenderTarget(0, &backRecord.surface);
    if (m_Scaled)
    {
        const D3DMULTISAMPLE_TYPE type = FindSupportedMultiSampleType(D3DFMT_A8R8G8B8, m_MainColor.samples);
        HRESULT hr = m_Device->CreateRenderTarget(UINT(m_MainColor.width), UINT(m_MainColor.height), D3DFMT_A8R8G8B8,
                                                  type, 0, FALSE, &m_MainColor.surface, nullptr);
        if (FAILED(hr))
        {
            m_MainColor.surface = nullptr;
            LogD3D9("RenderTexture creation error: CreateRenderTarget failed [%s]", hr);
        }
        // Only a multisampled main colour needs a single-sample copy to resolve into before
        // scaling. If the copy cannot be made, BlitScaledBackBuffer stretches straight from the
        // main colour.
        if (m_MainColor.surface != nullptr && m_MainColor.samples > 1)
        {
            m_ResolveCopy.width = m_MainColor.width;
            m_ResolveCopy.height = m_MainColor.height;
            m_ResolveCopy.samples = 1;
            hr = m_Device->CreateRenderTarget(UINT(m_MainColor.width), UINT(m_MainColor.height), D3DFMT_A8R8G8B8,
                                              D3DMULTISAMPLE_NONE, 0, FALSE, &m_ResolveCopy.surface, nullptr);
            if (FAILED(hr))
                m_ResolveCopy.surface = nullptr;
        }
    }
    if (m_MainColor.surface == nullptr)
    {
        ErrorString("Failed to create D3D backbuffer");
        return;
    }
    // Direct3D wants the depth surface to match the colour surface's multisampling, so type and
    // quality are read from the surface actually obtained and not from the request.
    D3DSURFACE_DESC desc{};
    m_MainColor.surface->GetDesc(&desc);
    IDirect3DSurface9* depth = nullptr;
    const HRESULT hr =
        m_Device->CreateDepthStencilSurface(UINT(m_MainColor.width), UINT(m_MainColor.height), m_AutoDepthFormat,
                                            desc.MultiSampleType, desc.MultiSampleQuality, TRUE, &depth, nullptr);
    // On failure the main depth record keeps a null surface, and the setup goes on with colour
    // alone.
    if (SUCCEEDED(hr) && depth != nullptr)
    {
        m_MainDepth.surface = depth;
        m_MainDepth.format = 1;
        m_MainDepth.width = m_MainColor.width;
        m_MainDepth.height = m_MainColor.height;
    }
    m_RealBackBuffer.backBuffer = 1;
    m_MainColor.backBuffer = 1;
    m_MainDepth.backBuffer = 1;
    BindBackBuffer();
    // A device made without an automatic depth surface starts with depth testing off. The cached
    // value is set along with it, so that the cache tells the truth.
    m_Device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_RenderStates[D3DRS_ZENABLE] = TRUE;
}

void GfxDeviceD3D9::BindBackBuffer()
{
    RenderSurfaceD3D9* colors[] = {&m_MainColor};
    // The rebind is forced because the surfaces may have been replaced behind records whose
    // addresses are unchanged.
    BindTargets(colors, 1, &m_MainDepth, 0, -1, kD3D9TargetsForceRebind);
}

// ---- Frames and presents ----

void GfxDeviceD3D9::BeginFrame()
{
    // Set even when the device is lost, so frame tracking goes on while no scene is opened.
    m_InsideFrame = true;
    if (m_DeviceLost || m_Device == nullptr)
        return;
    // Scenes do not nest in Direct3D, and a mode's reset may already have reopened one.
    if (!m_InScene)
    {
        m_Device->BeginScene();
        m_InScene = true;
    }
}

void GfxDeviceD3D9::EndFrame()
{
    m_InsideFrame = false;
    if (m_InScene && m_Device != nullptr)
    {
        m_Device->EndScene();
        m_InScene = false;
    }
}

// Stretches the main colour onto the real back buffer. It returns quietly if either surface is
// missing, as after a failed setup.
void GfxDeviceD3D9::BlitScaledBackBuffer()
{
    if (m_MainColor.surface == nullptr || m_RealBackBuffer.surface == nullptr)
        return;
    IDirect3DSurface9* source = m_MainColor.surface;
    if (m_MainColor.samples > 1 && m_ResolveCopy.surface != nullptr)
    {
        // Both surfaces have the same size, so this step only resolves the samples. Scaling and
        // filtering are left to the last stretch.
        m_Device->StretchRect(m_MainColor.surface, nullptr, m_ResolveCopy.surface, nullptr, D3DTEXF_POINT);
        source = m_ResolveCopy.surface;
    }
    RECT destination = {0, 0, m_RealBackBuffer.width, m_RealBackBuffer.height};
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        int x = 0, y = 0, w = 0, h = 0;
        screen->GetGameViewRect(x, y, w, h);
        // A RECT holds edges, not sizes: a view at x 240, y 0 of 1440x1080 becomes {240, 0, 1680,
        // 1080}. An empty view keeps the whole back buffer as the destination.
        if (w > 0 && h > 0)
            destination = {x, y, x + w, y + h};
    }
    m_Device->StretchRect(source, nullptr, m_RealBackBuffer.surface, &destination, D3DTEXF_LINEAR);
}

void GfxDeviceD3D9::PresentBuffers()
{
    if (m_DeviceLost || m_Device == nullptr)
        return;
    if (m_Units->displays != nullptr)
        m_Units->displays->PresentDisplays();
    // Read again so that a loss noted during the displays' presents stops the main one.
    if (m_DeviceLost)
        return;
    if (m_Scaled)
        BlitScaledBackBuffer();
    const HRESULT hr = m_Device->Present(nullptr, nullptr, nullptr, nullptr);
    RunFrameQueue();
    // The loss is only recorded here. Later frames and presents do nothing until
    // HandleInvalidState has recovered the device.
    if (hr == D3DERR_DEVICELOST || hr == D3DERR_DRIVERINTERNALERROR)
        m_DeviceLost = true;
}

// Keeps the processor from running too far ahead of the graphics card. Each present adds an event
// query, and the oldest ones are waited for until at most m_MaxBufferedFrames remain. With 1, the
// call after frame 5 waits for frame 4; with 0 it waits for frame 5 itself.
void GfxDeviceD3D9::RunFrameQueue()
{
    if (m_MaxBufferedFrames < 0 || m_Device == nullptr)
        return;
    IDirect3DQuery9* query = nullptr;
    if (SUCCEEDED(m_Device->CreateQuery(D3DQUERYTYPE_EVENT, &query)) && query != nullptr)
    {
        if (SUCCEEDED(query->Issue(D3DISSUE_END)))
            m_FrameQueue.push_back(query);
        else
            query->Release();
    }
    while (m_FrameQueue.size() > size_t(m_MaxBufferedFrames))
    {
        IDirect3DQuery9* oldest = m_FrameQueue.front();
        // The wait is bounded to 1000 tries with a millisecond's sleep between them, so a stuck
        // card cannot hang the frame for ever. The flush sends the query to the card. S_FALSE
        // alone means pending, so an error such as a lost device ends the wait too.
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            if (oldest->GetData(nullptr, 0, D3DGETDATA_FLUSH) != S_FALSE)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        oldest->Release();
        m_FrameQueue.pop_front();
    }
}

void GfxDeviceD3D9::ReleaseFrameQueue()
{
    // Released without waiting for the results: the queries only have to be gone before a reset or
    // the device's end.
    for (IDirect3DQuery9* query : m_FrameQueue)
        query->Release();
    m_FrameQueue.clear();
}

// ---- Loss and recovery ----

bool GfxDeviceD3D9::HandleInvalidState()
{
    // Reloading engine resources is kept to the main thread; a call from another thread goes
    // straight to the device's own recovery.
    if (Thread::CurrentThreadIsMainThread())
        ReloadGfxResources(kReloadRenderTextures);
    ResetDynamicResources();
    const bool recovered = HandleD3DDeviceLost();
    // Done whether or not the recovery worked, so that later drawing does not rely on cached
    // states the device may have dropped.
    InvalidateState();
    return recovered;
}

void GfxDeviceD3D9::ResetDynamicResources()
{
    GfxDevice::ResetDynamicResources();
    // The device's stream, index and sampler bindings hold references to
    // what was drawn last: a dynamic buffer released below, or a render
    // texture released before, would stay alive in them, and a reset refuses
    // while it is. The texture cache forgets them with the device.
    if (m_Device != nullptr)
    {
        m_Device->SetIndices(nullptr);
        for (UINT stream = 0; stream < 4; ++stream)
            m_Device->SetStreamSource(stream, nullptr, 0, 0);
        // Covers the 16 pixel samplers. The four vertex texture samplers are numbered apart from
        // them and need the loop below.
        for (DWORD sampler = 0; sampler < 16; ++sampler)
            m_Device->SetTexture(sampler, nullptr);
        for (DWORD sampler = 0; sampler < 4; ++sampler)
            m_Device->SetTexture(d3d9::kVertexTextureSampler0 + sampler, nullptr);
        m_Units->textureBindings.Invalidate();
    }
    DestroyDynamicGeometryBuffer();
    ReleaseFrameQueue();
    ReleaseDynamicBuffers();
}

// Asks the device where it stands. Still lost means waiting for a later call, not reset means a
// full reset now, and OK means only the flags need tidying. The result is true only when drawing
// can go on.
bool GfxDeviceD3D9::HandleD3DDeviceLost()
{
    printf_console("HandleD3DDeviceLost\n");
    if (m_Device == nullptr)
        return false;
    const HRESULT hr = m_Device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
    {
        printf_console("  HandleD3DDeviceLost: still lost\n");
        return false;
    }
    if (hr == D3DERR_DEVICENOTRESET)
    {
        printf_console("  HandleD3DDeviceLost: needs reset, doing it\n");
        if (m_Units->displays != nullptr)
        {
            m_Units->displays->ReleaseSwapChains();
            // Outlives a failed attempt: if the reset below fails, a later call that succeeds
            // still knows the swap chains have to be made again.
            m_DisplaySwapChainsReleased = true;
        }
        printf_console("FullResetD3DDevice\n");
        GfxDevice& real = IsGfxDeviceCreated() ? GetRealGfxDevice() : *this;
        // On a thread other than the real device's own, that device may be touched only while its
        // ownership is held. The ownership is given back before the reset itself.
        const bool takeOwnership = IsGfxDeviceCreated() && !IsOnRealGfxDeviceThread();
        if (takeOwnership)
            GetGfxDevice().AcquireThreadOwnership();
        real.ResetDynamicResources();
        if (takeOwnership)
            GetGfxDevice().ReleaseThreadOwnership();
        // After a failed reset m_DeviceLost keeps its value, and a later call starts again from
        // the cooperative level.
        if (!ResetD3DDevice())
            return false;
        m_DeviceLost = false;
    }
    else if (hr != D3D_OK)
        return false;
    printf_console("D3Dwindow device not lost anymore\n");
    // Only swap chains that a reset released are made again: the ones of a
    // device that recovered without a reset are still there.
    if (m_DisplaySwapChainsReleased && m_Units->displays != nullptr)
        m_Units->displays->RecreateSwapChains();
    m_DisplaySwapChainsReleased = false;
    m_DeviceLost = false;
    return true;
}

// Repeats the last requested mode from m_PresentParams. The dynamic resources must be released
// beforehand, as both callers up the recovery path do; this method lets go of the back-buffer
// surfaces only.
bool GfxDeviceD3D9::ResetD3DDevice()
{
    printf_console("ResetD3DDevice\n");
    ForgetBackBufferTargets();
    ReleaseBackBufferSurfaces();
    printf_console("dev->Reset\n");
    NotifyPlugins(kGfxDeviceEventBeforeReset);
    const HRESULT hr = m_Device->Reset(&m_PresentParams);
    // The device can be lost again between the cooperative-level test and the reset, so this
    // outcome is recorded and left for another try.
    if (hr == D3DERR_DEVICELOST)
    {
        printf_console("set device to lost\n");
        m_DeviceLost = true;
        m_Windowed = m_PresentParams.Windowed != FALSE;
        return false;
    }
    if (FAILED(hr))
    {
        LogD3D9("D3D device reset failed [%s]", hr);
        return false;
    }
    NotifyPlugins(kGfxDeviceEventAfterReset);
    // The reset destroyed the old surfaces. They are made and bound again here, before the
    // recovery is reported as done.
    SetupBackBufferSurfaces();
    m_Windowed = m_PresentParams.Windowed != FALSE;
    return true;
}

// ---- Creation of the device object ----

GfxDevice* CreateGfxDeviceD3D9(bool referenceRasterizer)
{
    if (!InitializeD3D(referenceRasterizer ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL))
        return nullptr;
    // Must come before the device is made: its creation reads the caps to choose the vertex
    // processing, and then sets the timer-query flag in them.
    FillGraphicsCapsD3D9(GetGraphicsCaps());
    GfxDeviceD3D9* device = QUELT_NEW(GfxDeviceD3D9, kMemGfxDevice)();
    HWND window = nullptr;
    int width = 1, height = 1;
    // Without a screen manager the device is tried with a null window and a size of 1x1.
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        window = reinterpret_cast<HWND>(screen->GetWindow());
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    // Starts windowed with equal window and drawing sizes, so the first mode is never a scaled
    // one.
    if (!device->InitializeOrResetD3DDevice(window, width, height, width, height, 0, false, 0, 0, nullptr, nullptr,
                                            nullptr, nullptr))
    {
        // Destroying the device object also unloads the back-end.
        QUELT_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    // Sent only for a device that exists: plug-ins would otherwise start on
    // a null device.
    NotifyPluginsGraphicsDeviceEvent(device->GetD3DDevice(), kGfxRendererD3D9, kGfxDeviceEventInitialize);
    return device;
}

namespace
{
// Null by default, which means that nobody is told of new devices.
D3D9DeviceMadeHook gDeviceMadeHook = nullptr;

GfxDevice* CreateGfxDeviceD3D9OfRequest(const GfxDeviceFactoryRequest& request)
{
    GfxDevice* device = CreateGfxDeviceD3D9(request.useReference);
    // The factory returns the base type. The constructor has just registered the object, so the
    // current device is the same one with its full type.
    GfxDeviceD3D9* d3d9 = device != nullptr ? GetCurrentD3D9Device() : nullptr;
    if (d3d9 != nullptr && gDeviceMadeHook != nullptr)
        gDeviceMadeHook(*d3d9);
    return device;
}
} // namespace

D3D9DeviceMadeHook SetD3D9DeviceMadeHook(D3D9DeviceMadeHook hook)
{
    // The former hook is returned so that a caller can put it back later. Passing null removes the
    // hook.
    const D3D9DeviceMadeHook previous = gDeviceMadeHook;
    gDeviceMadeHook = hook;
    return previous;
}

// Creates no device. It hands the player's option and queries to the back-end and registers the
// factory last, so they are in place before a request can reach it.
void RegisterGfxDeviceFactoryD3D9(const int* adapterIndex, int (*videoMemory)(HMONITOR, const char**),
                                  int (*fitAntiAliasing)(int, int, int, int, int, int), bool (*isFullscreen)())
{
    SetD3D9AdapterOption(adapterIndex);
    SetD3D9VideoMemoryQuery(videoMemory);
    SetD3D9FitAntiAliasing(fitAntiAliasing);
    SetD3D9FullscreenQuery(isFullscreen);
    SetGfxDeviceFactory(kGfxRendererD3D9, &CreateGfxDeviceD3D9OfRequest);
}

bool SwitchD3D9Resolution(GfxDevice& device, HWND window, int windowWidth, int windowHeight, int width, int height,
                          int refreshRate, bool exclusive, int vSyncCount, int samples, int* colorBytes,
                          int* frontBytes, int* depthBytes, int* outSamples)
{
    GfxDeviceD3D9* d3d9 = GetCurrentD3D9Device();
    // Goes on only if the current Direct3D 9 device is the real device behind the engine or the
    // very one passed in. On refusal the output values stay unwritten.
    if (d3d9 == nullptr || (&GetRealGfxDevice() != d3d9 && &device != d3d9))
        return false;
    // The reset must not run while another thread uses the device. Ownership is given back on
    // success and failure alike, since the result is returned only afterwards.
    device.AcquireThreadOwnership();
    const bool switched =
        d3d9->InitializeOrResetD3DDevice(window, windowWidth, windowHeight, width, height, refreshRate, exclusive,
                                         vSyncCount, samples, colorBytes, frontBytes, depthBytes, outSamples);
    device.ReleaseThreadOwnership();
    return switched;
}
