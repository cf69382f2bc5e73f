/*
 * Turns render-target set-ups into GL framebuffer objects and tracks which set-up is wanted and
 * which is bound. A set-up is reduced to a FramebufferKeyGLES and looked up in m_Cache; a miss
 * builds and stores a framebuffer. SetRenderTargets only records the pending set-up, and
 * BindPending later makes it current, with the discards, clears and mipmaps that the change calls
 * for. Destroying a surface first drops the cached framebuffers that use it, and queues the same
 * purge for other contexts. The back buffer has to be set up first, since it is what the state
 * falls back to.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ContextListGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureBlitterGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The value that DeleteFramebuffer leaves in a name; a cache entry holding it has nothing left to
// delete.
const GLuint kDeletedFramebufferName = GLuint(-1);

// The cast is unchecked: handles that reach this manager have to wrap a RenderSurfaceGLES or be
// null, and null stays null.
RenderSurfaceGLES* Surface(const RenderSurfaceHandle& handle)
{
    return static_cast<RenderSurfaceGLES*>(handle.object);
}

bool HasStorage(const RenderSurfaceGLES* surface)
{
    return surface != nullptr && !surface->IsPlaceholder();
}

int ColorCountOf(const GfxRenderTargetSetup& setup)
{
    const int count = std::clamp(int(setup.colorCount), 0, kMaxSupportedRenderTargets);
    // A set-up whose only colour surface is a stand-in draws depth alone.
    if (count == 1 && !HasStorage(Surface(setup.color[0])))
        return 0;
    return count;
}

bool HasDepthSurface(const GfxRenderTargetSetup& setup)
{
    return HasStorage(Surface(setup.depth));
}

// Gives 0 for a null surface, one without a texture and an ID that has no record, so callers can
// turn to the renderbuffer on a single test.
GLuint TextureNameOf(const RenderSurfaceGLES* surface)
{
    if (surface == nullptr || surface->textureID == kNoTextureID)
        return 0;
    const GLTextureRecord* record = FindTextureRecordGLES(surface->textureID);
    return record ? record->name : 0;
}

// Position counts as well as size: a rectangle that only moved is different, and the viewport and
// scissor have to be sent again.
bool SameSize(const RectT<int>& a, const RectT<int>& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Null is not zero-sized, so SetRenderTargets leaves a missing attachment missing and replaces
// only a surface with no area.
bool IsZeroSize(const RenderSurfaceGLES* surface)
{
    return surface != nullptr && (surface->width == 0 || surface->height == 0);
}

RectT<int> FullRectOf(const GfxRenderTargetSetup& setup)
{
    const RenderSurfaceGLES* surface = Surface(setup.color[0]);
    if (surface == nullptr)
        surface = Surface(setup.depth);
    return surface ? RectT<int>(0, 0, surface->width, surface->height) : RectT<int>();
}

bool InSetup(const GfxRenderTargetSetup& setup, const RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return false;
    if (Surface(setup.depth) == surface)
        return true;
    const int count = std::clamp(int(setup.colorCount), 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        if (Surface(setup.color[i]) == surface)
            return true;
    return false;
}

// A row outside the table gives false. Back-buffer surfaces carry row -1 and so never pass here,
// which is why Clear tests their backBuffer flag separately.
bool FormatHasStencil(const GLFunctionsGLES& gl, const RenderSurfaceGLES* surface)
{
    if (surface == nullptr || surface->formatRow < 0 || surface->formatRow >= kGLESFormatCount)
        return false;
    const uint32_t flags = gl.GetEnumMap().format[surface->formatRow].flags;
    return (flags & kFormatFlagDepth) && (flags & kFormatFlagStencil);
}
} // namespace

// Holds what tells two framebuffers apart: attachments, mip level and cube face. Load actions are
// left out, so set-ups that differ only in those share a framebuffer. A null colour slot keeps the
// key's defaults, and a face of -1 is stored as 0xFFFFFFFF, which differs from face 0.
FramebufferKeyGLES FramebufferKeyGLES::FromSetup(const GfxRenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    key.colorCount = uint32_t(ColorCountOf(setup));
    for (uint32_t i = 0; i < key.colorCount; ++i)
        if (const RenderSurfaceGLES* surface = Surface(setup.color[i]))
        {
            key.colorTextures[i] = surface->textureID;
            key.colorRenderbuffers[i] = surface->renderbuffer;
        }
    if (HasDepthSurface(setup))
    {
        const RenderSurfaceGLES* depth = Surface(setup.depth);
        key.hasDepth = 1;
        key.depthTexture = depth->textureID;
        key.depthRenderbuffer = depth->renderbuffer;
        key.depthStencilRenderbuffer = depth->stencilRenderbuffer;
    }
    key.mipLevel = uint32_t(setup.mipLevel);
    key.cubeFace = uint32_t(setup.cubemapFace);
    return key;
}

bool FramebufferKeyGLES::UsesTexture(TextureID texture) const
{
    // Slots filled by renderbuffers hold kNoTextureID, so without this test a surface that has no
    // texture would match all of them.
    if (texture == kNoTextureID)
        return false;
    if (hasDepth && depthTexture == texture)
        return true;
    for (uint32_t i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (colorTextures[i] == texture)
            return true;
    return false;
}

bool FramebufferKeyGLES::UsesRenderbuffer(GLuint renderbuffer) const
{
    // Zero means no renderbuffer and would match the slots filled by textures.
    if (renderbuffer == 0)
        return false;
    if (hasDepth && (depthRenderbuffer == renderbuffer || depthStencilRenderbuffer == renderbuffer))
        return true;
    for (uint32_t i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (colorRenderbuffers[i] == renderbuffer)
            return true;
    return false;
}

// A strict ordering over the fields that FromSetup fills. Colour slots past colorCount are
// skipped, and so are the depth fields when hasDepth is 0. A field added to the key has to be
// compared here too, or set-ups that differ only in it would be given the same framebuffer.
bool FramebufferKeyGLES::Less::operator()(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b) const
{
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    for (uint32_t i = 0; i < a.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        if (a.colorTextures[i] != b.colorTextures[i])
            return a.colorTextures[i] < b.colorTextures[i];
        if (a.colorRenderbuffers[i] != b.colorRenderbuffers[i])
            return a.colorRenderbuffers[i] < b.colorRenderbuffers[i];
    }
    if (a.hasDepth != b.hasDepth)
        return a.hasDepth < b.hasDepth;
    if (a.hasDepth)
    {
        if (a.depthRenderbuffer != b.depthRenderbuffer)
            return a.depthRenderbuffer < b.depthRenderbuffer;
        if (a.depthTexture != b.depthTexture)
            return a.depthTexture < b.depthTexture;
        if (a.depthStencilRenderbuffer != b.depthStencilRenderbuffer)
            return a.depthStencilRenderbuffer < b.depthStencilRenderbuffer;
    }
    if (a.mipLevel != b.mipLevel)
        return a.mipLevel < b.mipLevel;
    return a.cubeFace < b.cubeFace;
}

FramebufferManagerGLES::FramebufferManagerGLES(GLFunctionsGLES& gl, GfxDeviceGLES* device) : m_GL(gl), m_Device(device)
{
}

FramebufferManagerGLES::~FramebufferManagerGLES()
{
    // GL objects go with their context; ReleaseBlitter runs first where the
    // context is still current.
    QUELT_DELETE(m_Blitter, kMemGfxDevice);
}

// The cache.

GLuint FramebufferManagerGLES::GetFramebuffer(const GfxRenderTargetSetup& setup)
{
    const FramebufferKeyGLES key = FramebufferKeyGLES::FromSetup(setup);
    Cache::iterator found = m_Cache.find(key);
    if (found != m_Cache.end())
        return found->second;
    // Reached once per key: the name is stored whether or not the framebuffer is complete, and
    // later calls return it without touching GL.
    const GLuint framebuffer = CreateFramebuffer(setup);
    m_Cache.emplace(key, framebuffer);
    return framebuffer;
}

GLuint FramebufferManagerGLES::GetFramebufferForColor(RenderSurfaceGLES* surface)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(surface);
    setup.colorCount = 1;
    // The same face value as in the back-buffer set-up. If the surface is a cube map, the clamp in
    // CreateFramebuffer turns it into face 0.
    setup.cubemapFace = -1;
    return GetFramebuffer(setup);
}

GLuint FramebufferManagerGLES::GetFramebufferForDepth(RenderSurfaceGLES* surface)
{
    GfxRenderTargetSetup setup;
    setup.depth = RenderSurfaceHandle(surface);
    setup.cubemapFace = -1;
    return GetFramebuffer(setup);
}

// An existing entry is kept by emplace and a new one starts at 0; the returned reference lets the
// caller overwrite either.
GLuint& FramebufferManagerGLES::RegisterFramebuffer(const FramebufferKeyGLES& key)
{
    return m_Cache.emplace(key, 0).first->second;
}

// Attachments are made through the binding point, so the new framebuffer is bound while it is
// filled and the earlier binding is restored at the end. That lets GetFramebuffer be called in the
// middle of other work.
GLuint FramebufferManagerGLES::CreateFramebuffer(const GfxRenderTargetSetup& setup)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLenum target = m_GL.GetEnumMap().framebufferTarget[0];
    const GLuint framebuffer = m_GL.GenFramebuffer();
    const GLuint previous = m_GL.GetBoundFramebuffer(0);
    m_GL.BindFramebuffer(0, framebuffer);

    int level = setup.mipLevel;
    const int colorCount = ColorCountOf(setup);
    if (level != 0 && !caps.gl.hasRenderToMipLevels)
    {
        printf_console("Warning: Rendering to mipmap levels other than zero is not supported on this device\n");
        level = 0;
    }
    // The six cube face targets are consecutive enum values: face 3 gives
    // GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, the negative Y face, and -1 is clamped to 0, the
    // positive X face.
    auto textureTarget = [&](const RenderSurfaceGLES* surface)
    {
        return surface->dim == kTexDimCube
                   ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(int(setup.cubemapFace), 0, 5))
                   : GLenum(GL_TEXTURE_2D);
    };
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceGLES* surface = Surface(setup.color[i]);
        // The slot stays empty but the later ones keep their index, matching the GL_NONE that
        // SetDrawBuffersOf puts there.
        if (!HasStorage(surface))
            continue;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + GLenum(i);
        const GLuint texture = TextureNameOf(surface);
        // Surfaces without a format row, such as the back buffer's at -1, take the renderbuffer
        // branch even if they name a texture.
        if (texture != 0 && surface->formatRow >= 0)
        {
            // This extension entry renders with several samples into a single-sampled texture and
            // lets the driver resolve. It may be null, and the target passed is GL_TEXTURE_2D, so
            // cube maps take the plain call.
            if (surface->samples >= 2 && surface->dim != kTexDimCube && m_GL.glFramebufferTexture2DMultisample)
                m_GL.glFramebufferTexture2DMultisample(target, attachment, GL_TEXTURE_2D, texture, level,
                                                       surface->samples);
            else
                m_GL.glFramebufferTexture2D(target, attachment, textureTarget(surface), texture, level);
        }
        else
            m_GL.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, surface->renderbuffer);
    }

    if (HasDepthSurface(setup))
    {
        const RenderSurfaceGLES* depth = Surface(setup.depth);
        const bool stencil = caps.hasStencil && FormatHasStencil(m_GL, depth);
        const GLuint texture = TextureNameOf(depth);
        if (texture != 0)
        {
            m_GL.glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, textureTarget(depth), texture, 0);
            // A separate stencil renderbuffer wins; otherwise the depth texture is attached a
            // second time, as its format holds both. Without stencil or packed support the stencil
            // attachment is cleared.
            if (stencil && caps.gl.hasPackedDepthStencil)
            {
                if (depth->stencilRenderbuffer != 0)
                    m_GL.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                                   depth->stencilRenderbuffer);
                else
                    m_GL.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, textureTarget(depth), texture, 0);
            }
            else
                m_GL.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            m_GL.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            // Three outcomes: 0 detaches stencil when the format or device has none, a separate
            // stencil renderbuffer is used if there is one, and otherwise the depth renderbuffer
            // serves both attachments.
            const GLuint stencilBuffer = !stencil                          ? 0
                                         : depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer
                                                                           : depth->renderbuffer;
            m_GL.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilBuffer);
        }
    }

    // Draw buffers are part of a framebuffer object's own state, so setting them once at creation
    // is enough for all later binds.
    SetDrawBuffersOf(framebuffer, setup);
    LabelFramebuffer(framebuffer, setup);
    m_GL.BindFramebuffer(0, previous);
    return framebuffer;
}

void FramebufferManagerGLES::SetDrawBuffersOf(GLuint framebuffer, const GfxRenderTargetSetup& setup)
{
    const GLCaps& gl = GetGraphicsCaps().gl;
    if (!gl.hasDrawBuffers)
        return;
    const int count = ColorCountOf(setup);
    GLenum buffers[kMaxSupportedRenderTargets];
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* surface = Surface(setup.color[i]);
        const bool storage = HasStorage(surface) && (surface->textureID != kNoTextureID || surface->renderbuffer != 0);
        buffers[i] = storage ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GLenum(GL_NONE);
    }
    if (count > 0)
        m_GL.SetDrawBuffers(framebuffer, count, buffers);
    else if (gl.needsDrawBufferNone)
    {
        // A new framebuffer object draws to GL_COLOR_ATTACHMENT0 by default, which some GL
        // versions report as incomplete when only depth is attached.
        const GLenum none = GL_NONE;
        m_GL.SetDrawBuffers(framebuffer, 1, &none);
    }
}

// Names the framebuffer after its attachments, but only when all of them carry the same label.
// Colour and depth both called "Shadow" pass the name on; if one differs or is empty, no label is
// set.
void FramebufferManagerGLES::LabelFramebuffer(GLuint framebuffer, const GfxRenderTargetSetup& setup)
{
    if (!GetGraphicsCaps().gl.hasDebugLabel)
        return;
    std::string first;
    bool any = false, same = true;
    auto read = [&](const RenderSurfaceGLES* surface)
    {
        // Room for 128 characters and a terminator. The length starts at 0 and is clamped below,
        // so the string stays inside the buffer whatever comes back.
        char text[129] = {};
        GLsizei length = 0;
        if (const GLuint texture = TextureNameOf(surface))
            m_GL.GetObjectLabel(8, texture, 128, &length, text);
        else if (surface->renderbuffer != 0)
            m_GL.GetObjectLabel(9, surface->renderbuffer, 128, &length, text);
        const std::string label(text, size_t(std::clamp(length, GLsizei(0), GLsizei(128))));
        if (!any)
            first = label;
        else if (label != first)
            same = false;
        any = true;
    };
    const int count = ColorCountOf(setup);
    for (int i = 0; i < count; ++i)
        if (HasStorage(Surface(setup.color[i])))
            read(Surface(setup.color[i]));
    if (HasDepthSurface(setup))
        read(Surface(setup.depth));
    if (any && same && !first.empty())
        m_GL.SetObjectLabel(10, framebuffer, GLsizei(first.size()), first.c_str());
}

// Leaves the binding changed, so DeleteWhere restores it after the last entry. The key is a
// reference into the entry, which is why the erase has to come last.
void FramebufferManagerGLES::DeleteCachedFramebuffer(Cache::iterator entry)
{
    const FramebufferKeyGLES& key = entry->first;
    GLuint framebuffer = entry->second;
    // Registered framebuffers that this manager did not make (the window's)
    // are only forgotten.
    if (framebuffer != 0 && framebuffer != kDeletedFramebufferName && framebuffer != m_DefaultFramebuffer)
    {
        const GLenum target = m_GL.GetEnumMap().framebufferTarget[0];
        m_GL.BindFramebuffer(0, framebuffer);
        for (uint32_t i = 0; i < key.colorCount && i < kMaxSupportedRenderTargets; ++i)
            m_GL.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        if (key.hasDepth)
        {
            m_GL.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            m_GL.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        // State that still names this framebuffer moves to the default one. This has to come
        // before DeleteFramebuffer, which overwrites the local name and would make both
        // comparisons fail.
        if (m_PendingFramebuffer == framebuffer)
            m_PendingFramebuffer = m_DefaultFramebuffer;
        if (m_CurrentFramebuffer == framebuffer)
            m_CurrentFramebuffer = m_DefaultFramebuffer;
        m_GL.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
    }
    m_Cache.erase(entry);
}

// Deletes the entries whose key matches and tells whether the bound framebuffer was among them.
// The GL context that owns this cache has to be current.
template <class Match> bool FramebufferManagerGLES::DeleteWhere(Match&& match)
{
    const GLuint bound = m_GL.GetBoundFramebuffer(0);
    bool boundDeleted = false;
    for (Cache::iterator it = m_Cache.begin(); it != m_Cache.end();)
    {
        // Taken before the deletion, since erasing the entry ends the iterator to it.
        Cache::iterator next = std::next(it);
        if (match(it->first))
        {
            // Compared while the entry still exists; the result decides what is bound after the
            // loop.
            boundDeleted |= it->second == bound;
            DeleteCachedFramebuffer(it);
        }
        it = next;
    }
    // What was bound stays bound, unless it went.
    m_GL.BindFramebuffer(0, boundDeleted ? m_DefaultFramebuffer : bound);
    return boundDeleted;
}

void FramebufferManagerGLES::PurgeByTexture(TextureID texture)
{
    DeleteWhere([texture](const FramebufferKeyGLES& key) { return key.UsesTexture(texture); });
}

void FramebufferManagerGLES::PurgeByRenderbuffer(GLuint renderbuffer)
{
    DeleteWhere([renderbuffer](const FramebufferKeyGLES& key) { return key.UsesRenderbuffer(renderbuffer); });
}

// Framebuffer objects are not shared between contexts, so another context's manager can only note
// the names here and delete when its own context is current. Plain values are kept because the
// surface may be gone by then.
void FramebufferManagerGLES::RecordPurge(TextureID texture, GLuint renderbuffer, GLuint stencilRenderbuffer)
{
    if (texture != kNoTextureID)
        m_PurgeTextures.push_back(texture);
    for (GLuint name : {renderbuffer, stencilRenderbuffer})
        if (name != 0)
            m_PurgeRenderbuffers.push_back(name);
}

// To be called with this manager's context current, as it deletes GL framebuffers. The lists are
// emptied afterwards, so a second call does nothing until more is recorded.
void FramebufferManagerGLES::RunRecordedPurges()
{
    for (TextureID texture : m_PurgeTextures)
        PurgeByTexture(texture);
    for (GLuint renderbuffer : m_PurgeRenderbuffers)
        PurgeByRenderbuffer(renderbuffer);
    m_PurgeTextures.clear();
    m_PurgeRenderbuffers.clear();
}

// Takes the surface out of everything that refers to it before its GL objects go: other contexts'
// caches, this cache, then the pending and current set-ups. The structure itself is not freed.
void FramebufferManagerGLES::DestroySurface(RenderSurfaceGLES* surface, ContextListGLES* contexts)
{
    if (surface == nullptr)
        return;
    // Other managers are told first, while the surface still holds its names; the renderbuffer
    // names are zeroed at the end.
    if (contexts != nullptr)
        contexts->ForEach(
            [&](FramebufferManagerGLES& other)
            {
                if (&other != this)
                    other.RecordPurge(surface->textureID, surface->renderbuffer, surface->stencilRenderbuffer);
            });

    // A surface may lack any of the three names. The key's tests reject kNoTextureID and 0, so a
    // missing one matches nothing.
    DeleteWhere(
        [surface](const FramebufferKeyGLES& key)
        {
            return key.UsesTexture(surface->textureID) || key.UsesRenderbuffer(surface->renderbuffer) ||
                   key.UsesRenderbuffer(surface->stencilRenderbuffer);
        });

    // Both answers are taken before the switch below, because SetRenderTargets overwrites
    // m_Pending.
    const bool inPending = InSetup(m_Pending, surface);
    const bool inCurrent = InSetup(m_Current, surface);
    // If the surface is pending, the back buffer takes its place, and is bound at once if the
    // surface was current too. If it is only current, the pending set-up is bound now. Either way
    // neither set-up keeps a pointer to it.
    if (inPending)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        GfxRenderTargetSetup backBuffer = m_BackBuffer;
        SetRenderTargets(backBuffer);
        if (inCurrent)
            SelectSetup(kFramebufferSetupPending);
    }
    else if (inCurrent)
        SelectSetup(kFramebufferSetupPending);

    if (surface->textureID != kNoTextureID)
    {
        if (m_Device != nullptr)
            m_Device->DeleteTexture(surface->textureID);
        else
            DeleteTextureGLES(m_GL, surface->textureID);
    }
    // Zeroing each name after its deletion keeps a second call from deleting a name that GL may
    // have handed out again.
    for (GLuint* name : {&surface->renderbuffer, &surface->stencilRenderbuffer})
        if (*name != 0)
        {
            m_GL.glDeleteRenderbuffers(1, name);
            *name = 0;
        }
}

// Render-target state.

void FramebufferManagerGLES::BuildBackBufferSetup()
{
    // Starting from a fresh set-up drops load actions marked earlier. The handles point at this
    // manager's own members, so a change to those surfaces shows through each copy of the set-up.
    m_BackBuffer = GfxRenderTargetSetup();
    m_BackBuffer.color[0] = RenderSurfaceHandle(&m_BackBufferColor);
    m_BackBuffer.colorCount = 1;
    m_BackBuffer.depth = RenderSurfaceHandle(&m_BackBufferDepth);
    m_BackBuffer.mipLevel = 0;
    m_BackBuffer.cubemapFace = -1;
}

void FramebufferManagerGLES::SetupBackBuffer(RenderSurfaceGLES*& color, RenderSurfaceGLES*& depth,
                                             GLint defaultFramebuffer)
{
    for (RenderSurfaceGLES* surface : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        // The size outlives the reset because ResetWindowSize falls back on it when there is no
        // screen to ask.
        const int width = surface->width, height = surface->height;
        *surface = RenderSurfaceGLES();
        surface->width = width;
        surface->height = height;
        surface->samples = 1;
        surface->dim = kTexDim2D;
        surface->backBuffer = 1;
        surface->formatRow = -1;
    }
    m_BackBufferColor.colorSurface = 1;
    BuildBackBufferSetup();
    // Only -1 asks for a new framebuffer. Any other value is taken as an existing name, including
    // 0, the window's own framebuffer.
    const GLuint framebuffer = defaultFramebuffer == -1 ? CreateFramebuffer(m_BackBuffer) : GLuint(defaultFramebuffer);
    m_DefaultFramebuffer = framebuffer;
    // Assigned through the reference, so an entry left for the same key by an earlier set-up is
    // replaced.
    RegisterFramebuffer(FramebufferKeyGLES::FromSetup(m_BackBuffer)) = framebuffer;
    m_Pending = m_Current = m_BackBuffer;
    m_PendingFramebuffer = m_CurrentFramebuffer = framebuffer;
    // Has to run before FullRectOf below, which reads the sizes that it writes into the
    // back-buffer surfaces.
    ResetWindowSize();
    m_PendingViewport = m_PendingScissor = FullRectOf(m_BackBuffer);
    // The caller gets pointers to members: they live as long as this manager and are not the
    // caller's to delete.
    color = &m_BackBufferColor;
    depth = &m_BackBufferDepth;
}

// Copies the surfaces into the members that the back-buffer set-up points at, then finds or builds
// the framebuffer for them. The pending and current names stay as they were until the next
// SetRenderTargets.
void FramebufferManagerGLES::SetBackBufferSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth)
{
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    BuildBackBufferSetup();
    m_DefaultFramebuffer = GetFramebuffer(m_BackBuffer);
}

void FramebufferManagerGLES::RegisterDefaults()
{
    // Runs once per filling of the cache; ResetCache lowers the flag after emptying it.
    if (m_DefaultsRegistered)
        return;
    m_DefaultsRegistered = true;
    RegisterFramebuffer(FramebufferKeyGLES::FromSetup(m_BackBuffer)) = m_DefaultFramebuffer;
    if (m_DefaultFramebuffer != 0)
    {
        // The window's own surfaces, which name no GL object, are framebuffer 0.
        FramebufferKeyGLES window;
        window.colorCount = 1;
        window.hasDepth = 1;
        window.cubeFace = uint32_t(-1);
        // An existing entry is left alone by emplace: if the back-buffer set-up has this same key,
        // it goes on leading to m_DefaultFramebuffer and not to 0.
        m_Cache.emplace(window, 0);
    }
}

// Takes the size from the screen if it reports a positive one, else keeps the size already known,
// and only asks GL when either side of that is 0.
void FramebufferManagerGLES::ResetWindowSize()
{
    int width = m_BackBufferColor.width, height = m_BackBufferColor.height;
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr && screen->GetWidth() > 0 && screen->GetHeight() > 0)
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    else if (width == 0 || height == 0)
    {
        // No screen yet: the drawable's size, which the first viewport is.
        GLint viewport[4] = {};
        if (m_GL.glGetIntegerv)
            m_GL.glGetIntegerv(GL_VIEWPORT, viewport);
        // GL_VIEWPORT gives x, y, width and height in that order. Without the query entry all four
        // stay 0.
        width = viewport[2];
        height = viewport[3];
    }
    for (RenderSurfaceGLES* surface : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        surface->width = width;
        surface->height = height;
    }
    // Forgetting the applied rectangles makes the next ApplyViewportAndScissor send them again,
    // even if the numbers match what was sent before.
    m_AppliedViewport = m_AppliedScissor = RectT<int>();
}

// For when GL state may have been changed behind this manager: the next BindPending binds again
// and resends the viewport and scissor, where it would otherwise return early.
void FramebufferManagerGLES::ForgetBinding()
{
    m_Bound = false;
    m_AppliedViewport = m_AppliedScissor = RectT<int>();
}

// Records the set-up and finds its framebuffer, but leaves the bind to BindPending, so several
// changes in a row cost one bind. The viewport and scissor are reset to the full target, so a
// caller with its own rectangles sets them after this call.
GLuint FramebufferManagerGLES::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    RegisterDefaults();
    // Has to come before the switch: the marks belong to surfaces of m_Current, whose contents are
    // given up as the target is left.
    InvalidateMarkedSurfaces();
    m_Pending = setup;
    // A surface without area cannot be rendered to, so the back buffer's stands in. The
    // framebuffer is looked up after this, so its key describes the surfaces really used.
    if (IsZeroSize(Surface(m_Pending.color[0])))
        m_Pending.color[0] = RenderSurfaceHandle(&m_BackBufferColor);
    if (IsZeroSize(Surface(m_Pending.depth)))
        m_Pending.depth = RenderSurfaceHandle(&m_BackBufferDepth);
    m_Bound = false;
    m_PendingViewport = m_PendingScissor = FullRectOf(m_Pending);
    m_PendingFramebuffer = GetFramebuffer(m_Pending);
    return m_PendingFramebuffer;
}

// Sets one of the three kept set-ups again; a kind that is neither back buffer nor pending means
// the current one. With mark set, the load actions are changed in the kept set-up itself and so
// stay changed.
GLuint FramebufferManagerGLES::SetRenderTargetsWithActions(FramebufferSetupKindGLES which, bool mark)
{
    GfxRenderTargetSetup& chosen = which == kFramebufferSetupBackBuffer ? m_BackBuffer
                                   : which == kFramebufferSetupPending  ? m_Pending
                                                                        : m_Current;
    if (mark)
    {
        for (uint8_t& action : chosen.colorLoadAction)
            action = kSurfaceContentDiscardGLES;
        chosen.depthLoadAction = kSurfaceContentDiscardGLES;
        if (RenderSurfaceGLES* color = Surface(chosen.color[0]))
            color->ContentMarker() = kSurfaceContentDiscardGLES;
        if (RenderSurfaceGLES* depth = Surface(chosen.depth))
            depth->ContentMarker() = kSurfaceContentDiscardGLES;
    }
    // SetRenderTargets takes a reference and writes m_Pending while using it; the copy keeps its
    // input apart from that member.
    const GfxRenderTargetSetup copy = chosen;
    return SetRenderTargets(copy);
}

// Binds at once, without the discards, clears and mipmaps of BindPending. The framebuffer bound is
// the pending one whichever kind is given, so the chosen set-up has to be the one that
// SetRenderTargets saw last.
void FramebufferManagerGLES::SelectSetup(FramebufferSetupKindGLES which)
{
    m_Current = which == kFramebufferSetupBackBuffer ? m_BackBuffer
                : which == kFramebufferSetupPending  ? m_Pending
                                                     : m_Current;
    m_CurrentFramebuffer = m_PendingFramebuffer;
    m_GL.BindFramebuffer(0, m_CurrentFramebuffer);
    m_Bound = true;
    ApplyViewportAndScissor();
}

// Skips GL calls for rectangles that are already in force. That holds only while the applied ones
// mirror GL, so code that sets the viewport elsewhere needs ForgetBinding or ResetWindowSize
// afterwards.
void FramebufferManagerGLES::ApplyViewportAndScissor()
{
    if (!SameSize(m_PendingViewport, m_AppliedViewport))
    {
        m_GL.glViewport(m_PendingViewport.x, m_PendingViewport.y, m_PendingViewport.width, m_PendingViewport.height);
        m_AppliedViewport = m_PendingViewport;
    }
    if (!SameSize(m_PendingScissor, m_AppliedScissor))
    {
        m_GL.glScissor(m_PendingScissor.x, m_PendingScissor.y, m_PendingScissor.width, m_PendingScissor.height);
        m_AppliedScissor = m_PendingScissor;
    }
}

// Makes the pending set-up current, and returns at once if that was already done. What follows the
// bind depends on the surfaces that were current before.
void FramebufferManagerGLES::BindPending()
{
    if (m_Bound)
        return;
    const GLCaps& gl = GetGraphicsCaps().gl;
    // Of the set-up that was current, only its surfaces are needed.
    const int keptCount = std::clamp(int(m_Current.colorCount), 0, kMaxSupportedRenderTargets);
    // The pointers are collected now because the next assignment to m_Current overwrites the
    // handles.
    RenderSurfaceGLES* keptColors[kMaxSupportedRenderTargets];
    for (int i = 0; i < keptCount; ++i)
        keptColors[i] = Surface(m_Current.color[i]);
    const RenderSurfaceGLES* keptDepth = Surface(m_Current.depth);
    m_Current = m_Pending;
    m_CurrentFramebuffer = m_PendingFramebuffer;
    m_GL.BindFramebuffer(0, m_CurrentFramebuffer);
    ApplyViewportAndScissor();

    // Bit i stands for colour slot i of the earlier set-up: discards in slots 0 and 2 give 1 + 4 =
    // 5.
    uint32_t colorFlags = 0;
    for (int i = 0; i < keptCount; ++i)
        if (keptColors[i] != nullptr && keptColors[i]->loadAction == kSurfaceContentDiscardGLES)
            colorFlags |= 1u << i;
    const bool depthFlag = keptDepth != nullptr && keptDepth->loadAction == kSurfaceContentDiscardGLES;
    if (gl.adrenoFramebufferPath)
        InvalidateAttachments(colorFlags, depthFlag);
    // On tile-based GPUs a clear at the start of a pass spares loading old contents into tile
    // memory. It acts on the bound framebuffer and so has to follow the bind; of the colours, only
    // slot 0 can trigger it.
    if (gl.tiledFramebufferPath && ((colorFlags & 1) || depthFlag))
    {
        GLbitfield mask = 0;
        if (colorFlags & 1)
            mask |= GL_COLOR_BUFFER_BIT;
        if (depthFlag)
            mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        const float black[4] = {0, 0, 0, 1};
        m_GL.Clear(mask, black, 1.0f, 0);
    }
    for (int i = 0; i < keptCount; ++i)
    {
        RenderSurfaceGLES* surface = keptColors[i];
        if (surface == nullptr)
            continue;
        // The colour surface's mark is used up here, so that one discard request does not act
        // again at a later switch.
        surface->ContentMarker() = kSurfaceContentKeepGLES;
        // Both flags have to be set: a surface with only one of them fails the comparison and gets
        // no mipmaps here.
        const uint32_t mips = kSurfaceFlagGenerateMipsGLES | kSurfaceFlagAutoMipsGLES;
        const GLTextureRecord* record =
            (surface->flags & mips) == mips ? FindTextureRecordGLES(surface->textureID) : nullptr;
        if (record == nullptr || record->name == 0)
            continue;
        const GLenum target = surface->dim == kTexDimCube ? GLenum(GL_TEXTURE_CUBE_MAP) : GLenum(GL_TEXTURE_2D);
        // The direct entry leaves the texture binding alone. Otherwise the texture is bound for
        // the call, and the earlier one is put back with its own dimension.
        if (gl.hasDirectStateAccess && m_GL.glGenerateTextureMipmap)
            m_GL.glGenerateTextureMipmap(record->name);
        else
        {
            const GLuint before = m_GL.GetBoundTexture();
            const TextureDimension beforeDim = m_GL.GetBoundTextureDimension();
            m_GL.BindTexture(record->name, TextureDimension(surface->dim));
            m_GL.glGenerateMipmap(target);
            m_GL.BindTexture(before, beforeDim);
        }
    }
    m_Bound = true;
}

// Clears only the parts that were asked for and that the bound target really has. It binds the
// pending set-up first, so it can directly follow SetRenderTargets.
void FramebufferManagerGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    const GLCaps& gl = GetGraphicsCaps().gl;
    // Only a viewport over the whole target qualifies, since a smaller one suggests that the rest
    // still matters. The marks have to change before BindPending, which reads them.
    if (gl.tiledFramebufferPath && SameSize(m_PendingViewport, FullRectOf(m_Pending)))
    {
        // The clear replaces the contents: nothing to clear before it.
        if (RenderSurfaceGLES* surface = Surface(m_Current.color[0]))
            surface->ContentMarker() = kSurfaceContentKeepGLES;
        if (RenderSurfaceGLES* surface = Surface(m_Current.depth))
            surface->ContentMarker() = kSurfaceContentKeepGLES;
    }
    BindPending();
    // Read after BindPending, which has just replaced m_Current with the pending set-up.
    const RenderSurfaceGLES* colorSurface = Surface(m_Current.color[0]);
    const RenderSurfaceGLES* depthSurface = Surface(m_Current.depth);
    uint32_t clear = 0;
    if ((flags & kGfxClearColor) && HasStorage(colorSurface))
        clear |= kGfxClearColor;
    if ((flags & kGfxClearDepth) && HasStorage(depthSurface))
        clear |= kGfxClearDepth;
    // Back-buffer surfaces have no format row to look up, so their flag is accepted in its place.
    if ((flags & kGfxClearStencil) && HasStorage(depthSurface) &&
        (depthSurface->backBuffer || FormatHasStencil(m_GL, depthSurface)))
        clear |= kGfxClearStencil;
    // Reached for example when depth is asked for on a colour-only target; the bind above has
    // happened all the same.
    if (clear == 0)
        return;
    if (m_Device != nullptr)
    {
        m_Device->ClearBoundTarget(clear, color, depth, stencil);
        return;
    }
    GLbitfield mask = 0;
    if (clear & kGfxClearColor)
        mask |= GL_COLOR_BUFFER_BIT;
    if (clear & kGfxClearDepth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (clear & kGfxClearStencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    m_GL.Clear(mask, color, depth, stencil);
}

// Always remembered, but sent to GL only when the pending set-up is bound; before that, the
// rectangle waits for the bind. The next SetRenderTargets replaces it.
void FramebufferManagerGLES::SetViewport(const RectT<int>& rect)
{
    m_PendingViewport = rect;
    if (m_Bound && !SameSize(rect, m_AppliedViewport))
    {
        m_GL.glViewport(rect.x, rect.y, rect.width, rect.height);
        m_AppliedViewport = rect;
    }
}

// Follows the same rule as the viewport, with its own remembered and applied rectangles.
void FramebufferManagerGLES::SetScissor(const RectT<int>& rect)
{
    m_PendingScissor = rect;
    if (m_Bound && !SameSize(rect, m_AppliedScissor))
    {
        m_GL.glScissor(rect.x, rect.y, rect.width, rect.height);
        m_AppliedScissor = rect;
    }
}

// Leaves two marks on the surface. The invalidate mark is acted on by the next SetRenderTargets,
// and is set only if GL can invalidate and the surface is in m_Current. The content mark becomes
// discard on the tile-based GPU families tested below and keep elsewhere.
void FramebufferManagerGLES::MarkForDiscard(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    const GLCaps& gl = GetGraphicsCaps().gl;
    bool inUse = false;
    // The surface's kind decides where to look: colour surfaces in the colour slots, others only
    // as the depth surface.
    if (surface->colorSurface)
    {
        const int count = std::clamp(int(m_Current.colorCount), 0, kMaxSupportedRenderTargets);
        for (int i = 0; i < count; ++i)
            inUse |= Surface(m_Current.color[i]) == surface;
    }
    else
        inUse = Surface(m_Current.depth) == surface;
    surface->InvalidateMarker() = gl.hasInvalidateFramebuffer && inUse ? 1 : 0;
    const bool tiled = gl.isPowerVR || gl.isAdreno || gl.isMali || gl.isVivante;
    surface->ContentMarker() = tiled ? kSurfaceContentDiscardGLES : kSurfaceContentKeepGLES;
}

// Tells GL that the chosen attachments of the current framebuffer need not be kept. It does
// nothing if the capability or the entry is missing, or if nothing was chosen.
void FramebufferManagerGLES::InvalidateAttachments(uint32_t colorFlags, bool depth)
{
    if (!GetGraphicsCaps().gl.hasInvalidateFramebuffer || m_GL.glInvalidateFramebuffer == nullptr)
        return;
    // Room for each colour slot plus depth and stencil, the most that the code below can add.
    GLenum list[kMaxSupportedRenderTargets + 2];
    int count = 0;
    // GL wants attachment names for framebuffer objects but GL_COLOR, GL_DEPTH and GL_STENCIL for
    // framebuffer 0. With flags 5, three colours and depth, an object's list is attachments 0 and
    // 2, depth and stencil, a count of 4.
    if (m_CurrentFramebuffer != 0)
    {
        const int colors = std::clamp(int(m_Current.colorCount), 0, kMaxSupportedRenderTargets);
        for (int i = 0; i < colors; ++i)
            if (colorFlags & (1u << i))
                list[count++] = GL_COLOR_ATTACHMENT0 + GLenum(i);
        if (depth)
        {
            list[count++] = GL_DEPTH_ATTACHMENT;
            list[count++] = GL_STENCIL_ATTACHMENT;
        }
    }
    else
    {
        // The window has a single colour buffer to name, so only bit 0 is looked at.
        if (colorFlags & 1)
            list[count++] = GL_COLOR;
        if (depth)
        {
            list[count++] = GL_DEPTH;
            list[count++] = GL_STENCIL;
        }
    }
    if (count > 0)
        m_GL.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
}

// Gathers the marks left by MarkForDiscard on the current surfaces and clears them as it reads, so
// each works once. They are cleared even if InvalidateAttachments then returns early.
void FramebufferManagerGLES::InvalidateMarkedSurfaces()
{
    uint32_t colorFlags = 0;
    const int count = std::clamp(int(m_Current.colorCount), 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        if (RenderSurfaceGLES* surface = Surface(m_Current.color[i]))
        {
            if (surface->InvalidateMarker() == 1)
                colorFlags |= 1u << i;
            surface->InvalidateMarker() = 0;
        }
    bool depth = false;
    if (RenderSurfaceGLES* surface = Surface(m_Current.depth))
    {
        depth = surface->InvalidateMarker() == 1;
        surface->InvalidateMarker() = 0;
    }
    InvalidateAttachments(colorFlags, depth);
}

void FramebufferManagerGLES::ResetCache()
{
    // The entries are dropped without deleting their framebuffers, as those names died with the
    // lost context.
    m_Cache.clear();
    // The flag has to be lowered first, or RegisterDefaults would return at once and leave the
    // cache without the default entry.
    m_DefaultsRegistered = false;
    RegisterDefaults();
    // The render textures went with the context: the window is the target.
    m_Pending = m_Current = m_BackBuffer;
    m_PendingFramebuffer = m_CurrentFramebuffer = m_DefaultFramebuffer;
    m_Bound = false;
    // Its names belonged to the lost context: deleting them now could hit
    // the new context's objects.
    if (m_Blitter != nullptr)
        m_Blitter->Forget();
}

BlitterGLES& FramebufferManagerGLES::GetBlitter()
{
    // Allocated on first use. Create is called on each use and not only after the allocation,
    // because ReleaseBlitter and ResetCache keep the object while giving up what it holds in GL.
    if (m_Blitter == nullptr)
        m_Blitter = QUELT_NEW(BlitterGLES, kMemGfxDevice)();
    if (m_Device != nullptr)
        m_Blitter->Create(*m_Device, kBlitterOutputKeepAlpha, kBlitterConversionNone);
    return *m_Blitter;
}

// Needs the context current, as it gives up GL objects. The blitter object itself stays allocated
// until the destructor, and a call before the first use does nothing.
void FramebufferManagerGLES::ReleaseBlitter()
{
    if (m_Blitter != nullptr)
        m_Blitter->Release(m_GL);
}
