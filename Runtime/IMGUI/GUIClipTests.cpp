/*
 * Checks the clip stack through what callers can see: the event's mouse values, the record count,
 * the logged messages and the projection left on a stub device. The first tests use mouse events
 * and need no device. The repaint tests install a stub device and a screen of fixed size, then
 * send points through the device's projection and compare them with clip cube positions worked out
 * by hand.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/IMGUI/GUIForTests.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Compares field by field, so a failure names the side that differs.
void ExpectRect(const Rectf& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// Follows one screen point, (110, 130), down through two areas and back up, so the local position
// expected at each level is the same point less that level's offsets.
TEST(GUIClipTest, NestedPushesClipToTheParentAndMoveTheMouse)
{
    GUIClipStack clip;
    InputEvent e = MakeGUIEvent(InputEvent::kMouseDown, 110, 130);
    clip.BeginOnGUI(e);
    EXPECT_FLOAT_EQ(e.m_MousePosition[0], 110) << "under the root local is screen";
    Vector2f scroll;
    clip.Push(e, Rectf(100, 100, 200, 200), scroll, Vector2f(), false);
    ExpectRect(clip.GetTopmostRect(), 100, 100, 200, 200);
    EXPECT_FLOAT_EQ(e.m_MousePosition[0], 10);
    EXPECT_FLOAT_EQ(e.m_MousePosition[1], 30);
    EXPECT_NE(clip.GetEnabled(), 0);

    // Left of its parent: width 0, the scroll offset takes the clipped 50.
    Vector2f inner;
    clip.Push(e, Rectf(-50, 20, 30, 40), inner, Vector2f(), false);
    ExpectRect(clip.GetTopmostRect(), 100, 120, 0, 40);
    EXPECT_FLOAT_EQ(inner.x, -50);
    EXPECT_FLOAT_EQ(inner.y, 0);
    ExpectRect(clip.GetVisibleRect(), 50, 0, 0, 40);
    // The screen x 110 less the offset -50 and the corner 100 gives 60; y is 130 - 0 - 120 = 10.
    EXPECT_FLOAT_EQ(e.m_MousePosition[0], 60);
    EXPECT_FLOAT_EQ(e.m_MousePosition[1], 10);
    EXPECT_EQ(clip.GetEnabled(), 0) << "nothing lies inside a zero-width area";
    ExpectRect(clip.ClipRect(Rectf(110, 130, 5, 5)), 60, 10, 5, 5);
    ExpectRect(clip.UnclipRect(Rectf(60, 10, 5, 5)), 110, 130, 5, 5);

    clip.Pop(e);
    EXPECT_FLOAT_EQ(e.m_MousePosition[0], 10);
    clip.Pop(e);
    EXPECT_FLOAT_EQ(e.m_MousePosition[0], 110);
    LogCapture log;
    // Only the root is left by now, so this pop is refused with a message and the count stays at
    // 1.
    clip.Pop(e);
    EXPECT_TRUE(log.Contains("Invalid GUIClip stack popping"));
    EXPECT_EQ(clip.GetCount(), 1u);
}

// Covers the ways a pass can end: one record too many, no record at all, and a used event, for
// which the balance does not matter.
TEST(GUIClipTest, UnbalancedPassesAreReportedOnceAtTheirEnd)
{
    GUIClipStack clip;
    InputEvent e = MakeGUIEvent(InputEvent::kMouseDown, 110, 130);
    clip.BeginOnGUI(e);
    Vector2f scroll;
    clip.Push(e, Rectf(100, 100, 200, 200), scroll, Vector2f(), false);
    clip.Push(e, Rectf(5, 5, 20, 20), scroll, Vector2f(), false);
    clip.Pop(e);
    {
        LogCapture log;
        clip.EndOnGUI(e);
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("You are pushing more GUIClips than you are popping"));
    }
    EXPECT_EQ(clip.GetCount(), 1u) << "one record removed";
    EXPECT_FLOAT_EQ(e.m_MousePosition[0], 110) << "the screen position is back";
    EXPECT_FLOAT_EQ(e.m_MousePosition[1], 130);

    // Starting a pass drops the record left over from the one before, so the earlier imbalance
    // does not carry over.
    clip.BeginOnGUI(e);
    clip.Push(e, Rectf(100, 100, 200, 200), scroll, Vector2f(), false);
    clip.Clear();
    {
        LogCapture log;
        clip.EndOnGUI(e);
        EXPECT_TRUE(log.Contains("You are popping more GUIClips than you are pushing"));
    }
    // With no record left EndOnGUI returns before it restores the event, so the mouse keeps the
    // area's local 110 - 100 = 10.
    EXPECT_FLOAT_EQ(e.m_MousePosition[0], 10) << "left as they were";

    // A used event is not checked.
    e.m_Type = InputEvent::kUsed;
    clip.BeginOnGUI(e);
    clip.Push(e, Rectf(1, 1, 2, 2), scroll, Vector2f(), false);
    LogCapture quiet;
    clip.EndOnGUI(e);
    EXPECT_EQ(quiet.Count(), 0u);
    LogCapture empty;
    // This stack never began a pass, so it has no root to clip against and the push is refused.
    GUIClipStack none;
    none.Push(e, Rectf(1, 1, 2, 2), scroll, Vector2f(), false);
    EXPECT_TRUE(empty.Contains("GUIClip pushing empty stack not allowed."));
}

TEST(GUIClipTest, ASingularMatrixIsIgnoredAndAScaleMovesTheMouse)
{
    GUIClipStack clip;
    InputEvent e = MakeGUIEvent(InputEvent::kMouseMove, 40, 60);
    clip.BeginOnGUI(e);
    Matrix4x4f flat;
    flat.SetIdentity();
    // Scaling z by 0 makes the matrix singular although x and y are still the identity's, so the
    // stack must keep its old matrix.
    flat.Get(2, 2) = 0.0f;
    {
        LogCapture log;
        clip.SetMatrix(e, flat);
        EXPECT_TRUE(log.Contains("Ignoring invalid matrix assinged to GUI.matrix"));
    }
    EXPECT_TRUE(clip.GetMatrix().IsIdentity());
    Matrix4x4f scale;
    scale.SetIdentity();
    scale.Get(0, 0) = 2.0f;
    scale.Get(1, 1) = 4.0f;
    clip.SetMatrix(e, scale);
    // The mouse goes through the inverse: 40 / 2 = 20 and 60 / 4 = 15. UnclipPoint goes the other
    // way and gives 40 and 60 again.
    EXPECT_FLOAT_EQ(e.m_MousePosition[0], 20);
    EXPECT_FLOAT_EQ(e.m_MousePosition[1], 15);
    const Vector2f back = clip.UnclipPoint(Vector2f(20, 15));
    EXPECT_FLOAT_EQ(back.x, 40);
    EXPECT_FLOAT_EQ(back.y, 60);
}

TEST(GUIClipTest, TheClipTextureMatrixMapsTheRectOntoTheTexturesInnerPart)
{
    SetGUIClipTextureRect(Rectf(10, 20, 100, 50));
    // A reference to the module's own matrix, so the later SetGUIClipTextureRect changes it; both
    // corners are worked out before that.
    const Matrix4x4f& m = GetGUIClipTextureMatrix();
    const Vector3f lo = m.MultiplyPoint3(Vector3f(10, 20, 5));
    const Vector3f hi = m.MultiplyPoint3(Vector3f(110, 70, 5));
    EXPECT_FLOAT_EQ(lo.x, 1.0f / 16);
    EXPECT_FLOAT_EQ(lo.y, 1.0f / 16);
    // The depth 5 passed in has no effect, as the matrix sets z to 1.
    EXPECT_FLOAT_EQ(lo.z, 1.0f);
    EXPECT_FLOAT_EQ(hi.x, 15.0f / 16);
    EXPECT_FLOAT_EQ(hi.y, 15.0f / 16);
    SetGUIClipTextureRect(Rectf(0, 0, 0, 10));
    EXPECT_TRUE(std::isinf(GetGUIClipTextureMatrix().Get(0, 0)));
}
} // namespace

#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"

namespace
{
// Gives the projection a known target size, so expected clip positions can be written as fractions
// of 640 and 480.
class SizedScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

// Returns the point before the perspective division; callers divide by w themselves.
Vector4f ToClip(const Matrix4x4f& m, float x, float y)
{
    Vector4f out;
    m.MultiplyVector4(Vector4f(x, y, 0, 1), out);
    return out;
}

TEST(GUIClipTest, ARepaintPutsClipLocalGeometryWhereTheRecordLiesOnScreen)
{
    GfxDeviceStub device;
    ScopedMainGfxDevice main{device};
    // The replacement screen is a local object, so the previous pointer is put back at the end of
    // the test, before that object goes away.
    ScreenManager* saved = GetScreenManagerPtr();
    SizedScreen screen;
    SetScreenManager(&screen);
    GUIClipStack clip;
    InputEvent e = MakeGUIEvent(InputEvent::kMouseMove);
    clip.BeginOnGUI(e);
    device.SetViewport(RectT<int>(1, 2, 3, 4));
    EXPECT_EQ(device.GetViewport().width, 3) << "only a repaint programs the device";
    e.m_Type = InputEvent::kRepaint;
    clip.BeginOnGUI(e);
    EXPECT_EQ(device.GetViewport().width, 640);
    EXPECT_EQ(device.GetViewport().height, 480);
    // The screen's corners at the clip cube's; y points down.
    struct Case
    {
        float x, y, clipX, clipY;
    };
    // The third point checks a place between the corners: x 320 is the middle, and y 120 is a
    // quarter of the way down, 1 - 120 / 240 = 0.5.
    for (const Case& c : {Case{0, 0, -1, 1}, Case{640, 480, 1, -1}, Case{320, 120, 0, 0.5f}})
    {
        const Vector4f p = ToClip(device.GetProjectionMatrix(), c.x, c.y);
        EXPECT_NEAR(p.x / p.w, c.clipX, 1e-3) << c.x;
        EXPECT_NEAR(p.y / p.w, c.clipY, 1e-3) << c.y;
    }
    // Inside a pushed area local (0, 0) is the area's corner (100, 60).
    Vector2f scroll;
    clip.Push(e, Rectf(100, 60, 200, 100), scroll, Vector2f(), false);
    const Vector4f corner = ToClip(device.GetProjectionMatrix(), 0, 0);
    // Local (0, 0) is screen (100, 60), so the expected values are -0.6875 and 0.75.
    EXPECT_NEAR(corner.x / corner.w, 100.0f / 320 - 1, 1e-3);
    EXPECT_NEAR(corner.y / corner.w, 1 - 60.0f / 240, 1e-3);
    SetScreenManager(saved);
}

TEST(GUIClipTest, OnAHalfTexelDeviceARepaintMovesTheGUIHalfAPixelLeftAndUpOnScreen)
{
    // On the screen of 640 x 480 a pixel is 2 / 640 by 2 / 480 of the clip
    // cube; the GUI's y points down, the clip cube's up.
    struct Case
    {
        bool halfTexel;
        float x, y, clipX, clipY;
    };
    // Half a pixel is 1 / 640 across and 1 / 480 down in clip units. Left lowers x, and up raises
    // y because clip y points up, so each true row is the plain position with those two steps
    // added.
    const Case cases[] = {{false, 0, 0, -1, 1},
                          {false, 640, 480, 1, -1},
                          {true, 0, 0, -1 - 1.0f / 640, 1 + 1.0f / 480},
                          {true, 640, 480, 1 - 1.0f / 640, -1 + 1.0f / 480},
                          {true, 320, 120, -1.0f / 640, 0.5f + 1.0f / 480}};
    const bool saved = GetGraphicsCaps().needsHalfTexelOffset;
    for (const Case& c : cases)
    {
        // Set before the device is created and the repaint runs, so the whole case sees the same
        // setting.
        GetGraphicsCaps().needsHalfTexelOffset = c.halfTexel;
        GfxDeviceStub device;
        ScopedMainGfxDevice main{device};
        ScreenManager* savedScreen = GetScreenManagerPtr();
        SizedScreen screen;
        SetScreenManager(&screen);
        GUIClipStack clip;
        InputEvent e = MakeGUIEvent(InputEvent::kRepaint);
        clip.BeginOnGUI(e);
        const Vector4f p = ToClip(device.GetProjectionMatrix(), c.x, c.y);
        // The tolerance lies far below the half-pixel step of about 0.0016, so a missing or
        // reversed shift fails the case.
        EXPECT_NEAR(p.x / p.w, c.clipX, 1e-5) << c.halfTexel << " " << c.x;
        EXPECT_NEAR(p.y / p.w, c.clipY, 1e-5) << c.halfTexel << " " << c.y;
        SetScreenManager(savedScreen);
    }
    // The capabilities outlive this test, so the old flag is put back for the tests that follow.
    GetGraphicsCaps().needsHalfTexelOffset = saved;
}
} // namespace
