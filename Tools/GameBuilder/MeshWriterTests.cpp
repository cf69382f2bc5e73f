#include "Tools/GameBuilder/MeshWriter.h"

#include "Runtime/Core/Math/Vector3f.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Seen from outside a flat face (X right, Y up, looking along +Z, as the
// camera does), the texture's u must run right and its v up: then the
// direction in which v grows, crossed with the one in which u grows, points
// out of the face. A mirrored or transposed image points it inwards.
TEST(BuiltinMeshGeometry, FlatFacesShowTheirTextureUnmirroredFromOutside)
{
    for (const char* name : {"Cube.fbx", "Quad.fbx"})
    {
        MeshGeometry g;
        ASSERT_TRUE(MakeBuiltinMeshGeometry(name, g)) << name;
        ASSERT_EQ(g.positions.size() % 4, 0u) << name;
        for (size_t face = 0; face < g.positions.size(); face += 4)
        {
            // The positions at a corner and its two neighbours give the
            // directions of growing u and v, whatever the corner order.
            Vector3f alongU, alongV;
            for (size_t k = 1; k < 4; ++k)
            {
                const Vector2f d(g.uvs[face + k].x - g.uvs[face].x, g.uvs[face + k].y - g.uvs[face].y);
                const Vector3f p = g.positions[face + k] - g.positions[face];
                if (std::fabs(d.x) > 0.5f && std::fabs(d.y) < 0.5f)
                    alongU = Vector3f(p.x * d.x, p.y * d.x, p.z * d.x);
                if (std::fabs(d.y) > 0.5f && std::fabs(d.x) < 0.5f)
                    alongV = Vector3f(p.x * d.y, p.y * d.y, p.z * d.y);
            }
            const Vector3f normal = g.normals[face];
            EXPECT_GT(Dot(Cross(alongV, alongU), normal), 0.0f)
                << name << " face " << face / 4 << " with normal (" << normal.x << ", " << normal.y << ", " << normal.z
                << ")";
        }
    }
}

// A light volume must cover what the light reaches: every face plane at least
// 1 from the origin (for the spheres) with outward winding, and nothing beyond
// the 1.27 that light culling tests against.
TEST(BuiltinMeshGeometry, LightVolumesCoverTheirShapeWithOutwardFaces)
{
    struct Case
    {
        const char* name;
        Vector3f inside;
        bool sphere;
        size_t minTriangles;
    };
    const Case cases[] = {
        {"icosahedron.fbx", Vector3f(0, 0, 0), true, 20},
        {"icosphere.fbx", Vector3f(0, 0, 0), true, 100},
        {"pyramid.fbx", Vector3f(0, 0, 0.5f), false, 6},
    };
    for (const Case& c : cases)
    {
        MeshGeometry g;
        ASSERT_TRUE(MakeBuiltinMeshGeometry(c.name, g)) << c.name;
        ASSERT_GE(g.indices.size() / 3, c.minTriangles) << c.name;
        ASSERT_EQ(g.normals.size(), g.positions.size()) << c.name;
        Vector3f lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for (const Vector3f& p : g.positions)
        {
            if (c.sphere)
            {
                EXPECT_LE(Magnitude(p), 1.27f) << c.name;
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                lo[axis] = std::min(lo[axis], p[axis]);
                hi[axis] = std::max(hi[axis], p[axis]);
            }
        }
        for (size_t t = 0; t < g.indices.size(); t += 3)
        {
            const Vector3f a = g.positions[g.indices[t]], b = g.positions[g.indices[t + 1]],
                           d = g.positions[g.indices[t + 2]];
            const Vector3f n = Normalize(Cross(b - a, d - a));
            const float distance = Dot(n, a - c.inside);
            EXPECT_GT(distance, 0.0f) << c.name << " triangle " << t / 3 << " faces inwards";
            if (c.sphere)
            {
                EXPECT_GE(distance, 1.0f - 1e-4f) << c.name << " triangle " << t / 3 << " cuts the unit sphere";
            }
            EXPECT_GT(Dot(g.normals[g.indices[t]], n), 0.0f) << c.name;
        }
        if (!c.sphere)
        {
            const Vector3f expectLo(-1, -1, 0), expectHi(1, 1, 1);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_FLOAT_EQ(lo[axis], expectLo[axis]) << c.name;
                EXPECT_FLOAT_EQ(hi[axis], expectHi[axis]) << c.name;
            }
        }
    }
}
