#pragma once
// Carving one tile: the working data made from a baked tile blob (a view,
// the detail surface with per-polygon triangle trees, the editable polygon
// mesh with its welders), the obstacles' footprints, the cutting of
// polygons and the assembly of the rebuilt blob. Everything is tile-local
// (world minus the tile centre) and lives for one job; any thread.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"

#include <cstdint>
#include <vector>

// The shape of one carving obstacle, as the obstacle fills it.
struct CarveShape
{
    int32_t kind; // 0 capsule, 1 box; anything else carves nothing
    Vector3f center;
    Vector3f extents;
    Vector3f axisX, axisY, axisZ;
    Vector3f boundsMin, boundsMax;
};

// x, then z, then y of the centre; on equal centres the larger shape first.
bool CarveShapeLess(const CarveShape& a, const CarveShape& b);

struct CarvePlane
{
    Vector3f normal;
    float d; // inside: normal . p + d <= 0
};

struct CarvePoint2D
{
    float x, z;
};

// (b.z - a.z)(c.x - a.x) - (c.z - a.z)(b.x - a.x); convex corners are positive.
float CarveTurn(const Vector3f& a, const Vector3f& b, const Vector3f& c);

struct CarveTileView
{
    const NavMeshTileHeader* header = nullptr;
    const float* verts = nullptr;
    const NavMeshPoly* polys = nullptr;
    const NavMeshDetailMesh* detailMeshes = nullptr;
    const float* detailVerts = nullptr;
    const uint16_t* detailTris = nullptr;
    const NavMeshBVNode* bvNodes = nullptr;
    // False (view cleared) unless the blob is a whole, valid tile of this
    // format.
    bool Init(const unsigned char* data, int size);
};

struct DetailTriangleBVNode
{
    float bmin[3];
    float bmax[3];
    int32_t i; // leaf: triangle number; inner: minus its descendant count
};

struct CarvePolyRecord
{
    int32_t vertBase, vertCount, triBase, triCount, nodeBase, nodeCount;
};

class CarveDetailSource;

struct CarveTriangleCallback
{
    virtual ~CarveTriangleCallback() = default;
    virtual void Process(const CarveDetailSource& source, const CarvePolyRecord& poly, const int* triangles,
                         int count) = 0;
};

class CarveDetailSource
{
public:
    void Build(const CarveTileView& view, const Vector3f& tileCentre);
    void QueryTriangles(const CarvePolyRecord& poly, const Vector3f& bmin, const Vector3f& bmax,
                        CarveTriangleCallback& callback) const;
    float GetHeight(int polygon, const Vector3f& point) const;
    // The three tile-local corners of a triangle of the triangles array.
    void TriangleVertices(const CarvePolyRecord& poly, int triangle, Vector3f* out) const;

    std::vector<Vector3f> vertices;
    std::vector<uint16_t> triangles; // four per triangle
    std::vector<CarvePolyRecord> records;
    std::vector<DetailTriangleBVNode> nodes;
};

// Grid-hash welding over an appended vertex array; the bucket count and hash
// tell the mesh welder from the point welder.
class CarveWelder
{
public:
    enum Kind
    {
        kMeshWelder, // 2048 buckets
        kPointWelder // 64 buckets
    };
    void Init(Kind kind, float epsilon, std::vector<Vector3f>* vertices);
    int Add(const Vector3f& v);
    int FindOrAdd(const Vector3f& v);
    // trunc(v / (10 e)), clamped into 32 bits first.
    int32_t Cell(float v) const;
    int Bucket(int32_t cx, int32_t cy, int32_t cz) const;

private:
    Kind m_Kind = kMeshWelder;
    float m_Epsilon = 0;
    float m_CellSize = 0;
    std::vector<int32_t> m_Buckets;
    std::vector<int32_t> m_Next;
    std::vector<Vector3f>* m_Vertices = nullptr;
};

struct CarveMeshPoly
{
    uint16_t neis[6];
    uint16_t verts[6];
    uint8_t vertCount;
    uint8_t carved;
};

struct CarveRegion
{
    std::vector<CarvePlane> planes;
    std::vector<int32_t> polygons;
};

class CarveMesh
{
public:
    void Init(float epsilon);
    void Reserve(int vertexCount, int polygonCount);
    int AddVertex(const Vector3f& p);
    int FindOrAddVertex(const Vector3f& p);
    void AddPolygon(const uint16_t* verts, int count, int source);
    void GetPolygonPoints(int polygon, std::vector<Vector3f>& out) const;
    // True when any polygon was replaced; refused counts regions whose cut
    // would not fit the bounded buffers (they carve nothing).
    bool Carve(const std::vector<CarveRegion>& regions, int* refused = nullptr);
    void Cleanup();

    std::vector<CarveMeshPoly> polygons;
    std::vector<Vector3f> vertices;
    std::vector<int32_t> sources;
    float epsilon = 0;

private:
    CarveWelder m_Welder;
};

// Footprints.
void BuildBoxHullPoints(const CarveShape& shape, const Vector3f& tileCentre, std::vector<Vector3f>& points);
void BuildCapsuleHullPoints(const CarveShape& shape, const Vector3f& tileCentre, std::vector<Vector3f>& points);
bool BuildObstacleHull(std::vector<CarvePlane>& hull, const CarveShape& shape, const Vector3f& tileCentre, float h,
                       float r, const std::vector<Vector3f>& points);
bool BuildCarveRegions(std::vector<CarveRegion>& regions, const std::vector<CarvePlane>& hull, const Vector3f& bmin,
                       const Vector3f& bmax, const CarveDetailSource& source, const CarveTileView& view);
void CarveConvexHull2D(std::vector<CarvePoint2D>& points);
void SimplifyHull2D(std::vector<CarvePoint2D>& hull, float tolerance);
void OffsetHull2D(std::vector<CarvePoint2D>& hull, float distance);
void CarveSidePlanes(const std::vector<CarvePoint2D>& hull, std::vector<CarvePlane>& planes);
void ClipPolygonByPlanes(std::vector<Vector3f>& points, const std::vector<CarvePlane>& hull);

// Cutting.
int ClipPolygonByPlaneTagged(std::vector<Vector3f>& points, std::vector<uint8_t>& tags, const CarvePlane& plane,
                             int planeIndex, float e);
void SubtractConvexPiece(const std::vector<Vector3f>& polygon, const std::vector<Vector3f>& clipped,
                         const std::vector<uint8_t>& tags, const std::vector<CarvePlane>& planes, float e,
                         std::vector<std::vector<Vector3f>>& pieces);
void MergeConvexPieces(std::vector<std::vector<Vector3f>>& pieces);
bool TryMergePolygons(const std::vector<Vector3f>& a, const std::vector<Vector3f>& b, std::vector<Vector3f>& merged);
bool IsConvexPolygon2D(const std::vector<Vector3f>& points);
bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Rebuilding: 0 rebuilt (blob may be null: nothing walkable left), 1 keep
// the baked tile, 2 not a valid blob. The blob comes from NavMeshAlloc.
enum
{
    kCarveRebuilt = 0,
    kCarveUnchanged = 1,
    kCarveInvalid = 2
};
int RebuildCarvedTile(unsigned char** outData, int* outSize, const unsigned char* baked, int bakedSize, int shapeCount,
                      const CarveShape* shapes, float h, float r, float tileSize, int* refusedRegions = nullptr);
