/*
 * Makes GL storage for render surfaces and attaches it to framebuffer objects. Creation gives a
 * surface either a texture image or a renderbuffer, and Bind later attaches whichever it finds,
 * looking for a texture first. The binder remembers the last set by pointer, which lets it skip a
 * repeated binding and tells it which surfaces are being left and need mips. Bound surfaces
 * therefore have to stay alive, and ForgetSurface has to run before one is destroyed. Resolves and
 * grabs borrow a second framebuffer and put the caller's bindings back afterwards.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/RenderTargetsGL.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/ReadPixelsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>

namespace
{
// The format arguments of glTexImage2D; a renderbuffer needs only the internal one.
struct RenderTextureFormatGL
{
    GLenum internal, external, type;
};
// A format without a case gives all zeros, and CreateColorSurfaceGL takes the zero internal format
// as failure; format 10 ends that way. The sRGB flag changes format 0 alone, the other formats
// ignore it.
RenderTextureFormatGL GetRenderTextureFormatGL(int format, bool sRGB)
{
    switch (format)
    {
    case 0:
        return {GLenum(sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA), GL_BGRA, GL_UNSIGNED_BYTE};
    case 2:
        return {GL_RGBA16F_ARB, GL_BGRA, GL_HALF_FLOAT};
    case 4:
        return {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case 5:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4};
    case 6:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1};
    case 8:
        return {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_10_10_10_2};
    case 11:
        return {GL_RGBA32F_ARB, GL_BGRA, GL_FLOAT};
    case 12:
        return {GL_RG32F, GL_RG, GL_FLOAT};
    case 13:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case 14:
        return {GL_R32F, GL_RED, GL_FLOAT};
    case 15:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case 16:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    default:
        return {0, 0, 0};
    }
}

// Compares surface pointers, not what they point to: a surface whose storage was made again in
// place still counts as the same, and only kRenderTargetForceBindGL gets its new names attached.
// Slots at or past count are not looked at.
bool SameSet(const RenderTargetSetGL& a, const RenderTargetSetGL& b)
{
    if (a.count != b.count || a.depth != b.depth || a.mip != b.mip || a.face != b.face)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (a.color[i] != b.color[i])
            return false;
    return true;
}
} // namespace

namespace
{
// A renderbuffer of the surface's size, multisampled with the sample count
// stepped down while the driver refuses it, single-sampled last.
bool MakeRenderbufferGL(RenderSurfaceGL& surface, GLenum internal, int maxSamples)
{
    // The renderbuffer stays bound on success, so a caller can query it straight away.
    glGenRenderbuffersEXT(1, &surface.renderbuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface.renderbuffer);
    // With 8 samples asked for and a maximum of 4 this tries 4, 3 and 2, then falls through to the
    // single-sampled call below. A request of 1 or 0 skips the loop. surface.samples keeps the
    // requested count whatever the driver took.
    for (int samples = std::min(surface.samples, maxSamples); samples >= 2; --samples)
    {
        // Errors stay queued in GL until read, so an old one, or the one from the previous
        // attempt, would otherwise be taken for a refusal of this attempt.
        DrainErrorsGL();
        glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, internal, surface.width, surface.height);
        if (glGetError() == GL_NO_ERROR)
            return true;
    }
    DrainErrorsGL();
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internal, surface.width, surface.height);
    if (glGetError() == GL_NO_ERROR)
        return true;
    // The name was generated before any storage call, so it has to be given back on failure; the
    // zero then tells Bind that there is nothing to attach.
    glDeleteRenderbuffersEXT(1, &surface.renderbuffer);
    surface.renderbuffer = 0;
    return false;
}

// The target for binding and for making mips. Uploads and attachments of a cube need one of its
// face targets instead.
GLenum ColorTarget(const RenderSurfaceGL& surface)
{
    return surface.dim == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// Keeps the draw and read framebuffer bindings across a step that changes
// them.
class KeepFramebufferBindingsGL
{
public:
    // Draw and read are saved apart because a blit needs them to differ, and GL_FRAMEBUFFER_EXT
    // would set both to one name on the way back. These enums belong to the framebuffer blit
    // extension, so the callers check hasFramebufferBlit before making one of these.
    KeepFramebufferBindingsGL()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &m_Draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &m_Read);
    }
    // Runs at the end of the enclosing scope. A binding that is meant to last has to be made after
    // that scope closes, or it is undone here.
    ~KeepFramebufferBindingsGL()
    {
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, GLuint(m_Draw));
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(m_Read));
    }

private:
    GLint m_Draw = 0, m_Read = 0;
};
} // namespace

bool CreateColorSurfaceGL(RenderSurfaceGL& surface, int maxSamples)
{
    // An old name is overwritten, not deleted, so existing storage has to go through
    // DestroyRenderSurfaceStorageGL before this is called for the surface again.
    surface.renderbuffer = 0;
    if (IsDepthRenderTextureFormat(surface.format))
    {
        // The colour half of a depth-only render texture: storage only where
        // the driver wants a colour buffer beside the depth.
        if (!GetLegacyFeaturesGL().depthOnlyNeedsColorBuffer)
            return true;
        // Works on a copy so that the surface keeps its own sample count; only the renderbuffer
        // name is carried back.
        RenderSurfaceGL single = surface;
        single.samples = 1;
        const bool made = MakeRenderbufferGL(single, GL_RGBA8, 1);
        surface.renderbuffer = single.renderbuffer;
        return made;
    }
    // The bit tested here has the value of kSurfaceFlagSRGBGL.
    const RenderTextureFormatGL format = GetRenderTextureFormatGL(surface.format, (surface.flags & 4) != 0);
    if (format.internal == 0)
        return false;
    if (surface.textureID != 0)
    {
        // The record is created when the ID has none yet, so the ID alone decides between texture
        // and renderbuffer. Texture storage ignores the sample count.
        TextureRecordGL& record = GetOrCreateTextureRecordGL(surface.textureID, surface.dim == 4 ? 4 : 2);
        const GLenum target = ColorTarget(surface);
        DrainErrorsGL();
        glBindTexture(target, record.name);
        // A cube needs all six faces at the same size and format to be complete. The face targets
        // are consecutive enum values, so adding 0 to 5 to the first reaches each one. The null
        // data pointer allocates without uploading.
        for (int face = 0; face < (surface.dim == 4 ? 6 : 1); ++face)
            glTexImage2D(surface.dim == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D, 0,
                         GLint(format.internal), surface.width, surface.height, 0, format.external, format.type,
                         nullptr);
        // Allocates the smaller levels as well, so the chain is whole before the first rendering;
        // Bind refreshes it each time the surface is left with both mip flags set.
        if (surface.flags & kSurfaceFlagAutoMipsGL)
            glGenerateMipmapEXT(target);
        // One check covers the whole sequence, since the error queue was emptied just before it.
        return glGetError() == GL_NO_ERROR;
    }
    return MakeRenderbufferGL(surface, format.internal, maxSamples);
}

bool CreateDepthSurfaceGL(RenderSurfaceGL& surface, int maxSamples)
{
    surface.renderbuffer = 0;
    // These defaults also serve format 2 on a device without packed depth-stencil, which then gets
    // 24-bit depth and no stencil, and format 0 when the surface has a texture.
    GLenum internal = GL_DEPTH_COMPONENT24, external = GL_DEPTH_COMPONENT, type = GL_UNSIGNED_INT;
    if (surface.format == 1)
    {
        internal = GL_DEPTH_COMPONENT16;
        type = GL_UNSIGNED_SHORT;
    }
    else if (surface.format == 2 && GetGraphicsCaps().hasPackedDepthStencil)
    {
        internal = GL_DEPTH24_STENCIL8_EXT;
        external = GL_DEPTH_STENCIL_EXT;
        type = GL_UNSIGNED_INT_24_8_EXT;
    }
    if (surface.textureID != 0)
    {
        TextureRecordGL& record = GetOrCreateTextureRecordGL(surface.textureID, 2);
        DrainErrorsGL();
        glBindTexture(GL_TEXTURE_2D, record.name);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), surface.width, surface.height, 0, external, type, nullptr);
        // GL's default minifying filter reads mips, and a texture with only level 0 would count as
        // incomplete under it.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (surface.flags & kSurfaceFlagShadowCompareGL)
        {
            // Sampling then returns the outcome of comparing the lookup's third coordinate with
            // the stored depth, not the depth itself. With GL_LEQUAL, a coordinate of 0.4 against
            // a stored 0.5 passes.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        return glGetError() == GL_NO_ERROR;
    }
    // No depth was asked for, so having no storage is a success; Bind later attaches renderbuffer
    // 0, which means none.
    if (surface.format == 0)
        return true;
    return MakeRenderbufferGL(surface, internal, maxSamples);
}

// Knows nothing of the binder: a surface that may be bound goes through ForgetSurface first. The
// renderbuffer name is zeroed, so a second call does not delete it again, while textureID is left
// as it was.
void DestroyRenderSurfaceStorageGL(RenderSurfaceGL& surface)
{
    if (surface.textureID != 0)
        DeleteTextureRecordGL(surface.textureID);
    if (surface.renderbuffer != 0)
        glDeleteRenderbuffersEXT(1, &surface.renderbuffer);
    surface.renderbuffer = 0;
}

// Zeroing the names makes a second call harmless: when this has run before the context goes away,
// the destructor's call finds nothing to delete and issues no GL call.
void RenderTargetBinderGL::ReleaseFramebuffers()
{
    if (m_Framebuffer != 0)
        glDeleteFramebuffersEXT(1, &m_Framebuffer);
    if (m_SecondFramebuffer != 0)
        glDeleteFramebuffersEXT(1, &m_SecondFramebuffer);
    m_Framebuffer = m_SecondFramebuffer = 0;
    // m_Current still holds its old pointers, which may dangle by now. This flag is what keeps
    // Bind and ForgetSurface from using them.
    m_HasCurrent = false;
    m_AttachedColors = 0;
}

// Works in order: skip if nothing changed, bind and attach the new set, make mips for the surfaces
// just left, then remember the set. set.count may be at most 8, the size of the colour and draw
// buffer arrays.
bool RenderTargetBinderGL::Bind(const RenderTargetSetGL& set, uint32_t flags, unsigned mainFramebuffer)
{
    if (m_Framebuffer == 0)
        glGenFramebuffersEXT(1, &m_Framebuffer);
    if ((flags & kRenderTargetForceBindGL) == 0 && m_HasCurrent && SameSet(set, m_Current))
        return false;
    // The first colour alone decides: if it is the back buffer, the main framebuffer is bound as
    // it stands and nothing is attached to it. m_AttachedColors is left alone there, because the
    // render-target framebuffer still holds its old attachments.
    if (set.count > 0 && set.color[0] != nullptr && set.color[0]->backBuffer)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mainFramebuffer);
    else
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_Framebuffer);
        // Empties the slots the last set used. Going from three colours to one would otherwise
        // leave slots 1 and 2 attached, and leftovers of another size make an EXT framebuffer
        // incomplete. Attaching renderbuffer 0 detaches a texture too.
        for (int i = 0; i < m_AttachedColors; ++i)
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_RENDERBUFFER_EXT, 0);
        GLenum buffers[8];
        for (int i = 0; i < set.count; ++i)
        {
            const RenderSurfaceGL* surface = set.color[i];
            const GLenum attachment = GL_COLOR_ATTACHMENT0_EXT + i;
            buffers[i] = attachment;
            // The texture wins over a renderbuffer when a surface has both.
            const TextureRecordGL* record = surface ? FindTextureRecordGL(surface->textureID) : nullptr;
            if (record != nullptr && record->name != 0)
            {
                // The clamp keeps the face within the cube's six targets: face 7 becomes 5 and -1
                // becomes 0. A 2D surface ignores the face.
                const GLenum target =
                    surface->dim == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(set.face, 0, 5) : GL_TEXTURE_2D;
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, target, record->name, set.mip);
            }
            else if (surface != nullptr && surface->renderbuffer != 0)
                glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT,
                                             surface->renderbuffer);
            else
            {
                glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, 0);
                // An empty slot keeps its place in the list, so the shader outputs after it still
                // go to their own attachments.
                buffers[i] = GL_NONE;
            }
        }
        m_AttachedColors = set.count;
        // With maxMRTs below 2, glDrawBuffersARB is not called and only the first colour of a
        // larger set is drawn to.
        if (set.count == 1 || GetGraphicsCaps().maxMRTs < 2)
            glDrawBuffer(set.count > 0 ? buffers[0] : GL_NONE);
        else if (set.count > 1)
            glDrawBuffersARB(set.count, buffers);
        const RenderSurfaceGL* first = set.count > 0 ? set.color[0] : nullptr;
        const bool readable = first != nullptr && (first->textureID != 0 || first->renderbuffer != 0);
        // A read buffer that names an empty attachment makes an EXT framebuffer incomplete, so a
        // set without colour storage reads from none.
        glReadBuffer(readable ? GL_COLOR_ATTACHMENT0_EXT : GL_NONE);
        // Depth (and stencil, for the packed format).
        const RenderSurfaceGL* depth = set.depth;
        const TextureRecordGL* depthRecord = depth ? FindTextureRecordGL(depth->textureID) : nullptr;
        const bool packed = depth != nullptr && depth->format == 2 && GetGraphicsCaps().hasPackedDepthStencil;
        // Stencil is detached first because only a packed depth surface attaches it again below.
        // Otherwise the stencil of the previous set would stay behind under a depth surface that
        // has none.
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
        if (depthRecord != nullptr && depthRecord->name != 0)
        {
            // Level 0 whatever set.mip says, as depth textures are created with that level only.
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthRecord->name, 0);
            if (packed)
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                          depthRecord->name, 0);
        }
        else
        {
            // Zero for a missing depth surface or one without storage, which detaches the previous
            // depth.
            const GLuint renderbuffer = depth != nullptr ? depth->renderbuffer : 0;
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                         renderbuffer);
            if (packed)
                glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                             renderbuffer);
        }
    }
    // Render textures left by this binding get their mips now.
    if (m_HasCurrent)
        for (int i = 0; i < m_Current.count; ++i)
        {
            // Runs after the new framebuffer is bound, so the texture is normally no longer
            // attached for drawing while its mips are made. Both flags are required; one of them
            // alone makes none.
            RenderSurfaceGL* old = m_Current.color[i];
            if (old == nullptr || (old->flags & (kSurfaceFlagAutoMipsGL | kSurfaceFlagMipMapGL)) !=
                                      (kSurfaceFlagAutoMipsGL | kSurfaceFlagMipMapGL))
                continue;
            // A surface that is also in the new set is still being rendered to, so its mips wait.
            // This is also why a forced binding of the same set makes none.
            if (std::find(set.color, set.color + set.count, old) != set.color + set.count)
                continue;
            if (const TextureRecordGL* record = FindTextureRecordGL(old->textureID))
            {
                const GLenum target = old->dim == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
                glBindTexture(target, record->name);
                // The texture binding on the active unit has changed behind the caller's cache;
                // the rising count is how the caller can tell.
                ++m_TextureBinds;
                glGenerateMipmapEXT(target);
            }
        }
    m_Current = set;
    m_HasCurrent = true;
    return true;
}

bool RenderTargetBinderGL::ForgetSurface(const RenderSurfaceGL* surface, RenderSurfaceGL* backColor,
                                         RenderSurfaceGL* backDepth, unsigned mainFramebuffer)
{
    if (!m_HasCurrent || surface == nullptr)
        return false;
    bool bound = false;
    // The doomed surface is taken out of m_Current before Bind runs, since Bind goes through the
    // old colours to make mips and would otherwise touch it.
    if (m_Current.depth == surface)
    {
        m_Current.depth = backDepth;
        bound = true;
    }
    for (int i = 0; i < m_Current.count; ++i)
        if (m_Current.color[i] == surface)
        {
            m_Current.color[i] = backColor;
            bound = true;
        }
    if (!bound)
        return false;
    ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    RenderTargetSetGL back;
    back.color[0] = backColor;
    back.depth = backDepth;
    back.count = 1;
    // Force is needed: after the replacement above, a set of one colour can already equal the back
    // buffer set, and an unforced Bind would return early with the old framebuffer still bound in
    // GL.
    Bind(back, kRenderTargetForceBindGL, mainFramebuffer);
    return true;
}

// Made on first use and kept until ReleaseFramebuffers. Its users detach what they attached, so it
// does not hold on to a texture between calls.
unsigned RenderTargetBinderGL::GetSecondFramebuffer()
{
    if (m_SecondFramebuffer == 0)
        glGenFramebuffersEXT(1, &m_SecondFramebuffer);
    return m_SecondFramebuffer;
}

bool RenderTargetBinderGL::ResolveColor(const RenderSurfaceGL* source, const RenderSurfaceGL* destination,
                                        unsigned mainFramebuffer)
{
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return false;
    }
    const int dimension = destination->dim == 4 ? 4 : 2;
    const TextureRecordGL* record =
        destination->textureID != 0 ? &GetOrCreateTextureRecordGL(destination->textureID, dimension) : nullptr;
    if (source->renderbuffer == 0 || record == nullptr || record->name == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return false;
    }
    // Fails without a warning, as the device cannot blit at all.
    if (!GetLegacyFeaturesGL().hasFramebufferBlit)
        return false;
    if (m_Framebuffer == 0)
        glGenFramebuffersEXT(1, &m_Framebuffer);
    const GLuint second = GetSecondFramebuffer();
    {
        // The inner scope ends before the rebinding below, so the saved bindings come back first
        // and cannot overwrite what Bind sets up.
        KeepFramebufferBindingsGL keep;
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_Framebuffer);
        glFramebufferRenderbufferEXT(GL_READ_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                     source->renderbuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, second);
        glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, record->name, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        // GL requires equal rectangle sizes when the source is multisampled, so source and
        // destination have to match in size.
        glBlitFramebufferEXT(0, 0, source->width, source->height, 0, 0, destination->width, destination->height,
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    }
    // The render-target framebuffer held the source as colour 0: the bound
    // set gets its attachments back.
    if (m_HasCurrent && !(m_Current.count > 0 && m_Current.color[0] != nullptr && m_Current.color[0]->backBuffer))
    {
        // A copy, because Bind writes m_Current while it still has its argument by reference. With
        // the main framebuffer bound this step is not needed: the restored bindings are enough.
        const RenderTargetSetGL current = m_Current;
        Bind(current, kRenderTargetForceBindGL, mainFramebuffer);
    }
    return true;
}

bool RenderTargetBinderGL::ResolveDepth(const RenderSurfaceGL* color, const RenderSurfaceGL* depth, bool sRGBWriteOn)
{
    if (depth == nullptr)
        return false;
    const TextureRecordGL* record = FindTextureRecordGL(depth->textureID);
    if (record == nullptr || record->name == 0)
        return false;
    if (m_Framebuffer == 0)
        glGenFramebuffersEXT(1, &m_Framebuffer);
    const GLuint second = GetSecondFramebuffer();
    if (!GetLegacyFeaturesGL().hasFramebufferBlit)
    {
        // Without blits the depth is copied straight from the bound framebuffer into the texture's
        // level 0.
        glBindTexture(GL_TEXTURE_2D, record->name);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, depth->width, depth->height);
        return true;
    }
    KeepFramebufferBindingsGL keep;
    GLint source = 0;
    // Taken before the second framebuffer is bound, as this is the framebuffer whose depth is
    // wanted.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &source);
    // Both bindings on the second framebuffer: its draw and read buffers
    // are set, nobody else's.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, second);
    // A colour renderbuffer keeps the framebuffer complete where the driver
    // wants colour; a multisampled one would make it incomplete instead.
    bool colorBuffer = color != nullptr && color->renderbuffer != 0 && color->textureID == 0;
    if (colorBuffer)
    {
        GLint samples = 0;
        // GL answers the query for the bound renderbuffer only. Single-sampled storage reports 0,
        // hence the test for at most 1.
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, color->renderbuffer);
        glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &samples);
        colorBuffer = samples <= 1;
    }
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                 colorBuffer ? color->renderbuffer : 0);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, record->name, 0);
    // Only depth is written, and a draw or read buffer naming an empty colour slot would make the
    // framebuffer incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    if (complete)
    {
        const bool srgbOff = sRGBWriteOn && GetGraphicsCaps().gl.srgbWriteFollowsTargets;
        if (srgbOff)
            glDisable(GL_FRAMEBUFFER_SRGB_EXT);
        // Only the read side moves back to the source; the draw side stays on the second
        // framebuffer that was just checked. Depth can be blitted with GL_NEAREST only.
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(source));
        glBlitFramebufferEXT(0, 0, depth->width, depth->height, 0, 0, depth->width, depth->height, GL_DEPTH_BUFFER_BIT,
                             GL_NEAREST);
        if (srgbOff)
            glEnable(GL_FRAMEBUFFER_SRGB_EXT);
    }
    else
        printf_console("GL: depth resolve framebuffer is incomplete\n");
    // The read side still points at the source, so both are set to the second framebuffer again
    // before detaching. The caller's bindings return when keep goes out of scope.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, second);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
    return complete;
}

bool RenderTargetBinderGL::Grab(const RenderSurfaceGL* destination, int x, int y, int width, int height,
                                unsigned mainFramebuffer)
{
    if (destination == nullptr || width <= 0 || height <= 0)
        return false;
    const TextureRecordGL* record = FindTextureRecordGL(destination->textureID);
    if (record == nullptr || record->name == 0)
        return false;
    const GLuint second = GetSecondFramebuffer();
    GLint bound = 0;
    // This query gives the draw binding, which is the framebuffer the caller is rendering to.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    const RenderSurfaceGL* first = m_HasCurrent && m_Current.count > 0 ? m_Current.color[0] : nullptr;
    // GL refuses glCopyTexSubImage2D from a multisampled framebuffer, so such a target has to take
    // the blit, which also resolves the samples.
    const bool multisampled = first != nullptr && !first->backBuffer && first->samples > 1;
    // Zero stands for the window's own framebuffer, which the plain copy below can read.
    const bool offscreenMain = mainFramebuffer != 0 && GLuint(bound) == mainFramebuffer;
    if (GetLegacyFeaturesGL().hasFramebufferBlit && (offscreenMain || multisampled))
    {
        KeepFramebufferBindingsGL keep;
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(bound));
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, second);
        glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, record->name, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glBlitFramebufferEXT(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        return true;
    }
    glBindTexture(GL_TEXTURE_2D, record->name);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    return true;
}
