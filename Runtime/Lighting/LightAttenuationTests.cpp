/*
 * Checks the falloff curves at and around their branch points, and the light matrix for each light
 * type. The matrix test reuses one record and one output matrix, so its steps depend on their
 * order.
 */
#include "Runtime/Lighting/LightAttenuation.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Lighting/SharedLightData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(LightAttenuation, NormalizedCurveAndItsFade)
{
    // Built from its bits so that it equals the curve's threshold exactly and takes the faded
    // branch.
    uint32_t start = 0x3F23D70Bu;
    float fadeStart;
    std::memcpy(&fadeStart, &start, 4);
    const struct
    {
        float x, expected;
    } cases[] = {
        {0.0f, 1.0f}, {0.5f, 1.0f / 13.5f}, {fadeStart, 1.0f / 17.000001f}, {0.82f, (1.0f / 21.5f) * 0.5f},
        {1.0f, 0.0f}, {1.5f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(LightAttenuateNormalized(c.x), c.expected, 2e-6f) << c.x;
    // Just below the fade start the plain curve holds.
    const float below = std::nextafter(fadeStart, 0.0f);
    EXPECT_FLOAT_EQ(LightAttenuateNormalized(below), 1.0f / (1.0f + 25.0f * below));
    EXPECT_FLOAT_EQ(LightAttenuateApprox(25.0f, 10.0f), 1.0f / (1.0f + 25.0f * 0.25f));
}

TEST(LightAttenuation, LightMatrixPerType)
{
    SharedLightData d;
    Matrix4x4f worldToLocal;
    worldToLocal.SetTranslate(Vector3f(-1, -2, -3)); // light at (1, 2, 3)
    d.UpdateMatrices(Matrix4x4f::identity, worldToLocal);
    d.m_Range = 4.0f;

    Matrix4x4f out = Matrix4x4f::identity;
    out.Get(0, 1) = 7.0f; // a marker that unchanged outputs keep
    d.m_Type = kLightDirectional;
    d.m_HasCookie = false;
    GetLightMatrix(d, out);
    EXPECT_EQ(out.Get(0, 1), 7.0f) << "no cookie: left as it was";
    d.m_HasCookie = true;
    d.m_CookieSize = 10.0f;
    GetLightMatrix(d, out);
    // With cookie size 10, x is 5 / 10 + 0.5 = 1, and the zero z scale flattens the depth of 6 to
    // 0.
    const Vector3f cookie = out.MultiplyPoint3(Vector3f(6, 7, 9)); // (5, 5, 6) in light space
    EXPECT_NEAR(cookie.x, 1.0f, 1e-6f);
    EXPECT_NEAR(cookie.y, 1.0f, 1e-6f);
    EXPECT_NEAR(cookie.z, 0.0f, 1e-6f);

    d.m_Type = kLightPoint;
    GetLightMatrix(d, out);
    const Vector3f point = out.MultiplyPoint3(Vector3f(1, 2, 7));
    EXPECT_NEAR(point.z, 1.0f, 1e-6f) << "range 4 maps to 1";

    d.m_Type = kLightSpot;
    d.m_SpotAngle = 90.0f;
    // The spot matrix reads the cotangent, which Precalc derives from the angle set just above.
    d.Precalc();
    GetLightMatrix(d, out);
    // Cotangent of 45 degrees is 1: w = 2 z / range.
    Vector4f spot;
    // The point is (2, 0, 4) in light space; dividing by range 4 gives x = 0.5, and w is 2 × 4 / 4
    // = 2.
    out.MultiplyVector4(Vector4f(3, 2, 7, 1), spot);
    EXPECT_NEAR(spot.x, 0.5f, 1e-6f);
    EXPECT_NEAR(spot.w, 2.0f, 1e-5f);

    // The spot matrix overwrote the marker, so it is set again before the area light case.
    out.Get(0, 1) = 7.0f;
    d.m_Type = kLightArea;
    GetLightMatrix(d, out);
    EXPECT_EQ(out.Get(0, 1), 7.0f);
}
