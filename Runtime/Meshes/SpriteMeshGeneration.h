#pragma once
// From a texture rectangle to a sprite's outline paths and tight mesh: the
// opaque pixels are traced, simplified and triangulated; or outline paths
// the caller has are triangulated as they are. Also the outline of a mesh
// from its boundary edges. Runs on the calling thread on private buffers;
// reads only the texture.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/VertexWriters.h"
#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Objects/PPtr.h"

#include <vector>

class Texture2D;

typedef dynamic_array<Vector2f> SpritePath;
typedef std::vector<SpritePath> SpritePaths;

// Drops every point that lies within 1e-4 of the segment between its
// neighbours (the list is closed).
void RemoveCollinearPoints(std::vector<OutlinePoint>& points);
void RemoveCollinearPoints(SpritePath& points);

// The contours cut by the nonzero rule into triangles over shared vertices
// (positions within 1e-5 are one vertex); snapped to whole pixels on
// request. An empty set leaves both outputs as they are; a triangulation
// that needs more vertices than 16-bit indices reach leaves them empty.
void TriangulateOutlines(const OutlineSet& set, dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices,
                         bool snap);

// See the sprite's tight mesh and physics outline. Any output may be null
// (indices is only written with vertices). detail in [0, 1], or negative for
// the automatic amount.
void GenerateSpriteOutlineAndMesh(PPtr<Texture2D> texture, float pixelsPerUnit, const Rectf& rect,
                                  const Vector2f& pivotOffset, float detail, uint8_t alphaThreshold, bool keepHoles,
                                  uint32_t extrude, bool useGivenPaths, SpritePaths* paths,
                                  dynamic_array<SpriteVertex>* vertices, dynamic_array<uint16_t>* indices,
                                  Rectf* outlineRect, Vector4f* uvTransform);

// The boundary of a triangle mesh (edges used by one triangle only),
// chained into one sequence of points.
void GenerateOutlineFromMeshEdges(const dynamic_array<uint16_t>& indices, const dynamic_array<SpriteVertex>& vertices,
                                  SpritePath& path);
