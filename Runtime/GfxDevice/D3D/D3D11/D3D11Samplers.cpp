/*
 * Turns sampler keys into Direct3D sampler states and binds them together with textures.
 * SetTexture finds the texture's record, gets the sampler for the key in it from a cache filled on
 * demand, and sets both on a shader stage. A table of the sampler last set in each slot saves
 * repeated sampler calls, so it must be reset whenever the context's samplers change by another
 * route.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Samplers.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>

using namespace d3d11api;

D3D11SamplerDesc MakeSamplerDescD3D11(const SamplerKeyD3D11& key, int level)
{
    D3D11SamplerDesc desc;
    // The raw-depth flag overrides the comparison flag: such a key reads plain depth values.
    // Comparison in turn wins over anisotropy below.
    const bool comparison = (key.m_Flags & kSamplerKeyComparison) && !(key.m_Flags & kSamplerKeyRawDepth);
    if (comparison)
        desc.filter = key.m_Filter == 0 ? kFilterComparisonMinMagMipPoint : kFilterComparisonMinMagLinearMipPoint;
    else if (key.m_AnisoLevel > 1 && level >= 2)
        desc.filter = kFilterAnisotropic;
    else
        desc.filter = key.m_Filter == 0   ? kFilterMinMagMipPoint
                      : key.m_Filter == 1 ? kFilterMinMagLinearMipPoint
                                          : kFilterMinMagMipLinear;
    // Only 0 repeats; every other wrap value clamps, on all three axes alike.
    const uint32_t address = key.m_Wrap == 0 ? kAddressWrap : kAddressClamp;
    desc.addressU = desc.addressV = desc.addressW = address;
    desc.mipLODBias = key.m_MipBias;
    desc.maxAnisotropy = key.m_AnisoLevel;
    desc.comparisonFunc = level < 3 ? kComparisonLessEqual : kComparisonLess;
    // The largest float in both directions, so the sampler sets no limit on the mip level.
    desc.minLOD = -3.4028235e38f;
    desc.maxLOD = 3.4028235e38f;
    return desc;
}

D3D11Object* TextureStoreD3D11::CreateSampler(const SamplerKeyD3D11& key)
{
    D3D11Object* sampler = nullptr;
    const int32_t hr = m_Api.CreateSamplerState(MakeSamplerDescD3D11(key, GetDeviceLevel()), &sampler);
    if (hr < 0 || !sampler)
    {
        printf_console("d3d11: failed to create sampler state [%x]\n", unsigned(hr));
        return nullptr;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "SamplerState-%d-%d", int(key.m_Filter), int(key.m_Wrap));
    m_Api.SetDebugName(sampler, name);
    return sampler;
}

D3D11Object* TextureStoreD3D11::GetSamplerState(const SamplerKeyD3D11& key)
{
    auto it = m_Samplers.find(key);
    if (it != m_Samplers.end())
        return it->second;
    D3D11Object* sampler = CreateSampler(key);
    // A failed creation is not cached, so the next request for the key tries again.
    if (sampler)
        m_Samplers.emplace(key, sampler);
    return sampler;
}

D3D11Object* TextureStoreD3D11::GetBuiltinSampler(int kind)
{
    SamplerKeyD3D11 key = {};
    // Kinds 0 to 3 give point clamp, linear clamp, point repeat and linear repeat. Kind 3, for
    // example, gives filter 1 and wrap 0.
    key.m_Filter = (kind == 1 || kind == 3) ? 1 : 0;
    key.m_Wrap = kind >= 2 ? 0 : 1;
    return GetSamplerState(key);
}

bool TextureStoreD3D11::SetTexture(int stage, int textureSlot, int samplerSlot, TextureID id)
{
    TextureRecordD3D11* record = FindRecord(id);
    if (!record)
        return false;
    // A texture cannot be read while it is the active colour target, unless it has an unordered
    // view. The first test keeps a record without a texture from matching when no colour texture
    // is active.
    if (record->m_Texture && record->m_Texture == m_ActiveColorTexture && !record->m_UnorderedAccessView)
        return false;
    D3D11Object* sampler = GetSamplerState(record->m_Sampler);
    if (stage >= 1 && stage <= 5)
        m_Api.SetShaderResource(stage, textureSlot, record->m_ShaderResourceView);
    // An unusable sampler slot is no failure: the texture has been handled, and only the sampler
    // is left out.
    if (samplerSlot < 0 || samplerSlot >= 32 || stage < 0 || stage > 5)
        return true;
    if (m_BoundSamplers[stage][samplerSlot] != sampler)
    {
        m_Api.SetSampler(stage, samplerSlot, sampler);
        m_BoundSamplers[stage][samplerSlot] = sampler;
    }
    return true;
}

// Clears only the record and makes no API call; the next SetTexture then sets its sampler again.
void TextureStoreD3D11::ResetSamplerSlots()
{
    for (auto& stage : m_BoundSamplers)
        for (D3D11Object*& slot : stage)
            slot = nullptr;
}
