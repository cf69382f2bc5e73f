/*
 * Implements the Direct3D 11 graphics device by building a set of parts (resource store, render
 * states, shader binding, vertex declarations, compute, skinning) and routing device calls to
 * them. Binding programs records stage state and the vertex program's input signature; the draw
 * methods then bring targets and shader state up to date and use that signature to pick an input
 * layout. Several parts remember what the context has bound, so code that changes the context
 * directly must make them forget it. One device object exists at a time, and construction and
 * destruction follow the parts' dependencies.
 */
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Compute.h"
#include "Runtime/GfxDevice/GpuProgramValueStreams.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DrawCallsDevice.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11FormatTables.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApiDevice.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PluginEvents.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Readback.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderStates.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SecondaryDisplays.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ShaderBinding.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StreamOutSkinning.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11VertexDeclarations.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Set by the constructor and cleared by the destructor. The signature interner is a plain function
// without a device argument, so it finds the declaration cache through this pointer.
GfxDeviceD3D11* gCurrentD3D11Device = nullptr;

// Vertex programs made through the device's shader calls intern their input
// signatures in the current device's declaration cache.
const void* InternThroughCurrentDevice(const uint8_t* bytecode, size_t size)
{
    // A vertex program made with no device alive gets a null signature, and with that no input
    // layout can be made.
    if (gCurrentD3D11Device == nullptr)
        return nullptr;
    return gCurrentD3D11Device->VertexDeclarations().InternInputSignature(bytecode, size);
}

// An unchecked downcast that relies on the buffer having come from this device's own create calls.
// Null stays null.
GfxBufferD3D11* AsD3D11(GfxBuffer* buffer)
{
    return static_cast<GfxBufferD3D11*>(buffer);
}

// The per-draw table's order (MVP, MV, object-to-world, world-to-object,
// transposed MV, inverse-transposed MV) as the draw set-up numbers them.
const D3D11BuiltinMatrix kPerDrawToBuiltin[kShaderPerDrawMatrixCount] = {
    kD3D11MatrixMVP,          kD3D11MatrixModelView,          kD3D11MatrixWorld,
    kD3D11MatrixWorldInverse, kD3D11MatrixModelViewTranspose, kD3D11MatrixModelViewInvTrans};
} // namespace

GfxDeviceD3D11* GetCurrentD3D11Device()
{
    return gCurrentD3D11Device;
}

int ReadD3D11ForcedGpuCount()
{
    const QueltStr value = GetFirstValueForARGV("force-multigpu");
    if (value.empty())
        return 1;
    // Text that is not a number parses as 0 and becomes 1, while 8 becomes 4. The lower bound also
    // matters to PresentBuffers, which takes a remainder by this count.
    const int count = std::atoi(value.c_str());
    return std::clamp(count, 1, 4);
}

// Needs the Direct3D device and context to be set up already. A second object is refused because
// the interner and GetCurrentD3D11Device know just one device.
GfxDeviceD3D11* GfxDeviceD3D11::Create()
{
    if (GetD3D11Device() == nullptr || GetD3D11Context() == nullptr)
    {
        printf_console("d3d11: no Direct3D 11 device to make the device object on.\n");
        return nullptr;
    }
    if (gCurrentD3D11Device != nullptr)
    {
        printf_console("d3d11: a Direct3D 11 device object exists already.\n");
        return nullptr;
    }
    return QUELT_NEW_ALIGNED(GfxDeviceD3D11, kMemGfxDevice, 16)();
}

// Builds the parts in dependency order: the API wrappers first, then the parts that hold
// references to them, then those that use other parts. Moving a line up can make it dereference a
// part that is still null.
GfxDeviceD3D11::GfxDeviceD3D11() : GfxDeviceStub(kGfxRendererD3D11)
{
    gCurrentD3D11Device = this;
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    const GraphicsCaps& caps = GetGraphicsCaps();
    m_PipelineApi = CreateD3D11PipelineApi(device, context);
    m_ResourceApi = CreateD3D11ResourceApi(device, context);
    m_DrawCalls = CreateD3D11DrawCalls(context);
    m_Store.reset(new TextureStoreD3D11(*m_ResourceApi, MakeTextureLimitsD3D11(caps)));
    // The callback captures this device, so the targets must not outlive it; the destructor resets
    // them explicitly.
    m_Targets.reset(new ActiveRenderTargetsD3D11(*m_Store, [this](TextureID id) { UnbindD3D11Texture(id); }));
    D3D11StateCaps stateCaps;
    stateCaps.deviceLevel = caps.d3d11FeatureLevel;
    stateCaps.hasBlendLogicOps = caps.hasBlendLogicOps;
    m_States.reset(new RenderStatesD3D11(*m_PipelineApi, stateCaps));
    m_ConstantBuffers.reset(new ConstantBuffersD3D11(*m_PipelineApi));
    m_Binding.reset(new ShaderBindingD3D11(*m_PipelineApi, *m_ConstantBuffers, *m_States));
    m_VertexDeclarations.reset(new VertexDeclarationCacheD3D11(*m_PipelineApi));
    m_StagePrograms.reset(new D3D11StageProgram[kStages]);
    // Installed after the declaration cache is made, because the callback dereferences that cache.
    SetD3D11InputSignatureInterner(&InternThroughCurrentDevice);
    // Compute over the texture store's buffer records and the render-target
    // binding; stream-output skinning from feature level 10.0.
    m_Compute.reset(new D3D11Compute(device, context, *m_Store, caps.d3d11FeatureLevel, m_Targets.get()));
    // On lower levels there is no skinning part; CreateGpuSkinningInfo and SkinOnGPU test the
    // pointer and do nothing.
    if (caps.d3d11FeatureLevel > 2)
        m_Skinning = QUELT_NEW(StreamOutSkinningD3D11, kMemSkinning)(device, context, *m_VertexDeclarations,
                                                                     caps.d3d11FeatureLevel);

    m_MaxBufferedFrames = 1;
    m_DepthFormat = 2;
    m_SRGBWrite = false;
    // Must follow the creation of the states, binding, store and constant buffers, since it resets
    // each of them.
    InvalidateState();
    ResetFrameStats();

    m_GpuCount = ReadD3D11ForcedGpuCount();
    m_CurrentGpu = 0;

    // The back buffer's stand-ins until the swap chain's surfaces are bound.
    m_Targets->CreateBackBufferPlaceholders();
    m_BackBufferColor = RenderSurfaceHandle(m_Targets->GetBackBufferColorSurface());
    m_BackBufferDepth = RenderSurfaceHandle(m_Targets->GetBackBufferDepthSurface());

    // Event 0 here is paired with event 1 in the destructor, and m_Announced records that the
    // first was sent.
    NotifyPluginsOfD3D11Device(device, 0);
    m_Announced = true;
    // One empty record per display of the display table.
    const D3D11SecondaryDisplayHooks& displays = GetD3D11SecondaryDisplayHooks();
    // A display table that has no count hook, or reports 0 or less, still yields one record.
    m_Displays.resize(size_t(std::max(displays.displayCount != nullptr ? displays.displayCount() : 1, 1)));
}

// Takes the parts down with users before the things they use. The API wrappers are reset last
// among the parts, because the others release their Direct3D objects through them.
GfxDeviceD3D11::~GfxDeviceD3D11()
{
    // Secondary displays first.
    ReleaseSecondaryDisplays();
    if (m_Announced)
        NotifyPluginsOfD3D11Device(GetD3D11Device(), 1);
    // The skinning part was given a reference to the declaration cache, so it has to go before
    // that cache is cleared and reset.
    if (m_Skinning != nullptr)
        QUELT_DELETE(m_Skinning, kMemSkinning);
    m_Skinning = nullptr;
    GetD3D11FrameQueue().ReleaseAll();
    DestroyDynamicGeometryBuffer();
    CleanupBaseResources();
    m_Binding.reset();
    m_States.reset();
    m_InputAssembler.Forget();
    // This points into the declaration cache's signature set. It is dropped, and the interner
    // removed, before the cache goes, so that neither can lead to freed signatures.
    m_InputSignature = nullptr;
    SetD3D11InputSignatureInterner(nullptr);
    // Clearing releases the input layouts now, ahead of the context reset; the cache object itself
    // is reset further down.
    m_VertexDeclarations->Clear();
    m_ConstantBuffers->Clear();
    // Bound views go before the objects behind them.
    if (ID3D11DeviceContext* context = GetD3D11Context())
    {
        // Direct3D 11 keeps bound objects alive and defers their destruction. Clearing the state
        // drops the bindings, and the flush lets released objects really go.
        context->ClearState();
        context->Flush();
    }
    // The compute buffers' records leave the texture store with their
    // objects; the part's references on the device and context go.
    m_Compute.reset();
    m_Store->ReleaseAll();
    GetD3D11ResolveTextureCache().Release();
    m_BackBufferColor = m_BackBufferDepth = RenderSurfaceHandle();
    m_Targets->DestroyBackBufferPlaceholders();
    m_Targets.reset();
    m_VertexDeclarations.reset();
    m_ConstantBuffers.reset();
    m_Store.reset();
    m_DrawCalls.reset();
    m_ResourceApi.reset();
    m_PipelineApi.reset();
    if (gCurrentD3D11Device == this)
        gCurrentD3D11Device = nullptr;
    // The Direct3D device is shut down here only when this flag gives the job to the device
    // object. The swap chain goes first, being built on that device.
    if (m_CleanUpD3D11)
    {
        ReleaseD3D11SwapChain();
        CleanupD3D11();
    }
}

// ---- state -------------------------------------------------------------------

void GfxDeviceD3D11::InvalidateState()
{
    // Brings the recorded state back to a known start: identity matrices, no programs, no
    // signature, forgotten bindings. The later setters then bind afresh instead of trusting
    // records that may no longer match the context.
    GfxDevice::InvalidateState();
    m_InputSignature = nullptr;
    m_InputAssembler.Forget();
    m_WorldMatrix = m_ViewMatrix = m_ProjectionMatrix = m_DeviceProjection = Matrix4x4f::identity;
    m_ViewProjection = m_WorldView = Matrix4x4f::identity;
    // The dirty flags make the next GetWorldViewMatrix multiply again.
    m_WorldDirty = m_ViewDirty = m_ProjectionDirty = true;
    m_States->Invalidate();
    m_Binding->SetWorldMatrix(Matrix4x4f::identity);
    m_Binding->SetViewMatrix(Matrix4x4f::identity);
    m_Binding->SetProjectionMatrix(Matrix4x4f::identity);
    for (int stage = 0; stage < kStages; ++stage)
    {
        m_Programs[stage] = nullptr;
        m_Params[stage] = nullptr;
        m_Binding->SetStageProgram(stage, nullptr);
        // Here -1 stands for unknown contents, distinct from the 0 that SetStageComputeBuffer
        // writes for a slot known to hold no texture.
        std::fill(m_TextureCache[stage], m_TextureCache[stage] + kTextureSlots, -1);
        std::fill(m_SamplerCache[stage], m_SamplerCache[stage] + kTextureSlots, -1);
    }
    m_Store->ResetSamplerSlots();
    // Starts at 1 like the program loops: stage 0 takes no program in SetShadersThreadable.
    for (int stage = 1; stage < kStages; ++stage)
        m_ConstantBuffers->ResetBindings(stage);
    // Stage shaders to null on the context; bound constant buffers forgotten.
    m_Binding->Invalidate();
}

void GfxDeviceD3D11::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    // The base call comes first, because m_InvertProjectionMatrix is read a few lines down and is
    // not assigned in this method.
    GfxDevice::SetInvertProjectionMatrix(enable);
    m_States->SetInvertProjection(enable);
    // Restarts from the projection as the caller gave it, not from the adjusted one, so switching
    // the flag repeatedly does not stack adjustments.
    m_DeviceProjection = m_ProjectionMatrix;
    CalculateDeviceProjectionMatrix(m_DeviceProjection, false, m_InvertProjectionMatrix);
    m_Binding->SetProjectionMatrix(m_DeviceProjection);
    m_ProjectionDirty = true;
}

// The returned handle is the record from m_States under an opaque type. SetBlendState casts it
// back unchecked, so a handle from elsewhere must not be passed in. The depth, stencil and raster
// pairs work the same way.
DeviceBlendState* GfxDeviceD3D11::CreateBlendState(const GfxBlendState& state)
{
    return reinterpret_cast<DeviceBlendState*>(const_cast<DeviceBlendStateD3D11*>(m_States->CreateBlendState(state)));
}
DeviceDepthState* GfxDeviceD3D11::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<DeviceDepthStateD3D11*>(m_States->CreateDepthState(state)));
}
DeviceStencilState* GfxDeviceD3D11::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(
        const_cast<DeviceStencilStateD3D11*>(m_States->CreateStencilState(state)));
}
DeviceRasterState* GfxDeviceD3D11::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(
        const_cast<DeviceRasterStateD3D11*>(m_States->CreateRasterState(state)));
}
void GfxDeviceD3D11::SetBlendState(const DeviceBlendState* state)
{
    m_States->SetBlendState(reinterpret_cast<const DeviceBlendStateD3D11*>(state));
}
void GfxDeviceD3D11::SetRasterState(const DeviceRasterState* state)
{
    m_States->SetRasterState(reinterpret_cast<const DeviceRasterStateD3D11*>(state));
}
void GfxDeviceD3D11::SetDepthState(const DeviceDepthState* state)
{
    m_States->SetDepthState(reinterpret_cast<const DeviceDepthStateD3D11*>(state));
}
void GfxDeviceD3D11::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_States->SetStencilState(reinterpret_cast<const DeviceStencilStateD3D11*>(state), stencilRef);
}

// Records the wish and tells the targets, but does not rebind views. ApplySRGBWrite does that
// before the next clear, draw or read, so switching on and off again in between costs no
// rebinding.
void GfxDeviceD3D11::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    m_Targets->SetSRGBWrite(enable);
}

void GfxDeviceD3D11::SetUserBackfaceMode(bool enable)
{
    GfxDeviceStub::SetUserBackfaceMode(enable);
    m_States->SetUserBackfaceMode(enable);
}
void GfxDeviceD3D11::SetForceCullMode(int cullMode)
{
    GfxDeviceStub::SetForceCullMode(cullMode);
    m_States->SetForceCullMode(cullMode);
}
void GfxDeviceD3D11::SetWireframe(bool enable)
{
    m_States->SetWireframe(enable);
}
bool GfxDeviceD3D11::GetWireframe() const
{
    return m_States->GetWireframe();
}
void GfxDeviceD3D11::SetOddNegativeScale(bool odd)
{
    m_States->SetOddNegativeScale(odd);
}
void GfxDeviceD3D11::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_States->SetGlobalDepthBias(bias, slopeBias);
}

// ---- matrices ----------------------------------------------------------------

void GfxDeviceD3D11::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_WorldDirty = true;
    m_Binding->SetWorldMatrix(matrix);
}

// Setting the view also resets the world matrix to identity, here and in the binding, so a world
// matrix has to be set after the view.
void GfxDeviceD3D11::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldDirty = m_ViewDirty = true;
    m_ViewMatrix = matrix;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = matrix;
    // Uses the device projection in force at this moment, so a projection meant for this product
    // must be set before the view.
    MultiplyMatrices4x4(&m_DeviceProjection, &m_ViewMatrix, &m_ViewProjection);
    m_WorldMatrix = Matrix4x4f::identity;
    m_Binding->SetViewMatrix(matrix);
    m_Binding->SetWorldMatrix(Matrix4x4f::identity);
}

void GfxDeviceD3D11::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // Two forms are kept: the matrix as given, from which SetInvertProjectionMatrix can start
    // again, and the device form, which is what the shaders receive.
    m_ProjectionMatrix = matrix;
    m_DeviceProjection = matrix;
    CalculateDeviceProjectionMatrix(m_DeviceProjection, false, m_InvertProjectionMatrix);
    m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = m_DeviceProjection;
    m_Binding->SetProjectionMatrix(m_DeviceProjection);
    m_ProjectionDirty = true;
}

const Matrix4x4f& GfxDeviceD3D11::GetWorldViewMatrix() const
{
    // The product of view and world is worked out on demand. Setting either matrix raises a flag,
    // so several world changes between two reads cost one multiplication.
    if (m_WorldDirty || m_ViewDirty)
    {
        MultiplyMatrices4x4(&m_ViewMatrix, &m_WorldMatrix, &m_WorldView);
        m_WorldDirty = m_ViewDirty = false;
    }
    return m_WorldView;
}

// ---- viewport and scissor ----------------------------------------------------

bool GfxDeviceD3D11::IsFirstTargetWindowBuffer(int* height) const
{
    // Tells whether colour target 0 is a back buffer and, if so, writes its height. On false the
    // height is left alone, so callers start it at 0.
    const RenderColorSurfaceD3D11* first = m_Targets->GetColorSurface(0);
    if (first == nullptr || !first->backBuffer)
        return false;
    if (first == m_Targets->GetBackBufferColorSurface())
    {
        if (const RenderColorSurfaceD3D11* real = m_Targets->GetCurrentBackBufferColor())
        {
            *height = real->height;
            return true;
        }
        SyncBackBufferSize();
    }
    *height = first->height;
    return true;
}

void GfxDeviceD3D11::SyncBackBufferSize() const
{
    ID3D11Texture2D* texture = GetD3D11BackBufferTexture();
    if (texture == nullptr)
        return;
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    m_Targets->SetBackBufferPlaceholderSize(int(desc.Width), int(desc.Height));
    // The casts give the colour and depth pointers one common type for the list; either may be
    // null.
    for (RenderSurfaceBase* surface : {static_cast<RenderSurfaceBase*>(m_Targets->GetBackBufferColorSurface()),
                                       static_cast<RenderSurfaceBase*>(m_Targets->GetBackBufferDepthSurface())})
        if (surface != nullptr)
            surface->samples = int(desc.SampleDesc.Count);
}

void GfxDeviceD3D11::SetViewport(const RectT<int>& rect)
{
    int height = 0;
    // The rectangle is passed on together with whether a window is the target and its height, so
    // the viewport part can place it for either kind of target.
    const bool window = IsFirstTargetWindowBuffer(&height);
    m_ViewportScissor.SetViewport(*m_DrawCalls, {rect.x, rect.y, rect.width, rect.height}, window, height);
}

RectT<int> GfxDeviceD3D11::GetViewport() const
{
    const d3d11draw::Rect& r = m_ViewportScissor.Viewport();
    return RectT<int>(r.x, r.y, r.width, r.height);
}

void GfxDeviceD3D11::SetScissorRect(const RectT<int>& rect)
{
    int height = 0;
    const bool window = IsFirstTargetWindowBuffer(&height);
    if (m_ViewportScissor.SetScissorRect(*m_DrawCalls, {rect.x, rect.y, rect.width, rect.height}, window, height))
        m_States->SetScissorEnabled(true);
}

void GfxDeviceD3D11::DisableScissor()
{
    if (m_ViewportScissor.DisableScissor())
        m_States->SetScissorEnabled(false);
}

bool GfxDeviceD3D11::IsScissorEnabled() const
{
    return m_ViewportScissor.IsScissorEnabled();
}

RectT<int> GfxDeviceD3D11::GetScissorRect() const
{
    const d3d11draw::Rect& r = m_ViewportScissor.ScissorRect();
    return RectT<int>(r.x, r.y, r.width, r.height);
}

// ---- clears and targets --------------------------------------------------------

void GfxDeviceD3D11::BindBackBufferViewsWhenPlaceholder()
{
    if (m_Targets->GetColorCount() == 0 || m_Targets->GetColorSurface(0) != m_Targets->GetBackBufferColorSurface() ||
        m_Targets->GetCurrentBackBufferColor() != nullptr)
        return;
    // Key 0 asks for the ordinary view and key 8 for the linear one, so 8 is used while sRGB
    // writing is off.
    ID3D11RenderTargetView* view = GetD3D11BackBufferView(m_SRGBWrite ? 0 : 8);
    ID3D11DeviceContext* context = GetD3D11Context();
    if (view == nullptr || context == nullptr)
        return;
    ID3D11DepthStencilView* depth = m_Targets->GetDepthSurface() == m_Targets->GetBackBufferDepthSurface()
                                        ? GetD3D11BackBufferDepthView()
                                        : nullptr;
    context->OMSetRenderTargets(1, &view, depth);
}

void GfxDeviceD3D11::ApplySRGBWrite()
{
    // Compares the wanted mode with the one the views were last bound for, so calling this before
    // each draw is cheap when nothing changed.
    if (m_SRGBWrite == m_BoundSRGBWrite)
        return;
    m_Targets->SetSRGBWrite(m_SRGBWrite);
    m_Targets->ReapplyRenderTargets();
    m_BoundSRGBWrite = m_SRGBWrite;
    BindBackBufferViewsWhenPlaceholder();
}

void GfxDeviceD3D11::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    ApplySRGBWrite();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    // What the context has bound: the targets' views, or the swap chain's
    // while the back buffer stands in.
    ID3D11RenderTargetView* views[ActiveRenderTargetsD3D11::kMaxColorTargets] = {};
    ID3D11DepthStencilView* depthView = nullptr;
    // Asking the context returns each view with an added reference, which the loop at the end of
    // this method gives back. Leaving that out would keep the views alive and block a later resize
    // of the swap chain.
    context->OMGetRenderTargets(ActiveRenderTargetsD3D11::kMaxColorTargets, views, &depthView);
    const void* colourViews[ActiveRenderTargetsD3D11::kMaxColorTargets] = {};
    int count = 0;
    // Packs the bound views together: with slots 0 and 2 in use, the list holds two entries and
    // count is 2.
    for (ID3D11RenderTargetView* view : views)
        if (view != nullptr)
            colourViews[count++] = view;
    const float colour[4] = {color.r, color.g, color.b, color.a};
    // Stencil values are 8 bits wide, so the cast keeps the low byte: 0x1FF clears to 0xFF.
    d3d11draw::ClearTargets(*m_DrawCalls, colourViews, count, depthView, flags, colour, depth, uint8_t(stencil));
    for (ID3D11RenderTargetView* view : views)
        if (view != nullptr)
            view->Release();
    if (depthView != nullptr)
        depthView->Release();
}

// ---- programs ----------------------------------------------------------------

GpuProgram* GfxDeviceD3D11::CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output)
{
    // The source is bytecode despite its character type. The length comes from the output record,
    // because bytecode can contain zero bytes and cannot be measured as a string.
    return CreateGpuProgramD3D11(programType, reinterpret_cast<const uint8_t*>(source), output.sourceLength,
                                 GetGraphicsCaps(), GetD3D11DeviceShaderApi());
}

void GfxDeviceD3D11::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // Clears the program from every stage that still uses it before deletion, so neither the
    // device nor the binding is left with a dangling pointer. The input signature can stay, as it
    // belongs to the declaration cache and not to the program.
    for (int stage = 0; stage < kStages; ++stage)
        if (m_Programs[stage] == program)
        {
            m_Programs[stage] = nullptr;
            m_Params[stage] = nullptr;
            m_Binding->SetStageProgram(stage, nullptr);
        }
    QUELT_DELETE(program, kMemGfxDevice);
}

void GfxDeviceD3D11::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program == nullptr)
        return;
    if (D3D11Object* shader = static_cast<ShaderProgramD3D11*>(program)->Shader())
        SetD3D11DebugName(AsD3D11Child(shader), name);
}

void GfxDeviceD3D11::RegisterConstantBuffer(int nameID, int size)
{
    m_ConstantBuffers->RegisterBuffer(nameID, size);
}

void GfxDeviceD3D11::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                          const uint8_t* const* paramsBuffer)
{
    // Works in two passes: the first records and binds the programs of all stages, the second
    // applies their parameter values. A null program array unbinds every stage from 1 up, and a
    // null value buffer ends the work after the first pass.
    for (int stage = 1; stage < kStages; ++stage)
    {
        ShaderProgramD3D11* program = programs != nullptr ? static_cast<ShaderProgramD3D11*>(programs[stage]) : nullptr;
        const GpuProgramParameters* stageParams = params != nullptr ? params[stage] : nullptr;
        m_Programs[stage] = program;
        m_Params[stage] = stageParams;
        D3D11StageProgram& bound = m_StagePrograms[stage];
        // Starts from an empty record, or matrix entries of the stage's previous program would
        // remain for matrices this one does not use.
        bound = D3D11StageProgram();
        if (program == nullptr)
        {
            m_Binding->SetStageProgram(stage, nullptr);
            continue;
        }
        bound.shader = program->Shader();
        // The vertex program's interned input signature picks the layouts.
        if (stage == kD3D11StageVertex && program->Stage() == kD3D11StageVertex)
            m_InputSignature = static_cast<VertexShaderProgramD3D11*>(program)->InputSignature();
        if (stageParams != nullptr)
            for (int i = 0; i < kShaderPerDrawMatrixCount; ++i)
            {
                const GpuProgramParameters::PerDrawMatrix& entry = stageParams->GetPerDrawMatrix(i);
                // Only matrices inside a constant buffer have a place here.
                if (entry.index < 0 || entry.constantBufferInfo == 0)
                    continue;
                // The loop index follows the per-draw table and is translated to the binding's
                // numbering: entry 0, the MVP, lands at kD3D11MatrixMVP. The offset is a place
                // inside the constant buffer named by the key.
                D3D11MatrixEntry& matrix = bound.matrices[kPerDrawToBuiltin[i]];
                matrix.offset = entry.index;
                matrix.key = entry.constantBufferInfo;
            }
        // The record passed by address lives in m_StagePrograms, so it remains valid after this
        // call returns.
        m_Binding->SetStageProgram(stage, &bound);
    }
    if (paramsBuffer == nullptr)
        return;
    for (int stage = 1; stage < kStages; ++stage)
    {
        ShaderProgramD3D11* program = m_Programs[stage];
        const GpuProgramParameters* stageParams = m_Params[stage];
        const uint8_t* stream = paramsBuffer[stage];
        // A stage needs a program, parameters and a value stream to have values applied; lacking
        // one of them, it keeps its binding and is passed over.
        if (program == nullptr || stageParams == nullptr || stream == nullptr)
            continue;
        program->ApplyGpuProgram(*stageParams, stream, GetValueStreamBound(*stageParams), *this);
    }
}

bool GfxDeviceD3D11::IsShaderActive(int stage) const
{
    return m_Binding->IsShaderActive(stage);
}

void GfxDeviceD3D11::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    // Runs over the programs and parameters recorded by SetShadersThreadable, so that must come
    // first. A fresh stream is built per stage, because each stage has its own parameter list.
    for (int stage = 1; stage < kStages; ++stage)
    {
        const GpuProgramParameters* params = m_Params[stage];
        if (m_Programs[stage] == nullptr || params == nullptr)
            continue;
        // Only the values the sheet holds; the others keep the pass's.
        GpuProgramValueStream stream;
        const_cast<GpuProgramParameters*>(params)->PrepareOverridingValues(properties, stream);
        m_Programs[stage]->ApplyGpuProgram(*params, stream.data(), stream.size(), *this);
    }
}

void GfxDeviceD3D11::ResetConstantBufferBindings(int stage)
{
    m_ConstantBuffers->ResetBindings(stage);
}

int GfxDeviceD3D11::FindAndBindConstantBuffer(int nameID, int stage, int size, int bindPoint)
{
    // The last two arguments change places here: the device takes size then bind point, the
    // constant buffers take bind point then size. Both are integers, so the compiler would not
    // notice a mix-up.
    return m_ConstantBuffers->FindAndBindBuffer(nameID, stage, bindPoint, size);
}

void GfxDeviceD3D11::SetConstantBufferValue(int index, int offset, const void* data, int bytes)
{
    // A negative index is taken to mean that there is no buffer, and the value is dropped.
    if (index >= 0)
        m_ConstantBuffers->SetValue(index, offset, data, bytes);
}

void GfxDeviceD3D11::SetStageComputeBuffer(int stage, int slot, uint32_t bufferID)
{
    // The texture cache has kTextureSlots entries per stage, so a higher slot has no entry to
    // update and is ignored.
    if (slot >= kTextureSlots)
        return;
    // The slot holds no texture now: a later texture binding there is made.
    if (m_Compute->SetStageComputeBuffer(stage, slot, ComputeBufferID(bufferID)))
        m_TextureCache[stage][slot] = 0;
}

bool GfxDeviceD3D11::TessellationBound() const
{
    // One of the two stages is enough to count. With tessellation on, Direct3D wants patch
    // topologies in place of triangles, so the draw methods pass this on when choosing the
    // topology.
    return m_Programs[kD3D11StageHull] != nullptr || m_Programs[kD3D11StageDomain] != nullptr;
}

void GfxDeviceD3D11::BeforeDrawCall()
{
    // The three draw methods call this ahead of their draw, since setters may have recorded
    // changes that the context has not seen yet. The targets are settled first, then the shader
    // state.
    ApplySRGBWrite();
    m_Binding->BeforeDrawCall();
}

// ---- buffers and draws -----------------------------------------------------------

GfxBuffer* GfxDeviceD3D11::CreateIndexBuffer()
{
    GfxBufferD3D11* buffer = QUELT_NEW(GfxBufferD3D11, kMemGfxDevice)(*m_PipelineApi, kGfxBufferKindIndex);
    // Registering is paired with the UnregisterBuffer call in DeleteBuffer; a buffer deleted
    // another way would leave a stale entry in the base class.
    RegisterBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceD3D11::CreateVertexBuffer()
{
    GfxBufferD3D11* buffer = QUELT_NEW(GfxBufferD3D11, kMemGfxDevice)(*m_PipelineApi, kGfxBufferKindVertex);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D11::UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data, uint32_t)
{
    if (buffer != nullptr)
        AsD3D11(buffer)->Update(usageMode, target, size, data);
}

void* GfxDeviceD3D11::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    // A null buffer yields a null pointer, which the caller must check before writing. A
    // successful call is closed by EndBufferWrite.
    return buffer != nullptr ? AsD3D11(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceD3D11::EndBufferWrite(GfxBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        AsD3D11(buffer)->EndWrite();
}

void GfxDeviceD3D11::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistered while the object still exists, so the base class is not left holding a freed
    // buffer.
    UnregisterBuffer(buffer);
    QUELT_DELETE(AsD3D11(buffer), kMemGfxDevice);
}

void GfxDeviceD3D11::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr && AsD3D11(buffer)->GetBuffer() != nullptr)
        SetD3D11DebugName(AsD3D11Child(AsD3D11(buffer)->GetBuffer()), name);
}

VertexDeclaration* GfxDeviceD3D11::GetVertexDeclaration(const ChannelLayout& layout)
{
    return m_VertexDeclarations->GetVertexDeclaration(layout);
}

DynamicGeometryBuffer* GfxDeviceD3D11::CreateDynamicGeometryBuffer()
{
    return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(*this, kGfxBufferUsageStream, 0x400000, 0x10000);
}

void GfxDeviceD3D11::CountDraws(const d3d11draw::DrawCounts& counts)
{
    // Draws made while the frame statistics timer is stopped are left out of the counters.
    if (!m_Stats.IsTimerRunning())
        return;
    m_Stats.counters.drawCalls += counts.drawCalls;
    m_Stats.counters.drawPrimitives += counts.primitives;
    m_Stats.counters.drawVertices += counts.vertices;
    m_Stats.counters.drawBatches += counts.batches;
}

void GfxDeviceD3D11::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 const ChannelAssigns&)
{
    if (ranges == nullptr || rangeCount <= 0)
        return;
    d3d11draw::VertexStream vertexStreams[8];
    // The local array has eight places: a count of 10 is cut to 8, and a negative one becomes 0.
    const int count = std::clamp(streamCount, 0, 8);
    // A stream without a buffer keeps its empty entry instead of being skipped over, so the later
    // streams stay at the slot numbers that the declaration's elements refer to.
    for (int i = 0; i < count; ++i)
        if (streams[i].buffer != nullptr)
            vertexStreams[i] = {AsD3D11(streams[i].buffer)->GetBuffer(), streams[i].stride};
    d3d11draw::BindVertexStreams(*m_DrawCalls, vertexStreams, count);
    BeforeDrawCall();
    // The layout depends on both the mesh's declaration and the current vertex program's
    // signature, so it is looked up per draw; repeated pairs come from the declaration's map. It
    // stays null without a declaration or a signature.
    D3D11Object* layout = nullptr;
    if (declaration != nullptr)
        layout = static_cast<VertexDeclarationD3D11*>(declaration)
                     ->GetInputLayout(static_cast<const InputSignatureD3D11*>(m_InputSignature), false, 0);
    d3d11draw::ApplyInputLayout(*m_DrawCalls, m_InputAssembler, layout);
    const void* indices = indexBuffer != nullptr ? AsD3D11(indexBuffer)->GetBuffer() : nullptr;
    CountDraws(d3d11draw::DrawRanges(*m_DrawCalls, m_InputAssembler, indices, ranges, rangeCount, TessellationBound()));
}

void GfxDeviceD3D11::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // The shader makes its vertices from the vertex number alone, so there is neither a vertex
    // buffer nor an input layout.
    m_DrawCalls->SetVertexBuffer(0, nullptr, 0);
    BeforeDrawCall();
    d3d11draw::ApplyInputLayout(*m_DrawCalls, m_InputAssembler, nullptr);
    // Negative counts become 0 before the conversion; otherwise -1 would turn into 4294967295
    // vertices.
    d3d11draw::DrawWithoutGeometry(*m_DrawCalls, m_InputAssembler, topology, uint32_t(std::max(vertexCount, 0)),
                                   uint32_t(std::max(instanceCount, 0)), TessellationBound());
}

void GfxDeviceD3D11::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer,
                                              uint32_t argsOffset)
{
    // Null below feature level 11.0 and for an ID without a buffer.
    ID3D11Buffer* arguments = m_Compute->GetIndirectArgumentsBuffer(argsBuffer);
    ID3D11DeviceContext* context = GetD3D11Context();
    if (arguments == nullptr || context == nullptr)
        return;
    m_DrawCalls->SetVertexBuffer(0, nullptr, 0);
    BeforeDrawCall();
    d3d11draw::ApplyInputLayout(*m_DrawCalls, m_InputAssembler, nullptr);
    // The topology depends on whether tessellation is bound. If the result is none, nothing is
    // drawn.
    const uint32_t primitive = d3d11draw::Topology(topology, TessellationBound());
    if (primitive == d3d11draw::kTopologyNone)
        return;
    // The input assembler part remembers the last topology, and the context is told only when that
    // part answers true.
    if (m_InputAssembler.ApplyTopology(primitive))
        m_DrawCalls->SetPrimitiveTopology(primitive);
    // The GPU reads the vertex count, instance count and the two start values from the buffer at
    // this byte offset, so the CPU does not know how much is drawn.
    context->DrawInstancedIndirect(arguments, argsOffset);
}

// ---- frames, presentation and readback ---------------------------------------------

void GfxDeviceD3D11::BeginFrame()
{
    m_InsideFrame = true;
    SyncBackBufferSize();
    BindBackBufferViewsWhenPlaceholder();
}

void GfxDeviceD3D11::EndFrame()
{
    m_InsideFrame = false;
}

void GfxDeviceD3D11::PresentFrame(const ChannelAssigns* blitChannels)
{
    // The letterbox rectangle of the window and render sizes, as the screen
    // manager fits its view (a rectangle of size 0 asks for that).
    if (blitChannels != nullptr && IsD3D11BackBufferIntermediate())
        DrawD3D11IntermediateIntoSwapChain(D3D11PresentRect(), &m_BlitHost);
    // Runs after the intermediate back buffer has been drawn into the swap chain; in the other
    // order the window would show an older image.
    PresentBuffers();
}

void GfxDeviceD3D11::PresentBuffers()
{
    // Secondary displays first; the main back buffer is bound again after.
    PresentSecondaryDisplays();
    // A headset that paces frames itself: no vertical sync, no frame queue
    // and no turn to the next GPU.
    const IVRDevice* headset = GetIVRDevice();
    const bool paced = headset != nullptr && headset->OwnsFrameTiming();
    if (GetD3D11SwapChain() != nullptr)
    {
        // On failure the reason goes to m_Health, which IsValidState reads later. 0x887A0005 is
        // DXGI_ERROR_DEVICE_REMOVED, negative once cast to a signed result, as failures are.
        if (!PresentD3D11SwapChain(paced, m_MaxBufferedFrames))
        {
            // The swap chain marks a removed device lost; the device asks
            // the layer for the reason as well.
            if (!IsD3D11SwapChainStateValid())
                m_Health.Note(int32_t(0x887A0005u));
            else if (ID3D11Device* device = GetD3D11Device())
                m_Health.Note(int32_t(device->GetDeviceRemovedReason()));
        }
        // Presenting can leave the back buffer unbound from the context, so the views are bound
        // again for drawing before the next BeginFrame. The GPU turn after it goes 0, 1, 0 with
        // two GPUs and stays at 0 with one.
        BindBackBufferViewsWhenPlaceholder();
        // Alternate frames go to the next GPU.
        if (!paced)
            m_CurrentGpu = (m_CurrentGpu + 1) % m_GpuCount;
    }
}

bool GfxDeviceD3D11::IsValidState() const
{
    // A failure noted earlier decides at once. After that a device without a swap chain counts as
    // valid, since there is no swap chain state to be lost.
    if (!m_Health.IsValid())
        return false;
    return GetD3D11SwapChain() == nullptr || IsD3D11SwapChainStateValid();
}

bool GfxDeviceD3D11::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    ApplySRGBWrite();
    return CaptureD3D11Screenshot(x, y, width, height, rgba32);
}

bool GfxDeviceD3D11::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    ApplySRGBWrite();
    // Describes the image's own pixel memory, so the readback writes straight into it. The row
    // size is passed separately from the width because rows may be padded.
    D3D11ReadbackImage target;
    target.data = image.GetImageData();
    target.width = image.GetWidth();
    target.height = image.GetHeight();
    target.rowBytes = image.GetRowBytes();
    target.format = int(image.GetFormat());
    return ReadbackD3D11Image(target, x, y, width, height, destX, destY);
}

void GfxDeviceD3D11::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                           int width, int height)
{
    // The destination must be a colour surface. Nothing is grabbed either if no target is bound or
    // the destination has no texture in the store.
    if (!color.IsValid() || !color.object->colorSurface)
        return;
    ApplySRGBWrite();
    const RenderColorSurfaceD3D11* bound = m_Targets->GetColorSurface(0);
    if (bound == nullptr)
        return;
    // The destination is the texture record of the surface's texture.
    const TextureRecordD3D11* record = m_Store->FindRecord(color.object->textureID);
    if (record == nullptr || record->m_Texture == nullptr)
        return;
    const RenderColorSurfaceD3D11* surface = static_cast<const RenderColorSurfaceD3D11*>(color.object);
    // Conversion needs both a bound target flagged as sRGB and a feature level of at least 3, the
    // same bound as the constructor's test for skinning.
    const bool srgb = GetGraphicsCaps().d3d11FeatureLevel >= 3 && (bound->flags & kSurfaceFlagSRGB) != 0;
    D3D11GrabDestination destination;
    destination.texture = reinterpret_cast<ID3D11Texture2D*>(record->m_Texture);
    // Its first render view (key 0; a linear-only surface has key 8 alone).
    D3D11Object* colorView = surface->FindRenderTargetView(0);
    if (colorView == nullptr)
        colorView = surface->FindRenderTargetView(8);
    destination.colorView = reinterpret_cast<ID3D11RenderTargetView*>(colorView);
    // A colour surface passed as depth is ignored, which leaves the destination without a depth
    // view.
    if (depth.IsValid() && !depth.object->colorSurface)
        destination.depthView = reinterpret_cast<ID3D11DepthStencilView*>(
            static_cast<const RenderDepthSurfaceD3D11*>(depth.object)->m_DepthStencilView);
    // The bound target read through its own view (none for the back
    // buffer's stand-in: the grab makes one), resolved in its typed format.
    D3D11GrabSource source;
    source.view = reinterpret_cast<ID3D11ShaderResourceView*>(bound->m_ShaderResourceView);
    source.resolveFormat = DXGI_FORMAT(d3d11::GetRenderTextureDXGIFormat(bound->m_Format, srgb));
    source.srgb = srgb;
    // The statistics count grabs that succeeded.
    if (GrabD3D11IntoTexture(destination, x, y, width, height, source, &m_BlitHost))
        ++m_Stats.counters.screenGrabs;
}

// ---- the internal blit's host ------------------------------------------------------

void GfxDeviceD3D11::BlitHostD3D11::InternInputSignature(const uint8_t* bytecode, size_t size)
{
    // The blit's vertex shader is not bound through SetShadersThreadable, so its signature is kept
    // aside here until ForgetBindings makes it the current one.
    m_Device.m_BlitSignature = m_Device.m_VertexDeclarations->InternInputSignature(bytecode, size);
}

void GfxDeviceD3D11::BlitHostD3D11::SetBlitStates()
{
    // Goes through the device's own state part instead of the context, so its record of the
    // current states stays true and later state changes are compared with what is really set.
    RenderStatesD3D11& states = *m_Device.m_States;
    // All channels written, one/zero, add; no depth write, always passing;
    // no culling.
    states.SetBlendState(states.CreateBlendState(GfxBlendState()));
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 8;
    states.SetDepthState(states.CreateDepthState(depth));
    GfxRasterState raster;
    raster.cullMode = 0;
    states.SetRasterState(states.CreateRasterState(raster));
    // Depth-stencil and raster states are applied explicitly, as this path does not go through
    // BeforeDrawCall.
    states.ApplyDepthStencilState();
    states.ApplyRasterState();
}

void GfxDeviceD3D11::BlitHostD3D11::ForgetBindings()
{
    // The blit sets its shaders on the context directly. Dropping the recorded programs and
    // forgetting the binding's and input assembler's records makes the next set-up bind its own
    // again.
    for (int stage = 1; stage < kStages; ++stage)
    {
        m_Device.m_Programs[stage] = nullptr;
        m_Device.m_Params[stage] = nullptr;
        m_Device.m_Binding->SetStageProgram(stage, nullptr);
    }
    m_Device.m_Binding->Invalidate();
    m_Device.m_InputAssembler.Forget();
    // Needs InternInputSignature to have run for the blit's shader, since that is what fills
    // m_BlitSignature.
    m_Device.m_InputSignature = m_Device.m_BlitSignature;
}

ID3D11SamplerState* GfxDeviceD3D11::BlitHostD3D11::SlotZeroSampler(int kind)
{
    // The blit takes over pixel slot 0, so the recorded texture and sampler there are marked
    // unknown and the store's sampler record is reset. Otherwise a later binding equal to the old
    // record could be skipped and leave the blit's in place.
    m_Device.m_TextureCache[kD3D11StagePixel][0] = -1;
    m_Device.m_SamplerCache[kD3D11StagePixel][0] = -1;
    m_Device.m_Store->ResetSamplerSlots();
    return reinterpret_cast<ID3D11SamplerState*>(m_Device.m_Store->GetBuiltinSampler(kind));
}

bool GfxDeviceD3D11::BlitHostD3D11::DisableScissor()
{
    // Returns whether the scissor was on, so the caller knows whether RestoreScissor is due after
    // the blit.
    const bool was = m_Device.m_ViewportScissor.DisableScissor();
    if (was)
        m_Device.m_States->SetScissorEnabled(false);
    return was;
}

void GfxDeviceD3D11::BlitHostD3D11::RestoreScissor()
{
    // The rectangle is still stored while the scissor is off. Setting it again switches the
    // scissor back on and fits the rectangle to the target bound now, whose height may differ from
    // before.
    m_Device.SetScissorRect(m_Device.GetScissorRect());
}

// ---- compute and skinning (the parts' own) ----------------------------------------------

void GfxDeviceD3D11::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    m_Compute->SetComputeBufferData(buffer, data, size);
}
void GfxDeviceD3D11::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    m_Compute->GetComputeBufferData(buffer, destination, size);
}
void GfxDeviceD3D11::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    m_Compute->CopyComputeBufferCount(source, destination, offset);
}
ComputeProgramHandle GfxDeviceD3D11::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    return m_Compute->CreateComputeProgram(code, codeSize);
}
// The handle is taken by reference, which lets the compute part change the caller's copy.
void GfxDeviceD3D11::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    m_Compute->DestroyComputeProgram(handle);
}
void GfxDeviceD3D11::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* outBuffers)
{
    m_Compute->CreateComputeConstantBuffers(count, sizes, outBuffers);
}
void GfxDeviceD3D11::DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers)
{
    m_Compute->DestroyComputeConstantBuffers(count, buffers);
}
void GfxDeviceD3D11::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    m_Compute->CreateComputeBuffer(buffer, count, stride, flags);
}
void GfxDeviceD3D11::DestroyComputeBuffer(ComputeBufferID buffer)
{
    m_Compute->DestroyComputeBuffer(buffer);
}
void GfxDeviceD3D11::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                                  size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                  const uint32_t* offsets, const int* bindPoints)
{
    m_Compute->UpdateComputeConstantBuffers(count, buffers, dirtyMask, dataSize, data, sizes, offsets, bindPoints);
}
// The arrays travel as untyped pointers, so the compiler cannot check them: each must hold as many
// entries as its count says, in the type the compute part expects.
void GfxDeviceD3D11::UpdateComputeResources(int textureCount, const void* textures, int samplerCount,
                                            const void* samplers, int inputCount, const void* inputBuffers,
                                            int outputCount, const void* outputBuffers)
{
    m_Compute->UpdateComputeResources(textureCount, textures, samplerCount, samplers, inputCount, inputBuffers,
                                      outputCount, outputBuffers);
}
void GfxDeviceD3D11::DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z)
{
    m_Compute->DispatchComputeProgram(handle, x, y, z);
}

GpuSkinningInfo* GfxDeviceD3D11::CreateGpuSkinningInfo()
{
    // Null tells the caller that GPU skinning is not available. The other skinning calls accept a
    // null info and do nothing, so it can be passed along.
    if (m_Skinning == nullptr)
        return nullptr;
    return reinterpret_cast<GpuSkinningInfo*>(
        QUELT_NEW(GpuSkinningInfoD3D11, kMemGfxDevice)(GetD3D11Device(), GetD3D11Context()));
}
void GfxDeviceD3D11::DeleteGpuSkinningInfo(GpuSkinningInfo* info)
{
    // The opaque pointer is cast back to the type it was created as before deletion, or the wrong
    // destructor would run.
    if (info != nullptr)
        QUELT_DELETE(reinterpret_cast<GpuSkinningInfoD3D11*>(info), kMemGfxDevice);
}
void GfxDeviceD3D11::UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount)
{
    if (info != nullptr)
        reinterpret_cast<GpuSkinningInfoD3D11*>(info)->UpdatePose(bones, boneCount);
}
void GfxDeviceD3D11::SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skin, GpuSkinningInfo* info,
                               GfxBuffer* destination, int vertexCount, int bonesPerVertex, int channelMask,
                               bool lastThisFrame)
{
    if (m_Skinning == nullptr || info == nullptr)
        return;
    // Turns the engine's buffers into their Direct3D objects, with null passing through as null.
    auto native = [](GfxBuffer* buffer) { return buffer != nullptr ? AsD3D11(buffer)->GetBuffer() : nullptr; };
    SkinOnGPUD3D11(*m_Skinning, native(source), sourceStride, native(skin),
                   reinterpret_cast<const GpuSkinningInfoD3D11*>(info), native(destination), vertexCount,
                   bonesPerVertex, uint32_t(channelMask), lastThisFrame);
    // The skinning draw set the input layout and vertex buffers behind the
    // device's back; within a series also its programs, points and the bone
    // view at vertex slot 0 (put back only after the last).
    m_InputAssembler.Forget();
    // Between the calls of a series the skinning programs stay bound, so the vertex, geometry and
    // pixel shaders recorded as applied are forgotten, along with the texture at vertex slot 0. An
    // ordinary draw in between then binds its own again.
    if (!lastThisFrame)
    {
        for (int stage : {int(kD3D11StageVertex), int(kD3D11StageGeometry), int(kD3D11StagePixel)})
            m_Binding->ForgetAppliedShader(stage);
        m_TextureCache[kD3D11StageVertex][0] = -1;
    }
}
