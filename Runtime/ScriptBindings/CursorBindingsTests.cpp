/*
 * Calls the cursor bindings from a managed CursorCalls class and checks them against two test
 * doubles: a cursor that records its calls and a screen that keeps plain fields. SetUp installs
 * both as the global services, and TearDown removes them before they are destroyed. The tests
 * compare what reached the doubles and what the script read back.
 */
#include "Runtime/ScriptBindings/CursorBindings.h"

#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Player/Services/IHardwareCursor.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct CursorCall
{
    // Kept for comparing addresses only; it is never dereferenced.
    Object* texture;
    Vector2f hotspot;
    int mode;
};

class RecordingCursor : public IHardwareCursor
{
public:
    bool IsGfxDeviceCreated() const override { return false; }
    void SetDefaultHardwareCursor(Object*, const Vector2f&) override {}
    void SetCursorFromTexture(Object* texture, const Vector2f& hotspot, int mode) override
    {
        calls.push_back({texture, hotspot, mode});
    }
    std::vector<CursorCall> calls;
};

// A screen that keeps what it is told, with locking allowed or not.
class CursorScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 200; }
    bool GetShowCursor() const override { return show; }
    void SetShowCursor(bool value) override { show = value; }
    int GetCursorLockState() const override { return GetAllowCursorLock() ? lock : 0; }
    // A mode set while locking is not allowed is stored as 0, so allowing it later does not bring
    // the mode back.
    void SetCursorLockState(int mode) override { lock = GetAllowCursorLock() ? mode : 0; }
    bool show = true;
    int lock = 0;
};

class CursorBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (!m_Ready)
            return;
        SetHardwareCursor(&m_Cursor);
        SetScreenManager(&m_Screen);
    }
    void TearDown() override
    {
        // The globals point at members of this fixture, so they are reset before those members
        // die.
        SetHardwareCursor(nullptr);
        SetScreenManager(nullptr);
        ScriptBehaviourTest::TearDown();
    }
    static void Set(ScriptingObjectPtr texture, float x, float y, int mode)
    {
        ScriptingArguments arguments;
        arguments.AddObject(texture);
        arguments.AddFloat(x);
        arguments.AddFloat(y);
        arguments.AddInt(mode);
        CallTestMethod("CursorCalls", "Set", arguments);
    }
    // Sets both values from the script and returns what the script then reads, as in
    // "hidden|Locked".
    static std::string VisibleAndLock(bool visible, int lock)
    {
        ScriptingArguments arguments;
        arguments.AddBoolean(visible);
        arguments.AddInt(lock);
        return TestString(CallTestMethod("CursorCalls", "SetVisibleAndLock", arguments));
    }

    RecordingCursor m_Cursor;
    CursorScreen m_Screen;
};

TEST_F(CursorBindingsTest, SetCursorHandsTheTextureHotspotAndModeToTheShell)
{
    Texture2D* texture = Make<Texture2D>();
    ASSERT_NE(texture, nullptr);
    Set(Scripting::ScriptingWrapperFor(texture), 10.5f, 20.0f, 1);
    Set(nullptr, 1.0f, 2.0f, 0);
    // A destroyed texture's wrapper counts as null.
    Texture2D* gone = Make<Texture2D>();
    // Taken while the texture is alive, so that the wrapper outlives its native object.
    ScriptingObjectPtr goneWrapper = Scripting::ScriptingWrapperFor(gone);
    // Make put the texture last in the list; removing it keeps the fixture from destroying it a
    // second time.
    m_Objects.pop_back();
    DestroySingleObject(gone);
    Set(goneWrapper, 3.0f, 4.0f, 7);

    // The null and the destroyed texture must each arrive as a call with a null texture, not be
    // dropped.
    ASSERT_EQ(m_Cursor.calls.size(), 3u);
    EXPECT_EQ(m_Cursor.calls[0].texture, texture);
    EXPECT_EQ(m_Cursor.calls[0].hotspot.x, 10.5f);
    EXPECT_EQ(m_Cursor.calls[0].hotspot.y, 20.0f);
    EXPECT_EQ(m_Cursor.calls[0].mode, 1);
    EXPECT_EQ(m_Cursor.calls[1].texture, nullptr);
    EXPECT_EQ(m_Cursor.calls[1].mode, 0);
    EXPECT_EQ(m_Cursor.calls[2].texture, nullptr);
    EXPECT_EQ(m_Cursor.calls[2].mode, 7) << "modes pass unchecked";
}

TEST_F(CursorBindingsTest, VisibilityAndLockGoThroughTheScreenManager)
{
    EXPECT_EQ(VisibleAndLock(false, 1), "hidden|Locked");
    EXPECT_FALSE(m_Screen.show);
    EXPECT_EQ(VisibleAndLock(true, 2), "visible|Confined");
    // While locking is not allowed the screen keeps 0.
    m_Screen.SetAllowCursorLock(false);
    EXPECT_EQ(VisibleAndLock(true, 1), "visible|None");
    m_Screen.SetAllowCursorLock(true);
    // 5 has no name in the managed enum, so it prints as a number.
    EXPECT_EQ(VisibleAndLock(true, 5), "visible|5") << "other modes are stored as they are";
}
} // namespace
