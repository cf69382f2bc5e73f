#pragma once
// Which texture ID the Direct3D 9 device has bound at each of its 32 pixel
// and 4 vertex samplers (0xFFFFFFFF: unknown), and the binding, parameter and
// unbinding steps over it: a sampler's texture and states are sent only when
// its ID changes. The Direct3D calls go to a sink (the device forwards them
// to IDirect3DDevice9). Records are looked up in the texture ID map. The
// thread that owns the graphics device.

#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureRecords.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace d3d9
{
// D3DSAMPLERSTATETYPE values and the first vertex sampler's stage.
constexpr DWORD kSamplerAddressU = 1;
constexpr DWORD kSamplerAddressV = 2;
constexpr DWORD kSamplerAddressW = 3;
constexpr DWORD kSamplerMagFilter = 5;
constexpr DWORD kSamplerMinFilter = 6;
constexpr DWORD kSamplerMipFilter = 7;
constexpr DWORD kSamplerMipMapLodBias = 8;
constexpr DWORD kSamplerMaxAnisotropy = 10;
constexpr DWORD kSamplerSRGBTexture = 11;
constexpr DWORD kVertexTextureSampler0 = 257;
} // namespace d3d9

class D3D9SamplerSink
{
public:
    virtual ~D3D9SamplerSink() = default;
    virtual void SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual void SetSamplerState(DWORD stage, DWORD state, DWORD value) = 0;
};

class D3D9TextureBindings
{
public:
    static constexpr int kPixelSamplers = 32;
    static constexpr int kVertexSamplers = 4;
    static constexpr TextureID kUnknown = 0xFFFFFFFFu;

    D3D9TextureBindings() { Invalidate(); }
    // Every sampler unknown.
    void Invalidate();
    // Shader type 1 (vertex) or 2 (pixel); others bind nothing. A binding
    // whose ID differs from its unit's gets SetTexture and the record's
    // sampler states (the LOD bias on pixel samplers of devices with
    // `hasMipBias`); an ID without a record, or a unit past the samplers,
    // leaves the sampler alone.
    void SetTextures(int shaderType, int count, const GfxTextureBinding* bindings, bool hasMipBias,
                     D3D9SamplerSink& sink);
    // The ID's samplers become unknown, without a Direct3D call (deletion,
    // new parameters).
    void Forget(TextureID id);
    // The ID's samplers get a null texture (render-target switching).
    void Unbind(TextureID id, D3D9SamplerSink& sink);
    // kUnknown for a unit past the samplers.
    TextureID GetBound(int shaderType, int unit) const;

private:
    TextureID m_Pixel[kPixelSamplers];
    TextureID m_Vertex[kVertexSamplers];
};

// SetTextureParams: the record of the ID takes the sampler states of the
// parameters on a device with these caps, and the ID's samplers are
// forgotten so that the next binding sends them. Nothing for an ID without
// a record.
void SetD3D9TextureParams(TextureID id, int dimension, int filterMode, int wrapMode, int anisotropy, float mipBias,
                          bool hasMipMaps, int colorSpace, const D3DCAPS9& caps, D3D9TextureBindings& bindings);
