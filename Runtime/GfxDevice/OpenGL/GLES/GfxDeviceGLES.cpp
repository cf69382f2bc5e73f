/*
 * Implements the graphics device on OpenGL and OpenGL ES. Init creates the master context,
 * activates the function table m_Api on it and takes a framebuffer manager from m_Contexts; most
 * later calls go through these three. Render states are interned records in m_State, handed to
 * callers as opaque pointers and cast back when they are set. Render targets are recorded as
 * pending in the framebuffer manager, so code that reads or queries the bound framebuffer has to
 * call BindPending first. InvalidateState puts GL and the tracked state back in step, and follows
 * a context switch, a loss or the copy to the window.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceCleanupCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramReflectionGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/SparseTexturesGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TransformFeedbackSkinningGLES.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstring>
#include <vector>

namespace
{
GfxDeviceLevelGL gRequestedLevelGL = kGfxLevelUninitialized;
// Points at the state of the device initialised last. The destructor clears it only if it still
// points at its own m_State.
GLDeviceState* gDeviceStateGLES = nullptr;

// A range test, so it relies on the ES levels being numbered without a gap from ES2 to ES31AEP,
// with no desktop level between them.
bool IsESLevel(int level)
{
    return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
}

// The engine's opaque state pointers are really GLES records made by the matching Create function,
// so the cast must undo exactly that one. A pointer from elsewhere would be read with the wrong
// layout.
const DeviceDepthStateGLES* AsGLES(const DeviceDepthState* state)
{
    return reinterpret_cast<const DeviceDepthStateGLES*>(state);
}
const DeviceBlendStateGLES* AsGLES(const DeviceBlendState* state)
{
    return reinterpret_cast<const DeviceBlendStateGLES*>(state);
}
const DeviceRasterStateGLES* AsGLES(const DeviceRasterState* state)
{
    return reinterpret_cast<const DeviceRasterStateGLES*>(state);
}
} // namespace

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const ChannelLayout& layout)
{
    return QUELT_NEW(VertexDeclarationGLES, kMemGfxDevice)(layout);
}

// Frees under the same memory label that CreateVertexDeclaration allocates with; the two must stay
// paired.
void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    QUELT_DELETE(declaration, kMemGfxDevice);
}

// The renderer stays unset until Init knows which level the context reached.
GfxDeviceGLES::GfxDeviceGLES() : GfxDeviceStub(kGfxRendererUnset) {}

// Releases in the reverse sense of Init: first what uses GL objects, then the contexts, and the
// master context last. Moving the context teardown up would leave the calls that take m_Api
// without a context to act on.
GfxDeviceGLES::~GfxDeviceGLES()
{
    // CreateGfxDeviceGLES deletes a device whose Init failed, so this can run before
    // m_Framebuffers and the other objects exist.
    if (!m_Initialized)
        return;
    if (GetGLDisplayWindowHooks().destroyAll)
        GetGLDisplayWindowHooks().destroyAll();
    // The device's GL objects go while their context is still current.
    CleanupBaseResources();
    DestroyDynamicGeometryBuffer();
    ReleaseSkinningPoseStoragesGLES();
    ReleaseSkinningPrograms(m_Api);
    ReleaseComputeResources();
    m_TextureUnits.Destroy(m_Api);
    BufferPoolGLES::DestroyGlobal();
    ClearSparseTexturesGLES();
    m_VertexDeclarations.Clear();
    m_UniformBuffers.Clear();
    m_Contexts.Destroy();
    // The manager was handed out by m_Contexts, so the pointer means nothing after the line above.
    m_Framebuffers = nullptr;
    if (gDeviceStateGLES == &m_State)
        gDeviceStateGLES = nullptr;
    DestroyMasterGraphicsContext();
}

// Returns false if no context could be made. The level reached can differ from the one asked for,
// so the renderer and the function table are set from the result and not from the argument.
bool GfxDeviceGLES::Init(GfxDeviceLevelGL level)
{
    gRequestedLevelGL = level;
    SetMasterContextClassName(u"WindowGLClassName");
    const int reached = CreateMasterGraphicsContext(level);
    if (reached == 0)
        return false;
    const GraphicsContextHandle master = GetMasterGraphicsContext();
    if (!master.IsValid())
        return false;
    // The context must be current before the table is activated, because activation queries the
    // driver.
    SetActiveGraphicsContext(master);
    MakeGLContextCurrent(*master.object, kGLContextNoContextSwitch);
    gDeviceStateGLES = &m_State;
    // ES2 gives the ES 2.0 renderer, the remaining ES levels give ES 3.x, and anything else counts
    // as desktop core.
    m_Renderer = reached == kGfxLevelES2 ? kGfxRendererOpenGLES20
                 : IsESLevel(reached)    ? kGfxRendererOpenGLES3x
                                         : kGfxRendererOpenGLCore;
    m_Api.Activate(GLContextDefaultsGLES(), GfxDeviceLevelGL(reached));
    // Keyed as the context layer names it when it activates a context.
    m_Framebuffers = m_Contexts.MakeCurrent(m_Api, master.object->rc);
    RenderSurfaceGLES* backColor = nullptr;
    RenderSurfaceGLES* backDepth = nullptr;
    m_Framebuffers->SetupBackBuffer(backColor, backDepth, 0);
    m_BackBufferColor = RenderSurfaceHandle(backColor);
    m_BackBufferDepth = RenderSurfaceHandle(backDepth);
    // Set before the InvalidateState call below, which otherwise returns before it touches GL.
    m_Initialized = true;
    const GLCaps& gl = GetGraphicsCaps().gl;
    printf_console("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    printf_console("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", IsESLevel(gl.apiLevel) ? " ES " : " ",
                   gl.majorVersion, gl.minorVersion);

    GfxDepthState noDepth;
    noDepth.depthWrite = 0;
    noDepth.depthFunc = 8;
    // These three records must exist before InvalidateState, which applies defaultDepth and
    // opaque. SetBlendState later uses noColorWrites in place of a state that writes no colour.
    m_State.defaultDepth = InternDepthState(m_State, noDepth);
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    m_State.noColorWrites = InternBlendState(m_State, noColor);
    m_State.opaque = InternBlendState(m_State, GfxBlendState());
    InvalidateState();

    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    // Plug-ins are told of the device as OpenGL Core whatever the level,
    // and get no device pointer from it.
    NotifyPluginsGraphicsDeviceEvent(nullptr, kGfxRendererOpenGLCore, kGfxDeviceEventInitialize);
    if (GetGLDisplayWindowHooks().resize)
        GetGLDisplayWindowHooks().resize();
    return true;
}

int GfxDeviceGLES::GetFramebufferManagerValue() const
{
    return m_Framebuffers != nullptr ? m_Framebuffers->GetValue() : 0;
}

// Writes the defaults into GL, then puts the device's own base states over them and forgets what
// was bound. Afterwards the tracked state and the context agree, whatever raw GL calls came
// before. The program, render states and textures have to be set again by the caller.
void GfxDeviceGLES::InvalidateState()
{
    // The winding flags outlive the reset: the front face is set from both.
    const bool userBackface = m_UserBackfaceMode;
    GfxDevice::InvalidateState();
    m_UserBackfaceMode = userBackface;
    // Bits 1 and 2 mark the world-view product as stale and bit 4 the projection, so 7 is all of
    // them. m_MatrixDirty guards the cached product, while m_State.matrixDirty is a separate copy
    // that GetWorldViewMatrix does not clear.
    m_MatrixDirty = 7;
    m_State.matrixDirty = 7;
    // Before Init is done there is no framebuffer manager and no activated table to reset.
    if (!m_Initialized)
        return;
    // The default framebuffer and vertex array belong to the current context and are not
    // necessarily 0, so they are asked for at each reset.
    GLContextDefaultsGLES defaults;
    defaults.defaultFramebuffer = m_Contexts.GetDefaultFramebuffer();
    defaults.defaultVertexArray = m_Contexts.GetDefaultVertexArray(m_Api);
    m_Api.ResetStateCache(defaults);
    // The reset unbound every texture and sampler.
    m_TextureUnits.Reset();
    // What the reset put into GL: the device's own states over it.
    m_State.forceApply = true;
    // With the pointers emptied, setting the same state again is not mistaken for a repeat;
    // SetStencilState, for one, returns early when the pointer and reference are unchanged.
    m_State.depth = nullptr;
    m_State.blend = nullptr;
    m_State.raster = nullptr;
    m_State.stencil = nullptr;
    ApplyDepthState(m_Api, m_State, m_State.defaultDepth);
    ApplyBlendState(m_Api, m_State, m_State.opaque, GetBlendSupport());
    m_State.forceApply = false;
    // Equal flags give clockwise and different flags give counter-clockwise. Both false gives
    // GL_CW, one true gives GL_CCW, and both true cancel out to GL_CW again.
    m_Api.glFrontFace(m_UserBackfaceMode == m_OddNegativeScale ? GL_CW : GL_CCW);
    // An empty program makes the next SetShadersThreadable mark all matrices dirty, and turns
    // SetShaderPropertiesCopied into a no-op until then.
    m_Program = nullptr;
    m_Framebuffers->ForgetBinding();
}

void GfxDeviceGLES::RecreateDeviceResources()
{
    OnContextLost();
}

// Does nothing outside a desktop core profile, since OpenGL ES has no line smoothing switch.
void GfxDeviceGLES::SetLineSmoothing(bool enable)
{
    if (!GetGraphicsCaps().gl.isCoreProfile)
        return;
    if (enable)
        m_Api.Enable(kGLCapLineSmooth);
    else
        m_Api.Disable(kGLCapLineSmooth);
}

int GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.supportsRenderTextureFormat[2] ? 2 : caps.gl.defaultColorFormat;
}

// The value is the GL texture name widened to a pointer-sized integer, not an address. An unknown
// texture gives 0, which is no texture in GL.
intptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const GLTextureRecord* record = FindTextureRecordGLES(texture);
    return record ? intptr_t(record->name) : 0;
}

BlendSupportGLES GfxDeviceGLES::GetBlendSupport() const
{
    BlendSupportGLES support;
    support.minMax = GetGraphicsCaps().hasBlendMinMax;
    support.advanced = GetGraphicsCaps().hasBlendAdvanced;
    return support;
}

void GfxDeviceGLES::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    m_Framebuffers->Clear(flags, rgba, depth, int(stencil));
}

void GfxDeviceGLES::ClearBoundTarget(uint32_t flags, const float color[4], float depth, int stencil)
{
    ClearWithState(m_Api, m_State, flags, color, depth, stencil, GetGraphicsCaps().gl.hasNVCoverageSample,
                   GetBlendSupport());
}

// The size of the GLES type and not of its base. The surface functions below cast
// RenderSurfaceBase down to RenderSurfaceGLES, so the memory behind a surface must be large enough
// for it.
size_t GfxDeviceGLES::GetRenderSurfaceSize() const
{
    return sizeof(RenderSurfaceGLES);
}

// The record stays in m_State's table, so the caller gets a shared pointer and must not free or
// change it. The const_cast only serves the engine's signature. The three functions below work the
// same way.
DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return reinterpret_cast<DeviceBlendState*>(const_cast<DeviceBlendStateGLES*>(InternBlendState(m_State, state)));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<DeviceDepthStateGLES*>(InternDepthState(m_State, state)));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(
        const_cast<DeviceStencilStateGLES*>(InternStencilState(m_State, state)));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<DeviceRasterStateGLES*>(InternRasterState(m_State, state)));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const DeviceBlendStateGLES* next = AsGLES(state);
    // A state that writes no channel is replaced by one shared record, so its blend factors no
    // longer matter and several such states do not cause changes between them. Null is passed on
    // to ApplyBlendState as it is.
    if (next != nullptr && next->writeMask == 0)
        next = m_State.noColorWrites;
    ApplyBlendState(m_Api, m_State, next, GetBlendSupport());
}

// Adds the global depth bias and the forced cull mode to the requested state. With neither in
// effect, the caller's record is applied directly and nothing is interned.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    const DeviceRasterStateGLES* next = AsGLES(state);
    if (next == nullptr)
        return;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f || m_ForceCullMode != -1)
    {
        // Changes go into a copy, because the caller's record is shared by everyone who asked for
        // the same state.
        DeviceRasterStateGLES adjusted = *next;
        if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
        {
            // Toward zero, as a C conversion does.
            adjusted.depthBias = int32_t(float(next->depthBias) + m_GlobalDepthBias);
            // Only the constant bias above is cut to an integer: 2 with a global bias of 1.7 gives
            // 3.7 and is stored as 3. The slope bias keeps its fraction.
            adjusted.slopeScaledDepthBias = next->slopeScaledDepthBias + m_GlobalSlopeDepthBias;
        }
        if (m_ForceCullMode != -1)
            adjusted.cullMode = m_ForceCullMode;
        // Interned so that m_State holds a pointer that outlives the local copy.
        next = InternState(m_State.rasterStates, adjusted);
    }
    ApplyRasterState(m_Api, m_State, next);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    ApplyDepthState(m_Api, m_State, AsGLES(state));
}

// The reference value is not part of the interned record, so a repeat is skipped only when both
// the pointer and the reference match.
void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const DeviceStencilStateGLES* next = reinterpret_cast<const DeviceStencilStateGLES*>(state);
    if (next == nullptr || (next == m_State.stencil && stencilRef == m_State.stencilRef))
        return;
    m_State.stencil = next;
    m_State.stencilRef = stencilRef;
    m_Api.SetStencilState(next, stencilRef);
}

// The front face depends on this flag together with m_OddNegativeScale, so changing either one
// flips the winding. SetOddNegativeScale is the other half.
void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    m_Api.glFrontFace(m_UserBackfaceMode == m_OddNegativeScale ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetOddNegativeScale(bool odd)
{
    if (m_OddNegativeScale == odd)
        return;
    m_OddNegativeScale = odd;
    m_Api.glFrontFace(m_UserBackfaceMode == m_OddNegativeScale ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (m_ForceCullMode == cullMode)
        return;
    m_ForceCullMode = cullMode;
    if (m_State.raster != nullptr)
    {
        const DeviceRasterStateGLES* current = m_State.raster;
        m_State.raster = nullptr;
        m_State.forceApply = false;
        SetRasterState(reinterpret_cast<const DeviceRasterState*>(current));
    }
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    m_MatrixDirty |= 1;
    m_State.matrixDirty |= 1;
}

// Also resets the world matrix to identity, so a caller that needs both must set the view first
// and the world after it.
void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_View = matrix;
    m_MatrixDirty |= 3;
    m_State.matrixDirty |= 3;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = matrix;
    m_World = Matrix4x4f::identity;
}

// Sets only bit 4, which GetWorldViewMatrix ignores, so a new projection does not force the
// world-view product to be computed again.
void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = matrix;
    m_MatrixDirty |= 4;
    m_State.matrixDirty |= 4;
}

// Computes the product on first use after a change. If all bits are set, 7 becomes 4 here, leaving
// the projection marked. The reference is to a member and changes with a later call.
const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix() const
{
    if (m_MatrixDirty & 3)
    {
        m_WorldView = m_View * m_World;
        m_MatrixDirty &= ~3u;
    }
    return m_WorldView;
}

void GfxDeviceGLES::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    m_Framebuffers->SetViewport(rect);
}

void GfxDeviceGLES::SetScissorRect(const RectT<int>& rect)
{
    m_Api.Enable(kGLCapScissorTest);
    m_Scissor = rect;
    m_ScissorEnabled = true;
    m_Framebuffers->SetScissor(rect);
}

// Only the test is switched off; m_Scissor keeps its last rectangle.
void GfxDeviceGLES::DisableScissor()
{
    m_Api.Disable(kGLCapScissorTest);
    m_ScissorEnabled = false;
}

// Binds each texture to the unit named in its binding. An id with no record binds name 0 as a 2D
// texture, which clears the unit instead of leaving the previous texture there.
void GfxDeviceGLES::SetTextures(int, int count, const GfxTextureBinding* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const GLTextureRecord* record = FindTextureRecordGLES(textures[i].texture);
        // The texture's own sampling state: no sampler object.
        SetTexture(record ? record->name : 0, record ? record->target : int(kTexDim2D), textures[i].textureUnit,
                   kSamplerNone);
        // Registers the fetch against the texture's write stamp, so that an earlier shader write
        // to it can be ordered before this read.
        if (record != nullptr)
            m_Compute.barriers.MarkPending(record->writeStamp, kBarrierTextureFetch);
    }
}

void GfxDeviceGLES::SetTexture(GLuint name, int dimension, int unit, int samplerKind)
{
    m_TextureUnits.SetTexture(m_Api, name, dimension, unit, samplerKind);
}

void GfxDeviceGLES::SetProgram(GLuint program, bool hasTessellation, int patchSize)
{
    m_Api.BindProgram(program, hasTessellation);
    ApplyPatchSize(hasTessellation, patchSize);
    // Matrix uniforms are stored in the program object, so another program needs all of them
    // again.
    m_State.matrixDirty = 7;
}

// The patch size is context state used only by tessellation, so it is left alone for other
// programs, on levels without the feature and for a size of 0 or less.
void GfxDeviceGLES::ApplyPatchSize(bool hasTessellation, int patchSize)
{
    if (hasTessellation && GetGraphicsCaps().gl.hasTessellation && patchSize > 0)
        m_Api.SetPatchVertices(patchSize);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                                     bool hasMipMaps, int colorSpace, int)
{
    // The colour space is the texture's own under linear rendering, else 0:
    // an sRGB texture (1) decodes, one read in gamma space (0) does not.
    const int decodeMode = colorSpace == 1 ? 0 : colorSpace == 0 ? 1 : -1;
    SetTextureSamplingGLES(m_Api, texture, dim, filter, wrap, anisoLevel, mipBias, hasMipMaps, decodeMode);
}

void GfxDeviceGLES::CountUploadedBytes(size_t bytes)
{
    // Counted only while statistics are gathered (the statistics timer runs).
    if (m_Stats.IsTimerRunning())
        m_Stats.counters.uploadBytes += int64_t(bytes);
}

// The 0 and the 1 passed on are the face size and the depth, which mean something only for cube
// and 3D textures. The upload returns its byte count for the statistics.
void GfxDeviceGLES::UploadTexture2D(TextureID texture, int, const uint8_t* data, size_t dataSize, int width, int height,
                                    int format, int mipCount, uint32_t, int, int colorSpace)
{
    CountUploadedBytes(UploadTextureGLES(m_Api, texture, kTexDim2D, data, dataSize, 0, width, height, 1, format,
                                         mipCount, colorSpace != 0));
}

// Replaces a rectangle of one mip level, converting the pixels first if the device stores the
// format as another one. Block-compressed data cannot be converted here, so that combination is
// refused along with empty sizes, unknown formats and short data.
void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                           int y, int width, int height, int format, int)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // An out-of-range format must not reach the lookup, so it gets 0 here and is refused by the
    // test below.
    const int uploadFormat = format > 0 && format < kGLESTextureFormatCount ? GetUploadFormatGLES(format, caps) : 0;
    const bool converts = uploadFormat != format;
    // The order counts: the format range is checked before CalculateImageSize and the compression
    // tests are given the value. A 4x4 rectangle at four bytes per pixel, for example, needs at
    // least 64 bytes.
    if (data == nullptr || width <= 0 || height <= 0 || format <= 0 || format >= kGLESTextureFormatCount ||
        dataSize < size_t(CalculateImageSize(width, height, TextureFormat(format))) ||
        (converts &&
         (IsCompressedTextureFormat(TextureFormat(format)) || IsCompressedTextureFormat(TextureFormat(uploadFormat)))))
    {
        ErrorString("Texture sub-image upload refused: short data or a format this device converts");
        return;
    }
    // A format the device stores as another one (ARGB32 as RGBA32, as the
    // whole-texture upload does) is converted on the way.
    std::vector<uint8_t> converted;
    if (converts)
    {
        converted.resize(size_t(CalculateImageSize(width, height, TextureFormat(uploadFormat))));
        ImageReference from(width, height, ComputeTextureRowBytes(width, TextureFormat(format)), TextureFormat(format),
                            const_cast<uint8_t*>(data));
        ImageReference to(width, height, ComputeTextureRowBytes(width, TextureFormat(uploadFormat)),
                          TextureFormat(uploadFormat), converted.data());
        to.BlitImage(from);
        // From here on the pointer, size and format describe the converted pixels. The vector is
        // declared outside this block so that they stay alive until the GL call.
        data = converted.data();
        dataSize = converted.size();
        format = uploadFormat;
    }
    GLTextureRecord* record = GetOrCreateTextureRecordGLES(m_Api, kTexDim2D, texture);
    m_Api.SetActiveTextureUnit(0);
    m_Api.BindTexture(record->name, kTexDim2D);
    // Two lookups: the engine format gives an index into the table, and that row holds the GL
    // enums. It uses the format after any conversion.
    const FormatDescGLES& row = m_Api.GetEnumMap().format[m_Api.GetEnumMap().textureFormat[format]];
    // A compressed upload has to state its byte count, while for plain pixels GL works the size
    // out from the rectangle, format and type.
    if (row.flags & kFormatFlagCompressed)
        m_Api.glCompressedTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, row.internalFormat,
                                        GLsizei(dataSize), data);
    else
        m_Api.glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, row.externalFormat, row.type, data);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                      int size, int format, int mipCount, uint32_t, int colorSpace)
{
    CountUploadedBytes(UploadTextureGLES(m_Api, texture, kTexDimCube, data, dataSize, faceDataSize, size, size, 1,
                                         format, mipCount, colorSpace != 0));
}

// Without 3D texture support the call does nothing, and no bytes are counted.
void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                    int depth, int format, int mipCount, uint32_t)
{
    if (!GetGraphicsCaps().has3DTextures)
        return;
    CountUploadedBytes(
        UploadTextureGLES(m_Api, texture, kTexDim3D, data, dataSize, 0, width, height, depth, format, mipCount, false));
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    DeleteTextureGLES(m_Api, texture);
}

TextureTileSize GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                                   int)
{
    return CreateSparseTextureGLES(m_Api, texture, width, height, format, mipCount);
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                            size_t dataSize, int)
{
    UploadSparseTextureTileGLES(m_Api, texture, tileX, tileY, mip, data, dataSize);
}

// The pointer value is taken as a GL texture name, the reverse of GetNativeTexturePointer.
void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    GLTextureRecord* record = GetOrCreateTextureRecordGLES(m_Api, 0, texture);
    record->name = GLuint(nativeTexture);
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    if (GLTextureRecord* record = FindTextureRecordGLES(texture))
    {
        // Taken out of the id map before the record is freed, so that no lookup can return freed
        // memory.
        TextureIdMap::RemoveTexture(texture);
        FreeTextureRecordGLES(record);
    }
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    // Kind 8 goes with a texture name here; the other label calls pass 9 with a renderbuffer and 2
    // with a program.
    if (const GLTextureRecord* record = FindTextureRecordGLES(texture))
        m_Api.SetObjectLabel(8, record->name, -1, name);
}

// A surface can be backed by a texture or by a renderbuffer, so the label goes to the texture if
// there is one and otherwise to the renderbuffer. A placeholder has no object of its own to name.
void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name)
{
    const RenderSurfaceGLES* surface = static_cast<const RenderSurfaceGLES*>(handle.object);
    if (surface == nullptr || name == nullptr || !GetGraphicsCaps().gl.hasDebugLabel || surface->IsPlaceholder())
        return;
    if (const GLuint texture = GetSurfaceTextureGLES(*surface))
        m_Api.SetObjectLabel(8, texture, -1, name);
    else if (surface->renderbuffer != 0)
        m_Api.SetObjectLabel(9, surface->renderbuffer, -1, name);
}

// Takes only the GLSL program types, which must be numbered in one run from GLES31AEP to GLCore43;
// the base class handles the rest. Missing parameter and channel objects are allocated into
// output, so the caller finds them there afterwards.
GpuProgram* GfxDeviceGLES::CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output)
{
    const bool glsl = programType >= kShaderGpuProgramGLES31AEP && programType <= kShaderGpuProgramGLCore43;
    if (!glsl)
        return GfxDevice::CreateGpuProgram(programType, source, output);
    if (output.parameters == nullptr)
        output.parameters = QUELT_NEW(GpuProgramParameters, kMemShader)();
    if (output.channelAssigns == nullptr)
        output.channelAssigns = QUELT_NEW(ChannelAssigns, kMemShader)();
    return CreateGLShaderProgram(source, output.name, *output.channelAssigns, *output.parameters);
}

// One linked GL program holds all its stages, so only the vertex slot of the three arrays is read.
// A missing, foreign or unsupported program unbinds the current one, and later property changes
// are then ignored.
void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                         const uint8_t* const* paramsBuffer)
{
    GpuProgram* program = programs ? programs[kGfxStageVertex] : nullptr;
    // The type is tested before the cast, because programs made by the base class are not
    // GLShaderProgram objects.
    GLShaderProgram* glsl =
        program && program->GetProgramType() == 6 ? static_cast<GLShaderProgram*>(program) : nullptr;
    if (glsl == nullptr || !glsl->IsSupported())
    {
        m_Program = nullptr;
        m_ProgramParams = nullptr;
        m_Api.BindProgram(0, false);
        return;
    }
    // Compared before m_Program is replaced below. The same program set twice keeps its matrix
    // uniforms, and a different one needs them all.
    if (glsl != m_Program)
        m_State.matrixDirty = 7;
    ApplyPatchSize(glsl->hasHull || glsl->hasDomain, glsl->patchVertices);
    m_Program = glsl;
    m_ProgramParams = params ? params[kGfxStageVertex] : nullptr;
    const uint8_t* stream = paramsBuffer ? paramsBuffer[kGfxStageVertex] : nullptr;
    // With no parameters there are no values or textures to apply, so binding the program is all
    // that is left to do.
    if (m_ProgramParams == nullptr)
    {
        m_Api.BindProgram(glsl->program, glsl->hasHull || glsl->hasDomain);
        return;
    }
    // The parameter values come first in the stream. The call returns the position behind them,
    // where the texture bindings begin.
    ApplyTextureBindings(ApplyProgramParametersGLES(m_Api, *glsl, *m_ProgramParams, stream, &m_UniformBuffers));
}

// The data is a 4-byte count followed by that many bindings. It is copied out with memcpy because
// the stream promises no alignment. A count of 2 reads 4 bytes and then two bindings.
void GfxDeviceGLES::ApplyTextureBindings(const uint8_t* stream)
{
    if (stream == nullptr)
        return;
    // The texture bindings: their count and the bindings.
    int32_t count = 0;
    std::memcpy(&count, stream, 4);
    stream += 4;
    // 64 is the size of the stack array below, so a larger count is skipped rather than copied
    // past its end.
    if (count > 0 && count <= 64)
    {
        GfxTextureBinding bindings[64];
        std::memcpy(bindings, stream, sizeof(GfxTextureBinding) * size_t(count));
        SetTextures(kGfxStageFragment, count, bindings);
    }
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    // A renderer's own values (its property block) go over what the pass
    // set, for the bound program only; the next pass sets its own again.
    if (m_Program == nullptr || m_ProgramParams == nullptr)
        return;
    // Has to live until ApplyTextureBindings is done, since the bindings are read straight from
    // its memory.
    GpuProgramValueStream stream;
    // The parameters were made ready when the pass was set up.
    const_cast<GpuProgramParameters*>(m_ProgramParams)->PrepareOverridingValues(properties, stream);
    ApplyTextureBindings(
        ApplyProgramParametersGLES(m_Api, *m_Program, *m_ProgramParams, stream.data(), &m_UniformBuffers));
}

// With a program bound, the vertex and fragment stages count as active without a check, while the
// optional stages depend on what was linked. With none bound, no stage is active.
bool GfxDeviceGLES::IsShaderActive(int programType) const
{
    if (m_Program == nullptr)
        return false;
    switch (programType)
    {
    case kGfxStageGeometry:
        return m_Program->hasGeometry;
    case kGfxStageHull:
        return m_Program->hasHull;
    case kGfxStageDomain:
        return m_Program->hasDomain;
    default:
        return programType == kGfxStageVertex || programType == kGfxStageFragment;
    }
}

void GfxDeviceGLES::RegisterConstantBuffer(int nameID, int size)
{
    m_UniformBuffers.Add(nameID, size);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const ChannelLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    // The back buffer's old contents are not needed.
    m_Framebuffers->SetRenderTargetsWithActions(kFramebufferSetupBackBuffer, true);
}

// Tells the driver that depth and stencil need not be kept after the frame, which saves tile-based
// GPUs a write to memory. Colour is not listed, because it is still to be presented.
void GfxDeviceGLES::EndFrame()
{
    if (GetGraphicsCaps().gl.hasInvalidateFramebuffer && m_Api.glInvalidateFramebuffer != nullptr)
    {
        // Framebuffer 0 names its buffers GL_DEPTH and GL_STENCIL, while a framebuffer object uses
        // the attachment enums. The wrong set would be a GL error.
        const bool window = m_Api.GetBoundFramebuffer(0) == 0;
        const GLenum attachments[2] = {GLenum(window ? GL_DEPTH : GL_DEPTH_ATTACHMENT),
                                       GLenum(window ? GL_STENCIL : GL_STENCIL_ATTACHMENT)};
        m_Api.glInvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, 2, attachments);
    }
    m_InsideFrame = false;
}

// The index is tested before the hook is called, so only displays 0 to 7 reach it. Without a hook
// installed the answer is false.
bool GfxDeviceGLES::ActivateDisplay(uint32_t displayIndex)
{
    const GLDisplayWindowHooks& hooks = GetGLDisplayWindowHooks();
    return hooks.create != nullptr && displayIndex < 8 && hooks.create(int(displayIndex));
}

// The copy has to come before the swap, or the window would show the previous image. The buffer
// pool is told last, when the frame's commands have all been issued.
void GfxDeviceGLES::PresentBuffers()
{
    if (GetGLDisplayWindowHooks().presentAll)
        GetGLDisplayWindowHooks().presentAll();
    CopyDefaultFramebufferToWindow();
    ContextPresentBuffers();
    BufferPoolGLES::Get().OnFrameEnd();
}

// Used when the screen is drawn into a framebuffer object instead of the window. It clears the
// window to black, blits the image into its rectangle there and leaves bars around it where the
// shapes differ.
void GfxDeviceGLES::CopyDefaultFramebufferToWindow()
{
    const GLDefaultFramebuffer& target = GetGLDefaultFramebuffer();
    // Returns unless the current context's default framebuffer is that very object. This covers
    // both a direct draw to the window and another context being active.
    if (target.framebuffer == 0 || m_Framebuffers == nullptr ||
        m_Framebuffers->GetDefaultFramebuffer() != target.framebuffer || !GetGraphicsCaps().gl.hasFramebufferBlit)
        return;
    const GLuint drawBefore = m_Api.GetBoundFramebuffer(0);
    // Neither the scissor nor a partial colour mask may cut the copy or
    // leave old pixels in the bars.
    m_Api.Disable(kGLCapScissorTest);
    // A direct GL call that the tracked blend state does not know of, which is one reason for the
    // InvalidateState at the end.
    if (m_Api.glColorMask != nullptr)
        m_Api.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_Api.BindFramebuffer(0, 0);
    const float black[4] = {0, 0, 0, 1};
    m_Api.Clear(GL_COLOR_BUFFER_BIT, black, 1.0f, 0);
    const RectT<int> source(0, 0, target.sourceWidth, target.sourceHeight);
    const RectT<int> destination(target.x, target.y, target.width, target.height);
    m_Api.BlitFramebuffer(target.framebuffer, 1, 0, 0, source, destination, 0);
    m_Api.BindFramebuffer(0, drawBefore);
    // The device sets its own scissor and masks again.
    InvalidateState();
}

bool GfxDeviceGLES::IsValidState() const
{
    return ContextIsValidState();
}

// Returns false when the context layer had nothing to handle. Otherwise the resources are rebuilt
// if the context was lost, and the state is reset in either case, since the context may no longer
// hold what was tracked.
bool GfxDeviceGLES::HandleInvalidState()
{
    bool lost = false;
    if (!ContextHandleInvalidState(&lost))
        return false;
    if (lost)
        OnContextLost();
    // A reset a test asked for: what the layers above keep on the device goes.
    if (ContextTakeResetRequestForTests())
    {
        printf_console("OPENGL LOG: resetting the device's dynamic resources, as the test asked\n");
        ResetDynamicResources();
    }
    InvalidateState();
    m_Framebuffers->ResetWindowSize();
    return true;
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(kGLSubmitFinish);
}

// Reads from the framebuffer being drawn to and puts the read binding back afterwards. The buffer
// must hold width * height * 4 bytes: RGBA rows are a multiple of four long, so an alignment of 4
// adds no padding, and 3 pixels take 12 bytes.
bool GfxDeviceGLES::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    m_Framebuffers->BindPending();
    // Drops older errors so that the check after the read reports on the read alone. The limit of
    // 16 keeps this from looping for ever on a context that returns an error on every query.
    for (int i = 0; i < 16 && m_Api.glGetError() != GL_NO_ERROR; ++i)
    {
    }
    const GLuint read = m_Api.GetBoundFramebuffer(1);
    // In these calls 0 is the draw binding and 1 the read binding.
    m_Api.BindFramebuffer(1, m_Api.GetBoundFramebuffer(0));
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_Api.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    const GLenum error = m_Api.glGetError();
    m_Api.BindFramebuffer(1, read);
    if (error != GL_NO_ERROR)
        printf_console("OPENGL ERROR: screenshot of %dx%d failed: 0x%x\n", width, height, unsigned(error));
    return error == GL_NO_ERROR;
}

namespace
{
RenderSurfaceGLES* AsGLES(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceGLES*>(handle.object);
}
} // namespace

// Pending targets are bound first; otherwise the query would give the framebuffer used before the
// last SetRenderTargets, which would not match the surface taken from the pending setup.
ReadSourceGLES GfxDeviceGLES::GetReadSource()
{
    m_Framebuffers->BindPending();
    ReadSourceGLES source;
    source.framebuffer = m_Api.GetBoundFramebuffer(0);
    source.surface = AsGLES(m_Framebuffers->GetPendingSetup().color[0]);
    return source;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    return ReadbackImageGLES(m_Api, GetReadSource(), image, x, y, width, height, destX, destY, &m_Compute.barriers);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    GrabIntoRenderTextureGLES(m_Api, *m_Framebuffers, GetReadSource(), AsGLES(color), x, y, width, height,
                              &m_Compute.barriers);
    if (m_Stats.IsTimerRunning())
        ++m_Stats.counters.screenGrabs;
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    ResolveColorSurfaceGLES(m_Api, *m_Framebuffers, AsGLES(source), AsGLES(destination), &m_Compute.barriers);
}

// The source handle is ignored: depth is taken from the framebuffer bound for drawing, which is
// why the pending targets are bound first.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    m_Framebuffers->BindPending();
    ResolveDepthIntoTextureGLES(m_Api, *m_Framebuffers, m_Api.GetBoundFramebuffer(0), AsGLES(depth),
                                &m_Compute.barriers);
}

void GfxDeviceGLES::FlushRenderTargets()
{
    m_Framebuffers->BindPending();
}

// Records the new targets and normally leaves the binding for later, so several changes in a row
// cost one bind. A setup with the same key as the pending one is dropped unless the rebind flag is
// set.
void GfxDeviceGLES::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    if ((setup.flags & kRenderTargetForceRebindGLES) == 0 &&
        FramebufferKeyGLES::FromSetup(setup) == FramebufferKeyGLES::FromSetup(m_Framebuffers->GetPendingSetup()))
        return;
    m_Framebuffers->SetRenderTargets(setup);
    const GLCaps& gl = GetGraphicsCaps().gl;
    if (gl.bindRenderTargetsImmediately)
        m_Framebuffers->BindPending();
    if (gl.srgbWriteFollowsTargets)
    {
        const GfxRenderTargetSetup& now = m_Framebuffers->GetPendingSetup();
        bool anySRGB = false;
        for (int i = 0; i < now.colorCount && i < kMaxSupportedRenderTargets; ++i)
            anySRGB = anySRGB || (now.color[i].object && (now.color[i].object->flags & kSurfaceFlagSRGBGLES));
        // True only if no colour target is sRGB and the first one is not the back buffer. A single
        // plain texture gives true, which makes ApplySRGBWrite turn encoding off even while
        // m_SRGBWrite is set.
        m_LinearTargets = !anySRGB && !(now.color[0].object && now.color[0].object->backBuffer);
        ApplySRGBWrite();
    }
}

// Reports the pending setup, which may not be bound in GL yet. An index out of range gives an
// empty handle.
RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const GfxRenderTargetSetup& pending = m_Framebuffers->GetPendingSetup();
    return index >= 0 && index < kMaxSupportedRenderTargets ? pending.color[index] : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return m_Framebuffers->GetPendingSetup().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    return m_Framebuffers->GetPendingSetup().colorCount;
}

// The cast relies on the surface having been allocated with the size from GetRenderSurfaceSize. A
// null surface counts as a failure.
bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t format)
{
    return surface != nullptr &&
           CreateColorSurfaceStorageGLES(m_Api, *static_cast<RenderSurfaceGLES*>(surface), int(format));
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t format)
{
    return surface != nullptr &&
           CreateDepthSurfaceStorageGLES(m_Api, *static_cast<RenderSurfaceGLES*>(surface), int(format));
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // Back buffer surfaces come from the framebuffer manager's SetupBackBuffer and are not
    // released through here.
    if (surface != nullptr && !surface->backBuffer)
        m_Framebuffers->DestroySurface(static_cast<RenderSurfaceGLES*>(surface), &m_Contexts);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& handle)
{
    if (handle.IsValid())
        m_Framebuffers->MarkForDiscard(AsGLES(handle));
}

// Advanced blend modes read the destination, so overlapping draws need a barrier between them
// unless the hardware keeps them coherent by itself. In the coherent case the call is skipped.
void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent && m_Api.glBlendBarrier != nullptr)
        m_Api.glBlendBarrier();
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    ApplySRGBWrite();
}

// Returns what was asked for, not what ApplySRGBWrite made of it for the current targets. It is
// false wherever the switch cannot be controlled.
bool GfxDeviceGLES::GetSRGBWrite() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasSRGBReadWrite && caps.gl.hasSRGBWriteControl && m_SRGBWrite;
}

// Combines the requested setting with the current targets, and calls GL only if the result differs
// from the last one. A request of true with linear targets gives false on a device where writing
// follows the targets.
void GfxDeviceGLES::ApplySRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasSRGBReadWrite)
        return;
    const bool effective = m_SRGBWrite && !(caps.gl.srgbWriteFollowsTargets && m_LinearTargets);
    if (effective == m_SRGBApplied)
        return;
    if (caps.gl.hasSRGBWriteControl)
    {
        if (effective)
            m_Api.Enable(kGLCapFramebufferSRGB);
        else
            m_Api.Disable(kGLCapFramebufferSRGB);
    }
    m_SRGBApplied = effective;
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    // Cleared before the program is freed, so that IsShaderActive and SetShaderPropertiesCopied do
    // not read a deleted object.
    if (program != nullptr && program == m_Program)
    {
        m_Program = nullptr;
        m_ProgramParams = nullptr;
    }
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program == nullptr || program->GetProgramType() != 6 || name == nullptr)
        return;
    const GLShaderProgram* glsl = static_cast<const GLShaderProgram*>(program);
    if (glsl->program != 0)
        m_Api.SetObjectLabel(2, glsl->program, -1, name);
}

int GfxDeviceGLES::GetDefaultRTFormat() const
{
    return GetGraphicsCaps().gl.defaultColorFormat;
}

// The draw buffer is part of the framebuffer bound at the time, so the default one is bound for
// the call and the previous one restored after it. Eye 1 is the right one and any other value the
// left. Levels without glDrawBuffer do nothing.
void GfxDeviceGLES::SetStereoTarget(int eye)
{
    if (m_Api.glDrawBuffer == nullptr)
        return;
    const GLuint draw = m_Api.GetBoundFramebuffer(0);
    m_Api.BindFramebuffer(0, m_Framebuffers->GetDefaultFramebuffer());
    m_Api.glDrawBuffer(eye == 1 ? GL_BACK_RIGHT : GL_BACK_LEFT);
    m_Api.BindFramebuffer(0, draw);
}

DynamicGeometryBuffer* GfxDeviceGLES::CreateDynamicGeometryBuffer()
{
    if (GetGraphicsCaps().gl.hasMapBufferRange)
        return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(*this, 2, 0x100000, 0x10000);
    return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(*this, 1, 0, 0);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    ContextAcquireThreadOwnership();
}

// Flushes while this thread still owns the context, so that its commands are on their way to the
// GPU before another thread takes over.
void GfxDeviceGLES::ReleaseThreadOwnership()
{
    m_Api.Submit(kGLSubmitFlush);
    ContextReleaseThreadOwnership();
}

// Moves the device to another context's framebuffer manager and rebuilds the tracked state for it.
// The manager must be replaced first, because InvalidateState reads its defaults from the current
// context and calls the manager.
void GfxDeviceGLES::SetActiveContext(void* context)
{
    if (!m_Initialized || context == nullptr)
        return;
    m_Framebuffers = m_Contexts.MakeCurrent(m_Api, context);
    // Texture units, programs and states start again from the defaults.
    m_TextureUnits.Reset();
    InvalidateState();
    RenderSurfaceGLES* color = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    // The screen's framebuffer stands for the back buffer of its own context.
    GLint framebuffer = GLint(m_Framebuffers->GetDefaultFramebuffer());
    const GLDefaultFramebuffer& target = GetGLDefaultFramebuffer();
    if (target.context == context)
        framebuffer = GLint(target.framebuffer);
    // The back buffer surfaces belong to the manager of this context, so the two handles are
    // replaced on each switch and older copies must not be used.
    m_Framebuffers->SetupBackBuffer(color, depth, framebuffer);
    m_BackBufferColor = RenderSurfaceHandle(color);
    m_BackBufferDepth = RenderSurfaceHandle(depth);
    m_Framebuffers->ResetWindowSize();
    m_Framebuffers->ForgetBinding();
    m_Framebuffers->RunRecordedPurges();
}

void GfxDeviceGLES::ReactivateActiveContext()
{
    ActivateGraphicsContext(GetActiveGraphicsContext(), true, kGLContextNoContextSwitch);
}

// Drops each cache of GL names without relying on the old context, then reloads resources and
// resets the state. The names must be forgotten before the reload, because the new context can
// hand out the same numbers for different objects.
void GfxDeviceGLES::OnContextLost()
{
    // The layers above drop what they keep on the device (canvas batches,
    // font glyphs) as before any device reset.
    GetGfxDeviceCleanupCallbacks().Invoke();
    // The buffers give theirs back before the pool forgets all it holds:
    // none may come out of it again under a name of the lost context.
    ForEachBuffer(kGfxBufferKindVertex, [](GfxBuffer* buffer) { buffer->ReleaseDeviceMemory(); });
    ForEachBuffer(kGfxBufferKindIndex, [](GfxBuffer* buffer) { buffer->ReleaseDeviceMemory(); });
    DestroyDynamicGeometryBuffer();
    // Compute, uniform and sampler objects and texture names of the lost
    // context are dropped the same way; what is used again is made anew.
    ForgetComputeResources();
    BufferPoolGLES::Get().ResetAll();
    ForgetSkinningObjectsGLES();
    m_TextureUnits.ForgetNames();
    ForgetTextureNamesGLES();
    m_UniformBuffers.Recreate(m_Api);
    // Runs after the old texture names are forgotten, so that the reloaded textures get records of
    // their own.
    ReloadGfxResources(kReloadTextures | kReloadShaders | kReloadRenderTextures);
    m_Contexts.ResetFramebuffers(m_Api);
    // Comes last, since it takes the default framebuffer and vertex array from the contexts reset
    // just above.
    InvalidateState();
}

// Returns null if no context could be made; otherwise the caller owns the device.
GfxDevice* CreateGfxDeviceGLES(GfxDeviceLevelGL level)
{
    GfxDeviceGLES* device = QUELT_NEW(GfxDeviceGLES, kMemGfxDevice)();
    if (!device->Init(level))
    {
        QUELT_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

namespace
{
GfxDevice* CreateGfxDeviceGLESOfRequest(const GfxDeviceFactoryRequest& request)
{
    // A forced level is kept only if it fits the renderer. ES 3.x with a desktop level becomes
    // ES31AEP, and core below 3.2 becomes 4.5, while a forced core level from 3.2 up stays. The ES
    // 2.0 renderer ignores the requested level.
    GfxDeviceLevelGL level = request.levelGL;
    // Each renderer starts from the top of its family unless a level was forced.
    if (request.renderer == kGfxRendererOpenGLES20)
        level = kGfxLevelES2;
    else if (request.renderer == kGfxRendererOpenGLES3x && !IsESLevel(level))
        level = kGfxLevelES31AEP;
    else if (request.renderer == kGfxRendererOpenGLCore && level < kGfxLevelCore32)
        level = kGfxLevelCore45;
    return CreateGfxDeviceGLES(level);
}
} // namespace

// One factory serves the three renderers and tells them apart by the request. Until this has run,
// none of them can be created through the factory table.
void RegisterGfxDeviceFactoriesGLES()
{
    for (int renderer : {int(kGfxRendererOpenGLES20), int(kGfxRendererOpenGLES3x), int(kGfxRendererOpenGLCore)})
        SetGfxDeviceFactory(renderer, &CreateGfxDeviceGLESOfRequest);
}
