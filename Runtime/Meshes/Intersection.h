#pragma once
// Overlap tests and constructions shared by culling, shadows, lights,
// queries and scripts: boxes, spheres, rays, segments, triangles and plane
// sets (frustums), frustum and pyramid corners, polygon clipping and the
// clipped, extruded frustum hull that bounds shadow casters. Pure and
// thread-safe; only the hull construction allocates (its output array).
// IntersectAABBAABBInclusive lives with the box types.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

class Matrix4x4f;

// ---- Boxes, spheres and planes (true: overlap, or not excluded) ----

// Touching boxes do not overlap.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Touching boxes overlap.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// The overlap of two boxes; false (out untouched) when they are disjoint.
bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius);
// False when the box lies wholly behind one of the planes; true for count <= 0.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane* planes);
// Plane i only when bit i of the mask is set.
bool IntersectAABBPlaneBoundsMasked(const AABB& box, const Plane* planes, uint32_t mask);
bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);
// Planes in groups of four vectors (the normals' x, y, z, then the
// distances); the last group repeats the last plane. out holds count
// rounded up to 4 vectors. Returns that rounded count, 0 for count < 1.
int PackPlanes(const Plane* planes, int count, Vector4f* out);
bool IntersectAABBPackedPlanes(const AABB& box, const Vector4f* packedPlanes, int packedCount);
// sphere: centre in x, y, z, radius in w.
bool IntersectSpherePackedPlanes(const Vector4f& sphere, const Vector4f* packedPlanes, int packedCount);
// The smallest distance behind any plane the point is behind; 0 when none.
float DistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count);
bool IsBasisNotOrthogonal(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, float tolerance);
// A world-space sphere against a box in the matrix's local space; the
// transform kind's bit 1 says the scale is not uniform, 0 that there is none.
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& matrix, int transformKind,
                                    const Vector3f& center, float radius);

// ---- Rays, segments and triangles ----

// tNear is negative when the origin is inside.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear, float& tFar);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear);
// Where the ray leaves the box.
bool GetRayAABBExitPoint(Vector3f& out, const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box);
// t is written whenever the ray is not parallel; the result is t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& p0, const Vector3f& p1, const Vector3f& p2);
float CalculateTriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// ---- Frustums, pyramids and polygons ----

// Clip-space cube corners (-1,-1,-1), (1,-1,-1), (1,1,-1), (-1,1,-1), then
// the same at z = 1, through the matrix with the division by w.
void CalculateFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f outCorners[8]);
// The slice between the near and far fractions of the frustum's depth.
void InterpolateFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction,
                               Vector3f outCorners[8]);
// Returns the radius (also written to outRadius when given).
float CalculateFrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float* outRadius = nullptr);
// Four coplanar points give a non-finite result.
float CalculateSphereThroughFourPoints(const Vector3f points[4], Vector3f& outCenter);
// The apex (the matrix position) and the base corners at distance along Z.
void CalculatePyramidCorners(const Matrix4x4f& matrix, float distance, float ratio, Vector3f outCorners[5]);
// Sutherland-Hodgman. outVertices holds 2 x vertexCount points; the crossing
// points are appended to newPoints (room for vertexCount more), whose count
// the caller keeps across the polygons of one cut. True when any vertex
// remains.
bool ClipPolygonAgainstPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, int& outCount,
                             Vector3f* outVertices, int& newPointCount, Vector3f* newPoints);
// The screen box of polygons (a byte count each, vertices packed) clipped
// by the plane, grown into bounds; x and y are kept within [-1, 1]. At most
// 64 polygons are read.
void CalculateClippedPolygonsScreenBounds(const Vector3f* vertices, const uint8_t* polygonCounts, int polygonCount,
                                          const Plane& clipPlane, const Matrix4x4f& matrix, MinMaxAABB& bounds);
// The frustum's part inside the box, each point followed by where the ray
// against the direction leaves the box.
void ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                dynamic_array<Vector3f>& out);
