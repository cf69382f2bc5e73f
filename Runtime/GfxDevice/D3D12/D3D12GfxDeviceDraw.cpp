// The device's draw state: setters, the lazy application to the current
// list, clears and draws.

#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"
#include "Runtime/GfxDevice/D3D12/D3D12ProgramParameters.h"
#include "Runtime/GfxDevice/D3D12/D3D12VertexDeclaration.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GpuProgramValueStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PrimitiveCount.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>

namespace
{
// Draw calls are recorded lazily. The setters write only to the pending block and the per-stage
// slot sources in m_Draw, and ApplyGraphicsState compares these with m_Bound, what the current
// command list last received, and issues the calls that differ. A draw fills the pipeline key,
// writes built-in matrices into constant buffers, refreshes the buffer slots, applies state, then
// sets input buffers and records the draw. A clear takes the same path without root signature,
// pipeline or descriptors. m_Bound is valid for one context and one generation, so a new list has
// everything set again.
D3D12ConstantBufferRecord* LookUpConstantBuffer(void* device, int nameID, int size)
{
    return static_cast<GfxDeviceD3D12*>(device)->FindConstantBuffer(nameID, size);
}

void SetKeyFlag(D3D12GraphicsPipelineKey& key, uint32_t flag, bool on)
{
    key.flags = on ? (key.flags | flag) : (key.flags & ~flag);
}

// Elements 2 and 3 hold width and height, not right and bottom. Users of the stored array add them
// to the corner themselves, as Clear does when it builds its rectangle.
void StoreRect(int32_t* out, const RectT<int>& rect)
{
    out[0] = rect.x;
    out[1] = rect.y;
    out[2] = rect.width;
    out[3] = rect.height;
}

// Describes the one mip level or cube face that is rendered into. Multisampled views have no mip
// field, so mip is ignored for them, and a volume is viewed with all its depth slices whatever its
// sample count.
D3D12_RENDER_TARGET_VIEW_DESC ColorViewDesc(const D3D12RenderSurface& surface, DXGI_FORMAT format, int mip, int face)
{
    D3D12_RENDER_TARGET_VIEW_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Format = format;
    const bool multisampled = surface.samples > 1;
    if (surface.dim == 3)
    {
        desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
        desc.Texture3D.MipSlice = UINT(mip);
        desc.Texture3D.FirstWSlice = 0;
        // A size of -1 tells D3D12 to take all slices from FirstWSlice to the end, so the depth of
        // the volume need not be known here.
        desc.Texture3D.WSize = UINT(-1);
    }
    else if (surface.dim == 4)
    {
        // A cube is rendered one face at a time, as a one-slice array view. The face is clamped to
        // 0..5: -1 gives slice 0 and 7 gives slice 5, so the view never names a slice outside the
        // cube.
        const UINT slice = UINT(face < 0 ? 0 : face > 5 ? 5 : face);
        if (multisampled)
        {
            desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY;
            desc.Texture2DMSArray.FirstArraySlice = slice;
            desc.Texture2DMSArray.ArraySize = 1;
        }
        else
        {
            desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
            desc.Texture2DArray.MipSlice = UINT(mip);
            desc.Texture2DArray.FirstArraySlice = slice;
            desc.Texture2DArray.ArraySize = 1;
        }
    }
    else if (multisampled)
    {
        desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMS;
    }
    else
    {
        desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        desc.Texture2D.MipSlice = UINT(mip);
    }
    return desc;
}
} // namespace

// The count is a number of indices for an indexed draw and a number of vertices otherwise;
// CountDraw picks which one to pass.
uint32_t D3D12PrimitiveCount(GfxPrimitiveType topology, uint32_t count)
{
    return PrimitiveCountFromIndices(topology, count);
}

// Returns programs, slots and the pending block to their empty state. It leaves m_Bound alone, so
// the next ApplyGraphicsState still compares against what the list really holds.
void GfxDeviceD3D12::ResetDrawState(bool keepTargets)
{
    // Copied before the memset below wipes the pending block, so that the targets can be put back
    // when keepTargets is set.
    const D3D12RenderTargetSet targets = m_Draw.pending.targets;
    for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
    {
        m_Draw.programs[stage] = nullptr;
        m_Draw.params[stage] = nullptr;
    }
    // The null descriptors and the default sampler belong to the core, so without a core the
    // sources are left as they are while the rest is still reset.
    if (m_Core != nullptr)
        m_Draw.sources.Reset(m_Core->NullDescriptors(), m_Core->Samplers().DefaultSampler().handle);
    for (D3D12StageSlotIds& ids : m_Draw.slotIds)
    {
        // For textures and samplers -1 means an empty slot, while for compute buffers it is 0.
        // UnbindTextureEverywhere searches these ids, so a stale one would make it clear the wrong
        // slot.
        for (int32_t& id : ids.textures)
            id = -1;
        for (int32_t& id : ids.samplers)
            id = -1;
        for (uint32_t& id : ids.buffers)
            id = 0;
    }
    for (int i = 0; i < kD3D12DrawRandomWriteSlots; ++i)
        m_Draw.randomWriteTextures[i] = m_Draw.randomWriteBuffers[i] = 0;
    m_Draw.randomWritesActive = false;
    m_Draw.requestedViewport = RectT<int>();
    m_Draw.requestedScissor = RectT<int>();
    // The whole block is zeroed, padding included, because parts of it are later compared with
    // memcmp, which would see leftover bytes in the padding as a change.
    std::memset(&m_Draw.pending, 0, sizeof(m_Draw.pending));
    m_Draw.pending.key = D3D12GraphicsPipelineKey::Make();
    m_Draw.pending.key.sampleCount = 0;
    // A fresh list has its remembered block filled with 0xFF, which also reads as -1. Until
    // SetStencilState supplies another reference the two compare equal, and no OMSetStencilRef
    // call is made.
    m_Draw.pending.stencilRef = -1;
    if (keepTargets)
        m_Draw.pending.targets = targets;
}

// Matrices and draw state go back to their defaults but the render targets stay set, so drawing
// can go on into the same surfaces. The dirty flags force the world-view product to be computed
// again at its next use.
void GfxDeviceD3D12::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_WorldMatrix = m_ViewMatrix = m_ProjectionMatrix = m_DeviceProjection = Matrix4x4f::identity;
    m_ViewProjection = m_WorldView = Matrix4x4f::identity;
    m_WorldDirty = m_ViewDirty = m_ProjectionDirty = true;
    ResetDrawState(true);
}

void GfxDeviceD3D12::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    m_ProjectionDirty = true;
    SetKeyFlag(m_Draw.pending.key, kD3D12PipelineInvertProjection, enable);
}

// The returned handle is really a pointer to the GfxBlendState that the core's state objects hand
// out. SetBlendState casts it straight back, so only pointers obtained here may be passed to it.
// The depth, stencil and raster pairs work in the same way.
DeviceBlendState* GfxDeviceD3D12::CreateBlendState(const GfxBlendState& state)
{
    return reinterpret_cast<DeviceBlendState*>(
        const_cast<GfxBlendState*>(m_Core->StateObjects().CreateBlendState(state)));
}
DeviceDepthState* GfxDeviceD3D12::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(
        const_cast<GfxDepthState*>(m_Core->StateObjects().CreateDepthState(state)));
}
DeviceStencilState* GfxDeviceD3D12::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(
        const_cast<GfxStencilState*>(m_Core->StateObjects().CreateStencilState(state)));
}
DeviceRasterState* GfxDeviceD3D12::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(
        const_cast<GfxRasterState*>(m_Core->StateObjects().CreateRasterState(state)));
}

// The key keeps the raw pointer and copies nothing, so the state must outlive its use in the
// pending key. No list call is made here; the change takes effect when the next draw looks up its
// pipeline.
void GfxDeviceD3D12::SetBlendState(const DeviceBlendState* state)
{
    m_Draw.pending.key.blend = reinterpret_cast<const GfxBlendState*>(state);
}
void GfxDeviceD3D12::SetRasterState(const DeviceRasterState* state)
{
    m_Draw.pending.key.raster = reinterpret_cast<const GfxRasterState*>(state);
}
void GfxDeviceD3D12::SetDepthState(const DeviceDepthState* state)
{
    m_Draw.pending.key.depth = reinterpret_cast<const GfxDepthState*>(state);
}
void GfxDeviceD3D12::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_Draw.pending.key.stencil = reinterpret_cast<const GfxStencilState*>(state);
    // The reference value is kept outside the pipeline key. A change of reference alone therefore
    // costs one OMSetStencilRef call and does not ask for another pipeline.
    m_Draw.pending.stencilRef = stencilRef;
}

void GfxDeviceD3D12::SetSRGBWrite(bool enable)
{
    // Only the flag changes here. ApplyGraphicsState sees the differing bit, makes the colour
    // views again in the other format and puts that format into the pipeline key, so that views
    // and pipeline agree.
    m_Draw.pending.flags = enable ? (m_Draw.pending.flags | kD3D12BlockSRGBWrite)
                                  : (m_Draw.pending.flags & ~uint32_t(kD3D12BlockSRGBWrite));
}
bool GfxDeviceD3D12::GetSRGBWrite() const
{
    return (m_Draw.pending.flags & kD3D12BlockSRGBWrite) != 0;
}
void GfxDeviceD3D12::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    SetKeyFlag(m_Draw.pending.key, kD3D12PipelineUserBackface, enable);
}
void GfxDeviceD3D12::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    m_Draw.pending.key.forcedCullMode = cullMode;
}
void GfxDeviceD3D12::SetWireframe(bool enable)
{
    SetKeyFlag(m_Draw.pending.key, kD3D12PipelineWireframe, enable);
}
bool GfxDeviceD3D12::GetWireframe() const
{
    return (m_Draw.pending.key.flags & kD3D12PipelineWireframe) != 0;
}
void GfxDeviceD3D12::SetOddNegativeScale(bool odd)
{
    SetKeyFlag(m_Draw.pending.key, kD3D12PipelineOddNegativeScale, odd);
}
void GfxDeviceD3D12::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    // The bias is part of the pipeline key, so each different pair of values asks the cache for a
    // different pipeline state.
    m_Draw.pending.key.globalDepthBias = bias;
    m_Draw.pending.key.globalSlopeDepthBias = slopeBias;
}

// Only stores the matrix and marks it; the product with the view is left to GetWorldViewMatrix, so
// several changes between draws cost one multiplication.
void GfxDeviceD3D12::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_WorldDirty = true;
}

void GfxDeviceD3D12::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_ViewMatrix = matrix;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = matrix;
    MultiplyMatrices4x4(&m_DeviceProjection, &m_ViewMatrix, &m_ViewProjection);
    // Setting the view puts the world matrix back to identity. Callers must therefore set the view
    // first and the world matrix after it, or the world matrix is lost.
    m_WorldMatrix = Matrix4x4f::identity;
    m_WorldDirty = m_ViewDirty = true;
}

void GfxDeviceD3D12::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    // The caller's matrix is kept unchanged in m_ProjectionMatrix while this copy is converted in
    // place for the device. Shaders and the MVP product use the converted one.
    Matrix4x4f device = matrix;
    CalculateDeviceProjectionMatrix(device, false, m_InvertProjectionMatrix);
    m_DeviceProjection = device;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = device;
    m_ProjectionDirty = true;
}

// Const for callers, yet it refreshes a cached product. Both dirty flags are cleared together,
// because the product depends on both matrices and is current for both once it is computed.
const Matrix4x4f& GfxDeviceD3D12::GetWorldViewMatrix() const
{
    if (m_WorldDirty || m_ViewDirty)
    {
        MultiplyMatrices4x4(&m_ViewMatrix, &m_WorldMatrix, &m_WorldView);
        m_WorldDirty = m_ViewDirty = false;
    }
    return m_WorldView;
}

// Flips the rectangle when colour target 0 is a back buffer, using that surface's height. The
// result depends on the targets set at the time of the call, which is why the setters also keep
// the rectangle as it was requested.
RectT<int> GfxDeviceD3D12::EffectiveRect(const RectT<int>& rect) const
{
    const D3D12RenderSurface* first = m_Draw.pending.targets.color[0];
    if (first != nullptr && first->backBuffer != 0)
        return FlipRectVertically(rect, first->height);
    return rect;
}

void GfxDeviceD3D12::SetViewport(const RectT<int>& rect)
{
    m_Draw.requestedViewport = rect;
    StoreRect(m_Draw.pending.viewport, EffectiveRect(rect));
    // D3D12 has no switch to turn the scissor test off, so a disabled scissor is expressed as a
    // rectangle equal to the viewport. It has to follow each viewport change until SetScissorRect
    // sets the flag.
    if ((m_Draw.pending.flags & kD3D12BlockScissor) == 0)
        std::memcpy(m_Draw.pending.scissor, m_Draw.pending.viewport, sizeof(m_Draw.pending.scissor));
}

void GfxDeviceD3D12::SetScissorRect(const RectT<int>& rect)
{
    m_Draw.requestedScissor = rect;
    // With the flag set, later SetViewport calls leave the scissor rectangle alone. DisableScissor
    // drops the flag and copies the viewport back in.
    m_Draw.pending.flags |= kD3D12BlockScissor;
    StoreRect(m_Draw.pending.scissor, EffectiveRect(rect));
}

void GfxDeviceD3D12::DisableScissor()
{
    m_Draw.pending.flags &= ~uint32_t(kD3D12BlockScissor);
    std::memcpy(m_Draw.pending.scissor, m_Draw.pending.viewport, sizeof(m_Draw.pending.scissor));
}

bool GfxDeviceD3D12::IsShaderActive(int stage) const
{
    // Stages are counted from 1 here, so 1 looks at programs[0], and stage 0 or one past the last
    // is reported as inactive.
    return stage >= 1 && stage <= kD3D12ShaderStageCount && m_Draw.programs[stage - 1] != nullptr;
}

void GfxDeviceD3D12::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                          const uint8_t* const* paramsBuffer)
{
    // The programs have to be set first, because the loop below reads this pass's parameters from
    // m_Draw and fills slots that SetShaderPrograms may have emptied.
    SetShaderPrograms(programs, params);
    if (paramsBuffer == nullptr)
        return;
    // The pass's values for each stage's program: into its constant
    // buffers, its textures and compute buffers to their slots.
    for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
    {
        const GpuProgramParameters* stageParams = m_Draw.params[stage];
        const uint8_t* stream = paramsBuffer[stage + 1];
        // Every stage needs a program, its parameters and a value stream; a stage lacking one of
        // them keeps the slots and constants it already has.
        if (m_Draw.programs[stage] == nullptr || stageParams == nullptr || stream == nullptr)
            continue;
        D3D12AppliedBindings bindings;
        // The stream arrives as a bare pointer without a length, so a bound worked out from the
        // parameters is passed along. Constant buffers are found through the LookUpConstantBuffer
        // callback, with this device as its first argument.
        ApplyD3D12GpuProgram(*stageParams, stream, GetValueStreamBound(*stageParams), &LookUpConstantBuffer, this,
                             &bindings);
        for (int i = 0; i < bindings.textureCount; ++i)
            SetTexture(stage, bindings.textures[i].textureUnit, bindings.textures[i].samplerUnit,
                       bindings.textures[i].texture);
        // Buffers go in after the textures. Both share the same view slots, so where a texture and
        // a buffer name one slot, the buffer is what remains.
        for (const D3D12AppliedBindings::Buffer& buffer : bindings.buffers)
            SetBufferSRV(stage, buffer.slot, buffer.id);
    }
}

// Takes the programs for all stages at once and derives from them the declared slots, the code
// pointers in the pipeline key and the resource counts that select the root signature. Either
// array may be null, which clears every stage.
void GfxDeviceD3D12::SetShaderPrograms(GpuProgram* const* programs, const GpuProgramParameters* const* params)
{
    D3D12PendingBlock& pending = m_Draw.pending;
    // The counts are rebuilt from nothing at each call. ApplyGraphicsState compares this key with
    // memcmp, so equal counts must also mean equal bytes.
    std::memset(&pending.countKey, 0, sizeof(pending.countKey));
    // The order of this table fixes what a stage index means: 0 vertex, 1 pixel, 2 geometry, 3
    // hull, 4 domain. The draw methods rely on it when they test programs 3 and 4 for
    // tessellation.
    const D3D12ProgramCode** codes[kD3D12ShaderStageCount] = {
        &pending.key.vertex, &pending.key.pixel, &pending.key.geometry, &pending.key.hull, &pending.key.domain};
    for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
    {
        // The interface counts stages from 1; slot 0 is no stage.
        m_Draw.programs[stage] = programs != nullptr ? static_cast<D3D12GpuProgram*>(programs[stage + 1]) : nullptr;
        m_Draw.params[stage] = params != nullptr ? params[stage + 1] : nullptr;
        // The slots its program declares as cubes and as 2D textures.
        D3D12StageDescriptorSources& slots = m_Draw.sources.stages[stage];
        slots.declaredCubes = slots.declared2D = 0;
        // Filling the signed bytes with 0xFF makes each entry -1, meaning that the program names
        // no sampler for that texture slot.
        std::memset(slots.declaredSamplers, 0xFF, sizeof(slots.declaredSamplers));
        if (m_Draw.params[stage] != nullptr)
            for (const GpuProgramParameters::TextureParameter& texture : m_Draw.params[stage]->GetTextureParams())
                if (texture.index >= 0 && texture.index < kD3D12TextureSlots)
                {
                    if (texture.samplerIndex >= 0 && texture.samplerIndex < kD3D12SamplerSlots)
                        slots.declaredSamplers[texture.index] = int8_t(texture.samplerIndex);
                    // The cube bit is set only if the empty cube exists or could be made, so a set
                    // bit can count on that cube being there. The check runs only when a program
                    // declares a cube.
                    if (texture.dimension == kTexDimCube && m_Core->EnsureEmptyCube())
                        slots.declaredCubes |= 1u << texture.index;
                    else if (texture.dimension == kTexDim2D)
                        slots.declared2D |= 1u << texture.index;
                }
    }
    // A draw needs both a vertex and a pixel program. Without the pair the count key stays zeroed,
    // while the code pointers and slot contents keep their earlier values.
    if (m_Draw.programs[0] == nullptr || m_Draw.programs[1] == nullptr)
        return;
    for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
    {
        const D3D12GpuProgram* program = m_Draw.programs[stage];
        if (program != nullptr)
        {
            *codes[stage] = program->HasCode() ? program->Code() : nullptr;
            const D3D12ProgramResourceCounts& counts = program->Counts();
            // The counts are stored as bytes and decide, through the root signature, how the
            // descriptor tables are laid out. Two sets of programs with equal counts share one
            // signature.
            pending.countKey.srvCount[stage] = uint8_t(counts.shaderResourceViews);
            pending.countKey.cbvCount[stage] = uint8_t(counts.constantBuffers);
            pending.countKey.samplerCount[stage] = uint8_t(counts.samplers);
            // The other counts of all stages add up in the low seven bits, and the mask keeps the
            // sum from spilling into the top bit. With counts of 2 and 3 the byte goes from 0 to 2
            // and then to 5.
            pending.countKey.uavAndCompute = uint8_t((pending.countKey.uavAndCompute & 0x80) |
                                                     ((pending.countKey.uavAndCompute + counts.other) & 0x7F));
        }
        else
        {
            *codes[stage] = nullptr;
            // A stage without a program has its slots emptied, so textures and samplers from an
            // earlier program neither stay referenced nor turn up when the stage is used again.
            D3D12StageDescriptorSources& slots = m_Draw.sources.stages[stage];
            D3D12StageSlotIds& ids = m_Draw.slotIds[stage];
            for (int i = 0; i < kD3D12TextureSlots; ++i)
            {
                slots.views[i] = m_Core->NullDescriptors().texture2D.handle;
                slots.viewResources[i] = nullptr;
                ids.textures[i] = -1;
                ids.buffers[i] = 0;
            }
            slots.bufferViews = slots.cubeViews = 0;
            for (int i = 0; i < kD3D12SamplerSlots; ++i)
            {
                slots.samplers[i] = m_Core->Samplers().DefaultSampler().handle;
                ids.samplers[i] = -1;
            }
        }
    }
}

// Lays a renderer's own values over those of the pass. It works on the programs already in m_Draw,
// so it must come after SetShadersThreadable; called before it, the pass values would overwrite
// these.
void GfxDeviceD3D12::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
    {
        const GpuProgramParameters* params = m_Draw.params[stage];
        if (m_Draw.programs[stage] == nullptr || params == nullptr)
            continue;
        GpuProgramValueStream stream;
        // A renderer's own values go over what the pass set: only those the
        // sheet holds, the others keep the pass's.
        const_cast<GpuProgramParameters*>(params)->PrepareOverridingValues(properties, stream);
        D3D12AppliedBindings bindings;
        // Here the stream was built locally and knows its size, so the exact length is passed
        // rather than a computed bound.
        ApplyD3D12GpuProgram(*params, stream.data(), stream.size(), &LookUpConstantBuffer, this, &bindings);
        for (int i = 0; i < bindings.textureCount; ++i)
            SetTexture(stage, bindings.textures[i].textureUnit, bindings.textures[i].samplerUnit,
                       bindings.textures[i].texture);
        for (const D3D12AppliedBindings::Buffer& buffer : bindings.buffers)
            SetBufferSRV(stage, buffer.slot, buffer.id);
    }
}

RenderSurfaceHandle GfxDeviceD3D12::GetActiveRenderColorSurface(int index) const
{
    // An index outside the bound colour targets gives an empty handle, so callers can ask for more
    // targets than are set.
    if (index < 0 || index >= m_Draw.pending.targets.colorCount)
        return RenderSurfaceHandle();
    return RenderSurfaceHandle(m_Draw.pending.targets.color[index]);
}

RenderSurfaceHandle GfxDeviceD3D12::GetActiveRenderDepthSurface() const
{
    return RenderSurfaceHandle(m_Draw.pending.targets.depth);
}

// Points each constant buffer slot at the record for the name and size the current parameters ask
// for. Clears and draws call it just before ApplyGraphicsState, whose descriptor tables are built
// from these slots. Slots that no parameter names keep their last record.
void GfxDeviceD3D12::RefreshConstantBufferSlots()
{
    for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
    {
        const GpuProgramParameters* params = m_Draw.params[stage];
        if (params == nullptr)
            continue;
        D3D12StageDescriptorSources& slots = m_Draw.sources.stages[stage];
        for (const GpuProgramParameters::ConstantBuffer& buffer : params->GetConstantBuffers())
        {
            // A bind index below zero or past the slot array names no usable slot, and writing it
            // would land outside the array.
            if (buffer.bindIndex < 0 || buffer.bindIndex >= kD3D12ConstantBufferSlots)
                continue;
            slots.constantBuffers[buffer.bindIndex] = FindConstantBuffer(buffer.name.index, buffer.size);
        }
    }
}

// Makes the views where needed, moves the surfaces to the states that rendering requires and binds
// them. With makeViews false only the choice of depth view has changed, and the colour views
// already in the heap are used again.
void GfxDeviceD3D12::BindRenderTargets(D3D12CommandListContext& context, bool makeViews, bool readOnlyDepth)
{
    const D3D12PendingBlock& pending = m_Draw.pending;
    const D3D12RenderTargetSet& targets = pending.targets;
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    const bool hasDepth = targets.depth != nullptr && targets.depth->resource != nullptr;
    // Slot 1 of the depth heap may still describe the previous depth surface. Forgetting it makes
    // the next read-only use build a new view.
    if (makeViews)
        m_ReadOnlyDepthViewMade = false;
    // A writable bind on new targets fills slot 0 only. The first read-only bind after it adds
    // slot 1, and later switches between the two just pick a slot until the targets change.
    if (hasDepth && (makeViews || (readOnlyDepth && !m_ReadOnlyDepthViewMade)))
    {
        D3D12_DEPTH_STENCIL_VIEW_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.Format = DXGI_FORMAT(targets.depth->linearFormat);
        desc.ViewDimension =
            targets.depth->samples > 1 ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
        // The writable view always (clears use it), the read-only one when
        // a draw needs it.
        if (makeViews)
            m_D3DDevice->CreateDepthStencilView(targets.depth->resource, &desc, m_DepthStencilView->Cpu(0));
        if (readOnlyDepth)
        {
            desc.Flags = D3D12_DSV_FLAGS(D3D12_DSV_FLAG_READ_ONLY_DEPTH | D3D12_DSV_FLAG_READ_ONLY_STENCIL);
            m_D3DDevice->CreateDepthStencilView(targets.depth->resource, &desc, m_DepthStencilView->Cpu(1));
            m_ReadOnlyDepthViewMade = true;
        }
    }
    // The state must match the view being bound: depth-read for the read-only view, depth-write
    // for the writable one. D3D12 requires the resource to be in that state when the draw runs.
    if (hasDepth)
        context.RequireResourceState(targets.depth->resource,
                                     readOnlyDepth ? kD3D12StateDepthRead : kD3D12StateDepthWrite);
    const bool srgb = (pending.flags & kD3D12BlockSRGBWrite) != 0;
    // Rendering into a mip level where render textures have mips at all.
    const int mip = GetGraphicsCaps().hasMipMappedRenderTextures ? targets.mipLevel : 0;
    for (int i = 0; i < targets.colorCount; ++i)
    {
        const D3D12RenderSurface* surface = targets.color[i];
        if (surface == nullptr || surface->resource == nullptr)
            continue;
        if (makeViews)
        {
            // The pipeline key selects between the same two formats by the same flag. They must
            // stay in step, since a pipeline has to be built for the format of the views it
            // renders to.
            const DXGI_FORMAT format = DXGI_FORMAT(srgb ? surface->viewFormat : surface->linearFormat);
            const D3D12_RENDER_TARGET_VIEW_DESC desc = ColorViewDesc(*surface, format, mip, targets.cubeFace);
            m_D3DDevice->CreateRenderTargetView(surface->resource, &desc, m_RenderTargetViews->Cpu(uint32_t(i)));
        }
        context.RequireResourceState(surface->resource, kD3D12StateRenderTarget);
    }
    const D3D12_CPU_DESCRIPTOR_HANDLE colors = m_RenderTargetViews->Cpu(0);
    const D3D12_CPU_DESCRIPTOR_HANDLE depth = m_DepthStencilView->Cpu(readOnlyDepth ? 1 : 0);
    // Only the colour targets with a resource are bound (a shadow map's
    // colour surface has none): a slot past them would hand vkd3d the view
    // an earlier set-up left there, and its size.
    int colorViews = 0;
    // Counting stops at the first missing surface. Targets of {A, none, B} bind only A, although a
    // view for B was still made in heap slot 2.
    while (colorViews < targets.colorCount && targets.color[colorViews] != nullptr &&
           targets.color[colorViews]->resource != nullptr)
        ++colorViews;
    // TRUE says that the handle is the start of a contiguous run of descriptors, which holds
    // because the view of target i was made at heap index i.
    list->OMSetRenderTargets(UINT(colorViews), colorViews != 0 ? &colors : nullptr, TRUE, hasDepth ? &depth : nullptr);
}

// Brings the current list up to date with the pending block. Clears pass false and get only
// targets, scissor, viewport and stencil reference; draws pass true and also get signature,
// pipeline and descriptors. False means the draw must be skipped, and it can be returned only when
// withSources is true.
bool GfxDeviceD3D12::ApplyGraphicsState(bool withSources)
{
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    D3D12PendingBlock& pending = m_Draw.pending;
    // The generation catches a context that is the same object but whose list was restarted or
    // lost its bound state; comparing pointers alone would trust settings that are gone.
    if (m_Bound.context != &context || m_Bound.generation != context.BoundGeneration())
    {
        // A fresh list, or one whose bound state was forgotten: set all.
        std::memset(&m_Bound.block, 0xFF, sizeof(m_Bound.block));
        m_Bound.rootSignature = nullptr;
        m_Bound.pipelineState = nullptr;
        m_Bound.context = &context;
        m_Bound.generation = context.BoundGeneration();
        m_Bound.targetsBound = false;
        // A list starts with no buffers and no topology.
        m_Bound.vertexViewCount = 0;
        std::memset(&m_Bound.indexView, 0, sizeof(m_Bound.indexView));
        m_Bound.topology = ~0u;
    }
    D3D12PendingBlock& bound = m_Bound.block;
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    // The sRGB bit counts as part of the targets because it decides the format of the colour
    // views. Flipping it makes the views again even when the surfaces are the same.
    const bool sameTargets = m_Bound.targetsBound &&
                             std::memcmp(&pending.targets, &bound.targets, sizeof(pending.targets)) == 0 &&
                             ((pending.flags ^ bound.flags) & kD3D12BlockSRGBWrite) == 0;
    // A draw that writes neither depth nor stencil tests against the depth
    // target through its read-only view; a clear keeps the view bound (it
    // clears through the writable one itself).
    const bool readOnlyDepth = withSources ? !D3D12WritesDepthOrStencil(pending.key.depth, pending.key.stencil)
                                           : sameTargets && m_Bound.depthReadOnly;
    if (!sameTargets || readOnlyDepth != m_Bound.depthReadOnly)
    {
        // New views are made only when the targets or their format changed. If just the depth
        // access differs, the second argument is false and the existing colour views stay.
        BindRenderTargets(context, !sameTargets, readOnlyDepth);
        bound.targets = pending.targets;
        m_Bound.targetsBound = true;
        m_Bound.depthReadOnly = readOnlyDepth;
    }
    else
    {
        // The binding still stands, but the resources may have changed state since: Clear, for
        // example, moves depth to depth-write even while the read-only view is bound. The required
        // states are therefore asked for again before each use.
        const D3D12RenderTargetSet& targets = pending.targets;
        if (targets.depth != nullptr && targets.depth->resource != nullptr)
            context.RequireResourceState(targets.depth->resource,
                                         readOnlyDepth ? kD3D12StateDepthRead : kD3D12StateDepthWrite);
        for (int i = 0; i < targets.colorCount; ++i)
            if (targets.color[i] != nullptr && targets.color[i]->resource != nullptr)
                context.RequireResourceState(targets.color[i]->resource, kD3D12StateRenderTarget);
    }
    // Only the scissor bit is copied here. The sRGB bit is recorded at the end of the method.
    bound.flags = (bound.flags & ~uint32_t(kD3D12BlockScissor)) | (pending.flags & kD3D12BlockScissor);
    if (std::memcmp(pending.scissor, bound.scissor, sizeof(pending.scissor)) != 0)
    {
        // Nothing lies left of or above the target: vkd3d hands a negative
        // corner to Vulkan, which does not allow it.
        const LONG left = std::max(0, pending.scissor[0]), top = std::max(0, pending.scissor[1]);
        const D3D12_RECT rect = {left, top, std::max(left, LONG(pending.scissor[0] + pending.scissor[2])),
                                 std::max(top, LONG(pending.scissor[1] + pending.scissor[3]))};
        list->RSSetScissorRects(1, &rect);
        // The rectangle is remembered as requested, not as clamped, because the next comparison is
        // made against the requested values.
        std::memcpy(bound.scissor, pending.scissor, sizeof(bound.scissor));
    }
    if (std::memcmp(pending.viewport, bound.viewport, sizeof(pending.viewport)) != 0)
    {
        const D3D12_VIEWPORT viewport = {float(pending.viewport[0]),
                                         float(pending.viewport[1]),
                                         float(pending.viewport[2]),
                                         float(pending.viewport[3]),
                                         0.0f,
                                         1.0f};
        list->RSSetViewports(1, &viewport);
        std::memcpy(bound.viewport, pending.viewport, sizeof(bound.viewport));
    }
    if (pending.stencilRef != bound.stencilRef)
    {
        list->OMSetStencilRef(UINT(pending.stencilRef));
        bound.stencilRef = pending.stencilRef;
    }
    bool ok = true;
    if (withSources)
    {
        bool signatureChanged = false;
        // The root signature depends only on the resource counts, so programs with equal counts
        // keep the one already set. The null test covers a fresh list, which has no signature yet.
        if (m_Bound.rootSignature == nullptr ||
            std::memcmp(&pending.countKey, &bound.countKey, sizeof(pending.countKey)) != 0)
        {
            D3D12RootSignature* signature = m_Core->Pipelines().GetRootSignature(pending.countKey);
            if (signature == nullptr)
                return false;
            list->SetGraphicsRootSignature(signature->signature);
            m_Bound.rootSignature = signature;
            bound.countKey = pending.countKey;
            signatureChanged = true;
        }
        D3D12GraphicsPipelineKey& key = pending.key;
        const bool srgb = (pending.flags & kD3D12BlockSRGBWrite) != 0;
        // Slots beyond the bound targets, and surfaces without a resource, get format 0. The key
        // then describes only what is rendered to, and no format from earlier targets lingers in
        // it.
        for (int i = 0; i < 8; ++i)
        {
            const D3D12RenderSurface* surface = i < pending.targets.colorCount ? pending.targets.color[i] : nullptr;
            key.renderTargetFormats[i] = surface != nullptr && surface->resource != nullptr
                                             ? (srgb ? surface->viewFormat : surface->linearFormat)
                                             : 0;
        }
        const D3D12RenderSurface* depth = pending.targets.depth;
        key.depthStencilFormat = depth != nullptr && depth->resource != nullptr ? depth->linearFormat : 0;
        const D3D12RenderSurface* first = pending.targets.colorCount != 0 ? pending.targets.color[0] : nullptr;
        // The sample count is read from the first colour target's resource. Without one, as when
        // only depth is rendered, it is 1.
        key.sampleCount =
            first != nullptr && first->resource != nullptr ? first->resource->GetDesc().SampleDesc.Count : 1;
        key.rootSignature = m_Bound.rootSignature->signature;
        bound.key = key;
        ID3D12PipelineState* state = m_Core->Pipelines().GetGraphicsPipelineState(key);
        if (state == nullptr)
            ok = false; // logged once by the cache; the draw is skipped
        else if (signatureChanged || state != m_Bound.pipelineState)
        {
            list->SetPipelineState(state);
            m_Bound.pipelineState = state;
        }
        if (ok)
        {
            D3D12DescriptorHeapBlock* views = nullptr;
            D3D12DescriptorHeapBlock* samplers = nullptr;
            // The heaps are bound first because the tables point into them; if that fails, the
            // tables are not attempted and the draw is dropped. Both steps run for every draw,
            // since textures and constants can change without the pipeline changing.
            ok = D3D12DescriptorBinding::BindDescriptorHeaps(context, pending.countKey, &views, &samplers) &&
                 D3D12DescriptorBinding::BindDescriptorTables(context, m_D3DDevice, false, *m_Bound.rootSignature,
                                                              m_Draw.sources, m_Core->NullDescriptors(), views,
                                                              samplers);
        }
    }
    // Recorded only now, after the target comparison above has used the old bit.
    bound.flags = (bound.flags & ~uint32_t(kD3D12BlockSRGBWrite)) | (pending.flags & kD3D12BlockSRGBWrite);
    return ok;
}

namespace
{
// The viewport may reach past the target (a resized back buffer, a smaller
// render texture): a clear rectangle past its edges is written beyond the
// image's memory by the software Vulkan driver, so it is cut to the target.
bool ClipD3D12ClearRect(const D3D12_RECT& rect, const D3D12RenderSurface& surface, int mip, D3D12_RECT* clipped)
{
    // The size is that of the mip level being cleared and at least 1. A 1024x512 surface at mip 1
    // gives 512x256, so a rectangle of {-10, 0, 2000, 1080} is cut to {0, 0, 512, 256}.
    const LONG width = LONG(std::max(1, surface.width >> mip)), height = LONG(std::max(1, surface.height >> mip));
    clipped->left = std::max<LONG>(rect.left, 0);
    clipped->top = std::max<LONG>(rect.top, 0);
    clipped->right = std::min(rect.right, width);
    clipped->bottom = std::min(rect.bottom, height);
    // An empty result is reported as false so that the caller leaves out the clear call for that
    // surface.
    return clipped->left < clipped->right && clipped->top < clipped->bottom;
}
} // namespace

// Clears the viewport area of the bound targets. In flags, bit 1 selects colour, 2 depth and 4
// stencil. The scissor plays no part, as D3D12 clears do not apply it.
void GfxDeviceD3D12::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    RefreshConstantBufferSlots();
    // Besides binding the targets, this makes the views that the calls below clear through, so it
    // must run first. Its result is not needed, because without sources it cannot fail.
    ApplyGraphicsState(false);
    const D3D12PendingBlock& pending = m_Draw.pending;
    const int32_t* v = pending.viewport;
    // An all-zero viewport is what ResetDrawState leaves behind, meaning that none has been set
    // yet and there is no area to clear.
    if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0)
        return;
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    const D3D12_RECT rect = {LONG(v[0]), LONG(v[1]), LONG(v[0] + v[2]), LONG(v[1] + v[3])};
    const D3D12RenderTargetSet& targets = pending.targets;
    const int mip = GetGraphicsCaps().hasMipMappedRenderTextures ? targets.mipLevel : 0;
    D3D12_RECT clipped;
    if ((flags & 6) != 0 && targets.depth != nullptr && targets.depth->resource != nullptr &&
        ClipD3D12ClearRect(rect, *targets.depth, 0, &clipped))
    {
        // A depth clear writes through the view in heap slot 0, so the resource must be in the
        // depth-write state even if the last draw used it read-only. The next draw asks for the
        // state it needs again.
        context.RequireResourceState(targets.depth->resource, kD3D12StateDepthWrite);
        const D3D12_CLEAR_FLAGS which = D3D12_CLEAR_FLAGS(((flags & 2) != 0 ? D3D12_CLEAR_FLAG_DEPTH : 0) |
                                                          ((flags & 4) != 0 ? D3D12_CLEAR_FLAG_STENCIL : 0));
        list->ClearDepthStencilView(m_DepthStencilView->Cpu(0), which, depth, UINT8(stencil), 1, &clipped);
    }
    if ((flags & 1) != 0)
    {
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        // Each target is clipped against its own size, and one that has no resource or lies wholly
        // outside the rectangle is skipped without stopping the others.
        for (int i = 0; i < targets.colorCount; ++i)
        {
            if (targets.color[i] == nullptr || targets.color[i]->resource == nullptr ||
                !ClipD3D12ClearRect(rect, *targets.color[i], mip, &clipped))
                continue;
            context.RequireResourceState(targets.color[i]->resource, kD3D12StateRenderTarget);
            list->ClearRenderTargetView(m_RenderTargetViews->Cpu(uint32_t(i)), rgba, 1, &clipped);
        }
    }
}

// Each range counts as a draw call, but only the first of a DrawBuffers call counts as a batch:
// three ranges add 3 to drawCalls and 1 to drawBatches. Nothing is counted while the timer is off.
void GfxDeviceD3D12::CountDraw(const DrawBuffersRange& range, bool firstRange)
{
    if (!m_Stats.IsTimerRunning())
        return;
    const bool indexed = range.indexCount != 0;
    const uint32_t primitives = D3D12PrimitiveCount(range.topology, indexed ? range.indexCount : range.vertexCount);
    ++m_Stats.counters.drawCalls;
    m_Stats.counters.drawPrimitives += int32_t(primitives);
    m_Stats.counters.drawVertices += int32_t(range.vertexCount);
    if (firstRange)
        ++m_Stats.counters.drawBatches;
}

// The input assembler's state stays on the list from draw to draw; only
// what differs from the last draw's is set. Called after ApplyGraphicsState,
// which forgets the state with the list's other bound state.
void GfxDeviceD3D12::SetVertexBuffers(ID3D12GraphicsCommandList& list, UINT first, UINT count,
                                      const D3D12_VERTEX_BUFFER_VIEW* views)
{
    // Slots past the remembered run count as different, so a slot that was never recorded cannot
    // be taken as already set.
    bool same = first + count <= m_Bound.vertexViewCount;
    for (UINT i = 0; same && i < count; ++i)
        same = std::memcmp(&m_Bound.vertexViews[first + i], &views[i], sizeof(D3D12_VERTEX_BUFFER_VIEW)) == 0;
    if (same)
        return;
    list.IASetVertexBuffers(first, count, views);
    // Slots are remembered in one run from slot 0.
    if (first > m_Bound.vertexViewCount || first + count > uint32_t(kD3D12BoundVertexStreams))
    {
        m_Bound.vertexViewCount = 0;
        return;
    }
    std::memcpy(&m_Bound.vertexViews[first], views, count * sizeof(D3D12_VERTEX_BUFFER_VIEW));
    if (first + count > m_Bound.vertexViewCount)
        m_Bound.vertexViewCount = first + count;
}

void GfxDeviceD3D12::SetIndexBuffer(ID3D12GraphicsCommandList& list, const D3D12_INDEX_BUFFER_VIEW& view)
{
    // A fresh list has a zeroed remembered view, and a view with address 0 could match it though
    // nothing was ever set. Such a view is therefore always passed on to the list.
    if (view.BufferLocation != 0 && std::memcmp(&m_Bound.indexView, &view, sizeof(view)) == 0)
        return;
    list.IASetIndexBuffer(&view);
    m_Bound.indexView = view;
}

void GfxDeviceD3D12::SetTopology(ID3D12GraphicsCommandList& list, D3D12_PRIMITIVE_TOPOLOGY topology)
{
    // On a fresh list the remembered value is ~0u, which is no topology, so the first draw always
    // sets one.
    if (m_Bound.topology == uint32_t(topology))
        return;
    list.IASetPrimitiveTopology(topology);
    m_Bound.topology = uint32_t(topology);
}

// Draws several ranges from one set of buffers with one application of state. If the state cannot
// be applied, no range is drawn or counted.
void GfxDeviceD3D12::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 const ChannelAssigns&)
{
    if (rangeCount <= 0 || ranges == nullptr)
        return;
    D3D12GraphicsPipelineKey& key = m_Draw.pending.key;
    key.vertexDeclaration = static_cast<const D3D12VertexDeclaration*>(declaration);
    // ResetDrawState builds a new key without looking at m_InvertProjectionMatrix, so the flag is
    // copied in again before each draw.
    SetKeyFlag(key, kD3D12PipelineInvertProjection, m_InvertProjectionMatrix);
    // One pipeline serves all the ranges and is chosen from the first range's topology. The others
    // must be of a kind that the same pipeline accepts.
    key.primitiveType = uint32_t(ranges[0].topology);
    // The order matters: the matrices are written into the constant buffers and mark them dirty
    // before the slots are refreshed and the descriptor tables built, so this draw sees its own
    // values.
    BeforeDrawCall();
    RefreshConstantBufferSlots();
    if (!ApplyGraphicsState(true))
        return;
    D3D12CommandListContext& context = *m_Core->CurrentContext();
    ID3D12GraphicsCommandList* list = context.GetCommandList();
    const uint64_t lastUse = m_Core->PendingFenceValue() + 1;
    for (int i = 0; i < streamCount; ++i)
    {
        D3D12Buffer* buffer = static_cast<D3D12Buffer*>(streams[i].buffer);
        if (buffer == nullptr)
            continue;
        // The buffer is marked with the fence value after the pending one, even when it has no
        // resource yet, so its use by this draw is on record before the view is made.
        buffer->MarkUsed(lastUse);
        if (buffer->Resource() == nullptr)
            continue;
        // The view covers the whole buffer from its start. The offsets of each range are passed in
        // the draw call instead, so one view serves all ranges.
        const D3D12_VERTEX_BUFFER_VIEW view = {buffer->Resource()->GetGPUVirtualAddress(), UINT(buffer->Size()),
                                               streams[i].stride};
        SetVertexBuffers(*list, UINT(i), 1, &view);
    }
    if (indexBuffer != nullptr)
    {
        D3D12Buffer* buffer = static_cast<D3D12Buffer*>(indexBuffer);
        buffer->MarkUsed(lastUse);
        if (buffer->Resource() != nullptr)
        {
            const D3D12_INDEX_BUFFER_VIEW view = {buffer->Resource()->GetGPUVirtualAddress(), UINT(buffer->Size()),
                                                  DXGI_FORMAT_R16_UINT};
            SetIndexBuffer(*list, view);
        }
    }
    // Programs 3 and 4 are hull and domain. With either present, the topology helper is told that
    // the draw is tessellated, as D3D12 then expects patches instead of plain triangles.
    const bool tessellated = m_Draw.programs[3] != nullptr || m_Draw.programs[4] != nullptr;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetTopology(*list, D3D12DrawTopology(uint32_t(range.topology), tessellated));
        // Indices are 16 bits wide, as in the view above, so a byte offset is halved to get an
        // index: byte 12 starts at index 6.
        if (indexBuffer != nullptr)
            list->DrawIndexedInstanced(range.indexCount, 1, range.firstIndexByte / 2, INT(range.baseVertex), 0);
        else
            list->DrawInstanced(range.vertexCount, 1, range.firstVertex, 0);
        CountDraw(range, r == 0);
    }
}

// Draws one range from views that are already made. Unlike DrawBuffers it marks no buffer as used,
// so the caller must keep the memory behind the views alive until the GPU has finished with the
// draw.
void GfxDeviceD3D12::DrawInternal(const D3D12_VERTEX_BUFFER_VIEW* streams, int streamCount,
                                  const D3D12_INDEX_BUFFER_VIEW* indices, const DrawBuffersRange& range,
                                  VertexDeclaration* declaration)
{
    D3D12GraphicsPipelineKey& key = m_Draw.pending.key;
    key.vertexDeclaration = static_cast<const D3D12VertexDeclaration*>(declaration);
    SetKeyFlag(key, kD3D12PipelineInvertProjection, m_InvertProjectionMatrix);
    key.primitiveType = uint32_t(range.topology);
    BeforeDrawCall();
    RefreshConstantBufferSlots();
    if (!ApplyGraphicsState(true))
        return;
    ID3D12GraphicsCommandList* list = m_Core->CurrentContext()->GetCommandList();
    // All streams are passed in one call starting at slot 0, so they always form the single run
    // that SetVertexBuffers can remember.
    if (streamCount > 0)
        SetVertexBuffers(*list, 0, UINT(streamCount), streams);
    if (indices != nullptr)
        SetIndexBuffer(*list, *indices);
    const bool tessellated = m_Draw.programs[3] != nullptr || m_Draw.programs[4] != nullptr;
    SetTopology(*list, D3D12DrawTopology(uint32_t(range.topology), tessellated));
    if (indices != nullptr)
        list->DrawIndexedInstanced(range.indexCount, 1, range.firstIndexByte / 2, INT(range.baseVertex), 0);
    else
        list->DrawInstanced(range.vertexCount, 1, range.firstVertex, 0);
    CountDraw(range, true);
}

// Writes the built-in matrices that the bound programs ask for into the CPU copies of their
// constant buffers. Matrices that no stage reads are not computed, which spares the inversions in
// particular.
void GfxDeviceD3D12::BeforeDrawCall()
{
    // Called for its side effect: the cases below read m_WorldView directly, which would be stale
    // after a change of world or view matrix.
    GetWorldViewMatrix();
    if (m_Draw.programs[0] == nullptr || m_Draw.programs[1] == nullptr)
        return;
    // The built-in matrices the bound programs read go into their constant
    // buffers; each is computed once.
    enum
    {
        kMVP,
        kMV,
        kTransposedMV,
        kInverseTransposedMV,
        kObjectToWorld,
        kWorldToObject,
        kBuiltins
    };
    // The per-draw table's order: MVP, MV, object-to-world, world-to-object,
    // transposed MV, inverse-transposed MV.
    static const int kPerDrawIndex[kBuiltins] = {0, 1, 4, 5, 2, 3};
    for (int b = 0; b < kBuiltins; ++b)
    {
        bool used = false;
        // An index of zero or more means that the stage reads the matrix. The search stops at the
        // first stage that does.
        for (int stage = 0; stage < kD3D12ShaderStageCount && !used; ++stage)
            used =
                m_Draw.params[stage] != nullptr && m_Draw.params[stage]->GetPerDrawMatrix(kPerDrawIndex[b]).index >= 0;
        if (!used)
            continue;
        Matrix4x4f value;
        switch (b)
        {
        case kMVP:
            MultiplyMatrices4x4(&m_DeviceProjection, &m_WorldView, &value);
            break;
        case kMV:
            value = m_WorldView;
            break;
        case kTransposedMV:
            value = m_WorldView;
            value.Transpose();
            break;
        case kInverseTransposedMV:
            Matrix4x4f::Invert_Full(m_WorldView, value);
            value.Transpose();
            break;
        case kObjectToWorld:
            value = m_WorldMatrix;
            break;
        default:
            Matrix4x4f::Invert_General3D(m_WorldMatrix, value);
            break;
        }
        for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
        {
            if (m_Draw.params[stage] == nullptr)
                continue;
            const GpuProgramParameters::PerDrawMatrix& entry = m_Draw.params[stage]->GetPerDrawMatrix(kPerDrawIndex[b]);
            if (entry.index < 0)
                continue;
            // The constant buffer is looked up afresh for each stage, as stages may keep the same
            // matrix in different buffers or at different offsets.
            auto found = m_ConstantBuffers.find(entry.constantBufferInfo);
            // A matrix takes 64 bytes, sixteen floats, and must fit entirely. In a 256-byte buffer
            // offset 192 ends exactly at 256 and is written, while 208 would end at 272 and is
            // skipped.
            if (found == m_ConstantBuffers.end() || uint32_t(entry.index) + 64 > found->second.size)
                continue;
            std::memcpy(static_cast<uint8_t*>(const_cast<void*>(found->second.data)) + entry.index, value.GetPtr(), 64);
            // The flag records that the CPU copy has changed. Without it the new matrix could go
            // unnoticed after the buffer's contents had been taken over once.
            found->second.dirty = true;
        }
    }
}

// Puts a texture and, if asked for, its sampler into a stage's slots. The stage counts from 0
// here. A negative samplerSlot is allowed and leaves the samplers alone, while the other indices
// must be in range or the call does nothing.
void GfxDeviceD3D12::SetTexture(int stage, int textureSlot, int samplerSlot, TextureID texture)
{
    if (stage < 0 || stage >= kD3D12ShaderStageCount || textureSlot < 0 || textureSlot >= kD3D12TextureSlots ||
        samplerSlot >= kD3D12SamplerSlots)
        return;
    D3D12StageDescriptorSources& slots = m_Draw.sources.stages[stage];
    D3D12StageSlotIds& ids = m_Draw.slotIds[stage];
    const D3D12_CPU_DESCRIPTOR_HANDLE defaultSampler = m_Core->Samplers().DefaultSampler().handle;
    const D3D12RenderTargetSet& targets = m_Draw.pending.targets;
    // The slot may have held a compute buffer or a cube before. Its marks are removed first, so
    // that each of the paths below starts from a plain slot.
    ids.buffers[textureSlot] = 0;
    slots.bufferViews &= ~(1u << textureSlot);
    slots.cubeViews &= ~(1u << textureSlot);
    // The texture being rendered into cannot be read at once.
    if (targets.colorCount > 0 && targets.color[0] != nullptr && targets.color[0]->textureID == texture)
    {
        ids.textures[textureSlot] = -1;
        slots.views[textureSlot] = m_Core->NullDescriptors().texture2D.handle;
        slots.viewResources[textureSlot] = nullptr;
        if (samplerSlot >= 0)
        {
            ids.samplers[samplerSlot] = -1;
            slots.samplers[samplerSlot] = defaultSampler;
        }
        return;
    }
    D3D12TextureRecord* record = FindTextureRecord(texture);
    // The id is stored even when no record exists and the slot gets the null view, so
    // UnbindTextureEverywhere can still find it.
    ids.textures[textureSlot] = int32_t(texture);
    slots.views[textureSlot] =
        record != nullptr && record->srv.IsValid() ? record->srv.handle : m_Core->NullDescriptors().texture2D.handle;
    slots.viewResources[textureSlot] = record != nullptr ? record->resource : nullptr;
    if (record != nullptr && record->srv.IsValid() && record->cube)
        slots.cubeViews |= 1u << textureSlot;
    if (samplerSlot >= 0)
    {
        // The sampler is tracked by the texture it came from, apart from the view, because the two
        // may sit in slots with different numbers.
        ids.samplers[samplerSlot] = int32_t(texture);
        slots.samplers[samplerSlot] =
            record != nullptr ? record->sampler.GetDescriptor(m_Core->Samplers()) : defaultSampler;
    }
}

// Compute buffers share the view slots with textures, so taking a slot drops the texture id there.
// Sampler slots are not touched, since buffer reads do not use a sampler.
void GfxDeviceD3D12::SetBufferSRV(int stage, int textureSlot, ComputeBufferID buffer)
{
    if (stage < 0 || stage >= kD3D12ShaderStageCount || textureSlot < 0 || textureSlot >= kD3D12TextureSlots)
        return;
    D3D12StageDescriptorSources& slots = m_Draw.sources.stages[stage];
    D3D12StageSlotIds& ids = m_Draw.slotIds[stage];
    const D3D12ComputeBufferRecord* record = m_ComputeBuffers->Find(buffer);
    ids.buffers[textureSlot] = buffer;
    ids.textures[textureSlot] = -1;
    slots.bufferViews |= 1u << textureSlot;
    slots.cubeViews &= ~(1u << textureSlot);
    // An id naming no buffer (or one without views) reads as an empty slot.
    const bool usable = record != nullptr && record->srv.IsValid() && record->buffer != nullptr;
    // An empty slot gets the null buffer view rather than the null 2D texture, so that the
    // descriptor is still of the kind a buffer read expects.
    slots.views[textureSlot] = usable ? record->srv.handle : m_Core->NullDescriptors().buffer.handle;
    slots.viewResources[textureSlot] = usable ? record->buffer->Resource() : nullptr;
}

// Removes every reference to a texture from all stages. Views and samplers are searched
// separately, because a sampler can outlast its texture's view when another texture has since
// taken the view slot.
void GfxDeviceD3D12::UnbindTextureEverywhere(TextureID texture)
{
    const D3D12_CPU_DESCRIPTOR_HANDLE defaultSampler = m_Core->Samplers().DefaultSampler().handle;
    for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
    {
        D3D12StageDescriptorSources& slots = m_Draw.sources.stages[stage];
        D3D12StageSlotIds& ids = m_Draw.slotIds[stage];
        for (int i = 0; i < kD3D12TextureSlots; ++i)
            if (ids.textures[i] == int32_t(texture))
            {
                ids.textures[i] = -1;
                slots.views[i] = m_Core->NullDescriptors().texture2D.handle;
                slots.viewResources[i] = nullptr;
                slots.cubeViews &= ~(1u << i);
            }
        for (int i = 0; i < kD3D12SamplerSlots; ++i)
            if (ids.samplers[i] == int32_t(texture))
            {
                ids.samplers[i] = -1;
                slots.samplers[i] = defaultSampler;
            }
    }
}

void GfxDeviceD3D12::SetTextures(int stage, int count, const GfxTextureBinding* textures)
{
    // The interface counts stages from 1.
    for (int i = 0; i < count && textures != nullptr; ++i)
        SetTexture(stage - 1, textures[i].textureUnit, textures[i].samplerUnit, textures[i].texture);
}

void GfxDeviceD3D12::SetTextureParams(TextureID texture, int, int filter, int wrap, int anisoLevel, float mipBias,
                                      bool hasMipMaps, int, int)
{
    // The slots hold sampler descriptors fetched when the texture was bound, so new parameters
    // would not reach them. Unbinding drops these, and the texture has to be set again before a
    // draw can read it with the new settings.
    UnbindTextureEverywhere(texture);
    if (D3D12TextureRecord* record = FindTextureRecord(texture))
        record->sampler.SetParams(filter, wrap, anisoLevel, mipBias, hasMipMaps);
}
