/*
 * Checks the light and probe bindings mostly by running small script methods by name and comparing
 * the text they return, with a few direct calls on the native side. The fixture supplies objects,
 * wrappers and the script runner; each test builds its arguments in the order the script method
 * takes them. A raised exception arrives as text too, in the form type, colon, message, so
 * refusals are compared like ordinary results. Several tests then read the native object to prove
 * what was stored or left alone.
 */
#include "Runtime/ScriptBindings/LightBindings.h"

#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/ScriptBindings/LightingBindingsForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
class LightBindingsTest : public LightingBindingsTest
{
protected:
    // Starts an argument list with the wrapper of the object under test; further arguments are
    // appended after it.
    static ScriptingArguments With(Object* object)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Wrapper(object));
        return arguments;
    }
    // Takes a wrapper instead of a Light so that it can still be used once the light is destroyed.
    static std::string OnLight(const char* method, ScriptingObjectPtr light, int value)
    {
        ScriptingArguments arguments;
        arguments.AddObject(light);
        arguments.AddInt(value);
        return Run(method, arguments);
    }
};
} // namespace

TEST_F(LightBindingsTest, RangesBelowZeroAndNaNAreStoredAsZero)
{
    Light* light = MakeLight(kLightPoint);
    // NaN is in the table because it fails every ordered comparison, so a clamp written the wrong
    // way round would let it through.
    const struct
    {
        float set;
        const char* stored;
    } cases[] = {{-5.0f, "0"}, {std::numeric_limits<float>::quiet_NaN(), "0"}, {0.0f, "0"}, {12.5f, "12.5"}};
    for (const auto& c : cases)
    {
        ScriptingArguments arguments = With(light);
        arguments.AddFloat(c.set);
        EXPECT_EQ(Run("SetRange", arguments), c.stored) << c.set;
    }
}

TEST_F(LightBindingsTest, ShadowsAndRenderModeOutsideZeroToTwoRaiseBeforeTheLightIsLookedAt)
{
    QUELT_SKIP_LIGHTING_RAISES();
    Light* light = MakeLight(kLightSpot);
    // Fetched while the light is alive, because the same wrapper is used again after the light is
    // destroyed.
    ScriptingObjectPtr wrapper = Wrapper(light);
    // 3 and -1 lie just outside the range, one on each side. The accepted values come last and end
    // with 2, which the read after the loop relies on.
    const struct
    {
        int value;
        const char* shadows;
        const char* renderMode;
    } cases[] = {
        {3, "System.ArgumentException:Invalid value for shadows",
         "System.ArgumentException:Invalid value for renderMode"},
        {-1, "System.ArgumentException:Invalid value for shadows",
         "System.ArgumentException:Invalid value for renderMode"},
        {0, "ok", "ok"},
        {1, "ok", "ok"},
        {2, "ok", "ok"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(OnLight("SetShadows", wrapper, c.value), c.shadows);
        EXPECT_EQ(OnLight("SetRenderMode", wrapper, c.value), c.renderMode);
    }
    EXPECT_EQ(Run("ReadShadows", With(light)), "2,2") << "a refused value leaves the last accepted one";

    // A destroyed light: the bad value still gets the argument exception,
    // a good one the empty null reference.
    DestroyObjectHighLevel(light);
    // Both faults are present at once here, a destroyed light and a bad value, so the exception
    // type shows which check ran first.
    EXPECT_EQ(OnLight("SetShadows", wrapper, 3), "System.ArgumentException:Invalid value for shadows");
    EXPECT_EQ(OnLight("SetRenderMode", wrapper, -1), "System.ArgumentException:Invalid value for renderMode");
    EXPECT_EQ(OnLight("SetShadows", wrapper, 1), "System.NullReferenceException:");
    EXPECT_EQ(OnLight("SetRenderMode", wrapper, 1), "System.NullReferenceException:");
}

TEST_F(LightBindingsTest, ChangingALightLeavesTheLightAndTheFrameRecordThatSharedItsDataUnchanged)
{
    Light* first = MakeLight(kLightSpot);
    Light* second = MakeLight(kLightSpot);
    // What culling does: the frame's record holds the light's data.
    SharedLightData* frameRecord = first->GetSharedLightDataPtr();
    // The extra reference makes the data shared, so the next write to the light has to copy it
    // first. It also keeps the record alive for the checks below.
    frameRecord->AddRef();
    const std::string before = Run("Describe", With(second));

    ScriptingArguments arguments = With(first);
    arguments.AddFloat(0.25f);
    arguments.AddFloat(0.5f);
    arguments.AddFloat(0.75f);
    arguments.AddFloat(3.0f);
    EXPECT_EQ(Run("Recolour", arguments), "RGBA(0.250, 0.500, 0.750, 1.000)|3|5");

    // A different pointer shows that the light moved to new data instead of writing into the
    // record.
    EXPECT_NE(first->GetSharedLightDataPtr(), frameRecord) << "the write went to a private copy";
    // The record must still hold the values from before the recolouring, not the 0.25 and 3 that
    // were passed in.
    EXPECT_EQ(frameRecord->m_Color.r, 1.0f);
    EXPECT_EQ(frameRecord->m_Intensity, 1.0f);
    EXPECT_EQ(frameRecord->m_CullingMask, 0xFFFFFFFFu);
    // The one remaining reference is the one added above, given back by the Release that follows.
    EXPECT_EQ(frameRecord->GetRefCount(), 1) << "the light dropped its reference";
    frameRecord->Release();
    EXPECT_EQ(Run("Describe", With(second)), before);
    EXPECT_EQ(first->GetSpotAngle(), 50.0f);
}

TEST_F(LightBindingsTest, SoftnessReadsFourAndOneWhateverIsSet)
{
    EXPECT_EQ(Run("Softness", With(MakeLight(kLightDirectional))), "4,1");
}

TEST_F(LightBindingsTest, TheFlareReferenceIsStoredAndReadBack)
{
    Light* light = MakeLight(kLightPoint);
    // A texture can stand in for a flare because the setter unwraps its argument as a plain
    // Object.
    Texture2D* stand = MakeTexture(4, 4, kTexFormatRGBA32);
    LightICalls::Light_set_flare(Wrapper(light), Wrapper(stand));
    EXPECT_EQ(light->GetFlareInstanceID(), stand->GetInstanceID());
    EXPECT_EQ(LightICalls::Light_get_flare(Wrapper(light)), Wrapper(stand));
    // The lambda is called on the spot to build the argument list inline; its null second argument
    // asks the script to clear the flare.
    EXPECT_EQ(Run("Flare",
                  [&]
                  {
                      ScriptingArguments a = With(light);
                      a.AddObject(nullptr);
                      return a;
                  }()),
              "none");
    EXPECT_EQ(light->GetFlareInstanceID(), 0);
}

TEST_F(LightBindingsTest, GetLightsGivesTheEnabledLightsOfATypeOnALayerInListOrder)
{
    Light* near = MakeLight(kLightPoint);
    near->SetRange(2.0f);
    Light* far = MakeLight(kLightPoint);
    far->SetRange(9.0f);
    // This light is on layer 3 only, so it must drop out of a query for layer 4.
    far->SetCullingMask(1u << 3);
    // The next two lights must never be listed: one has the wrong type, the other is disabled.
    MakeLight(kLightSpot);
    MakeLight(kLightPoint, Vector3f(0, 0, 0), false);
    auto lights = [&](int type, int layer)
    {
        ScriptingArguments arguments;
        arguments.AddInt(type);
        arguments.AddInt(layer);
        return Run("LightsOf", arguments);
    };
    // The text is the count followed by the ranges in list order: 2 lights, with ranges 2 and 9.
    EXPECT_EQ(lights(kLightPoint, 3), "2,2,9");
    EXPECT_EQ(lights(kLightPoint, 35), "2,2,9") << "layer 35 is layer 3";
    // Only the light with range 2 reaches layer 4, hence a count of 1.
    EXPECT_EQ(lights(kLightPoint, 4), "1,2");
    // No area light exists, so the script gets an array of length 0 rather than null.
    EXPECT_EQ(lights(kLightArea, 0), "0");
}

TEST_F(LightBindingsTest, NullAndDestroyedSelfObjectsRaiseTheEmptyNullReference)
{
    QUELT_SKIP_LIGHTING_RAISES();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that accepts any message text after the colon.
    for (int which : {0, 1, 2})
    {
        ScriptingArguments arguments;
        arguments.AddInt(which);
        // The runtime's own check may come first; either way the same exception.
        EXPECT_EQ(Run("NullSelf", arguments).rfind("System.NullReferenceException:", 0), 0u) << which;
    }
    Light* light = MakeLight(kLightPoint);
    ScriptingObjectPtr wrapper = Wrapper(light);
    DestroyObjectHighLevel(light);
    ScriptingArguments arguments;
    arguments.AddObject(wrapper);
    // The wrapper outlives its light here, and the whole text is compared, so the message must be
    // empty.
    EXPECT_EQ(Run("DestroyedLightIntensity", arguments), "System.NullReferenceException:");
}

TEST_F(LightBindingsTest, ReflectionProbeValuesAndItsWorldBox)
{
    Quelt::GameObject* go = Produce<Quelt::GameObject>();
    // The fixture's list takes over the destruction of the object, so the test does not clean it
    // up itself.
    m_GameObjects.push_back(go);
    Transform* transform = Produce<Transform>();
    go->AddComponentInternal(transform);
    // Moving the object away from the origin makes the local and the world-space centre differ.
    transform->SetLocalPosition(Vector3f(10, 0, 0));
    ReflectionProbe* probe = Produce<ReflectionProbe>();
    probe->Reset();
    go->AddComponentInternal(probe);
    // The offset of 1 on top of the position 10 gives the world centre 11. The extents are half
    // the size and positive, so -4 on the y axis gives 2.
    EXPECT_EQ(Run("Probe", With(probe)), "(2.0, -4.0, 6.0)|(1.0, 0.0, 0.0)|(11.0, 0.0, 0.0)|(1.0, 2.0, 3.0)|0.5|2");

    ScriptingArguments mode = With(probe);
    mode.AddInt(ReflectionProbe::kModeCustom);
    EXPECT_EQ(Run("ProbeMode", mode), std::to_string(ReflectionProbe::kModeCustom));
}

TEST_F(LightBindingsTest, AProbeGroupReadsNoPositionsWhateverItHolds)
{
    Quelt::GameObject* go = Produce<Quelt::GameObject>();
    m_GameObjects.push_back(go);
    go->AddComponentInternal(Produce<Transform>());
    LightProbeGroup* group = Produce<LightProbeGroup>();
    go->AddComponentInternal(group);
    EXPECT_EQ(Run("ProbeGroup", With(group)), "0");
}

TEST_F(LightBindingsTest, BakedProbesMustMatchTheProbeCount)
{
    QUELT_SKIP_LIGHTING_RAISES();
    LightProbes* probes = Make<LightProbes>();
    LightProbeData data;
    data.m_Positions.push_back(Vector3f(0, 0, 0));
    data.m_Positions.push_back(Vector3f(1, 0, 0));
    SphericalHarmonicsL2 coefficients[2];
    // A marker that shows later whether the stored coefficients were kept or replaced.
    coefficients[1][0] = 3.0f;
    probes->SetData(data, coefficients, 2);
    // Fatal on failure, because the checks below index element 1 of the coefficients.
    ASSERT_EQ(probes->GetProbeCount(), 2u);
    auto set = [&](int length)
    {
        ScriptingArguments arguments = With(probes);
        arguments.AddInt(length);
        return Run("BakedProbes", arguments);
    };
    const char* refused =
        "System.ArgumentException:Coefficients array must have the same amount of elements as the probe count.";
    // One too many is refused, and the next line covers the empty array; the counts after the bar
    // stay at 2 in both cases.
    EXPECT_EQ(set(3), std::string(refused) + "|2|2|2");
    EXPECT_EQ(set(0), std::string(refused) + "|2|2|2");
    EXPECT_EQ(probes->GetBakedCoefficients()[1][0], 3.0f) << "a refused array changes nothing";
    EXPECT_EQ(set(2), "ok|2|2|2");
    // The accepted array replaced the marker 3 with 0, so the setter really wrote to the asset.
    EXPECT_EQ(probes->GetBakedCoefficients()[1][0], 0.0f);
}

TEST_F(LightBindingsTest, AnInterpolatedProbeWithoutLightProbesLeavesTheCallersProbe)
{
    // The 7 is the caller's own value, still there because the binding returns before writing.
    EXPECT_EQ(Run("InterpolatedProbe"), "7");
}

TEST_F(LightBindingsTest, NullAndDestroyedObjectArgumentsMeanNone)
{
    Light* light = MakeLight(kLightSpot);
    Texture2D* cookie = MakeTexture(8, 8, kTexFormatRGBA32);
    // The cookie, and the baked texture below, are set first so that finding them empty at the end
    // proves they were cleared.
    light->SetCookie(cookie);
    Quelt::GameObject* go = Produce<Quelt::GameObject>();
    m_GameObjects.push_back(go);
    go->AddComponentInternal(Produce<Transform>());
    ReflectionProbe* probe = Produce<ReflectionProbe>();
    probe->Reset();
    go->AddComponentInternal(probe);
    probe->SetBakedTexture(cookie);
    // Made outside the fixture's list, which would destroy it again.
    Texture2D* doomed = Produce<Texture2D>();
    ScriptingObjectPtr doomedWrapper = Wrapper(doomed);
    // The wrapper is kept while its texture goes away, which gives the script a non-null wrapper
    // with no object behind it.
    DestroySingleObject(doomed);

    ScriptingArguments arguments = With(light);
    arguments.AddObject(Wrapper(probe));
    arguments.AddObject(doomedWrapper);
    EXPECT_EQ(Run("NullArguments", arguments), "True,True,True,True,True,True,True,True,True");
    EXPECT_EQ(light->GetCookie(), nullptr);
    EXPECT_EQ(probe->GetBakedTextureInstanceID(), 0);
}
