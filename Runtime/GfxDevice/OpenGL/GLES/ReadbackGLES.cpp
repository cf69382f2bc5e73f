/*
 * Copies pixels out of render targets: into other render targets, into depth textures and into
 * images in memory. The operations share one pattern: wait for pending shader writes, remember the
 * framebuffer bindings, pick a route that the GL level and both formats allow, and let destructors
 * restore the bindings. A multisampled source is first resolved into a temporary single-sample
 * copy where the later step cannot read it directly. Formats are handled as rows of the enum map,
 * whose flags and external formats decide which route is open.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BarriersGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Textures/Image.h"

#include <vector>

namespace
{
// Half and full floats count alike; the callers only need to tell float targets from the rest.
bool IsFloatRow(const FormatDescGLES& row)
{
    return (row.flags & (kFormatFlagFloat16 | kFormatFlagFloat32)) != 0;
}

bool IsIntegerRow(const FormatDescGLES& row)
{
    return (row.flags & kFormatFlagInteger) != 0;
}

int SourceRow(const GLFunctionsGLES& gl, const ReadSourceGLES& source)
{
    const int row = source.surface ? GetSurfaceFormatGLES(gl, *source.surface) : 3;
    // A target that never said its format reads as RGBA8.
    return row > 0 ? row : 3;
}

// Remembers both framebuffer bindings and puts them back.
struct FramebufferBindingsGLES
{
    // Target 0 is the draw binding and 1 the read binding throughout. Both are captured here, so
    // the object has to be built before anything is bound.
    explicit FramebufferBindingsGLES(GLFunctionsGLES& gl)
        : m_GL(gl), m_Draw(gl.GetBoundFramebuffer(0)), m_Read(gl.GetBoundFramebuffer(1))
    {
    }
    ~FramebufferBindingsGLES()
    {
        m_GL.BindFramebuffer(0, m_Draw);
        m_GL.BindFramebuffer(1, m_Read);
    }
    GLFunctionsGLES& m_GL;
    GLuint m_Draw, m_Read;
};

// GL keeps the read buffer as state of the framebuffer bound for reading, so call this after that
// binding. The default framebuffer has no colour attachments and reads from its back buffer. The
// entry point may be null, and then there is nothing to select.
void SelectReadBuffer(GLFunctionsGLES& gl, GLuint framebuffer)
{
    if (gl.glReadBuffer != nullptr)
        gl.glReadBuffer(framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
}

// One-pass blit between two framebuffers; the caller restores bindings.
void Blit(GLFunctionsGLES& gl, GLuint from, GLuint to, int x, int y, int width, int height, GLbitfield mask)
{
    gl.BindFramebuffer(1, from);
    gl.BindFramebuffer(0, to);
    // A depth copy does not use the read buffer, so the selection is left alone for it.
    if (mask & GL_COLOR_BUFFER_BIT)
        SelectReadBuffer(gl, from);
    // The rectangle lands at the destination's origin without scaling: x 10, y 20 and 64x32 reads
    // (10,20) to (74,52) and writes (0,0) to (64,32). GL accepts only nearest filtering for depth.
    gl.glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, mask, GL_NEAREST);
}

// A single-sample copy of the source made for reading; gone with the object.
class TemporaryResolveGLES
{
public:
    // Creates nothing yet, so callers can declare it up front and pay only if Make is called.
    explicit TemporaryResolveGLES(GLFunctionsGLES& gl) : m_GL(gl) {}
    ~TemporaryResolveGLES()
    {
        if (m_Framebuffer != 0)
        {
            // GL falls back to framebuffer 0 by itself when a bound one is deleted. Unbinding
            // through m_GL first keeps the bindings it reports in step with that.
            for (int target = 0; target < 2; ++target)
                if (m_GL.GetBoundFramebuffer(target) == m_Framebuffer)
                    m_GL.BindFramebuffer(target, 0);
            m_GL.glDeleteFramebuffers(1, &m_Framebuffer);
        }
        m_GL.DeleteTexture(m_Texture);
    }
    // Call it at most once per object: a second call would overwrite both names and leak the first
    // pair. The caller gets the framebuffer's name but does not own it.
    GLuint Make(const ReadSourceGLES& source, int row, int width, int height)
    {
        m_GL.glGenTextures(1, &m_Texture);
        m_GL.SetActiveTextureUnit(0);
        m_GL.BindTexture(m_Texture, kTexDim2D);
        // The copy takes the source's own format row, since OpenGL ES refuses a multisampled blit
        // between differing formats.
        CreateTextureStorageGLES(m_GL, m_Texture, kTexDim2D, row, 1, width, height, 1);
        m_GL.BindTexture(0, kTexDim2D);
        m_GL.glGenFramebuffers(1, &m_Framebuffer);
        // Bound as the draw framebuffer because the attachment call below works on whatever is
        // bound there.
        m_GL.BindFramebuffer(0, m_Framebuffer);
        m_GL.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Texture, 0);
        Blit(m_GL, source.framebuffer, m_Framebuffer, 0, 0, width, height, GL_COLOR_BUFFER_BIT);
        return m_Framebuffer;
    }

private:
    GLFunctionsGLES& m_GL;
    GLuint m_Texture = 0;
    GLuint m_Framebuffer = 0;
};

// Bytes per pixel of the image formats read back; 0 for the others.
int ReadbackPixelBytes(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatRGB24:
        return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
        return 4;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat:
        return 16;
    case kTexFormatRGB565:
        return 2;
    case kTexFormatRGBAHalf:
        return 8;
    default:
        return 0;
    }
}

// The formats GL may write straight into an image of that format.
bool AcceptsStraightRead(int format, GLenum glFormat, GLenum glType)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return glFormat == GL_ALPHA;
    case kTexFormatRGB24:
        return glFormat == GL_RGB;
    case kTexFormatRGB565:
        return glType == GL_UNSIGNED_SHORT_5_6_5;
    case kTexFormatRGBA32:
        return glFormat == GL_RGBA;
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
        return glFormat == GL_ALPHA || glFormat == GL_RGB || glFormat == GL_RGBA || glType == GL_UNSIGNED_SHORT_5_6_5;
    default:
        return false;
    }
}

// Colour and alpha channel counts of a GL format for the copy test; false
// for formats that cannot be copied.
bool CopyClass(GLenum format, int& color, int& alpha)
{
    switch (format)
    {
    case GL_ALPHA:
        color = 0, alpha = 1;
        return true;
    case GL_RGB:
        color = 3, alpha = 0;
        return true;
    case GL_RGBA:
    case GL_RGBA_INTEGER:
        color = 3, alpha = 1;
        return true;
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL:
        color = 0, alpha = 0;
        return true;
    case GL_RG:
    case GL_RG_INTEGER:
        color = 2, alpha = 0;
        return true;
    case GL_RED:
    case GL_RED_INTEGER:
        color = 1, alpha = 0;
        return true;
    default:
        return false;
    }
}
} // namespace

bool NeedsResolveGLES(GLFunctionsGLES& gl, const ReadSourceGLES& source, const RenderSurfaceGLES* destination)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // With automatic resolve, GL resolves on its own when the target is read.
    if (!caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
        return false;
    if (destination != nullptr && caps.gl.hasFramebufferBlit)
    {
        const EnumMapGLES& map = gl.GetEnumMap();
        // A float source with a non-float destination, or the reverse, asks for the intermediate
        // copy even when the source has a single sample.
        if (IsFloatRow(map.format[SourceRow(gl, source)]) !=
            IsFloatRow(map.format[GetSurfaceFormatGLES(gl, *destination)]))
            return true;
    }
    // No sample count of a surface is used here, so GL is asked. GL_SAMPLES describes the bound
    // draw framebuffer, hence the short rebind.
    if (source.surface == nullptr || source.surface->backBuffer)
    {
        const GLuint previous = gl.GetBoundFramebuffer(0);
        gl.BindFramebuffer(0, source.framebuffer);
        const GLint samples = gl.GetInteger(GL_SAMPLES);
        gl.BindFramebuffer(0, previous);
        // GL reports 0 for a single-sampled framebuffer, while a surface's own count is compared
        // with 1 below.
        return samples > 0;
    }
    return source.surface->samples > 1;
}

// Decides whether glCopyTexSubImage2D may convert between two formats. The tests run from the
// cheapest and most general to the channel comparison that only the lower levels reach.
bool CanCopyTexSubImageGLES(const GLFunctionsGLES& gl, int sourceRow, int destinationRow)
{
    if (sourceRow == destinationRow)
        return true;
    const EnumMapGLES& map = gl.GetEnumMap();
    const FormatDescGLES& from = map.format[sourceRow];
    const FormatDescGLES& to = map.format[destinationRow];
    // Integer and non-integer formats do not convert into each other at any level.
    if (IsIntegerRow(from) != IsIntegerRow(to))
        return false;
    if (gl.GetLevel() >= kGfxLevelCore32)
        return true;
    if (IsFloatRow(from) || IsFloatRow(to))
        return false;
    int fromColor = 0, fromAlpha = 0, toColor = 0, toAlpha = 0;
    if (!CopyClass(from.externalFormat, fromColor, fromAlpha) || !CopyClass(to.externalFormat, toColor, toAlpha))
        return false;
    // The destination may drop channels but not gain them. RGBA to RGB passes, with 3 <= 3 and 0
    // <= 1; RGB to RGBA fails, because alpha would need 1 and the source has 0.
    return fromColor + fromAlpha > 0 && toColor + toAlpha > 0 && toColor <= fromColor && toAlpha <= fromAlpha;
}

namespace
{
// Waits for shader writes to the surface's texture before a use of the kind.
void RequireSurfaceBarrier(BarrierTrackerGLES* barriers, GLFunctionsGLES& gl, const RenderSurfaceGLES* surface,
                           int kind)
{
    // Callers may pass a null tracker or surface and need no test of their own.
    if (barriers == nullptr || surface == nullptr || surface->textureID == kNoTextureID)
        return;
    if (const GLTextureRecord* record = FindTextureRecordGLES(surface->textureID))
        barriers->RequireBarrier(gl, record->writeStamp, kind);
}
} // namespace

void ResolveColorSurfaceGLES(GLFunctionsGLES& gl, FramebufferManagerGLES& framebuffers, RenderSurfaceGLES* source,
                             RenderSurfaceGLES* destination, BarrierTrackerGLES* barriers)
{
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    // The source must have a renderbuffer and the destination a texture; that is the only pairing
    // resolved here.
    if (source->renderbuffer == 0 || GetSurfaceTextureGLES(*destination) == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    RequireSurfaceBarrier(barriers, gl, destination, kBarrierFramebuffer);
    // Built before the framebuffer lookups and the blit, so the caller's bindings return on
    // leaving the function.
    FramebufferBindingsGLES keep(gl);
    const GLuint from = framebuffers.GetFramebufferForColor(source);
    const GLuint to = framebuffers.GetFramebufferForColor(destination);
    // The smaller size is used on each axis, since the blit does not scale: 1920x1080 into
    // 1024x1024 copies 1024x1024 from the origin.
    Blit(gl, from, to, 0, 0, std::min(source->width, destination->width), std::min(source->height, destination->height),
         GL_COLOR_BUFFER_BIT);
}

void ResolveDepthIntoTextureGLES(GLFunctionsGLES& gl, FramebufferManagerGLES& framebuffers, GLuint currentFramebuffer,
                                 RenderSurfaceGLES* depth, BarrierTrackerGLES* barriers)
{
    RequireSurfaceBarrier(barriers, gl, depth, kBarrierFramebuffer);
    // Without blit support or a texture to fill, the function returns silently and the texture
    // keeps its old contents.
    if (depth == nullptr || !GetGraphicsCaps().gl.hasFramebufferBlit || GetSurfaceTextureGLES(*depth) == 0)
        return;
    FramebufferBindingsGLES keep(gl);
    Blit(gl, currentFramebuffer, framebuffers.GetFramebufferForDepth(depth), 0, 0, depth->width, depth->height,
         GL_DEPTH_BUFFER_BIT);
}

void GrabIntoRenderTextureGLES(GLFunctionsGLES& gl, FramebufferManagerGLES& framebuffers, const ReadSourceGLES& source,
                               RenderSurfaceGLES* destination, int x, int y, int width, int height,
                               BarrierTrackerGLES* barriers)
{
    const GLuint texture = destination ? GetSurfaceTextureGLES(*destination) : 0;
    // An empty rectangle or a destination without a texture is ignored without a message.
    if (texture == 0 || width <= 0 || height <= 0)
        return;
    FramebufferBindingsGLES keep(gl);
    // Declared after keep, so it is destroyed first: the temporary framebuffer goes away, and then
    // the caller's bindings are put back.
    TemporaryResolveGLES temporary(gl);
    const EnumMapGLES& map = gl.GetEnumMap();
    const int sourceRow = SourceRow(gl, source), destinationRow = GetSurfaceFormatGLES(gl, *destination);
    GLuint read = source.framebuffer;
    // The source is read through its framebuffer.
    RequireSurfaceBarrier(barriers, gl, source.surface, kBarrierFramebuffer);
    if (NeedsResolveGLES(gl, source, destination))
    {
        RequireSurfaceBarrier(barriers, gl, destination, kBarrierFramebuffer);
        // The copy covers the whole surface and not just the rectangle, so x and y still point at
        // the same pixels in it.
        const int sourceWidth = source.surface ? source.surface->width : width;
        const int sourceHeight = source.surface ? source.surface->height : height;
        // When the whole source goes to a destination of the same format, one blit resolves
        // straight into it and the temporary copy is saved.
        if (x == 0 && y == 0 && width == sourceWidth && height == sourceHeight && sourceRow == destinationRow)
        {
            Blit(gl, read, framebuffers.GetFramebufferForColor(destination), 0, 0, width, height, GL_COLOR_BUFFER_BIT);
            return;
        }
        read = temporary.Make(source, sourceRow, sourceWidth, sourceHeight);
    }
    gl.SetActiveTextureUnit(0);
    gl.BindTexture(0, kTexDim2D);
    RequireSurfaceBarrier(barriers, gl, destination, kBarrierTextureUpdate);
    // Make leaves the source bound for reading, so the copy has to be bound here before its read
    // buffer is selected.
    gl.BindFramebuffer(1, read);
    SelectReadBuffer(gl, read);
    // Routes are tried from cheapest to dearest: a texture copy, then a blit, then a trip through
    // memory. The last one exists only for row 3, RGBA8, because it reads and writes four bytes
    // per pixel.
    if (CanCopyTexSubImageGLES(gl, sourceRow, destinationRow))
    {
        gl.BindTexture(texture, kTexDim2D);
        gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        gl.BindTexture(0, kTexDim2D);
    }
    else if (GetGraphicsCaps().gl.hasFramebufferBlit &&
             IsIntegerRow(map.format[sourceRow]) == IsIntegerRow(map.format[destinationRow]))
        Blit(gl, read, framebuffers.GetFramebufferForColor(destination), x, y, width, height, GL_COLOR_BUFFER_BIT);
    else if (destinationRow == 3)
    {
        RequireSurfaceBarrier(barriers, gl, destination, kBarrierPixelBuffer);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // 4 is GL's default alignment; it is put back because other code may count on it, and the
        // same goes for the unpack side below.
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.BindTexture(texture, kTexDim2D);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.BindTexture(0, kTexDim2D);
    }
    else
        ErrorString(Format("Unsupported render texture format :%d", destinationRow).c_str());
}

// Reads a rectangle into part of an image, either directly or through a temporary buffer that is
// then converted. Returns false for an unsupported format, a rectangle that does not fit, or a GL
// error during the read.
bool ReadbackImageGLES(GLFunctionsGLES& gl, const ReadSourceGLES& source, ImageReference& image, int x, int y,
                       int width, int height, int destX, int destY, BarrierTrackerGLES* barriers)
{
    const int format = image.GetFormat();
    const int pixelBytes = ReadbackPixelBytes(format);
    if (pixelBytes == 0)
        return false;
    // The sums are made in 64 bits so that a large offset cannot wrap past the test. In an image
    // 256 wide, destX 200 with width 100 gives 300 and is refused.
    if (!image.HasPixels() || width <= 0 || height <= 0 || destX < 0 || destY < 0 ||
        int64_t(destX) + width > image.GetWidth() || int64_t(destY) + height > image.GetHeight())
    {
        ErrorString("ReadbackImage: the rectangle does not fit the destination image");
        return false;
    }
    RequireSurfaceBarrier(barriers, gl, source.surface, kBarrierFramebuffer);
    FramebufferBindingsGLES keep(gl);
    TemporaryResolveGLES temporary(gl);
    const EnumMapGLES& map = gl.GetEnumMap();
    GLuint read = source.framebuffer;
    // No destination surface is passed, so only the sample count decides here, not a difference in
    // float formats.
    if (NeedsResolveGLES(gl, source, nullptr))
        read = temporary.Make(source, SourceRow(gl, source), source.surface ? source.surface->width : width,
                              source.surface ? source.surface->height : height);
    gl.BindFramebuffer(1, read);
    SelectReadBuffer(gl, read);

    GLenum ownFormat = 0, ownType = 0;
    // ARGB32 leaves both values at 0, which AcceptsStraightRead turns down, so this format goes
    // through the converting route.
    if (format != kTexFormatARGB32)
    {
        const FormatDescGLES& own = map.format[map.textureFormat[format]];
        ownFormat = own.externalFormat;
        ownType = own.type;
    }
    // The OpenGL ES 2 extension uses a different enum value for half floats than later versions,
    // so the comparison with readType must use the right one.
    const GLenum half = gl.GetLevel() == kGfxLevelES2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const bool floatImage =
        format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat;
    // OpenGL ES reads floats only from floating-point targets: from the others
    // bytes are read and converted.
    const bool floatSource = IsFloatRow(map.format[SourceRow(gl, source)]);
    // Example: a half-float image read from an RGBA8 target on OpenGL ES starts with bytes as its
    // read type, while a desktop core level starts with half floats.
    const bool floatRead = floatImage && (gl.GetLevel() >= kGfxLevelCore32 || floatSource);
    GLenum readFormat = GL_RGBA, readType = floatRead ? half : GL_UNSIGNED_BYTE;
    // The driver's preferred pair replaces the guess above. It depends on the framebuffer bound
    // for reading, so the query has to come after that binding.
    if (GetGraphicsCaps().gl.hasImplementationReadFormat)
    {
        readFormat = GLenum(gl.GetInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        readType = GLenum(gl.GetInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }
    const bool halfRead = readType == half, fullFloatRead = readType == GL_FLOAT;
    // GL writes rows back to back at an alignment of 1. An RGB24 image 100 pixels wide with
    // 304-byte rows does not match the 300 that GL would write, and goes through the temporary
    // buffer.
    const bool wholeRows = width == image.GetWidth() && image.GetRowBytes() == width * pixelBytes;
    // Half floats land straight only in a half image, floats only in a float
    // image: either other way round would write pixels of the wrong size.
    const bool straight =
        wholeRows &&
        ((readFormat == ownFormat && readType == ownType && AcceptsStraightRead(format, ownFormat, ownType)) ||
         (readFormat == GL_RGBA && halfRead && format == kTexFormatRGBAHalf) ||
         (readFormat == GL_RGBA && fullFloatRead && format == kTexFormatRGBAFloat && gl.GetLevel() >= kGfxLevelCore32));
    uint8_t* destination = image.GetRowPtr(destY) + size_t(destX) * size_t(pixelBytes);
    // Empties old errors so that the check after the read concerns that read alone. The bound
    // keeps the loop from hanging if errors keep coming, as they can with a lost context.
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; ++i)
    {
    }
    // Applies to both routes below; the tight rows it gives are what the straight test and the
    // temporary buffer's size rely on.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    bool done = false;
    if (straight)
    {
        gl.glReadPixels(x, y, width, height, readFormat, readType, destination);
        done = gl.glGetError() == GL_NO_ERROR;
    }
    else
    {
        // A float image read from a float source goes through full floats, so range and fractions
        // survive. Other combinations go through bytes.
        const int tempFormat = (halfRead || fullFloatRead) && floatImage ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        const FormatDescGLES& row = map.format[map.textureFormat[tempFormat]];
        const int tempBytes = ReadbackPixelBytes(tempFormat);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(tempBytes));
        gl.glReadPixels(x, y, width, height, row.externalFormat, row.type, pixels.data());
        done = gl.glGetError() == GL_NO_ERROR;
        // On failure the temporary pixels are dropped and the image keeps its contents on this
        // route.
        if (done)
        {
            ImageReference from(width, height, width * tempBytes, TextureFormat(tempFormat), pixels.data());
            // Starts at the rectangle's first pixel but steps by the image's own row size, so the
            // conversion writes only inside the rectangle.
            ImageReference to(width, height, image.GetRowBytes(), TextureFormat(format), destination);
            to.BlitImage(from);
        }
    }
    // Runs after success and failure alike, so the alignment does not leak into later reads.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (!done)
        printf_console("OPENGL ERROR: reading back %dx%d pixels failed\n", width, height);
    return done;
}
