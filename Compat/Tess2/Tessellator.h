#pragma once
// A polygon tessellator: closed contours in, triangles or convex polygons of
// a bounded vertex count out, under the odd, nonzero, positive, negative or
// absolute-at-least-two winding rule. Output vertices are the input points
// the elements use (and the intersection points the cutting adds), each
// once; tessGetVertexIndices maps them back to the input points. One
// tessellator per thread; no shared state.

typedef float TESSreal;
typedef int TESSindex;
typedef struct TESStesselator TESStesselator;
typedef struct TESSalloc TESSalloc;

// An output vertex or element slot with no input point or vertex.
#define TESS_UNDEF (~(TESSindex)0)

enum TessWindingRule
{
    TESS_WINDING_ODD,
    TESS_WINDING_NONZERO,
    TESS_WINDING_POSITIVE,
    TESS_WINDING_NEGATIVE,
    TESS_WINDING_ABS_GEQ_TWO,
};

enum TessElementType
{
    // polySize vertex indices per element, TESS_UNDEF after the last one.
    TESS_POLYGONS,
    TESS_CONNECTED_POLYGONS,
    TESS_BOUNDARY_CONTOURS,
};

// Custom allocation is not supported: the argument must be null.
TESStesselator* tessNewTess(TESSalloc* alloc);
void tessDeleteTess(TESStesselator* tess);
// count points of size coordinates (2 or 3; z is ignored), stride bytes apart.
void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count);
// 1 on success, 0 when the input cannot be cut (the outputs are then empty).
// Only TESS_POLYGONS with vertexSize 2 is offered; polySize at least 3;
// normal is ignored (contours lie in the xy plane), may be null.
int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize,
                  const TESSreal* normal);
int tessGetVertexCount(TESStesselator* tess);
const TESSreal* tessGetVertices(TESStesselator* tess);
const TESSindex* tessGetVertexIndices(TESStesselator* tess);
int tessGetElementCount(TESStesselator* tess);
const TESSindex* tessGetElements(TESStesselator* tess);
