#include "Runtime/Platform/Windows/HardwareCursor.h"

#include "Compat/Win32/Win32Window.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Textures/TextureDeviceForTests.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A screen whose "cursor inside the view" the test sets.
class CursorScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    void SetInside(bool inside) { SetCursorInWindowFlag(inside); }
};

class HardwareCursorTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        SetScreenManager(&m_Screen);
        m_Screen.SetInside(true);
        m_CursorsBefore = GetLiveCursorCountForTests();
        SetCursor(nullptr);
    }
    void TearDown() override
    {
        DestroyCursorManager();
        EXPECT_EQ(GetLiveCursorCountForTests(), m_CursorsBefore) << "every cursor built is destroyed";
        SetCursor(nullptr);
        SetScreenManager(nullptr);
        TextureDeviceTest::TearDown();
    }
    // A readable RGBA32 texture filled with one colour.
    Texture2D* Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        Texture2D* texture = MakeTexture(width, height, kTexFormatRGBA32);
        ImageReference view;
        EXPECT_TRUE(texture->GetWriteImageReference(&view, 0, 0));
        for (int y = 0; y < view.GetHeight(); ++y)
            for (int x = 0; x < view.GetWidth(); ++x)
            {
                uint8_t* p = view.GetRowPtr(y) + x * 4;
                p[0] = r, p[1] = g, p[2] = b, p[3] = a;
            }
        return texture;
    }
    int Built() const { return GetLiveCursorCountForTests() - m_CursorsBefore; }

    CursorScreen m_Screen;
    int m_CursorsBefore = 0;
};

TEST_F(HardwareCursorTest, HotspotIsScaledToTheSystemCursorSize)
{
    struct Case
    {
        int width, height;
        Vector2f hotspot;
        float scaledX, scaledY;
        int systemX, systemY;
    };
    const Case cases[] = {
        {64, 64, {10.0f, 20.0f}, 5.0f, 10.0f, 5, 10},
        {32, 32, {3.9f, 7.2f}, 3.9f, 7.2f, 3, 7},
        {16, 64, {4.0f, 40.0f}, 8.0f, 20.0f, 8, 20},
        // Beyond the image: the system hotspot stays on its last pixel.
        {32, 32, {100.0f, -5.0f}, 100.0f, -5.0f, 31, 0},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Solid(c.width, c.height, 255, 0, 0, 255);
        SetCursorFromTexture(texture, c.hotspot, kCursorModeAuto);
        const CursorRecord& current = GetCursorManager().current;
        ASSERT_NE(current.handle, nullptr) << c.width;
        EXPECT_FLOAT_EQ(current.hotspot.x, c.scaledX) << c.width;
        EXPECT_FLOAT_EQ(current.hotspot.y, c.scaledY) << c.width;
        CursorImageForTests image;
        ASSERT_TRUE(GetCursorImageForTests(current.handle, &image));
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 32);
        EXPECT_EQ(image.hotspotX, c.systemX) << c.width;
        EXPECT_EQ(image.hotspotY, c.systemY) << c.width;
        EXPECT_EQ(GetCursor(), current.handle) << "applied while the mouse is inside the view";
    }
}

TEST_F(HardwareCursorTest, PixelsKeepTheirColourAndComeOutUpright)
{
    // Bottom half (rows 0 to 15) red, top half blue, half transparent.
    Texture2D* texture = MakeTexture(32, 32, kTexFormatRGBA32);
    ImageReference view;
    ASSERT_TRUE(texture->GetWriteImageReference(&view, 0, 0));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            uint8_t* p = view.GetRowPtr(y) + x * 4;
            const bool bottom = y < 16;
            p[0] = bottom ? 255 : 0, p[1] = 0, p[2] = bottom ? 0 : 255, p[3] = 128;
        }
    SetCursorFromTexture(texture, Vector2f(0, 0), kCursorModeAuto);
    CursorImageForTests image;
    ASSERT_TRUE(GetCursorImageForTests(GetCursorManager().current.handle, &image));
    // The shown image has its top row first.
    EXPECT_EQ(image.pixels[0], 0x800000FFu) << std::hex << image.pixels[0];
    EXPECT_EQ(image.pixels[31 * 32], 0x80FF0000u) << std::hex << image.pixels[31 * 32];
}

TEST_F(HardwareCursorTest, SameTextureAndHotspotReuseTheBuiltCursor)
{
    Texture2D* texture = Solid(32, 32, 0, 255, 0, 255);
    SetCursorFromTexture(texture, Vector2f(4, 4), kCursorModeAuto);
    const HCURSOR first = GetCursorManager().current.handle;
    SetCursorFromTexture(nullptr, Vector2f(0, 0), kCursorModeAuto);
    SetCursorFromTexture(texture, Vector2f(4, 4), kCursorModeAuto);
    EXPECT_EQ(GetCursorManager().current.handle, first);
    EXPECT_EQ(Built(), 1);

    // Another hotspot rebuilds it in place of the cached one.
    SetCursorFromTexture(texture, Vector2f(5, 4), kCursorModeAuto);
    EXPECT_EQ(Built(), 1);
    EXPECT_EQ(GetCursorManager().cache.size(), 1u);
    CursorImageForTests image;
    ASSERT_TRUE(GetCursorImageForTests(GetCursorManager().current.handle, &image));
    EXPECT_EQ(image.hotspotX, 5);
}

TEST_F(HardwareCursorTest, SoftwareThenAutomaticRebuildsAsHardware)
{
    Texture2D* texture = Solid(32, 32, 0, 0, 255, 255);
    SetCursorFromTexture(texture, Vector2f(2, 3), kCursorModeForceSoftware);
    EXPECT_EQ(GetCursorManager().current.handle, nullptr);
    EXPECT_EQ(GetCurrentCursorTexture(), texture);
    EXPECT_EQ(GetCursor(), nullptr) << "the system cursor is hidden over the view";
    EXPECT_EQ(Built(), 0);

    SetCursorFromTexture(texture, Vector2f(2, 3), kCursorModeAuto);
    EXPECT_NE(GetCursorManager().current.handle, nullptr);
    EXPECT_EQ(GetCurrentCursorTexture(), nullptr);
    EXPECT_EQ(GetCursorManager().cache.size(), 1u);
    EXPECT_EQ(Built(), 1);
}

TEST_F(HardwareCursorTest, NoTextureRestoresTheDefault)
{
    SetDefaultHardwareCursor(nullptr, Vector2f(0, 0));
    const HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    EXPECT_EQ(GetCursorManager().current.handle, arrow);
    Texture2D* texture = Solid(32, 32, 1, 2, 3, 255);
    SetCursorFromTexture(texture, Vector2f(1, 1), kCursorModeAuto);
    SetCursorFromTexture(nullptr, Vector2f(1, 1), kCursorModeAuto);
    EXPECT_EQ(GetCursorManager().current.handle, arrow);
    EXPECT_EQ(GetCursor(), arrow);

    // A texture default replaces the arrow; a second one replaces the first.
    SetDefaultHardwareCursor(texture, Vector2f(0, 0));
    SetDefaultHardwareCursor(Solid(16, 16, 0, 0, 0, 255), Vector2f(0, 0));
    EXPECT_EQ(Built(), 2) << "the cached one and the last default";
}

TEST_F(HardwareCursorTest, CursorMessagesOnlyInsideTheView)
{
    Texture2D* texture = Solid(32, 32, 9, 9, 9, 255);
    SetCursorFromTexture(texture, Vector2f(0, 0), kCursorModeAuto);
    const HCURSOR built = GetCursorManager().current.handle;
    SetCursor(nullptr);
    m_Screen.SetInside(false);
    EXPECT_FALSE(HandleCursorMessage(WM_SETCURSOR));
    EXPECT_EQ(GetCursor(), nullptr);
    m_Screen.SetInside(true);
    EXPECT_FALSE(HandleCursorMessage(WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), built);
    EXPECT_TRUE(HandleCursorMessage(WM_SETCURSOR));
    EXPECT_FALSE(HandleCursorMessage(WM_KEYDOWN));
}

TEST_F(HardwareCursorTest, BadTexturesGiveASafeCursor)
{
    // No CPU pixels (never initialised) and a texture that is no longer
    // readable: a transparent cursor of the system size.
    Texture2D* empty = Make<Texture2D>();
    Texture2D* unreadable = Solid(32, 32, 255, 255, 255, 255);
    unreadable->Apply(false, true);
    for (Texture2D* texture : {empty, unreadable})
    {
        SetCursorFromTexture(texture, Vector2f(8, 8), kCursorModeAuto);
        const CursorRecord& current = GetCursorManager().current;
        ASSERT_NE(current.handle, nullptr);
        CursorImageForTests image;
        ASSERT_TRUE(GetCursorImageForTests(current.handle, &image));
        EXPECT_EQ(image.width, 32);
        for (uint32_t pixel : image.pixels)
            ASSERT_EQ(pixel, 0u) << "zero-filled, not whatever the memory held";
        EXPECT_TRUE(std::isfinite(current.hotspot.x) && std::isfinite(current.hotspot.y));
    }
    // The never-initialised texture has no size: the hotspot stays at 0.
    SetCursorFromTexture(empty, Vector2f(3, 3), kCursorModeAuto);
    EXPECT_EQ(GetCursorManager().current.hotspot.x, 0.0f);

    // A large texture is scaled down into the 32 x 32 image.
    Texture2D* large = MakeTexture(4096, 4096, kTexFormatAlpha8, kTextureInitNoFill);
    SetCursorFromTexture(large, Vector2f(2048, 1024), kCursorModeAuto);
    CursorImageForTests image;
    ASSERT_TRUE(GetCursorImageForTests(GetCursorManager().current.handle, &image));
    EXPECT_EQ(image.pixels.size(), 32u * 32u);
    EXPECT_EQ(image.hotspotX, 16);
    EXPECT_EQ(image.hotspotY, 8);
}

TEST(CursorFromPixelsTest, RefusesWhatCanNotBeACursor)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const int bitmapsBefore = GetLiveBitmapCountForTests();
    EXPECT_EQ(CreateCursorFromPixels(nullptr, 32, 32, Vector2f(0, 0)), nullptr);
    EXPECT_EQ(CreateCursorFromPixels(pixel, 0, 0, Vector2f(0, 0)), nullptr);
    EXPECT_EQ(CreateCursorFromPixels(pixel, -1, 1, Vector2f(0, 0)), nullptr);
    HCURSOR one = CreateCursorFromPixels(pixel, 1, 1, Vector2f(std::nanf(""), 1e30f));
    ASSERT_NE(one, nullptr);
    CursorImageForTests image;
    ASSERT_TRUE(GetCursorImageForTests(one, &image));
    EXPECT_EQ(image.pixels[0], 0x04010203u);
    EXPECT_EQ(image.hotspotX, 0);
    EXPECT_EQ(image.hotspotY, 0);
    EXPECT_TRUE(DestroyCursor(one));
    EXPECT_EQ(GetLiveBitmapCountForTests(), bitmapsBefore) << "both bitmaps are deleted";
}
} // namespace
