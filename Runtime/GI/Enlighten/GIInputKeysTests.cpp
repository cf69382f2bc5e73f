// The GI input keys, the scaled ambient colours and the light descriptions.

#include "Runtime/GI/Enlighten/GIInputKeys.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace GIInputKeysTests
{
// The negative cases show the cut toward zero: -0.0006 becomes -0.1 and gives 0.
TEST(GIInputKeys, FloatsEnterKeysInThousandths)
{
    const struct
    {
        float value;
        int32_t quantised;
    } cases[] = {{0.0f, 0},
                 {0.0004f, 0},
                 {0.0006f, 1},
                 {1.2344f, 1234},
                 {-0.0006f, 0},
                 {-0.002f, -1},
                 // Past the 32-bit range and not a number: held at its ends.
                 {3.0e6f, INT32_MAX},
                 {-3.0e6f, INT32_MIN},
                 {std::nanf(""), INT32_MIN},
                 {INFINITY, INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(QuantiseForKey(c.value), c.quantised) << c.value;
    // 0.1 and 0.1002 become 100.5 and 100.7, both cut to 100; 0.102 becomes 102.5 and gives 102,
    // so the key changes.
    EXPECT_EQ(ComputeDirectionKey(Vector3f(0.1f, 0.2f, 0.3f)), ComputeDirectionKey(Vector3f(0.1002f, 0.2f, 0.3f)));
    EXPECT_NE(ComputeDirectionKey(Vector3f(0.1f, 0.2f, 0.3f)), ComputeDirectionKey(Vector3f(0.102f, 0.2f, 0.3f)));
}

class GIInputKeysObjects : public ShaderAssetTest
{
protected:
    RenderSettings* MakeSettings(int mode, const ColorRGBAf& sky, float intensity)
    {
        RenderSettings* settings = Make<RenderSettings>();
        // Reset comes before the setters; run after them, it could undo the values under test.
        settings->Reset();
        settings->SetAmbientMode(mode);
        settings->SetAmbientSkyColor(sky);
        settings->SetAmbientIntensity(intensity);
        return settings;
    }
    // Writes straight into the saved properties, the place ComputeMaterialKey reads from.
    Quelt::Material* MaterialWith(std::initializer_list<std::pair<const char*, float>> floats)
    {
        Quelt::Material* material = MakeMaterial(nullptr);
        for (const auto& [name, value] : floats)
            material->GetSavedProperties().m_Floats[ShaderLang::FastPropertyName(name)] = value;
        return material;
    }
};

TEST_F(GIInputKeysObjects, AMaterialKeyFollowsItsValuesNotTheirOrderNorItsTextures)
{
    // The same two floats go in in opposite order, so equal keys show that insertion order has no
    // effect.
    Quelt::Material* a = MaterialWith({{"_GIKeyFirst", 1.0f}, {"_GIKeySecond", 2.0f}});
    Quelt::Material* b = MaterialWith({{"_GIKeySecond", 2.0f}, {"_GIKeyFirst", 1.0f}});
    EXPECT_EQ(ComputeMaterialKey(a), ComputeMaterialKey(b));
    EXPECT_EQ(ComputeMaterialKey(nullptr), Hash128(0, 0));
    const Hash128 before = ComputeMaterialKey(a);
    // The reference is used again further down, which holds as long as nothing else is inserted
    // into this map meanwhile.
    QueltTexEnv& texture = a->GetSavedProperties().m_TexEnvs[ShaderLang::FastPropertyName("_GIKeyTex")];
    const Hash128 withTexture = ComputeMaterialKey(a);
    EXPECT_NE(withTexture, before);
    texture.m_Texture.SetInstanceID(12345);
    EXPECT_EQ(ComputeMaterialKey(a), withTexture) << "the texture itself is not part of the key";
    texture.m_Scale = Vector2f(2.0f, 1.0f);
    EXPECT_NE(ComputeMaterialKey(a), withTexture);
    // Compared with the key of the other material, which is valid because both keys were equal
    // before this change.
    b->GetSavedProperties().m_Floats[ShaderLang::FastPropertyName("_GIKeyFirst")] = 1.5f;
    EXPECT_NE(ComputeMaterialKey(b), before);
}

// Mode 3 is neither skybox nor trilight, so it takes the flat branch. Black makes the flat key
// zero, yet the environment key still differs from zero; only the missing intensity makes that
// zero too.
TEST_F(GIInputKeysObjects, AFlatBlackAmbientStillHasAnEnvironmentButNoIntensityHasNone)
{
    RenderSettings* black = MakeSettings(3, ColorRGBAf(0, 0, 0, 1), 1.0f);
    EXPECT_EQ(ComputeFlatAmbientKey(*black), Hash128(0, 0));
    EXPECT_NE(ComputeEnvironmentKey(*black), Hash128(0, 0));
    RenderSettings* off = MakeSettings(3, ColorRGBAf(1, 1, 1, 1), 0.0f);
    EXPECT_EQ(ComputeEnvironmentKey(*off), Hash128(0, 0));

    RenderSettings* trilight = MakeSettings(1, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 1.0f);
    const Hash128 key = ComputeEnvironmentKey(*trilight);
    // The sky colour stays as it was, so the changed key has to come from the equator colour
    // alone.
    trilight->SetAmbientEquatorColor(ColorRGBAf(0.1f, 0.7f, 0.2f, 1));
    EXPECT_NE(ComputeEnvironmentKey(*trilight), key);
    EXPECT_FLOAT_EQ(GetScaledAmbientEquatorColor(*trilight).g, 0.7f);
    trilight->SetAmbientIntensity(2.0f);
    // 0.7 * 2 = 1.4: the getter does not clamp, clamping happens only when the trilight faces are
    // turned into bytes.
    EXPECT_FLOAT_EQ(GetScaledAmbientEquatorColor(*trilight).g, 1.4f);
}

TEST_F(GIInputKeysObjects, LightsDescribeThemselvesAsTheSolversCommandsTakeThem)
{
    Light* spot = Make<Light>();
    spot->Reset();
    spot->SetType(kLightSpot);
    spot->SetSpotAngle(90.0f);
    spot->SetColor(ColorRGBAf(1, 1, 1, 1));
    spot->SetIntensity(1.0f);
    spot->SetBounceIntensity(1.0f);
    spot->SetRange(7.0f);
    GILightDescription description;
    ASSERT_TRUE(DescribeLight(*spot, description));
    EXPECT_EQ(description.kind, 0);
    // The full angle in radians: 90 / 360 * 2 pi, a quarter turn.
    EXPECT_NEAR(description.spotAngle, 1.5707963f, 1e-6f);
    // 2 atan(0.71875 tan(45 degrees)) = 2 atan(0.71875), about 1.2464.
    EXPECT_NEAR(description.cone, 2.0f * std::atan(0.71875f), 1e-6f);
    EXPECT_NEAR(description.cone, 1.2464f, 1e-4f);
    EXPECT_FLOAT_EQ(description.range, 7.0f);
    ASSERT_NE(description.falloff, nullptr);
    EXPECT_EQ(description.falloff->leading, 0);
    // Repeats the inputs of GetLightFalloffTable, so a change to that list has to be made here as
    // well.
    const float t[13] = {1.0f,       1.0f,  0.6813852f, 0.5345225f, 0.4432026f, 0.3779645f, 0.3273268f,
                         0.2857143f, 0.25f, 0.2182179f, 0.1889822f, 0.1611646f, 0.1336306f};
    for (int i = 0; i < 13; ++i)
        EXPECT_FLOAT_EQ(description.falloff->values[i], LightAttenuateNormalized(t[i] * t[i])) << i;
    EXPECT_FALSE(description.flags[0]);
    EXPECT_TRUE(description.flags[1]);

    const Hash128 key = ComputeLightKey(*spot);
    spot->SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_NE(ComputeLightKey(*spot), key);
    spot->SetBounceIntensity(0.0f);
    EXPECT_FALSE(DescribeLight(*spot, description)) << "a light without bounce adds nothing";
    // Bounce is restored first, so that the refusal which follows comes from the area type and not
    // from the missing bounce.
    spot->SetBounceIntensity(1.0f);
    spot->SetType(kLightArea);
    EXPECT_FALSE(DescribeLight(*spot, description));
    spot->SetType(kLightDirectional);
    // The description still holds the spot's falloff pointer from before; the checks below prove
    // that it is overwritten with null rather than left in place.
    ASSERT_TRUE(DescribeLight(*spot, description));
    EXPECT_EQ(description.kind, 2);
    EXPECT_EQ(description.falloff, nullptr);
    EXPECT_TRUE(description.flags[0]);
}
} // namespace GIInputKeysTests
