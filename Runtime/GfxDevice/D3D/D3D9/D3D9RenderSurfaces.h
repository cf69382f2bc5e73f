#pragma once
// The Direct3D 9 back-end's render surfaces: colour and depth surfaces of
// render textures (D3DPOOL_DEFAULT, released at device loss), binding them as
// targets with the back buffer's proxy records translated to the real
// surfaces, the depth-surface-bound flag, resolves, and the RESZ depth
// resolve. The device operations CreateColorSurfacePlatform,
// CreateDepthSurfacePlatform, DestroyRenderSurfacePlatform,
// SetRenderTargets, GetActiveRenderColorSurface/DepthSurface/TargetCount,
// ResolveColorSurface and ResolveDepthIntoTexture forward here. The thread
// that owns the graphics device.

#include "Compat/D3D9/D3D9Device.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureUpload.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// The samplers of a device: its SetTexture and SetSamplerState.
class D3D9DeviceSamplerSink : public D3D9SamplerSink
{
public:
    explicit D3D9DeviceSamplerSink(IDirect3DDevice9* device) : m_Device(device) {}
    void SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override { m_Device->SetTexture(stage, texture); }
    void SetSamplerState(DWORD stage, DWORD state, DWORD value) override
    {
        m_Device->SetSamplerState(stage, state, value);
    }

private:
    IDirect3DDevice9* m_Device;
};

// Render surface flags these operations read.
constexpr uint32_t kD3D9SurfaceMipMaps = 0x02;
constexpr uint32_t kD3D9SurfaceSRGB = 0x04;
constexpr uint32_t kD3D9SurfaceShadowMap = 0x08;
constexpr uint32_t kD3D9SurfaceDepthOnlyColor = 0x40;
constexpr uint32_t kD3D9SurfaceAutoMips = 0x80;
// Render-target set-up flag: bind even when nothing changed.
constexpr uint32_t kD3D9TargetsForceRebind = 0x10;

// The render surface record of the Direct3D 9 back-end: the shared record
// plus the render-texture format (colour) or depth kind (0 none, 1 16-bit,
// 2 24-bit with stencil), the texture and the surface (a colour surface
// holds a reference to both; the back buffer's records hold none).
struct RenderSurfaceD3D9Record : RenderSurfaceBase
{
    int format = 0;
    // A secondary display's back buffer: a back-buffer surface that is bound
    // as it is, never remembered as the main back buffer.
    bool displayTarget = false;
    IDirect3DBaseTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
};

// What is bound, process-wide for one device.
struct D3D9RenderTargetState
{
    static constexpr int kMaxTargets = 8;
    RenderSurfaceD3D9Record* color[kMaxTargets] = {};
    int colorCount = 0;
    RenderSurfaceD3D9Record* depth = nullptr;
    int mipLevel = 0;
    int face = 0;
    // The back buffer as the engine sees it (proxies) and as it is bound.
    RenderSurfaceD3D9Record* colorProxy = nullptr;
    RenderSurfaceD3D9Record* depthProxy = nullptr;
    RenderSurfaceD3D9Record* realBackColor = nullptr;
    RenderSurfaceD3D9Record* realBackDepth = nullptr;
    // A secondary display's records, bound last: they stand for the back
    // buffer (the proxies bind them) until BindD3D9MainBackBuffer.
    RenderSurfaceD3D9Record* displayBackColor = nullptr;
    RenderSurfaceD3D9Record* displayBackDepth = nullptr;
    bool depthSurfaceBound = false;
    D3DFORMAT boundDepthFormat = D3DFMT_UNKNOWN;
    // D3DRS_SRGBWRITEENABLE as last sent (-1 unknown).
    int sRGBWrite = -1;
};

// Refused without render textures or the format; logs
// "RenderTexture creation error: ..." with the Direct3D error on failure.
bool CreateD3D9ColorSurface(IDirect3DDevice9* device, D3D9TextureStore& store, RenderSurfaceD3D9Record& record,
                            int renderTextureFormat);
// INTZ, else DF16 for sampled depth (D16 for shadow maps); a depth stencil
// surface otherwise (none for kind 0).
bool CreateD3D9DepthSurface(IDirect3DDevice9* device, D3D9TextureStore& store, RenderSurfaceD3D9Record& record,
                            int depthKind);
// Binds the back buffer first when the record is bound (with "RenderTexture
// warning: Destroying active render texture. Switching to main context."),
// releases its objects and its texture ID.
void DestroyD3D9RenderSurface(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state,
                              RenderSurfaceD3D9Record& record);
// Binds colour targets (count up to 8; null entries unbind), the depth
// surface, mip level and cube face (clamped to 0..5). Returns whether it
// bound anything (false when the same set is bound and not forced); then
// D3DRS_SRGBWRITEENABLE follows `sRGBWriteRequested` for a non-linear target.
bool SetD3D9RenderTargets(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state,
                          RenderSurfaceD3D9Record* const* colors, int count, RenderSurfaceD3D9Record* depth,
                          int mipLevel, int face, uint32_t flags, bool sRGBWriteRequested);
// The main back buffer's proxies bound again, bound to the real back buffer
// (a secondary display standing for it forgotten); nothing without proxies.
void BindD3D9MainBackBuffer(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state);
// False when the first target is a render texture's dummy colour surface.
bool IsD3D9ColorWriteAllowed(const D3D9RenderTargetState& state);
// StretchRect of the whole source into the destination after the checks
// ("RenderTexture: Resolving ..."); false when a check failed.
bool ResolveD3D9ColorSurface(IDirect3DDevice9* device, const RenderSurfaceD3D9Record& source,
                             const RenderSurfaceD3D9Record& destination);
// The RESZ resolve: D3DRS_POINTSIZE 0, the destination depth texture at pixel
// sampler 0, one point, D3DRS_POINTSIZE 0x7FA05000.
void ResolveD3D9DepthIntoTexture(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9SamplerSink& samplers,
                                 bool hasMipBias, const RenderSurfaceD3D9Record& depth);
