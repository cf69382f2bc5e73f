/*
 * Projects the triangle onto two axes by dropping the one where its normal is largest, then takes
 * weights as ratios of signed doubled areas, so either winding gives the same weights.
 */
#include "Runtime/Lighting/TriangleBarycentric.h"

#include <cmath>

namespace
{
struct Point2
{
    float u, v;
};

float DoubleArea(const Point2& a, const Point2& b, const Point2& c)
{
    return (b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v);
}
} // namespace

Vector3f CalculateTriangleBarycentric(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p)
{
    const Vector3f e1(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), e2(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
    const Vector3f n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int u = 0, v = 1; // the kept coordinates, in their natural order
    if (ax >= ay && ax >= az)
    {
        u = 1;
        v = 2;
    }
    else if (ay >= az)
    {
        u = 0;
        v = 2;
    }
    const Point2 q0{p0[u], p0[v]}, q1{p1[u], p1[v]}, q2{p2[u], p2[v]}, q{p[u], p[v]};
    const float area = DoubleArea(q0, q1, q2);
    if (area == 0.0f || !std::isfinite(area))
        return Vector3f(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    // With corners (0,0), (4,0), (0,4) and point (1,1), area is 16, w0 is 8 / 16 = 0.5 and w1 is 4
    // / 16 = 0.25, which leaves 0.25 for the last.
    const float w0 = DoubleArea(q, q1, q2) / area;
    const float w1 = DoubleArea(q0, q, q2) / area;
    return Vector3f(w0, w1, 1.0f - w0 - w1);
}
