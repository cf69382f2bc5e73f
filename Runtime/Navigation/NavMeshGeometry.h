#pragma once
// Small pure functions on points (3 floats, y up), segments, triangles and
// convex polygons shared by the navigation mesh code. "2D" means the x-z
// plane.

void ClosestPointOnTriangle(float* closest, const float* p, const float* a, const float* b, const float* c);
bool ClosestHeightOnTriangle(const float* p, const float* a, const float* b, const float* c, float& height);
bool PointInConvexPolygon2D(const float* p, const float* verts, int count);
void ComputeBoxCorners(float* corners, const float* centre, const float* extents, const float* axisX,
                       const float* axisY, const float* axisZ);
bool IntersectSegmentPolygon2D(const float* p0, const float* p1, const float* verts, int count, float& tmin,
                               float& tmax, int& segMin, int& segMax);
float DistancePointSegmentSqr(const float* p, const float* a, const float* b, float& t);
bool DistancePointPolygonEdgesSqr(const float* p, const float* verts, int count, float* distances, float* params);
bool OverlapPolygons2D(const float* polyA, int countA, const float* polyB, int countB);

// A convex polygon of at most six vertices with its edge normals and its own
// extent along each, for many overlap tests: OverlapOutlines2D (a, b) gives
// what OverlapPolygons2D gives for a's and b's vertices, projecting only the
// other polygon.
struct PolygonOutline2D
{
    int count = 0;
    float verts[6 * 3];
    float normal[6][2];
    float ownMin[6], ownMax[6];
    // The vertices are in verts; count of them.
    void Prepare(int vertexCount);
};
bool OverlapOutlines2D(const PolygonOutline2D& a, const PolygonOutline2D& b);

// Small vector helpers.
inline void NavVecCopy(float* d, const float* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}
inline void NavVecSet(float* d, float x, float y, float z)
{
    d[0] = x;
    d[1] = y;
    d[2] = z;
}
inline void NavVecLerp(float* d, const float* a, const float* b, float t)
{
    d[0] = a[0] + (b[0] - a[0]) * t;
    d[1] = a[1] + (b[1] - a[1]) * t;
    d[2] = a[2] + (b[2] - a[2]) * t;
}
inline float NavVecDistSqr(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz;
}
inline float NavVecDist(const float* a, const float* b)
{
    return __builtin_sqrtf(NavVecDistSqr(a, b));
}
inline float NavVecDist2DSqr(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return dx * dx + dz * dz;
}
inline bool NavVecEqual(const float* a, const float* b)
{
    return NavVecDistSqr(a, b) < (1.0f / 16384.0f) * (1.0f / 16384.0f);
}

// Inline: the path search's heuristic runs it for every edge it measures.
inline float DistancePointSegmentSqr2D(const float* p, const float* a, const float* b, float& t)
{
    const float pqx = b[0] - a[0], pqz = b[2] - a[2];
    float dx = p[0] - a[0], dz = p[2] - a[2];
    const float d = pqx * pqx + pqz * pqz;
    t = 0.0f;
    if (d == 0.0f)
        return dx * dx + dz * dz;
    t = (pqx * dx + pqz * dz) / d;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    dx = a[0] + t * pqx - p[0];
    dz = a[2] + t * pqz - p[2];
    return dx * dx + dz * dz;
}
