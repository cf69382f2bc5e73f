// The device client's render state: clears, state objects, matrices, viewport,
// textures and shaders, kept here and written to the stream.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientInternal.h"

#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>
#include <cstring>

namespace
{
// The built-in view-projection matrix ("quelt_MatrixVP").
const BuiltinShaderMatrixParam kMatViewProj = BuiltinShaderMatrixParam(2);

struct ClearPayload
{
    uint32_t flags;
    float color[4];
    float depth;
    uint32_t stencil;
};
static_assert(sizeof(ClearPayload) == 28, "the clear record");

// The OpenGL back-ends keep projections as given.
bool UsesOpenGLConventions(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGL || renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

bool IsDefaultBlend(const GfxBlendState& s)
{
    return s.renderTargetWriteMask < 16 && s.srcBlend == 1 && s.dstBlend == 0 && s.srcBlendAlpha == 1 &&
           s.dstBlendAlpha == 0 && s.blendOp == 0 && s.blendOpAlpha == 0 && s.alphaToMask == 0 && s.reserved == 0;
}
} // namespace

void GfxDeviceClient::ResetMatrices()
{
    m_WorldMatrix = Matrix4x4f::identity;
    m_ProjectionMatrix = Matrix4x4f::identity;
    m_WorldViewMatrix = Matrix4x4f::identity;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = Matrix4x4f::identity;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = Matrix4x4f::identity;
    m_BuiltinParamValues.GetMatrixParam(kMatViewProj) = Matrix4x4f::identity;
}

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    ResetMatrices();
    m_MatrixDirtyFlags = 7;
    if (!m_Serialize)
        return m_RealDevice->InvalidateState();
    WriteCommand(kGfxCmd_InvalidateState);
}

int GfxDeviceClient::GetDeviceLevelGL() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDeviceLevelGL() : 0;
}

void GfxDeviceClient::SetMaxBufferedFrames(int frameCount)
{
    GfxDevice::SetMaxBufferedFrames(frameCount);
    if (!m_Serialize)
        return m_RealDevice->SetMaxBufferedFrames(frameCount);
    WriteCommand(kGfxCmd_SetMaxBufferedFrames);
    WriteU32(uint32_t(frameCount));
}

void GfxDeviceClient::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (m_Stats.IsTimerRunning())
    {
        if (flags & 1)
            for (RenderSurfaceHandle& surface : m_ActiveColorSurfaces)
                if (surface.IsValid())
                    AsClientSurface(surface)->restoreState = 1;
        if ((flags & 6) && m_ActiveDepthSurface.IsValid())
            AsClientSurface(m_ActiveDepthSurface)->restoreState = 1;
    }
    if (!m_Serialize)
        return m_RealDevice->Clear(flags, color, depth, stencil);
    WriteCommand(kGfxCmd_Clear);
    ClearPayload payload = {flags, {color.r, color.g, color.b, color.a}, depth, stencil};
    WriteBlock(&payload, sizeof(payload));
    Publish();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!m_Serialize)
        return m_RealDevice->SetInvertProjectionMatrix(enable);
    WriteCommand(kGfxCmd_SetInvertProjectionMatrix);
    WriteU32(enable);
}

void GfxDeviceClient::BlendBarrier()
{
    if (!m_Serialize)
        return m_RealDevice->BlendBarrier();
    WriteCommand(kGfxCmd_BlendBarrier);
}

template <class Record, class Desc, class Map>
Record* GfxDeviceClient::FindOrCreateState(Map& map, const Desc& desc, uint32_t command, bool& created)
{
    auto inserted = map.emplace(desc, Record());
    Record* record = &inserted.first->second;
    created = inserted.second;
    if (!created)
        return record;
    record->desc = desc;
    if (m_Threaded)
    {
        CrossThreadRingBuffer* saved = m_CurrentStream;
        // Made at once, also while a list is recorded.
        m_CurrentStream = m_StreamContexts[0].stream;
        WriteCommand(command);
        WritePointer(record);
        Publish();
        m_CurrentStream = saved;
    }
    return record;
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    if (m_UseDefaultStates && IsDefaultBlend(state))
        return AsDeviceState(&m_DefaultBlend[state.renderTargetWriteMask]);
    bool created;
    GfxClientBlendState* record =
        FindOrCreateState<GfxClientBlendState>(m_BlendStates, state, kGfxCmd_CreateBlendState, created);
    if (created && !m_Threaded)
        record->real = m_RealDevice->CreateBlendState(state);
    return AsDeviceState(record);
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    if (m_UseDefaultStates && state.depthFunc < 9 && state.depthWrite < 2)
        return AsDeviceState(&m_DefaultDepth[state.depthWrite * 9 + state.depthFunc]);
    bool created;
    GfxClientDepthState* record =
        FindOrCreateState<GfxClientDepthState>(m_DepthStates, state, kGfxCmd_CreateDepthState, created);
    if (created && !m_Threaded)
        record->real = m_RealDevice->CreateDepthState(state);
    return AsDeviceState(record);
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    bool created;
    GfxClientStencilState* record =
        FindOrCreateState<GfxClientStencilState>(m_StencilStates, state, kGfxCmd_CreateStencilState, created);
    if (created && !m_Threaded)
        record->real = m_RealDevice->CreateStencilState(state);
    return AsDeviceState(record);
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    if (m_UseDefaultStates && state.depthBias == 0 && state.slopeScaledDepthBias == 0.0f && state.cullMode >= 0 &&
        state.cullMode < 3)
        return AsDeviceState(&m_DefaultRaster[state.cullMode]);
    bool created;
    GfxClientRasterState* record =
        FindOrCreateState<GfxClientRasterState>(m_RasterStates, state, kGfxCmd_CreateRasterState, created);
    if (created && !m_Threaded)
        record->real = m_RealDevice->CreateRasterState(state);
    return AsDeviceState(record);
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (!m_Serialize)
        return m_RealDevice->SetBlendState(RealState<GfxClientBlendState>(state));
    WriteCommand(kGfxCmd_SetBlendState);
    WritePointer(state);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (!m_Serialize)
        return m_RealDevice->SetRasterState(RealState<GfxClientRasterState>(state));
    WriteCommand(kGfxCmd_SetRasterState);
    WritePointer(state);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (!m_Serialize)
        return m_RealDevice->SetDepthState(RealState<GfxClientDepthState>(state));
    WriteCommand(kGfxCmd_SetDepthState);
    WritePointer(state);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (!m_Serialize)
        return m_RealDevice->SetStencilState(RealState<GfxClientStencilState>(state), stencilRef);
    WriteCommand(kGfxCmd_SetStencilState);
    WritePointer(state);
    WriteU32(uint32_t(stencilRef));
}

void GfxDeviceClient::SetStencilRefWhenDisabled(int stencilRef)
{
    m_StencilRef = stencilRef;
    m_CurrentContext->stencilRef = stencilRef;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_Serialize)
        return m_RealDevice->SetSRGBWrite(enable);
    WriteCommand(kGfxCmd_SetSRGBWrite);
    WriteU32(enable);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    if (!m_Serialize)
        return m_RealDevice->SetUserBackfaceMode(enable);
    WriteCommand(kGfxCmd_SetUserBackfaceMode);
    WriteU32(enable);
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    if (!m_Serialize)
        return m_RealDevice->SetForceCullMode(cullMode);
    WriteCommand(kGfxCmd_SetForceCullMode);
    WriteU32(uint32_t(cullMode));
}

void GfxDeviceClient::SetWireframe(bool enable)
{
    m_Wireframe = enable;
    if (!m_Serialize)
        return m_RealDevice->SetWireframe(enable);
    WriteCommand(kGfxCmd_SetWireframe);
    WriteU32(enable);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirtyFlags |= 1;
    m_WorldMatrix = matrix;
    if (!m_Serialize)
        return m_RealDevice->SetWorldMatrix(matrix);
    WriteCommand(kGfxCmd_SetWorldMatrix);
    WriteFixed(matrix, 4);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirtyFlags |= 3;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = matrix;
    MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj), matrix,
                        m_BuiltinParamValues.GetMatrixParam(kMatViewProj));
    m_WorldMatrix = Matrix4x4f::identity;
    if (!m_Serialize)
        return m_RealDevice->SetViewMatrix(matrix);
    WriteCommand(kGfxCmd_SetViewMatrix);
    WriteBlock(&matrix, sizeof(matrix));
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirtyFlags |= 4;
    m_ProjectionMatrix = matrix;
    Matrix4x4f& device = m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
    device = matrix;
    if (m_RealDevice != nullptr)
        m_RealDevice->CalculateDeviceProjectionMatrix(device, UsesOpenGLConventions(m_Renderer),
                                                      m_InvertProjectionMatrix);
    // Also when the view came first: the view-projection would be stale.
    MultiplyMatrices4x4(device, m_BuiltinParamValues.GetMatrixParam(kShaderMatView),
                        m_BuiltinParamValues.GetMatrixParam(kMatViewProj));
    if (!m_Serialize)
        return m_RealDevice->SetProjectionMatrix(matrix);
    WriteCommand(kGfxCmd_SetProjectionMatrix);
    WriteBlock(&matrix, sizeof(matrix));
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const
{
    if (m_MatrixDirtyFlags & 3)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_MatrixDirtyFlags &= ~3u;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDeviceClient::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceClient::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

void GfxDeviceClient::SetLODFade(float fade)
{
    GfxDevice::SetLODFade(fade);
    if (!m_Serialize)
        return m_RealDevice->SetLODFade(fade);
    WriteCommand(kGfxCmd_SetLODFade);
    WriteF32(fade);
}

void GfxDeviceClient::SetOddNegativeScale(bool odd)
{
    if (!m_Serialize)
        return m_RealDevice->SetOddNegativeScale(odd);
    WriteCommand(kGfxCmd_SetOddNegativeScale);
    WriteU32(odd ? 1 : 0);
}

void GfxDeviceClient::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    if (!m_Serialize)
        return m_RealDevice->SetViewport(rect);
    WriteCommand(kGfxCmd_SetViewport);
    WriteBlock(&rect, sizeof(rect));
}

void GfxDeviceClient::SetScissorRect(const RectT<int>& rect)
{
    m_ScissorRect = rect;
    m_ScissorEnabled = 1;
    if (!m_Serialize)
        return m_RealDevice->SetScissorRect(rect);
    WriteCommand(kGfxCmd_SetScissorRect);
    WriteBlock(&rect, sizeof(rect));
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    if (!m_Serialize)
        return m_RealDevice->DisableScissor();
    WriteCommand(kGfxCmd_DisableScissor);
}

void GfxDeviceClient::SetTextures(int stage, int count, const GfxTextureBinding* textures)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextures(stage, count, textures);
    WriteCommand(kGfxCmd_SetTextures);
    WriteU32(uint32_t(stage));
    WriteU32(uint32_t(count));
    if (count > 0)
        WriteBlock(textures, uint32_t(count) * sizeof(GfxTextureBinding));
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                                       bool hasMipMaps, int colorSpace, int shadowSamplingMode)
{
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->SetTextureParams(texture, dim, filter, wrap, anisoLevel, mipBias, hasMipMaps, colorSpace,
                                              shadowSamplingMode);
    if (!m_Serialize)
        return WithRealDevice(
            [&](GfxDevice& real)
            {
                real.SetTextureParams(texture, dim, filter, wrap, anisoLevel, mipBias, hasMipMaps, colorSpace,
                                      shadowSamplingMode);
            });
    WriteCommand(kGfxCmd_SetTextureParams);
    uint32_t fields[9] = {texture,
                          uint32_t(dim),
                          uint32_t(filter),
                          uint32_t(wrap),
                          uint32_t(anisoLevel),
                          0,
                          hasMipMaps ? 1u : 0u,
                          uint32_t(colorSpace),
                          uint32_t(shadowSamplingMode)};
    std::memcpy(&fields[5], &mipBias, 4);
    WriteBlock(fields, sizeof(fields));
    Publish();
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (!m_Serialize)
        return m_RealDevice->SetShaderPropertiesCopied(properties);
    const size_t size = properties.GetFlattenedSize();
    WriteCommand(kGfxCmd_SetShaderPropertiesCopied);
    if (void* p = m_CurrentStream->GetWritePointer(8, 8))
    {
        uint64_t size64 = size;
        std::memcpy(p, &size64, 8);
    }
    if (void* p = m_CurrentStream->GetWritePointer(uint32_t((size + 3) & ~size_t(3)), 4))
        properties.Flatten(static_cast<uint8_t*>(p));
}

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                           const ShaderPropertySheet* properties, const ShaderPropertySheet* globals)
{
    for (int stage = 0; stage < kGfxStageCount; ++stage)
        m_CurrentContext->stageActive[stage] = programs[stage] != nullptr ? 1 : 0;
    m_CurrentContext->shadersSet = true;
    GpuProgramValueStream values(kMemTempAlloc);
    size_t starts[kGfxStageCount] = {};
    size_t ends[kGfxStageCount] = {};
    // While recording, where each refreshable value lies in the packed
    // values; moved to its place in the recording below.
    GfxPatchInfo stagePatches;
    bool missingTextures = false;
    for (int stage = 0; stage < kGfxStageCount; ++stage)
    {
        if (programs[stage] == nullptr || params[stage] == nullptr)
            continue;
        starts[stage] = values.size();
        const_cast<GpuProgramParameters*>(params[stage])
            ->PrepareValues(properties, globals, values, m_IsRecording ? &stagePatches : nullptr, &missingTextures);
        ends[stage] = values.size();
    }
    if (!m_Serialize)
    {
        const uint8_t* buffers[kGfxStageCount] = {};
        for (int stage = 0; stage < kGfxStageCount; ++stage)
            if (programs[stage] != nullptr && params[stage] != nullptr)
                buffers[stage] = values.data() + starts[stage];
        if (m_RealDevice->IsThreadable())
            static_cast<GfxThreadableDevice*>(m_RealDevice)->SetShadersThreadable(programs, params, buffers);
        else
            m_RealDevice->SetShadersMainThread(programs, params, properties, globals);
        return;
    }
    // A texture that stood in for a missing one has no patch: a later
    // assignment would never reach a replay.
    if (m_IsRecording && missingTextures)
        m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_SetShaders);
    const void* addresses[12];
    for (int stage = 0; stage < kGfxStageCount; ++stage)
    {
        addresses[stage] = programs[stage];
        addresses[kGfxStageCount + stage] = params[stage];
    }
    WriteBlock(addresses, sizeof(addresses), 8);
    for (int stage = 0; stage < kGfxStageCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        const uint32_t size = params[stage] != nullptr ? uint32_t(ends[stage] - starts[stage]) : 0;
        WriteU32(size);
        if (size == 0)
            continue;
        void* p = m_CurrentStream->GetWritePointer((size + 3) & ~3u, 4);
        if (p == nullptr)
            continue;
        std::memcpy(p, values.data() + starts[stage], size);
        if (!m_IsRecording)
            continue;
        const uint64_t at =
            uint64_t(static_cast<uint8_t*>(p) - static_cast<const uint8_t*>(m_CurrentStream->GetBuffer()));
        for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
            for (const GfxPatch& patch : stagePatches.patches[kind])
                if (patch.location >= starts[stage] && patch.location < ends[stage])
                {
                    GfxPatch moved = patch;
                    moved.location = at + (patch.location - starts[stage]);
                    m_CurrentContext->patches.Add(GfxPatchKind(kind), moved);
                }
    }
}
