#pragma once
// Samplers shared by their settings with reference counts, each texture's
// sampler state that takes a new one only after its settings changed, and
// the four built-in states. Thread that owns the device.

#include "Runtime/GfxDevice/D3D12/D3D12CpuDescriptorAllocator.h"
#include "Runtime/GfxDevice/D3D12/D3D12DenseHashTable.h"

#include <cstdint>

// Compared and hashed as bytes; all zero is the default sampler (point,
// repeat, no bias, no anisotropy).
struct D3D12SamplerKey
{
    float mipBias;
    uint8_t filter; // TextureFilterMode
    uint8_t wrap;   // TextureWrapMode
    uint8_t anisotropy;
    // Bit 0: the flag passed with the texture parameters; bit 1: depth
    // comparison.
    uint8_t flags;
};
static_assert(sizeof(D3D12SamplerKey) == 8, "eight bytes");

enum : uint8_t
{
    kD3D12SamplerFlagParameter = 1,
    kD3D12SamplerFlagCompare = 2,
};

// The sampler description the key asks for.
D3D12_SAMPLER_DESC BuildD3D12SamplerDesc(const D3D12SamplerKey& key);

class D3D12SamplerCache
{
public:
    D3D12SamplerCache(ID3D12Device* device, D3D12CpuDescriptorAllocator& samplers);
    ~D3D12SamplerCache();
    D3D12SamplerCache(const D3D12SamplerCache&) = delete;
    D3D12SamplerCache& operator=(const D3D12SamplerCache&) = delete;

    // The descriptor for the key, one reference taken; invalid when no
    // descriptor can be had.
    D3D12CpuDescriptor Get(const D3D12SamplerKey& key);
    void Release(const D3D12SamplerKey& key);
    uint32_t ReferenceCount(const D3D12SamplerKey& key) const;
    size_t Size() const { return m_Table.Size(); }

    const D3D12CpuDescriptor& DefaultSampler() const { return m_Default; }

private:
    struct Entry
    {
        D3D12CpuDescriptor descriptor;
        uint32_t references = 0;
    };
    ID3D12Device* m_Device;
    D3D12CpuDescriptorAllocator& m_Samplers;
    DenseHashTable<D3D12SamplerKey, Entry, D3D12ByteKeyTraits<D3D12SamplerKey>> m_Table;
    D3D12CpuDescriptor m_Default;
};

class D3D12SamplerState
{
public:
    D3D12SamplerState() : m_Key{0.0f, 0, 0, 0, 0} {}
    D3D12SamplerState(uint8_t filter, uint8_t wrap) : m_Key{0.0f, filter, wrap, 0, 0} {}

    // Marks the state dirty when any value changed (the bias compares as a
    // float: unordered counts as changed).
    void SetParams(int filter, int wrap, int anisotropy, float mipBias, bool flag);
    void SetCompare(bool compare);
    // Releases the old sampler and takes the one for the new settings when
    // dirty.
    D3D12_CPU_DESCRIPTOR_HANDLE GetDescriptor(D3D12SamplerCache& cache);
    // Gives its sampler back (texture deletion, device shut-down).
    void Release(D3D12SamplerCache& cache);

    const D3D12SamplerKey& Key() const { return m_Key; }
    bool IsDirty() const { return m_Dirty; }

private:
    D3D12SamplerKey m_Key;
    D3D12SamplerKey m_CachedKey = {0.0f, 0, 0, 0, 0};
    D3D12CpuDescriptor m_Cached;
    bool m_Dirty = true;
};

// The four built-in states: 0 point clamp, 1 bilinear clamp, 2 point
// repeat, 3 bilinear repeat; each gives its sampler back with the set.
class D3D12BuiltinSamplerStates
{
public:
    explicit D3D12BuiltinSamplerStates(D3D12SamplerCache& cache);
    ~D3D12BuiltinSamplerStates();
    D3D12BuiltinSamplerStates(const D3D12BuiltinSamplerStates&) = delete;
    D3D12BuiltinSamplerStates& operator=(const D3D12BuiltinSamplerStates&) = delete;

    D3D12_CPU_DESCRIPTOR_HANDLE Get(int index) { return m_States[index & 3].GetDescriptor(m_Cache); }

private:
    D3D12SamplerCache& m_Cache;
    D3D12SamplerState m_States[4];
};
