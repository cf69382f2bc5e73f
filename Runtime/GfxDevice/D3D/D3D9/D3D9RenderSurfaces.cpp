/*
 * Creates, binds, resolves and destroys the Direct3D 9 surfaces behind render textures and the
 * back buffer. Creation fills a RenderSurfaceD3D9Record, which owns a reference to its surface and
 * its texture, and registers textures in the store under the record's textureID so that they can
 * be sampled. SetD3D9RenderTargets puts records on the device and notes them in
 * D3D9RenderTargetState, which lets a repeated request return early. That state holds plain
 * pointers to records, so DestroyD3D9RenderSurface first moves the device and the state off a
 * record and then releases it. Proxy records in the state stand for whichever back buffer is
 * current and are exchanged for it at bind time.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9RenderSurfaces.h"

#include "Compat/D3D9/D3D9Caps.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstdio>

namespace
{
// `format` must contain exactly one %s, which receives the text for `hr`. Longer messages are cut
// to fit the buffer.
void LogRenderTexture(const char* format, HRESULT hr)
{
    char message[200];
    std::snprintf(message, sizeof(message), format, GetD3D9ErrorString(hr));
    ErrorString(message);
}

D3DMULTISAMPLE_TYPE SamplesFor(D3DFORMAT format, int samples)
{
    return samples > 1 ? FindSupportedMultiSampleType(format, samples) : D3DMULTISAMPLE_NONE;
}

// The surface a record binds at a mip level and face; a surface fetched from
// a texture comes with a reference (`fetched`).
IDirect3DSurface9* SurfaceToBind(const RenderSurfaceD3D9Record& record, int mipLevel, int face, bool& fetched)
{
    fetched = false;
    // This pointer is the record's own, without an added reference, so the caller must not release
    // it; `fetched` stays false to say so.
    if (record.texture == nullptr)
        return record.surface;
    IDirect3DSurface9* surface = nullptr;
    void* typed = nullptr;
    if (record.dim == kTexDimCube)
    {
        if (SUCCEEDED(record.texture->QueryInterface(IID_IDirect3DCubeTexture9, &typed)))
        {
            IDirect3DCubeTexture9* cube = static_cast<IDirect3DCubeTexture9*>(typed);
            // The clamp turns the face -1, which back buffer binds pass, into face 0. The surface
            // comes with its own reference, so the interface from QueryInterface can be released
            // right after.
            cube->GetCubeMapSurface(D3DCUBEMAP_FACES(std::clamp(face, 0, 5)), UINT(mipLevel), &surface);
            cube->Release();
        }
    }
    else if (SUCCEEDED(record.texture->QueryInterface(IID_IDirect3DTexture9, &typed)))
    {
        IDirect3DTexture9* texture = static_cast<IDirect3DTexture9*>(typed);
        texture->GetSurfaceLevel(UINT(mipLevel), &surface);
        texture->Release();
    }
    // If the interface or the level could not be had, the surface is null and there is nothing for
    // the caller to release.
    fetched = surface != nullptr;
    return surface;
}

} // namespace

// Fills the record with a colour target in one of two ways: a plain render target surface, or a
// texture whose levels or faces are rendered to. False means that no surface or texture was added;
// unsupported formats are refused silently, while failing device calls are logged.
bool CreateD3D9ColorSurface(IDirect3DDevice9* device, D3D9TextureStore& store, RenderSurfaceD3D9Record& record,
                            int renderTextureFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range tests must precede the table lookup, since the format is used as its index.
    if (device == nullptr || !caps.hasRenderToTexture || renderTextureFormat < 0 ||
        renderTextureFormat >= kGraphicsCapsRenderTextureFormatCount ||
        !caps.supportsRenderTextureFormat[renderTextureFormat])
        return false;
    const D3DFORMAT tableFormat = D3D9FormatOfRenderTextureFormat(renderTextureFormat);
    if (tableFormat == D3DFMT_UNKNOWN)
        return false;
    record.format = renderTextureFormat;
    // Without a textureID nothing can sample the result, so a plain surface is enough. A record
    // that already has its texture also takes this path and gets a separate surface, the one kind
    // here that can be multisampled.
    if (record.textureID == 0 || record.texture != nullptr)
    {
        D3DFORMAT format = tableFormat;
        D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
        // Direct3D 9 wants a colour target even for depth-only rendering. D3DFMT_NULL provides one
        // without colour storage; where it is missing, an ordinary A8R8G8B8 surface serves.
        if (record.flags & kD3D9SurfaceDepthOnlyColor)
            format = GetGraphicsCapsD3D9().hasNULL ? D3DFMT_NULL : D3DFMT_A8R8G8B8;
        else
            samples = SamplesFor(format, record.samples);
        const HRESULT hr = device->CreateRenderTarget(UINT(record.width), UINT(record.height), format, samples, 0,
                                                      FALSE, &record.surface, nullptr);
        // A null surface counts as a failure even if the call reported success, because later code
        // takes a created record to have one.
        if (FAILED(hr) || record.surface == nullptr)
        {
            record.surface = nullptr;
            LogRenderTexture("RenderTexture creation error: CreateRenderTarget failed [%s]", hr);
            return false;
        }
        if (record.textureID != 0)
            RegisterD3D9Texture(store, record.textureID, record.texture);
        return true;
    }
    const bool depthFormat = renderTextureFormat == 1 || renderTextureFormat == 3;
    UINT levels = 1;
    DWORD usage = D3DUSAGE_RENDERTARGET;
    // Formats 1 and 3 keep a single level whatever the flags ask for.
    if ((record.flags & kD3D9SurfaceMipMaps) && !depthFormat)
    {
        // With automatic generation the level count stays 1, as Direct3D makes the lower levels
        // itself and does not expose them. Otherwise each level is allocated, so that it can be
        // rendered to by its index.
        if (record.flags & kD3D9SurfaceAutoMips)
            usage |= D3DUSAGE_AUTOGENMIPMAP;
        else
            levels = UINT(CalculateMipMapCount3D(record.width, record.height, 1));
    }
    if (record.dim == kTexDim2D)
    {
        IDirect3DTexture9* texture = nullptr;
        const HRESULT hr = device->CreateTexture(UINT(record.width), UINT(record.height), levels, usage, tableFormat,
                                                 D3DPOOL_DEFAULT, &texture, nullptr);
        if (FAILED(hr) || texture == nullptr)
        {
            LogRenderTexture("RenderTexture creation error: CreateTexture failed [%s]", hr);
            return false;
        }
        // GetSurfaceLevel adds a reference, so the record now owns two: this surface and the
        // texture below. Destruction releases both.
        texture->GetSurfaceLevel(0, &record.surface);
        record.texture = texture;
    }
    else if (record.dim == kTexDimCube)
    {
        IDirect3DCubeTexture9* texture = nullptr;
        // A cube has one edge length, so the width alone counts. record.surface is not set here,
        // since the face and level are chosen at each bind by SurfaceToBind.
        const HRESULT hr = device->CreateCubeTexture(UINT(record.width), levels, usage, tableFormat, D3DPOOL_DEFAULT,
                                                     &texture, nullptr);
        if (FAILED(hr) || texture == nullptr)
        {
            LogRenderTexture("RenderTexture creation error: CreateCubeTexture failed [%s]", hr);
            return false;
        }
        record.texture = texture;
    }
    else
    {
        ErrorString("RenderTexture creation error: D3D9 only supports 2D or CUBE textures");
        return false;
    }
    RegisterD3D9Texture(store, record.textureID, record.texture);
    return true;
}

// Makes the depth side of a render texture: a depth texture that shaders can sample if the record
// has a textureID, else a plain depth-stencil surface that may be multisampled.
bool CreateD3D9DepthSurface(IDirect3DDevice9* device, D3D9TextureStore& store, RenderSurfaceD3D9Record& record,
                            int depthKind)
{
    if (device == nullptr || !GetGraphicsCaps().hasRenderToTexture)
        return false;
    record.format = depthKind;
    if (record.textureID != 0)
    {
        const GraphicsCapsD3D9& caps = GetGraphicsCapsD3D9();
        // Shadow maps take D16 first, whatever else the device offers. Other depth textures prefer
        // INTZ and fall back to DF16.
        const D3DFORMAT format = (record.flags & kD3D9SurfaceShadowMap) ? D3DFMT_D16
                                 : caps.hasINTZ                         ? D3DFMT_INTZ
                                 : caps.hasDF16                         ? D3DFMT_DF16
                                                                        : D3DFMT_UNKNOWN;
        IDirect3DTexture9* texture = nullptr;
        const HRESULT hr = device->CreateTexture(UINT(record.width), UINT(record.height), 1, D3DUSAGE_DEPTHSTENCIL,
                                                 format, D3DPOOL_DEFAULT, &texture, nullptr);
        if (FAILED(hr) || texture == nullptr)
        {
            LogRenderTexture("RenderTexture creation error: CreateTexture failed [%s]", hr);
            return false;
        }
        texture->GetSurfaceLevel(0, &record.surface);
        record.texture = texture;
        RegisterD3D9Texture(store, record.textureID, texture);
        return true;
    }
    // Kind 0 asks for no depth buffer. It succeeds with a null surface, and SetD3D9RenderTargets
    // then unbinds depth for such a record.
    if (depthKind == 0)
        return true;
    const D3DFORMAT format = depthKind == 1 ? D3DFMT_D16 : D3DFMT_D24S8;
    // The TRUE is the discard flag: the contents may be lost once another depth surface is bound,
    // so nothing may count on finding them after a switch.
    const HRESULT hr =
        device->CreateDepthStencilSurface(UINT(record.width), UINT(record.height), format,
                                          SamplesFor(format, record.samples), 0, TRUE, &record.surface, nullptr);
    if (FAILED(hr) || record.surface == nullptr)
    {
        record.surface = nullptr;
        LogRenderTexture("RenderTexture creation error: CreateDepthStencilSurface failed [%s]", hr);
        return false;
    }
    return true;
}

// Returns true after a bind and false if the same targets were already set or there is no device.
// Failures of single device calls are logged and do not change the result. `colors` must hold at
// least `count` entries, null ones being allowed.
bool SetD3D9RenderTargets(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state,
                          RenderSurfaceD3D9Record* const* colors, int count, RenderSurfaceD3D9Record* depth,
                          int mipLevel, int face, uint32_t flags, bool sRGBWriteRequested)
{
    count = std::clamp(count, 0, D3D9RenderTargetState::kMaxTargets);
    // The comparison is with the records as requested, proxies included, not with the surfaces on
    // the device. Callers that changed what a proxy stands for must therefore force the rebind.
    if (!(flags & kD3D9TargetsForceRebind) && count == state.colorCount && depth == state.depth &&
        mipLevel == state.mipLevel && face == state.face && std::equal(colors, colors + count, state.color))
        return false;
    if (device == nullptr)
        return false;
    const bool toBackBuffer = count > 0 && colors[0] != nullptr && colors[0]->backBuffer;
    // Proxies are replaced in this copy, so `colors` and `depth` still hold the request when the
    // state is written below.
    RenderSurfaceD3D9Record* bound[D3D9RenderTargetState::kMaxTargets] = {};
    std::copy(colors, colors + count, bound);
    RenderSurfaceD3D9Record* boundDepth = depth;
    // The proxies bind what stands for the back buffer: a secondary display
    // drawn last, else the real back buffer.
    RenderSurfaceD3D9Record* backColor = state.displayBackColor ? state.displayBackColor : state.realBackColor;
    RenderSurfaceD3D9Record* backDepth = state.displayBackColor ? state.displayBackDepth : state.realBackDepth;
    // Kept for later: a bind through the proxy must not be taken for a new real back buffer.
    const bool proxyBound = count > 0 && bound[0] != nullptr && bound[0] == state.colorProxy;
    if (proxyBound && backColor != nullptr)
        bound[0] = backColor;
    if (boundDepth != nullptr && boundDepth == state.depthProxy && backDepth != nullptr)
        boundDepth = backDepth;
    D3D9DeviceSamplerSink samplers(device);
    // Slots the previous bind used beyond the new count are cleared. Going from three targets to
    // one empties slots 1 and 2.
    for (int slot = count; slot < state.colorCount; ++slot)
        device->SetRenderTarget(DWORD(slot), nullptr);
    for (int slot = 0; slot < count; ++slot)
    {
        RenderSurfaceD3D9Record* record = bound[slot];
        if (record == nullptr)
        {
            device->SetRenderTarget(DWORD(slot), nullptr);
            continue;
        }
        // A texture must not be sampled while it is being rendered to, so it leaves the samplers
        // before it becomes a target.
        if (record->textureID != 0)
            store.bindings.Unbind(record->textureID, samplers);
        bool fetched = false;
        IDirect3DSurface9* surface = SurfaceToBind(*record, mipLevel, face, fetched);
        if (surface == nullptr)
        {
            LogRenderTexture("RenderTexture error: failed to retrieve color surface [%s]", D3DERR_INVALIDCALL);
            continue;
        }
        const HRESULT hr = device->SetRenderTarget(DWORD(slot), surface);
        if (FAILED(hr))
            LogRenderTexture("RenderTexture error: failed to set render target [%s]", hr);
        // The device holds its own reference to a bound target, so the one from SurfaceToBind is
        // given back here.
        if (fetched)
            surface->Release();
    }
    if (boundDepth != nullptr && boundDepth->surface != nullptr)
    {
        if (boundDepth->textureID != 0)
            store.bindings.Unbind(boundDepth->textureID, samplers);
        const HRESULT hr = device->SetDepthStencilSurface(boundDepth->surface);
        if (FAILED(hr))
            LogRenderTexture("RenderTexture error: failed to set depth stencil [%s]", hr);
        state.depthSurfaceBound = true;
        // The format is asked of the surface itself, because the record stores the engine's depth
        // kind or format number and not the D3DFORMAT chosen at creation.
        D3DSURFACE_DESC desc{};
        state.boundDepthFormat = SUCCEEDED(boundDepth->surface->GetDesc(&desc)) ? desc.Format : D3DFMT_D16;
    }
    else
    {
        device->SetDepthStencilSurface(nullptr);
        state.depthSurfaceBound = false;
        state.boundDepthFormat = D3DFMT_UNKNOWN;
    }
    std::copy(colors, colors + count, state.color);
    // Clearing the unused entries keeps pointers to records of an earlier bind from lingering in
    // the state.
    std::fill(state.color + count, state.color + D3D9RenderTargetState::kMaxTargets, nullptr);
    state.colorCount = count;
    state.depth = depth;
    state.mipLevel = mipLevel;
    state.face = face;
    if (toBackBuffer)
    {
        if (colors[0]->displayTarget)
        {
            state.displayBackColor = bound[0];
            state.displayBackDepth = boundDepth;
        }
        else if (!proxyBound)
        {
            state.realBackColor = bound[0];
            state.realBackDepth = boundDepth;
            state.displayBackColor = nullptr;
            state.displayBackDepth = nullptr;
        }
        // The state names the proxies rather than the actual records. After real back buffer B is
        // bound, color[0] holds the proxy P, so a following request for P with the same depth
        // proxy, level and face returns early.
        if (state.colorProxy != nullptr)
            state.color[0] = state.colorProxy;
        if (state.depthProxy != nullptr)
            state.depth = state.depthProxy;
    }
    // sRGB writing is allowed for the back buffer or if at least one requested colour has the sRGB
    // flag. It is one switch for the whole device, so a single flagged slot turns it on for the
    // others too.
    bool linear = !toBackBuffer;
    for (int slot = 0; slot < count; ++slot)
        if (colors[slot] != nullptr && (colors[slot]->flags & kD3D9SurfaceSRGB))
            linear = false;
    const int sRGB = sRGBWriteRequested && !linear ? 1 : 0;
    if (sRGB != state.sRGBWrite)
    {
        device->SetRenderState(D3DRS_SRGBWRITEENABLE, DWORD(sRGB));
        state.sRGBWrite = sRGB;
    }
    return true;
}

void BindD3D9MainBackBuffer(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state)
{
    state.displayBackColor = nullptr;
    state.displayBackDepth = nullptr;
    if (state.colorProxy == nullptr || device == nullptr)
        return;
    RenderSurfaceD3D9Record* back[] = {state.colorProxy};
    // The state may already name these proxies while the device still has the display's surface.
    // Without the force flag the call would then return early and leave that surface bound.
    SetD3D9RenderTargets(device, store, state, back, 1, state.depthProxy, 0, -1, kD3D9TargetsForceRebind,
                         state.sRGBWrite == 1);
}

// Colour writes are off just for a depth-only first target that is not a back buffer, whose colour
// surface is a mere placeholder. No first target counts as allowed.
bool IsD3D9ColorWriteAllowed(const D3D9RenderTargetState& state)
{
    const RenderSurfaceD3D9Record* first = state.colorCount > 0 ? state.color[0] : nullptr;
    return first == nullptr || first->backBuffer || !(first->flags & kD3D9SurfaceDepthOnlyColor);
}

void DestroyD3D9RenderSurface(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state,
                              RenderSurfaceD3D9Record& record)
{
    // The real back buffer pointers are cleared first, so that the rebinds below cannot replace a
    // proxy with the record being destroyed.
    if (state.realBackColor == &record)
        state.realBackColor = nullptr;
    if (state.realBackDepth == &record)
        state.realBackDepth = nullptr;
    if (state.displayBackColor == &record || state.displayBackDepth == &record)
        BindD3D9MainBackBuffer(device, store, state);
    bool active = state.depth == &record;
    for (int slot = 0; slot < state.colorCount; ++slot)
        active = active || state.color[slot] == &record;
    if (active)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        RenderSurfaceD3D9Record* back[] = {state.colorProxy};
        // No force flag is needed: the state still names the record, so the request differs from
        // it. If the proxy is missing or is itself the record, there is nothing to switch to and
        // the loop below just clears the pointers.
        if (state.colorProxy != nullptr && state.colorProxy != &record)
            SetD3D9RenderTargets(device, store, state, back, 1,
                                 state.depthProxy != &record ? state.depthProxy : nullptr, 0, -1, 0,
                                 state.sRGBWrite == 1);
        // Nothing of the record stays in the active state.
        for (int slot = 0; slot < D3D9RenderTargetState::kMaxTargets; ++slot)
            if (state.color[slot] == &record)
                state.color[slot] = nullptr;
        if (state.depth == &record)
            state.depth = nullptr;
    }
    // Surface and texture were each obtained with a reference of their own, even where the surface
    // is level 0 of the texture, so each needs its own release.
    if (record.surface != nullptr)
        record.surface->Release();
    if (record.texture != nullptr)
        record.texture->Release();
    record.surface = nullptr;
    record.texture = nullptr;
    if (record.textureID != 0)
        UnregisterD3D9Texture(store, record.textureID);
}

// Copies one whole colour surface onto another of the same kind, format and size. The first
// mismatch found is logged as a warning and ends the call; a missing device gives false without a
// message.
bool ResolveD3D9ColorSurface(IDirect3DDevice9* device, const RenderSurfaceD3D9Record& source,
                             const RenderSurfaceD3D9Record& destination)
{
    const char* problem = nullptr;
    if (!source.colorSurface || !destination.colorSurface)
        problem = "RenderTexture: Resolving non-color surfaces.";
    else if (source.surface == nullptr || destination.surface == nullptr)
        problem = "RenderTexture: Resolving NULL surfaces.";
    else if (source.dim != destination.dim)
        problem = "RenderTexture: Resolving surfaces of different types.";
    else if (source.format != destination.format)
        problem = "RenderTexture: Resolving surfaces of different formats.";
    else if (source.width != destination.width || source.height != destination.height)
        problem = "RenderTexture: Resolving surfaces of different sizes.";
    if (problem != nullptr)
    {
        WarningString(problem);
        return false;
    }
    // Null rectangles mean the full surfaces. StretchRect also averages the samples of a
    // multisampled source, and with equal sizes no filter is needed.
    return device != nullptr &&
           SUCCEEDED(device->StretchRect(source.surface, nullptr, destination.surface, nullptr, D3DTEXF_NONE));
}

// Works on the depth surface currently bound to the device; `depth` names the destination, and
// just its textureID is used. The order is essential: the texture is bound, a draw makes the
// device take up that binding, and the last write to D3DRS_POINTSIZE sets off the resolve.
void ResolveD3D9DepthIntoTexture(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9SamplerSink& samplers,
                                 bool hasMipBias, const RenderSurfaceD3D9Record& depth)
{
    if (device == nullptr)
        return;
    device->SetRenderState(D3DRS_POINTSIZE, 0);
    const GfxTextureBinding binding[] = {{0, 0, depth.textureID}};
    store.bindings.SetTextures(2, 1, binding, hasMipBias, samplers);
    const float point[3] = {0.0f, 0.0f, 0.0f};
    // One vertex of three floats, hence the stride of 12. DrawPrimitiveUP leaves vertex stream 0
    // unset, so a later draw from a vertex buffer has to bind its stream again.
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, 12);
    // This value stays in the render state afterwards, so code that draws sized points must set
    // its own size first.
    device->SetRenderState(D3DRS_POINTSIZE, 0x7FA05000u);
}
