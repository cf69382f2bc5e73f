/*
 * Runs UpdateBuiltinTimeParameters against a stub device and reads the written vectors back from
 * it. The fixture makes the stub the main device and installs QueryTime, which returns gTime; a
 * test that needs other times changes gTime before the update. The colour-space test wraps each
 * update in a ScopedActiveColorSpace.
 */
#include "Runtime/Shaders/BuiltinTimeParameters.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
BuiltinTimeValues gTime;
BuiltinTimeValues QueryTime()
{
    return gTime;
}

class BuiltinTimeParametersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetBuiltinTimeQuery(&QueryTime);
        // gTime outlives a single test, so it is reset here or the deltas of an earlier test would
        // leak in.
        gTime = BuiltinTimeValues();
    }
    // The query pointer is shared by the whole process and must not stay set after the fixture.
    void TearDown() override { SetBuiltinTimeQuery(nullptr); }
    const Vector4f& Vector(BuiltinShaderVectorParam param) const
    {
        return m_Device.GetBuiltinParamValues().GetVectorParam(param);
    }
    // With the default tolerance of 0 the components must match exactly.
    void ExpectVector(BuiltinShaderVectorParam param, const Vector4f& expected, float tolerance = 0.0f) const
    {
        const Vector4f& actual = Vector(param);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[c], expected[c], tolerance) << "vector " << int(param) << " component " << c;
    }

    GfxDeviceStub m_Device;
    // Declared after m_Device because it is built from it; members are destroyed in reverse, so it
    // also goes first.
    ScopedMainGfxDevice m_Main{m_Device};
};
} // namespace

TEST_F(BuiltinTimeParametersTest, TimeZeroAndForty)
{
    // Zero is an explicit time; only a negative one asks for the level time.
    UpdateBuiltinTimeParameters(0.0f);
    ExpectVector(kShaderVecTime, Vector4f(0, 0, 0, 0));
    ExpectVector(kShaderVecSinTime, Vector4f(0, 0, 0, 0));
    ExpectVector(kShaderVecCosTime, Vector4f(1, 1, 1, 1));
    ExpectVector(kShaderVecPiTime, Vector4f(0, 0, 0, 0));

    UpdateBuiltinTimeParameters(40.0f);
    ExpectVector(kShaderVecTime, Vector4f(2, 40, 80, 120));
    ExpectVector(kShaderVecSinTime, Vector4f(std::sin(5.0f), std::sin(10.0f), std::sin(20.0f), std::sin(40.0f)));
    // 40 holds 12 whole multiples of pi, which leaves about 2.3009.
    EXPECT_NEAR(Vector(kShaderVecPiTime).x, 40.0f - 12.0f * 3.1415927f, 1e-5f);
    EXPECT_NEAR(Vector(kShaderVecPiTime).x, 2.3009f, 1e-4f);
    EXPECT_EQ(Vector(kShaderVecPiTime).w, std::fmod(160.0f, 3.1415927f));
}

TEST_F(BuiltinTimeParametersTest, NowReadsTheLevelTimeAndDeltasAreClamped)
{
    struct Case
    {
        float delta, smooth;
        Vector4f expected;
    };
    // A delta of 0 is raised to 0.005, whose inverse is 200; a delta of 1 is cut to 0.2, whose
    // inverse is 5.
    const Case cases[] = {
        {0.0f, 0.0f, Vector4f(0.005f, 0.005f, 200, 200)},
        {1.0f, 0.1f, Vector4f(0.2f, 0.1f, 5, 10)},
        {0.02f, 0.5f, Vector4f(0.02f, 0.2f, 50, 5)},
    };
    for (const Case& c : cases)
    {
        gTime.timeSinceLevelLoad = 40.0;
        gTime.deltaTime = c.delta;
        gTime.smoothDeltaTime = c.smooth;
        UpdateBuiltinTimeParameters(-1.0f);
        ExpectVector(kShaderVecDeltaTime, c.expected, 1e-4f);
        EXPECT_EQ(Vector(kShaderVecTime).y, 40.0f);
    }
}

TEST_F(BuiltinTimeParametersTest, ColourSpaceConstantsInBothSpaces)
{
    {
        // Each scope ends in its own block, since its destructor clears the functions that the
        // other one sets.
        ScopedActiveColorSpace gamma(kGammaColorSpace);
        UpdateBuiltinTimeParameters(0.0f);
        ExpectVector(kShaderVecColorSpaceGrey, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
        ExpectVector(kShaderVecColorSpaceDouble, Vector4f(2, 2, 2, 2));
        ExpectVector(kShaderVecColorSpaceLuminance, Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
        const float s = LinearToGammaValue(0.04f);
        EXPECT_NEAR(s, 0.2209f, 1e-4f);
        ExpectVector(kShaderVecColorSpaceDielectricSpec, Vector4f(s, s, s, 1.0f - s));
    }
    {
        ScopedActiveColorSpace linear(kLinearColorSpace);
        UpdateBuiltinTimeParameters(0.0f);
        // The sRGB decoding of 0.5 written out: (0.5 + 0.055) / 1.055, raised to 2.4.
        const float grey = std::pow(0.555f / 1.055f, 2.4f);
        EXPECT_NEAR(grey, 0.2140f, 1e-4f);
        ExpectVector(kShaderVecColorSpaceGrey, Vector4f(grey, grey, grey, 0.5f), 1e-6f);
        // This is 2 raised to 2.2; the formula used for grey would give about 4.95.
        EXPECT_NEAR(Vector(kShaderVecColorSpaceDouble).x, 4.5948f, 1e-4f);
        EXPECT_EQ(Vector(kShaderVecColorSpaceDouble).w, 2.0f);
        EXPECT_EQ(Vector(kShaderVecColorSpaceLuminance).w, 1.0f);
        EXPECT_FLOAT_EQ(Vector(kShaderVecColorSpaceLuminance).y, GammaToLinearValue(0.707f));
        EXPECT_NEAR(Vector(kShaderVecColorSpaceDielectricSpec).x, 0.04f, 1e-6f);
        EXPECT_NEAR(Vector(kShaderVecColorSpaceDielectricSpec).w, 0.96f, 1e-6f);
    }
}
