#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/GfxDynamicGeometryBufferClient.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
// How much a run of draws writes before the worker is shown it: a few tens
// of draws, a small part of the stream.
constexpr uint32_t kDrawPublishBytes = 4096;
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

// The declaration records of the client; the worker fills their real field.
VertexDeclaration* GfxDeviceClient::ClientDeclarations::CreateVertexDeclaration(const ChannelLayout&)
{
    return QUELT_NEW(GfxClientVertexDeclaration, kMemGfxThread)();
}

void GfxDeviceClient::ClientDeclarations::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    QUELT_DELETE(declaration, kMemGfxThread);
}

GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags)
    : m_CreationFlags(flags), m_Threaded(threaded), m_Serialize(threaded)
{
    for (int i = 0; i < 16; ++i)
    {
        m_DefaultBlend[i].desc = GfxBlendState();
        m_DefaultBlend[i].desc.renderTargetWriteMask = uint32_t(i);
    }
    for (int i = 0; i < 18; ++i)
    {
        m_DefaultDepth[i].desc.depthWrite = i >= 9 ? 1 : 0;
        m_DefaultDepth[i].desc.depthFunc = uint8_t(i % 9);
    }
    for (int i = 0; i < 3; ++i)
        m_DefaultRaster[i].desc.cullMode = i;
    if (threaded)
        m_StreamContexts[0].stream =
            QUELT_NEW(CrossThreadRingBuffer, kMemGfxThread)(CrossThreadRingBuffer::kModeThreaded, kGfxCommandQueueSize);
    m_StreamContexts[1].stream =
        QUELT_NEW(CrossThreadRingBuffer, kMemGfxThread)(CrossThreadRingBuffer::kModeGrowable, 0);
    m_CurrentContext = &m_StreamContexts[0];
    m_CurrentStream = m_CurrentContext->stream;
    m_WorldMatrix = Matrix4x4f::identity;
    m_ProjectionMatrix = Matrix4x4f::identity;
    m_WorldViewMatrix = Matrix4x4f::identity;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = Matrix4x4f::identity;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = Matrix4x4f::identity;
    m_BuiltinParamValues.GetMatrixParam(kMatViewProj) = Matrix4x4f::identity;
    if (!(flags & kGfxCreateClientWithoutDevice))
        m_Worker = QUELT_NEW(GfxDeviceWorker, kMemGfxThread)(kGfxMaxDisplayListDepth, m_StreamContexts[0].stream);

    for (int i = 0; i < 2; ++i)
    {
        GfxClientRenderSurface* surface = QUELT_NEW(GfxClientRenderSurface, kMemGfxDevice)();
        std::memset(surface, 0, sizeof(*surface));
        surface->samples = 1;
        surface->dim = 2;
        surface->colorSurface = i == 0 ? 1 : 0;
        surface->backBuffer = 1;
        (i == 0 ? m_BackBufferColor : m_BackBufferDepth) = RenderSurfaceHandle(surface);
    }
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Threaded && m_RealDevice != nullptr && m_Worker != nullptr)
    {
        // Hand-overs still open end here: the worker must be the owner again.
        if (m_ThreadOwnershipCount > 0)
        {
            m_ThreadOwnershipCount = 1;
            ReleaseThreadOwnership();
        }
        m_CurrentStream = m_StreamContexts[0].stream;
        WriteCommand(kGfxCmd_Quit);
        SubmitAndWait();
        // The worker runs nothing more: what is left goes straight to the
        // real device, on this thread.
        m_RealDevice->AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        m_Serialize = false;
    }
    // What the base frees through this device goes first: the worker still
    // runs nothing now, and the destroying thread owns the real device.
    CleanupBaseResources();
    if (m_Worker != nullptr)
        QUELT_DELETE(m_Worker, kMemGfxThread);
    m_Worker = nullptr;
    for (GfxClientStreamContext& context : m_StreamContexts)
        if (context.stream != nullptr)
            QUELT_DELETE(context.stream, kMemGfxThread);
    QUELT_DELETE(AsClientSurface(m_BackBufferColor), kMemGfxDevice);
    QUELT_DELETE(AsClientSurface(m_BackBufferDepth), kMemGfxDevice);
    m_BackBufferColor = RenderSurfaceHandle();
    m_BackBufferDepth = RenderSurfaceHandle();
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

void GfxDeviceClient::SetRealDevice(GfxDevice* device)
{
    if (device == nullptr)
    {
        m_MaxBufferedFrames = 1;
        m_RealDevice = nullptr;
        m_Renderer = kGfxRendererUnset;
        m_CurrentGPUIndex = 0;
        return;
    }
    m_RealDevice = device;
    m_Renderer = device->GetRenderer();
    m_MaxBufferedFrames = device->GetMaxBufferedFrames();
    m_DepthFormat = device->GetDepthFormat();
    m_CurrentGPUIndex = device->GetCurrentGPUIndex();
    AsClientSurface(m_BackBufferColor)->real = device->GetBackBufferColorSurface().object;
    AsClientSurface(m_BackBufferDepth)->real = device->GetBackBufferDepthSurface().object;
    CreateDefaultStates();
}

void GfxDeviceClient::CreateDefaultStates()
{
    for (GfxClientRasterState& state : m_DefaultRaster)
        state.real = m_RealDevice->CreateRasterState(state.desc);
    for (GfxClientDepthState& state : m_DefaultDepth)
        state.real = m_RealDevice->CreateDepthState(state.desc);
    for (GfxClientBlendState& state : m_DefaultBlend)
        state.real = m_RealDevice->CreateBlendState(state.desc);
}

int GfxDeviceClient::GetWrittenCommandCount(uint32_t id) const
{
    return id >= kGfxCmdFirst && id <= kGfxCmdLast ? m_WrittenCounts[id - kGfxCmdFirst] : 0;
}

// ---- writing ------------------------------------------------------------

void GfxDeviceClient::WriteCommand(uint32_t id)
{
    if (id >= kGfxCmdFirst && id <= kGfxCmdLast)
        ++m_WrittenCounts[id - kGfxCmdFirst];
    WriteU32(id);
}

void GfxDeviceClient::WriteU32(uint32_t value)
{
    if (void* p = m_CurrentStream->GetWritePointer(4, 4))
        std::memcpy(p, &value, 4);
}

void GfxDeviceClient::WriteF32(float value)
{
    if (void* p = m_CurrentStream->GetWritePointer(4, 4))
        std::memcpy(p, &value, 4);
}

void GfxDeviceClient::WritePointer(const void* pointer)
{
    if (void* p = m_CurrentStream->GetWritePointer(8, 8))
        std::memcpy(p, &pointer, 8);
}

void GfxDeviceClient::WriteBlock(const void* bytes, uint32_t size, uint32_t alignment)
{
    if (void* p = m_CurrentStream->GetWritePointer((size + 3) & ~3u, alignment))
        std::memcpy(p, bytes, size);
}

void GfxDeviceClient::WriteInline(const void* bytes, uint32_t size)
{
    WriteBlock(bytes, size, 4);
}

void GfxDeviceClient::Publish()
{
    m_CurrentStream->PublishWritePosition();
}

bool GfxDeviceClient::SubmitAndWait()
{
    if (m_IsRecording)
    {
        // The worker would see the command only when the list is called.
        ErrorString("A device call that waits for its answer was made while a display list was recorded.");
        return false;
    }
    Publish();
    return m_Worker != nullptr ? m_Worker->WaitForSignal() : false;
}

void GfxDeviceClient::WriteBufferData(const void* data, size_t size, bool byPointer)
{
    if (byPointer)
    {
        WritePointer(data);
        Publish();
        return;
    }
    if (size > m_CurrentStream->GetMaxDirectWriteSize() && !m_IsRecording)
    {
        m_CurrentStream->WriteStreamingData(data, uint32_t(size), 4, kGfxStreamChunkSize);
        return;
    }
    // The worker runs what came before while the block is copied.
    Publish();
    WriteInline(data, uint32_t(size));
    Publish();
}

// The stream carries block sizes in 32 bits: a larger block is refused
// before anything of its command is written.
bool GfxDeviceClient::RefuseOversizedBlock(size_t size, bool byPointer) const
{
    if (byPointer || size <= UINT32_MAX)
        return false;
    ErrorString(
        Format("A data block of %zu bytes is larger than the graphics command stream carries; it is dropped.", size)
            .c_str());
    return true;
}

template <class F> auto GfxDeviceClient::WithRealDevice(F f)
{
    AcquireThreadOwnership();
    struct Release
    {
        GfxDeviceClient* client;
        ~Release() { client->ReleaseThreadOwnership(); }
    } release{this};
    return f(*m_RealDevice);
}

// ---- state ------------------------------------------------------------------

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_WorldMatrix = Matrix4x4f::identity;
    m_ProjectionMatrix = Matrix4x4f::identity;
    m_WorldViewMatrix = Matrix4x4f::identity;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = Matrix4x4f::identity;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = Matrix4x4f::identity;
    m_BuiltinParamValues.GetMatrixParam(kMatViewProj) = Matrix4x4f::identity;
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

// ---- display lists --------------------------------------------------------------

void GfxClientStreamContext::Reset()
{
    doNotCache = false;
    shadersSet = false;
    std::memset(stageActive, 0, sizeof(stageActive));
    stencilRef = 0;
    if (stream != nullptr)
        stream->ResetPositions();
    patches.Reset();
    calledLists.clear();
}

bool GfxDeviceClient::BeginRecording()
{
    if (m_RecordingDepth != 0)
        return false;
    GfxClientStreamContext& context = m_StreamContexts[++m_RecordingDepth];
    m_IsRecording = true;
    std::memcpy(context.stageActive, m_CurrentContext->stageActive, sizeof(context.stageActive));
    context.shadersSet = false;
    context.stencilRef = 0;
    m_CurrentContext = &context;
    m_Serialize = true;
    m_CurrentStream = context.stream;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outDisplayList, const ShaderPropertySheet* properties)
{
    if (outDisplayList != nullptr)
        *outDisplayList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    GfxClientStreamContext& context = *m_CurrentContext;
    WriteCommand(kGfxCmd_EndDisplayList);
    const bool doNotCache = context.doNotCache;
    GfxClientDisplayList* list = nullptr;
    if (context.stream->GetBuffer() != nullptr)
        list = QUELT_NEW(GfxClientDisplayList, kMemGfxDevice)(*this, context.stream->GetBuffer(),
                                                              context.stream->GetCurrentSize(), context);
    else
    {
        ErrorString("A display list could not be recorded: the recording ran out of memory.");
        for (GfxDisplayList* called : context.calledLists)
            called->Release();
    }
    context.Reset();
    --m_RecordingDepth;
    m_IsRecording = m_RecordingDepth != 0;
    m_Serialize = m_Threaded || m_RecordingDepth != 0;
    m_CurrentContext = &m_StreamContexts[m_RecordingDepth];
    m_CurrentStream = m_CurrentContext->stream;
    if (list == nullptr)
        return false;
    // The recorded calls reached nothing yet: they run now.
    list->Call(properties);
    if (doNotCache || outDisplayList == nullptr)
    {
        list->Release();
        return false;
    }
    *outDisplayList = list;
    return true;
}

void GfxDeviceClient::CallDisplayList(GfxClientDisplayList& list, const ShaderPropertySheet* properties)
{
    if (m_Serialize)
    {
        // Recorded, the reference belongs to the list being recorded;
        // written for the worker, the worker drops it at the list's end.
        list.AddRef();
        if (m_IsRecording)
            m_CurrentContext->calledLists.push_back(&list);
        WriteCommand(kGfxCmd_CallDisplayList);
        WritePointer(&list);
        list.GetPatches().WritePatchValues(*m_CurrentStream, properties, m_BuiltinParamValues);
        if (!m_IsRecording)
            Publish();
    }
    else if (m_Worker != nullptr)
    {
        list.GetPatches().ApplyPatchValues(list.GetBytes(), list.GetSize(), properties, m_BuiltinParamValues);
        m_Worker->CallImmediate(list);
    }
    if (list.GetShadersSet())
        std::memcpy(m_CurrentContext->stageActive, list.GetStageActive(), kGfxStageCount);
    SetStencilRefWhenDisabled(list.GetStencilRef());
}

bool GfxDeviceClient::IsShaderActive(int programType) const
{
    return programType >= 0 && programType < kGfxStageCount && m_CurrentContext->stageActive[programType] != 0;
}

void GfxDeviceClient::DestroySubProgram(ShaderLang::SubProgram* subProgram)
{
    if (!m_Serialize)
        return m_RealDevice->DestroySubProgram(subProgram);
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_DestroySubProgram);
    WritePointer(subProgram);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (m_Threaded && !IsOnRealGfxDeviceThread())
    {
        WriteCommand(kGfxCmd_DestroyGpuProgram);
        WritePointer(program);
        return;
    }
    m_RealDevice->DestroyGpuProgram(program);
}

void GfxDeviceClient::RegisterConstantBuffer(int nameID, int size)
{
    if (!m_Serialize)
        return m_RealDevice->RegisterConstantBuffer(nameID, size);
    WriteCommand(kGfxCmd_RegisterConstantBuffer);
    WriteU32(uint32_t(nameID));
    WriteU32(uint32_t(size));
}

// ---- buffers ----------------------------------------------------------------

GfxBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    GfxClientBuffer* buffer = QUELT_NEW_ALIGNED(GfxClientBuffer, kMemGfxThread, 16)(kGfxBufferKindIndex);
    RegisterBuffer(buffer);
    if (!m_Serialize)
        buffer->real = m_RealDevice->CreateIndexBuffer();
    else
    {
        WriteCommand(kGfxCmd_CreateIndexBuffer);
        WritePointer(buffer);
        Publish();
    }
    return buffer;
}

GfxBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    GfxClientBuffer* buffer = QUELT_NEW_ALIGNED(GfxClientBuffer, kMemGfxThread, 16)(kGfxBufferKindVertex);
    RegisterBuffer(buffer);
    if (!m_Serialize)
        buffer->real = m_RealDevice->CreateVertexBuffer();
    else
    {
        WriteCommand(kGfxCmd_CreateVertexBuffer);
        WritePointer(buffer);
        Publish();
    }
    return buffer;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                                   uint32_t flags)
{
    GfxClientBuffer* record = static_cast<GfxClientBuffer*>(buffer);
    record->SetUpdate(usageMode, target, size);
    record->lost = false;
    if (!m_Serialize)
        return m_RealDevice->UpdateBuffer(record->real, usageMode, target, size, data, flags);
    if (data != nullptr && RefuseOversizedBlock(size, (flags & 1) != 0))
        return;
    WriteCommand(kGfxCmd_UpdateBuffer);
    struct
    {
        void* buffer;
        uint32_t usage;
        uint32_t target;
        uint64_t size;
        uint32_t flags;
        uint32_t hasData;
    } header = {record, uint32_t(usageMode), uint32_t(target), size, flags, data != nullptr ? 1u : 0u};
    static_assert(sizeof(header) == 32, "the update record");
    WriteBlock(&header, sizeof(header), 8);
    if (data != nullptr)
        WriteBufferData(data, size, (flags & 1) != 0);
    else
        Publish();
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    GfxClientBuffer* record = static_cast<GfxClientBuffer*>(buffer);
    if (!m_Serialize)
        return m_RealDevice->BeginBufferWrite(record->real, offset, size);
    if (offset == 0 && size == 0)
        size = record->GetBufferSize();
    record->staging = QUELT_MALLOC_ALIGNED(kMemGfxThread, size > 0 ? size : 1, 32);
    record->writeOffset = offset;
    record->writeSize = size;
    return record->staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    GfxClientBuffer* record = static_cast<GfxClientBuffer*>(buffer);
    if (!m_Serialize)
        return m_RealDevice->EndBufferWrite(record->real, bytesWritten);
    if (bytesWritten > record->writeSize)
        bytesWritten = record->writeSize;
    if (bytesWritten != 0 && !RefuseOversizedBlock(bytesWritten, false))
    {
        WriteCommand(kGfxCmd_WriteBuffer);
        struct
        {
            void* buffer;
            uint64_t offset;
            uint64_t size;
        } header = {record, record->writeOffset, bytesWritten};
        WriteBlock(&header, sizeof(header), 8);
        WriteBufferData(record->staging, bytesWritten, false);
    }
    if (record->staging != nullptr)
        QUELT_FREE(kMemGfxThread, record->staging);
    record->staging = nullptr;
    record->writeOffset = 0;
    record->writeSize = 0;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    GfxClientBuffer* record = static_cast<GfxClientBuffer*>(buffer);
    UnregisterBuffer(record);
    if (!m_Serialize)
    {
        if (record->real != nullptr)
            m_RealDevice->DeleteBuffer(record->real);
        QUELT_DELETE(record, kMemGfxThread);
        return;
    }
    WriteCommand(kGfxCmd_DeleteBuffer);
    WritePointer(record);
    Publish();
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const ChannelLayout& layout)
{
    GfxClientVertexDeclaration* record =
        static_cast<GfxClientVertexDeclaration*>(m_VertexDeclCache.GetVertexDeclaration(layout));
    if (record == nullptr || record->created)
        return record;
    if (!m_Threaded)
    {
        record->real = m_RealDevice->GetVertexDeclaration(layout);
        record->created = true;
        return record;
    }
    WriteCommand(kGfxCmd_GetVertexDeclaration);
    WritePointer(record);
    WriteBlock(&layout, sizeof(layout));
    Publish();
    record->created = true;
    return record;
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  const ChannelAssigns& channels)
{
    if (!m_Serialize && !m_Threaded)
    {
        VertexStreamSource real[8];
        const int count = streamCount < 8 ? streamCount : 8;
        for (int i = 0; i < count; ++i)
            real[i] = VertexStreamSource{RealBuffer(streams[i].buffer), streams[i].stride};
        return m_RealDevice->DrawBuffers(RealBuffer(indexBuffer), real, count, ranges, rangeCount,
                                         RealDeclaration(declaration), channels);
    }
    WriteCommand(kGfxCmd_DrawBuffers);
    struct Header
    {
        void* index;
        uint32_t streamCount;
        uint32_t rangeCount;
        void* declaration;
        uint8_t channels[sizeof(ChannelAssigns)];
    };
    static_assert(sizeof(ChannelAssigns) <= 40, "channel assignments fit the draw record");
    static_assert(sizeof(Header) % 4 == 0, "the draw record keeps the stream's 4-byte steps");
    // Filled in place: a draw is the hot path, and fixed sizes copy inline.
    if (void* p = m_CurrentStream->GetWritePointer(sizeof(Header), 8))
    {
        Header header;
        header.index = indexBuffer;
        header.streamCount = uint32_t(streamCount);
        header.rangeCount = uint32_t(rangeCount);
        header.declaration = declaration;
        std::memcpy(header.channels, &channels, sizeof(ChannelAssigns));
        std::memcpy(p, &header, sizeof(header));
    }
    if (streamCount == 1)
        WriteFixed(streams[0], 8);
    else if (streamCount > 0)
        WriteBlock(streams, uint32_t(streamCount) * sizeof(VertexStreamSource), 8);
    if (rangeCount == 1)
        WriteFixed(ranges[0], 4);
    else if (rangeCount > 0)
        WriteBlock(ranges, uint32_t(rangeCount) * sizeof(DrawBuffersRange));
    // The worker sees draws in batches: publishing each one made the main
    // thread and the worker trade the position's line at every draw. Every
    // call that waits for the worker publishes first.
    m_CurrentStream->PublishWritePositionAfter(kDrawPublishBytes);
}

void GfxDeviceClient::AddDrawCallStats(int primitives, int vertices, int batches)
{
    if (!m_Threaded)
        return m_RealDevice->AddDrawCallStats(primitives, vertices, batches);
    WriteCommand(kGfxCmd_AddDrawCallStats);
    const uint32_t fields[3] = {uint32_t(primitives), uint32_t(vertices), uint32_t(batches)};
    WriteBlock(fields, sizeof(fields));
}

void GfxDeviceClient::AddDynamicBatchStats(int primitives, int vertices, int meshes)
{
    if (!m_Threaded)
        return m_RealDevice->AddDynamicBatchStats(primitives, vertices, meshes);
    WriteCommand(kGfxCmd_AddDynamicBatchStats);
    const uint32_t fields[3] = {uint32_t(primitives), uint32_t(vertices), uint32_t(meshes)};
    WriteBlock(fields, sizeof(fields));
}

void GfxDeviceClient::CountSetPassCall()
{
    if (!m_Threaded)
        return m_RealDevice->CountSetPassCall();
    WriteCommand(kGfxCmd_CountSetPassCall);
}

// ---- render surfaces --------------------------------------------------------

RenderSurfaceHandle GfxDeviceClient::RealHandleOrBackBuffer(RenderSurfaceHandle handle, bool color) const
{
    RenderSurfaceBase* real = RealSurface(handle);
    if (real != nullptr)
        return RenderSurfaceHandle(real);
    return RenderSurfaceHandle(RealSurface(color ? m_BackBufferColor : m_BackBufferDepth));
}

void GfxDeviceClient::MarkUnboundSurfaces(const GfxRenderTargetSetup& setup)
{
    for (int i = 0; i < 8; ++i)
    {
        RenderSurfaceHandle bound = m_ActiveColorSurfaces[i];
        if (!bound.IsValid())
            continue;
        const bool stays = i < setup.colorCount && setup.color[i].object == bound.object;
        if (!stays && AsClientSurface(bound)->restoreState != 0)
            AsClientSurface(bound)->restoreState = 3;
    }
    if (m_ActiveDepthSurface.IsValid() && setup.depth.object != m_ActiveDepthSurface.object &&
        AsClientSurface(m_ActiveDepthSurface)->restoreState != 0)
        AsClientSurface(m_ActiveDepthSurface)->restoreState = 3;
}

void GfxDeviceClient::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    if (m_Stats.IsTimerRunning())
        MarkUnboundSurfaces(setup);
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > 8 ? 8 : setup.colorCount);
    for (int i = 0; i < 8; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : RenderSurfaceHandle();
    m_ActiveDepthSurface = setup.depth;
    m_ActiveColorCount = count;
    m_ActiveCubeFace = setup.mipLevel;
    RenderSurfaceBase* color = setup.color[0].object;
    RenderSurfaceBase* depth = setup.depth.object;
    if (color != nullptr && !color->backBuffer && depth != nullptr &&
        (color->width != depth->width || color->height != depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (!m_Serialize)
    {
        GfxRenderTargetSetup real = setup;
        for (int i = 0; i < count; ++i)
            real.color[i] = RealHandleOrBackBuffer(setup.color[i], true);
        real.depth = RealHandleOrBackBuffer(setup.depth, false);
        return m_RealDevice->SetRenderTargets(real);
    }
    WriteCommand(kGfxCmd_SetRenderTargets);
    WriteBlock(&setup, sizeof(setup), 8);
    Publish();
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveColorSurface(RenderSurfaceHandle(RealSurface(source)),
                                                 RenderSurfaceHandle(RealSurface(destination)));
    WriteCommand(kGfxCmd_ResolveColorSurface);
    WritePointer(source.object);
    WritePointer(destination.object);
    Publish();
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveDepthIntoTexture(RenderSurfaceHandle(RealSurface(color)),
                                                     RenderSurfaceHandle(RealSurface(depth)));
    WriteCommand(kGfxCmd_ResolveDepthIntoTexture);
    const void* both[2] = {color.object, depth.object};
    WriteBlock(both, sizeof(both), 8);
    Publish();
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& handle)
{
    if (!handle.IsValid())
        return;
    AsClientSurface(handle)->restoreState = 0;
    if (!m_Serialize)
    {
        RenderSurfaceHandle real(RealSurface(handle));
        return m_RealDevice->DiscardContents(real);
    }
    WriteCommand(kGfxCmd_DiscardContents);
    WritePointer(handle.object);
    Publish();
}

void GfxDeviceClient::MarkActiveSurfacesRestoreExpected()
{
    for (RenderSurfaceHandle& surface : m_ActiveColorSurfaces)
        if (surface.IsValid())
            AsClientSurface(surface)->restoreState = 0;
    if (m_ActiveDepthSurface.IsValid())
        AsClientSurface(m_ActiveDepthSurface)->restoreState = 0;
}

void GfxDeviceClient::MarkSurfaceRestoreExpected(RenderSurfaceHandle handle)
{
    if (handle.IsValid())
        AsClientSurface(handle)->restoreState = 0;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < 8 ? m_ActiveColorSurfaces[index] : RenderSurfaceHandle();
}

// With nothing bound, the back buffer's size (the main thread may read the
// back-buffer records' real surfaces: they are set before the worker runs).
int GfxDeviceClient::GetCurrentTargetWidth() const
{
    const GfxClientRenderSurface* surface =
        AsClientSurface(m_ActiveColorSurfaces[0].IsValid() ? m_ActiveColorSurfaces[0] : m_BackBufferColor);
    if (surface->width != 0)
        return surface->width;
    return surface->real != nullptr ? surface->real->width : 0;
}

int GfxDeviceClient::GetCurrentTargetHeight() const
{
    const GfxClientRenderSurface* surface =
        AsClientSurface(m_ActiveColorSurfaces[0].IsValid() ? m_ActiveColorSurfaces[0] : m_BackBufferColor);
    if (surface->height != 0)
        return surface->height;
    return surface->real != nullptr ? surface->real->height : 0;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!m_Serialize)
        m_RealDevice->SetBackBufferColorDepthSurface(RenderSurfaceHandle(RealSurface(color)),
                                                     RenderSurfaceHandle(RealSurface(depth)));
    else
    {
        WriteCommand(kGfxCmd_SetBackBufferColorDepthSurface);
        WritePointer(color.object);
        WritePointer(depth.object);
        Publish();
    }
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

RenderSurfaceHandle GfxDeviceClient::AllocRenderSurface(bool color)
{
    GfxClientRenderSurface* surface =
        static_cast<GfxClientRenderSurface*>(QUELT_MALLOC_ALIGNED(kMemGfxDevice, sizeof(GfxClientRenderSurface), 16));
    std::memset(surface, 0, sizeof(*surface));
    surface->samples = 1;
    surface->dim = 2;
    surface->colorSurface = color ? 1 : 0;
    if (!m_Serialize)
        surface->real = m_RealDevice->AllocRenderSurface(color).object;
    else
    {
        WriteCommand(kGfxCmd_AllocRenderSurface);
        WritePointer(surface);
        WriteU32(color ? 1 : 0);
        Publish();
    }
    return RenderSurfaceHandle(surface);
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceHandle handle)
{
    if (!handle.IsValid())
        return;
    if (!m_Serialize)
    {
        if (RealSurface(handle) != nullptr)
            m_RealDevice->DeallocRenderSurface(RenderSurfaceHandle(RealSurface(handle)));
        QUELT_FREE(kMemGfxDevice, handle.object);
        return;
    }
    WriteCommand(kGfxCmd_DeallocRenderSurface);
    WritePointer(handle.object);
    Publish();
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags)
{
    return CreateSurfacePlatform(surface, createFlags, true);
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags)
{
    return CreateSurfacePlatform(surface, createFlags, false);
}

bool GfxDeviceClient::CreateSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags, bool color)
{
    GfxClientRenderSurface* record = static_cast<GfxClientRenderSurface*>(surface);
    if (!m_Serialize)
    {
        if (record->real == nullptr)
            return false;
        std::memcpy(record->real, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
        return color ? m_RealDevice->CreateColorSurfacePlatform(record->real, createFlags)
                     : m_RealDevice->CreateDepthSurfacePlatform(record->real, createFlags);
    }
    // The worker marks a failure in the record (flag 0x40); the caller sees
    // it on the surface's first use.
    WriteCommand(color ? kGfxCmd_CreateColorSurfacePlatform : kGfxCmd_CreateDepthSurfacePlatform);
    WritePointer(record);
    WriteU32(createFlags);
    Publish();
    return true;
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    GfxClientRenderSurface* record = static_cast<GfxClientRenderSurface*>(surface);
    if (!m_Serialize)
    {
        if (record->real != nullptr)
            m_RealDevice->DestroyRenderSurfacePlatform(record->real);
        return;
    }
    WriteCommand(kGfxCmd_DestroyRenderSurfacePlatform);
    WritePointer(record);
    Publish();
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (!destination.IsValid() || !source.IsValid() || destination.object == source.object)
        return;
    GfxClientRenderSurface* to = AsClientSurface(destination);
    RenderSurfaceBase* keep = to->real;
    std::memcpy(to, source.object, sizeof(GfxClientRenderSurface));
    to->real = keep;
    if (!m_Serialize)
        return m_RealDevice->CopyRenderSurfaceDesc(RenderSurfaceHandle(RealSurface(destination)),
                                                   RenderSurfaceHandle(RealSurface(source)));
    WriteCommand(kGfxCmd_CopyRenderSurfaceDesc);
    WritePointer(destination.object);
    WritePointer(source.object);
    Publish();
}

bool GfxDeviceClient::IsValidTextureSize(int dim, int width, int height) const
{
    return m_RealDevice != nullptr ? m_RealDevice->IsValidTextureSize(dim, width, height)
                                   : GfxDevice::IsValidTextureSize(dim, width, height);
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepMask)
{
    if (!m_Serialize)
        return m_RealDevice->SetSurfaceFlags(RenderSurfaceHandle(RealSurface(handle)), flags, keepMask);
    WriteCommand(kGfxCmd_SetSurfaceFlags);
    struct
    {
        void* surface;
        uint32_t flags;
        uint32_t keepMask;
    } record = {handle.object, flags, keepMask};
    WriteBlock(&record, sizeof(record), 8);
    Publish();
}

// ---- textures ---------------------------------------------------------------

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    if (!m_Serialize)
        return m_RealDevice->RegisterNativeTexture(texture, nativeTexture);
    WriteCommand(kGfxCmd_RegisterNativeTexture);
    const uint64_t fields[3] = {texture, uint64_t(nativeTexture), 0};
    WriteBlock(fields, sizeof(fields), 8);
    Publish();
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (!m_Serialize)
        return m_RealDevice->UnregisterNativeTexture(texture);
    WriteCommand(kGfxCmd_UnregisterNativeTexture);
    WriteU32(texture);
    Publish();
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width,
                                      int height, int format, int mipCount, uint32_t uploadFlags, int lightmapFormat,
                                      int colorSpace)
{
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags,
                                             lightmapFormat, colorSpace);
    if (!m_Serialize)
        return WithRealDevice(
            [&](GfxDevice& real)
            {
                real.UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags,
                                     lightmapFormat, colorSpace);
            });
    if (RefuseOversizedBlock(dataSize, false))
        return;
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_UploadTexture2D);
    const uint32_t fields[10] = {
        texture,          uint32_t(dim),      uint32_t(dataSize), uint32_t(width),          uint32_t(height),
        uint32_t(format), uint32_t(mipCount), uploadFlags,        uint32_t(lightmapFormat), uint32_t(colorSpace)};
    WriteBlock(fields, sizeof(fields));
    WriteBufferData(data, dataSize, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                             int x, int y, int width, int height, int format, int colorSpace)
{
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                                    colorSpace);
    if (!m_Serialize)
        return WithRealDevice(
            [&](GfxDevice& real) {
                real.UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
            });
    if (RefuseOversizedBlock(dataSize, false))
        return;
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_UploadTextureSubData2D);
    const uint32_t fields[9] = {texture,          uint32_t(dataSize), uint32_t(mipLevel),
                                uint32_t(x),      uint32_t(y),        uint32_t(width),
                                uint32_t(height), uint32_t(format),   uint32_t(colorSpace)};
    WriteBlock(fields, sizeof(fields));
    WriteBufferData(data, dataSize, false);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                        int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
                                               uploadFlags, colorSpace);
    if (!m_Serialize)
        return WithRealDevice(
            [&](GfxDevice& real) {
                real.UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                       colorSpace);
            });
    if (RefuseOversizedBlock(dataSize, false))
        return;
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_UploadTextureCube);
    const uint32_t fields[8] = {texture,        uint32_t(dataSize),  uint32_t(faceDataSize),
                                uint32_t(size), uint32_t(format),    uint32_t(mipCount),
                                uploadFlags,    uint32_t(colorSpace)};
    WriteBlock(fields, sizeof(fields));
    WriteBufferData(data, dataSize, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                      int depth, int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount,
                                             uploadFlags);
    if (!m_Serialize)
        return WithRealDevice(
            [&](GfxDevice& real)
            { real.UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags); });
    if (RefuseOversizedBlock(dataSize, false))
        return;
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_UploadTexture3D);
    const uint32_t fields[8] = {texture,         uint32_t(dataSize), uint32_t(width),    uint32_t(height),
                                uint32_t(depth), uint32_t(format),   uint32_t(mipCount), uploadFlags};
    WriteBlock(fields, sizeof(fields));
    WriteBufferData(data, dataSize, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!m_Serialize)
        return m_RealDevice->DeleteTexture(texture);
    WriteCommand(kGfxCmd_DeleteTexture);
    WriteU32(texture);
}

// ---- frames, fences, ownership ----------------------------------------------

int GfxDeviceClient::GetFrameStatsTiming() const
{
    if (m_Threaded)
        return 1;
    return m_RealDevice != nullptr ? m_RealDevice->GetFrameStatsTiming() : 0;
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serialize)
    {
        // At most one frame ahead of the worker's last present.
        if (m_PresentPending && m_Worker != nullptr)
        {
            m_Worker->WaitForPresent();
            m_PresentPending = false;
        }
        WriteCommand(kGfxCmd_BeginFrame);
    }
    else
        m_RealDevice->BeginFrame();
    if (m_RealDevice != nullptr)
        m_CurrentGPUIndex = m_RealDevice->GetCurrentGPUIndex();
}

void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (!m_Serialize)
        return m_RealDevice->EndFrame();
    WriteCommand(kGfxCmd_EndFrame);
}

void GfxDeviceClient::PresentFrame(const ChannelAssigns* blitChannels)
{
    AsClientSurface(m_BackBufferColor)->restoreState = 0;
    AsClientSurface(m_BackBufferDepth)->restoreState = 0;
    if (!m_Serialize)
    {
        if (blitChannels != nullptr)
            return m_RealDevice->PresentFrame(blitChannels);
        return m_RealDevice->PresentBuffers();
    }
    const bool signal = !m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    WriteCommand(kGfxCmd_PresentFrame);
    const uint8_t header[8] = {uint8_t(signal ? 1 : 0),
                               uint8_t(blitChannels != nullptr ? 1 : 0),
                               0,
                               0,
                               uint8_t(m_PresentCount),
                               uint8_t(m_PresentCount >> 8),
                               uint8_t(m_PresentCount >> 16),
                               uint8_t(m_PresentCount >> 24)};
    WriteBlock(header, sizeof(header));
    if (blitChannels != nullptr)
        WriteBlock(blitChannels, sizeof(ChannelAssigns));
    Publish();
}

void GfxDeviceClient::EndDynamicGeometryFrame(uint32_t frameNumber)
{
    if (!m_Threaded)
        return m_RealDevice->EndDynamicGeometryFrame(frameNumber);
    WriteCommand(kGfxCmd_EndDynamicGeometryFrame);
    WriteU32(frameNumber);
    Publish();
}

bool GfxDeviceClient::IsValidState() const
{
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    ReleaseDynamicBuffers();
    if (m_Renderer == kGfxRendererOpenGLES20 || m_Renderer == kGfxRendererOpenGLES3x ||
        m_Renderer == kGfxRendererOpenGLCore)
        ReleaseAllBuffers();
    ReloadGfxResources(kReloadRenderTextures);
    const bool wasInsideFrame = m_InsideFrame;
    if (wasInsideFrame)
        EndFrame();
    AcquireThreadOwnership();
    const bool recovered = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (recovered && wasInsideFrame)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::ResetDynamicResources()
{
    ReleaseDynamicBuffers();
    GetRealGfxDevice().ResetDynamicResources();
}

void GfxDeviceClient::FinishRendering()
{
    if (!m_Serialize)
        return m_RealDevice->FinishRendering();
    WriteCommand(kGfxCmd_FinishRendering);
    SubmitAndWait();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    WriteCommand(kGfxCmd_InsertCPUFence);
    Publish();
    return ++m_CPUFence;
}

void GfxDeviceClient::PresetCPUFence(uint32_t fence)
{
    m_CPUFence = fence;
    if (m_Worker != nullptr)
        m_Worker->PresetFenceCount(fence);
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    return m_Threaded ? m_CPUFence + 1 : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded || m_Worker == nullptr)
        return;
    if (int32_t(fence - m_CPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (++m_ThreadOwnershipCount > 1)
        return;
    // The worker must see hand-overs also while a list is recorded.
    CrossThreadRingBuffer* const current = m_CurrentStream;
    m_CurrentStream = m_StreamContexts[0].stream;
    WriteCommand(kGfxCmd_ReleaseThreadOwnership);
    Publish();
    m_CurrentStream = current;
    if (m_Worker != nullptr)
        m_Worker->WaitForSignal();
    if (m_RealDevice != nullptr)
        m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    m_Serialize = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (--m_ThreadOwnershipCount > 0)
        return;
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    if (m_Worker != nullptr)
        m_Worker->ReturnDeviceOwnership();
    CrossThreadRingBuffer* const current = m_CurrentStream;
    m_CurrentStream = m_StreamContexts[0].stream;
    WriteCommand(kGfxCmd_AcquireThreadOwnership);
    Publish();
    m_CurrentStream = current;
    if (m_Worker != nullptr)
        m_Worker->WaitForSignal();
}

// ---- immediate mode -----------------------------------------------------------

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateVertex(x, y, z);
    WriteCommand(kGfxCmd_ImmediateVertex);
    const float v[3] = {x, y, z};
    WriteBlock(v, sizeof(v));
    Publish();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateNormal(x, y, z);
    WriteCommand(kGfxCmd_ImmediateNormal);
    const float v[3] = {x, y, z};
    WriteBlock(v, sizeof(v));
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateColor(r, g, b, a);
    WriteCommand(kGfxCmd_ImmediateColor);
    const float v[4] = {r, g, b, a};
    WriteBlock(v, sizeof(v));
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoordAll(x, y, z);
    WriteCommand(kGfxCmd_ImmediateTexCoordAll);
    const float v[3] = {x, y, z};
    WriteBlock(v, sizeof(v));
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoord(unit, x, y, z);
    WriteCommand(kGfxCmd_ImmediateTexCoord);
    WriteU32(uint32_t(unit));
    const float v[3] = {x, y, z};
    WriteBlock(v, sizeof(v));
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateBegin(type, channels);
    WriteCommand(kGfxCmd_ImmediateBegin);
    WriteU32(uint32_t(type));
    WriteU32(channels != nullptr ? 1 : 0);
    if (channels != nullptr)
        WriteBlock(channels, sizeof(ChannelAssigns));
    Publish();
}

void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    if (!m_Serialize)
        return m_RealDevice->ImmediateEnd();
    WriteCommand(kGfxCmd_ImmediateEnd);
    Publish();
}

// ---- readbacks ------------------------------------------------------------------

bool GfxDeviceClient::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    if (!m_Serialize)
        return m_RealDevice->CaptureScreenshot(x, y, width, height, rgba32);
    bool result = false;
    WriteCommand(kGfxCmd_CaptureScreenshot);
    struct
    {
        int32_t rect[4];
        void* destination;
        void* result;
    } record = {{x, y, width, height}, rgba32, &result};
    WriteBlock(&record, sizeof(record), 8);
    if (!SubmitAndWait())
        return false;
    return result;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    if (!m_Serialize)
        return m_RealDevice->ReadbackImage(image, x, y, width, height, destX, destY);
    bool result = false;
    WriteCommand(kGfxCmd_ReadbackImage);
    struct
    {
        void* image;
        int32_t args[6];
        void* result;
    } record = {&image, {x, y, width, height, destX, destY}, &result};
    WriteBlock(&record, sizeof(record), 8);
    if (!SubmitAndWait())
        return false;
    return result;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                            int width, int height)
{
    if (!m_Serialize)
        return m_RealDevice->GrabIntoRenderTexture(RenderSurfaceHandle(RealSurface(color)),
                                                   RenderSurfaceHandle(RealSurface(depth)), x, y, width, height);
    WriteCommand(kGfxCmd_GrabIntoRenderTexture);
    struct
    {
        void* color;
        void* depth;
        int32_t args[4];
    } record = {color.object, depth.object, {x, y, width, height}};
    WriteBlock(&record, sizeof(record), 8);
    Publish();
}

void GfxDeviceClient::BeforeDrawCall()
{
    if (!m_Stats.IsTimerRunning())
        return;
    for (RenderSurfaceHandle& surface : m_ActiveColorSurfaces)
        if (surface.IsValid())
            AsClientSurface(surface)->restoreState = 2;
    if (m_ActiveDepthSurface.IsValid())
        AsClientSurface(m_ActiveDepthSurface)->restoreState = 2;
}

// ---- statistics -----------------------------------------------------------------

void GfxDeviceClient::ResetFrameStats()
{
    m_Stats.ResetFrame();
    if (!m_Serialize)
        return m_RealDevice->ResetFrameStats();
    WriteCommand(kGfxCmd_ResetFrameStats);
}

void GfxDeviceClient::StartStatsTimer()
{
    AsClientSurface(m_BackBufferColor)->restoreState = 0;
    AsClientSurface(m_BackBufferDepth)->restoreState = 0;
    m_Stats.BeginTimer();
    if (!m_Serialize)
        return m_RealDevice->StartStatsTimer();
    m_WriterWaitAtTimerStart = m_CurrentStream->GetTotalWriterWaitTime();
    WriteCommand(kGfxCmd_StartStatsTimer);
}

void GfxDeviceClient::StopStatsTimer()
{
    m_Stats.EndTimer();
    if (!m_Serialize)
        return m_RealDevice->StopStatsTimer();
    // The main thread's time leaves out its waits for room in the stream.
    const double waited = m_CurrentStream->GetTotalWriterWaitTime() - m_WriterWaitAtTimerStart;
    m_Stats.accumulatedTime = float(double(m_Stats.accumulatedTime) - waited);
    WriteCommand(kGfxCmd_StopStatsTimer);
}

void GfxDeviceClient::SaveStats()
{
    m_SavedStats = m_Stats;
    if (!m_Serialize)
        return m_RealDevice->SaveStats();
    WriteCommand(kGfxCmd_SaveStats);
}

void GfxDeviceClient::RestoreStats()
{
    m_Stats = m_SavedStats;
    if (!m_Serialize)
        return m_RealDevice->RestoreStats();
    WriteCommand(kGfxCmd_RestoreStats);
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded || m_Worker == nullptr)
    {
        if (m_RealDevice != nullptr)
            m_Stats.CopyFrameFrom(m_RealDevice->GetFrameStats());
        return;
    }
    GfxDeviceStats snapshot;
    m_Worker->GetLastFrameStats(snapshot);
    m_Stats.CopyFrameFrom(snapshot);
    WriteCommand(kGfxCmd_SynchronizeStats);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_Serialize)
        return m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
    WriteCommand(kGfxCmd_SetGlobalDepthBias);
    WriteF32(bias);
    WriteF32(slopeBias);
}

// ---- names and plug-ins -------------------------------------------------------------

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextureName(texture, name);
    const uint32_t length = uint32_t(std::strlen(name) + 1);
    WriteCommand(kGfxCmd_SetTextureName);
    const uint32_t fields[2] = {texture, length};
    WriteBlock(fields, sizeof(fields));
    WriteInline(name, length);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetRenderSurfaceName(RenderSurfaceHandle(RealSurface(handle)), name);
    const uint64_t length = std::strlen(name) + 1;
    WriteCommand(kGfxCmd_SetRenderSurfaceName);
    struct
    {
        void* surface;
        uint64_t length;
    } record = {handle.object, length};
    WriteBlock(&record, sizeof(record), 8);
    WriteInline(name, uint32_t(length));
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetBufferName(RealBuffer(buffer), name);
    const uint64_t length = std::strlen(name) + 1;
    WriteCommand(kGfxCmd_SetBufferName);
    struct
    {
        void* buffer;
        uint64_t length;
    } record = {buffer, length};
    WriteBlock(&record, sizeof(record), 8);
    WriteInline(name, uint32_t(length));
}

void GfxDeviceClient::FlushCommands()
{
    // Draws may wait for a batch to fill: a flush hands them over too.
    if (m_CurrentStream != nullptr)
        m_CurrentStream->PublishWritePosition();
}

int GfxDeviceClient::GetDefaultRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat();
}

int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    if (m_RealDevice == nullptr)
        return nullptr;
    return WithRealDevice([](GfxDevice& real) { return real.GetNativeGfxDevice(); });
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    if (m_RealDevice == nullptr)
        return 0;
    return WithRealDevice([texture](GfxDevice& real) { return real.GetNativeTexturePointer(texture); });
}

void GfxDeviceClient::IssuePluginEvent(int eventID)
{
    if (!m_Serialize)
        return m_RealDevice->IssuePluginEvent(eventID);
    WriteCommand(kGfxCmd_IssuePluginEvent);
    WriteU32(uint32_t(eventID));
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
    WriteCommand(kGfxCmd_DrawNullGeometry);
    WriteU32(uint32_t(topology));
    WriteU32(uint32_t(vertexCount));
    WriteU32(uint32_t(instanceCount));
}

void GfxDeviceClient::SetStereoTarget(int eye)
{
    if (!m_Serialize)
        return m_RealDevice->SetStereoTarget(eye);
    WriteCommand(kGfxCmd_SetStereoTarget);
    WriteU32(uint32_t(eye));
}

int GfxDeviceClient::GetActiveGPUCount() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetActiveGPUCount() : 1;
}

bool GfxDeviceClient::SetActiveDisplay(uint32_t displayIndex)
{
    if (!m_Serialize)
        m_RealDevice->SetActiveDisplay(displayIndex);
    else
    {
        WriteCommand(kGfxCmd_SetActiveDisplay);
        WriteU32(displayIndex);
        Publish();
    }
    // A display's surface is drawn unflipped: the Direct3D 11 and 9 devices
    // clear their flip when one is chosen. The client's flip follows, so
    // that the next render texture's flip is not dropped as the one set.
    SetInvertProjectionMatrix(false);
    return true;
}

void GfxDeviceClient::CopyContextDataFrom(const GfxDevice& other)
{
    if (&other == this)
        return;
    m_BuiltinParamValues = other.GetBuiltinParamValues();
    m_ActiveColorCount = 0;
    for (RenderSurfaceHandle& surface : m_ActiveColorSurfaces)
        surface = RenderSurfaceHandle();
    m_ActiveDepthSurface = RenderSurfaceHandle();
}

DynamicGeometryBuffer* GfxDeviceClient::CreateDynamicGeometryBuffer()
{
    return QUELT_NEW(GfxDynamicGeometryBufferClient, kMemGfxDevice)(*this);
}

void GfxDeviceClient::WriteDynamicChunkRelease(const DynamicGeometryChunkHandle& handle, uint32_t stride,
                                               uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                                               const void* vertices, const uint16_t* indices)
{
    WriteCommand(kGfxCmd_DynamicGeometryChunkRelease);
    struct
    {
        uint32_t stride;
        uint32_t vertexCount;
        uint32_t indexCount;
        uint32_t topology;
        DynamicGeometryChunkHandle chunk;
    } header = {stride, vertexCount, indexCount, uint32_t(topology), handle};
    static_assert(sizeof(header) == 40, "the chunk release record");
    WriteBlock(&header, sizeof(header), 8);
    if (vertexCount != 0)
        m_CurrentStream->WriteStreamingData(vertices, vertexCount * stride, 4, kGfxStreamChunkSize);
    if (indexCount != 0)
        m_CurrentStream->WriteStreamingData(indices, indexCount * 2, 4, kGfxStreamChunkSize);
    Publish();
}

void GfxDeviceClient::WriteDynamicChunkDraw(const DynamicGeometryChunkHandle& handle, const ChannelAssigns& channels,
                                            uint32_t channelMask, VertexDeclaration* declaration,
                                            const DynamicGeometrySubRange* subRange)
{
    WriteCommand(kGfxCmd_DynamicGeometryChunkDraw);
    GfxDynamicChunkDrawRecord record = {};
    std::memcpy(record.channels, &channels, sizeof(ChannelAssigns));
    record.channelMask = channelMask;
    record.declaration = declaration;
    record.chunk = handle;
    if (subRange != nullptr)
        record.subRange = *subRange;
    record.hasSubRange = subRange != nullptr ? 1 : 0;
    WriteBlock(&record, sizeof(record), 8);
    Publish();
}

// ---- operations the stream does not carry yet ----------------------------------

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output)
{
    if (!m_Threaded)
        return m_RealDevice->CreateGpuProgram(programType, source, output);
    return WithRealDevice([&](GfxDevice& real) { return real.CreateGpuProgram(programType, source, output); });
}

void GfxDeviceClient::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                           VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                           GfxPrimitiveType topology)
{
    if (!m_Threaded)
        return m_RealDevice->BeginDynamicBatching(channels, channelMask, stride, RealDeclaration(declaration),
                                                  maxVertices, maxIndices, topology);
    return WithRealDevice(
        [&](GfxDevice& real)
        {
            return real.BeginDynamicBatching(channels, channelMask, stride, RealDeclaration(declaration), maxVertices,
                                             maxIndices, topology);
        });
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, uint32_t firstVertex,
                                       uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                       int transformFlags)
{
    if (!m_Threaded)
        return m_RealDevice->DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount,
                                              transformFlags);
    return WithRealDevice(
        [&](GfxDevice& real) {
            return real.DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount,
                                         transformFlags);
        });
}

void GfxDeviceClient::EndDynamicBatching(int transformType)
{
    if (!m_Threaded)
        return m_RealDevice->EndDynamicBatching(transformType);
    return WithRealDevice([&](GfxDevice& real) { return real.EndDynamicBatching(transformType); });
}

void GfxDeviceClient::ReleaseSharedVertexData(SharedMeshData* data)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedVertexData(data);
    return WithRealDevice([&](GfxDevice& real) { return real.ReleaseSharedVertexData(data); });
}

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedTextureData(data);
    return WithRealDevice([&](GfxDevice& real) { return real.ReleaseSharedTextureData(data); });
}

void GfxDeviceClient::ReleaseSharedTempJobData(SharedTempJobData* data)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedTempJobData(data);
    return WithRealDevice([&](GfxDevice& real) { return real.ReleaseSharedTempJobData(data); });
}

GpuSkinningInfo* GfxDeviceClient::CreateGpuSkinningInfo()
{
    if (!m_Threaded)
        return m_RealDevice->CreateGpuSkinningInfo();
    return WithRealDevice([&](GfxDevice& real) { return real.CreateGpuSkinningInfo(); });
}

void GfxDeviceClient::DeleteGpuSkinningInfo(GpuSkinningInfo* info)
{
    if (!m_Threaded)
        return m_RealDevice->DeleteGpuSkinningInfo(info);
    return WithRealDevice([&](GfxDevice& real) { return real.DeleteGpuSkinningInfo(info); });
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateSkinPoseBuffer(info, bones, boneCount);
    return WithRealDevice([&](GfxDevice& real) { return real.UpdateSkinPoseBuffer(info, bones, boneCount); });
}

void GfxDeviceClient::SkinOnGPU(GfxBuffer* source, int sourceStream, GfxBuffer* source2, GpuSkinningInfo* info,
                                GfxBuffer* destination, int vertexCount, int boneCount, int bonesPerVertex,
                                bool lastThisFrame)
{
    if (!m_Threaded)
        return m_RealDevice->SkinOnGPU(RealBuffer(source), sourceStream, RealBuffer(source2), info,
                                       RealBuffer(destination), vertexCount, boneCount, bonesPerVertex, lastThisFrame);
    return WithRealDevice(
        [&](GfxDevice& real)
        {
            return real.SkinOnGPU(RealBuffer(source), sourceStream, RealBuffer(source2), info, RealBuffer(destination),
                                  vertexCount, boneCount, bonesPerVertex, lastThisFrame);
        });
}

TextureTileSize GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                                     int colorSpace)
{
    if (!m_Threaded)
        return m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
    return WithRealDevice([&](GfxDevice& real)
                          { return real.CreateSparseTexture(texture, width, height, format, mipCount, colorSpace); });
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              size_t dataSize, int rowPitch)
{
    if (!m_Threaded)
        return m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
    return WithRealDevice(
        [&](GfxDevice& real)
        { return real.UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch); });
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    if (!m_Threaded)
        return m_RealDevice->SetActiveContext(context);
    return WithRealDevice([&](GfxDevice& real) { return real.SetActiveContext(context); });
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_Threaded)
        return m_RealDevice->SetGpuProgramName(program, name);
    return WithRealDevice([&](GfxDevice& real) { return real.SetGpuProgramName(program, name); });
}

void GfxDeviceClient::IssuePluginEventCallback(RenderPluginCallback callback, int eventID)
{
    if (!m_Threaded)
        return m_RealDevice->IssuePluginEventCallback(callback, eventID);
    return WithRealDevice([&](GfxDevice& real) { return real.IssuePluginEventCallback(callback, eventID); });
}

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    if (!m_Threaded)
        return m_RealDevice->SetComputeBufferData(buffer, data, size);
    return WithRealDevice([&](GfxDevice& real) { return real.SetComputeBufferData(buffer, data, size); });
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    if (!m_Threaded)
        return m_RealDevice->GetComputeBufferData(buffer, destination, size);
    return WithRealDevice([&](GfxDevice& real) { return real.GetComputeBufferData(buffer, destination, size); });
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    if (!m_Threaded)
        return m_RealDevice->CopyComputeBufferCount(source, destination, offset);
    return WithRealDevice([&](GfxDevice& real) { return real.CopyComputeBufferCount(source, destination, offset); });
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (!m_Threaded)
        return m_RealDevice->SetRandomWriteTargetTexture(index, texture);
    return WithRealDevice([&](GfxDevice& real) { return real.SetRandomWriteTargetTexture(index, texture); });
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (!m_Threaded)
        return m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
    return WithRealDevice([&](GfxDevice& real) { return real.SetRandomWriteTargetBuffer(index, buffer); });
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    if (!m_Threaded)
        return m_RealDevice->ClearRandomWriteTargets();
    return WithRealDevice([&](GfxDevice& real) { return real.ClearRandomWriteTargets(); });
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if (!m_Threaded)
        return m_RealDevice->CreateComputeProgram(code, codeSize);
    return WithRealDevice([&](GfxDevice& real) { return real.CreateComputeProgram(code, codeSize); });
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    if (!m_Threaded)
        return m_RealDevice->DestroyComputeProgram(handle);
    return WithRealDevice([&](GfxDevice& real) { return real.DestroyComputeProgram(handle); });
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeProgramKernel& kernel,
                                                     void* constantBuffers, void* resources, bool keepExisting)
{
    if (!m_Threaded)
        return m_RealDevice->ResolveComputeProgramResources(handle, kernel, constantBuffers, resources, keepExisting);
    return WithRealDevice(
        [&](GfxDevice& real)
        { return real.ResolveComputeProgramResources(handle, kernel, constantBuffers, resources, keepExisting); });
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                   ComputeConstantBufferID* outBuffers)
{
    if (!m_Threaded)
        return m_RealDevice->CreateComputeConstantBuffers(count, sizes, outBuffers);
    return WithRealDevice([&](GfxDevice& real) { return real.CreateComputeConstantBuffers(count, sizes, outBuffers); });
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers)
{
    if (!m_Threaded)
        return m_RealDevice->DestroyComputeConstantBuffers(count, buffers);
    return WithRealDevice([&](GfxDevice& real) { return real.DestroyComputeConstantBuffers(count, buffers); });
}

void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    if (!m_Threaded)
        return m_RealDevice->CreateComputeBuffer(buffer, count, stride, flags);
    return WithRealDevice([&](GfxDevice& real) { return real.CreateComputeBuffer(buffer, count, stride, flags); });
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID buffer)
{
    if (!m_Threaded)
        return m_RealDevice->DestroyComputeBuffer(buffer);
    return WithRealDevice([&](GfxDevice& real) { return real.DestroyComputeBuffer(buffer); });
}

void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle handle, const ComputeParameter& param, size_t size,
                                        const void* values)
{
    if (!m_Threaded)
        return m_RealDevice->SetComputeUniform(handle, param, size, values);
    return WithRealDevice([&](GfxDevice& real) { return real.SetComputeUniform(handle, param, size, values); });
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers,
                                                   uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                   const uint32_t* sizes, const uint32_t* offsets,
                                                   const int* bindPoints)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateComputeConstantBuffers(count, buffers, dirtyMask, dataSize, data, sizes, offsets,
                                                          bindPoints);
    return WithRealDevice(
        [&](GfxDevice& real) {
            return real.UpdateComputeConstantBuffers(count, buffers, dirtyMask, dataSize, data, sizes, offsets,
                                                     bindPoints);
        });
}

void GfxDeviceClient::UpdateComputeResources(int textureCount, const void* textures, int samplerCount,
                                             const void* samplers, int inputCount, const void* inputBuffers,
                                             int outputCount, const void* outputBuffers)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateComputeResources(textureCount, textures, samplerCount, samplers, inputCount,
                                                    inputBuffers, outputCount, outputBuffers);
    return WithRealDevice(
        [&](GfxDevice& real)
        {
            return real.UpdateComputeResources(textureCount, textures, samplerCount, samplers, inputCount, inputBuffers,
                                               outputCount, outputBuffers);
        });
}

void GfxDeviceClient::ComputeHandleHook(uint64_t& handle)
{
    if (!m_Threaded)
        return m_RealDevice->ComputeHandleHook(handle);
    return WithRealDevice([&](GfxDevice& real) { return real.ComputeHandleHook(handle); });
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z)
{
    if (!m_Threaded)
        return m_RealDevice->DispatchComputeProgram(handle, x, y, z);
    return WithRealDevice([&](GfxDevice& real) { return real.DispatchComputeProgram(handle, x, y, z); });
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer,
                                               uint32_t argsOffset)
{
    if (!m_Threaded)
        return m_RealDevice->DrawNullGeometryIndirect(topology, argsBuffer, argsOffset);
    return WithRealDevice([&](GfxDevice& real)
                          { return real.DrawNullGeometryIndirect(topology, argsBuffer, argsOffset); });
}

// The three VR relays run on the rendering thread in command order: the VR
// device's plug-in calls there belong to the real device's thread.
void GfxDeviceClient::IssueVREvent(int eventID)
{
    if (!m_Serialize)
        return m_RealDevice->IssueVREvent(eventID);
    WriteCommand(kGfxCmd_IssueVREvent);
    WriteU32(uint32_t(eventID));
}

void GfxDeviceClient::SubmitVRFrame(int frameIndex)
{
    if (!m_Serialize)
        return m_RealDevice->SubmitVRFrame(frameIndex);
    WriteCommand(kGfxCmd_SubmitVRFrame);
    WriteU32(uint32_t(frameIndex));
}

void* GfxDeviceClient::QueryVRDevice(int value)
{
    if (!m_Serialize)
        return m_RealDevice->QueryVRDevice(value);
    // Recorded, its answer (null from every VR device) is not waited for.
    WriteCommand(kGfxCmd_QueryVRDevice);
    WriteU32(uint32_t(value));
    return nullptr;
}

void GfxDeviceClient::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB)
{
    if (!m_Threaded)
        return m_RealDevice->AsyncResourceUpload(timeSliceMs, bufferSizeMB);
    return WithRealDevice([&](GfxDevice& real) { return real.AsyncResourceUpload(timeSliceMs, bufferSizeMB); });
}

void GfxDeviceClient::SyncAsyncResourceUpload(const AsyncFence& fence, int bufferSizeMB)
{
    if (!m_Threaded)
        return m_RealDevice->SyncAsyncResourceUpload(fence, bufferSizeMB);
    return WithRealDevice([&](GfxDevice& real) { return real.SyncAsyncResourceUpload(fence, bufferSizeMB); });
}

void GfxDeviceClient::UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                                      TextureDimension dimension)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateExternalTextureFromNative(texture, nativeTexture, dimension);
    return WithRealDevice([&](GfxDevice& real)
                          { return real.UpdateExternalTextureFromNative(texture, nativeTexture, dimension); });
}

// ---- creation ---------------------------------------------------------------------

GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags)
{
    if (flags & kGfxCreateDirect)
        return CreateGfxDeviceOfType(renderer, (flags & kGfxCreateReferenceRasterizer) != 0, flags);
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    printf_console("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded);
    GfxDeviceClient* client = QUELT_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(threaded, flags);
    GfxDevice* real =
        client->GetWorker() != nullptr ? client->GetWorker()->Startup(renderer, threaded, flags) : nullptr;
    if (real == nullptr)
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        QUELT_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->SetRealDevice(real);
    client->AcquireThreadOwnership();
    if (real->IsThreadable())
        static_cast<GfxThreadableDevice*>(real)->OnDeviceCreated(false);
    client->ReleaseThreadOwnership();
    return client;
}
