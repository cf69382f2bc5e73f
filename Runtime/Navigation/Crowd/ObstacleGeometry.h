#pragma once
// Cuts of moving obstacles (boxes and capsules of any orientation) by the
// horizontal slab an agent occupies, projected onto the ground; the hulls,
// pushed-out edges and penetration depths the crowd uses. A 2D point is
// (x, z). Pure functions; any thread.

struct ObstaclePoint2D
{
    float x, z;
};

// Room enough for the cut of a box: 8 corners plus 24 crossings.
constexpr int kMaxBoxSlicePoints = 32;

void CapsuleRadiusAndHalfLength(const float* size, float& radius, float& halfLength);
void CapsuleExtents(float* extents, const float* size, const float* axisX, const float* axisY);
void BoxExtents(float* extents, const float* halfExtents, const float* axisX, const float* axisY, const float* axisZ);
// 0 no cut, 1 a disc at p, 2 a segment p-q; radius of the cut in rho.
int SliceCapsule(ObstaclePoint2D& p, ObstaclePoint2D& q, float& rho, const float* centre, const float* size,
                 const float* axisY, float yMin, float yMax);
// Corners as ComputeBoxCorners gives them (8 x 3 floats); returns the count
// written to out (at most kMaxBoxSlicePoints); 0 unless cornerCount is 8.
int SliceBoxCorners(ObstaclePoint2D* out, const float* corners, int cornerCount, float yMin, float yMax);
// Clockwise hull into out (room for count points); returns its size.
int ConvexHull2D(ObstaclePoint2D* out, const ObstaclePoint2D* points, int count);
void OffsetEdge2D(ObstaclePoint2D& a, ObstaclePoint2D& b, float d);
// Hull of the box's cut and each edge i (hull[i] to hull[i+1]) pushed out by
// radius into edges[2i], edges[2i+1]; 0 when fewer than 3 hull points.
int ExpandedBoxHull(ObstaclePoint2D* edges, ObstaclePoint2D* hull, const float* corners, float yMin, float yMax,
                    float radius);
float SegmentPointDistanceSqr2D(const ObstaclePoint2D& a, const ObstaclePoint2D& b, const ObstaclePoint2D& c);
bool CirclePolygonPenetration2D(float& depth, const ObstaclePoint2D* hull, int count, const ObstaclePoint2D& c,
                                float radius);
bool CapsuleCirclePenetration(float& depth, const float* centre, const float* size, const float* axisY,
                              const float* agentPos, float agentRadius, float yMin, float yMax);
bool BoxCirclePenetration(float& depth, const float* corners, const float* agentPos, float agentRadius, float yMin,
                          float yMax);
bool LessByXThenZ(const ObstaclePoint2D& a, const ObstaclePoint2D& b);
