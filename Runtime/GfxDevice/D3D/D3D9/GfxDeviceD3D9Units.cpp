// The Direct3D 9 device's operations that its units carry out: textures and
// samplers, render surfaces and target binding, programs and constants,
// reads, and secondary displays.
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"

#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Readback.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureUpload.h"
#include "Runtime/GfxDevice/GpuProgramValueStreams.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>

// The device methods here hand their work to free functions and to the objects kept in m_Units,
// adding the Direct3D device, the caps and a texture store where these are needed. Stores and the
// constant and sampler sinks are built on the stack for one call, so what has to last sits in
// m_Units or in the device's own cached members. Texture, shader and property calls share one set
// of texture bindings. Changing or destroying targets also corrects the device's cached blend and
// sRGB write state. BeforeDrawCall comes after programs and matrices are set, right before the
// draw.
std::unique_ptr<D3D9DeviceUnits> MakeD3D9DeviceUnits()
{
    return std::make_unique<D3D9DeviceUnits>();
}

namespace
{
// The cast is unchecked, so a surface passed to this device has to be a RenderSurfaceD3D9 record.
// Null stays null, which lets SetRenderTargets pass empty slots through.
RenderSurfaceD3D9* AsRecord(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceD3D9*>(surface);
}
} // namespace

bool GfxDeviceD3D9::HasMipBias() const
{
    // This caps bit says whether samplers take a mip level-of-detail bias; the answer goes along
    // with the calls that set sampler states.
    return (GetGraphicsCapsD3D9().d3d.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) != 0;
}

// The back buffer is looked for in slot 0 only, the sRGB flag in every bound slot. A plain surface
// in slot 0 with an sRGB one in slot 1 gives false; with nothing bound both tests are passed over
// and the answer is true.
bool GfxDeviceD3D9::IsLinearTarget() const
{
    const D3D9RenderTargetState& state = m_Units->targets;
    if (state.colorCount > 0 && state.color[0] != nullptr && state.color[0]->backBuffer)
        return false;
    for (int slot = 0; slot < state.colorCount; ++slot)
        if (state.color[slot] != nullptr && (state.color[slot]->flags & kD3D9SurfaceSRGB))
            return false;
    return true;
}

void GfxDeviceD3D9::BindTargets(RenderSurfaceD3D9* const* colors, int count, RenderSurfaceD3D9* depth, int mipLevel,
                                int face, uint32_t flags)
{
    D3D9TextureStore store = TextureStore();
    D3D9RenderTargetState& state = m_Units->targets;
    // When this returns false, the cached blend and sRGB states below stay as they were.
    if (!SetD3D9RenderTargets(m_Device, store, state, colors, count, depth, mipLevel, face, flags, m_SRGBWrite))
        return;
    // The colour write mask depends on the target.
    ForgetBlendState();
    // The cached render state has to follow the value kept with the targets. A negative value is
    // skipped because the cast would turn -1 into 0xFFFFFFFF and store that as the state.
    if (state.sRGBWrite >= 0)
        m_RenderStates[D3DRS_SRGBWRITEENABLE] = DWORD(state.sRGBWrite);
}

// Drops every remembered target, not only the back buffer's, and releases none of them: these are
// plain pointers. The sRGB write value is left alone.
void GfxDeviceD3D9::ForgetBackBufferTargets()
{
    D3D9RenderTargetState& state = m_Units->targets;
    // All slots are cleared, not just the first colorCount, because DestroyRenderSurfacePlatform
    // reads slot 0 without looking at the count.
    std::fill(state.color, state.color + D3D9RenderTargetState::kMaxTargets, nullptr);
    state.colorCount = 0;
    state.depth = nullptr;
    state.depthSurfaceBound = false;
    state.boundDepthFormat = D3DFMT_UNKNOWN;
}

// ---- Textures ----

void GfxDeviceD3D9::UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width,
                                    int height, int format, int mipCount, uint32_t, int lightmapFormat, int colorSpace)
{
    D3D9TextureStore store = TextureStore();
    // The unnamed upload flags have no effect on this device; the lightmap format and colour space
    // are passed on.
    UploadD3D9Texture2D(store, texture, dim, data, dataSize, width, height, format, mipCount, lightmapFormat,
                        colorSpace);
}

void GfxDeviceD3D9::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                           int y, int width, int height, int format, int)
{
    D3D9TextureStore store = TextureStore();
    // The last parameter is dropped here, so a partial update passes no colour space, unlike a
    // full upload.
    UploadD3D9TextureSubData2D(store, texture, data, dataSize, mipLevel, x, y, width, height, format);
}

void GfxDeviceD3D9::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                      int size, int format, int mipCount, uint32_t, int colorSpace)
{
    D3D9TextureStore store = TextureStore();
    UploadD3D9TextureCube(store, texture, data, dataSize, faceDataSize, size, format, mipCount, colorSpace);
}

void GfxDeviceD3D9::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                    int depth, int format, int mipCount, uint32_t)
{
    D3D9TextureStore store = TextureStore();
    UploadD3D9Texture3D(store, texture, data, dataSize, width, height, depth, format, mipCount);
}

void GfxDeviceD3D9::DeleteTexture(TextureID texture)
{
    D3D9TextureStore store = TextureStore();
    DeleteD3D9Texture(store, texture);
}

void GfxDeviceD3D9::SetTextures(int stage, int count, const GfxTextureBinding* textures)
{
    if (m_Device == nullptr)
        return;
    // The sink lives for this call only. What is bound at each stage is remembered in
    // m_Units->textureBindings, the same object that the shader calls below pass on, so both paths
    // have to go through it.
    D3D9DeviceSamplerSink samplers(m_Device);
    m_Units->textureBindings.SetTextures(stage, count, textures, HasMipBias(), samplers);
}

void GfxDeviceD3D9::SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                                     bool hasMipMaps, int colorSpace, int)
{
    // Works from the caps and the remembered bindings without being given the device, hence no
    // device check. The last parameter is ignored.
    SetD3D9TextureParams(texture, dim, filter, wrap, anisoLevel, mipBias, hasMipMaps, colorSpace,
                         GetGraphicsCapsD3D9().d3d, m_Units->textureBindings);
}

void GfxDeviceD3D9::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    D3D9TextureStore store = TextureStore();
    // The integer must hold an IDirect3DBaseTexture9 pointer. The cast can't verify that, and a
    // pointer to some other kind of object would be called through the wrong interface.
    RegisterD3D9NativeTexture(store, texture, reinterpret_cast<IDirect3DBaseTexture9*>(nativeTexture));
}

void GfxDeviceD3D9::UnregisterNativeTexture(TextureID texture)
{
    D3D9TextureStore store = TextureStore();
    UnregisterD3D9NativeTexture(store, texture);
}

intptr_t GfxDeviceD3D9::GetNativeTexturePointer(TextureID texture)
{
    // Gives the pointer back in the integer form that RegisterNativeTexture takes. The lookup
    // needs only the ID, not a store.
    return reinterpret_cast<intptr_t>(GetD3D9NativeTexturePointer(texture));
}

// ---- Render surfaces and targets ----

bool GfxDeviceD3D9::CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t format)
{
    D3D9TextureStore store = TextureStore();
    // Without a device the && stops before the surface is touched, and the caller gets false.
    return m_Device != nullptr && CreateD3D9ColorSurface(m_Device, store, *AsRecord(surface), int(format));
}

bool GfxDeviceD3D9::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t depthKind)
{
    D3D9TextureStore store = TextureStore();
    return m_Device != nullptr && CreateD3D9DepthSurface(m_Device, store, *AsRecord(surface), int(depthKind));
}

void GfxDeviceD3D9::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    D3D9TextureStore store = TextureStore();
    D3D9RenderTargetState& state = m_Units->targets;
    const int sRGBBefore = state.sRGBWrite;
    // Kept only to compare addresses after the call. The record behind it may be the one being
    // destroyed, so it must not be dereferenced afterwards.
    const RenderSurfaceD3D9* colorBefore = state.color[0];
    DestroyD3D9RenderSurface(m_Device, store, state, *AsRecord(surface));
    // Destroying an active target binds the back buffer again.
    if (state.color[0] != colorBefore)
        ForgetBlendState();
    // Cached only if the destruction changed the value to a known one: going from 1 to 0 stores 0,
    // going from 1 to -1 leaves the cached state alone.
    if (state.sRGBWrite != sRGBBefore && state.sRGBWrite >= 0)
        m_RenderStates[D3DRS_SRGBWRITEENABLE] = DWORD(state.sRGBWrite);
}

void GfxDeviceD3D9::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    if (m_Device == nullptr)
        return;
    RenderSurfaceD3D9* colors[D3D9RenderTargetState::kMaxTargets] = {};
    // Two limits apply: the size of the local array and the number of targets the setup can hold.
    // With limits of 4 and 8, a count of 6 becomes 4 and the loop can't run past either array.
    const int count = std::clamp(int(setup.colorCount), 0,
                                 std::min(D3D9RenderTargetState::kMaxTargets, int(kMaxSupportedRenderTargets)));
    for (int slot = 0; slot < count; ++slot)
        colors[slot] = AsRecord(setup.color[slot].object);
    // Goes through BindTargets rather than straight to the binding function, so the cached blend
    // and sRGB states follow the new targets.
    BindTargets(colors, count, AsRecord(setup.depth.object), setup.mipLevel, setup.cubemapFace, setup.flags);
}

RenderSurfaceHandle GfxDeviceD3D9::GetActiveRenderColorSurface(int index) const
{
    const D3D9RenderTargetState& state = m_Units->targets;
    // The bound is the number of targets in use, not the array size: with two bound, index 2 gives
    // an empty handle, as does a negative index.
    return index >= 0 && index < state.colorCount ? RenderSurfaceHandle(state.color[index]) : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceD3D9::GetActiveRenderDepthSurface() const
{
    return RenderSurfaceHandle(m_Units->targets.depth);
}

int GfxDeviceD3D9::GetActiveRenderTargetCount() const
{
    return m_Units->targets.colorCount;
}

void GfxDeviceD3D9::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source.object != nullptr && destination.object != nullptr)
        ResolveD3D9ColorSurface(m_Device, *AsRecord(source.object), *AsRecord(destination.object));
}

void GfxDeviceD3D9::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    // Only the depth surface counts; the colour handle is unnamed and ignored.
    if (m_Device == nullptr || depth.object == nullptr)
        return;
    D3D9TextureStore store = TextureStore();
    D3D9DeviceSamplerSink samplers(m_Device);
    ResolveD3D9DepthIntoTexture(m_Device, store, samplers, HasMipBias(), *AsRecord(depth.object));
}

// ---- Programs ----

GpuProgram* GfxDeviceD3D9::CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output)
{
    // The output structure also carries input: sourceLength must be filled in before the call,
    // since the source is passed on as bytes with that length.
    return CreateGpuProgramD3D9(programType, reinterpret_cast<const uint8_t*>(source), output.sourceLength,
                                GetGraphicsCaps().shaderCaps, m_Device, output.name, output.passName);
}

void GfxDeviceD3D9::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                         const uint8_t* const* paramsBuffer)
{
    if (m_Device == nullptr)
        return;
    D3D9ShaderState::Stage stages[3];
    // Stages are numbered from 1, vertex then pixel, and index the arrays directly. The callers'
    // arrays therefore need at least three entries, of which entry 0 is not read.
    for (int stage = 1; stage <= 2; ++stage)
    {
        D3D9ShaderState::Stage& s = stages[stage];
        s.program = programs != nullptr ? static_cast<GpuProgramD3D9*>(programs[stage]) : nullptr;
        // A program of the other stage in a stage's place binds nothing.
        if (s.program != nullptr && s.program->GetStage() != stage)
            s.program = nullptr;
        // The parameters have to outlive the binding, since SetShaderPropertiesCopied reads them
        // again through the stage.
        s.params = params != nullptr ? params[stage] : nullptr;
        s.stream = paramsBuffer != nullptr ? paramsBuffer[stage] : nullptr;
        // A stream comes without its length, so this is an upper bound worked out from the
        // parameters, not the number of bytes present. It is 0 when either the parameters or the
        // stream is missing.
        s.size = s.params != nullptr && s.stream != nullptr ? GetValueStreamBound(*s.params) : 0;
    }
    D3D9DeviceConstantSink constants(m_Device);
    D3D9DeviceSamplerSink samplers(m_Device);
    m_Units->shaders.SetShaders(m_Device, stages[1], stages[2], constants, m_Units->textureBindings, samplers,
                                HasMipBias(), GetGraphicsCapsD3D9().hasVertexTextureFetch);
}

void GfxDeviceD3D9::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (m_Device == nullptr)
        return;
    D3D9DeviceConstantSink constants(m_Device);
    D3D9DeviceSamplerSink samplers(m_Device);
    for (int stage = 1; stage <= 2; ++stage)
    {
        const D3D9ShaderState::Stage& s = m_Units->shaders.GetStage(stage);
        if (s.program == nullptr || s.params == nullptr)
            continue;
        // Only the values the sheet holds; the others keep the pass's.
        GpuProgramValueStream stream;
        // The cast is needed because the stage keeps its parameters const while this call is not a
        // const member.
        const_cast<GpuProgramParameters*>(s.params)->PrepareOverridingValues(properties, stream);
        // Values go through the stage's own register cache, the one kept with the bound shaders.
        // The last argument is true for the pixel stage, but for the vertex stage only where the
        // hardware can fetch textures there.
        s.program->ApplyGpuProgram(*s.params, stream.data(), stream.size(), m_Units->shaders.GetCache(stage), constants,
                                   m_Units->textureBindings, samplers, HasMipBias(),
                                   stage == 2 || GetGraphicsCapsD3D9().hasVertexTextureFetch);
    }
}

bool GfxDeviceD3D9::IsShaderActive(int stage) const
{
    return m_Units->shaders.IsShaderActive(stage);
}

void GfxDeviceD3D9::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // Has to come before the base class destroys the program, or the shader state could keep a
    // pointer to a dead one.
    m_Units->shaders.Forget(static_cast<GpuProgramD3D9*>(program));
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceD3D9::DestroySubProgram(ShaderLang::SubProgram* subProgram)
{
    // Its programs come back through DestroyGpuProgram.
    GfxDeviceStub::DestroySubProgram(subProgram);
}

void GfxDeviceD3D9::BeforeDrawCall()
{
    if (m_Device == nullptr)
        return;
    // The result is ignored: the matrices are handed over before each draw, changed or not.
    TakeMatricesChanged();
    D3D9DeviceConstantSink constants(m_Device);
    m_Units->shaders.BeforeDrawCall(m_WorldMatrix, m_ViewMatrix, m_DeviceProjection, constants);
}

// ---- Reads ----

bool GfxDeviceD3D9::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    // A lost Direct3D 9 device can't deliver pixels, so it isn't asked, and rgba32 stays unwritten
    // when false comes from these first two tests.
    return m_Device != nullptr && !m_DeviceLost && CaptureD3D9Screenshot(m_Device, x, y, width, height, rgba32);
}

bool GfxDeviceD3D9::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    return m_Device != nullptr && !m_DeviceLost &&
           ReadbackD3D9Image(m_Device, image, x, y, width, height, destX, destY);
}

void GfxDeviceD3D9::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    if (m_Device == nullptr || m_DeviceLost || color.object == nullptr)
        return;
    // The destination is found through the surface's texture ID, so the surface needs a texture
    // registered under it. The depth handle is ignored.
    GrabD3D9IntoTexture(m_Device, GetD3D9NativeTexturePointer(color.object->textureID), x, y, width, height);
}

// ---- Secondary displays ----

bool GfxDeviceD3D9::ActivateDisplay(uint32_t displayIndex)
{
    // With no display unit installed the answer is false for every index, 0 included.
    return m_Units->displays != nullptr && m_Units->displays->ActivateDisplay(displayIndex);
}

bool GfxDeviceD3D9::SetActiveDisplay(uint32_t displayIndex)
{
    return m_Units->displays != nullptr && m_Units->displays->SetDisplayRenderTarget(displayIndex);
}
