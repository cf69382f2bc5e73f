/*
 * Checks how the legacy OpenGL device makes, binds, clears, reads, resolves, grabs and destroys
 * render targets, and how it uploads and tracks textures. The fixture's helpers create small
 * surfaces, bind them and paint each row in its own colour, so that a value read back tells which
 * row it came from. A counting wrapper around GLEW's blit pointer shows whether an operation went
 * through a blit. Setup makes the texture id map before the device, and teardown runs the other
 * way: back buffer bound, surfaces destroyed, then the device, then the map.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/RenderTargetsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace gfx_device_gl_targets_tests
{
// Rows of the test targets: row y (from the bottom) gets this colour, each
// channel a whole number of 255ths so that 8-bit targets hold it exactly.
ColorRGBAf RowColor(int y)
{
    // Row 3 gives bytes 96, 159, 64, 176 and row 7 gives 224, 31, 64, 240. Rows 0 to 7 are the
    // whole usable range: row 8 would need red 256 and green -1.
    return ColorRGBAf(y * 32 / 255.0f, (255 - y * 32) / 255.0f, 64 / 255.0f, (128 + y * 16) / 255.0f);
}
uint8_t ToByte(float value)
{
    // Rounds instead of truncating, because a value such as 96 / 255.0f times 255 may fall just
    // short of 96 and would otherwise become 95.
    return uint8_t(std::lround(value * 255.0f));
}

// The driver's blit function and the number of calls made through the wrapper. It is a global
// because a GL entry point is a plain function with no room for a context argument.
struct BlitCalls
{
    int calls = 0;
    PFNGLBLITFRAMEBUFFEREXTPROC blit = nullptr;
};
BlitCalls gBlits;
void GLAPIENTRY CountBlit(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield mask,
                          GLenum filter)
{
    ++gBlits.calls;
    // The call is passed on unchanged, so tests still get the real copy along with the count.
    gBlits.blit(a, b, c, d, e, f, g, h, mask, filter);
}

// Owns one device per test and the surfaces made through Color and Depth, which TearDown destroys.
// Tests push surfaces they create directly into the same list.
class GfxDeviceGLTargetsTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        // Leaves m_Device null where WGL is missing, and TearDown then skips everything that needs
        // a device.
        if (!WGLIsAvailableForTests())
            return;
        CreateTextureIdMap();
        testing::internal::CaptureStdout();
        m_Device.reset(CreateGfxDeviceGL());
        testing::internal::GetCapturedStdout();
        ASSERT_NE(m_Device, nullptr);
        // The order matters: the reset clears the saved pointer, so the driver's function is
        // stored after it, and it must be stored before the wrapper goes in, or CountBlit would
        // call itself without end.
        gBlits = BlitCalls();
        gBlits.blit = __glewBlitFramebufferEXT;
        __glewBlitFramebufferEXT = &CountBlit;
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            __glewBlitFramebufferEXT = gBlits.blit;
            // Destroying a surface that is still bound logs a warning and switches targets, so the
            // back buffer is bound first.
            Bind(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
            for (RenderSurfaceHandle& surface : m_Surfaces)
                m_Device->DestroyRenderSurface(surface);
            SetGLDefaultFramebuffer(GLDefaultFramebuffer());
            m_Device.reset();
            DestroyTextureIdMap();
        }
        ContextGLTest::TearDown();
    }
    // Creates a square colour surface and returns a copy of its handle; the list keeps its own.
    // Some tests pick surfaces by index, so the order of the Color and Depth calls counts. With
    // texture id 0 there is no texture to sample from, and storage, if any, is a renderbuffer.
    RenderSurfaceHandle Color(TextureID texture, int format, int samples = 1, int size = 8)
    {
        m_Surfaces.push_back(
            m_Device->CreateRenderColorSurface(texture, size, size, samples, 1, kTexDim2D, uint32_t(format), 0));
        EXPECT_EQ(m_Surfaces.back().object->flags & kSurfaceCreateFailed, 0u);
        return m_Surfaces.back();
    }
    RenderSurfaceHandle Depth(TextureID texture, int format, int samples = 1)
    {
        m_Surfaces.push_back(
            m_Device->CreateRenderDepthSurface(texture, 8, 8, samples, kTexDim2D, uint32_t(format), 0));
        EXPECT_EQ(m_Surfaces.back().object->flags & kSurfaceCreateFailed, 0u);
        return m_Surfaces.back();
    }
    // Binds one colour and one depth surface; a default-made handle for depth means that none is
    // attached. The viewport is fixed at 8 x 8, the size of the targets the tests draw to.
    void Bind(RenderSurfaceHandle color, RenderSurfaceHandle depth)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport(RectT<int>(0, 0, 8, 8));
    }
    // Each row its own colour, through the device's scissor and clears.
    void PaintRows()
    {
        for (int y = 0; y < 8; ++y)
        {
            // A rectangle of x, y, width and height: one full row, so each clear touches only its
            // own eighth of the target.
            m_Device->SetScissorRect(RectT<int>(0, y, 8, 1));
            m_Device->Clear(kGfxClearColor, RowColor(y), 1.0f, 0);
        }
        // Left on, the scissor would hold later clears to row 7.
        m_Device->DisableScissor();
    }
    std::unique_ptr<GfxDeviceGL, GfxDeviceGLDeleter> m_Device;
    // In order of creation. Tests that destroy a surface early pass the entry itself, not a copy,
    // since TearDown hands every entry to the device once more.
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(GfxDeviceGLTargetsTest, ReadbackGivesEveryFormatItsRowsBottomFirst)
{
    SKIP_WITHOUT_GL();
    RenderSurfaceHandle bytes = Color(TextureID(21), kRTFormatARGB32);
    RenderSurfaceHandle floats = Color(TextureID(22), 11);
    // Both targets are painted before any read, so the reads further down also show that binding
    // the other target leaves the contents alone.
    for (RenderSurfaceHandle target : {bytes, floats})
    {
        Bind(target, RenderSurfaceHandle());
        PaintRows();
        EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, target.object);
    }
    // Byte formats from the 8-bit target: each channel where the format has
    // it, in the format's order.
    Bind(bytes, RenderSurfaceHandle());
    // For each format, where its bytes come from. ARGB32 with {3, 0, 1, 2} means that byte 0 is
    // alpha, then red, green and blue; for row 3 that is 176, 96, 159, 64.
    const struct
    {
        TextureFormat format;
        int channels[4]; // source channel of each byte: 0 r, 1 g, 2 b, 3 a
        // Bytes per pixel. Entries of channels beyond this are filler and are not looked at.
        int count;
    } byteFormats[] = {
        {kTexFormatRGBA32, {0, 1, 2, 3}, 4}, {kTexFormatARGB32, {3, 0, 1, 2}, 4}, {kTexFormatBGRA32, {2, 1, 0, 3}, 4},
        {kTexFormatRGB24, {0, 1, 2, 0}, 3},  {kTexFormatAlpha8, {3, 0, 0, 0}, 1},
    };
    for (const auto& f : byteFormats)
    {
        // A pitch wider than the rows: the row length follows it.
        const int pitch = 10 * f.count;
        // For RGBA32 the pitch is 40 with 32 bytes in use. For RGB24 it is 30 and for Alpha8 it is
        // 10, neither a multiple of 4, so a pack alignment of 4 would shift every row after the
        // first.
        std::vector<uint8_t> pixels(size_t(pitch * 8), 0xEE);
        ImageReference image(8, 8, pitch, f.format, pixels.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 8, 8, 0, 0)) << f.format;
        for (int y = 0; y < 8; ++y)
        {
            const ColorRGBAf c = RowColor(y);
            const float channel[4] = {c.r, c.g, c.b, c.a};
            for (int x = 0; x < 8; ++x)
                for (int i = 0; i < f.count; ++i)
                    ASSERT_EQ(pixels[size_t(y * pitch + x * f.count + i)], ToByte(channel[f.channels[i]]))
                        << f.format << " " << x << "," << y << " byte " << i;
            // The first byte behind the row's eight pixels still has its fill value, so the read
            // did not spill into the padding.
            EXPECT_EQ(pixels[size_t(y * pitch + 8 * f.count)], 0xEE);
        }
    }
    // Float formats from the float target, exact; alpha first for format 6.
    Bind(floats, RenderSurfaceHandle());
    for (TextureFormat format : {kTexFormatRGBAFloat, kTexFormatARGBFloat})
    {
        // -1 lies outside the colours painted, so a float that was never written cannot pass for a
        // right one.
        std::vector<float> pixels(8 * 8 * 4, -1.0f);
        // Four floats make 16 bytes a pixel, hence a pitch of 8 * 16 = 128.
        ImageReference image(8, 8, 8 * 16, format, pixels.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
        for (int y = 0; y < 8; ++y)
        {
            const ColorRGBAf c = RowColor(y);
            const float* p = &pixels[size_t(y * 8 * 4)];
            // ARGB moves alpha to the front and the others one place back. Only the first pixel of
            // each row is compared.
            const float expected[4] = {
                format == kTexFormatARGBFloat ? c.a : c.r, format == kTexFormatARGBFloat ? c.r : c.g,
                format == kTexFormatARGBFloat ? c.g : c.b, format == kTexFormatARGBFloat ? c.b : c.a};
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(p[i], expected[i]) << format << " row " << y;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTargetsTest, ReadbackRectanglesAreClippedToTheTargetAndMustFitTheImage)
{
    SKIP_WITHOUT_GL();
    Bind(Color(TextureID(21), kRTFormatARGB32), RenderSurfaceHandle());
    PaintRows();
    // (6, 5) to (10, 9) on an 8 x 8 target: only 2 x 3 pixels exist, landing
    // where they would have in the image.
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xEE);
    ImageReference image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(m_Device->ReadbackImage(image, 6, 5, 4, 4, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Image pixel (x, y) stands for target pixel (6 + x, 5 + y): (1, 2) comes from (7, 7),
            // while (2, 0) would come from column 8, which does not exist, and keeps its fill.
            const uint8_t* p = &pixels[size_t((y * 4 + x) * 4)];
            if (x < 2 && y < 3)
                EXPECT_EQ(p[0], ToByte(RowColor(5 + y).r)) << x << "," << y;
            else
                EXPECT_EQ(p[0], 0xEE) << x << "," << y;
        }
    // Negative corners clip the same way.
    std::fill(pixels.begin(), pixels.end(), 0xEE);
    // With the corner at (-2, -1), target pixel (0, 0) lands at image pixel (2, 1), which is byte
    // (1 * 4 + 2) * 4 = 24.
    ASSERT_TRUE(m_Device->ReadbackImage(image, -2, -1, 4, 4, 0, 0));
    EXPECT_EQ(pixels[0], 0xEE);
    EXPECT_EQ(pixels[size_t((1 * 4 + 2) * 4)], ToByte(RowColor(0).r));

    // In order: starts at the right edge, ends exactly at the bottom edge, wider than the image,
    // pushed out of the image by destX (1 + 4 > 4), a negative destination, and no width. The
    // first two have nothing left after clipping; the image side is not clipped but refused.
    const struct
    {
        int x, y, w, h, destX, destY;
    } refused[] = {
        {8, 0, 2, 2, 0, 0}, {0, -4, 2, 4, 0, 0}, {0, 0, 5, 4, 0, 0},
        {0, 0, 4, 4, 1, 0}, {0, 0, 4, 4, 0, -1}, {0, 0, 0, 4, 0, 0},
    };
    for (const auto& c : refused)
    {
        std::fill(pixels.begin(), pixels.end(), 0xEE);
        // A fresh capture for each case, so a message from an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(m_Device->ReadbackImage(image, c.x, c.y, c.w, c.h, c.destX, c.destY))
            << c.x << "," << c.y << " " << c.w << "x" << c.h << " at " << c.destX << "," << c.destY;
        EXPECT_GT(log.Count(), 0u);
        // A refused read must leave all 64 bytes as they were, not just report failure.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xEE), std::ptrdiff_t(pixels.size()));
    }
    // A format without a read row.
    std::vector<uint8_t> dxt(64, 0);
    ImageReference compressed(4, 4, 8, kTexFormatDXT1, dxt.data());
    LogCapture log;
    EXPECT_FALSE(m_Device->ReadbackImage(compressed, 0, 0, 4, 4, 0, 0));

    // Screenshots are refused past the target.
    std::vector<uint8_t> shot(8 * 8 * 4, 0);
    EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, 8, 8, shot.data()));
    // The rectangle would reach 4 + 8 = 12. Unlike ReadbackImage, a screenshot is not clipped to
    // the part that exists.
    EXPECT_FALSE(m_Device->CaptureScreenshot(4, 4, 8, 8, shot.data()));
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 0, 8, shot.data()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTargetsTest, ScreenshotOfTheOffScreenMainFramebufferGoesThroughATemporary)
{
    SKIP_WITHOUT_GL();
    // The screen's stand-in for the window: a framebuffer of its own.
    GLuint color = 0, framebuffer = 0;
    glGenRenderbuffersEXT(1, &color);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, color);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 8, 8);
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, color);
    GLDefaultFramebuffer standIn;
    standIn.framebuffer = framebuffer;
    standIn.context = GetActiveGraphicsContext().object;
    // These sizes, not the window's, limit what may be read: the 9 pixel wide request further down
    // is refused because of them.
    standIn.sourceWidth = standIn.sourceHeight = 8;
    SetGLDefaultFramebuffer(standIn);

    // Render texture, then the back buffer again: the stand-in is bound.
    Bind(Color(TextureID(21), kRTFormatARGB32), RenderSurfaceHandle());
    Bind(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    ASSERT_EQ(GLuint(bound), framebuffer);
    PaintRows();
    // Set to zero here so that blits made while binding and painting do not count.
    gBlits.calls = 0;
    std::vector<uint8_t> shot(8 * 8 * 4, 0);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 8, 8, shot.data()));
    EXPECT_EQ(gBlits.calls, 1);
    for (int y = 0; y < 8; ++y)
    {
        EXPECT_EQ(shot[size_t(y * 32)], ToByte(RowColor(y).r)) << y;
        // Byte 31 of a row is the alpha of its last pixel, so together with byte 0 both ends of
        // the row are checked.
        EXPECT_EQ(shot[size_t(y * 32 + 31)], ToByte(RowColor(y).a)) << y;
    }
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(GLuint(bound), framebuffer);
    // The stand-in's size bounds the rectangle.
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 9, 8, shot.data()));

    // Without the blit extension the read cannot be made, and says so.
    LegacyFeaturesGL& features = GetLegacyFeaturesGL();
    // A copy, as features refers to the shared settings. The checks before the restore are
    // EXPECTs, which do not leave the test, so later tests get the old values back.
    const LegacyFeaturesGL saved = features;
    features.hasFramebufferBlit = false;
    {
        LogCapture log;
        EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 8, 8, shot.data()));
        EXPECT_TRUE(log.Contains("Cannot read from image without framebuffer blit extension!"));
        std::vector<uint8_t> pixels(64 * 4);
        ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
        EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    }
    features = saved;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Bind(m_Surfaces[0], RenderSurfaceHandle());
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteRenderbuffersEXT(1, &color);
}

TEST_F(GfxDeviceGLTargetsTest, MultisampledColourAndDepthResolveIntoTextures)
{
    SKIP_WITHOUT_GL();
    // Texture id 0 with four samples makes the surface a multisampled renderbuffer, which has to
    // be resolved before it can be used as a texture.
    RenderSurfaceHandle msColor = Color(TextureID(0), kRTFormatARGB32, 4);
    RenderSurfaceHandle msDepth = Depth(TextureID(0), kDepthFormat24, 4);
    RenderSurfaceHandle resolved = Color(TextureID(21), kRTFormatARGB32);
    RenderSurfaceHandle depthTexture = Depth(TextureID(22), kDepthFormat24);
    ASSERT_NE(static_cast<RenderSurfaceGL*>(msColor.object)->renderbuffer, 0u);
    Bind(msColor, msDepth);
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1, 0.5f, 0, 1), 0.25f, 0);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);

    // msDepth is not passed in: the call gets the colour surface, and msDepth is the depth bound
    // beside it.
    m_Device->ResolveDepthIntoTexture(msColor, depthTexture);
    GLint after = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &after);
    // Resolving works with other framebuffers in between, so the binding must be the same before
    // and after.
    EXPECT_EQ(after, bound);
    // Resolving while another render texture is bound leaves that one bound
    // with its own attachment.
    RenderSurfaceHandle other = Color(TextureID(23), kRTFormatARGB32);
    Bind(other, RenderSurfaceHandle());
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    m_Device->ResolveColorSurface(msColor, resolved);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &after);
    EXPECT_EQ(after, bound);
    GLint attached = 0;
    // The same framebuffer name is not proof enough, because attachments can be exchanged under
    // it. The attached object must still be the texture of the surface bound last.
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &attached);
    EXPECT_EQ(GLuint(attached), FindTextureRecordGL(TextureID(23))->name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The depth texture holds the cleared depth.
    const TextureRecordGL* depthRecord = FindTextureRecordGL(TextureID(22));
    ASSERT_NE(depthRecord, nullptr);
    // glGetTexImage reads the texture bound on the active unit, hence the direct bind.
    glBindTexture(GL_TEXTURE_2D, depthRecord->name);
    // Starts at -1, which no stored depth can be, so texels that were not delivered show up.
    std::vector<float> depths(64, -1.0f);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    for (float d : depths)
        EXPECT_NEAR(d, 0.25f, 1e-5f);
    // The resolved texture, bound as the target, reads back the colour.
    Bind(resolved, RenderSurfaceHandle());
    std::vector<uint8_t> pixels(64 * 4, 0);
    ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    // Packs red, green and blue as 0xRRGGBB. The green of 0.5 is 127.5 in 255ths and is expected
    // as 128, or 0x80.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(uint32_t(pixels[size_t(i * 4)]) << 16 | uint32_t(pixels[size_t(i * 4 + 1)]) << 8 |
                      pixels[size_t(i * 4 + 2)],
                  0xFF8000u)
            << i;

    // Surfaces that cannot be resolved say why and leave the target alone.
    {
        LogCapture log;
        // The kind of surface is what stops the first call; in the second, the source is a
        // single-sampled texture surface, and the message is a different one.
        m_Device->ResolveColorSurface(msDepth, resolved);
        EXPECT_TRUE(log.Contains("RenderTexture: Resolving non-color surfaces."));
        m_Device->ResolveColorSurface(resolved, resolved);
        EXPECT_TRUE(log.Contains("RenderTexture: Resolving NULL buffers."));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTargetsTest, GrabsCopyTheRectangleOfTheBoundTarget)
{
    SKIP_WITHOUT_GL();
    RenderSurfaceHandle source = Color(TextureID(21), kRTFormatARGB32);
    RenderSurfaceHandle destination = Color(TextureID(22), kRTFormatARGB32);
    RenderSurfaceHandle multisampled = Color(TextureID(0), kRTFormatARGB32, 4);
    const TextureRecordGL* record = FindTextureRecordGL(TextureID(22));
    ASSERT_NE(record, nullptr);
    // Reads the whole destination texture and returns the 32 bytes of row y, counted from the
    // bottom.
    const auto grabbedRow = [&](int y)
    {
        std::vector<uint8_t> pixels(64 * 4, 0);
        glBindTexture(GL_TEXTURE_2D, record->name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return std::vector<uint8_t>(pixels.begin() + y * 32, pixels.begin() + y * 32 + 32);
    };
    // A single-sampled target copies into the texture's corner.
    Bind(source, RenderSurfaceHandle());
    PaintRows();
    // Takes the 4 x 4 block at (2, 3) to the texture's origin: target row 3 becomes texture row 0,
    // row 6 becomes row 3, and row 4 lies just past the copy.
    m_Device->GrabIntoRenderTexture(destination, RenderSurfaceHandle(), 2, 3, 4, 4);
    EXPECT_EQ(grabbedRow(0)[0], ToByte(RowColor(3).r));
    EXPECT_EQ(grabbedRow(3)[0], ToByte(RowColor(6).r));
    EXPECT_EQ(grabbedRow(4)[0], 0);
    // A multisampled one is blitted to the same place.
    Bind(multisampled, RenderSurfaceHandle());
    PaintRows();
    gBlits.calls = 0;
    // GL cannot copy from a multisampled framebuffer straight into a texture, so a blit resolves
    // it. Here the position is kept: rows 5 and 6 of the target land in rows 5 and 6 of the
    // texture.
    m_Device->GrabIntoRenderTexture(destination, RenderSurfaceHandle(), 0, 5, 8, 2);
    EXPECT_EQ(gBlits.calls, 1);
    EXPECT_EQ(grabbedRow(5)[0], ToByte(RowColor(5).r));
    // Byte 28 is the red of pixel 7, so the copy reaches the right edge.
    EXPECT_EQ(grabbedRow(6)[28], ToByte(RowColor(6).r));
    // Row 0 still holds what the first grab put there, so the blit wrote only its own rectangle.
    EXPECT_EQ(grabbedRow(0)[0], ToByte(RowColor(3).r));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(GLuint(bound), m_Device->GetRenderTargetFramebufferGL());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTargetsTest, DestroyingTheBoundDepthSurfaceFallsBackToTheBackBuffer)
{
    SKIP_WITHOUT_GL();
    RenderSurfaceHandle color = Color(TextureID(21), kRTFormatARGB32);
    RenderSurfaceHandle depth = Depth(TextureID(0), kDepthFormat24);
    Bind(color, depth);
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    {
        LogCapture log;
        // Entry 1 is the depth surface, the second one made. Destroying it alone is enough to give
        // up the whole target, colour included, as the next checks show.
        m_Device->DestroyRenderSurface(m_Surfaces[1]);
        EXPECT_TRUE(
            log.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."));
    }
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, m_Device->GetBackBufferColorSurface().object);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface().object, m_Device->GetBackBufferDepthSurface().object);
    // Starts at -1 because 0 is the expected answer, and a query that wrote nothing must not pass.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    // An unbound surface goes without a word, its texture with it.
    {
        LogCapture log;
        // The colour surface stopped being the target when its depth partner was destroyed, so
        // there is no warning this time.
        m_Device->DestroyRenderSurface(m_Surfaces[0]);
        EXPECT_EQ(log.Count(), 0u);
    }
    EXPECT_EQ(FindTextureRecordGL(TextureID(21)), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTargetsTest, DepthOnlyTargetsTakeNoColourAndGetAColourBufferOnlyWhereNeeded)
{
    SKIP_WITHOUT_GL();
    LegacyFeaturesGL& features = GetLegacyFeaturesGL();
    const LegacyFeaturesGL saved = features;
    for (bool needsColor : {false, true})
    {
        // The setting is read when a surface is created, so each pass makes its own: entry 0
        // without a renderbuffer, entry 1 with one.
        features.depthOnlyNeedsColorBuffer = needsColor;
        RenderSurfaceHandle color = Color(TextureID(0), kRTFormatDepth);
        EXPECT_EQ(static_cast<RenderSurfaceGL*>(color.object)->renderbuffer != 0, needsColor);
    }
    features = saved;
    RenderSurfaceHandle depth = Depth(TextureID(22), kDepthFormat24);
    // Entry 1 is the surface that has a colour buffer behind it.
    Bind(m_Surfaces[1], depth);
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    // The colour half of the clear is dropped; depth is cleared; the next
    // blend state writes no colour.
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1, 1, 1, 1), 0.75f, 0);
    m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);
    const TextureRecordGL* record = FindTextureRecordGL(TextureID(22));
    ASSERT_NE(record, nullptr);
    glBindTexture(GL_TEXTURE_2D, record->name);
    float d = 0.0f;
    std::vector<float> depths(64, 0.0f);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    // Index 27 is 3 * 8 + 3, the texel at (3, 3), inside the texture and away from its edges.
    d = depths[27];
    EXPECT_NEAR(d, 0.75f, 1e-5f);
    // Storage the driver refuses, or a format without one, fails the surface.
    {
        LogCapture log;
        // 1 << 15 is 32768 texels a side, which at four bytes each would take 4 GiB. The cases
        // cover textures and renderbuffers, colour and depth, and a multisampled buffer.
        for (RenderSurfaceHandle refused :
             {m_Device->CreateRenderColorSurface(TextureID(0), 8, 8, 1, 1, kTexDim2D, 10, 0),
              m_Device->CreateRenderColorSurface(TextureID(24), 1 << 15, 1 << 15, 1, 1, kTexDim2D, 0, 0),
              m_Device->CreateRenderColorSurface(TextureID(0), 1 << 15, 1 << 15, 4, 1, kTexDim2D, 0, 0),
              m_Device->CreateRenderDepthSurface(TextureID(25), 1 << 15, 1 << 15, 1, kTexDim2D, kDepthFormat24, 0),
              m_Device->CreateRenderDepthSurface(TextureID(0), 1 << 15, 1 << 15, 1, kTexDim2D, kDepthFormat16, 0)})
        {
            // Failure is a flag on an object that still exists, so the surface is kept for
            // TearDown to destroy like the others.
            m_Surfaces.push_back(refused);
            EXPECT_NE(refused.object->flags & kSurfaceCreateFailed, 0u) << refused.object->width;
        }
    }
    // A shadow-compare depth texture compares less-or-equal.
    m_Surfaces.push_back(m_Device->CreateRenderDepthSurface(TextureID(23), 8, 8, 1, kTexDim2D, kDepthFormat16, 8));
    glBindTexture(GL_TEXTURE_2D, FindTextureRecordGL(TextureID(23))->name);
    GLint mode = 0, func = 0, internal = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &func);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    // In this mode sampling returns the result of comparing the reference with the stored depth,
    // not the depth itself.
    EXPECT_EQ(mode, GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_EQ(internal, GL_DEPTH_COMPONENT16);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTargetsTest, UploadsThroughTheDeviceAndOutsideTextures)
{
    SKIP_WITHOUT_GL();
    // A cube map through the device, then sampled state set on it.
    std::vector<uint8_t> faces(6 * 4 * 4 * 4);
    // Each 4 x 4 face takes 64 bytes, so i / 64 is the face number, and the faces are filled with
    // 7, 37, 67, 97, 127 and 157.
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = uint8_t(i / 64 * 30 + 7);
    m_Device->UploadTextureCube(TextureID(31), faces.data(), faces.size(), 64, 4, kTexFormatRGBA32, 1, 0, 0);
    const TextureRecordGL* cube = FindTextureRecordGL(TextureID(31));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->dimension, kTexDimCube);
    uint8_t pixel[64] = {};
    // Negative Z is the last of GL's six faces and so holds face 5. The read relies on the upload
    // having left the cube map bound.
    glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 5 * 30 + 7);
    // The same id as a 2D texture now is another kind.
    {
        LogCapture log;
        std::vector<uint8_t> flat(16 * 4);
        // Id 31 already belongs to the cube map, and a GL texture keeps the target it was first
        // bound to.
        m_Device->UploadTexture2D(TextureID(31), kTexDim2D, flat.data(), flat.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0,
                                  0);
        EXPECT_TRUE(log.Contains("Incorrect texture dimension!"));
        // A 3D texture asked for through the 2D upload is turned down before anything is recorded
        // for the id.
        m_Device->UploadTexture2D(TextureID(32), kTexDim3D, flat.data(), flat.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0,
                                  0);
        EXPECT_EQ(FindTextureRecordGL(TextureID(32)), nullptr);
    }
    // A sub-rectangle of a 2D texture through the device.
    std::vector<uint8_t> flat(16 * 4, 0);
    m_Device->UploadTexture2D(TextureID(33), kTexDim2D, flat.data(), flat.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const uint8_t red[4] = {255, 0, 0, 255};
    // One texel at (3, 3), which is index 3 * 4 + 3 = 15. Its neighbour at index 14 must keep the
    // zeros of the first upload.
    m_Device->UploadTextureSubData2D(TextureID(33), red, 4, 0, 3, 3, 1, 1, kTexFormatRGBA32, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[15 * 4], 255);
    EXPECT_EQ(pixel[14 * 4], 0);
    // The upload bound the texture on unit 0, and the device's cache has to know about it.
    EXPECT_EQ(m_Device->GetCachedTextureNameGL(0), int(FindTextureRecordGL(TextureID(33))->name));

    // An outside texture is bound by its name and outlives its record.
    GLuint outside = 0;
    glGenTextures(1, &outside);
    glBindTexture(GL_TEXTURE_2D, outside);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    // The id now refers to a texture that GL made outside the device, which may bind it but does
    // not own it.
    m_Device->RegisterNativeTexture(TextureID(34), intptr_t(outside));
    GfxTextureBinding binding = {};
    binding.texture = TextureID(34);
    binding.textureUnit = 3;
    m_Device->SetTextures(kGfxStageFragment, 1, &binding);
    EXPECT_EQ(m_Device->GetCachedTextureNameGL(3), int(outside));
    m_Device->UnregisterNativeTexture(TextureID(34));
    EXPECT_EQ(FindTextureRecordGL(TextureID(34)), nullptr);
    // Forgetting the name on unit 3 matters, because GL can give a deleted name out again and a
    // stale entry would then pass for a bound texture.
    EXPECT_EQ(m_Device->GetCachedTextureNameGL(3), -1);
    // Unregistering leaves the GL texture alive, so whoever made it deletes it.
    EXPECT_TRUE(glIsTexture(outside));
    glDeleteTextures(1, &outside);
    for (TextureID id : {TextureID(31), TextureID(33)})
        m_Device->DeleteTexture(id);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
TEST_F(GfxDeviceGLTargetsTest, MipsMadeOnLeavingARenderTextureKeepTheUnitCacheRight)
{
    SKIP_WITHOUT_GL();
    m_Surfaces.push_back(m_Device->CreateRenderColorSurface(TextureID(21), 8, 8, 1, 1, kTexDim2D, kRTFormatARGB32,
                                                            kSurfaceFlagAutoMipsGL | kSurfaceFlagMipMapGL));
    RenderSurfaceHandle mipped = m_Surfaces.back();
    std::vector<uint8_t> flat(4 * 4 * 4, 9);
    // Uploaded before the render texture is left, so it may already be cached on unit 0 when the
    // mips are made.
    m_Device->UploadTexture2D(TextureID(40), kTexDim2D, flat.data(), flat.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const GLuint sampled = FindTextureRecordGL(TextureID(40))->name;
    Bind(mipped, RenderSurfaceHandle());
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // Leaving it makes its mips, which binds it on the active unit.
    Bind(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
    GfxTextureBinding binding = {};
    binding.texture = TextureID(40);
    binding.textureUnit = 0;
    // If making the mips had bound texture 21 without telling the cache, the cache could still
    // name texture 40, this call would skip the bind, and the query below would find the wrong
    // texture.
    m_Device->SetTextures(kGfxStageFragment, 1, &binding);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), sampled);
    // The smaller levels hold the cleared colour.
    glBindTexture(GL_TEXTURE_2D, FindTextureRecordGL(TextureID(21))->name);
    // Sizes halve from 8 to 4 to 2, so level 2 is 2 x 2 texels of four bytes.
    uint8_t level2[2 * 2 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2);
    EXPECT_EQ(level2[0], 255);
    EXPECT_EQ(level2[1], 0);
    // Deleted here because it was uploaded on its own and is not in m_Surfaces; texture 21 goes
    // with its surface.
    m_Device->DeleteTexture(TextureID(40));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
} // namespace gfx_device_gl_targets_tests
