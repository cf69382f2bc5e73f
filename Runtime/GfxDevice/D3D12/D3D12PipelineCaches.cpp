/*
 * Connects three object caches to the functions that create and destroy what they hold. A lookup
 * creates on a miss, Commit moves the frame's new entries over, and the purges drop pipeline
 * states before their program's memory can be reused.
 */
#include "Runtime/GfxDevice/D3D12/D3D12PipelineCaches.h"

namespace
{
// Failed creations are cached as null and are handed to this function too.
void ReleaseState(ID3D12PipelineState* state)
{
    if (state != nullptr)
        state->Release();
}
} // namespace

D3D12RootSignature* D3D12PipelineCaches::GetRootSignature(const D3D12RootSignatureKey& key)
{
    return m_RootSignatures.GetOrCreate(key, [this](const D3D12RootSignatureKey& k)
                                        { return CreateD3D12RootSignature(m_Device, k); });
}

// The logic-operation setting is not part of the key; it is fixed when the caches are constructed.
ID3D12PipelineState* D3D12PipelineCaches::GetGraphicsPipelineState(const D3D12GraphicsPipelineKey& key)
{
    return m_Graphics.GetOrCreate(key, [this](const D3D12GraphicsPipelineKey& k)
                                  { return CreateD3D12GraphicsPipelineState(m_Device, k, m_LogicOps); });
}

ID3D12PipelineState* D3D12PipelineCaches::GetComputePipelineState(const D3D12ComputePipelineKey& key)
{
    return m_Compute.GetOrCreate(key, [this](const D3D12ComputePipelineKey& k)
                                 { return CreateD3D12ComputePipelineState(m_Device, k); });
}

void D3D12PipelineCaches::Commit()
{
    m_RootSignatures.Commit();
    m_Graphics.Commit();
    m_Compute.Commit();
}

// Pipeline states go before root signatures, since graphics keys hold root signature pointers.
void D3D12PipelineCaches::ReleaseAll()
{
    m_Compute.ReleaseAll(&ReleaseState);
    m_Graphics.ReleaseAll(&ReleaseState);
    m_RootSignatures.ReleaseAll(&DestroyD3D12RootSignature);
}

// Matches the address of the code record, not the bytes. An entry left behind could be found again
// by a later program allocated at the same address.
size_t D3D12PipelineCaches::PurgeGraphicsPipelinesOfProgram(const D3D12ProgramCode* program)
{
    return m_Graphics.Purge(
        [program](const D3D12GraphicsPipelineKey& key, ID3D12PipelineState*)
        {
            return key.vertex == program || key.pixel == program || key.geometry == program || key.hull == program ||
                   key.domain == program;
        },
        &ReleaseState);
}

// Compute keys hold the bytecode pointer itself, so pass the record's `code`, not the record.
size_t D3D12PipelineCaches::PurgeComputePipelinesOfProgram(const void* code)
{
    return m_Compute.Purge([code](const D3D12ComputePipelineKey& key, ID3D12PipelineState*)
                           { return key.CS.pShaderBytecode == code; },
                           &ReleaseState);
}
