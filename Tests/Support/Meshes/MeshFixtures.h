#pragma once
// Small meshes for tests and benchmarks of meshes and of what draws, skins
// or collides them: plain geometry records, and Mesh objects built from
// them through the engine's own setters. Meshes are made through the class
// registry (the object model must be up: EnsureObjectModelForTests) and
// destroyed by the caller (DestroySingleObject). Main thread.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>
#include <vector>

class Mesh;

struct MeshFixtureGeometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> indices;
};

// A unit quad in the XY plane facing +Z: 4 vertices, triangles (0, 1, 2)
// and (0, 2, 3), which share the edge 0-2.
MeshFixtureGeometry MakeQuadGeometry();
// A cube of side 2 around the origin: 24 vertices (4 a face, split so each
// face keeps its own normal), 12 triangles wound outwards.
MeshFixtureGeometry MakeCubeGeometry();
// A unit sphere of rings x segments quads (the poles' rows are triangles):
// (rings + 1) x (segments + 1) vertices, the seam column doubled.
MeshFixtureGeometry MakeUVSphereGeometry(int rings, int segments);
// The game builder's grid (Tools/GameBuilder/GridGeometry.h): columns x
// rows quads in the XZ plane, two triangles a quad; the benchmarks' large
// input.
MeshFixtureGeometry MakeGridGeometry(int columns, int rows);

// A new empty mesh.
Mesh* NewFixtureMesh();
// A mesh with positions, normals, UV0 and one triangle sub-mesh.
Mesh* MakeMesh(const MeshFixtureGeometry& geometry);
Mesh* MakeQuadMesh();
Mesh* MakeCubeMesh();
Mesh* MakeUVSphereMesh(int rings = 8, int segments = 12);
// A row of 6 vertices as one strip sub-mesh: 0, 1, 2, 3, 4, 5 (four
// triangles, alternating winding).
Mesh* MakeStripMesh();
// Eight vertices on a 4 x 2 grid and four sub-meshes, in order: triangles
// (0, 1, 5, 0, 5, 4), a strip (1, 2, 5, 6), quads (2, 3, 7, 6) and lines
// (0, 3, 4, 7).
Mesh* MakeMixedTopologyMesh();
// An arm along +X of 2 units made of 4 rings of 4 vertices (x = 0, 2/3,
// 4/3, 2), bound to two bones (the upper arm at the origin, the forearm at
// x = 1) with bind poses, and weights with influences bones per vertex
// (1, 2 or 4): the first two rings lean on bone 0, the last two on bone 1,
// the middle rings share with the other bone when more than one bone counts.
Mesh* MakeTwoBoneArmMesh(int influences);
// Adds the channel "Grow" with two frames (full weights 50 and 100): the
// first moves every vertex 0.5 along its normal, the second 1.0; the
// second frame's normal deltas are set on vertex 0 only.
void AddTwoFrameBlendShape(Mesh& mesh);
