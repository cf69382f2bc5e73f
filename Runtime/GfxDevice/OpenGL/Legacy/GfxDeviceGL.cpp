/*
 * Carries out the engine's device calls on legacy OpenGL and remembers what GL holds, so that
 * repeated texture and program binds are skipped. CreateGfxDeviceGL makes the context, loads the
 * entry points and fills the capabilities before it constructs the device, because the constructor
 * already calls GL. Render states go through m_State, targets through m_Targets, buffer binds
 * through m_Bindings and texture binds through BindTextureOnUnit; a draw sets up vertices, then
 * the matrices, then submits its ranges. Code that changes GL past one of these caches must make
 * that cache forget, or a later call is skipped wrongly.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/GfxDeviceGL.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/GfxDevice/OpenGL/DebugOutputGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/StateTablesGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GlslGpuProgramGL.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/ReadPixelsGL.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>

#include <cstring>

#include <string>

namespace
{
// A declaration of this device is only its layout.
class VertexDeclarationGL : public VertexDeclaration
{
public:
    explicit VertexDeclarationGL(const ChannelLayout& layout) : m_Layout(layout) {}
    const ChannelLayout& GetLayout() const { return m_Layout; }

private:
    // Held by value, so the declaration does not depend on the caller's layout object staying
    // alive.
    ChannelLayout m_Layout;
};
} // namespace

VertexDeclaration* GfxDeviceGL::DeclarationCache::CreateVertexDeclaration(const ChannelLayout& layout)
{
    // Plain new here matches the plain delete in DestroyVertexDeclaration.
    return new VertexDeclarationGL(layout);
}

void GfxDeviceGL::DeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}

// Needs a current context with loaded entry points and filled capabilities. It resets the base and
// the caches without handing on the backface and cull choices, which InvalidateState does later in
// the device's life.
GfxDeviceGL::GfxDeviceGL() : GfxDeviceStub(kGfxRendererOpenGL)
{
    GfxDevice::InvalidateState();
    ResetStateCache();
    m_State.ApplyFrontFace();
    m_ForceCullMode = -1;
    for (RenderSurfaceGL* surface : {&m_BackColorGL, &m_BackDepthGL})
    {
        // Zeroing comes first because the fields set below must survive it; what is not set, such
        // as the texture and the size, stays 0.
        std::memset(surface, 0, sizeof(RenderSurfaceGL));
        surface->samples = 1;
        surface->dim = kTexDim2D;
        // This mark keeps DestroyRenderSurfacePlatform away from the two members and makes
        // GetTargetSizeGL treat them as the window.
        surface->backBuffer = 1;
    }
    m_BackColorGL.colorSurface = 1;
    m_BackBufferColor = RenderSurfaceHandle(&m_BackColorGL);
    m_BackBufferDepth = RenderSurfaceHandle(&m_BackDepthGL);
    RenderTargetSetGL back;
    back.color[0] = &m_BackColorGL;
    back.depth = &m_BackDepthGL;
    back.count = 1;
    m_Targets.Bind(back, kRenderTargetForceBindGL, GetMainFramebufferGL());
    // Plugins hear of the device once its state is reset and the back buffer is bound, so they
    // find it ready to use.
    NotifyPluginsGraphicsDeviceEvent(this, kGfxRendererOpenGL, kGfxDeviceEventInitialize);
    if (GetGLDisplayWindowHooks().resize)
        GetGLDisplayWindowHooks().resize();
}

GfxDeviceGL::~GfxDeviceGL()
{
    // Windows and plugins go first, while the device still works. The context goes last, because
    // deleting buffers and framebuffers needs it.
    if (GetGLDisplayWindowHooks().destroyAll)
        GetGLDisplayWindowHooks().destroyAll();
    NotifyPluginsGraphicsDeviceEvent(this, kGfxRendererOpenGL, kGfxDeviceEventShutdown);
    // The device's own buffers go while their context is still current.
    CleanupBaseResources();
    m_Declarations.Clear();
    m_Targets.ReleaseFramebuffers();
    DestroyMasterGraphicsContext();
}

// Brings GL and the caches to the same known state. Where a cache gets a definite value, such as
// program 0 or unit 0, the matching GL call is made with it.
void GfxDeviceGL::ResetStateCache()
{
    m_State.Invalidate();
    m_Vertices.Reset();
    // The pointer is null when the driver does not offer this entry point.
    if (glUseProgramObjectARB != nullptr)
        glUseProgramObjectARB(0);
    m_BoundProgramName = 0;
    m_Program = nullptr;
    m_ProgramParameters = nullptr;
    m_Transforms.Reset();
    // -1 means unknown, so the next bind on the unit reaches GL. 0 would not do, because it is
    // itself a name that can be bound.
    for (int& name : m_UnitNames)
        name = -1;
    glActiveTexture(GL_TEXTURE0);
    m_ActiveUnit = 0;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (m_Bindings.elementArrayBuffer != 0)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_Bindings.arrayBuffer = 0;
    m_Bindings.elementArrayBuffer = 0;
    if (GetGraphicsCaps().gl.hasSeamlessCubemap)
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // Has fixed-function lighting bring normals back to unit length after a scaled model-view
    // matrix has changed them.
    glEnable(GL_NORMALIZE);
}

void GfxDeviceGL::InvalidateState()
{
    GfxDevice::InvalidateState();
    ResetStateCache();
    // The device keeps its own copy of the backface and cull choices so that it can hand them to
    // the state cache again after the reset.
    m_State.SetUserBackfaceMode(m_UserBackfaceMode);
    m_State.SetForceCullMode(m_ForceCullMode);
    m_State.ApplyFrontFace();
}

void GfxDeviceGL::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // With colour writes off, as for a depth-only render texture, the colour clear is dropped and
    // the mask is left alone.
    if (m_State.AreColorWritesOff())
        flags &= ~uint32_t(kGfxClearColor);
    GLbitfield bits = 0;
    if (flags & kGfxClearColor)
    {
        // glClear obeys the colour mask, so all four channels are opened first; a mask left by an
        // earlier blend state would keep old pixels.
        m_State.ApplyColorMask(15);
        glClearColor(color.r, color.g, color.b, color.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kGfxClearDepth)
    {
        // The depth clear obeys the depth write mask in the same way.
        m_State.EnableDepthWrites();
        glClearDepth(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kGfxClearStencil)
    {
        glClearStencil(GLint(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // The scissor test limits the clear too: with a scissor set, the pixels outside it keep their
    // contents.
    if (bits != 0)
        glClear(bits);
    // The masks opened above no longer match the blend and depth states last set, so the next ones
    // must be applied in full.
    m_State.ForgetBlendAndDepth();
}

DeviceBlendState* GfxDeviceGL::CreateBlendState(const GfxBlendState& state)
{
    // The handle is the address of a state object obtained from m_Objects, and SetBlendState casts
    // it back. The other three kinds work the same way, so a handle must go back to the setter of
    // its own kind.
    return reinterpret_cast<DeviceBlendState*>(const_cast<DeviceBlendStateGL*>(m_Objects.Blend(state)));
}
DeviceDepthState* GfxDeviceGL::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<DeviceDepthStateGL*>(m_Objects.Depth(state)));
}
DeviceStencilState* GfxDeviceGL::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(const_cast<DeviceStencilStateGL*>(m_Objects.Stencil(state)));
}
DeviceRasterState* GfxDeviceGL::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<DeviceRasterStateGL*>(m_Objects.Raster(state)));
}
void GfxDeviceGL::SetBlendState(const DeviceBlendState* state)
{
    m_State.SetBlendState(reinterpret_cast<const DeviceBlendStateGL*>(state));
}
void GfxDeviceGL::SetRasterState(const DeviceRasterState* state)
{
    m_State.SetRasterState(reinterpret_cast<const DeviceRasterStateGL*>(state));
}
void GfxDeviceGL::SetDepthState(const DeviceDepthState* state)
{
    m_State.SetDepthState(reinterpret_cast<const DeviceDepthStateGL*>(state));
}
void GfxDeviceGL::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_StencilRef = stencilRef;
    m_State.SetStencilState(reinterpret_cast<const DeviceStencilStateGL*>(state), stencilRef);
}
void GfxDeviceGL::SetSRGBWrite(bool enable)
{
    m_State.SetSRGBWrite(enable);
}
bool GfxDeviceGL::GetSRGBWrite() const
{
    return m_State.GetSRGBWrite();
}
void GfxDeviceGL::SetUserBackfaceMode(bool enable)
{
    // Remembered here as well, because InvalidateState passes it on again.
    m_UserBackfaceMode = enable;
    m_State.SetUserBackfaceMode(enable);
}
void GfxDeviceGL::SetOddNegativeScale(bool odd)
{
    m_State.SetOddNegativeScale(odd);
}
void GfxDeviceGL::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    m_State.SetForceCullMode(cullMode);
}
void GfxDeviceGL::SetWireframe(bool enable)
{
    m_State.SetWireframe(enable);
}
bool GfxDeviceGL::GetWireframe() const
{
    return m_State.GetWireframe();
}
void GfxDeviceGL::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDeviceStub::SetGlobalDepthBias(bias, slopeBias);
    m_State.SetDeviceDepthBias(bias, slopeBias);
}

void GfxDeviceGL::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_Transforms.SetWorldMatrix(matrix);
}
void GfxDeviceGL::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_Transforms.SetViewMatrix(matrix);
    // The built-in shader values hold a second copy of the view matrix, and the two must change
    // together. The projection matrix is handled likewise.
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = matrix;
}
void GfxDeviceGL::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Transforms.SetProjectionMatrix(matrix);
    m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = matrix;
}
const Matrix4x4f& GfxDeviceGL::GetWorldViewMatrix() const
{
    return m_Transforms.GetWorldViewMatrix();
}
const Matrix4x4f& GfxDeviceGL::GetWorldMatrix() const
{
    return m_Transforms.GetWorldMatrix();
}
const Matrix4x4f& GfxDeviceGL::GetViewMatrix() const
{
    return m_Transforms.GetViewMatrix();
}
const Matrix4x4f& GfxDeviceGL::GetProjectionMatrix() const
{
    return m_Transforms.GetProjectionMatrix();
}

void GfxDeviceGL::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    glViewport(rect.x, rect.y, rect.width, rect.height);
}
void GfxDeviceGL::SetScissorRect(const RectT<int>& rect)
{
    // The flag must mirror GL: if it said on while the test was off, this enable would be skipped
    // and the rectangle would have no effect.
    if (!m_ScissorEnabled)
        glEnable(GL_SCISSOR_TEST);
    m_ScissorEnabled = true;
    m_Scissor = rect;
    glScissor(rect.x, rect.y, rect.width, rect.height);
}
void GfxDeviceGL::DisableScissor()
{
    if (m_ScissorEnabled)
        glDisable(GL_SCISSOR_TEST);
    m_ScissorEnabled = false;
}

// Binds a texture through the cache of units. Binding name 7 to unit 2 twice makes one
// glBindTexture call; the second finds the name in m_UnitNames.
void GfxDeviceGL::BindTextureOnUnit(int unit, unsigned target, unsigned name)
{
    // A unit outside the table is ignored, as it would index past m_UnitNames.
    if (unit < 0 || unit >= kTextureUnitCount)
        return;
    // glBindTexture acts on the active unit, so the switch has to come before the bind.
    if (unit != m_ActiveUnit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        m_ActiveUnit = unit;
    }
    // Comparing names without the target is enough for real textures, because GL ties a name to
    // the target of its first bind.
    if (m_UnitNames[unit] != static_cast<int>(name))
    {
        glBindTexture(target, name);
        m_UnitNames[unit] = static_cast<int>(name);
    }
}

void GfxDeviceGL::SetTextures(int, int count, const GfxTextureBinding* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const TextureRecordGL* record = FindTextureRecordGL(textures[i].texture);
        // A texture without a record or a GL name is skipped, and the unit keeps what it had.
        if (record == nullptr || record->name == 0)
            continue;
        BindTextureOnUnit(textures[i].textureUnit, TextureTargetGL(record->dimension), record->name);
    }
}

void GfxDeviceGL::SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                                   bool hasMipMaps, int, int shadowSamplingMode)
{
    TextureRecordGL& record = GetOrCreateTextureRecordGL(texture, dim);
    // Parameters are set on the bound texture, so unit 0 serves as the work unit. Going through
    // the cache lets the next draw see that its contents changed.
    BindTextureOnUnit(0, TextureTargetGL(record.dimension), record.name);
    SetTextureParamsGL(record, filter, wrap, anisoLevel, mipBias, hasMipMaps, shadowSamplingMode);
}

// Finds or makes the record, settles its dimension and leaves the texture bound on unit 0 for the
// upload. Null means that the name already holds a texture of another dimension, and callers then
// skip the upload.
TextureRecordGL* GfxDeviceGL::RecordForUpload(TextureID texture, int dim)
{
    TextureRecordGL& record = GetOrCreateTextureRecordGL(texture, dim);
    if (record.dimension != dim)
    {
        // A name that holds no texture yet may still take another target.
        if (glIsTexture(record.name))
        {
            ErrorString("Incorrect texture dimension!");
            return nullptr;
        }
        record.dimension = dim;
    }
    BindTextureOnUnit(0, TextureTargetGL(dim), record.name);
    return &record;
}

void GfxDeviceGL::UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width,
                                  int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                  int colorSpace)
{
    // Cube and 3D textures have calls of their own.
    if (dim != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (TextureRecordGL* record = RecordForUpload(texture, kTexDim2D))
        UploadTexture2DGL(*record, data, dataSize, width, height, format, mipCount, uploadFlags, usageMode, colorSpace);
}

void GfxDeviceGL::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                         int y, int width, int height, int format, int)
{
    const TextureRecordGL* record = FindTextureRecordGL(texture);
    // A partial upload does not create a texture: without a 2D one to write into, the call does
    // nothing.
    if (record == nullptr || record->name == 0 || record->dimension != kTexDim2D)
        return;
    BindTextureOnUnit(0, GL_TEXTURE_2D, record->name);
    UploadTextureSubData2DGL(*record, data, dataSize, mipLevel, x, y, width, height, format);
}

void GfxDeviceGL::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                    int size, int format, int mipCount, uint32_t, int colorSpace)
{
    if (TextureRecordGL* record = RecordForUpload(texture, kTexDimCube))
        UploadTextureCubeGL(*record, data, dataSize, faceDataSize, size, format, mipCount, colorSpace);
}

void GfxDeviceGL::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                  int depth, int format, int mipCount, uint32_t)
{
    // Without 3D support the upload is dropped silently, before a record is made.
    if (!GetGraphicsCaps().has3DTextures)
        return;
    if (TextureRecordGL* record = RecordForUpload(texture, kTexDim3D))
        UploadTexture3DGL(*record, data, dataSize, width, height, depth, format, mipCount);
}

void GfxDeviceGL::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    // An id that already has a record keeps it, so registering it a second time changes nothing.
    if (FindTextureRecordGL(texture) != nullptr)
        return;
    TextureRecordGL* record = QUELT_NEW(TextureRecordGL, kMemGfxDevice)();
    // The native handle is taken as a GL name, and the texture is treated as 2D.
    record->name = unsigned(nativeTexture);
    record->dimension = kTexDim2D;
    TextureIdMap::UpdateTexture(texture, record);
}

void GfxDeviceGL::UnregisterNativeTexture(TextureID texture)
{
    // The GL texture is the outside owner's: only the record goes.
    TextureRecordGL* record = FindTextureRecordGL(texture);
    if (record == nullptr)
        return;
    // The owner may delete the texture and GL may hand out its name again. A stale entry would
    // then make BindTextureOnUnit skip a bind that is needed.
    for (int& name : m_UnitNames)
        if (name == static_cast<int>(record->name))
            name = -1;
    // The id leaves the map before the record is freed, so that a lookup cannot return a dangling
    // pointer.
    TextureIdMap::RemoveTexture(texture);
    QUELT_DELETE(record, kMemGfxDevice);
}

void GfxDeviceGL::DeleteTexture(TextureID texture)
{
    const TextureRecordGL* record = FindTextureRecordGL(texture);
    if (record == nullptr || record->name == 0)
        return;
    m_SparseTextures.erase(texture);
    // GL may reuse a deleted name for the next texture, so units that show this name are marked
    // unknown. The loop reads the record and therefore comes before its deletion.
    for (int& name : m_UnitNames)
        if (name == static_cast<int>(record->name))
            name = -1;
    DeleteTextureRecordGL(texture);
}

// Target work can bind textures without BindTextureOnUnit, and m_Targets counts those binds. If
// the count was 5 before and is 6 now, the contents of the active unit are no longer known and it
// is marked -1. Callers read the count before the target call.
void GfxDeviceGL::ForgetActiveUnitAfterTargets(int textureBindsBefore)
{
    if (m_Targets.GetTextureBindCount() != textureBindsBefore && m_ActiveUnit >= 0 && m_ActiveUnit < kTextureUnitCount)
        m_UnitNames[m_ActiveUnit] = -1;
}

TextureTileSize GfxDeviceGL::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                                 int colorSpace)
{
    // Old tile data goes first, so that a failed creation leaves no entry describing the former
    // texture.
    m_SparseTextures.erase(texture);
    TextureRecordGL* record = RecordForUpload(texture, kTexDim2D);
    if (record == nullptr)
        return TextureTileSize{1, 1};
    SparseTextureGL sparse;
    bool made = false;
    const TextureTileSize tile =
        CreateSparseTextureGL(*record, width, height, format, mipCount, colorSpace, sparse, made);
    // The tile size is returned either way, but without an entry here UploadSparseTextureTile
    // ignores the texture.
    if (made)
        m_SparseTextures[texture] = sparse;
    return tile;
}

void GfxDeviceGL::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                          size_t dataSize, int rowPitch)
{
    const auto sparse = m_SparseTextures.find(texture);
    const TextureRecordGL* record = FindTextureRecordGL(texture);
    // Tiles are accepted for textures that CreateSparseTexture recorded; others are ignored.
    if (sparse == m_SparseTextures.end() || record == nullptr)
        return;
    BindTextureOnUnit(0, GL_TEXTURE_2D, record->name);
    UploadSparseTextureTileGL(*record, sparse->second, tileX, tileY, mip, data, dataSize, rowPitch);
}

unsigned GfxDeviceGL::GetMainFramebufferGL()
{
    const GLDefaultFramebuffer& target = GetGLDefaultFramebuffer();
    // Framebuffer objects are not shared between contexts, so the default one counts only while
    // its own context is active. Otherwise 0 selects the window's framebuffer.
    return target.framebuffer != 0 && target.context == GetActiveGraphicsContext().object ? target.framebuffer : 0;
}

void GfxDeviceGL::GetTargetSizeGL(int& width, int& height) const
{
    // 0 by 0 means that the size is not known; the read functions then skip their checks against
    // the target.
    width = height = 0;
    const RenderTargetSetGL& current = m_Targets.GetCurrent();
    const RenderSurfaceGL* first = current.count > 0 ? current.color[0] : nullptr;
    if (first == nullptr)
        return;
    if (first->backBuffer)
    {
        const GLDefaultFramebuffer& target = GetGLDefaultFramebuffer();
        if (GetMainFramebufferGL() != 0)
        {
            // The offscreen framebuffer has the size of the picture before it is scaled to the
            // window.
            width = target.sourceWidth;
            height = target.sourceHeight;
        }
        else
        {
            width = first->width;
            height = first->height;
        }
        return;
    }
    // Each level halves the size, but not below one pixel: 256 at level 3 is 32, while 4 at level
    // 3 shifts to 0 and is raised to 1.
    width = std::max(first->width >> current.mip, 1);
    height = std::max(first->height >> current.mip, 1);
}

void GfxDeviceGL::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    RenderTargetSetGL set;
    // The clamp keeps the loop inside the colour array, whatever count the caller gives.
    set.count = std::clamp(int(setup.colorCount), 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < set.count; ++i)
        set.color[i] = static_cast<RenderSurfaceGL*>(setup.color[i].object);
    set.depth = static_cast<RenderSurfaceGL*>(setup.depth.object);
    set.mip = setup.mipLevel;
    set.face = setup.cubemapFace;
    // Read before Bind, so that ForgetActiveUnitAfterTargets can tell whether Bind touched a
    // texture unit.
    const int textureBinds = m_Targets.GetTextureBindCount();
    const bool bound = m_Targets.Bind(set, setup.flags, GetMainFramebufferGL());
    ForgetActiveUnitAfterTargets(textureBinds);
    // When Bind reports false, the colour write and linear settings stay as they were.
    if (!bound)
        return;
    const RenderSurfaceGL* first = set.count > 0 ? set.color[0] : nullptr;
    // A depth-only render texture takes no colour writes.
    m_State.SetColorWritesOff(first != nullptr && !first->backBuffer && IsDepthRenderTextureFormat(first->format));
    m_State.ForgetBlendAndDepth();
    // One sRGB surface among the colours is enough to make the target not linear. The back buffer
    // also counts as not linear, even without the flag.
    bool anySRGB = false;
    for (int i = 0; i < set.count; ++i)
        anySRGB = anySRGB || (set.color[i] != nullptr && (set.color[i]->flags & kSurfaceFlagSRGBGL) != 0);
    m_State.SetTargetIsLinear(!anySRGB && !(first != nullptr && first->backBuffer));
}

RenderSurfaceHandle GfxDeviceGL::GetActiveRenderColorSurface(int index) const
{
    const RenderTargetSetGL& current = m_Targets.GetCurrent();
    // An index outside the bound colours gives an empty handle.
    return index >= 0 && index < current.count ? RenderSurfaceHandle(current.color[index]) : RenderSurfaceHandle();
}

int GfxDeviceGL::GetCurrentTargetWidth() const
{
    const ScreenManager* screen = GetScreenManagerPtr();
    // The constructor leaves the size of the back surface at 0, so the screen manager is asked
    // while that surface is bound.
    if (m_Targets.GetCurrent().color[0] == &m_BackColorGL && screen != nullptr)
        return screen->GetWidth();
    return GfxDevice::GetCurrentTargetWidth();
}

int GfxDeviceGL::GetCurrentTargetHeight() const
{
    const ScreenManager* screen = GetScreenManagerPtr();
    if (m_Targets.GetCurrent().color[0] == &m_BackColorGL && screen != nullptr)
        return screen->GetHeight();
    return GfxDevice::GetCurrentTargetHeight();
}

RenderSurfaceHandle GfxDeviceGL::GetActiveRenderDepthSurface() const
{
    return RenderSurfaceHandle(m_Targets.GetCurrent().depth);
}

int GfxDeviceGL::GetActiveRenderTargetCount() const
{
    return m_Targets.GetCurrent().count;
}

bool GfxDeviceGL::CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t format)
{
    if (surface == nullptr)
        return false;
    RenderSurfaceGL& gl = *static_cast<RenderSurfaceGL*>(surface);
    gl.format = int(format);
    // The bind goes through the unit cache before the surface is created. Depth formats are left
    // out here, and anything that is not a cube is bound as 2D.
    if (gl.textureID != 0 && !IsDepthRenderTextureFormat(gl.format))
    {
        const int dim = gl.dim == kTexDimCube ? kTexDimCube : kTexDim2D;
        BindTextureOnUnit(0, TextureTargetGL(dim), GetOrCreateTextureRecordGL(gl.textureID, dim).name);
    }
    return CreateColorSurfaceGL(gl, GetLegacyFeaturesGL().maxSamples);
}

bool GfxDeviceGL::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t format)
{
    if (surface == nullptr)
        return false;
    RenderSurfaceGL& gl = *static_cast<RenderSurfaceGL*>(surface);
    gl.format = int(format);
    if (gl.textureID != 0)
        BindTextureOnUnit(0, GL_TEXTURE_2D, GetOrCreateTextureRecordGL(gl.textureID, kTexDim2D).name);
    return CreateDepthSurfaceGL(gl, GetLegacyFeaturesGL().maxSamples);
}

void GfxDeviceGL::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // Back buffer surfaces are members of the device and are not released here.
    if (surface == nullptr || surface->backBuffer)
        return;
    RenderSurfaceGL& gl = *static_cast<RenderSurfaceGL*>(surface);
    const int textureBinds = m_Targets.GetTextureBindCount();
    // A surface that is still bound is replaced before its storage goes; the back surfaces and the
    // main framebuffer are passed for that.
    const bool wasBound = m_Targets.ForgetSurface(&gl, &m_BackColorGL, &m_BackDepthGL, GetMainFramebufferGL());
    ForgetActiveUnitAfterTargets(textureBinds);
    if (wasBound)
    {
        // These are the values SetRenderTargets works out for a back buffer: colour writes on, and
        // not linear.
        m_State.SetColorWritesOff(false);
        m_State.ForgetBlendAndDepth();
        m_State.SetTargetIsLinear(false);
    }
    if (gl.textureID != 0)
        DeleteTexture(gl.textureID);
    DestroyRenderSurfaceStorageGL(gl);
}

void GfxDeviceGL::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    const int textureBinds = m_Targets.GetTextureBindCount();
    m_Targets.ResolveColor(static_cast<const RenderSurfaceGL*>(source.object),
                           static_cast<const RenderSurfaceGL*>(destination.object), GetMainFramebufferGL());
    ForgetActiveUnitAfterTargets(textureBinds);
}

void GfxDeviceGL::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    const RenderSurfaceGL* target = static_cast<const RenderSurfaceGL*>(depth.object);
    // The copy without blits binds the depth texture: on unit 0, as cached.
    if (const TextureRecordGL* record = target != nullptr ? FindTextureRecordGL(target->textureID) : nullptr)
        BindTextureOnUnit(0, GL_TEXTURE_2D, record->name);
    m_Targets.ResolveDepth(static_cast<const RenderSurfaceGL*>(color.object), target, GetSRGBWrite());
}

void GfxDeviceGL::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                        int height)
{
    const RenderSurfaceGL* destination = static_cast<const RenderSurfaceGL*>(color.object);
    if (destination == nullptr)
        return;
    // The bind on unit 0 goes through the cache, so that it stays right when the grab writes to
    // the texture.
    if (const TextureRecordGL* record = FindTextureRecordGL(destination->textureID))
        BindTextureOnUnit(0, GL_TEXTURE_2D, record->name);
    // Grab stands first in the condition, so the copy happens whether or not the timer runs; the
    // counter needs both.
    if (m_Targets.Grab(destination, x, y, width, height, GetMainFramebufferGL()) && m_Stats.IsTimerRunning())
        ++m_Stats.counters.screenGrabs;
}

// Reads RGBA bytes, so rgba32 must have room for width * height * 4 bytes. Unlike ReadbackImage,
// it refuses a rectangle that leaves the target instead of clipping it.
bool GfxDeviceGL::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    int targetWidth = 0, targetHeight = 0;
    GetTargetSizeGL(targetWidth, targetHeight);
    // The sums are made in 64 bits because x + width could overflow an int and pass the check. A
    // target of unknown size is not checked on its far edges.
    if (rgba32 == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        (targetWidth > 0 && (int64_t(x) + width > targetWidth || int64_t(y) + height > targetHeight)))
    {
        ErrorString("GL: screenshot rectangle lies outside the render target");
        return false;
    }
    // Errors left by earlier calls are removed, so that the glGetError below speaks for this read.
    DrainErrorsGL();
    // Row length 0 and alignment 1 pack the rows tightly, without padding between them.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!ReadPixelsGL(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32, GetMainFramebufferGL()))
        return false;
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        printf_console("OPENGL ERROR: screenshot of %dx%d failed: 0x%x\n", width, height, unsigned(error));
        return false;
    }
    return true;
}

bool GfxDeviceGL::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    const int format = image.GetFormat();
    const TextureFormatGL* entry = GetTextureFormatGL(format);
    const int pixelBytes = entry != nullptr ? GetTextureFormatBytesPerPixel(TextureFormat(format)) : 0;
    // GL measures the row length in pixels, so a row must be a whole number of them: with 3-byte
    // pixels 300 bytes give 100, while 302 bytes cannot be expressed and are refused.
    if (entry == nullptr || entry->externalFormat == 0 || pixelBytes <= 0 || image.GetRowBytes() % pixelBytes != 0)
    {
        ErrorString("GL: cannot read back into an image of this format");
        return false;
    }
    // The destination is checked with the size asked for, before clipping, so a rectangle that
    // would fit only after being cut is still refused.
    if (!image.HasPixels() || width <= 0 || height <= 0 || destX < 0 || destY < 0 ||
        int64_t(destX) + width > image.GetWidth() || int64_t(destY) + height > image.GetHeight())
    {
        ErrorString("GL: read-back rectangle does not fit the destination image");
        return false;
    }
    // Clip the source to the target; the destination moves with it.
    int targetWidth = 0, targetHeight = 0;
    GetTargetSizeGL(targetWidth, targetHeight);
    // With x = -10, width = 100 and a target 64 wide, x0 is 0 and x1 is 90, cut to 64. The
    // destination then moves right by 10 and 64 columns are read.
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int64_t x1 = int64_t(x) + width, y1 = int64_t(y) + height;
    if (targetWidth > 0)
    {
        x1 = std::min<int64_t>(x1, targetWidth);
        y1 = std::min<int64_t>(y1, targetHeight);
    }
    if (x1 <= x0 || y1 <= y0)
    {
        ErrorString("GL: read-back rectangle lies outside the render target");
        return false;
    }
    destX += x0 - x;
    destY += y0 - y;
    width = int(x1 - x0);
    height = int(y1 - y0);
    // Points at the first pixel to write; GL finds the following rows through the pack row length
    // set below.
    uint8_t* destination = image.GetRowPtr(destY) + size_t(destX) * size_t(pixelBytes);
    DrainErrorsGL();
    // The row length is that of the image, so a narrow rectangle leaves the pixels beside it
    // untouched.
    glPixelStorei(GL_PACK_ROW_LENGTH, image.GetRowBytes() / pixelBytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    bool done =
        ReadPixelsGL(x0, y0, width, height, entry->externalFormat, entry->type, destination, GetMainFramebufferGL());
    // Put back before the error check, so that it is reset on failure too and later reads are
    // packed by their own width.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    const GLenum error = glGetError();
    // The error is fetched in any case, but reported here only when the read itself claimed
    // success.
    if (done && error != GL_NO_ERROR)
    {
        printf_console("OPENGL ERROR: reading back %dx%d pixels failed: 0x%x\n", width, height, unsigned(error));
        done = false;
    }
    if (done && format == kTexFormatARGBFloat)
        // Read as RGBA; the image holds alpha first.
        for (int row = 0; row < height; ++row)
        {
            float* pixel = reinterpret_cast<float*>(image.GetRowPtr(destY + row)) + size_t(destX) * 4;
            for (int i = 0; i < width; ++i, pixel += 4)
            {
                // Alpha is saved first and the others move up from the back, so nothing is
                // overwritten before it is read: 1, 2, 3, 4 becomes 4, 1, 2, 3.
                const float alpha = pixel[3];
                pixel[3] = pixel[2];
                pixel[2] = pixel[1];
                pixel[1] = pixel[0];
                pixel[0] = alpha;
            }
        }
    return done;
}

GfxBuffer* GfxDeviceGL::CreateIndexBuffer()
{
    GfxBufferGL* buffer = new GfxBufferGL(kGfxBufferKindIndex);
    // Registration puts the buffer on the base device's books; DeleteBuffer takes it off again
    // before freeing it.
    RegisterBuffer(buffer);
    return buffer;
}
GfxBuffer* GfxDeviceGL::CreateVertexBuffer()
{
    GfxBufferGL* buffer = new GfxBufferGL(kGfxBufferKindVertex);
    RegisterBuffer(buffer);
    return buffer;
}
void GfxDeviceGL::UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data, uint32_t)
{
    if (buffer != nullptr)
        static_cast<GfxBufferGL*>(buffer)->Update(m_Bindings, usageMode, target, size, data);
}
void* GfxDeviceGL::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    // m_Bindings goes along with the buffer calls so that the buffer works with the device's
    // record of what is bound. A null buffer gives a null pointer to write to.
    return buffer != nullptr ? static_cast<GfxBufferGL*>(buffer)->BeginWrite(m_Bindings, offset, size) : nullptr;
}
void GfxDeviceGL::EndBufferWrite(GfxBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<GfxBufferGL*>(buffer)->EndWrite(m_Bindings);
}
void GfxDeviceGL::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    GfxBufferGL* gl = static_cast<GfxBufferGL*>(buffer);
    // The bindings must drop the buffer while its GL name is still known, since GL may give that
    // name to the next buffer. The object itself is freed last.
    ForgetDeletedBufferGL(m_Bindings, *gl);
    gl->Destroy(m_Bindings);
    UnregisterBuffer(buffer);
    delete gl;
}

VertexDeclaration* GfxDeviceGL::GetVertexDeclaration(const ChannelLayout& layout)
{
    return m_Declarations.GetVertexDeclaration(layout);
}

void GfxDeviceGL::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                              const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                              const ChannelAssigns& channels)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    // The cast holds because the device's declaration cache creates no other type.
    const ChannelLayout& layout = static_cast<VertexDeclarationGL*>(declaration)->GetLayout();
    // GL 2 has no base vertex: indexed ranges start their pointers there.
    const uint32_t firstVertex = indexBuffer != nullptr ? ranges[0].baseVertex : 0;
    // With a base vertex of 100 in the first range, the attribute pointers start at vertex 100 and
    // index 0 reads that vertex. Without an index buffer they start at 0.
    m_Vertices.Setup(m_Bindings, streams, streamCount, layout, channels, firstVertex);
    // Matrices set since the last draw must reach GL before the ranges are submitted.
    BeforeDrawCall();
    DrawRangesGL(m_Bindings, static_cast<const GfxBufferGL*>(indexBuffer), ranges, rangeCount, &GetFrameStats());
}

void GfxDeviceGL::BeforeDrawCall()
{
    // m_Program is null here when no usable shader is set.
    m_Transforms.BeforeDrawCall(m_Program, m_ProgramParameters, GetLegacyFeaturesGL().filterUniformValues);
}

void GfxDeviceGL::FinishRendering()
{
    glFinish();
}

void GfxDeviceGL::PresentBuffers()
{
    // The hooks are empty when no window layer has filled them in.
    if (GetGLDisplayWindowHooks().presentAll)
        GetGLDisplayWindowHooks().presentAll();
    // The offscreen picture must be in the window's framebuffer before the swap, or the old
    // contents would be shown.
    CopyDefaultFramebufferToWindow();
    PresentGraphicsContext(GetActiveGraphicsContext());
}

void GfxDeviceGL::CopyDefaultFramebufferToWindow()
{
    const GLDefaultFramebuffer& target = GetGLDefaultFramebuffer();
    const unsigned source = GetMainFramebufferGL();
    // Nothing needs copying when the device draws straight to the window, and without the blit
    // extension the copy cannot be made.
    if (source == 0 || !GetLegacyFeaturesGL().hasFramebufferBlit)
        return;
    GLint drawBefore = 0, readBefore = 0;
    // Draw and read bindings are saved separately because they can differ. Restoring both keeps
    // what m_Targets believes to be bound true.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &drawBefore);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &readBefore);
    // Neither the scissor nor a partial colour mask may cut the copy or
    // leave old pixels in the bars.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // This target sets both draw and read to the window. Below, the read side alone moves to the
    // source, so the blit goes from there to the window.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // The picture may cover just part of the window, so the whole of it is cleared to black first,
    // which gives the bars.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, source);
    // A copy at equal size takes pixels unchanged with the nearest filter; 1280 x 720 shown at
    // 1920 x 1080 is smoothed.
    const bool scaled = target.sourceWidth != target.width || target.sourceHeight != target.height;
    glBlitFramebufferEXT(0, 0, target.sourceWidth, target.sourceHeight, target.x, target.y, target.x + target.width,
                         target.y + target.height, GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(readBefore));
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, GLuint(drawBefore));
    // The scissor, the masks and the clear colour are set again on next use.
    m_ScissorEnabled = false;
    m_State.ForgetBlendAndDepth();
}

bool GfxDeviceGL::ActivateDisplay(uint32_t displayIndex)
{
    const GLDisplayWindowHooks& hooks = GetGLDisplayWindowHooks();
    // The index is compared while still unsigned, so a huge value is refused instead of turning
    // negative in the cast. Without the hook the answer is false.
    return hooks.create != nullptr && displayIndex < 8 && hooks.create(int(displayIndex));
}

bool GfxDeviceGL::SetActiveDisplay(uint32_t displayIndex)
{
    const GLDisplayWindowHooks& hooks = GetGLDisplayWindowHooks();
    return hooks.makeCurrent != nullptr && displayIndex < 8 && hooks.makeCurrent(*this, int(displayIndex));
}

void GfxDeviceGL::SetStereoTarget(int eye)
{
    // Eye 0 is the left one, and any other value selects the right.
    glDrawBuffer(eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT);
}

void GfxDeviceGL::SetActiveContext(void* context)
{
    if (context != nullptr)
        MakeGLContextCurrent(*static_cast<GLContext*>(context), 7);
}

DynamicGeometryBuffer* GfxDeviceGL::CreateDynamicGeometryBuffer()
{
    // Its buffers live in memory: draws read the bytes straight from there.
    return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(*this, kBufferUsageSystemMemoryGL, 0, 0);
}

void GfxDeviceGL::OnContextSwitch()
{
    // Three nulls take the branch without a program: program 0 is put in use and both shader
    // pointers are cleared.
    SetShadersThreadable(nullptr, nullptr, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (m_Bindings.elementArrayBuffer != 0)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Forgetting comes last, because the check above still needs to know whether an element buffer
    // was bound.
    m_Bindings.Forget();
}

void GfxDeviceGL::ResetBufferBindingCache()
{
    // During a frame the call does nothing, and the bindings noted so far stay in force.
    if (!IsInsideFrame())
        m_Bindings.Forget();
}

void GfxDeviceGL::UseProgram(unsigned name)
{
    // Both reset values work with this test: after 0 a real program is bound, and after -1 even
    // program 0 reaches GL.
    if (m_BoundProgramName == static_cast<int>(name))
        return;
    glUseProgramObjectARB(name);
    m_BoundProgramName = static_cast<int>(name);
}

// Reads the tail of a value stream: a 4-byte count, then that many bindings packed one after
// another. A null stream means there are none.
void GfxDeviceGL::ApplyTextureBindings(const uint8_t* stream)
{
    if (stream == nullptr)
        return;
    int32_t count = 0;
    // Copied out instead of read through a cast, because the stream need not be aligned for an
    // int.
    std::memcpy(&count, stream, 4);
    stream += 4;
    // The local array has room for 64 bindings; a larger count is refused as a whole and not cut
    // down.
    if (count <= 0 || count > 64)
        return;
    GfxTextureBinding bindings[64];
    std::memcpy(bindings, stream, sizeof(GfxTextureBinding) * size_t(count));
    SetTextures(kGfxStageFragment, count, bindings);
}

GpuProgram* GfxDeviceGL::CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output)
{
    if (programType != kShaderGpuProgramGLLegacy)
        return GfxDeviceStub::CreateGpuProgram(programType, source, output);
    // Objects the caller did not supply are made here and handed back through output, since the
    // program is built with references to both.
    if (output.parameters == nullptr)
        output.parameters = QUELT_NEW(GpuProgramParameters, kMemShader)();
    if (output.channelAssigns == nullptr)
        output.channelAssigns = QUELT_NEW(ChannelAssigns, kMemShader)();
    // The text ends at its length or its first terminator.
    std::string text;
    // strnlen does not look past the given length, so the source may lack a terminator. A length
    // of 0 means that the text has one.
    if (source != nullptr)
        text = output.sourceLength != 0 ? std::string(source, strnlen(source, output.sourceLength)) : source;
    GlslGpuProgramGL* program =
        QUELT_NEW(GlslGpuProgramGL, kMemGfxDevice)(text, *output.parameters, *output.channelAssigns);
    ForgetCurrentProgramGL();
    // Comes after the program has been built with these parameters; SetShaderPropertiesCopied
    // relies on them being ready.
    output.parameters->MakeReady();
    return program;
}

void GfxDeviceGL::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                       const uint8_t* const* paramsBuffer)
{
    // One GL program covers all stages on this device, so the vertex slot stands for the whole set
    // and the others are not read.
    GpuProgram* program = programs != nullptr ? programs[kGfxStageVertex] : nullptr;
    // No program, one of another type and an unsupported one end alike: program 0 is used, which
    // means fixed-function drawing.
    if (program == nullptr || program->GetProgramType() != kShaderGpuProgramGLLegacy || !program->IsSupported())
    {
        if (m_BoundProgramName != 0)
            UseProgram(0);
        m_Program = nullptr;
        m_ProgramParameters = nullptr;
        return;
    }
    m_Program = static_cast<GlslGpuProgramGL*>(program);
    m_ProgramParameters = params != nullptr ? params[kGfxStageVertex] : nullptr;
    // Uniform uploads go to the program in use, so it must be bound before ApplyValues.
    UseProgram(m_Program->GetProgramName());
    const uint8_t* stream = paramsBuffer != nullptr ? paramsBuffer[kGfxStageVertex] : nullptr;
    // ApplyValues returns the place where the texture bindings begin, and ApplyTextureBindings
    // goes on reading from there.
    if (m_ProgramParameters != nullptr && stream != nullptr)
        ApplyTextureBindings(
            m_Program->ApplyValues(*m_ProgramParameters, stream, GetLegacyFeaturesGL().filterUniformValues));
}

void GfxDeviceGL::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    // Without a program and its parameters there is nothing to override.
    if (m_Program == nullptr || m_ProgramParameters == nullptr)
        return;
    // The stream is local and must outlive both calls below, since the bindings are read out of
    // it.
    GpuProgramValueStream stream;
    // The parameters were made ready when the pass was set up.
    const_cast<GpuProgramParameters*>(m_ProgramParameters)->PrepareOverridingValues(properties, stream);
    // A renderer's own textures (a sprite's, a property block's) are bound
    // here too, over what the pass set.
    ApplyTextureBindings(
        m_Program->ApplyValues(*m_ProgramParameters, stream.data(), GetLegacyFeaturesGL().filterUniformValues));
}

bool GfxDeviceGL::IsShaderActive(int programType) const
{
    // These three types are reported as inactive even while a program is set.
    if (programType == 3 || programType == 4 || programType == 5)
        return false;
    return m_Program != nullptr;
}

void GfxDeviceGL::DestroyGpuProgram(GpuProgram* program)
{
    // GL may give the name of a deleted program to a new one, so the cached name becomes -1 and
    // the next UseProgram reaches GL. The pointers are cleared before the base frees the object.
    if (program != nullptr && program == m_Program)
    {
        m_Program = nullptr;
        m_ProgramParameters = nullptr;
        m_BoundProgramName = -1;
    }
    GfxDeviceStub::DestroyGpuProgram(program);
}

// Builds the device in the order its parts depend on: context, entry points, capabilities, then
// the object. Null means that one of the first two failed.
GfxDeviceGL* CreateGfxDeviceGL()
{
    SetMasterContextClassName(u"WindowGLClassName");
    if (CreateMasterGraphicsContext(kGfxLevelLegacyDesktop) == 0 || !GetMasterGraphicsContext().IsValid())
        return nullptr;
    SetActiveGraphicsContext(GetMasterGraphicsContext());
    // glewInit needs a current context, so this comes before the entry points are loaded.
    ActivateGraphicsContext(GetMasterGraphicsContext(), true, 0);
    std::string error;
    if (!LoadEntryPointsGL(&error))
    {
        printf_console("GL: %s\n", error.c_str());
        // No device exists yet whose destructor would release the context, so it is released here.
        DestroyMasterGraphicsContext();
        return nullptr;
    }
    // Has to come before construction, because ResetStateCache reads the seamless cube map
    // capability.
    FillGraphicsCapsGL(GetGraphicsCaps(), GetCurrentContextQueriesGL());
    SetupDebugOutputGL();
    // The object is created under the same memory label that GfxDeviceGLDeleter passes when it
    // frees the device.
    return QUELT_NEW_ALIGNED(GfxDeviceGL, kMemGfxDevice, 16)();
}

namespace
{
// Fits CreateGfxDeviceGL to the factory's signature; the request has no influence on the result.
GfxDevice* MakeGfxDeviceGLOfRequest(const GfxDeviceFactoryRequest&)
{
    return CreateGfxDeviceGL();
}
} // namespace

void GfxDeviceGLDeleter::operator()(GfxDeviceGL* device) const
{
    QUELT_DELETE(device, kMemGfxDevice);
}

void RegisterGfxDeviceFactoryGL()
{
    // This hands over just the function's address; the context is created when the factory is
    // called.
    SetGfxDeviceFactory(kGfxRendererOpenGL, &MakeGfxDeviceGLOfRequest);
}
