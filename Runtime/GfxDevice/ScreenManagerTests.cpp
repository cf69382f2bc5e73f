/*
 * Drives the shared screen logic through a fake platform screen that logs each resolution switch
 * and cursor call as data the tests can compare. The first group covers requests that are stored
 * and later applied, fullscreen changes, cursor rules, the base defaults, mode matching and the
 * global screen with its factory. The second group runs the blit-copy pass on a fixture that adds
 * shader assets and a counting device. Tests build their own screen, except the global one, which
 * has to find no screen left over and destroys what it creates.
 */
#include "Runtime/GfxDevice/ScreenManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A platform screen that records what the base asks of it.
class FakeScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    Resolution GetCurrentResolution() const override { return {width, height, refreshRate}; }
    // Logs the switch as text and leaves width, height and refreshRate alone, so a later request
    // is still completed from 800x600 at 75. Returning true is what lets ApplyRequestedResolution
    // report success.
    bool SetResolutionImmediate(int w, int h, bool fullscreen, int rate) override
    {
        switches.push_back(std::to_string(w) + "x" + std::to_string(h) + (fullscreen ? " full" : " window") + " @" +
                           std::to_string(rate));
        return true;
    }
    bool GetShowCursor() const override { return visible; }
    // Logs the call without touching visible, so GetShowCursor keeps answering what the test set
    // up.
    void SetShowCursor(bool show) override { shows.push_back(show); }
    int GetCursorLockState() const override { return lockState; }
    void SetCursorLockState(int state) override { lockState = state; }
    // Sets the flag directly, with no entry in switches, so a test can start out in fullscreen.
    void SetFullscreenFlag(bool f) { SetIsFullscreenFlag(f); }

    int width = 800;
    int height = 600;
    int refreshRate = 75;
    bool visible = true;
    int lockState = kCursorLockNone;
    std::vector<std::string> switches;
    std::vector<bool> shows;
};

TEST(ScreenManagerTest, ApplyingARequestFillsTheMissingValuesFromTheCurrentState)
{
    // In a request, -1 means "keep the current value". Row one asks for a width of 1024 alone: 600
    // and 75 come from the fake screen and "full" from the flag set below. Row three passes 0,
    // which is a real request for a window and overrides that flag.
    struct Case
    {
        int width, height, fullscreen, refreshRate;
        const char* expected;
    } cases[] = {
        {1024, -1, -1, -1, "1024x600 full @75"},
        {-1, 720, -1, 60, "800x720 full @60"},
        {-1, -1, 0, -1, "800x600 window @75"},
        {640, 480, 1, 30, "640x480 full @30"},
    };
    for (const Case& c : cases)
    {
        FakeScreen screen;
        screen.SetFullscreenFlag(true);
        screen.RequestResolution(c.width, c.height, c.fullscreen, c.refreshRate);
        EXPECT_TRUE(screen.ApplyRequestedResolution());
        EXPECT_EQ(screen.switches, std::vector<std::string>{c.expected}) << c.expected;
        // The request is spent.
        EXPECT_EQ(screen.GetRequestedWidth(), -1);
        EXPECT_EQ(screen.GetRequestedFullscreen(), -1);
        // With no request left, applying returns false and must not reach the platform, so the log
        // stays at one entry.
        EXPECT_FALSE(screen.ApplyRequestedResolution());
        EXPECT_EQ(screen.switches.size(), 1u);
    }
}

TEST(ScreenManagerTest, RequestedFullscreenLeavesTheOtherRequestsAndWaitsForTheApply)
{
    FakeScreen screen;
    screen.RequestResolution(1280, 720, -1, -1);
    // Changes the fullscreen part of the pending request and keeps 1280x720. Nothing is switched
    // until the apply, which then fills the missing refresh rate with 75.
    screen.SetRequestedFullscreen(true);
    EXPECT_EQ(screen.GetRequestedWidth(), 1280);
    EXPECT_EQ(screen.GetRequestedFullscreen(), 1);
    EXPECT_TRUE(screen.switches.empty());
    screen.ApplyRequestedResolution();
    EXPECT_EQ(screen.switches, std::vector<std::string>{"1280x720 full @75"});
}

TEST(ScreenManagerTest, SetFullscreenSwitchesOnlyOnAChange)
{
    FakeScreen screen;
    // A fresh screen is windowed, so asking for a window is no change and logs nothing.
    screen.SetFullscreen(false);
    EXPECT_TRUE(screen.switches.empty());
    // Unlike SetRequestedFullscreen, this switches at once, at the current size and rate, without
    // an apply.
    screen.SetFullscreen(true);
    EXPECT_EQ(screen.switches, std::vector<std::string>{"800x600 full @75"});
}

TEST(ScreenManagerTest, CursorInsideWindowShowsTheCursorOnlyWhenVisibleAndNotLocked)
{
    struct Case
    {
        bool visible;
        int lockState;
        bool shown;
    } cases[] = {
        {true, kCursorLocked, false},
        {true, kCursorLockNone, true},
        {true, kCursorConfined, true},
        {false, kCursorLockNone, false},
    };
    for (const Case& c : cases)
    {
        FakeScreen screen;
        screen.visible = c.visible;
        screen.lockState = c.lockState;
        screen.SetCursorInsideWindow(true);
        EXPECT_TRUE(screen.GetCursorInsideWindow());
        // The whole log is compared, so exactly one SetShowCursor call is expected, even when the
        // answer is to hide. A confined cursor still shows; a locked one does not.
        EXPECT_EQ(screen.shows, std::vector<bool>{c.shown}) << c.visible << " " << c.lockState;
    }
}

TEST(ScreenManagerTest, DisallowingCursorLockReleasesTheCursor)
{
    FakeScreen screen;
    screen.lockState = kCursorConfined;
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_EQ(screen.lockState, kCursorLockNone);
    // Even when none was locked, the release is asked for.
    screen.lockState = 7;
    // Locking is already disallowed here, so the release must not be skipped just because the
    // setting is unchanged.
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.lockState, kCursorLockNone);
}

TEST(ScreenManagerTest, AFreshScreenHasTheBaseAnswers)
{
    FakeScreen screen;
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
    EXPECT_EQ(screen.GetAllowedOrientations(), 0u);
    // The request is stored on its own: the reported orientation stays 1 while the requested one
    // becomes 3.
    screen.RequestOrientation(3);
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
    EXPECT_EQ(screen.GetRequestedOrientation(), 3);
    // The flag says whether the given bits are added or removed. Adding portrait and landscape
    // right, then removing portrait, leaves landscape right.
    screen.SetAllowedOrientations(kAutorotatePortrait | kAutorotateLandscapeRight, true);
    screen.SetAllowedOrientations(kAutorotatePortrait, false);
    EXPECT_EQ(screen.GetAllowedOrientations(), uint32_t(kAutorotateLandscapeRight));
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    EXPECT_EQ(screen.GetDPI(), 0.0f);
    EXPECT_FALSE(screen.IsFullscreen());
    // Starts with one element, so the empty result proves that GetResolutions clears the caller's
    // list.
    std::vector<Resolution> resolutions(1);
    screen.GetResolutions(resolutions);
    EXPECT_TRUE(resolutions.empty());
    Resolution into;
    EXPECT_EQ(screen.GetCurrentResolutionInto(into).refreshRate, 75);
}

TEST(ScreenManagerTest, FindClosestResolutionTakesTheFirstOnTies)
{
    const std::vector<Resolution> modes = {{1280, 800, 60}, {1360, 720, 60}, {1920, 1080, 60}};
    struct Case
    {
        // For 1280x720, mode 0 is 80 off in height and mode 1 is 80 off in width, a tie that goes
        // to the lower index. 1360x730 is 10 off mode 1, which wins outright.
        int width, height, expected;
    } cases[] = {{1280, 720, 0}, {1900, 1000, 2}, {1360, 730, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindClosestResolution(modes, c.width, c.height), c.expected) << c.width << "x" << c.height;
    // An empty list has no index to return, so the answer is -1.
    EXPECT_EQ(FindClosestResolution({}, 640, 480), -1);
}

// Remembers the factory's last screen so the test can compare addresses. It is not reset, so it
// must not be used after DestroyScreenManager.
FakeScreen* gMadeScreen = nullptr;
ScreenManager* MakeFakeScreen()
{
    gMadeScreen = new FakeScreen();
    return gMadeScreen;
}

TEST(ScreenManagerTest, TheGlobalScreenIsTheFactorysOrTheHeadlessOne)
{
    ASSERT_EQ(GetScreenManagerPtr(), nullptr);
    // Before anything is created the pointer getter gives null, yet the reference getter still
    // answers, with a screen of zero width that has nothing to apply.
    EXPECT_EQ(GetScreenManager().GetWidth(), 0);
    EXPECT_FALSE(GetScreenManager().ApplyRequestedResolution());

    SetScreenManagerFactory(&MakeFakeScreen);
    ScreenManager& made = CreateScreenManager();
    EXPECT_EQ(&made, gMadeScreen);
    EXPECT_EQ(&GetScreenManager(), gMadeScreen);
    EXPECT_EQ(GetScreenManager().GetWidth(), 800);
    DestroyScreenManager();
    // Clearing the factory makes the next create fall back to the headless screen and keeps
    // MakeFakeScreen out of later tests.
    SetScreenManagerFactory(nullptr);
    EXPECT_EQ(GetScreenManagerPtr(), nullptr);

    // Without a factory a headless screen is made.
    CreateScreenManager();
    ASSERT_NE(GetScreenManagerPtr(), nullptr);
    EXPECT_EQ(GetScreenManager().GetHeight(), 0);
    DestroyScreenManager();
}
} // namespace

// ---------------------------------------------------------------------------
// The blit-copy pass.

#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Textures/Texture.h"

namespace
{
class BlitCopyPassTest : public ShaderAssetTest
{
protected:
    // The pass's material and texture are released before the base fixture takes down its own
    // state.
    void TearDown() override
    {
        m_Screen.ReleaseBlitCopyPass();
        ShaderAssetTest::TearDown();
    }
    // Called by each test rather than during set-up, so that a test can begin with the shader
    // absent.
    void AddBlitCopyShader()
    {
        m_BlitCopyShader = MakeShader("Shader \"Hidden/BlitCopy\" { Properties { _MainTex (\"Texture\", 2D) = "
                                      "\"white\" {} } SubShader { Pass { " +
                                      ShaderProgramsForTests() + " } } }");
    }
    FakeScreen m_Screen;
};

TEST_F(BlitCopyPassTest, MakesAHiddenMaterialOverATextureOfTheScreensSize)
{
    AddBlitCopyShader();
    m_Screen.SetBlitCopyPass();
    Quelt::Material* material = m_Screen.GetBlitCopyMaterial();
    Texture* screen = m_Screen.GetScreenTexture();
    ASSERT_NE(material, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(material->GetShader(), m_BlitCopyShader);
    EXPECT_EQ(material->GetTexture(ShaderLang::FastPropertyName("_MainTex")), screen);
    EXPECT_EQ(m_Device.setPassCalls, 1);
    for (Object* object : {static_cast<Object*>(material), static_cast<Object*>(screen)})
        EXPECT_EQ(object->GetHideFlags(), 61);

    // The last row has a zero-sized screen, where the texel size is expected to be 1 instead of a
    // division by zero.
    struct Case
    {
        int width, height;
        float texelX, texelY;
    } cases[] = {{800, 600, 1.0f / 800.0f, 1.0f / 600.0f}, {1920, 1080, 1.0f / 1920.0f, 1.0f / 1080.0f}, {0, 0, 1, 1}};
    for (const Case& c : cases)
    {
        m_Screen.width = c.width;
        m_Screen.height = c.height;
        m_Screen.SetBlitCopyPass();
        // A size change must resize the existing texture: the pointers taken before the loop have
        // to stay valid through every row.
        EXPECT_EQ(m_Screen.GetScreenTexture(), screen) << "made once";
        EXPECT_EQ(m_Screen.GetBlitCopyMaterial(), material);
        EXPECT_EQ(screen->GetDataWidth(), c.width);
        EXPECT_EQ(screen->GetDataHeight(), c.height);
        EXPECT_FLOAT_EQ(screen->GetTexelSizeX(), c.texelX) << c.width;
        EXPECT_FLOAT_EQ(screen->GetTexelSizeY(), c.texelY) << c.height;
    }
    // One call before the loop and one for each of the three rows.
    EXPECT_EQ(m_Device.setPassCalls, 4);
}

// A missing shader is not remembered as a failure: the first call sets no pass, and the next one
// after the shader appears succeeds.
TEST_F(BlitCopyPassTest, WithoutTheBuiltinShaderNothingIsSetAndALaterCallMakesIt)
{
    m_Screen.SetBlitCopyPass();
    EXPECT_EQ(m_Screen.GetBlitCopyMaterial(), nullptr);
    EXPECT_EQ(m_Device.setPassCalls, 0);
    AddBlitCopyShader();
    m_Screen.SetBlitCopyPass();
    EXPECT_NE(m_Screen.GetBlitCopyMaterial(), nullptr);
    EXPECT_EQ(m_Device.setPassCalls, 1);
}

TEST_F(BlitCopyPassTest, ObjectsDestroyedElsewhereAreMadeAgainAndReleaseFreesTheTextureID)
{
    AddBlitCopyShader();
    m_Screen.SetBlitCopyPass();
    // Destroys the material without telling the screen, which then has to notice the loss and
    // build another on the next call.
    DestroySingleObject(m_Screen.GetBlitCopyMaterial());
    EXPECT_EQ(m_Screen.GetBlitCopyMaterial(), nullptr) << "a stale id resolves to nothing";
    m_Screen.SetBlitCopyPass();
    ASSERT_NE(m_Screen.GetBlitCopyMaterial(), nullptr);

    Texture* screen = m_Screen.GetScreenTexture();
    // The id is read now because the texture is gone after the release. It is then put into the
    // map by hand, so that the release has an entry to remove.
    const TextureID id = screen->GetTextureID();
    ASSERT_NE(id, kNoTextureID);
    Texture::TextureIDMapInsert(id, screen);
    ASSERT_EQ(Texture::FindTextureByID(id), screen);
    m_Screen.ReleaseBlitCopyPass();
    EXPECT_EQ(m_Screen.GetScreenTexture(), nullptr);
    EXPECT_EQ(m_Screen.GetBlitCopyMaterial(), nullptr);
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr) << "its id leaves the texture id map";
}
} // namespace
