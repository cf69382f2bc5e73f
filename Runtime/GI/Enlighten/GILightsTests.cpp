// The realtime lights and the environment the runtime manager hands the
// solver: only changes make requests.

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Runtime/GI/Enlighten/GIInputKeys.h"
#include "Runtime/Lighting/LightForTests.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace GILightsTests
{
// Runs the runtime manager against fresh lightmap settings, with synchronous mode on because the
// tests read the update manager's state right after a frame. The settings enter the manager
// context before the scene update, and teardown clears the manager while they are still there.
class GILights : public LightTestBase
{
protected:
    void SetUp() override
    {
        LightTestBase::SetUp();
        m_Manager = GetEnlightenRuntimeManager();
        ASSERT_NE(m_Manager, nullptr);
        m_Settings = Make<LightmapSettings>();
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kLightmapSettings, m_Settings);
        m_Manager->UpdateScene("");
        m_Manager->SetSynchronousMode(true);
    }
    void TearDown() override
    {
        m_Manager->SetSynchronousMode(false);
        // Tests that set their own render settings leave them in the context; they are taken out
        // here, before the manager is cleared.
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        m_Manager->Clear();
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        LightTestBase::TearDown();
    }
    // The requests one frame made.
    uint64_t Frame()
    {
        // The request count runs on across frames, so the difference isolates the requests of this
        // one.
        const uint64_t before = m_Manager->GetUpdateManager()->GetRequestCount();
        m_Manager->Update();
        return m_Manager->GetUpdateManager()->GetRequestCount() - before;
    }
    EnlightenRuntimeManager* m_Manager = nullptr;
    LightmapSettings* m_Settings = nullptr;
};

TEST_F(GILights, AChangedLightIsRemovedAndAddedAndAnUnchangedOneCostsNothing)
{
    Light* a = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    Light* b = MakeLight(kLightSpot, Vector3f(-1, 0, 0));
    Frame();
    EXPECT_EQ(m_Manager->GetLightsInSolverCount(), 2u);
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetLightCount(), 2u);
    // A frame without changes may still make requests of its own, so the tests measure that number
    // and compare against it instead of against zero.
    const uint64_t quiet = Frame();
    EXPECT_EQ(Frame(), quiet) << "nothing changed";

    a->SetColor(ColorRGBAf(1, 0, 0, 1));
    // The colour is part of the light's key, so a new colour means a new key: the light leaves
    // under the old one and enters under the new one.
    EXPECT_EQ(Frame(), quiet + 2) << "recoloured: one remove, one add";
    // The x translation enters the key as 3000 instead of 1000, well over the step of a
    // thousandth.
    a->GetComponent<Transform>().SetLocalPosition(Vector3f(3, 0, 0));
    // What the transform's change message does.
    a->TransformChanged();
    EXPECT_EQ(Frame(), quiet + 2) << "moved";
    b->SetEnabled(false);
    EXPECT_EQ(Frame(), quiet + 1) << "disabled: one remove";
    EXPECT_EQ(m_Manager->GetLightsInSolverCount(), 1u);
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetLightCount(), 1u);
    // Without realtime lightmaps no light takes part.
    m_Settings->GetGISettings().m_EnableRealtimeLightmaps = false;
    // Calls the light update directly instead of a whole frame, so the emptied solver is the work
    // of this step alone.
    m_Manager->UpdateLights();
    EXPECT_EQ(m_Manager->GetLightsInSolverCount(), 0u);
}

// A spoilt light must cost no request and log one message, while the solver keeps the last good
// version.
TEST_F(GILights, ALightWhoseValuesAreNotNumbersIsRefusedOnceAndKeptAsItWas)
{
    Light* a = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    Frame();
    ASSERT_EQ(m_Manager->GetLightsInSolverCount(), 1u);
    const uint64_t quiet = Frame();
    const struct
    {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so a case cannot hold state
        // from an earlier one.
        void (*spoil)(Light&);
    } cases[] = {
        {"intensity", [](Light& l) { l.SetIntensity(std::nanf("")); }},
        {"colour", [](Light& l) { l.SetColor(ColorRGBAf(1, std::nanf(""), 0, 1)); }},
        {"range", [](Light& l) { l.SetRange(INFINITY); }},
        {"place",
         [](Light& l)
         {
             l.GetComponent<Transform>().SetLocalPosition(Vector3f(std::nanf(""), 0, 0));
             l.TransformChanged();
         }},
    };
    // All four values are restored each round, not just the one spoilt last, so that a case fails
    // or passes by its own value.
    for (const auto& c : cases)
    {
        // A good light again, then the spoilt value.
        a->SetIntensity(1.0f);
        a->SetColor(ColorRGBAf(1, 1, 1, 1));
        a->SetRange(10.0f);
        a->GetComponent<Transform>().SetLocalPosition(Vector3f(1, 0, 0));
        a->TransformChanged();
        Frame();
        c.spoil(*a);
        // Created after the good frame and the spoiling, so it counts only messages from the two
        // frames that follow.
        LogCapture log;
        EXPECT_EQ(Frame(), quiet) << c.what << ": no command";
        // A second frame with the same bad value: the log count of 1 below shows the refusal is
        // not repeated each frame.
        EXPECT_EQ(Frame(), quiet) << c.what;
        EXPECT_EQ(log.Count(), 1u) << c.what << ": refused once";
        EXPECT_TRUE(log.Contains("has a value that is not a finite number")) << c.what;
        EXPECT_EQ(m_Manager->GetLightsInSolverCount(), 1u) << c.what;
        EXPECT_EQ(m_Manager->GetUpdateManager()->GetLightCount(), 1u) << c.what;
    }
    // Good values again: the light takes them.
    a->GetComponent<Transform>().SetLocalPosition(Vector3f(2, 0, 0));
    a->TransformChanged();
    // Recovery is an ordinary change: the good version kept in the solver is removed and the one
    // at x = 2 added, two requests.
    EXPECT_EQ(Frame(), quiet + 2);
}

TEST_F(GILights, TheFlatEnvironmentIsHandedOverOnceAndReplacedWhenItChanges)
{
    RenderSettings* render = Make<RenderSettings>();
    render->Reset();
    // Mode 3 leads to the flat branch, where the sky colour alone fills the cube.
    render->SetAmbientMode(3);
    render->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    render->SetAmbientIntensity(1.0f);
    SetManagerInContext(ManagerContext::kRenderSettings, render);
    Frame();
    int resolution = 0;
    const float* texels = m_Manager->GetUpdateManager()->GetEnvironment(&resolution);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(resolution, 8);
    const ColorRGBAf flat = GetScaledAmbientSkyColorLinear(*render);
    // At resolution 8 the buffer has 6 * 64 * 4 = 1536 floats, so these are red (1532) and blue
    // (1534) of the very last texel, which shows that the fill reaches the end of the sixth face.
    EXPECT_FLOAT_EQ(texels[6 * 64 * 4 - 4], flat.r);
    EXPECT_FLOAT_EQ(texels[6 * 64 * 4 - 2], flat.b);
    const Hash128 key = m_Manager->GetEnvironmentKey();
    const uint64_t quiet = Frame();
    EXPECT_EQ(m_Manager->GetEnvironmentKey(), key);

    render->SetAmbientMode(1);
    // 128 / 255 survives the rounding to bytes exactly, so the expected linear value can be
    // computed from 128 without a tolerance for quantisation.
    render->SetAmbientGroundColor(ColorRGBAf(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
    EXPECT_GT(Frame(), quiet);
    const float* trilight = m_Manager->GetUpdateManager()->GetEnvironment(&resolution);
    ASSERT_NE(trilight, nullptr);
    // Drawn into a new buffer, not over the one the worker may still read.
    EXPECT_NE(trilight, texels);
    // The ground face (3): (255, 128, 0) as bytes, gamma to linear.
    const float* ground = trilight + 3 * 64 * 4;
    EXPECT_FLOAT_EQ(ground[0], 1.0f);
    // The upper branch of the sRGB curve, about 0.216 for byte 128.
    EXPECT_NEAR(ground[1], std::pow((128.0f / 255.0f + 0.055f) / 1.055f, 2.4f), 1e-6f);
    EXPECT_FLOAT_EQ(ground[2], 0.0f);
    EXPECT_FLOAT_EQ(ground[3], 1.0f);

    // No ambient intensity: the environment leaves the solver.
    render->SetAmbientIntensity(0.0f);
    Frame();
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetEnvironment(&resolution), nullptr);
    // The zero key is how the manager reports that no environment is held.
    EXPECT_EQ(m_Manager->GetEnvironmentKey(), Hash128(0, 0));
}
TEST_F(GILights, ASkyboxModeWithoutASkyboxIsFlatAndAnotherLightingModeRemovesTheEnvironmentOnce)
{
    RenderSettings* render = Make<RenderSettings>();
    render->Reset();
    render->SetAmbientMode(0);
    // Without a material, both the key and the drawing fall back from skybox to flat, so the sky
    // colour is expected in the texels.
    render->SetSkyboxMaterial(nullptr);
    render->SetAmbientSkyColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    render->SetAmbientIntensity(1.0f);
    SetManagerInContext(ManagerContext::kRenderSettings, render);
    Frame();
    int resolution = 0;
    const float* texels = m_Manager->GetUpdateManager()->GetEnvironment(&resolution);
    ASSERT_NE(texels, nullptr);
    // Index 1 is the green of the first texel; 0.5 in gamma space is about 0.214 in linear.
    EXPECT_FLOAT_EQ(texels[1], GetScaledAmbientSkyColorLinear(*render).g);

    m_Settings->GetGISettings().m_EnvironmentLightingMode = 1;
    const uint64_t removal = Frame();
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetEnvironment(&resolution), nullptr);
    // The frame that removes the environment makes more requests than the next one, so the removal
    // is not sent again.
    EXPECT_LT(Frame(), removal) << "removed once, then left alone";
}
} // namespace GILightsTests
