/*
 * Avoids redundant texture and sampler calls by remembering the texture ID last sent to each pixel
 * and vertex sampler. SetTextures compares each binding with that cache and, on a difference,
 * looks up the texture's record and sends the texture with its sampler states. The cache compares
 * IDs only, so whatever changes a record's states or the device behind it must go through Forget,
 * Unbind or Invalidate, or the next binding is skipped.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureBindings.h"

#include "Runtime/GfxDevice/TextureIdMap.h"

#include <cstring>

namespace
{
// Sampler states are passed as DWORDs, and the LOD bias is expected as the float's bit pattern:
// -0.5 becomes 0xBF000000, where a numeric conversion would lose the value.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

void D3D9TextureBindings::Invalidate()
{
    for (TextureID& id : m_Pixel)
        id = kUnknown;
    for (TextureID& id : m_Vertex)
        id = kUnknown;
}

void D3D9TextureBindings::SetTextures(int shaderType, int count, const GfxTextureBinding* bindings, bool hasMipBias,
                                      D3D9SamplerSink& sink)
{
    if ((shaderType != 1 && shaderType != 2) || bindings == nullptr)
        return;
    const bool pixel = shaderType == 2;
    TextureID* cache = pixel ? m_Pixel : m_Vertex;
    const int units = pixel ? kPixelSamplers : kVertexSamplers;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = bindings[i];
        // The range is tested before the unit indexes the cache. Unit 4 is valid for a pixel
        // program but is skipped for a vertex program, which has units 0 to 3.
        if (binding.textureUnit < 0 || binding.textureUnit >= units || cache[binding.textureUnit] == binding.texture)
            continue;
        const TextureRecordD3D9* record = static_cast<const TextureRecordD3D9*>(QueryTextureResource(binding.texture));
        // The cache is left as it was, so it still matches the device and the same binding is
        // tried again next time.
        if (record == nullptr)
            continue;
        // Pixel unit 1 is stage 1, while vertex unit 1 is stage 257 + 1 = 258.
        const DWORD stage = pixel ? DWORD(binding.textureUnit) : d3d9::kVertexTextureSampler0 + binding.textureUnit;
        const D3D9SamplerParams& s = record->sampler;
        sink.SetTexture(stage, record->texture);
        // One address mode serves all three axes.
        sink.SetSamplerState(stage, d3d9::kSamplerAddressU, s.address);
        sink.SetSamplerState(stage, d3d9::kSamplerAddressV, s.address);
        sink.SetSamplerState(stage, d3d9::kSamplerAddressW, s.address);
        sink.SetSamplerState(stage, d3d9::kSamplerMinFilter, s.minFilter);
        sink.SetSamplerState(stage, d3d9::kSamplerMagFilter, s.magFilter);
        sink.SetSamplerState(stage, d3d9::kSamplerMipFilter, s.mipFilter);
        sink.SetSamplerState(stage, d3d9::kSamplerMaxAnisotropy, DWORD(s.maxAnisotropy));
        sink.SetSamplerState(stage, d3d9::kSamplerSRGBTexture, s.sRGB ? 1 : 0);
        if (pixel && hasMipBias)
            sink.SetSamplerState(stage, d3d9::kSamplerMipMapLodBias, FloatBits(s.mipBias));
        // Recorded only once everything has been sent, so a cached ID implies that its states were
        // sent too.
        cache[binding.textureUnit] = binding.texture;
    }
}

// A texture can sit on several samplers of both stages, so both arrays are scanned in full. The
// device keeps its binding; only the next SetTextures sends it again.
void D3D9TextureBindings::Forget(TextureID id)
{
    for (TextureID& bound : m_Pixel)
        if (bound == id)
            bound = kUnknown;
    for (TextureID& bound : m_Vertex)
        if (bound == id)
            bound = kUnknown;
}

// Unlike Forget, this takes the texture off the device at once. The slot then becomes unknown, so
// binding the same ID later sends the texture and its states afresh.
void D3D9TextureBindings::Unbind(TextureID id, D3D9SamplerSink& sink)
{
    for (int unit = 0; unit < kPixelSamplers; ++unit)
        if (m_Pixel[unit] == id)
        {
            sink.SetTexture(DWORD(unit), nullptr);
            m_Pixel[unit] = kUnknown;
        }
    for (int unit = 0; unit < kVertexSamplers; ++unit)
        if (m_Vertex[unit] == id)
        {
            sink.SetTexture(d3d9::kVertexTextureSampler0 + unit, nullptr);
            m_Vertex[unit] = kUnknown;
        }
}

// Answers from the cache without asking the device; the unit is checked against its own stage's
// range before indexing.
TextureID D3D9TextureBindings::GetBound(int shaderType, int unit) const
{
    if (shaderType == 2 && unit >= 0 && unit < kPixelSamplers)
        return m_Pixel[unit];
    if (shaderType == 1 && unit >= 0 && unit < kVertexSamplers)
        return m_Vertex[unit];
    return kUnknown;
}

void SetD3D9TextureParams(TextureID id, int dimension, int filterMode, int wrapMode, int anisotropy, float mipBias,
                          bool hasMipMaps, int colorSpace, const D3DCAPS9& caps, D3D9TextureBindings& bindings)
{
    TextureRecordD3D9* record = static_cast<TextureRecordD3D9*>(QueryTextureResource(id));
    if (record == nullptr)
        return;
    record->sampler =
        ComputeD3D9SamplerParams(dimension, filterMode, wrapMode, anisotropy, mipBias, hasMipMaps, colorSpace, caps);
    // Without this, a sampler that already holds the ID would be skipped by SetTextures and keep
    // its old filter and wrap states. The new ones reach the device at the next binding, not here.
    bindings.Forget(id);
}
