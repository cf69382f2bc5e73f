/*
 * Implements a device that draws nothing but still gives rendering code consistent answers.
 * CreateNullGfxDevice first overwrites the global caps, then builds the device and logs what the
 * caps say. Buffers and programs are real heap objects that have to be given back to the device,
 * while state objects and back buffer records are process-wide statics shared by all its
 * instances. Render targets are stored as set, and the getters fall back to the back buffer
 * records wherever a slot holds no valid handle.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"

namespace
{
// The back buffer's two records live for the whole process, so that handles
// to them stay valid after the device is gone.
RenderSurfaceBase MakeNullBackBufferSurface(bool color)
{
    // Fields not set below stay zero, so the back buffer reports texture id 0 and a size of 0 by
    // 0.
    RenderSurfaceBase surface = {};
    surface.samples = 1;
    surface.dim = kTexDim2D;
    surface.colorSurface = color ? 1 : 0;
    surface.backBuffer = 1;
    return surface;
}
RenderSurfaceBase gNullBackBufferColor = MakeNullBackBufferSurface(true);
RenderSurfaceBase gNullBackBufferDepth = MakeNullBackBufferSurface(false);

// One state object per kind, whatever the descriptor: callers only hand
// them back to this device, which never looks inside.
struct alignas(16) NullStateObject
{
    uint8_t bytes[16];
};
NullStateObject gNullBlendState;
NullStateObject gNullDepthState;
NullStateObject gNullStencilState;
NullStateObject gNullRasterState;

// Read only while the caps are written, so a change leaves the caps of a device that already
// exists as they are.
bool gNullDeviceCpuImageTextureUpdates = false;

void WriteNullDeviceCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Starts from the defaults, so no value written for an earlier device survives and the fields
    // not named below are known too.
    caps = GraphicsCaps();
    caps.rendererString = "Null Device";
    caps.vendorString = "Quelt Technologies";
    caps.driverVersionString = "1.0";
    caps.fixedVersionString = "NULL 1.0 [1.0]";
    caps.driverLibraryString = "(null)";
    caps.videoMemoryMB = 128.0f;
    caps.shaderCaps = 20;
    caps.maxTexUnits = 4;
    caps.maxTexCoords = 4;
    caps.maxTexImageUnits = 4;
    caps.maxTextureSize = 4096;
    caps.maxCubeMapSize = 0;
    // With a limit of 0 no render texture size is acceptable, which agrees with the
    // render-to-texture flags below.
    caps.maxRenderTextureSize = 0;
    caps.maxAnisoLevel = 0;
    caps.vendorID = 0;
    caps.rendererID = 0;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
    // Without these, FinishInit leaves deferred lighting and shading off.
    caps.hasRenderToTexture = false;
    caps.hasRenderToCubemap = false;
    caps.has3DTextures = false;
    caps.hasPackedDepthStencil = false;
    caps.hasTwoSidedStencil = false;
    caps.reversedVertexColorByteOrder = false;
    caps.npotTextures = 0;
    caps.npotRenderTextures = 0;
    caps.hasAnisoFilter = false;
    caps.hasMipLevelBias = false;
    caps.hasMultiSample = false;
    caps.hasFeature9 = false;
    caps.hasSeparateAlphaBlend = false;
    caps.hasFeature16 = false;
    caps.hasFeature19 = false;
    caps.updatesTexturesThroughCpuImage = gNullDeviceCpuImageTextureUpdates;
}
} // namespace

void SetNullDeviceCpuImageTextureUpdates(bool enabled)
{
    gNullDeviceCpuImageTextureUpdates = enabled;
}

// One colour target is active from the start although no surface handle is set; the getters then
// answer with the back buffer.
NullGfxDevice::NullGfxDevice()
    : m_World(Matrix4x4f::identity), m_View(Matrix4x4f::identity), m_Projection(Matrix4x4f::identity),
      m_WorldView(Matrix4x4f::identity), m_ActiveColorCount(1)
{
    InvalidateState();
    ResetFrameStats();
    m_Renderer = kGfxRendererNull;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_MaxBufferedFrames = -1;
    m_BackBufferColor = RenderSurfaceHandle(&gNullBackBufferColor);
    m_BackBufferDepth = RenderSurfaceHandle(&gNullBackBufferDepth);
}

NullGfxDevice::~NullGfxDevice()
{
    // The default vertex streams and the immediate-mode buffer's buffers are
    // this device's objects: they go while DeleteBuffer is still ours.
    CleanupBaseResources();
}

GfxBuffer* NullGfxDevice::CreateIndexBuffer()
{
    GfxBuffer* buffer = QUELT_NEW(GfxBuffer, kMemGfxDevice)(kGfxBufferKindIndex);
    // Registration puts the buffer on the device's list by kind, which ForEachBuffer walks.
    RegisterBuffer(buffer);
    return buffer;
}

GfxBuffer* NullGfxDevice::CreateVertexBuffer()
{
    GfxBuffer* buffer = QUELT_NEW(GfxBuffer, kMemGfxDevice)(kGfxBufferKindVertex);
    RegisterBuffer(buffer);
    return buffer;
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    // Null is accepted and ignored, so callers can delete a buffer they may not have made.
    if (buffer == nullptr)
        return;
    // Taken off the list before the memory is freed, so the list holds no dangling pointer.
    UnregisterBuffer(buffer);
    QUELT_DELETE(buffer, kMemGfxDevice);
}

DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState&)
{
    // Two different descriptors give the same pointer, so it cannot be used to tell states apart.
    // It points at a static and must not be freed by the caller.
    return reinterpret_cast<DeviceBlendState*>(&gNullBlendState);
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState&)
{
    return reinterpret_cast<DeviceDepthState*>(&gNullDepthState);
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState&)
{
    return reinterpret_cast<DeviceStencilState*>(&gNullStencilState);
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState&)
{
    return reinterpret_cast<DeviceRasterState*>(&gNullRasterState);
}

GpuProgram* NullGfxDevice::CreateGpuProgram(int, const char*, CreateGpuProgramOutput&)
{
    // A program object of no particular type for any type and source.
    return QUELT_NEW(GpuProgram, kMemGfxDevice)();
}

void NullGfxDevice::DestroySubProgram(ShaderLang::SubProgram* subProgram)
{
    ShaderLang::DeleteSubProgram(*this, subProgram);
}

void NullGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        QUELT_DELETE(program, kMemGfxDevice);
}

void NullGfxDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // A count outside 0..8 comes from a broken caller; keep within the array.
    int count = setup.colorCount;
    // For example, a count of -3 becomes 0 and a count of 1000 becomes 8.
    if (count < 0)
        count = 0;
    if (count > kMaxSupportedRenderTargets)
        count = kMaxSupportedRenderTargets;
    // Slots at or past the count are reset and not skipped. Otherwise going from two targets to
    // one would leave the old second surface readable, and stale handles in the caller's set-up
    // would get in.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : RenderSurfaceHandle();
    m_ActiveDepthSurface = setup.depth;
    m_ActiveColorCount = count;
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index) const
{
    // The range is tested before the array is read, so index -1 or 8 falls through to the back
    // buffer as an empty slot does.
    if (index >= 0 && index < kMaxSupportedRenderTargets && m_ActiveColorSurfaces[index].IsValid())
        return m_ActiveColorSurfaces[index];
    return m_BackBufferColor;
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepthSurface.IsValid() ? m_ActiveDepthSurface : m_BackBufferDepth;
}

DynamicGeometryBuffer* NullGfxDevice::CreateDynamicGeometryBuffer()
{
    // Over this device's own (never mapped) buffers, so every chunk request
    // fails and callers skip writing and drawing.
    return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(*this, kGfxBufferUsageDynamic, 0, 0);
}

GfxDevice* CreateNullGfxDevice()
{
    // Has to come before the log lines, which print the strings written here.
    WriteNullDeviceCaps();
    // The caller owns the result and frees it under the same kMemGfxDevice label.
    GfxDevice* device = QUELT_NEW_ALIGNED(NullGfxDevice, kMemGfxDevice, 32)();
    const GraphicsCaps& caps = GetGraphicsCaps();
    printf_console("NullGfxDevice:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s\n", caps.rendererString.c_str());
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    return device;
}

void NullGfxDevice::UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                                    TextureDimension dimension)
{
    // The base registers the native object for the id; the lines after it only keep a record of
    // the call.
    GfxThreadableDevice::UpdateExternalTextureFromNative(texture, nativeTexture, dimension);
    m_LastExternalUpdate.texture = texture;
    m_LastExternalUpdate.nativeTexture = nativeTexture;
    m_LastExternalUpdate.dimension = dimension;
    // Counts calls, so a repeat with the same arguments is still noticed.
    ++m_LastExternalUpdate.count;
}
