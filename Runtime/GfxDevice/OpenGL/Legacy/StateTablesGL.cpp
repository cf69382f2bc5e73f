/*
 * Translates the engine's small state numbers into GL enums through arrays indexed by those
 * numbers, with a harmless default for a number outside the table. A few helpers beside the tables
 * work out blending, winding, primitive counts and colour masks. Nothing here calls GL or keeps
 * state.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/StateTablesGL.h"

#include <iterator>

namespace
{
// The position is the engine's number, so entries cannot be reordered: 5 gives GL_SRC_ALPHA and 10
// gives GL_ONE_MINUS_SRC_ALPHA.
const GLenum kBlendFactorsGL[] = {GL_ZERO,
                                  GL_ONE,
                                  GL_DST_COLOR,
                                  GL_SRC_COLOR,
                                  GL_ONE_MINUS_DST_COLOR,
                                  GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_COLOR,
                                  GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA,
                                  GL_SRC_ALPHA_SATURATE,
                                  GL_ONE_MINUS_SRC_ALPHA};
const GLenum kBlendOperationsGL[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
// Both 0 and 8 mean that the test always passes.
const GLenum kCompareFunctionsGL[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOperationsGL[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                       GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// Dimension 0 has no target and gives 0, the same as an unknown one.
const GLenum kTextureTargetsGL[] = {0, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};
// CountPrimitivesGL switches on the same numbers, so the two have to change together.
const GLenum kTopologiesGL[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_LINES, GL_LINE_STRIP, GL_POINTS};
const GLenum kVertexFormatsGL[] = {GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};

// N comes from the array itself, so a longer table widens the range by itself. The sign is tested
// before the cast, which would turn -1 into a huge index.
template <size_t N> unsigned Lookup(const GLenum (&table)[N], int index, GLenum fallback)
{
    return index >= 0 && size_t(index) < N ? table[index] : fallback;
}
} // namespace

unsigned BlendFactorGL(int factor)
{
    return Lookup(kBlendFactorsGL, factor, GL_ZERO);
}

unsigned BlendOperationGL(int operation)
{
    return Lookup(kBlendOperationsGL, operation, GL_FUNC_ADD);
}

unsigned CompareFunctionGL(int function)
{
    return Lookup(kCompareFunctionsGL, function, GL_ALWAYS);
}

unsigned StencilOperationGL(int operation)
{
    return Lookup(kStencilOperationsGL, operation, GL_KEEP);
}

unsigned TextureTargetGL(int dimension)
{
    return Lookup(kTextureTargetsGL, dimension, 0);
}

unsigned PrimitiveTopologyGL(int topology)
{
    return Lookup(kTopologiesGL, topology, GL_TRIANGLES);
}

unsigned VertexChannelFormatGL(int format)
{
    return Lookup(kVertexFormatsGL, format, GL_FLOAT);
}

// Takes GL factors, not table indices. Blending is off only when colour and alpha both use one and
// zero, which just writes the source.
bool IsBlendingEnabledGL(unsigned source, unsigned destination, unsigned sourceAlpha, unsigned destinationAlpha)
{
    return !(source == GL_ONE && destination == GL_ZERO && sourceAlpha == source && destinationAlpha == GL_ZERO);
}

// Two flips cancel out: both false or both true give GL_CW, just one gives GL_CCW.
unsigned FrontFaceGL(bool userBackfaceMode, bool oddNegativeScale)
{
    return userBackfaceMode == oddNegativeScale ? GL_CW : GL_CCW;
}

int CountPrimitivesGL(int topology, int count)
{
    int primitives = 0;
    switch (topology)
    {
    case 0:
        primitives = count / 3;
        break;
    case 1:
        primitives = count - 2;
        break;
    case 2:
        primitives = count / 4;
        break;
    case 3:
        primitives = count / 2;
        break;
    case 4:
        primitives = count - 1;
        break;
    case 5:
        primitives = count;
        break;
    default:
        break;
    }
    // Short strips go below zero: one vertex in a triangle strip gives 1 - 2 = -1, returned as 0.
    // List topologies drop the remainder, so 10 vertices make 2 quads.
    return primitives > 0 ? primitives : 0;
}

ColorMaskGL ColorMaskFromBitsGL(uint32_t mask)
{
    // The highest bit fills the first field: mask 14 sets the first three and clears the last.
    return {(mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0};
}
