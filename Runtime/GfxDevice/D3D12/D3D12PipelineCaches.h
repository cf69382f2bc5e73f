#pragma once
// The device's caches of root signatures and graphics and compute pipeline
// states, keyed by their descriptions' bytes; what a frame made is
// committed at its end, everything is released at destruction. A failed
// creation stays cached as null, so it is neither retried nor logged twice.
// Device thread only.

#include "Runtime/GfxDevice/D3D12/D3D12ObjectCache.h"
#include "Runtime/GfxDevice/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D12/D3D12RootSignature.h"

class D3D12PipelineCaches
{
public:
    // `logicOps`: the device blends with logic operations.
    D3D12PipelineCaches(ID3D12Device* device, bool logicOps) : m_Device(device), m_LogicOps(logicOps) {}
    ~D3D12PipelineCaches() { ReleaseAll(); }
    D3D12PipelineCaches(const D3D12PipelineCaches&) = delete;
    D3D12PipelineCaches& operator=(const D3D12PipelineCaches&) = delete;

    D3D12RootSignature* GetRootSignature(const D3D12RootSignatureKey& key);
    ID3D12PipelineState* GetGraphicsPipelineState(const D3D12GraphicsPipelineKey& key);
    ID3D12PipelineState* GetComputePipelineState(const D3D12ComputePipelineKey& key);

    // End of frame: root signatures, graphics, compute.
    void Commit();
    void ReleaseAll();

    // Before a program goes: every pipeline state naming its code is
    // erased and released (the count).
    size_t PurgeGraphicsPipelinesOfProgram(const D3D12ProgramCode* program);
    size_t PurgeComputePipelinesOfProgram(const void* code);

    D3D12ObjectCache<D3D12GraphicsPipelineKey, ID3D12PipelineState>& Graphics() { return m_Graphics; }

private:
    ID3D12Device* m_Device;
    bool m_LogicOps;
    D3D12ObjectCache<D3D12RootSignatureKey, D3D12RootSignature> m_RootSignatures;
    D3D12ObjectCache<D3D12GraphicsPipelineKey, ID3D12PipelineState> m_Graphics;
    D3D12ObjectCache<D3D12ComputePipelineKey, ID3D12PipelineState> m_Compute;
};
