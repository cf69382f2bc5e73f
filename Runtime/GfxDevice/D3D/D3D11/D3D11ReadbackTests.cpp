/*
 * Checks the format tables without a device, and the readbacks and grabs against known texels on a
 * real one. The fixture makes the device, Bind puts a target of the wanted shape on the immediate
 * context, and the functions under test read whatever is bound there. Grab results come back
 * through ReadTexture, which does its own staging copy. A test that needs another target format
 * calls TearDown and SetUp before the next Bind, because Bind overwrites the target and view
 * pointers.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Readback.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11BlitHostForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InternalBlit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
TEST(D3D11ReadbackFormatsTest, BitsPerPixelFollowTheFormatNumbers)
{
    // Pairs of format number and expected bits, with samples from each size class. Numbers 0 and
    // 100 lie outside the ranges and expect 0.
    const int cases[][2] = {{0, 0},   {2, 128}, {6, 96}, {10, 64}, {28, 32}, {29, 32}, {24, 32}, {87, 32},
                            {56, 16}, {85, 16}, {61, 8}, {71, 4},  {80, 4},  {66, 1},  {98, 8},  {100, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetDXGIFormatBitsPerPixel(c[0]), c[1]) << c[0];
}

// The process's device; skips without a Vulkan device.
class D3D11ReadbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetupArgv(0, nullptr);
        // Without a device the tests of this fixture are skipped instead of failing; the format
        // tests use no fixture and still run.
        if (!InitializeD3D11())
            GTEST_SKIP() << "no Vulkan device";
    }
    void TearDown() override
    {
        // The fixture's own references go first, so they do not outlast the device cleaned up
        // below. The pointers keep their old values, so a test that calls this itself has to Bind
        // again before it ends.
        if (m_Target != nullptr)
            m_Target->Release();
        if (m_View != nullptr)
            m_View->Release();
        CleanupD3D11();
    }
    // Binds a render target of that shape; rows from `pixels` (32-bit
    // texels) or cleared to `clear`.
    void Bind(UINT width, UINT height, DXGI_FORMAT format, const void* pixels, UINT rowPitch, UINT samples = 1,
              const float* clear = nullptr)
    {
        // The shader resource flag is there for the grabs: a drawn grab without a given view makes
        // one on this texture.
        D3D11_TEXTURE2D_DESC desc{width,
                                  height,
                                  1,
                                  1,
                                  format,
                                  {samples, 0},
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  0};
        D3D11_SUBRESOURCE_DATA data{pixels, rowPitch, 0};
        // A multisampled texture cannot take initial data, so such a target is made with null
        // pixels and gets its contents from the clear below.
        ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, pixels != nullptr ? &data : nullptr, &m_Target), S_OK);
        ASSERT_EQ(GetD3D11Device()->CreateRenderTargetView(m_Target, nullptr, &m_View), S_OK);
        if (clear != nullptr)
            GetD3D11Context()->ClearRenderTargetView(m_View, clear);
        // The binding is how the code under test finds the target; no pointer to it is passed.
        GetD3D11Context()->OMSetRenderTargets(1, &m_View, nullptr);
    }
    ID3D11Texture2D* m_Target = nullptr;
    ID3D11RenderTargetView* m_View = nullptr;
};

// Texel (x, row) of the row-coded target: red and green the row, blue x.
uint32_t RowCoded(UINT x, UINT row)
{
    // The row needs two channels because 600 rows do not fit into one byte. Row 599 is 0x257,
    // which gives red 0x57 and green 0x02. Red is the lowest byte and so the first in memory on a
    // little-endian machine.
    return (row & 0xFFu) | ((row >> 8) << 8) | ((x & 0xFFu) << 16) | 0xFF000000u;
}

TEST_F(D3D11ReadbackTest, AScreenshotFlipsTheBoxAndTheRowsForBothByteOrders)
{
    // The target is wider and higher than the 100 x 50 rectangle, so mixing up the two widths or
    // forgetting the vertical offset gives wrong texels.
    const UINT width = 128, height = 600;
    std::vector<uint32_t> texels(width * height);
    for (UINT row = 0; row < height; ++row)
        for (UINT x = 0; x < width; ++x)
            texels[row * width + x] = RowCoded(x, row);
    for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM})
    {
        // Also runs in the first round, where it takes down the device made by the fixture's own
        // SetUp while no target exists yet.
        TearDown();
        SetUp();
        Bind(width, height, format, texels.data(), width * 4);
        std::vector<uint8_t> shot(100 * 50 * 4, 0);
        ASSERT_TRUE(CaptureD3D11Screenshot(0, 0, 100, 50, shot.data())) << format;
        const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM;
        // The first row is texture row 599, the last row 550.
        for (int row : {0, 49})
            for (int x : {0, 99})
            {
                const UINT source = height - 1 - UINT(row);
                const uint32_t texel = RowCoded(UINT(x), source);
                const uint8_t* p = &shot[(size_t(row) * 100 + size_t(x)) * 4];
                // The same bytes are uploaded for both formats, so for BGRA the third stored byte
                // is red. The screenshot must deliver RGBA in either case, which is why red and
                // blue are picked from swapped positions.
                const uint8_t expected[4] = {uint8_t(bgra ? texel >> 16 : texel), uint8_t(texel >> 8),
                                             uint8_t(bgra ? texel : texel >> 16), 0xFF};
                EXPECT_EQ(std::memcmp(p, expected, 4), 0) << format << " row " << row << " x " << x << ": " << int(p[0])
                                                          << "," << int(p[1]) << "," << int(p[2]);
            }
        // x 100 plus width 100 makes 200, more than the 128 columns of the target.
        EXPECT_FALSE(CaptureD3D11Screenshot(100, 0, 100, 50, shot.data())) << "outside the target";
    }
}

TEST_F(D3D11ReadbackTest, AMultisampledTargetIsResolvedThroughTheCacheOnce)
{
    // With one colour all over, the four samples of a pixel are equal and the resolve gives
    // exactly 0, 255, 0.
    const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    Bind(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM, nullptr, 0, 4, colour);
    std::vector<uint8_t> shot(16 * 8 * 4, 0);
    ASSERT_TRUE(CaptureD3D11Screenshot(0, 0, 16, 8, shot.data()));
    EXPECT_EQ(shot[0], 0);
    EXPECT_EQ(shot[1], 255);
    EXPECT_EQ(shot[2], 0);
    // The cache is taken to be empty when the test starts, so the first resolve lands in entry 0.
    const ID3D11Texture2D* resolved = GetD3D11ResolveTextureCache().At(0).texture;
    ASSERT_NE(resolved, nullptr);
    ASSERT_TRUE(CaptureD3D11Screenshot(0, 0, 16, 8, shot.data()));
    EXPECT_EQ(GetD3D11ResolveTextureCache().At(0).texture, resolved) << "the second grab allocates nothing";
    // Width 0 marks a free entry: the second capture found the first one's texture and did not
    // claim another place.
    EXPECT_EQ(GetD3D11ResolveTextureCache().At(1).width, 0);
}

TEST_F(D3D11ReadbackTest, ANinthSizeEvictsTheLeastRecentlyUsedEntry)
{
    D3D11ResolveTextureCache& cache = GetD3D11ResolveTextureCache();
    // In an empty cache size n goes into entry n - 1, so size 2 sits in entry 1. The checks below
    // depend on this.
    for (int size = 1; size <= 8; ++size)
        ASSERT_NE(cache.Get(GetD3D11Device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM, false), nullptr);
    // Size 1 used again: size 2 is now the oldest.
    ASSERT_NE(cache.Get(GetD3D11Device(), 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, false), nullptr);
    // No entry is free now, so the ninth size takes the place with the greatest age.
    const D3D11ResolveTextureCache::Entry* ninth = cache.Get(GetD3D11Device(), 9, 9, DXGI_FORMAT_R8G8B8A8_UNORM, false);
    ASSERT_NE(ninth, nullptr);
    EXPECT_EQ(ninth, &cache.At(1)) << "the entry of size 2";
    // Walks all entries, so that size 2 is shown to be gone and not merely moved.
    for (int i = 0; i < D3D11ResolveTextureCache::kEntries; ++i)
        EXPECT_NE(cache.At(i).width, 2) << i;
    // The sRGB flag is part of the key.
    EXPECT_NE(cache.Get(GetD3D11Device(), 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, true), &cache.At(0));
}

TEST_F(D3D11ReadbackTest, ImageReadbackWritesEachDefinedPairWithRowsFlipped)
{
    // Two rows: the bottom row (engine row 0) is texture row 1.
    const uint8_t bytes[2][2][4] = {{{10, 20, 30, 40}, {11, 21, 31, 41}}, {{50, 60, 70, 80}, {51, 61, 71, 81}}};
    // A row of two 4-byte texels makes the pitch 8.
    Bind(2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, bytes, 8);
    // Filled with 0xEE so that a pixel outside the destination rectangle can be seen to stay
    // untouched.
    std::vector<uint8_t> argb(3 * 2 * 4, 0xEE);
    // Three pixels wide, two rows, 12 bytes a row, in ARGB32. The readback is one pixel narrower
    // and starts at x 1.
    D3D11ReadbackImage image{argb.data(), 3, 2, 12, 5};
    ASSERT_TRUE(ReadbackD3D11Image(image, 0, 0, 2, 2, 1, 0));
    // The untouched first pixel, then texture row 1 with alpha moved to the front: 50, 60, 70, 80
    // becomes 80, 50, 60, 70.
    const uint8_t firstRow[] = {0xEE, 0xEE, 0xEE, 0xEE, 80, 50, 60, 70, 81, 51, 61, 71};
    EXPECT_EQ(std::memcmp(argb.data(), firstRow, sizeof(firstRow)), 0) << "destination x 1, texture row 1";
    // Byte 16 is the second image row at x 1. It holds the alpha of the first texel of texture row
    // 0, followed by its red.
    EXPECT_EQ(argb[12 + 4], 40);
    EXPECT_EQ(argb[12 + 5], 10);
    std::vector<uint8_t> rgb(2 * 2 * 3, 0);
    D3D11ReadbackImage rgbImage{rgb.data(), 2, 2, 6, 3};
    // With y 1 and height 1 in a target 2 high, the source box starts at row 2 - 1 - 1 = 0.
    ASSERT_TRUE(ReadbackD3D11Image(rgbImage, 0, 1, 2, 1, 0, 0));
    const uint8_t topRow[] = {10, 20, 30, 11, 21, 31};
    EXPECT_EQ(std::memcmp(rgb.data(), topRow, sizeof(topRow)), 0) << "engine row 1 is texture row 0";
    std::vector<uint8_t> floats(2 * 2 * 16, 0);
    D3D11ReadbackImage floatImage{floats.data(), 2, 2, 32, 20};
    EXPECT_FALSE(ReadbackD3D11Image(floatImage, 0, 0, 2, 2, 0, 0)) << "8-bit channels into floats";
    // destX 2 plus width 2 makes 4, one more than the image has columns.
    EXPECT_FALSE(ReadbackD3D11Image(image, 0, 0, 2, 2, 2, 0)) << "past the image";

    // Half floats: copied into RGBAHalf, exactly widened into RGBAFloat
    // and alpha-first floats.
    TearDown();
    SetUp();
    const uint16_t halves[4] = {0x3C00, 0x8000, 0x0001, 0x7C00}; // 1, -0, the least subnormal, +inf
    Bind(1, 1, DXGI_FORMAT_R16G16B16A16_FLOAT, halves, 8);
    uint16_t halfOut[4] = {};
    D3D11ReadbackImage halfImage{reinterpret_cast<uint8_t*>(halfOut), 1, 1, 8, 17};
    ASSERT_TRUE(ReadbackD3D11Image(halfImage, 0, 0, 1, 1, 0, 0));
    // Bits are compared, not values: as numbers, -0 and 0 would be equal and a lost sign would go
    // unnoticed.
    EXPECT_EQ(std::memcmp(halfOut, halves, 8), 0);
    float floatOut[4] = {};
    D3D11ReadbackImage wide{reinterpret_cast<uint8_t*>(floatOut), 1, 1, 16, 20};
    ASSERT_TRUE(ReadbackD3D11Image(wide, 0, 0, 1, 1, 0, 0));
    // The expected value is widened with the same HalfToFloat, and the comparison is again
    // bytewise to keep the sign of the zero.
    for (int c = 0; c < 4; ++c)
    {
        float expected;
        HalfToFloat(halves[c], expected);
        EXPECT_EQ(std::memcmp(&floatOut[c], &expected, 4), 0) << c;
    }
    // Reuses the same 16 bytes as the image before, now in format 6. The source alpha is +inf and
    // has to show up in element 0, with red, 1.0, behind it.
    D3D11ReadbackImage alphaFirst{reinterpret_cast<uint8_t*>(floatOut), 1, 1, 16, 6};
    ASSERT_TRUE(ReadbackD3D11Image(alphaFirst, 0, 0, 1, 1, 0, 0));
    float inf;
    HalfToFloat(0x7C00, inf);
    EXPECT_EQ(floatOut[0], inf) << "alpha first";
    EXPECT_EQ(floatOut[1], 1.0f);

    // Floats into halves; a 10-10-10-2 target is refused.
    TearDown();
    SetUp();
    // All four values fit a half exactly; 65504 is the largest finite one.
    const float values[4] = {0.5f, -2.0f, 65504.0f, 0.0f};
    Bind(1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, values, 16);
    ASSERT_TRUE(ReadbackD3D11Image(halfImage, 0, 0, 1, 1, 0, 0));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(halfOut[c], FloatToHalf(values[c])) << c;
    TearDown();
    SetUp();
    // The contents are left undefined, which is fine here because both calls refuse the format
    // before they read a texel.
    Bind(1, 1, DXGI_FORMAT_R10G10B10A2_UNORM, nullptr, 0);
    EXPECT_FALSE(ReadbackD3D11Image(halfImage, 0, 0, 1, 1, 0, 0));
    uint8_t one[4];
    EXPECT_FALSE(CaptureD3D11Screenshot(0, 0, 1, 1, one));
}

// The texels of a 2D texture read back, four bytes each (RGBA8 and BGRA8)
// or eight (RGBA16F).
std::vector<uint8_t> ReadTexture(ID3D11Texture2D* texture)
{
    // The staging texture starts from the source's own description, so its size, mip count and
    // format agree, as CopyResource demands. The sample count is set to 1, so the source has to be
    // single-sampled.
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    const UINT pixelBytes = UINT(GetDXGIFormatBitsPerPixel(int(desc.Format)) / 8);
    desc.Usage = D3D11_USAGE_STAGING;
    // Staging textures may not carry bind flags, and the source's description has some.
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.SampleDesc.Count = 1;
    ID3D11Texture2D* staging = nullptr;
    EXPECT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    // A failed step yields an empty vector, which the callers' size or content checks then report.
    if (staging == nullptr)
        return {};
    GetD3D11Context()->CopyResource(staging, texture);
    std::vector<uint8_t> bytes;
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (GetD3D11Context()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK)
    {
        for (UINT row = 0; row < desc.Height; ++row)
        {
            // Rows are appended without their padding, so the result has exactly width x height x
            // pixel size bytes, top row first.
            const uint8_t* p = static_cast<const uint8_t*>(mapped.pData) + row * mapped.RowPitch;
            bytes.insert(bytes.end(), p, p + desc.Width * pixelBytes);
        }
        GetD3D11Context()->Unmap(staging, 0);
    }
    staging->Release();
    return bytes;
}

// A 1 x 2 destination of that format that can be drawn into, with its view.
struct GrabTexture
{
    // Owns the texture and the view. The destination inside only borrows both, so it is valid just
    // as long as this object, and copying the object would release them twice. No depth view is
    // set.
    explicit GrabTexture(DXGI_FORMAT format, UINT samples = 1)
    {
        D3D11_TEXTURE2D_DESC desc{1,
                                  2,
                                  1,
                                  1,
                                  format,
                                  {samples, 0},
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                                  0,
                                  0};
        EXPECT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        if (texture != nullptr)
        {
            // The view lets the destination be drawn into; a test sets destination.colorView to
            // null when it wants to forbid that.
            EXPECT_EQ(GetD3D11Device()->CreateRenderTargetView(texture, nullptr, &view), S_OK);
        }
        destination.texture = texture;
        destination.colorView = view;
    }
    ~GrabTexture()
    {
        if (view != nullptr)
            view->Release();
        if (texture != nullptr)
            texture->Release();
    }
    ID3D11Texture2D* texture = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    D3D11GrabDestination destination;
};

TEST(D3D11ReadbackFormatsTest, CopiesNeedOneTypelessFamily)
{
    // Holds pairs of equal size from different families as well: 28 and 87 have 32 bits each, 61
    // and 65 have 8. Only the family decides, so they must be refused.
    const struct
    {
        int a, b;
        bool compatible;
    } cases[] = {{28, 28, true},  {28, 29, true},  {27, 28, true},  {28, 87, false}, {87, 91, true}, {90, 87, true},
                 {88, 87, false}, {41, 42, true},  {41, 28, false}, {40, 41, true},  {10, 11, true}, {10, 2, false},
                 {56, 54, true},  {61, 65, false}, {71, 72, true},  {71, 80, false}, {0, 0, true},   {0, 28, false}};
    for (const auto& c : cases)
    {
        // Each pair is tried both ways round, since the answer must not depend on which side is
        // the source.
        EXPECT_EQ(AreDXGIFormatsCopyCompatible(c.a, c.b), c.compatible) << c.a << " " << c.b;
        EXPECT_EQ(AreDXGIFormatsCopyCompatible(c.b, c.a), c.compatible) << c.b << " " << c.a;
    }
}

// Engine rows 0 and 1 of the 1 x 4 target are texture rows 3 and 2; every
// kind of grab keeps their order in the destination.
const uint32_t kGrabTexels[4] = {0xFF302010u, 0xFF604020u, 0xFF906030u, 0xFFC08040u};

TEST_F(D3D11ReadbackTest, AGrabCopiesWithinOneFamilyAndDrawsBetweenOthers)
{
    Bind(1, 4, DXGI_FORMAT_R8G8B8A8_UNORM, kGrabTexels, 4);
    // The last two texels, 8 bytes. For y 0 and height 2 in a target 4 high the box covers texture
    // rows 2 and 3.
    const uint8_t* rows = reinterpret_cast<const uint8_t*>(&kGrabTexels[2]);
    {
        GrabTexture same(DXGI_FORMAT_R8G8B8A8_UNORM);
        same.destination.colorView = nullptr; // a copy needs no view
        ASSERT_TRUE(GrabD3D11IntoTexture(same.destination, 0, 0, 1, 2));
        EXPECT_EQ(ReadTexture(same.texture), std::vector<uint8_t>(rows, rows + 8));
    }
    {
        // Same size, another family: drawn, so the channels keep their
        // meaning in BGRA order.
        GrabTexture bgra(DXGI_FORMAT_B8G8R8A8_UNORM);
        ASSERT_TRUE(GrabD3D11IntoTexture(bgra.destination, 0, 0, 1, 2));
        // Within each texel bytes 0 and 2 are swapped. A raw copy would have left the bytes in
        // place and so exchanged red and blue.
        const std::vector<uint8_t> expected = {rows[2], rows[1], rows[0], rows[3], rows[6], rows[5], rows[4], rows[7]};
        EXPECT_EQ(ReadTexture(bgra.texture), expected);
        // Without the view neither way is left: the family forbids the copy and the draw has no
        // target.
        bgra.destination.colorView = nullptr;
        EXPECT_FALSE(GrabD3D11IntoTexture(bgra.destination, 0, 0, 1, 2))
            << "nothing to copy into and no view to draw with";
    }
    {
        // Into half floats: a draw, each channel its byte over 255.
        GrabTexture half(DXGI_FORMAT_R16G16B16A16_FLOAT);
        ASSERT_TRUE(GrabD3D11IntoTexture(half.destination, 0, 0, 1, 2));
        const std::vector<uint8_t> got = ReadTexture(half.texture);
        ASSERT_EQ(got.size(), 16u);
        for (int i = 0; i < 8; ++i)
        {
            uint16_t value;
            std::memcpy(&value, &got[size_t(i) * 2], 2);
            float channel;
            HalfToFloat(value, channel);
            // Halves between 0.5 and 1 lie 1/2048 apart, so the tolerance is one such step.
            EXPECT_NEAR(channel, rows[i] / 255.0f, 0.5f / 1024.0f) << i;
        }
    }
    // The drawn grab put the target, viewport and scissor back.
    ID3D11RenderTargetView* bound = nullptr;
    // The query adds a reference to the view, so it is released after the comparison.
    GetD3D11Context()->OMGetRenderTargets(1, &bound, nullptr);
    EXPECT_EQ(bound, m_View);
    if (bound != nullptr)
        bound->Release();
    GrabTexture none(DXGI_FORMAT_R16G16B16A16_FLOAT);
    // A default destination has no texture and fails before the target is looked at. The next call
    // has a texture, but y 3 plus height 2 makes 5 in a target of 4 rows.
    EXPECT_FALSE(GrabD3D11IntoTexture(D3D11GrabDestination(), 0, 0, 1, 2));
    EXPECT_FALSE(GrabD3D11IntoTexture(none.destination, 0, 3, 1, 2)) << "outside the target";
}

TEST_F(D3D11ReadbackTest, AMultisampledGrabResolvesThroughTheCacheBeforeTheDraw)
{
    const float colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    Bind(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, nullptr, 0, 4, colour);
    GrabTexture half(DXGI_FORMAT_R16G16B16A16_FLOAT);
    D3D11GrabSource source;
    // Names the target's own format, which is also what leaving it unknown would select.
    source.resolveFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    ASSERT_TRUE(GrabD3D11IntoTexture(half.destination, 1, 1, 1, 2, source));
    // Width 4 is that of the target, although the rectangle is only 1 wide: the resolve covers the
    // whole texture and the draw picks the rectangle from it.
    EXPECT_EQ(GetD3D11ResolveTextureCache().At(0).width, 4);
    const std::vector<uint8_t> got = ReadTexture(half.texture);
    ASSERT_EQ(got.size(), 16u);
    for (int i = 0; i < 4; ++i)
    {
        uint16_t value;
        std::memcpy(&value, &got[size_t(i) * 2], 2);
        float channel;
        HalfToFloat(value, channel);
        // The clear value 0.5 is not exact in 8 bits. It is expected as 128/255, and the tolerance
        // of one step also accepts 127.
        EXPECT_NEAR(channel, i == 1 ? 128.0f / 255.0f : colour[i], 1.0f / 255.0f) << i;
    }
}
// A device object's side of a drawn grab, recorded; whether the grab makes
// the blit program first depends on the tests before it.
struct GrabHost : RecordingBlitHostForTests
{
    GrabHost() { recordIntern = false; }
};

TEST_F(D3D11ReadbackTest, ADrawnGrabTurnsTheDevicesScissorOffAndBackAndPutsTheViewportBack)
{
    Bind(1, 4, DXGI_FORMAT_R8G8B8A8_UNORM, kGrabTexels, 4);
    // Differs from the viewport the draw sets, which starts at 0 and covers the 1 x 2 destination,
    // so a missing restore would show in the comparison at the end.
    const D3D11_VIEWPORT viewport = {0.0f, 1.0f, 1.0f, 2.0f, 0.0f, 1.0f};
    GetD3D11Context()->RSSetViewports(1, &viewport);
    const D3D11_RECT scissor = {0, 1, 1, 3};
    GetD3D11Context()->RSSetScissorRects(1, &scissor);
    GrabTexture half(DXGI_FORMAT_R16G16B16A16_FLOAT);
    // The restore is expected only when the scissor was on before; otherwise the grab must not
    // switch it on.
    for (bool on : {false, true})
    {
        GrabHost host;
        host.scissorOn = on;
        ASSERT_TRUE(GrabD3D11IntoTexture(half.destination, 0, 0, 1, 2, D3D11GrabSource(), &host));
        EXPECT_EQ(host.calls,
                  on ? "scissor-off;states;forget;sampler0;scissor-back;" : "scissor-off;states;forget;sampler0;");
    }
    // Copies leave the device alone.
    GrabTexture same(DXGI_FORMAT_R8G8B8A8_UNORM);
    GrabHost host;
    // A copy returns before DrawGrab is reached, so the host gets no call and its record stays
    // empty.
    ASSERT_TRUE(GrabD3D11IntoTexture(same.destination, 0, 0, 1, 2, D3D11GrabSource(), &host));
    EXPECT_EQ(host.calls, "");
    // The count passed in is the room in the output, here one viewport. It is set again below
    // because the call writes the real number back.
    UINT count = 1;
    D3D11_VIEWPORT got{};
    GetD3D11Context()->RSGetViewports(&count, &got);
    // Checked after two drawn grabs and a copy, so the state has to have survived all three.
    EXPECT_EQ(std::memcmp(&got, &viewport, sizeof(got)), 0);
    D3D11_RECT gotScissor{};
    count = 1;
    GetD3D11Context()->RSGetScissorRects(&count, &gotScissor);
    EXPECT_EQ(std::memcmp(&gotScissor, &scissor, sizeof(gotScissor)), 0);
}
} // namespace
