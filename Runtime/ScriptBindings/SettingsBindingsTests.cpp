/*
 * Runs small script methods against the settings calls and compares the text they return with the
 * state of the native managers. The fixture inherits its managers, recording services and test
 * device from LightingBindingsTest and adds helpers that pack arguments. Most results join several
 * values in one string, so a single comparison covers both what was set and what was read back.
 * Counts of recorded calls show side effects that the returned text cannot, which is why tests
 * that count clear the record first.
 */
#include "Runtime/ScriptBindings/SettingsBindings.h"

#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/ScriptBindings/LightingBindingsForTests.h"

#include <gtest/gtest.h>

namespace
{
class SettingsBindingsTest : public LightingBindingsTest
{
protected:
    // Static because it needs nothing from the fixture instance. The meaning of the value is up to
    // the script method named.
    static std::string WithInt(const char* method, int value)
    {
        ScriptingArguments arguments;
        arguments.AddInt(value);
        return Run(method, arguments);
    }
    // The flag asks the script side for an extra null element after the two real ones, which is
    // why the expected error names element 2.
    std::string Lightmaps(Texture2D* a, Texture2D* b, bool nullThird)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Wrapper(a));
        arguments.AddObject(Wrapper(b));
        arguments.AddBoolean(nullThird);
        return Run("Lightmaps", arguments);
    }
};
} // namespace

TEST_F(SettingsBindingsTest, AQualityLevelBeyondTheListSelectsTheLastAndIsKeptInThePreferences)
{
    // The expected index 5 is the last of six levels, so a different default list has to stop the
    // test here.
    ASSERT_EQ(m_Quality->GetLevelCount(), 6);
    const char* names = "Fastest,Fast,Simple,Good,Beautiful,Fantastic";
    EXPECT_EQ(WithInt("Quality", 100), std::string("5|5|") + names);
    EXPECT_EQ(m_Services.prefs.values[QualitySettings::kPreferenceKey], 5);
    EXPECT_EQ(WithInt("Quality", -3), std::string("0|0|") + names);
    EXPECT_EQ(m_Services.prefs.values[QualitySettings::kPreferenceKey], 0);
}

TEST_F(SettingsBindingsTest, QualityValuesOutOfRangeAreClampedNeverRefused)
{
    // The rows for each method go past both ends of its range and include one value that must pass
    // through unchanged.
    const struct
    {
        const char* method;
        int set;
        const char* stored;
    } cases[] = {
        {"Cascades", 3, "2"},   {"Cascades", 0, "1"},     {"Cascades", 8, "4"},  {"Cascades", 4, "4"},
        {"TimeSlice", 0, "1"},  {"TimeSlice", 40, "33"},  {"TimeSlice", 7, "7"}, {"BufferSize", 1000, "512"},
        {"BufferSize", 1, "2"}, {"BufferSize", 64, "64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithInt(c.method, c.set), c.stored) << c.method << " " << c.set;
    ScriptingArguments splits;
    splits.AddFloat(-1.0f);
    splits.AddFloat(0.5f);
    splits.AddFloat(3.0f);
    // Before the bar are the stored splits. The -1 after it comes from the script's own vector,
    // showing that the clamping did not write back through the pointer.
    EXPECT_EQ(Run("Splits", splits), "0,0.5,1|-1") << "stored clamped, the script's own value untouched";
}

TEST_F(SettingsBindingsTest, QueuedFramesAreClampedBeforeTheDeviceGetsThem)
{
    const struct
    {
        int set;
        const char* passed;
    } cases[] = {{20, "10"}, {-5, "-1"}, {3, "3"}};
    for (const auto& c : cases)
    {
        // Without clearing, calls from earlier rows would add up and the count of one would fail
        // from the second row on.
        Device().ClearCalls();
        EXPECT_EQ(WithInt("QueuedFrames", c.set), c.passed) << c.set;
        // An assertion that stops the test, because the loop below checks nothing when no matching
        // call was recorded.
        ASSERT_EQ(Device().CountCalls("SetMaxBufferedFrames"), 1) << c.set;
        for (const RecordedGfxCall& call : Device().GetCalls())
        {
            if (std::string(call.name) == "SetMaxBufferedFrames")
            {
                EXPECT_EQ(call.args.at(0), c.passed);
            }
        }
    }
}

TEST_F(SettingsBindingsTest, LightmapsModesOutsideZeroToTwoAreRefused)
{
    QUELT_SKIP_LIGHTING_RAISES();
    // The order of the rows matters. Mode 2 is set first so that the refused 3 and -1 can show it
    // still in place, and 0 then proves the lower bound is accepted.
    const struct
    {
        int mode;
        const char* result;
    } cases[] = {
        {2, "ok|2"},
        {3, "System.ArgumentException:Invalid value for lightmaps mode|2"},
        {-1, "System.ArgumentException:Invalid value for lightmaps mode|2"},
        {0, "ok|0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithInt("LightmapsMode", c.mode), c.result) << c.mode;
}

TEST_F(SettingsBindingsTest, LightmapsGoInAndComeBackAndANullElementChangesNothing)
{
    QUELT_SKIP_LIGHTING_RAISES();
    Texture2D* a = MakeTexture(4, 4, kTexFormatRGBA32);
    a->SetName("a");
    Texture2D* b = MakeTexture(4, 4, kTexFormatRGBA32);
    b->SetName("b");
    // The text gives the element count and then a pair of names for each element, with a dash for
    // an absent texture.
    EXPECT_EQ(Lightmaps(a, b, false), "ok|2,a/b,b/-");
    ASSERT_EQ(m_Lightmaps->GetLightmaps().size(), 2u);
    // Compares with the second name of the pair a/b, so swapped texture slots would be caught.
    EXPECT_EQ(m_Lightmaps->GetLightmaps()[0].m_IndirectLightmap.GetInstanceID(), b->GetInstanceID());

    // The textures are passed in swapped order on purpose: had elements 0 and 1 been stored before
    // the null was found, the list would now start with b.
    EXPECT_EQ(Lightmaps(b, a, true), "System.NullReferenceException:Element 2 is null|2,a/b,b/-");
    EXPECT_EQ(Run("NullLightmaps"), "0") << "a null array empties the list";
}

TEST_F(SettingsBindingsTest, AnAmbientProbeWithinTheToleranceChangesNothing)
{
    SphericalHarmonicsL2 start;
    start.SetZero();
    // Indices 0 and 26 are the first and last of the 27 coefficients (nine for each of three
    // colour channels), so both ends of the probe are checked.
    start[0] = 0.5f;
    start[26] = 0.5f;
    m_Render->SetAmbientProbe(start);
    ScriptingArguments tiny;
    tiny.AddFloat(0.000005f);
    EXPECT_EQ(Run("AmbientProbe", tiny), "0.5,0.5");
    ScriptingArguments larger;
    // 0.5 and 0.25 are exact in binary floating point, so the sum prints as exactly 0.75.
    larger.AddFloat(0.25f);
    EXPECT_EQ(Run("AmbientProbe", larger), "0.75,0.75");
}

TEST_F(SettingsBindingsTest, TheAmbientLightIsTheSkyColour)
{
    ScriptingArguments colour;
    colour.AddFloat(0.1f);
    colour.AddFloat(0.2f);
    colour.AddFloat(0.3f);
    EXPECT_EQ(Run("Ambient", colour), "RGBA(0.100, 0.200, 0.300, 1.000)|True|0.25");
    EXPECT_FLOAT_EQ(m_Render->GetAmbientSkyColor().g, 0.2f);
    EXPECT_TRUE(m_Render->GetUseFog());
}

TEST_F(SettingsBindingsTest, AnUnknownShaderTypeReadsTheDeferredShadingRecord)
{
    // The first number is the mode read for type 7. The two records hold different modes, 2 and 1,
    // so the 2 shows which one was read.
    EXPECT_EQ(WithInt("ShaderModes", 7), "2,0,True");
    EXPECT_EQ(m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Mode, 2);
    EXPECT_EQ(m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).m_Mode, 1);
}

TEST_F(SettingsBindingsTest, WithoutTheirManagersGettersGiveDefaultsAndSettersDoNothing)
{
    // The managers must be gone before the first script call, since the calls below are meant to
    // find none.
    for (int slot : kSlots)
        SetManagerInContext(slot, nullptr);
    // This 2 is not the 3 rounded down as in the clamping test: the setter had no manager to write
    // to.
    EXPECT_EQ(WithInt("Cascades", 3), "2") << "a default level's value";
    EXPECT_EQ(WithInt("ShaderModes", 1), "0,0,True");
    EXPECT_EQ(Run("NullLightmaps"), "0");
    ScriptingArguments colour;
    colour.AddFloat(0.1f);
    colour.AddFloat(0.2f);
    colour.AddFloat(0.3f);
    EXPECT_EQ(Run("Ambient", colour), "RGBA(0.000, 0.000, 0.000, 0.000)|False|0");
}

TEST_F(SettingsBindingsTest, DecreasingAtLevelZeroStaysThereButAppliesTheLevelAgain)
{
    m_Services.calls.clear();
    EXPECT_EQ(Run("DecreaseAtZero"), "0");
    EXPECT_EQ(m_Services.CountCalls("aniso"), 2u) << "once for the selection, once for the decrease";
    EXPECT_EQ(m_Services.CountCalls("texture limit"), 2u);
    // Applying the level again does not by itself ask for the screen mode.
    EXPECT_EQ(m_Services.CountCalls("screen"), 0u);
}

TEST_F(SettingsBindingsTest, OnlyAChangedAntiAliasingAsksForTheScreenModeAgain)
{
    m_Services.calls.clear();
    Run("SameAntiAliasing");
    EXPECT_EQ(m_Services.CountCalls("screen"), 0u);
    // The returned text only has to be non-empty. The record is not cleared between the two runs,
    // so the single request counted next belongs to this one.
    EXPECT_EQ(Run("OtherAntiAliasing").empty(), false);
    EXPECT_EQ(m_Services.CountCalls("screen"), 1u);
}

TEST_F(SettingsBindingsTest, TheActiveColourSpaceIsTheDesiredOneOnlyWhereTheDeviceHasSRGB)
{
    // Kept so that the last line can put it back. The checks in between use EXPECT, so a failed
    // one still lets the test reach the lines that restore the settings and the sRGB function.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    PlayerSettings* settings = Make<PlayerSettings>();
    settings->Reset();
    settings->m_ActiveColorSpace = kLinearColorSpace;
    SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    SetGraphicsCapsSRGBFunction([] { return true; });
    EXPECT_EQ(Run("ColorSpaces"), "1,1");
    SetGraphicsCapsSRGBFunction([] { return false; });
    EXPECT_EQ(Run("ColorSpaces"), "1,0");
    SetGraphicsCapsSRGBFunction(nullptr);
    SetManagerInContext(ManagerContext::kPlayerSettings, previous);
}
