#pragma once
// The primitive count of a draw from its index (or vertex) count, shared by
// the device back-ends, the immediate-mode buffer and the batch statistics.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// How a quad is counted: the devices draw each quad as two triangles of a
// list; the immediate-mode buffer and the static batch statistics count the
// quad itself.
enum QuadPrimitives
{
    kQuadAsTwoTriangles,
    kQuadAsOnePrimitive,
};

// Strips never go below zero; unknown topologies draw nothing.
constexpr uint32_t PrimitiveCountFromIndices(GfxPrimitiveType topology, uint32_t count,
                                             QuadPrimitives quads = kQuadAsTwoTriangles)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        return count > 2 ? count - 2 : 0;
    case kPrimitiveQuads:
        return quads == kQuadAsTwoTriangles ? count / 4 * 2 : count / 4;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return count > 1 ? count - 1 : 0;
    case kPrimitivePoints:
        return count;
    }
    return 0;
}
