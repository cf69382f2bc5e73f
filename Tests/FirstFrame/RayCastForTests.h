#pragma once
// The small vector maths and the ray-box hit that the picture tests' CPU
// ray casters draw their reference scenes with, in double precision.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace ray_cast
{
constexpr double kPi = 3.14159265358979323846;

struct Vec
{
    double x = 0, y = 0, z = 0;
};
inline Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec operator*(Vec a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec operator*(Vec a, Vec b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec Normalized(Vec a)
{
    return a * (1.0 / std::sqrt(Dot(a, a)));
}
inline double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}
inline double Saturate(double v)
{
    return std::clamp(v, 0.0, 1.0);
}
inline uint8_t Byte(double v)
{
    return uint8_t(std::lround(Saturate(v) * 255.0));
}

// The forward axis of a transform turned by euler (x, y, 0) degrees: about
// x first, then about y.
inline Vec Forward(double xDegrees, double yDegrees)
{
    const double x = Radians(xDegrees), y = Radians(yDegrees);
    return {std::cos(x) * std::sin(y), -std::sin(x), std::cos(x) * std::cos(y)};
}

// The ray's entry into the box from lo to hi (t > minT), with the face's
// normal.
inline bool HitBox(Vec lo, Vec hi, Vec origin, Vec dir, double minT, double& t, Vec& normal)
{
    double enter = -std::numeric_limits<double>::infinity(), leave = std::numeric_limits<double>::infinity();
    Vec enterNormal;
    const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
    const double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(d[axis]) < 1e-12)
        {
            if (o[axis] < l[axis] || o[axis] > h[axis])
                return false;
            continue;
        }
        double t0 = (l[axis] - o[axis]) / d[axis], t1 = (h[axis] - o[axis]) / d[axis];
        double sign = -1.0;
        if (t0 > t1)
        {
            std::swap(t0, t1);
            sign = 1.0;
        }
        if (t0 > enter)
        {
            enter = t0;
            enterNormal = Vec{};
            (axis == 0 ? enterNormal.x : axis == 1 ? enterNormal.y : enterNormal.z) = sign;
        }
        leave = std::min(leave, t1);
    }
    if (enter > leave || enter <= minT)
        return false;
    t = enter;
    normal = enterNormal;
    return true;
}
} // namespace ray_cast
