/*
 * Computes how light fades with distance and the matrix from world space into a light's texture
 * space. Both curves start from 1 / (1 + 25x), but only the normalized one reaches zero at the
 * range. The matrix uses derived fields of the record, so they must be current.
 */
#include "Runtime/Lighting/LightAttenuation.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Lighting/SharedLightData.h"

namespace
{
// The float just above 0.64 (0x3F23D70B) and exactly 1 minus it (0x3EB851EA).
const float kFadeStart = 0.64000005f;
const float kFadeLength = 0.35999995f;
} // namespace

float LightAttenuateNormalized(float x)
{
    const float a = 1.0f / (1.0f + 25.0f * x);
    if (x < kFadeStart)
        return a;
    if (x > 1.0f)
        return 0.0f;
    // At x = 0.82 the fade is half done: 1 / 21.5 × 0.5, about 0.023.
    return a * (1.0f - (x - kFadeStart) / kFadeLength);
}

float LightAttenuateApprox(float squaredDistance, float range)
{
    return 1.0f / (1.0f + 25.0f * squaredDistance / (range * range));
}

void GetLightMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    Matrix4x4f scale;
    switch (light.m_Type)
    {
    case kLightSpot:
    {
        Matrix4x4f projection = Matrix4x4f::identity;
        // After scaling by the range, w = 2z / (cotangent × range), so dividing by w narrows the
        // cone to a fixed width.
        projection.Get(3, 2) = 2.0f / light.m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        const float s = 1.0f / light.m_Range;
        scale.SetScale(Vector3f(s, s, s));
        out = projection * scale * light.m_WorldToLocal;
        break;
    }
    case kLightDirectional:
    {
        if (!light.m_HasCookie)
            return;
        const float s = 1.0f / light.m_CookieSize;
        scale.SetScale(Vector3f(s, s, 0.0f));
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        out = translate * scale * light.m_WorldToLocal;
        break;
    }
    case kLightPoint:
    {
        const float s = 1.0f / light.m_Range;
        scale.SetScale(Vector3f(s, s, s));
        out = scale * light.m_WorldToLocal;
        break;
    }
    default:
        break;
    }
}
