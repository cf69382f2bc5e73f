/*
 * Exercises the read path at two levels. The first three tests call the rectangle, bounds and row
 * conversion functions on plain memory, with rows laid out by hand as a locked surface would hold
 * them. The last one fills a target with known colours on the fixture's device, binds it as render
 * target 0 and reads it back through the screenshot, image and grab functions. Since each read
 * flips, the expected values are written bottom row first, and colours differ between top and
 * bottom so that a missing flip shows.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Readback.h"

#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9DeviceFixtureForTests.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(D3D9ReadbackTest, ReadsFlipIntoDirect3DRectanglesAndStayInsideTheTarget)
{
    // The bottom-left pixel of a 640 x 480 target is Direct3D's row 479.
    const RECT r = D3D9ReadRect(0, 0, 1, 1, 480);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 479);
    EXPECT_EQ(r.right, 1);
    EXPECT_EQ(r.bottom, 480);
    // The opposite edge: y 470 plus height 10 reaches 480, so the top is 480 - 470 - 10 = 0 and
    // the bottom 480 - 470 = 10.
    const RECT top = D3D9ReadRect(10, 470, 20, 10, 480);
    EXPECT_EQ(top.top, 0);
    EXPECT_EQ(top.bottom, 10);

    struct Case
    {
        int x, y, w, h;
        bool inside;
    };
    // 600 + 50 = 650 passes the width and 471 + 10 = 481 the height, each by the sum of start and
    // size rather than by the start alone. An empty width is refused too. In the last case x +
    // width does not fit a 32-bit int; wrapped, it would be -32 and look smaller than 640, so the
    // check must not rely on that sum.
    const Case cases[] = {{0, 0, 640, 480, true}, {600, 0, 50, 10, false}, {0, 0, 0, 1, false},
                          {-1, 0, 1, 1, false},   {0, 471, 1, 10, false},  {0x7FFFFFF0, 0, 0x7FFFFFF0, 1, false}};
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps the count to that case: one message for a refusal,
        // none for a read that fits.
        LogCapture log;
        EXPECT_EQ(CheckD3D9ReadBounds(c.x, c.y, c.w, c.h, 640, 480), c.inside) << c.x << "," << c.w;
        EXPECT_EQ(log.Count(), c.inside ? 0u : 1u);
    }
    LogCapture log;
    CheckD3D9ReadBounds(600, 0, 50, 10, 640, 480);
    EXPECT_TRUE(log.Contains("Trying to read pixel out of bounds, reading (600, 0, 50, 10) from (640, 480)"));
}

TEST(D3D9ReadbackTest, ScreenshotsConvertEachTargetFormatBottomRowFirst)
{
    struct Case
    {
        D3DFORMAT format;
        std::vector<uint8_t> top, bottom; // one pixel each, as stored
        std::vector<uint8_t> topRgba, bottomRgba;
    };
    // The 16-bit pixels are stored low byte first. {0x1F, 0xFC} is 0xFC1F in A1R5G5B5: top bit
    // set, red 31, green 0, blue 31, and 31 << 3 gives 0xF8. A six-bit green of 63 becomes 63 << 2
    // = 0xFC. The two X1R5G5B5 pixels, 0x7C1F and 0x83E0, differ in the top bit and must both come
    // out with alpha 255.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, {1, 2, 3, 4}, {0x30, 0x20, 0x10, 0x40}, {3, 2, 1, 4}},
        // The fourth byte of X8R8G8B8 is undefined: alpha 255.
        {D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, {1, 2, 3, 0x7B}, {0x30, 0x20, 0x10, 255}, {3, 2, 1, 255}},
        // 0xF81F: red 31, green 0, blue 31; 0x07E0: green 63.
        {D3DFMT_R5G6B5, {0x1F, 0xF8}, {0xE0, 0x07}, {0xF8, 0, 0xF8, 255}, {0, 0xFC, 0, 255}},
        {D3DFMT_A1R5G5B5, {0x1F, 0xFC}, {0xE0, 0x03}, {0xF8, 0, 0xF8, 0x80}, {0, 0xF8, 0, 0}},
        {D3DFMT_X1R5G5B5, {0x1F, 0x7C}, {0xE0, 0x83}, {0xF8, 0, 0xF8, 255}, {0, 0xF8, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // Two rows, pitch larger than a row.
        std::vector<uint8_t> locked(2 * 8, 0xEE);
        // The second row starts at offset 8, a whole pitch on. Stepping by the pixel's own 2 or 4
        // bytes would pick up the 0xEE filler instead.
        std::memcpy(&locked[0], c.top.data(), c.top.size());
        std::memcpy(&locked[8], c.bottom.data(), c.bottom.size());
        std::vector<uint8_t> out(8, 0);
        ASSERT_TRUE(ConvertD3D9ScreenshotRows(c.format, locked.data(), 8, 1, 2, out.data()));
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), c.bottomRgba);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.end()), c.topRgba);
    }
    uint8_t out[4];
    const uint8_t bits[16] = {};
    EXPECT_FALSE(ConvertD3D9ScreenshotRows(D3DFMT_A16B16G16R16F, bits, 16, 1, 1, out));
}

TEST(D3D9ReadbackTest, ImagesTakeTheCombinationsTheyCanWriteAndRefuseTheRest)
{
    // A8R8G8B8 rows (B, G, R, A) into ARGB32 and RGB24, flipped, at (1, 1) of a 3 x 4 image.
    const uint8_t argb[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    std::vector<uint8_t> image(3 * 4 * 4, 0);
    ImageReference argb32(3, 4, 12, kTexFormatARGB32, image.data());
    // With destinationY 1 and height 2 the first locked row goes to image row 1 + 2 - 1 = 2.
    // Stored B, G, R, A turns into A, R, G, B, so 1, 2, 3, 4 is written as 4, 3, 2, 1.
    ASSERT_TRUE(ConvertD3D9ReadbackRows(D3DFMT_A8R8G8B8, &argb[0][0], 8, 2, 2, argb32, 1, 1));
    // Locked row 0 lands on image row 2, row 1 on image row 1.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2 * 12 + 4, image.begin() + 2 * 12 + 12),
              (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 12 + 4, image.begin() + 12 + 8),
              (std::vector<uint8_t>{12, 11, 10, 9}));
    // Bytes outside the 2 x 2 rectangle keep their zeros: here the first pixel of row 0, then
    // column 1 of row 3.
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[3 * 12 + 4], 0);
    std::vector<uint8_t> rgb(2 * 3, 0);
    ImageReference rgb24(2, 1, 6, kTexFormatRGB24, rgb.data());
    ASSERT_TRUE(ConvertD3D9ReadbackRows(D3DFMT_A8R8G8B8, &argb[0][0], 8, 2, 1, rgb24, 0, 0));
    EXPECT_EQ(rgb, (std::vector<uint8_t>{3, 2, 1, 7, 6, 5}));

    // Float targets: 1.0, 2.0, 3.0 and a value that truncates when halved.
    const float stored[4] = {1.0f, 2.0f, 3.0f, 1.0f + 1.0f / 1536.0f};
    // The same four values as halves, the stored form of the A16B16G16R16F target read further
    // down.
    uint16_t storedHalf[4];
    for (int c = 0; c < 4; ++c)
        storedHalf[c] = FloatToHalf(stored[c]);
    float floats[4];
    ImageReference rgbaFloat(1, 1, 16, kTexFormatRGBAFloat, floats);
    ASSERT_TRUE(ConvertD3D9ReadbackRows(D3DFMT_A32B32G32R32F, reinterpret_cast<const uint8_t*>(stored), 16, 1, 1,
                                        rgbaFloat, 0, 0));
    EXPECT_EQ(std::memcmp(floats, stored, 16), 0);
    ImageReference argbFloat(1, 1, 16, kTexFormatARGBFloat, floats);
    ASSERT_TRUE(ConvertD3D9ReadbackRows(D3DFMT_A16B16G16R16F, reinterpret_cast<const uint8_t*>(storedHalf), 8, 1, 1,
                                        argbFloat, 0, 0));
    // ARGBFloat puts alpha first, so red 1.0 moves to index 1, blue 3.0 to index 3, and the fourth
    // stored value to index 0.
    EXPECT_EQ(floats[1], 1.0f);
    EXPECT_EQ(floats[3], 3.0f);
    // 1 + 1/1536 lies between the halves 1 and 1 + 1/1024: truncation keeps 1.
    EXPECT_EQ(floats[0], 1.0f);
    uint16_t halves[4];
    ImageReference rgbaHalf(1, 1, 8, kTexFormatRGBAHalf, halves);
    ASSERT_TRUE(ConvertD3D9ReadbackRows(D3DFMT_A32B32G32R32F, reinterpret_cast<const uint8_t*>(stored), 16, 1, 1,
                                        rgbaHalf, 0, 0));
    // 0x3C00 is 1.0 as a half. The last value lies two thirds of the way to the next half, so
    // rounding to nearest would give 0x3C01 here.
    EXPECT_EQ(halves[0], 0x3C00);
    EXPECT_EQ(halves[3], 0x3C00);

    // What cannot be written is refused and leaves the image alone.
    struct Refused
    {
        D3DFORMAT format;
        int imageFormat;
        int x, y;
    };
    // The first four pairs have no conversion. The last two do, but a 2 x 2 rectangle starting at
    // 3 ends at 5, outside the 4 x 4 image.
    const Refused refused[] = {
        {D3DFMT_A8R8G8B8, kTexFormatRGBAFloat, 0, 0}, {D3DFMT_A32B32G32R32F, kTexFormatARGB32, 0, 0},
        {D3DFMT_R5G6B5, kTexFormatRGBAHalf, 0, 0},    {D3DFMT_A8R8G8B8, kTexFormatAlpha8, 0, 0},
        {D3DFMT_A8R8G8B8, kTexFormatARGB32, 3, 0},    {D3DFMT_A8R8G8B8, kTexFormatARGB32, 0, 3}};
    for (const Refused& r : refused)
    {
        // Sized for 16 bytes a pixel, the widest format in the list; the narrower ones use the
        // same 64-byte rows.
        std::vector<uint8_t> target(4 * 4 * 16, 0x5A);
        ImageReference into(4, 4, 64, TextureFormat(r.imageFormat), target.data());
        const std::vector<uint8_t> before = target;
        // Zero source bytes differ from the 0x5A fill, so even a partial write before the refusal
        // would show in the comparison.
        std::vector<uint8_t> bits(2 * 64, 0);
        EXPECT_FALSE(ConvertD3D9ReadbackRows(r.format, bits.data(), 64, 2, 2, into, r.x, r.y)) << r.imageFormat;
        EXPECT_EQ(target, before);
    }
}

using D3D9ReadbackDeviceTest = D3D9BackEndDeviceTest;

TEST_F(D3D9ReadbackDeviceTest, ReadsTheBottomLeftOfTheBoundTargetAndGrabsIntoTextures)
{
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTarget(640, 480, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    // Top half red, bottom half green, the bottom-left pixel blue.
    const RECT topHalf = {0, 0, 640, 240};
    const RECT bottomHalf = {0, 240, 640, 480};
    const RECT corner = {0, 479, 1, 480};
    ASSERT_EQ(m_Device->ColorFill(target, &topHalf, 0x80FF0000u), D3D_OK);
    ASSERT_EQ(m_Device->ColorFill(target, &bottomHalf, 0x4000FF00u), D3D_OK);
    ASSERT_EQ(m_Device->ColorFill(target, &corner, 0xC00000FFu), D3D_OK);
    // GetRenderTarget adds a reference. It is held to the end, where the back buffer is bound
    // again and then released.
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(m_Device->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(m_Device->SetRenderTarget(0, target), D3D_OK);

    uint8_t pixel[4] = {};
    ASSERT_TRUE(CaptureD3D9Screenshot(m_Device, 0, 0, 1, 1, pixel));
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{0, 0, 255, 0xC0}));
    std::vector<uint8_t> column(2 * 4);
    // Engine rows 239 and 240 straddle the colour border: the rectangle's top is 480 - 239 - 2 =
    // 239, so it covers Direct3D row 239 (red) and row 240 (green). Bottom first, green comes out
    // before red.
    ASSERT_TRUE(CaptureD3D9Screenshot(m_Device, 1, 239, 1, 2, column.data()));
    EXPECT_EQ(column, (std::vector<uint8_t>{0, 255, 0, 0x40, 255, 0, 0, 0x80}));
    {
        LogCapture log;
        // `column` holds 8 bytes while this read would need 50 * 10 * 4 = 2000, so the refusal has
        // to come before anything is written.
        EXPECT_FALSE(CaptureD3D9Screenshot(m_Device, 600, 0, 50, 10, column.data()));
        EXPECT_TRUE(log.Contains("reading (600, 0, 50, 10) from (640, 480)"));
    }
    std::vector<uint8_t> rgb(3 * 2, 0);
    ImageReference rgb24(2, 1, 6, kTexFormatRGB24, rgb.data());
    ASSERT_TRUE(ReadbackD3D9Image(m_Device, rgb24, 0, 0, 2, 1, 0, 0));
    EXPECT_EQ(rgb, (std::vector<uint8_t>{0, 0, 255, 0, 255, 0}));
    float floats[4];
    ImageReference wrong(1, 1, 16, kTexFormatRGBAFloat, floats);
    EXPECT_FALSE(ReadbackD3D9Image(m_Device, wrong, 0, 0, 1, 1, 0, 0));

    // A grab of the engine rectangle (0, 0, 4, 4) fills the whole level with the bottom rows.
    IDirect3DTexture9* texture = nullptr;
    // The render target usage lets level 0 be bound as target 0 below, which is how its content is
    // read back.
    ASSERT_EQ(
        m_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
        D3D_OK);
    GrabD3D9IntoTexture(m_Device, texture, 0, 0, 4, 4);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(m_Device->SetRenderTarget(0, level), D3D_OK);
    uint8_t grabbed[4 * 4 * 4];
    ASSERT_TRUE(CaptureD3D9Screenshot(m_Device, 0, 0, 4, 4, grabbed));
    // The blue corner is still at the bottom left, so the grab keeps the orientation of the
    // source.
    EXPECT_EQ(std::vector<uint8_t>(grabbed, grabbed + 4), (std::vector<uint8_t>{0, 0, 255, 0xC0}));
    EXPECT_EQ(std::vector<uint8_t>(grabbed + 4, grabbed + 8), (std::vector<uint8_t>{0, 255, 0, 0x40}));

    m_Device->SetRenderTarget(0, backBuffer);
    level->Release();
    texture->Release();
    backBuffer->Release();
    target->Release();
}
} // namespace
