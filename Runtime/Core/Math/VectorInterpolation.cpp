/*
 * Builds perpendicular unit vectors, normalises with scaling, and steps or turns vectors towards a
 * target. RotateTowards and SlerpVector3 split a vector into direction and length, rotate the
 * direction through RotateAboutAxis, then multiply an independently computed length back in. Both
 * need an axis from a cross product, so parallel, opposite and near-zero inputs branch off before
 * that product is divided by its length.
 */
#include "Runtime/Core/Math/VectorInterpolation.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/Matrix3x3f.h"

#include <algorithm>
#include <cmath>

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    const float aLength = Magnitude(a);
    a = aLength > 0.00001f ? a / aLength : Vector3f(1.0f, 0.0f, 0.0f);

    // Removes the part of b along a, which is correct only because a already has unit length.
    // After a = (2, 0, 0) becomes (1, 0, 0), b = (1, 1, 0) loses 1 along it and leaves (0, 1, 0).
    b = b - a * Dot(a, b);
    const float bLength = Magnitude(b);
    b = bLength >= 0.00001f ? b / bLength : AnyPerpendicularVector(a);
}

void OrthoNormalize(Vector3f& a, Vector3f& b, Vector3f& c)
{
    const float aLength = Magnitude(a);
    a = aLength > 0.00001f ? a / aLength : Vector3f(1.0f, 0.0f, 0.0f);

    b = b - a * Dot(a, b);
    const float bLength = Magnitude(b);
    b = bLength > 0.00001f ? b / bLength : AnyPerpendicularVector(a);

    // Both projections are taken of the incoming c.
    const float ac = Dot(a, c);
    const float bc = Dot(b, c);
    // c keeps the side it came from, so the three vectors may form a left-handed set; only the
    // fallback fixes the side.
    c = c - a * ac - b * bc;
    const float cLength = Magnitude(c);
    // The cross product needs no scaling, since a and b are now perpendicular unit vectors.
    c = cLength > 0.00001f ? c / cLength : Cross(a, b);
}

Vector3f AnyPerpendicularVector(const Vector3f& n)
{
    // The threshold squares to about 0.5, so for a unit n the branch taken has a sum of squares of
    // at least about a half under the root. Neither division can come near zero: (0, 0, 1) gives
    // (0, -1, 0) here, while (1, 0, 0) takes the other path and gives (0, 1, 0).
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f NormalizeScaledByMaxComponent(const Vector3f& v, float& invLength, float& maxComponent)
{
    Vector3f c = v;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(c[i]) <= 0.00001f)
            c[i] = 0.0f;

    // Largest magnitude; ties go to the earlier component.
    int largest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(c[i]) > std::fabs(c[largest]))
            largest = i;
    const float m = std::fabs(c[largest]);
    // maxComponent is 1 here so that NormalizeWithInverseLength divides 0 by 1 and reports 0.
    if (m == 0.0f)
    {
        invLength = 0.0f;
        maxComponent = 1.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // The other two components in index order.
    const int i1 = largest == 0 ? 1 : 0;
    const int i2 = largest == 2 ? 1 : 2;
    const float a = c[i1] / m;
    const float b = c[i2] / m;
    // This belongs to the scaled vector, not to v; the 1 is the largest component divided by
    // itself. Both ratios lie in [-1, 1], so the sum stays between 1 and 3. For (-2, 2, 1), m is
    // 2, the ratios are 1 and 0.5, and the result is 1 / 1.5.
    invLength = 1.0f / std::sqrt(1.0f + a * a + b * b);
    maxComponent = m;

    Vector3f r;
    // m is a magnitude, so the sign of the largest component is put back here; the two ratios kept
    // theirs.
    r[largest] = c[largest] < 0.0f ? -invLength : invLength;
    r[i1] = a * invLength;
    r[i2] = b * invLength;
    return r;
}

Vector3f NormalizeWithInverseLength(const Vector3f& v, float& invOriginalLength)
{
    float invLength, maxComponent;
    const Vector3f r = NormalizeScaledByMaxComponent(v, invLength, maxComponent);
    // Undoes the scaling: (3, 4, 0) gives 0.8 and 4, hence 0.2.
    invOriginalLength = invLength / maxComponent;
    return r;
}

float MoveTowardsValue(float current, float target, float maxDelta)
{
    // Capping the step at the remaining distance prevents overshoot: from 10 to 0 by 3 gives 7, by
    // 30 gives 0. A negative maxDelta moves away from the target.
    const float d = target - current;
    if (d > 0.0f)
        return current + std::min(maxDelta, d);
    return current - std::min(maxDelta, -d);
}

Vector3f MoveTowardsPoint(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    const Vector3f d = target - current;
    // A target within reach is returned itself, so arrival is exact rather than subject to
    // rounding.
    if (SqrMagnitude(d) > maxDistance * maxDistance)
    {
        const float length = Magnitude(d);
        if (length > 0.00001f)
            return current + d / length * maxDistance;
        return current;
    }
    return target;
}

namespace
{
// The axis must have unit length; the callers pass either a normalised cross product or
// AnyPerpendicularVector.
Vector3f RotateAboutAxis(const Vector3f& v, const Vector3f& axis, float angle)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    return m.MultiplyVector3(v);
}
} // namespace

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitude)
{
    const float currentLength = Magnitude(current);
    const float targetLength = Magnitude(target);
    if (currentLength > 0.00001f && targetLength > 0.00001f)
    {
        const Vector3f u = current / currentLength;
        const Vector3f v = target / targetLength;
        const float d = Dot(u, v);
        // Nearly parallel directions have a cross product too short to give an axis, so the vector
        // moves in a straight line and maxMagnitude limits the distance.
        if (d > 0.99999f)
            return MoveTowardsPoint(current, target, maxMagnitude);

        Vector3f rotated;
        if (d < -0.99999f)
        {
            rotated = RotateAboutAxis(u, AnyPerpendicularVector(u), maxRadians);
        }
        else
        {
            const float angle = std::acos(d);
            const Vector3f axis = Cross(u, v);
            // Taking the smaller angle stops the turn at the target direction.
            rotated = RotateAboutAxis(u, axis / Magnitude(axis), std::min(angle, maxRadians));
        }
        return rotated * MoveTowardsValue(currentLength, targetLength, maxMagnitude);
    }
    return MoveTowardsPoint(current, target, maxMagnitude);
}

Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t)
{
    const float aLength = Magnitude(a);
    const float bLength = Magnitude(b);
    if (aLength < 0.00001f || bLength < 0.00001f)
        return a * (1.0f - t) + b * t;

    // a and b are not normalised here, so the product of their lengths is divided out to leave the
    // cosine.
    const float d = Dot(a, b) / (aLength * bLength);
    if (d > 0.99999f)
        return a * (1.0f - t) + b * t;

    const float length = (1.0f - t) * aLength + t * bLength;
    const Vector3f u = a / aLength;
    Vector3f rotated;
    if (d < -0.99999f)
    {
        // Opposite vectors define no plane, so the half turn goes about an arbitrary perpendicular
        // axis.
        rotated = RotateAboutAxis(u, AnyPerpendicularVector(u), t * kPI);
    }
    else
    {
        const Vector3f axis = Cross(a, b);
        rotated = RotateAboutAxis(u, axis / Magnitude(axis), std::acos(d) * t);
    }
    return rotated * length;
}

float SmoothStepInterpolate(float from, float to, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    // This is 3t² - 2t³: 0.25 gives 0.1875 - 0.03125 = 0.15625, and 0 and 1 map to themselves.
    const float s = t * 3.0f * t - t * 2.0f * t * t;
    return (1.0f - s) * from + s * to;
}
