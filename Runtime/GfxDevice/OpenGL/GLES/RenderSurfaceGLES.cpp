#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/Objects/VRDevice.h"

#include <algorithm>

namespace
{
int FullMipCount(int width, int height, int depth)
{
    int size = std::max(width, std::max(height, depth)), levels = 1;
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// Errors left by earlier calls must not count against this surface.
void DrainErrors(GLFunctionsGLES& gl)
{
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

bool StorageFailed(GLFunctionsGLES& gl, const RenderSurfaceGLES& surface, const char* kind)
{
    const GLenum error = gl.glGetError();
    if (error == GL_NO_ERROR)
        return false;
    DrainErrors(gl);
    printf_console("OPENGL ERROR: creating the %s storage of a %dx%d render surface failed: 0x%x\n", kind,
                   surface.width, surface.height, unsigned(error));
    return true;
}

bool CreateStorage(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, bool color)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const FormatDescGLES& row = gl.GetEnumMap().format[surface.format];
    DrainErrors(gl);
    gl.SetActiveTextureUnit(0);
    gl.BindTexture(0, kTexDim2D);
    if (surface.textureID != kNoTextureID)
    {
        const int dim = surface.dim == kTexDimCube || surface.dim == kTexDim3D ? surface.dim : int(kTexDim2D);
        GLTextureRecord* record = GetOrCreateTextureRecordGLES(gl, dim, surface.textureID);
        if (surface.flags & kSurfaceGLESVR)
        {
            IVRDevice* vr = GetIVRDevice();
            if (vr != nullptr &&
                vr->AttachEyeTextureSurface(reinterpret_cast<void*>(uintptr_t(record->name)), &surface, 0, 0))
                return !StorageFailed(gl, surface, color ? "colour" : "depth");
        }
        const int depth = dim == kTexDim3D ? std::max(1, surface.depth) : 1;
        const int levels =
            (surface.flags & kSurfaceGLESMipMaps) ? FullMipCount(surface.width, surface.height, depth) : 1;
        if (surface.samples > 1 && dim == kTexDim2D)
        {
            // The cache knows no multisample target: bound and unbound here.
            gl.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, record->name);
            if (gl.glTexStorage2DMultisample != nullptr)
                gl.glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, surface.samples, row.internalFormat,
                                             surface.width, surface.height, GL_TRUE);
            gl.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
            record->target = kTexDim2D;
        }
        else
        {
            gl.BindTexture(record->name, TextureDimension(dim));
            CreateTextureStorageGLES(gl, record->name, dim, surface.format, levels, surface.width, surface.height,
                                     depth);
            if (dim == kTexDim2D)
            {
                const GLint filter = levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
                gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, color ? filter : GL_NEAREST);
                gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, color ? GL_LINEAR : GL_NEAREST);
                gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            }
        }
        return !StorageFailed(gl, surface, color ? "colour" : "depth");
    }
    if (surface.renderbuffer == 0)
    {
        gl.glGenRenderbuffers(1, &surface.renderbuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, surface.renderbuffer);
        if (surface.samples > 1 && gl.glRenderbufferStorageMultisample != nullptr)
            gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface.samples, row.internalFormat, surface.width,
                                                surface.height);
        else
            gl.glRenderbufferStorage(GL_RENDERBUFFER, row.internalFormat, surface.width, surface.height);
        if (!color && caps.hasNativeDepthCubemap && !caps.gl.hasPackedDepthStencil &&
            (row.flags & kFormatFlagStencil) && surface.stencilRenderbuffer == 0)
        {
            const GLenum stencil = gl.GetEnumMap().format[31].internalFormat;
            gl.glGenRenderbuffers(1, &surface.stencilRenderbuffer);
            gl.glBindRenderbuffer(GL_RENDERBUFFER, surface.stencilRenderbuffer);
            if (surface.samples > 1 && gl.glRenderbufferStorageMultisample != nullptr)
                gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface.samples, stencil, surface.width,
                                                    surface.height);
            else
                gl.glRenderbufferStorage(GL_RENDERBUFFER, stencil, surface.width, surface.height);
        }
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    return !StorageFailed(gl, surface, color ? "colour" : "depth");
}

// Sample count within the device's limit, at least one.
void ClampSamples(RenderSurfaceGLES& surface)
{
    const int limit = std::max(1, GetGraphicsCaps().gl.maxSamples);
    surface.samples = std::max(1, std::min(surface.samples, limit));
}
} // namespace

GLuint GetSurfaceTextureGLES(const RenderSurfaceBase& surface)
{
    if (surface.textureID == kNoTextureID)
        return 0;
    const GLTextureRecord* record = FindTextureRecordGLES(surface.textureID);
    return record ? record->name : 0;
}

int GetSurfaceFormatGLES(const GLFunctionsGLES& gl, const RenderSurfaceGLES& surface)
{
    if (!surface.backBuffer)
        return surface.format;
    const int format = GetGraphicsCaps().gl.defaultColorFormat;
    const int row =
        format >= 0 && format < kGLESRenderTextureFormatCount ? gl.GetEnumMap().renderTextureFormat[format] : 3;
    const int known = row > 0 ? row : 3;
    return (surface.flags & kSurfaceGLESSRGB) ? GetSRGBFormatGLES(known) : known;
}

bool CreateColorSurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, int renderTextureFormat)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kGLESRenderTextureFormatCount)
        return false;
    const int row = gl.GetEnumMap().renderTextureFormat[renderTextureFormat];
    ClampSamples(surface);
    if (surface.flags & kSurfaceGLESNoStorage)
    {
        surface.format = row > 0 ? row : 0;
        return true;
    }
    if (row <= 0)
    {
        printf_console("OPENGL ERROR: render texture format %d has no GL format on this device\n", renderTextureFormat);
        return false;
    }
    surface.format = (surface.flags & kSurfaceGLESSRGB) ? GetSRGBFormatGLES(row) : row;
    return CreateStorage(gl, surface, true);
}

bool CreateDepthSurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, int depthFormat)
{
    if (depthFormat < 0 || depthFormat >= kGLESDepthFormatCount)
        return false;
    const int row = gl.GetEnumMap().depthFormat[depthFormat];
    ClampSamples(surface);
    surface.format = row > 0 ? row : 0;
    if (surface.flags & kSurfaceGLESNoStorage)
        return true;
    if (row <= 0)
    {
        printf_console("OPENGL ERROR: depth format %d has no GL format on this device\n", depthFormat);
        return false;
    }
    if (!CreateStorage(gl, surface, false))
        return false;
    const GLuint texture = GetSurfaceTextureGLES(surface);
    const bool compare = texture != 0 && (surface.flags & kSurfaceGLESShadowMap) &&
                         (surface.samples < 2 || GetGraphicsCaps().gl.hasMultisampleTextures);
    if (compare && surface.dim == kTexDim2D && surface.samples < 2)
    {
        gl.BindTexture(texture, kTexDim2D);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        gl.BindTexture(0, kTexDim2D);
        return !StorageFailed(gl, surface, "depth");
    }
    return true;
}

void DestroySurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface)
{
    if (surface.framebuffer != 0)
    {
        for (int target = 0; target < 2; ++target)
            if (gl.GetBoundFramebuffer(target) == surface.framebuffer)
                gl.BindFramebuffer(target, 0);
        gl.glDeleteFramebuffers(1, &surface.framebuffer);
        surface.framebuffer = 0;
    }
    if (surface.renderbuffer != 0)
        gl.glDeleteRenderbuffers(1, &surface.renderbuffer);
    if (surface.stencilRenderbuffer != 0)
        gl.glDeleteRenderbuffers(1, &surface.stencilRenderbuffer);
    surface.renderbuffer = surface.stencilRenderbuffer = 0;
}

GLuint GetSurfaceFramebufferGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface)
{
    if (surface.framebuffer != 0)
        return surface.framebuffer;
    const GLuint texture = GetSurfaceTextureGLES(surface);
    if (texture == 0 && surface.renderbuffer == 0)
        return 0;
    const GLuint previous = gl.GetBoundFramebuffer(0);
    gl.glGenFramebuffers(1, &surface.framebuffer);
    gl.BindFramebuffer(0, surface.framebuffer);
    const FormatDescGLES& row = gl.GetEnumMap().format[surface.format];
    const bool depthStencil =
        !surface.colorSurface && (row.flags & kFormatFlagStencil) && (row.flags & kFormatFlagDepth);
    const GLenum attachment = surface.colorSurface ? GL_COLOR_ATTACHMENT0
                              : depthStencil       ? GL_DEPTH_STENCIL_ATTACHMENT
                                                   : GL_DEPTH_ATTACHMENT;
    if (texture != 0)
    {
        const GLenum target = surface.samples > 1          ? GL_TEXTURE_2D_MULTISAMPLE
                              : surface.dim == kTexDimCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X
                                                           : GL_TEXTURE_2D;
        gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, target, texture, 0);
    }
    else
        gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, surface.renderbuffer);
    if (!surface.colorSurface && GetGraphicsCaps().gl.hasDrawBuffers)
    {
        const GLenum none = GL_NONE;
        gl.glDrawBuffers(1, &none);
        gl.glReadBuffer(GL_NONE);
    }
    gl.BindFramebuffer(0, previous);
    return surface.framebuffer;
}
