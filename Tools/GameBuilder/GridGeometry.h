#pragma once
// The builder's grid: columns x rows quads in the XZ plane, one unit each,
// facing +Y, (columns + 1) x (rows + 1) vertices with UVs over [0, 1], two
// triangles a quad. Header-only over any geometry record with positions,
// normals, uvs and indices, so that test fixtures share it without linking
// the builder.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

template <class Geometry> Geometry MakeGridGeometryOf(int columns, int rows)
{
    Geometry g;
    const uint32_t row = uint32_t(columns + 1);
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x)
        {
            g.positions.push_back(Vector3f(float(x), 0, float(z)));
            g.normals.push_back(Vector3f(0, 1, 0));
            g.uvs.push_back(Vector2f(float(x) / float(columns), float(z) / float(rows)));
        }
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x)
        {
            const uint32_t a = uint32_t(z) * row + uint32_t(x), b = a + 1, c = a + row, d = c + 1;
            for (uint32_t i : {a, c, b, b, c, d})
                g.indices.push_back(i);
        }
    return g;
}
