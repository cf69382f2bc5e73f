/*
 * Turns sampler settings into CPU descriptors that equal settings share. A sampler state collects
 * its settings in a key and becomes dirty when they change; its next GetDescriptor gives the old
 * sampler back to the cache and asks for the new one. The cache creates a Direct3D sampler on the
 * first request for a key and counts references from then on, so each successful Get is paired
 * with a Release of the same key. States have to be released before the cache is destroyed.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Samplers.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/TextureSettings.h"

#include <cfloat>
#include <cstring>

D3D12_SAMPLER_DESC BuildD3D12SamplerDesc(const D3D12SamplerKey& key)
{
    D3D12_SAMPLER_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    // Comparison is tested first and so overrides anisotropy; filters other than nearest all get
    // linear filtering within a mip and none between mips. Anisotropy 0 or 1 falls through to the
    // plain filters.
    if ((key.flags & kD3D12SamplerFlagCompare) != 0)
        desc.Filter = key.filter == kTexFilterNearest ? D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT
                                                      : D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    else if (key.anisotropy >= 2)
        desc.Filter = D3D12_FILTER_ANISOTROPIC;
    else if (key.filter == kTexFilterNearest)
        desc.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
    else if (key.filter == kTexFilterBilinear)
        desc.Filter = D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT;
    else
        desc.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    const D3D12_TEXTURE_ADDRESS_MODE address =
        key.wrap == kTexWrapClamp ? D3D12_TEXTURE_ADDRESS_MODE_CLAMP : D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    desc.AddressU = desc.AddressV = desc.AddressW = address;
    desc.MipLODBias = key.mipBias;
    desc.MaxAnisotropy = key.anisotropy;
    desc.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS;
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
    return desc;
}

D3D12SamplerCache::D3D12SamplerCache(ID3D12Device* device, D3D12CpuDescriptorAllocator& samplers)
    : m_Device(device), m_Samplers(samplers)
{
    // This reference is never given back, so the default sampler stays valid for the cache's whole
    // life, even when states sharing its key release theirs.
    m_Default = Get(D3D12SamplerKey{0.0f, 0, 0, 0, 0});
}

D3D12SamplerCache::~D3D12SamplerCache()
{
    // Frees every descriptor whatever its count.
    m_Table.ForEach([this](const D3D12SamplerKey&, Entry& entry) { m_Samplers.Free(entry.descriptor); });
}

D3D12CpuDescriptor D3D12SamplerCache::Get(const D3D12SamplerKey& key)
{
    if (Entry* found = m_Table.Find(key))
    {
        ++found->references;
        return found->descriptor;
    }
    Entry entry;
    entry.descriptor = m_Samplers.Allocate();
    // A failed allocation is not stored, so a later Get for the key tries again.
    if (!entry.descriptor.IsValid())
        return entry.descriptor;
    const D3D12_SAMPLER_DESC desc = BuildD3D12SamplerDesc(key);
    m_Device->CreateSampler(&desc, entry.descriptor.handle);
    entry.references = 1;
    if (m_Table.Insert(key, entry) == nullptr)
    {
        // A key equal to a reserved one cannot be cached.
        m_Samplers.Free(entry.descriptor);
        return m_Default;
    }
    return entry.descriptor;
}

void D3D12SamplerCache::Release(const D3D12SamplerKey& key)
{
    // A key that could not be cached has no entry, so releasing it does nothing and leaves the
    // default sampler alone.
    Entry* found = m_Table.Find(key);
    if (found == nullptr)
        return;
    if (found->references > 1)
    {
        --found->references;
        return;
    }
    // Freed before the erase, since found points into the table.
    m_Samplers.Free(found->descriptor);
    m_Table.Erase(key);
}

uint32_t D3D12SamplerCache::ReferenceCount(const D3D12SamplerKey& key) const
{
    const Entry* found = m_Table.Find(key);
    return found != nullptr ? found->references : 0;
}

void D3D12SamplerState::SetParams(int filter, int wrap, int anisotropy, float mipBias, bool flag)
{
    const uint8_t flags =
        uint8_t((m_Key.flags & ~kD3D12SamplerFlagParameter) | (flag ? kD3D12SamplerFlagParameter : 0));
    // Written so that a NaN bias (unordered) counts as a change.
    const bool sameBias = mipBias == m_Key.mipBias;
    // Compared as stored, in eight bits: an anisotropy of 257 counts as 1.
    if (m_Key.filter != uint8_t(filter) || m_Key.wrap != uint8_t(wrap) || m_Key.anisotropy != uint8_t(anisotropy) ||
        !sameBias || m_Key.flags != flags)
        m_Dirty = true;
    m_Key.filter = uint8_t(filter);
    m_Key.wrap = uint8_t(wrap);
    m_Key.anisotropy = uint8_t(anisotropy);
    m_Key.mipBias = mipBias;
    m_Key.flags = flags;
}

void D3D12SamplerState::SetCompare(bool compare)
{
    const uint8_t flags = uint8_t((m_Key.flags & ~kD3D12SamplerFlagCompare) | (compare ? kD3D12SamplerFlagCompare : 0));
    if (flags != m_Key.flags)
        m_Dirty = true;
    m_Key.flags = flags;
}

D3D12_CPU_DESCRIPTOR_HANDLE D3D12SamplerState::GetDescriptor(D3D12SamplerCache& cache)
{
    if (m_Dirty)
    {
        // Runs before the key is replaced, because the old sampler is counted under m_CachedKey
        // while m_Key already holds the new settings.
        Release(cache);
        m_Cached = cache.Get(m_Key);
        m_CachedKey = m_Key;
        m_Dirty = false;
    }
    // After a failed Get the state is clean but holds no descriptor, so it uses the default
    // sampler until its settings change.
    return m_Cached.IsValid() ? m_Cached.handle : cache.DefaultSampler().handle;
}

void D3D12SamplerState::Release(D3D12SamplerCache& cache)
{
    if (!m_Cached.IsValid())
        return;
    cache.Release(m_CachedKey);
    m_Cached = D3D12CpuDescriptor();
    // Makes the next GetDescriptor take a sampler again instead of using the one given back.
    m_Dirty = true;
}

D3D12BuiltinSamplerStates::D3D12BuiltinSamplerStates(D3D12SamplerCache& cache)
    : m_Cache(cache), m_States{D3D12SamplerState(kTexFilterNearest, kTexWrapClamp),
                               D3D12SamplerState(kTexFilterBilinear, kTexWrapClamp),
                               D3D12SamplerState(kTexFilterNearest, kTexWrapRepeat),
                               D3D12SamplerState(kTexFilterBilinear, kTexWrapRepeat)}
{
}

// The cache is held by reference and must outlive this set.
D3D12BuiltinSamplerStates::~D3D12BuiltinSamplerStates()
{
    for (D3D12SamplerState& state : m_States)
        state.Release(m_Cache);
}
