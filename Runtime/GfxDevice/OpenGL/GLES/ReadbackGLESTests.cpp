/*
 * Runs the device's resolve, grab and read-back paths on a real GL context and checks the pixels
 * that come out. Surfaces are cleared to a known colour by Fill, copied by the call under test,
 * then read through PixelAt or ReadbackImage. Reads and grabs take the current target as their
 * source, so the order of Fill, copy and Target decides which surface is examined. Tests skip when
 * GL is unavailable and make a device at a chosen level before any surface; several repeat on the
 * core profile and on OpenGL ES.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"
#include "Runtime/Textures/Image.h"

#include <cmath>
#include <vector>

class ReadbackGLESTest : public DeviceGLESTest
{
protected:
    // With texture set, the surface gets a fresh texture ID and can be a resolve or grab
    // destination here; without it, kNoTextureID is passed, as the multisampled sources do. The
    // format number goes to the device unchanged.
    RenderSurfaceGLES* Color(int width, int height, int samples, bool texture, int format = 0)
    {
        const TextureID id = texture ? m_Device->CreateTextureID() : kNoTextureID;
        return static_cast<RenderSurfaceGLES*>(
            m_Device->CreateRenderColorSurface(id, width, height, samples, 1, kTexDim2D, uint32_t(format), 0).object);
    }
    void Destroy(RenderSurfaceGLES* surface)
    {
        RenderSurfaceHandle handle(surface);
        m_Device->DestroyRenderSurface(handle);
    }
    void Target(RenderSurfaceGLES* surface)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(surface);
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    }
    // Leaves the surface bound as the current target. The grabs below depend on that, since they
    // name only a destination and copy from whatever is bound.
    void Fill(RenderSurfaceGLES* surface, const ColorRGBAf& color)
    {
        Target(surface);
        m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
    }
    // The RGBA32 pixel at (x, y) of the current target.
    ColorRGBA32 PixelAt(int x, int y)
    {
        // The image has no storage of its own: it wraps this one pixel as a 1 x 1 image with a
        // 4-byte row, so the read-back writes straight into the return value.
        ColorRGBA32 pixel(0, 0, 0, 0);
        ImageReference image(1, 1, 4, kTexFormatRGBA32, &pixel);
        EXPECT_TRUE(m_Device->ReadbackImage(image, x, y, 1, 1, 0, 0));
        return pixel;
    }
};

namespace
{
// The expected bytes are the clear colour times 255: 0.25 gives 63.75, so 64, and 0.75 gives
// 191.25, so 191. 0.5 gives 127.5, which may round either way, hence a tolerance of 1 in most
// calls.
void ExpectNear(const ColorRGBA32& got, int r, int g, int b, int a, int tolerance, const char* what)
{
    EXPECT_NEAR(got.r, r, tolerance) << what;
    EXPECT_NEAR(got.g, g, tolerance) << what;
    EXPECT_NEAR(got.b, b, tolerance) << what;
    EXPECT_NEAR(got.a, a, tolerance) << what;
}
} // namespace

TEST_F(ReadbackGLESTest, FourSamplesResolveAndGrabIntoATexture)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    RenderSurfaceGLES* multisampled = Color(64, 64, 4, false);
    RenderSurfaceGLES* resolved = Color(64, 64, 1, true);
    ASSERT_EQ(multisampled->samples, 4);
    ASSERT_EQ(multisampled->flags & kSurfaceCreateFailed, 0u);

    Fill(multisampled, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // Fill has just made the multisampled surface the target, so the framebuffer bound for drawing
    // is the one that holds it.
    ReadSourceGLES source{m_Device->GetFunctions().GetBoundFramebuffer(0), multisampled};
    EXPECT_TRUE(NeedsResolveGLES(m_Device->GetFunctions(), source, nullptr));
    m_Device->ResolveColorSurface(RenderSurfaceHandle(multisampled), RenderSurfaceHandle(resolved));
    // The multisampled surface is still bound after the resolve. Without this switch PixelAt would
    // read the source and prove nothing about the copy.
    Target(resolved);
    ExpectNear(PixelAt(10, 10), 64, 128, 191, 255, 1, "resolved");

    // A grab of the whole source in the same format is one resolve blit.
    Fill(multisampled, ColorRGBAf(1.0f, 0.0f, 0.5f, 1.0f));
    // The source is the multisampled surface that Fill left bound; the second handle is empty.
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(resolved), RenderSurfaceHandle(), 0, 0, 64, 64);
    Target(resolved);
    ExpectNear(PixelAt(63, 63), 255, 0, 128, 255, 1, "grabbed whole");

    // Part of it goes through a temporary resolve and a copy to (0, 0).
    Fill(multisampled, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    // Columns 32 to 47 and rows 0 to 15 are read and land in columns and rows 0 to 15 of the
    // destination.
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(resolved), RenderSurfaceHandle(), 32, 0, 16, 16);
    Target(resolved);
    ExpectNear(PixelAt(0, 0), 0, 255, 0, 255, 1, "grabbed region");
    // (40, 40) lies outside the 16 x 16 destination area, so it must still hold the colour of the
    // previous whole grab.
    ExpectNear(PixelAt(40, 40), 255, 0, 128, 255, 1, "outside the region");
    Destroy(multisampled);
    Destroy(resolved);
}

TEST_F(ReadbackGLESTest, ResolvesOfTheWrongSurfacesWarnAndDoNothing)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    RenderSurfaceGLES* color = Color(16, 16, 4, false);
    RenderSurfaceGLES* texture = Color(16, 16, 1, true);
    RenderSurfaceHandle depth =
        m_Device->CreateRenderDepthSurface(m_Device->CreateTextureID(), 16, 16, 1, kTexDim2D, 2, 0);
    Fill(texture, ColorRGBAf(0, 0, 1, 1));
    // One case resolves colour into a depth surface, the other resolves a surface onto itself.
    // Neither passes a null handle, yet the second expects the NULL buffers text.
    const struct
    {
        RenderSurfaceBase* from;
        RenderSurfaceBase* to;
        const char* warning;
    } cases[] = {
        {color, depth.object, "RenderTexture: Resolving non-color surfaces."},
        {texture, texture, "RenderTexture: Resolving NULL buffers."},
    };
    for (const auto& c : cases)
    {
        // Both streams are captured and searched together, so the test does not depend on which
        // one the warning is written to.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        m_Device->ResolveColorSurface(RenderSurfaceHandle(c.from), RenderSurfaceHandle(c.to));
        const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    }
    Target(texture);
    // The tolerance can be 0 because the clear used only 0 and 1, which 8-bit channels hold
    // exactly.
    ExpectNear(PixelAt(3, 3), 0, 0, 255, 255, 0, "left alone");
    Destroy(color);
    Destroy(texture);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(ReadbackGLESTest, ReadsBackIntoEveryImageFormatItTakes)
{
    SKIP_WITHOUT_GL();
    // OpenGL ES reads fewer format and type pairs than the core profile.
    for (GfxDeviceLevelGL level : {kGfxLevelCore45, kGfxLevelES3})
    {
        ASSERT_NE(MakeDevice(level), nullptr);
        RenderSurfaceGLES* target = Color(16, 8, 1, true);
        Fill(target, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        // The rgb and alpha flags say which channels the format stores and so which are compared.
        // RGB565 needs a wider tolerance: a 5-bit channel moves in steps of about 8, so 64 becomes
        // 8 of 31 and expands to 66.
        const struct
        {
            TextureFormat format;
            int pixelBytes;
            bool rgb, alpha;
            int tolerance;
        } cases[] = {
            {kTexFormatAlpha8, 1, false, true, 1},    {kTexFormatRGB24, 3, true, false, 1},
            {kTexFormatRGBA32, 4, true, true, 1},     {kTexFormatARGB32, 4, true, true, 1},
            {kTexFormatARGBFloat, 16, true, true, 1}, {kTexFormatRGB565, 2, true, false, 5},
            {kTexFormatRGBAHalf, 8, true, true, 1},   {kTexFormatRGBAFloat, 16, true, true, 1},
        };
        // With the driver's own read format and with the defaults (half floats
        // for the float images).
        const bool detected = GetGraphicsCaps().gl.hasImplementationReadFormat;
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& c : cases)
            {
                // The first pass keeps the detected setting and the second forces it off, so both
                // read paths run on a driver that reports its own format. On one that reports
                // none, the two passes are alike.
                const bool implementationFormat = pass == 0 && detected;
                GetGraphicsCaps().gl.hasImplementationReadFormat = implementationFormat;
                // Whole rows read straight; a part lands at (2, 1) of a wider image.
                for (const bool whole : {true, false})
                {
                    // The partial case reads 8 x 4 pixels into a 12 x 6 image at (2, 1), filling
                    // columns 2 to 9 and rows 1 to 4, so source and destination row lengths
                    // differ.
                    const int width = whole ? 16 : 12, height = whole ? 8 : 6;
                    std::vector<uint8_t> bytes(size_t(width) * height * c.pixelBytes, 0);
                    ImageReference image(width, height, width * c.pixelBytes, c.format, bytes.data());
                    const int readW = whole ? 16 : 8, readH = whole ? 8 : 4, destX = whole ? 0 : 2,
                              destY = whole ? 0 : 1;
                    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, readW, readH, destX, destY))
                        << level << ": " << c.format << (implementationFormat ? ", driver's read format" : "");
                    std::vector<ColorRGBA32> rgba(size_t(width) * height);
                    ImageReference view(width, height, width * 4, kTexFormatRGBA32, rgba.data());
                    // Converting to RGBA32 lets one set of comparisons serve all the formats,
                    // whatever their channel order or width.
                    view.BlitImage(image);
                    // Takes the last pixel of the rectangle, which goes wrong first if rows are
                    // misplaced: index 4 * 12 + 9 = 57 for the part and 7 * 16 + 15 = 127 for the
                    // whole.
                    const ColorRGBA32 inside = rgba[size_t(destY + readH - 1) * width + destX + readW - 1];
                    const std::string what = std::to_string(level) + ": " + std::to_string(c.format) +
                                             (whole ? " whole" : " part") +
                                             (implementationFormat ? ", driver's read format" : "");
                    if (c.rgb)
                    {
                        EXPECT_NEAR(inside.r, 64, c.tolerance) << what;
                        EXPECT_NEAR(inside.g, 128, c.tolerance) << what;
                        EXPECT_NEAR(inside.b, 191, c.tolerance) << what;
                    }
                    if (c.alpha)
                    {
                        EXPECT_EQ(inside.a, 255) << what;
                    }
                    // The bytes compared are those ahead of the rectangle's first pixel. For
                    // RGBA32 that is 4 * (12 * 1 + 2) = 56 bytes: row 0 and the first two pixels
                    // of row 1.
                    if (!whole)
                    {
                        // Nothing outside the rectangle was written.
                        for (size_t i = 0; i < size_t(c.pixelBytes) * (width * destY + destX); ++i)
                            ASSERT_EQ(bytes[i], 0) << what << " byte " << i;
                    }
                }
            }
        // The surface goes back to the device that made it before the next level's device is
        // created.
        Destroy(target);
    }
}

TEST_F(ReadbackGLESTest, RefusesRectanglesThatDoNotFitAndFormatsItCannotTake)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    // The fill value is a marker: if a refused call wrote anything else into the image, the final
    // loop would find it.
    std::vector<uint8_t> bytes(8 * 8 * 4, 0xAB);
    ImageReference image(8, 8, 32, kTexFormatRGBA32, bytes.data());
    // The cases are too wide, too high, past the right or bottom edge by offset (5 + 4 = 9 > 8),
    // at a negative offset, and empty or negative in size. In the last, 0x7fffffff + 1 does not
    // fit an int, so a plain sum of offset and width could not be relied on to reject it.
    const struct
    {
        int width, height, destX, destY;
    } cases[] = {
        {9, 1, 0, 0},  {1, 9, 0, 0}, {4, 4, 5, 0},  {4, 4, 0, 5},          {1, 1, -1, 0},
        {1, 1, 0, -1}, {0, 1, 0, 0}, {1, -3, 0, 0}, {0x7fffffff, 1, 1, 0},
    };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (const auto& c : cases)
    {
        EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, c.width, c.height, c.destX, c.destY))
            << c.width << "x" << c.height << " at " << c.destX << "," << c.destY;
    }
    std::vector<uint8_t> dxt(8 * 8, 0);
    ImageReference compressed(8, 8, 8, kTexFormatBGR24, dxt.data());
    // The 8 x 8 rectangle at (0, 0) fits this image, so only the format can be the reason for the
    // refusal.
    EXPECT_FALSE(m_Device->ReadbackImage(compressed, 0, 0, 8, 8, 0, 0)) << "a format it does not read";
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ReadbackImage: the rectangle does not fit the destination image"), std::string::npos);
    for (uint8_t b : bytes)
        ASSERT_EQ(b, 0xAB);
}

TEST_F(ReadbackGLESTest, CopyConversionsFollowTheChannelsOnESAndAllowMoreOnCore)
{
    SKIP_WITHOUT_GL();
    // Rows: 1 RGB8, 3 RGBA8, 12 R8, 13 alpha, 20 RG16F, 26 R32I, 29 depth 16.
    const struct
    {
        int from, to;
        bool es, core;
    } cases[] = {
        {3, 3, true, true},   {3, 1, true, true},    {1, 3, false, true},   {3, 13, true, true},
        {13, 3, false, true}, {3, 12, true, true},   {29, 3, false, true},  {3, 29, false, true},
        {20, 3, false, true}, {26, 3, false, false}, {3, 26, false, false}, {26, 26, true, true},
    };
    for (GfxDeviceLevelGL level : {kGfxLevelES3, kGfxLevelCore45})
    {
        ASSERT_NE(MakeDevice(level), nullptr);
        for (const auto& c : cases)
            EXPECT_EQ(CanCopyTexSubImageGLES(m_Device->GetFunctions(), c.from, c.to),
                      level == kGfxLevelES3 ? c.es : c.core)
                << c.from << " -> " << c.to << " at level " << level;
    }
}

TEST_F(ReadbackGLESTest, AHalfFloatTargetKeepsValuesAboveOneInFloatImages)
{
    SKIP_WITHOUT_GL();
    for (GfxDeviceLevelGL level : {kGfxLevelCore45, kGfxLevelES3})
    {
        ASSERT_NE(MakeDevice(level), nullptr);
        RenderSurfaceGLES* target = Color(4, 4, 1, true, 2);
        ASSERT_EQ(target->flags & kSurfaceCreateFailed, 0u) << level;
        // 2 and -1 lie outside the range of a normalized format, so a read that went through 8-bit
        // pixels would return 1 and 0. All four values are exact in half floats, which allows the
        // strict comparison below.
        Fill(target, ColorRGBAf(2.0f, 0.5f, -1.0f, 1.0f));
        for (TextureFormat format : {kTexFormatRGBAFloat, kTexFormatRGBAHalf, kTexFormatARGBFloat})
        {
            std::vector<float> floats(4 * 4 * 4, 0.0f);
            // Sized for the widest format, 16 bytes a pixel; the half-float image uses only the
            // first half, with 32-byte rows.
            std::vector<uint8_t> bytes(4 * 4 * 16, 0);
            const int pixelBytes = format == kTexFormatRGBAHalf ? 8 : 16;
            ImageReference image(4, 4, 4 * pixelBytes, format, bytes.data());
            ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0)) << level << ": " << format;
            ImageReference view(4, 4, 16 * 4, kTexFormatRGBAFloat, floats.data());
            view.BlitImage(image);
            // Index 4 * 5 is the start of pixel 5, at (1, 1) in a 4-wide image, so a wrong row
            // length would show as well.
            EXPECT_FLOAT_EQ(floats[4 * 5 + 0], 2.0f) << level << ": " << format;
            EXPECT_FLOAT_EQ(floats[4 * 5 + 1], 0.5f) << level << ": " << format;
            EXPECT_FLOAT_EQ(floats[4 * 5 + 2], -1.0f) << level << ": " << format;
            EXPECT_FLOAT_EQ(floats[4 * 5 + 3], 1.0f) << level << ": " << format;
        }
        Destroy(target);
    }
}
