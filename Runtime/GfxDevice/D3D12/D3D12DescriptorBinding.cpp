/*
 * Fills the shader-visible heaps and root tables for one draw or dispatch from the sources
 * recorded per stage. BindDescriptorHeaps comes first: it obtains blocks with room for what the
 * root signature key counts and sets them on the command list. BindDescriptorTables then takes
 * descriptors from those blocks one at a time, copying views and samplers, uploading changed
 * constant buffers and asking the context for the resource states the views need. Either returns
 * false when space runs out, and the draw must then not be recorded.
 */
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorBinding.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12CommandListContext.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"

#include <cstring>

// Puts every slot in the unbound state. The null resource pointers matter as much as the null
// views, because BindDescriptorTables decides from them whether a slot is empty.
void D3D12DescriptorSources::Reset(const D3D12NullDescriptors& nulls, D3D12_CPU_DESCRIPTOR_HANDLE defaultSampler)
{
    for (D3D12StageDescriptorSources& stage : stages)
    {
        for (int i = 0; i < kD3D12TextureSlots; ++i)
        {
            stage.views[i] = nulls.texture2D.handle;
            stage.viewResources[i] = nullptr;
        }
        for (int i = 0; i < kD3D12SamplerSlots; ++i)
            stage.samplers[i] = defaultSampler;
        for (int i = 0; i < kD3D12ConstantBufferSlots; ++i)
            stage.constantBuffers[i] = nullptr;
        stage.bufferViews = 0;
        stage.cubeViews = stage.declaredCubes = stage.declared2D = 0;
        stage.declared2DArrays = stage.declaredBuffers = stage.declaredFloatBuffers = 0;
        // Bytes of 0xFF give a value outside the sampler range tested in BindDescriptorTables, so
        // no texture slot names a sampler until a program declares one.
        std::memset(stage.declaredSamplers, 0xFF, sizeof(stage.declaredSamplers));
    }
    // The parameter hides the member of the same name, hence the explicit this.
    this->defaultSampler = defaultSampler;
    for (int i = 0; i < kD3D12RandomWriteSlots; ++i)
    {
        randomWrites[i] = nulls.randomWrite.handle;
        randomWriteResources[i] = nullptr;
    }
}

bool D3D12DescriptorBinding::BindDescriptorHeaps(D3D12CommandListContext& context, const D3D12RootSignatureKey& key,
                                                 D3D12DescriptorHeapBlock** viewBlock,
                                                 D3D12DescriptorHeapBlock** samplerBlock)
{
    // Shader resource, constant buffer and random-write views share one D3D12 heap type, so their
    // counts are added into one request. Samplers need a heap of their own.
    uint32_t views = key.UavCount();
    uint32_t samplers = 0;
    for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
    {
        views += key.srvCount[stage] + key.cbvCount[stage];
        samplers += key.samplerCount[stage];
    }
    *viewBlock = context.AcquireViewHeap(views);
    *samplerBlock = context.AcquireSamplerHeap(samplers);
    if (*viewBlock == nullptr || *samplerBlock == nullptr)
    {
        printf_console("d3d12: no descriptor heap for %u views and %u samplers; the draw is skipped.\n", views,
                       samplers);
        return false;
    }
    // SetDescriptorHeaps replaces both heaps at once, so a change in either block sets the pair
    // again. Unchanged blocks skip the call.
    if (*viewBlock != context.m_BoundViewBlock || *samplerBlock != context.m_BoundSamplerBlock)
    {
        ID3D12DescriptorHeap* heaps[2] = {(*viewBlock)->Heap(), (*samplerBlock)->Heap()};
        context.GetCommandList()->SetDescriptorHeaps(2, heaps);
        context.m_BoundViewBlock = *viewBlock;
        context.m_BoundSamplerBlock = *samplerBlock;
    }
    return true;
}

// Takes descriptors in the order the tables expect: for each stage its textures and buffers, then
// its constant buffers, and after all stages the random-write views. The blocks must be the ones
// BindDescriptorHeaps returned for the same key, since room is not checked again here. A false
// return can leave some tables already set.
bool D3D12DescriptorBinding::BindDescriptorTables(D3D12CommandListContext& context, ID3D12Device* device, bool compute,
                                                  const D3D12RootSignature& signature,
                                                  const D3D12DescriptorSources& sources,
                                                  const D3D12NullDescriptors& nulls,
                                                  D3D12DescriptorHeapBlock* viewBlock,
                                                  D3D12DescriptorHeapBlock* samplerBlock)
{
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    auto setTable = [&](uint8_t parameter, D3D12_GPU_DESCRIPTOR_HANDLE start)
    {
        if (compute)
            list->SetComputeRootDescriptorTable(parameter, start);
        else
            list->SetGraphicsRootDescriptorTable(parameter, start);
    };
    const D3D12RootSignatureKey& key = signature.key;
    // A compute program has a single stage, whose sources are read from index 0.
    const int stages = compute ? 1 : kD3D12ShaderStageCount;
    for (int stage = 0; stage < stages; ++stage)
    {
        const D3D12StageDescriptorSources& from = sources.stages[stage];
        // The stage's sampler slots whose textures read as empty.
        uint32_t emptied = 0;
        if (signature.viewTable[stage] != kD3D12NoRootParameter)
        {
            // The table starts at the first unused descriptor, so this must run before the first
            // Take for the stage. With 10 used, three textures and two constant buffers, the
            // textures go to 10 to 12 and the constant buffers to 13 and 14.
            setTable(signature.viewTable[stage], viewBlock->Gpu(viewBlock->Used()));
            for (uint32_t i = 0; i < key.srvCount[stage]; ++i)
            {
                const uint32_t at = viewBlock->Take(1);
                // Counts past the slots (a program the binding check let
                // through) read as empty slots.
                const bool slot = i < uint32_t(kD3D12TextureSlots);
                D3D12_CPU_DESCRIPTOR_HANDLE view = slot ? from.views[i] : nulls.texture2D.handle;
                ID3D12Resource* resource = slot ? from.viewResources[i] : nullptr;
                // Past the slots the bit is 0, so every mask test below is false and no shift goes
                // beyond the slot range.
                const uint32_t bit = slot ? 1u << i : 0u;
                bool buffer = (from.bufferViews & bit) != 0;
                // Reads as empty: holds no resource, or a view of another
                // kind than the program declares (a 2D texture or nothing
                // at a cube, a cube at a 2D texture). An empty slot reads
                // the null view of the declared kind (the empty cube for a
                // cube) and its sampler the default one.
                const bool cube = (from.cubeViews & bit) != 0;
                // For example, a 2D texture bound at slot 2 of a program that declares a cube
                // there has bit 4 set in declaredCubes but not in cubeViews, so it counts as empty
                // although it has a resource. Buffer views are exempt from the kind checks.
                const bool empty =
                    slot && (resource == nullptr || (!buffer && (from.declaredCubes & bit) != 0 && !cube) ||
                             (!buffer && (from.declared2D & bit) != 0 && cube));
                if (empty)
                {
                    // Tested before the plain buffer case, so a slot marked in both masks gets the
                    // float view. Until the zero buffer exists, such a slot falls through to the
                    // null buffer view.
                    if ((from.declaredFloatBuffers & bit) != 0 && nulls.floatBufferResource != nullptr)
                    {
                        view = nulls.floatBuffer.handle;
                        resource = nulls.floatBufferResource;
                        buffer = true;
                    }
                    else if ((from.declaredBuffers & bit) != 0)
                    {
                        view = nulls.buffer.handle;
                        resource = nullptr;
                        buffer = true;
                    }
                    else if ((from.declaredCubes & bit) != 0 && nulls.textureCubeResource != nullptr)
                    {
                        view = nulls.textureCube.handle;
                        resource = nulls.textureCubeResource;
                        buffer = false;
                    }
                    else if ((from.declared2DArrays & bit) != 0)
                    {
                        view = nulls.texture2DArray.handle;
                        resource = nullptr;
                    }
                    else if ((from.declared2D & bit) != 0)
                    {
                        view = nulls.texture2D.handle;
                        resource = nullptr;
                    }
                    // The program's sampler for this texture is noted by number: sampler 3 sets
                    // bit 8. The sampler loop below then uses the default for it, even if another
                    // texture of the stage shares that sampler.
                    const int sampler = from.declaredSamplers[i];
                    if (sampler >= 0 && sampler < kD3D12SamplerSlots)
                        emptied |= 1u << sampler;
                }
                device->CopyDescriptorsSimple(1, viewBlock->Cpu(at), view, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                // Null views have no resource and so need no state. The buffer flag follows the
                // view finally chosen, not the one first bound.
                if (resource != nullptr)
                    context.RequireResourceState(resource, buffer ? kD3D12StateGenericRead : kD3D12StateShaderResource);
            }
            for (uint32_t i = 0; i < key.cbvCount[stage]; ++i)
            {
                const uint32_t at = viewBlock->Take(1);
                D3D12ConstantBufferRecord* record =
                    i < uint32_t(kD3D12ConstantBufferSlots) ? from.constantBuffers[i] : nullptr;
                if (record == nullptr)
                {
                    device->CopyDescriptorsSimple(1, viewBlock->Cpu(at), nulls.constantBuffer.handle,
                                                  D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                    continue;
                }
                // D3D12 wants constant buffer view sizes in multiples of 256: 300 bytes become
                // 512, while 256 stays 256.
                const uint32_t rounded = (record->size + 255u) & ~255u;
                // Data is uploaded when it changed or has no GPU address yet. Otherwise the
                // earlier copy is used again, so several draws can share one upload.
                if (record->dirty || record->gpuAddress == 0)
                {
                    D3D12UploadRange range;
                    if (!context.AcquireUploadSpace(rounded, 256, true, &range))
                    {
                        printf_console("d3d12: no upload space for a constant buffer of %u bytes.\n", record->size);
                        return false;
                    }
                    std::memcpy(range.cpu, record->data, record->size);
                    record->gpuAddress = range.gpu;
                    record->dirty = false;
                }
                // The view is written straight into the shader-visible heap, because its address
                // changes with each upload and no CPU descriptor is kept for it.
                D3D12_CONSTANT_BUFFER_VIEW_DESC view = {record->gpuAddress, rounded};
                device->CreateConstantBufferView(&view, viewBlock->Cpu(at));
            }
        }
        if (signature.samplerTable[stage] != kD3D12NoRootParameter)
        {
            // Runs after the stage's texture loop, which has to finish filling emptied first.
            // Without a view table the mask stays 0 and the bound samplers are used.
            setTable(signature.samplerTable[stage], samplerBlock->Gpu(samplerBlock->Used()));
            for (uint32_t i = 0; i < key.samplerCount[stage]; ++i)
            {
                const bool slot = i < uint32_t(kD3D12SamplerSlots);
                device->CopyDescriptorsSimple(1, samplerBlock->Cpu(samplerBlock->Take(1)),
                                              slot && ((emptied >> i) & 1u) == 0 ? from.samplers[i]
                                                                                 : sources.defaultSampler,
                                              D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
            }
        }
    }
    // The random-write table is shared by the whole signature rather than kept per stage, so it is
    // filled once, after the stage loop.
    if (signature.uavTable != kD3D12NoRootParameter)
    {
        setTable(signature.uavTable, viewBlock->Gpu(viewBlock->Used()));
        for (uint32_t i = 0; i < key.UavCount(); ++i)
        {
            const bool slot = i < uint32_t(kD3D12RandomWriteSlots);
            device->CopyDescriptorsSimple(1, viewBlock->Cpu(viewBlock->Take(1)),
                                          slot ? sources.randomWrites[i] : nulls.randomWrite.handle,
                                          D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
            // Reset leaves null here for unbound slots, whose null view needs no state change.
            if (slot && sources.randomWriteResources[i] != nullptr)
                context.RequireResourceState(sources.randomWriteResources[i], kD3D12StateUnorderedAccess);
        }
    }
    return true;
}
