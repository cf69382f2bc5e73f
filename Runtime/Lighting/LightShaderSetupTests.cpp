#include "Runtime/Lighting/LightShaderSetup.h"

#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightForTests.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class LightShaderSetupTest : public LightTestBase
{
};

Vector4f Vector(const char* prefix, int i)
{
    return GetBuiltinVectorByName((std::string(prefix) + std::to_string(i)).c_str());
}
} // namespace

TEST_F(LightShaderSetupTest, NoLightsWritesEightBlackLightsAndClearsTheKeywords)
{
    ShaderPassContext context(kMemTempAlloc);
    for (int k = 0; k <= 4; ++k)
        context.keywords.Enable(k);
    SetupVertexLightParams(0, nullptr, context);
    for (int i = 0; i < 8; ++i)
    {
        const Vector4f c = Vector("quelt_LightColor", i);
        const Vector4f p = Vector("quelt_LightPosition", i);
        EXPECT_EQ(c.x + c.y + c.z + c.w, 0.0f) << i;
        EXPECT_EQ(p.z, 1.0f) << i;
        EXPECT_EQ(p.w, 0.0f) << i;
    }
    const Vector4f params = GetBuiltinVectorByName("quelt_VertexLightParams");
    EXPECT_EQ(params.x, 0.0f);
    EXPECT_EQ(params.z, 1.0f);
    for (int k = 0; k <= 4; ++k)
        EXPECT_FALSE(context.keywords.IsEnabled(k)) << k;
}

TEST_F(LightShaderSetupTest, SpotPointAndDirectionalVertexLights)
{
    Light* spot = MakeLight(kLightSpot, Vector3f(1, 2, 3));
    spot->SetSpotAngle(60.0f);
    Light* point = MakeLight(kLightPoint, Vector3f(4, 0, 0));
    Light* sun = MakeLight(kLightDirectional);
    const Light* lights[] = {point, nullptr, sun, spot};
    Device().SetViewMatrix(Matrix4x4f::identity);
    ShaderPassContext context(kMemTempAlloc);
    SetupVertexLightsFromLights(lights, 4, context);
    EXPECT_EQ(GetBuiltinVectorByName("quelt_VertexLightParams").x, 3.0f) << "the null one is skipped";
    EXPECT_EQ(Vector("quelt_LightPosition", 0).x, 4.0f);
    EXPECT_EQ(Vector("quelt_LightPosition", 0).w, 1.0f);
    EXPECT_EQ(Vector("quelt_LightPosition", 1).z, -1.0f) << "the sun's negated forward axis";
    EXPECT_EQ(Vector("quelt_LightPosition", 1).w, 0.0f);
    const Vector4f pointAtten = Vector("quelt_LightAtten", 0);
    EXPECT_EQ(pointAtten.x, -1.0f);
    EXPECT_FLOAT_EQ(pointAtten.z, 0.25f);
    EXPECT_FLOAT_EQ(pointAtten.w, 100.0f);
    const Vector4f spotAtten = Vector("quelt_LightAtten", 2);
    const float a = 60.0f * 3.1415927f / 180.0f;
    EXPECT_FLOAT_EQ(spotAtten.x, std::cos(a / 2));
    EXPECT_FLOAT_EQ(spotAtten.y, 1.0f / (std::cos(a / 4) - std::cos(a / 2)));
    EXPECT_EQ(Vector("quelt_SpotDirection", 2).z, -1.0f);
    EXPECT_TRUE(context.keywords.IsEnabled(0)) << "SPOT";
    EXPECT_FALSE(context.keywords.IsEnabled(3));

    const Light* pointOnly[] = {point};
    SetupVertexLightsFromLights(pointOnly, 1, context);
    EXPECT_FALSE(context.keywords.IsEnabled(0));
    EXPECT_TRUE(context.keywords.IsEnabled(3)) << "POINT";
}

TEST_F(LightShaderSetupTest, LightTypeKeywords)
{
    const struct
    {
        int type;
        bool cookie;
        int keyword; // -1 none
    } cases[] = {{kLightSpot, false, 0}, {kLightSpot, true, 0},  {kLightDirectional, false, 1},
                 {kLightDirectional, true, 2}, {kLightPoint, false, 3}, {kLightPoint, true, 4},
                 {kLightArea, false, -1}};
    for (const auto& c : cases)
    {
        SharedLightData d;
        d.m_Type = c.type;
        d.m_HasCookie = c.cookie;
        ShaderPassContext context(kMemTempAlloc);
        context.keywords.Enable(1);
        SetLightTypeKeywords(d, context);
        for (int k = 0; k <= 4; ++k)
            EXPECT_EQ(context.keywords.IsEnabled(k), k == c.keyword) << c.type << " " << c.cookie << " " << k;
    }
}
