#include "Tools/GameBuilder/MeshWriter.h"

#include "Runtime/Core/Math/Vector3f.h"

#include <gtest/gtest.h>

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
