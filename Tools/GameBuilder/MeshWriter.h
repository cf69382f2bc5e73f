#pragma once
// Meshes the builder writes: from plain geometry (the built-in primitives,
// benchmark inputs) or as one of a fixed set of kinds that between them use
// every stored field (channels, topologies, skin, blend shapes), at any
// compression level. The meshes are made through the engine's own setters
// and owned by the builder. Main thread.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>
#include <vector>

class GameBuilder;
class Mesh;

struct MeshGeometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> indices; // a triangle list
};

enum class MeshKind
{
    // Positions, normals, UV0, one triangle sub-mesh.
    kPlain,
    // Every channel: tangents, colours, UV0 to UV3 (UV2 of dimension 3).
    kAllChannels,
    // Four sub-meshes: triangles, a strip, quads and lines.
    kTopologies,
    // Four bones a vertex with bind poses and bone name hashes.
    kSkinned,
    // One channel of two frames, normal deltas on the second.
    kBlendShapes,
};
constexpr int kMeshKindCount = 5;
const char* GetMeshKindName(MeshKind kind);

// A grid of columns x rows quads in the XZ plane, (columns + 1) x (rows + 1)
// vertices.
MeshGeometry MakeGridMeshGeometry(int columns, int rows);

// A new readable mesh with the geometry and its bounds; compression level 0.
Mesh& CreateMesh(GameBuilder& builder, const char* name, const MeshGeometry& geometry);
// A mesh of the kind, named after it, stored at the compression level.
Mesh& CreateMeshOfKind(GameBuilder& builder, MeshKind kind, uint8_t compression);

// The team-made geometry of a built-in primitive mesh by its resource name
// ("Cube.fbx", "New-Sphere.fbx", "New-Capsule.fbx", "New-Cylinder.fbx",
// "New-Plane.fbx", "Quad.fbx", and the older "Sphere.fbx", "Capsule.fbx",
// "Cylinder.fbx", "Plane.fbx" of the same shapes); false for any other
// name. Unit cube, sphere
// of diameter 1, capsule and cylinder 2 high and 1 across along Y, a 10 x 10
// plane facing +Y and a unit quad facing -Z, all around the origin. The light
// volumes: "icosahedron.fbx" and the finer "icosphere.fbx" cover the unit
// sphere and stay within 1.27 of the origin; "pyramid.fbx" has its apex at the
// origin and its base at z = 1 spanning -1 to 1.
bool MakeBuiltinMeshGeometry(const char* name, MeshGeometry& out);
