/*
 * Checks the system information, profiler, crash report and caching calls, partly through the
 * managed class SystemCalls and partly by calling the native functions directly. The script
 * methods return text, so exceptions and values are compared as strings. Tests that change
 * process-wide state, namely the capability record and the cache folder variable, put it back when
 * they finish.
 */
#include "Runtime/ScriptBindings/SystemInfoBindings.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class SystemInfoBindingsTest : public ScriptBehaviourTest
{
protected:
    static std::string Call(const char* method, ScriptingArguments arguments = {})
    {
        return TestString(CallTestMethod("SystemCalls", method, arguments));
    }
    static std::string WithInt(const char* method, int value)
    {
        ScriptingArguments arguments;
        arguments.AddInt(value);
        return Call(method, arguments);
    }
};

// The asset cache in the test's own XDG cache folder.
class CachingBindingsTest : public SystemInfoBindingsTest
{
protected:
    void SetUp() override
    {
        SystemInfoBindingsTest::SetUp();
        // If the base set-up skipped or failed, the environment is left untouched. m_Set then
        // stays false, and TearDown restores nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The value is copied because setenv may invalidate the pointer that getenv returned. The
        // separate flag tells an unset variable from one set to an empty string.
        if (const char* previous = std::getenv("XDG_CACHE_HOME"))
            m_Previous = previous;
        m_HadPrevious = std::getenv("XDG_CACHE_HOME") != nullptr;
        setenv("XDG_CACHE_HOME", (m_Folder / "xdg-cache").c_str(), 1);
        m_Set = true;
    }
    void TearDown() override
    {
        if (m_Set)
        {
            // The manager goes first, while the variable still names the test's folder, so no
            // later test inherits a manager made for it.
            DestroyCachingManager();
            if (m_HadPrevious)
                setenv("XDG_CACHE_HOME", m_Previous.c_str(), 1);
            else
                unsetenv("XDG_CACHE_HOME");
        }
        SystemInfoBindingsTest::TearDown();
    }
    std::string m_Previous;
    bool m_HadPrevious = false;
    bool m_Set = false;
};
} // namespace

TEST_F(SystemInfoBindingsTest, FormatsOutsideTheirEnumsRaise)
{
    const std::string renderTexture =
        "System.ArgumentException:Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat";
    const std::string texture =
        "System.ArgumentException:Failed SupportsTextureFormat; format is not a valid TextureFormat";
    // The refused values sit just outside each range: 22 and -1 around 0 to 21, then 0 and 62
    // around 1 to 61.
    EXPECT_EQ(WithInt("RenderTextureFormat", 22), renderTexture);
    EXPECT_EQ(WithInt("RenderTextureFormat", -1), renderTexture);
    EXPECT_EQ(WithInt("TextureFormat", 0), texture);
    EXPECT_EQ(WithInt("TextureFormat", 62), texture);
    EXPECT_NE(WithInt("RenderTextureFormat", 21).find("Exception"), 0u);
    EXPECT_NE(WithInt("TextureFormat", 61).find("Exception"), 0u);
}

TEST_F(SystemInfoBindingsTest, ShadowsNeedRenderTextures)
{
    // The first line copies the whole record and the second refers to the live one. The checks are
    // all EXPECT, which do not leave the test, so the restoring assignment at the end is reached.
    GraphicsCaps saved = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = true;
    caps.hasNativeDepthTexture = true;
    caps.hasRenderToCubemap = true;
    caps.hasNativeShadowMap = true;
    caps.shaderCaps = 30;
    caps.maxMRTs = 4;
    EXPECT_TRUE(SystemInfoICalls::get_supportsShadows());
    EXPECT_TRUE(SystemInfoICalls::get_supportsRawShadowDepthSampling());
    EXPECT_EQ(SystemInfoICalls::get_supportedRenderTargetCount(), 4);
    // Clearing this one flag must bring down shadows, raw sampling, image effects and the target
    // count, though every other capability stays set.
    caps.hasRenderToTexture = false;
    EXPECT_FALSE(SystemInfoICalls::get_supportsShadows());
    EXPECT_FALSE(SystemInfoICalls::get_supportsRawShadowDepthSampling());
    EXPECT_FALSE(SystemInfoICalls::get_supportsImageEffects());
    EXPECT_EQ(SystemInfoICalls::get_supportedRenderTargetCount(), 0);
    caps = saved;
}

TEST_F(SystemInfoBindingsTest, TheProfilerRefusesToStartAndNoCrashReportsAreKept)
{
    // The capture has to exist before the script runs, or the error would be logged unseen.
    LogCapture log;
    EXPECT_EQ(Call("Profile"), "False|True|null|True");
    EXPECT_TRUE(log.Contains("Profiler is not supported in this build"));
    EXPECT_EQ(Call("Reports"), "0|False");
}

TEST_F(CachingBindingsTest, TheExpirationDelayIsCappedAndTheOldCallsAnswerNothing)
{
    LogCapture log;
    // The value is one above the cap, so 12960000 is read back. The -1 and the first False match
    // the fixed answers of GetVersionFromCache and DeleteFromCache.
    EXPECT_EQ(WithInt("Expiration", 12960001), "12960000|-1|False|3|True");
    EXPECT_TRUE(log.Contains("Cache expiration may not be higher then 12960000"));
}
