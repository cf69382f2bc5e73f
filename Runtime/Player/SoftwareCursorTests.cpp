/*
 * Runs DrawSoftwareCursor against fakes and checks the order of calls, the rectangle and the
 * matrices. One recording object serves as both cursor state and drawing service, so the steps
 * land in a single list. The fixture installs it with a fake screen and device and takes them out
 * after each test.
 */
#include "Runtime/Player/SoftwareCursor.h"

#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Player/Services/ISoftwareCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Stands in for a texture: only its address is handed around.
struct FakeTextureStorage
{
    int width = 32;
    int height = 32;
};
Texture* AsTexture(FakeTextureStorage& storage)
{
    // Only the size getters of the recording services cast this pointer back.
    return reinterpret_cast<Texture*>(&storage);
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Compares the bits without a tolerance, since a restore must bring back exact copies.
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

// Records every call the cursor makes of the shell and the graphics layers,
// and keeps device matrices that the pixel projection really changes.
class RecordingCursorServices : public ICursorState, public IScreenDrawing
{
public:
    Texture* texture = nullptr;
    Vector2f hotspot;
    Vector2f mouse;
    Matrix4x4f world, view, projection;
    std::vector<std::string> calls;
    Rectf drawnRect;
    ColorRGBA32 drawnColor;
    Texture* drawnTexture = nullptr;
    // Starts non-null, so the later check for null proves that the draw call passed it.
    Object* drawnMaterial = reinterpret_cast<Object*>(1);

    // These getters add nothing to the list of calls, which holds only the matrix and draw steps.
    Texture* GetSoftwareCursorTexture() override { return texture; }
    Vector2f GetCursorHotspot() override { return hotspot; }
    Vector2f GetMousePosition() override { return mouse; }

    void GetDeviceMatrices(Matrix4x4f& w, Matrix4x4f& v, Matrix4x4f& p) override
    {
        calls.push_back("save");
        w = world;
        v = view;
        p = projection;
    }
    void RestoreDeviceMatrices(const Matrix4x4f& w, const Matrix4x4f& v, const Matrix4x4f& p) override
    {
        calls.push_back("restore");
        projection = p;
        view = v;
        world = w;
    }
    void LoadFullScreenPixelMatrix() override
    {
        calls.push_back("pixel");
        // Differs from the projection of SetUp, as the identity view does, so a missing restore
        // shows up in the comparison.
        projection.SetOrtho(0, 640, 0, 480, -1, 100);
        view.SetIdentity();
    }
    int GetTextureGLWidth(Texture& t) override { return reinterpret_cast<FakeTextureStorage&>(t).width; }
    int GetTextureGLHeight(Texture& t) override { return reinterpret_cast<FakeTextureStorage&>(t).height; }
    void DrawGUITextureDefault(const Rectf& rect, Texture* t, ColorRGBA32 color, Object* material) override
    {
        calls.push_back("draw");
        drawnRect = rect;
        drawnTexture = t;
        drawnColor = color;
        drawnMaterial = material;
    }
};

// A windowed 640 by 480 screen whose cursor a test hides through the shown flag.
class CursorScreen : public ScreenManager
{
public:
    bool shown = true;
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool IsFullscreen() const override { return false; }
    Resolution GetCurrentResolution() const override { return {GetWidth(), GetHeight(), 60}; }
    bool GetShowCursor() const override { return shown; }
};

class SoftwareCursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCursorState(&services);
        SetScreenDrawing(&services);
        SetScreenManager(&screen);
        m_PreviousDevice = SetGfxDeviceForTests(&device);
        // Three different matrices, none of them identity, so that a swapped or skipped restore is
        // noticed.
        services.world.SetTranslate(Vector3f(1, 2, 3));
        services.view.SetTranslate(Vector3f(-4, 5, 6));
        services.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. The fakes are members of the fixture and end with it, so
        // no global may still point to them afterwards.
        SetGfxDeviceForTests(m_PreviousDevice);
        SetScreenManager(nullptr);
        SetScreenDrawing(nullptr);
        SetCursorState(nullptr);
    }
    RecordingCursorServices services;
    CursorScreen screen;
    RecordingGfxDevice device{kGfxRendererNull};
    GfxDevice* m_PreviousDevice = nullptr;
    FakeTextureStorage cursor;
};
} // namespace

TEST_F(SoftwareCursorTest, DrawsWithTheHotspotOnTheMouseAndRestoresTheMatrices)
{
    services.texture = AsTexture(cursor);
    services.hotspot = Vector2f(4, 6);
    services.mouse = Vector2f(100.7f, 200.2f);
    // Copied before the call, because the pixel projection overwrites the fake's own matrices.
    const Matrix4x4f world = services.world, view = services.view, projection = services.projection;

    DrawSoftwareCursor();

    // The save must precede the pixel projection, and the restore must follow the draw.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"save", "pixel", "draw", "restore"}));
    // 100.7 - 4 = 96.7 truncates to 96, and 200.2 + 6 = 206.2 truncates to 206.
    EXPECT_EQ(services.drawnRect.x, 96.0f);
    EXPECT_EQ(services.drawnRect.y, 206.0f);
    EXPECT_EQ(services.drawnRect.width, 32.0f);
    // With y upward, the rectangle reaches from 206 down to 174.
    EXPECT_EQ(services.drawnRect.height, -32.0f);
    EXPECT_EQ(services.drawnTexture, AsTexture(cursor));
    EXPECT_EQ(services.drawnMaterial, nullptr);
    EXPECT_EQ(services.drawnColor, ColorRGBA32(128, 128, 128, 128));
    EXPECT_TRUE(SameMatrix(services.world, world));
    EXPECT_TRUE(SameMatrix(services.view, view));
    EXPECT_TRUE(SameMatrix(services.projection, projection));
}

TEST_F(SoftwareCursorTest, RectangleTruncatesTowardZero)
{
    // Rounding down would give -2 and -6 in the first two cases, and rounding to nearest would
    // give 11 in the third, so the table tells truncation from both.
    const struct
    {
        Vector2f mouse, hotspot;
        float x, y;
    } cases[] = {
        {{2.5f, 0.9f}, {4, 6}, -1.0f, 6.0f},  // -1.5 truncates up to -1
        {{0.0f, -7.5f}, {0, 2}, 0.0f, -5.0f}, // -5.5 truncates up to -5
        {{10.99f, 3.0f}, {0, 0}, 10.0f, 3.0f},
    };
    for (const auto& c : cases)
    {
        services.texture = AsTexture(cursor);
        services.mouse = c.mouse;
        services.hotspot = c.hotspot;
        DrawSoftwareCursor();
        EXPECT_EQ(services.drawnRect.x, c.x) << c.mouse.x;
        EXPECT_EQ(services.drawnRect.y, c.y) << c.mouse.y;
    }
}

TEST_F(SoftwareCursorTest, NothingIsDrawnWithoutASoftwareTextureOrWhenHidden)
{
    // No texture: no cursor set, or one set in the hardware mode.
    DrawSoftwareCursor();
    // The texture is tested before the matrices are saved, so not even a save is recorded.
    EXPECT_TRUE(services.calls.empty());

    services.texture = AsTexture(cursor);
    // With a texture set, only the hidden cursor can stop the drawing here.
    screen.shown = false;
    DrawSoftwareCursor();
    EXPECT_TRUE(services.calls.empty());

    // Nor before the device exists.
    screen.shown = true;
    // TearDown can still put the earlier device back, as m_PreviousDevice is not touched.
    SetGfxDeviceForTests(nullptr);
    DrawSoftwareCursor();
    EXPECT_TRUE(services.calls.empty());
}
