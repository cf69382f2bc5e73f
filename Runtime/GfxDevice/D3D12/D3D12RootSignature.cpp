/*
 * Turns a key of per-stage counts into a root signature made solely of descriptor tables, without
 * root constants or static samplers. The layout step fills the ranges and parameters and notes
 * which root parameter each table became. Creation serialises that layout, makes the device object
 * and copies the table indices into the record the caller receives. Binding code has to go through
 * those indices, because a table's parameter number depends on which stages before it use
 * anything.
 */
#include "Runtime/GfxDevice/D3D12/D3D12RootSignature.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Check.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"

#include <cstring>

namespace
{
const D3D12_SHADER_VISIBILITY kStageVisibility[kD3D12ShaderStageCount] = {
    D3D12_SHADER_VISIBILITY_VERTEX, D3D12_SHADER_VISIBILITY_PIXEL, D3D12_SHADER_VISIBILITY_GEOMETRY,
    D3D12_SHADER_VISIBILITY_HULL, D3D12_SHADER_VISIBILITY_DOMAIN};

// Registers start at 0 in space 0 for every range. SRV, CBV, sampler and UAV registers are
// numbered separately, so ranges of different types do not clash.
D3D12_DESCRIPTOR_RANGE Range(D3D12_DESCRIPTOR_RANGE_TYPE type, uint32_t count, uint32_t offset)
{
    D3D12_DESCRIPTOR_RANGE range;
    range.RangeType = type;
    range.NumDescriptors = count;
    range.BaseShaderRegister = 0;
    range.RegisterSpace = 0;
    range.OffsetInDescriptorsFromTableStart = offset;
    return range;
}
} // namespace

// With 2 SRVs, 1 CBV and 2 samplers in stage 0, 4 SRVs in stage 1 and 1 UAV, viewTable[0] is 0,
// samplerTable[0] is 1, viewTable[1] is 2 and uavTable is 3; the other entries stay 255. The
// description points into the layout's own arrays, so a layout must not be copied or moved before
// it is serialised.
void BuildD3D12RootSignatureLayout(const D3D12RootSignatureKey& key, D3D12RootSignatureLayout* layout)
{
    std::memset(layout, 0, sizeof(*layout));
    std::memset(layout->viewTable, kD3D12NoRootParameter, sizeof(layout->viewTable));
    std::memset(layout->samplerTable, kD3D12NoRootParameter, sizeof(layout->samplerTable));
    layout->uavTable = kD3D12NoRootParameter;
    uint32_t rangeCount = 0;
    uint32_t parameterCount = 0;
    auto addTable = [&](D3D12_SHADER_VISIBILITY visibility, uint32_t firstRange, uint32_t ranges)
    {
        D3D12_ROOT_PARAMETER& parameter = layout->parameters[parameterCount];
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.DescriptorTable.NumDescriptorRanges = ranges;
        parameter.DescriptorTable.pDescriptorRanges = &layout->ranges[firstRange];
        // Tables of different graphics stages repeat the same registers and are kept apart by
        // visibility alone. A compute key makes its tables visible to all, so its counts for
        // stages 1 to 4 must be zero or the registers would overlap.
        parameter.ShaderVisibility = key.IsCompute() ? D3D12_SHADER_VISIBILITY_ALL : visibility;
        return uint8_t(parameterCount++);
    };
    for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
    {
        const uint32_t srvs = key.srvCount[stage];
        const uint32_t cbvs = key.cbvCount[stage];
        if (srvs != 0 || cbvs != 0)
        {
            const uint32_t first = rangeCount;
            if (srvs != 0)
                layout->ranges[rangeCount++] = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, srvs, 0);
            // Constant buffers follow the SRVs in the same table: with 3 SRVs and 2 CBVs they take
            // descriptors 3 and 4. Code that fills the table must keep this order.
            if (cbvs != 0)
                layout->ranges[rangeCount++] = Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, cbvs, srvs);
            layout->viewTable[stage] = addTable(kStageVisibility[stage], first, rangeCount - first);
        }
        // D3D12 does not let samplers share a table with other views, hence the second table.
        // Appending in a table's first range gives offset 0.
        if (key.samplerCount[stage] != 0)
        {
            const uint32_t first = rangeCount;
            layout->ranges[rangeCount++] = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, key.samplerCount[stage],
                                                 D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
            layout->samplerTable[stage] = addTable(kStageVisibility[stage], first, 1);
        }
    }
    if (key.UavCount() != 0)
    {
        const uint32_t first = rangeCount;
        layout->ranges[rangeCount++] =
            Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, key.UavCount(), D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
        layout->uavTable = addTable(D3D12_SHADER_VISIBILITY_ALL, first, 1);
    }
    layout->desc.NumParameters = parameterCount;
    layout->desc.pParameters = parameterCount != 0 ? layout->parameters : nullptr;
    layout->desc.NumStaticSamplers = 0;
    layout->desc.pStaticSamplers = nullptr;
    layout->desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
}

D3D12RootSignature* CreateD3D12RootSignature(ID3D12Device* device, const D3D12RootSignatureKey& key)
{
    PFN_D3D12_SERIALIZE_ROOT_SIGNATURE serialize = GetD3D12SerializeRootSignature();
    // Without a device or a loaded runtime the result is null and nothing is printed here.
    if (device == nullptr || serialize == nullptr)
        return nullptr;
    D3D12RootSignatureLayout layout;
    BuildD3D12RootSignatureLayout(key, &layout);
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT serialized = serialize(&layout.desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors);
    if (FAILED(serialized) || blob == nullptr)
    {
        // The text is printed by its length, so it need not end in a zero byte.
        const int length = errors != nullptr ? int(errors->GetBufferSize()) : 0;
        printf_console("d3d12: could not serialize a root signature (0x%08x): %.*s\n", unsigned(serialized), length,
                       errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (blob != nullptr)
            blob->Release();
        if (errors != nullptr)
            errors->Release();
        return nullptr;
    }
    // Serialisation can succeed and still hand back a message blob.
    if (errors != nullptr)
        errors->Release();
    ID3D12RootSignature* signature = nullptr;
    const HRESULT created =
        device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IidOf<ID3D12RootSignature>(),
                                    reinterpret_cast<void**>(&signature));
    blob->Release();
    if (!CheckD3D12Created(created, signature, "a root signature"))
        return nullptr;
    D3D12RootSignature* record = new D3D12RootSignature();
    record->key = key;
    record->signature = signature;
    std::memcpy(record->viewTable, layout.viewTable, sizeof(record->viewTable));
    std::memcpy(record->samplerTable, layout.samplerTable, sizeof(record->samplerTable));
    record->uavTable = layout.uavTable;
    return record;
}

void DestroyD3D12RootSignature(D3D12RootSignature* signature)
{
    if (signature == nullptr)
        return;
    if (signature->signature != nullptr)
        signature->signature->Release();
    delete signature;
}
