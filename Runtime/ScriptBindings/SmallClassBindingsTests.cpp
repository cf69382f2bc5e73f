/*
 * Runs script methods by name and compares the one string each returns, so a case covers the
 * script call, the native work and the conversion back together. Inputs travel in a
 * ScriptingArguments list, in the order they are added. Cases that expect messages open a
 * LogCapture before the run. The fixture adds nothing of its own to LightingBindingsTest.
 */
#include "Runtime/ScriptBindings/SmallClassBindings.h"

#include "Runtime/ScriptBindings/LightingBindingsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
class SmallClassBindingsTest : public LightingBindingsTest
{
};
} // namespace

TEST_F(SmallClassBindingsTest, AGradientTimeOfOneHalfIsStoredAs32768)
{
    ScriptingArguments arguments;
    arguments.AddFloat(0.5f);
    // 0.5 * 65535 is 32767.5, which has to round up to 32768; dropping the fraction would give
    // 32767.
    EXPECT_EQ(Run("GradientTimes", arguments), "2|32768|True|RGBA(1.000, 0.000, 0.000, 1.000)")
        << "read back as 32768 / 65535; colour keys read back with alpha 1";
}

TEST_F(SmallClassBindingsTest, NineAlphaKeysAndNullArraysAreLoggedAndChangeNothing)
{
    LogCapture log;
    // 0.5019608 is 128 / 255, an alpha of about one half after being held as a byte.
    EXPECT_EQ(Run("GradientNineAlphas"), "2|0.5019608|2");
    EXPECT_TRUE(log.Contains("Max number of alpha keys is 8 (given 9)"));
    EXPECT_TRUE(log.Contains("SetKeys: Invalid input ColorKey array"));
    EXPECT_TRUE(log.Contains("SetKeys: Invalid input AlphaKey array"));
}

TEST_F(SmallClassBindingsTest, EvaluationClampsTheTimeToTheGradient)
{
    // Cases come in pairs: -3 has to match time 0, and 7 has to match time 1.
    const struct
    {
        float time;
        const char* colour;
    } cases[] = {
        {-3.0f, "RGBA(1.000, 0.000, 0.000, 1.000)"},
        {0.0f, "RGBA(1.000, 0.000, 0.000, 1.000)"},
        {7.0f, "RGBA(0.000, 0.000, 1.000, 0.000)"},
        {1.0f, "RGBA(0.000, 0.000, 1.000, 0.000)"},
    };
    for (const auto& c : cases)
    {
        ScriptingArguments arguments;
        arguments.AddFloat(c.time);
        EXPECT_EQ(Run("GradientEvaluate", arguments), c.colour) << c.time;
    }
}

TEST_F(SmallClassBindingsTest, OneColourKeyBecomesTwoEqualKeysAtBothEnds)
{
    EXPECT_EQ(Run("GradientOneKey"), "2|0,1|RGBA(0.000, 1.000, 0.000, 1.000),RGBA(0.000, 1.000, 0.000, 1.000)");
}

TEST_F(SmallClassBindingsTest, AGradientWithoutItsValueRaisesGetRef)
{
    QUELT_SKIP_LIGHTING_RAISES();
    EXPECT_EQ(Run("GradientWithoutValue"), "System.NullReferenceException:GetRef|System.NullReferenceException:GetRef");
}

TEST_F(SmallClassBindingsTest, LayerNamesOutsideTheLayersAreEmptyAndLogged)
{
    // The result shows the layer's name in brackets, then the index found for the given name. The
    // two are independent: layer 32 has no name, yet "Water" still gives 4. Layer 31 is in range
    // but unnamed, so it logs nothing.
    const struct
    {
        int layer;
        const char* name;
        const char* result;
        bool logged;
    } cases[] = {
        {32, "Water", "[]4", true},
        {-1, "nothing", "[]-1", true},
        {0, "Default", "[Default]0", false},
        {31, "", "[]-1", false},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps one case's message from satisfying the next.
        LogCapture log;
        ScriptingArguments arguments;
        arguments.AddInt(c.layer);
        arguments.AddString(c.name);
        EXPECT_EQ(Run("Layers", arguments), c.result) << c.layer;
        EXPECT_EQ(log.Contains("Layer index out of bounds"), c.logged) << c.layer;
    }
}

TEST_F(SmallClassBindingsTest, SortingLayerValuesCountFromDefault)
{
    SortingLayerEntry back{"Back", 11};
    SortingLayerEntry middle{"Middle", 22};
    SortingLayerEntry defaultLayer{"Default", 0};
    SortingLayerEntry front{"Front", 33};
    // Values follow from the distance to Default at index 2: Back is 0 - 2 = -2 and Front is 3 - 2
    // = 1. The IDs 11, 22 and 33 equal none of the values, so a mix-up of the two would show.
    m_Tags->SetSortingLayers({back, middle, defaultLayer, front});
    ScriptingArguments arguments;
    arguments.AddString("Back");
    EXPECT_EQ(Run("SortingLayers", arguments),
              "Back=-2,Middle=-1,Default=0,Front=1,|11|-2|-2|0|<unknown layer>|False|True|0");
    ScriptingArguments unknown;
    unknown.AddString("Nowhere");
    // An unknown name gives ID 0 and value 0, the same as Default.
    EXPECT_EQ(Run("SortingLayers", unknown),
              "Back=-2,Middle=-1,Default=0,Front=1,|0|0|0|0|<unknown layer>|False|True|0");
}

TEST_F(SmallClassBindingsTest, GizmosReadWhiteAndTheIdentityWhateverWasSet)
{
    EXPECT_EQ(Run("GizmoDefaults"), "RGBA(1.000, 1.000, 1.000, 1.000)|1,1,0");
}

TEST_F(SmallClassBindingsTest, AmbientLightAddsToTheConstantTermOfEachChannel)
{
    ScriptingArguments arguments;
    arguments.AddFloat(0.1f);
    arguments.AddFloat(0.2f);
    arguments.AddFloat(0.3f);
    EXPECT_EQ(Run("Harmonics", arguments), "1.1,0.2,0.3,2|0,0") << "coefficients 0, 9 and 18 only";
}
