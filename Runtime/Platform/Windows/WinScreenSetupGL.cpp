// The OpenGL downscale framebuffer: full screen below the monitor's size
// renders into it, and the OpenGL device scales its image into the view
// rectangle of the window that covers the monitor when it presents.
//
// Framebuffer objects belong to the context that made them, and every
// switch gives the window a new context: the framebuffer is built once the
// window's new context is current, and deleted (in the context that made it)
// before the next switch replaces that context. Its attachments live in the
// contexts' shared objects.
#include "Runtime/Platform/Windows/ScreenManagerWin.h"

#include "Compat/WGL/WGL.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/Objects/ActiveColorSpace.h"

#include <GL/glcorearb.h>

#include <algorithm>

namespace
{
// The GL functions used in this file. A new entry needs three changes: the field, its Load call
// and its place in the list that EntryPoints checks for null.
struct DownscaleEntryPoints
{
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
    PFNGLGENTEXTURESPROC genTextures;
    PFNGLBINDTEXTUREPROC bindTexture;
    PFNGLTEXPARAMETERIPROC texParameteri;
    PFNGLTEXIMAGE2DPROC texImage2D;
    PFNGLDELETETEXTURESPROC deleteTextures;
    PFNGLGETINTEGERVPROC getIntegerv;
};

// The pointer type is deduced from the field, so the cast cannot differ from the declaration.
template <typename T> void Load(T& entry, const char* name)
{
    entry = reinterpret_cast<T>(wglGetProcAddress(name));
}

// Null without a current context or when one is missing.
const DownscaleEntryPoints* EntryPoints()
{
    if (wglGetCurrentContext() == nullptr)
        return nullptr;
    // One shared table, filled again on every call, because wglGetProcAddress answers for the
    // context that is current at that moment. Callers should fetch it anew rather than keep the
    // pointer across a context switch.
    static DownscaleEntryPoints gl;
    Load(gl.genRenderbuffers, "glGenRenderbuffers");
    Load(gl.bindRenderbuffer, "glBindRenderbuffer");
    Load(gl.renderbufferStorage, "glRenderbufferStorage");
    Load(gl.renderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    Load(gl.deleteRenderbuffers, "glDeleteRenderbuffers");
    Load(gl.genFramebuffers, "glGenFramebuffers");
    Load(gl.bindFramebuffer, "glBindFramebuffer");
    Load(gl.framebufferRenderbuffer, "glFramebufferRenderbuffer");
    Load(gl.framebufferTexture2D, "glFramebufferTexture2D");
    Load(gl.deleteFramebuffers, "glDeleteFramebuffers");
    Load(gl.checkFramebufferStatus, "glCheckFramebufferStatus");
    Load(gl.genTextures, "glGenTextures");
    Load(gl.bindTexture, "glBindTexture");
    Load(gl.texParameteri, "glTexParameteri");
    Load(gl.texImage2D, "glTexImage2D");
    Load(gl.deleteTextures, "glDeleteTextures");
    Load(gl.getIntegerv, "glGetIntegerv");
    const void* all[] = {(void*)gl.genRenderbuffers,
                         (void*)gl.bindRenderbuffer,
                         (void*)gl.renderbufferStorage,
                         (void*)gl.renderbufferStorageMultisample,
                         (void*)gl.deleteRenderbuffers,
                         (void*)gl.genFramebuffers,
                         (void*)gl.bindFramebuffer,
                         (void*)gl.framebufferRenderbuffer,
                         (void*)gl.framebufferTexture2D,
                         (void*)gl.deleteFramebuffers,
                         (void*)gl.checkFramebufferStatus,
                         (void*)gl.genTextures,
                         (void*)gl.bindTexture,
                         (void*)gl.texParameteri,
                         (void*)gl.texImage2D,
                         (void*)gl.deleteTextures,
                         (void*)gl.getIntegerv};
    for (const void* entry : all)
        if (entry == nullptr)
            return nullptr;
    return &gl;
}

// Indexed by an attachment's kind: 0 is plain colour, 1 is sRGB colour, 2 is depth.
const GLenum kInternalFormats[3] = {GL_RGBA8, GL_SRGB8_ALPHA8, GL_DEPTH_COMPONENT24};

// The device takes the new back buffer when its context is made current
// again.
void ReactivateWindowContext()
{
    // Does nothing until there is a device with a valid active context, so it may be called early
    // in start-up or late in shutdown.
    if (IsGfxDeviceCreated() && GetActiveGraphicsContext().IsValid())
        ActivateGraphicsContext(GetActiveGraphicsContext(), false, kGLContextNoContextSwitch);
}
} // namespace

WinScreenSetup::DownscaleAttachment WinScreenSetup::CreateDownscaleAttachment(int kind, int width, int height,
                                                                              int samples)
{
    // Without entry points the attachment goes back with its kind set and its name 0, which the
    // delete code skips.
    DownscaleAttachment attachment;
    attachment.kind = kind;
    const DownscaleEntryPoints* gl = EntryPoints();
    if (gl == nullptr)
        return attachment;
    // A kind outside 0 to 2 is given the plain colour format, so the table is never read out of
    // bounds.
    const GLenum format = kInternalFormats[kind >= 0 && kind < 3 ? kind : 0];
    // Depth is a renderbuffer at any sample count and always single-sampled. Colour becomes a
    // renderbuffer only when multisampled; otherwise it is a texture.
    if (samples > 1 || kind == 2)
    {
        attachment.renderbuffer = true;
        gl->genRenderbuffers(1, &attachment.name);
        gl->bindRenderbuffer(GL_RENDERBUFFER, attachment.name);
        if (kind == 2)
            gl->renderbufferStorage(GL_RENDERBUFFER, format, width, height);
        else
            gl->renderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        gl->bindRenderbuffer(GL_RENDERBUFFER, 0);
        return attachment;
    }
    // The texture binding found here is put back at the end, so the active unit looks unchanged to
    // the device. The renderbuffer path above leaves 0 bound instead.
    GLint previous = 0;
    gl->getIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gl->genTextures(1, &attachment.name);
    gl->bindTexture(GL_TEXTURE_2D, attachment.name);
    // Only level 0 is ever given storage; limiting the range to it makes the texture complete
    // without mipmaps.
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The null pointer allocates storage without contents, so the image is undefined until
    // something renders into it.
    gl->texImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->bindTexture(GL_TEXTURE_2D, GLuint(previous));
    return attachment;
}

void WinScreenSetup::CreateDownscaleFramebuffer(int width, int height)
{
    // Only records what is wanted; the GL objects wait for BuildDownscaleFramebuffer. The old
    // framebuffer goes first, since destroying it resets the whole record, including the active
    // flag set at the end here.
    DestroyDownscaleFramebuffer();
    // Single-sampled: a multisampled colour attachment would need a
    // multisampled depth one as well.
    m_Downscale.resolve = false;
    // A size of zero or less becomes 1, so the attachments always have an area.
    m_Downscale.width = std::max(width, 1);
    m_Downscale.height = std::max(height, 1);
    m_Downscale.depth = {0, true, 2};
    // The name stays 0 and only the kind matters until the build: in linear colour space it
    // selects the sRGB format.
    m_Downscale.color = {0, false, GetActiveColorSpace() == kLinearColorSpace ? 1 : 0};
    m_Downscale.active = true;
}

bool WinScreenSetup::BuildDownscaleFramebuffer()
{
    if (!m_Downscale.active)
        return false;
    // May be called repeatedly: once a framebuffer exists the answer is true and nothing is made
    // again. Without entry points the request stays active, so a later call can still build it.
    const DownscaleEntryPoints* gl = EntryPoints();
    if (gl == nullptr || m_Downscale.framebuffer != 0)
        return m_Downscale.framebuffer != 0;
    const int width = m_Downscale.width, height = m_Downscale.height;
    m_Downscale.depth = CreateDownscaleAttachment(2, width, height, 1);
    // The kind is passed by value before the assignment replaces the attachment, so the recorded
    // choice of colour format survives.
    m_Downscale.color = CreateDownscaleAttachment(m_Downscale.color.kind, width, height, 1);
    gl->genFramebuffers(1, &m_Downscale.framebuffer);
    gl->bindFramebuffer(GL_FRAMEBUFFER, m_Downscale.framebuffer);
    if (m_Downscale.color.renderbuffer)
        gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Downscale.color.name);
    else
        gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Downscale.color.name, 0);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Downscale.depth.name);
    const bool complete = gl->checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl->bindFramebuffer(GL_FRAMEBUFFER, 0);
    // Has to be set before the completeness check is acted on: the destroy call below deletes the
    // framebuffer name only if this matches the current context.
    m_Downscale.context = wglGetCurrentContext();
    if (!complete)
    {
        // The window's own back buffer, at the render size, is what is left.
        DestroyDownscaleFramebuffer();
        return false;
    }
    // The new target is published first, because the device picks it up when its context is
    // activated again.
    PublishDownscaleFramebuffer();
    ReactivateWindowContext();
    return true;
}

void WinScreenSetup::PublishDownscaleFramebuffer()
{
    // Stays at its defaults when no framebuffer is built, which hands the device an empty target.
    GLDefaultFramebuffer target;
    if (m_Downscale.active && m_Downscale.framebuffer != 0)
    {
        target.framebuffer = m_Downscale.framebuffer;
        target.context = m_Downscale.context;
        // Clamped to the framebuffer's own size, so the scaling never reads past its edge if the
        // render size is larger.
        target.sourceWidth = std::min(renderWidth, m_Downscale.width);
        target.sourceHeight = std::min(renderHeight, m_Downscale.height);
        target.x = viewLeft;
        // The view is measured from the window's top while GL counts from the bottom. In a window
        // 1200 high, a view at top 0 and 1080 high gets y = 1200 - 0 - 1080 = 120.
        target.y = windowHeight - viewTop - viewHeight;
        target.width = viewWidth;
        target.height = viewHeight;
    }
    SetGLDefaultFramebuffer(target);
}

void WinScreenSetup::DestroyDownscaleFramebuffer()
{
    // Read now, because the names are cleared before it is used.
    const bool hadFramebuffer = m_Downscale.framebuffer != 0;
    const DownscaleEntryPoints* gl = EntryPoints();
    // With no current context nothing can be deleted, and the names are merely forgotten below.
    if (gl != nullptr)
    {
        // The attachments are shared between contexts, so any current one may delete them; the
        // framebuffers further down may not be handled that way.
        for (DownscaleAttachment* attachment : {&m_Downscale.color, &m_Downscale.depth, &m_Downscale.resolveColor})
        {
            if (attachment->name == 0)
                continue;
            if (attachment->renderbuffer)
                gl->deleteRenderbuffers(1, &attachment->name);
            else
                gl->deleteTextures(1, &attachment->name);
        }
        // Another context's names would be its own objects.
        if (wglGetCurrentContext() == m_Downscale.context)
        {
            gl->bindFramebuffer(GL_FRAMEBUFFER, 0);
            for (GLuint* name : {&m_Downscale.framebuffer, &m_Downscale.resolveFramebuffer})
                if (*name != 0)
                    gl->deleteFramebuffers(1, name);
        }
    }
    // Cleared whether or not anything was deleted, so a second call finds only zeros and has no
    // effect.
    m_Downscale.color = m_Downscale.depth = m_Downscale.resolveColor = {};
    m_Downscale.framebuffer = m_Downscale.resolveFramebuffer = 0;
    m_Downscale.context = nullptr;
    m_Downscale.active = false;
    // The device is told only if it could have been rendering into the framebuffer. A request that
    // was recorded but never built leaves it alone.
    if (hadFramebuffer)
    {
        SetGLDefaultFramebuffer({});
        ReactivateWindowContext();
    }
}

void WinScreenSetup::UnbindDownscaleFramebuffer()
{
    // Deleted as well: the switch that follows replaces the context the
    // framebuffer belongs to.
    if (m_Downscale.active)
        DestroyDownscaleFramebuffer();
}
