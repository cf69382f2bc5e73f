#pragma once
// Root signatures derived only from how many views, constant buffers,
// samplers and random-write views each stage uses, so that a handful serve
// every program: one CBV/SRV table and one sampler table per stage that
// uses them, then one UAV table. Stages: 0 vertex, 1 pixel, 2 geometry,
// 3 hull, 4 domain; a compute program uses stage 0's counts.

#include "Compat/D3D12/D3D12.h"

#include <cstdint>

constexpr int kD3D12ShaderStageCount = 5;
constexpr uint8_t kD3D12NoRootParameter = 255;

// Compared and hashed as bytes.
struct D3D12RootSignatureKey
{
    uint8_t srvCount[kD3D12ShaderStageCount];
    uint8_t cbvCount[kD3D12ShaderStageCount];
    uint8_t samplerCount[kD3D12ShaderStageCount];
    // Low 7 bits: random-write views; bit 7: a compute program.
    uint8_t uavAndCompute;

    uint32_t UavCount() const { return uavAndCompute & 0x7F; }
    bool IsCompute() const { return (uavAndCompute & 0x80) != 0; }
};
static_assert(sizeof(D3D12RootSignatureKey) == 16, "sixteen bytes");

struct D3D12RootSignature
{
    D3D12RootSignatureKey key;
    ID3D12RootSignature* signature = nullptr;
    uint8_t viewTable[kD3D12ShaderStageCount];
    uint8_t samplerTable[kD3D12ShaderStageCount];
    uint8_t uavTable = kD3D12NoRootParameter;
};

// The description's parameters and ranges for a key, kept together so
// that tests can read what is serialised.
struct D3D12RootSignatureLayout
{
    D3D12_DESCRIPTOR_RANGE ranges[2 * kD3D12ShaderStageCount + kD3D12ShaderStageCount + 1];
    D3D12_ROOT_PARAMETER parameters[2 * kD3D12ShaderStageCount + 1];
    D3D12_ROOT_SIGNATURE_DESC desc;
    uint8_t viewTable[kD3D12ShaderStageCount];
    uint8_t samplerTable[kD3D12ShaderStageCount];
    uint8_t uavTable;
};
void BuildD3D12RootSignatureLayout(const D3D12RootSignatureKey& key, D3D12RootSignatureLayout* layout);

// Serialised by the runtime's D3D12SerializeRootSignature and created; null,
// with a message, when either fails.
D3D12RootSignature* CreateD3D12RootSignature(ID3D12Device* device, const D3D12RootSignatureKey& key);
void DestroyD3D12RootSignature(D3D12RootSignature* signature);
