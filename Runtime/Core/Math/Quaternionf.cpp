/*
 * Interpolates and compares rotations through the four-component dot product; Slerp hands nearly
 * parallel inputs to QuaternionNlerp.
 */
#include "Runtime/Core/Math/Quaternionf.h"

#include <algorithm>

Quaternionf QuaternionNlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    // q and -q are the same rotation, so negating b on a negative dot product takes the shorter
    // arc.
    Quaternionf to = Dot(a, b) < 0.0f ? -b : b;
    Quaternionf r(a.x + (to.x - a.x) * t, a.y + (to.y - a.y) * t, a.z + (to.z - a.z) * t, a.w + (to.w - a.w) * t);
    return Normalize(r);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf to = b;
    if (d < 0.0f)
    {
        d = -d;
        to = -b;
    }
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float invSin = 1.0f / std::sin(angle);
        float wa = std::sin((1.0f - t) * angle);
        float wb = std::sin(t * angle);
        return (a * wa + to * wb) * invSin;
    }
    // Nearly parallel: the sine ratio loses precision, the linear blend does not.
    return QuaternionNlerp(a, to, t);
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    // fabs makes q and -q count as equal; the clamp keeps acos from returning NaN when rounding
    // lifts the dot product above 1.
    return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f));
}
