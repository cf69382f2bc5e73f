/*
 * Makes the GL storage behind render surfaces and answers which texture name and format row a
 * surface has. The colour and depth entry points look up the format row, clamp the sample count,
 * let placeholders through without storage and hand the rest to CreateStorage, which fills the
 * texture of the surface's TextureID or a renderbuffer. Failure is found by asking glGetError, so
 * old errors are drained before the GL calls and the result is read after them.
 */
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
// Counts by halving the largest side until it reaches 1: 32x16x1 goes 32, 16, 8, 4, 2, 1 and gives
// 6 levels. A largest side of 0 or 1 gives 1.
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
    // The bound of 16 ends the loop on a driver that reports an error at every call, where waiting
    // for GL_NO_ERROR would never finish.
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

// Logs the first pending error and drains the others, so that they are not blamed on the next
// surface. Reading an error clears it, so a second call for the same storage would report success.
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

// Indexes the format table with surface.formatRow unchecked, so the row must be a real one; both
// callers turn away rows of 0 or less first. A TextureID decides for a texture, and kNoTextureID
// for a renderbuffer.
bool CreateStorage(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, bool color)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const FormatDescGLES& row = gl.GetEnumMap().format[surface.formatRow];
    DrainErrors(gl);
    gl.SetActiveTextureUnit(0);
    gl.BindTexture(0, kTexDim2D);
    if (surface.textureID != kNoTextureID)
    {
        // Everything but a cube or 3D surface is made as a 2D texture.
        const int dim = surface.dim == kTexDimCube || surface.dim == kTexDim3D ? surface.dim : int(kTexDim2D);
        GLTextureRecord* record = GetOrCreateTextureRecordGLES(gl, dim, surface.textureID);
        if (surface.flags & kSurfaceFlagVRGLES)
        {
            IVRDevice* vr = GetIVRDevice();
            // Without a VR device, or when it declines the surface, the ordinary texture path
            // below makes the storage. A surface it accepts is still checked for GL errors.
            if (vr != nullptr &&
                vr->AttachEyeTextureSurface(reinterpret_cast<void*>(uintptr_t(record->name)), &surface, 0, 0))
                return !StorageFailed(gl, surface, color ? "colour" : "depth");
        }
        const int depth = dim == kTexDim3D ? std::max(1, surface.depth) : 1;
        const int levels =
            (surface.flags & kSurfaceFlagGenerateMipsGLES) ? FullMipCount(surface.width, surface.height, depth) : 1;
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
            CreateTextureStorageGLES(gl, record->name, dim, surface.formatRow, levels, surface.width, surface.height,
                                     depth);
            if (dim == kTexDim2D)
            {
                // Colour is filtered linearly, and between levels as well once there is more than
                // one; depth is read with nearest.
                const GLint filter = levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
                gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, color ? filter : GL_NEAREST);
                gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, color ? GL_LINEAR : GL_NEAREST);
                gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            }
        }
        return !StorageFailed(gl, surface, color ? "colour" : "depth");
    }
    // A surface that already has a renderbuffer keeps it, and nothing new is made.
    if (surface.renderbuffer == 0)
    {
        gl.glGenRenderbuffers(1, &surface.renderbuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, surface.renderbuffer);
        if (surface.samples > 1 && gl.glRenderbufferStorageMultisample != nullptr)
            gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface.samples, row.internalFormat, surface.width,
                                                surface.height);
        else
            gl.glRenderbufferStorage(GL_RENDERBUFFER, row.internalFormat, surface.width, surface.height);
        // Where depth and stencil cannot share one format, the stencil gets a renderbuffer of its
        // own. It takes the same size and sample count, since the attachments of a framebuffer
        // must agree in their samples.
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
    // A reported limit of 0 still allows one sample. With a limit of 4, a request for 64 becomes 4
    // and one for 0 becomes 1; the result is written back, so the surface tells what it really
    // got.
    const int limit = std::max(1, GetGraphicsCaps().gl.maxSamples);
    surface.samples = std::max(1, std::min(surface.samples, limit));
}
} // namespace

GLuint GetSurfaceTextureGLES(const RenderSurfaceBase& surface)
{
    if (surface.textureID == kNoTextureID)
        return 0;
    // A TextureID may have no record yet; that gives 0, the same answer as having no TextureID.
    const GLTextureRecord* record = FindTextureRecordGLES(surface.textureID);
    return record ? record->name : 0;
}

int GetSurfaceFormatGLES(const GLFunctionsGLES& gl, const RenderSurfaceGLES& surface)
{
    // The sRGB flag is not looked at here, because CreateColorSurfaceStorageGLES has already put
    // the sRGB row into formatRow.
    if (!surface.backBuffer)
        return surface.formatRow > 0 ? surface.formatRow : 3;
    const int format = GetGraphicsCaps().gl.defaultColorFormat;
    const int row =
        format >= 0 && format < kGLESRenderTextureFormatCount ? gl.GetEnumMap().renderTextureFormat[format] : 3;
    const int known = row > 0 ? row : 3;
    return (surface.flags & kSurfaceFlagSRGBGLES) ? GetSRGBFormatGLES(known) : known;
}

bool CreateColorSurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, int renderTextureFormat)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kGLESRenderTextureFormatCount)
        return false;
    const int row = gl.GetEnumMap().renderTextureFormat[renderTextureFormat];
    ClampSamples(surface);
    // Comes before the row check, so a placeholder succeeds even for a format this device lacks
    // and then carries -1 as its row.
    if (surface.flags & kSurfaceFlagPlaceholderGLES)
    {
        surface.formatRow = row > 0 ? row : -1;
        return true;
    }
    if (row <= 0)
    {
        printf_console("OPENGL ERROR: render texture format %d has no GL format on this device\n", renderTextureFormat);
        return false;
    }
    surface.formatRow = (surface.flags & kSurfaceFlagSRGBGLES) ? GetSRGBFormatGLES(row) : row;
    if (!CreateStorage(gl, surface, true))
        return false;
    // Image binding needs the format the texture was made with.
    if (GLTextureRecord* record = FindTextureRecordGLES(surface.textureID))
        record->renderTextureFormat = renderTextureFormat;
    return true;
}

bool CreateDepthSurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, int depthFormat)
{
    if (depthFormat < 0 || depthFormat >= kGLESDepthFormatCount)
        return false;
    const int row = gl.GetEnumMap().depthFormat[depthFormat];
    ClampSamples(surface);
    // Set before the checks below, so a placeholder and a failed surface alike hold either a real
    // row or -1, never 0.
    surface.formatRow = row > 0 ? row : -1;
    if (surface.flags & kSurfaceFlagPlaceholderGLES)
        return true;
    if (row <= 0)
    {
        printf_console("OPENGL ERROR: depth format %d has no GL format on this device\n", depthFormat);
        return false;
    }
    if (!CreateStorage(gl, surface, false))
        return false;
    const GLuint texture = GetSurfaceTextureGLES(surface);
    const bool compare = texture != 0 && (surface.flags & kSurfaceFlagShadowMapGLES) &&
                         (surface.samples < 2 || GetGraphicsCaps().gl.hasMultisampleTextures);
    // Sets up hardware depth comparison for shadow maps: a lookup passes where the reference is
    // less than or equal to the stored depth. Multisample textures take no such sampler
    // parameters, so only single-sample 2D textures get here.
    if (compare && surface.dim == kTexDim2D && surface.samples < 2)
    {
        gl.BindTexture(texture, kTexDim2D);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        gl.BindTexture(0, kTexDim2D);
        // CreateStorage has already read its own errors, so one found here comes from the
        // parameter calls above.
        return !StorageFailed(gl, surface, "depth");
    }
    return true;
}
