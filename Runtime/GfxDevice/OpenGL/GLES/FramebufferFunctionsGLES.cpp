// The framebuffer calls of the function layer: creation and deletion with
// the cached bindings kept true, draw buffers, the completeness check with
// its report, and framebuffer blits.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include <cstdio>

#ifndef GL_SCALED_RESOLVE_FASTEST_EXT
#define GL_SCALED_RESOLVE_FASTEST_EXT 0x90BA
#endif

namespace
{
// Written over a name once it is deleted, so a second DeleteFramebuffer on the same variable
// returns early.
const GLuint kDeletedName = GLuint(-1);

// Relies on the OpenGL ES levels being contiguous in GfxDeviceLevelGL.
bool IsESLevelGL(GfxDeviceLevelGL level)
{
    return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
}

const char* AttachmentTypeName(GLint type)
{
    return type == GL_TEXTURE ? "GL_TEXTURE" : type == GL_RENDERBUFFER ? "GL_RENDERBUFFER" : "GL_NONE";
}
} // namespace

GLuint GLFunctionsGLES::GenFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return name;
}

// Moves a draw or read binding that holds the name to the fallback, then frees the name. Name 0,
// the default framebuffer, is left alone.
void GLFunctionsGLES::DeleteFramebuffer(GLuint& name, GLuint fallback)
{
    if (name == 0 || name == kDeletedName)
        return;
    // A fallback that is the framebuffer being deleted would be bound again and then destroyed, so
    // 0 takes its place.
    const GLuint replacement = fallback == name ? 0 : fallback;
    for (int target = 0; target < 2; ++target)
        if (m_Framebuffer[target] == name)
            BindFramebuffer(target, replacement);
    glDeleteFramebuffers(1, &name);
    // GL unbinds a deleted framebuffer itself; the cache follows.
    for (GLuint& bound : m_Framebuffer)
        if (bound == name)
            bound = 0;
    name = kDeletedName;
}

// Only the direct access call uses the framebuffer argument; the others act on the current draw
// binding, so the caller has to bind the framebuffer first.
void GLFunctionsGLES::SetDrawBuffers(GLuint framebuffer, int count, const GLenum* buffers)
{
    if (count <= 0)
        return;
    // Desktop levels send a single buffer through glDrawBuffer when it is loaded, while OpenGL ES
    // levels prefer glDrawBuffers even for a count of 1, since OpenGL ES has no glDrawBuffer.
    if (GetGraphicsCaps().gl.hasDirectStateAccess && glNamedFramebufferDrawBuffers)
        glNamedFramebufferDrawBuffers(framebuffer, count, buffers);
    else if ((count > 1 || IsESLevelGL(m_Level)) && glDrawBuffers)
        glDrawBuffers(count, buffers);
    else if (glDrawBuffer)
        glDrawBuffer(buffers[0]);
    else if (glDrawBuffers)
        glDrawBuffers(count, buffers);
}

// Without direct access the attachments are read from the draw target, so the framebuffer must be
// bound there, as CheckFramebufferStatus does.
std::string GLFunctionsGLES::DescribeFramebufferStatus(GLuint framebuffer, GLenum status)
{
    char line[160];
    std::snprintf(line, sizeof(line), "OPENGL ERROR, framebuffer fail: %s\nDetailed description:\n",
                  GetFramebufferStatusNameGL(status));
    std::string report = line;
    const bool dsa = GetGraphicsCaps().gl.hasDirectStateAccess && glGetNamedFramebufferAttachmentParameteriv;
    auto query = [&](GLenum attachment, GLenum name)
    {
        // Stays 0 if no query function is loaded, which describe takes as nothing attached.
        GLint value = 0;
        if (dsa)
            glGetNamedFramebufferAttachmentParameteriv(framebuffer, attachment, name, &value);
        else if (glGetFramebufferAttachmentParameteriv)
            glGetFramebufferAttachmentParameteriv(m_EnumMap->framebufferTarget[0], attachment, name, &value);
        return value;
    };
    auto describe = [&](GLenum attachment, const char* label)
    {
        const GLint object = query(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
        if (object == 0)
            return;
        std::snprintf(line, sizeof(line), "%s Type:%s Value:%d\n", label,
                      AttachmentTypeName(query(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)), object);
        report += line;
    };
    // Clamped to the range 1 to 8: a maxMRTs of 0 still queries one colour attachment, and 16
    // queries eight.
    const int colors = std::min(std::max(GetGraphicsCaps().maxMRTs, 1), 8);
    for (int i = 0; i < colors; ++i)
    {
        char label[32];
        std::snprintf(label, sizeof(label), "GL_COLOR_ATTACHMENT%d", i);
        describe(GL_COLOR_ATTACHMENT0 + GLenum(i), label);
    }
    describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT");
    describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT");
    return report;
}

bool GLFunctionsGLES::CheckFramebufferStatus(GLuint framebuffer, bool report)
{
    // The attachment query is required too, so that whenever the bind is skipped the report can
    // also read by name.
    const bool dsa = GetGraphicsCaps().gl.hasDirectStateAccess && glCheckNamedFramebufferStatus &&
                     glGetNamedFramebufferAttachmentParameteriv;
    const GLuint previous = m_Framebuffer[0];
    // Without direct access the check and the report read the draw binding.
    if (!dsa)
        BindFramebuffer(0, framebuffer);
    const GLenum status =
        dsa ? glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) : glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!complete && report)
        printf_console("%s", DescribeFramebufferStatus(framebuffer, status).c_str());
    BindFramebuffer(0, previous);
    return complete;
}

// Copies rectangle s of source to d of destination, resolving samples on the way. readBuffer
// indexes kDrawBufferGLES, with 1 meaning the source's read buffer stays as it is; maskKind
// indexes kClearMaskGLES, with out-of-range values taken as 0. An intermediate of 0 rules out the
// two-pass route.
void GLFunctionsGLES::BlitFramebuffer(GLuint source, int readBuffer, GLuint destination, GLuint intermediate,
                                      const RectT<int>& s, const RectT<int>& d, int maskKind)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool dsa = caps.gl.hasDirectStateAccess && glBlitNamedFramebuffer && glGetNamedFramebufferParameteriv;
    const bool scaled = s.width != d.width || s.height != d.height;
    const GLuint drawBefore = m_Framebuffer[0];
    const GLuint readBefore = m_Framebuffer[1];
    GLint samples = 0;
    if (dsa)
        glGetNamedFramebufferParameteriv(source, GL_SAMPLES, &samples);
    else
    {
        // GL_SAMPLES describes the draw framebuffer, so the source is bound there for the query.
        BindFramebuffer(0, source);
        samples = GetInteger(GL_SAMPLES);
    }
    const bool multisampled = samples > 1;
    // A plain GL blit cannot resolve and scale at once. Without the scaled blit cap, a 4-sample
    // source going from 1920x1080 to 960x540 first resolves at 1920x1080 into the intermediate,
    // then scales from there.
    const bool twoPass = multisampled && scaled && !caps.gl.hasMultisampleBlitScaled && intermediate != 0;
    const GLenum filter = scaled && multisampled ? GLenum(GL_SCALED_RESOLVE_FASTEST_EXT)
                          : scaled               ? GLenum(GL_LINEAR)
                                                 : GLenum(GL_NEAREST);
    const GLbitfield mask = kClearMaskGLES[maskKind >= 0 && maskKind < 4 ? maskKind : 0];
    const bool setReadBuffer = readBuffer != 1 && readBuffer >= 0 && readBuffer < 11;
    // The default framebuffer has no colour attachments, so its back buffer is read.
    const GLenum readEnum = source == 0 ? GLenum(GL_BACK) : GLenum(setReadBuffer ? kDrawBufferGLES[readBuffer] : 0);
    // Only colour blits filter; depth and stencil take nearest.
    const GLenum passFilter = (mask & GL_COLOR_BUFFER_BIT) ? filter : GLenum(GL_NEAREST);
    const GLenum secondFilter = (mask & GL_COLOR_BUFFER_BIT) ? GLenum(GL_LINEAR) : GLenum(GL_NEAREST);

    if (dsa)
    {
        if (setReadBuffer && glNamedFramebufferReadBuffer)
            glNamedFramebufferReadBuffer(source, readEnum);
        if (twoPass)
        {
            // The resolve keeps the source coordinates, so the intermediate must reach s.x +
            // s.width by s.y + s.height; the second blit reads the same rectangle.
            glBlitNamedFramebuffer(source, intermediate, s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y,
                                   s.x + s.width, s.y + s.height, mask, GL_NEAREST);
            glBlitNamedFramebuffer(intermediate, destination, s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y,
                                   d.x + d.width, d.y + d.height, mask, secondFilter);
        }
        else
            glBlitNamedFramebuffer(source, destination, s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y,
                                   d.x + d.width, d.y + d.height, mask, passFilter);
        return;
    }

    GLint readBufferBefore = 0;
    if (glReadBuffer)
    {
        // The read buffer is state of the framebuffer bound for reading, so the caller's one is
        // bound before its value is saved.
        BindFramebuffer(1, readBefore);
        readBufferBefore = GetInteger(GL_READ_BUFFER);
    }
    BindFramebuffer(1, source);
    if (setReadBuffer && glReadBuffer)
        glReadBuffer(readEnum);
    if (twoPass)
    {
        BindFramebuffer(0, intermediate);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y, s.x + s.width, s.y + s.height, mask,
                          GL_NEAREST);
        BindFramebuffer(1, intermediate);
        BindFramebuffer(0, destination);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
                          secondFilter);
    }
    else
    {
        BindFramebuffer(0, destination);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
                          passFilter);
    }
    BindFramebuffer(1, readBefore);
    // Since the read buffer belongs to the framebuffer object, the value differs here when source
    // was itself the caller's read framebuffer, and is then put back.
    if (glReadBuffer && setReadBuffer && GetInteger(GL_READ_BUFFER) != readBufferBefore)
        glReadBuffer(GLenum(readBufferBefore));
    BindFramebuffer(0, drawBefore);
}

// Equal rectangles make the blit unscaled, so it takes GL_NEAREST in one pass and needs no
// intermediate. Without blit support the destination is left untouched.
void GLFunctionsGLES::ResolveFramebuffer(GLuint source, int readBuffer, GLuint destination, int width, int height,
                                         int maskKind)
{
    if (!GetGraphicsCaps().gl.hasFramebufferBlit)
        return;
    const RectT<int> rect(0, 0, width, height);
    BlitFramebuffer(source, readBuffer, destination, 0, rect, rect, maskKind);
}
