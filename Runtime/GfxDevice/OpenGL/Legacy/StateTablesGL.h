#pragma once
// The legacy OpenGL device's translation of engine state values into GL
// values, and the small decisions made on them. Pure: any thread.

#include <cstdint>

// Engine blend factor 0 to 10; GL_ZERO outside.
unsigned BlendFactorGL(int factor);
// Engine operation 0 to 35: add, subtract, reverse subtract, min, max, then
// add for every other (logic and advanced) operation.
unsigned BlendOperationGL(int operation);
// Engine comparison 0 to 8. 0 (disabled) is GL_ALWAYS: a test that is off
// passes, as on the other OpenGL device, where GL_NEVER would fail every
// stencil test of a state that leaves its comparison unset.
unsigned CompareFunctionGL(int function);
unsigned StencilOperationGL(int operation);
// Texture dimension 1 to 4 (4 cube); 0 for none.
unsigned TextureTargetGL(int dimension);
unsigned PrimitiveTopologyGL(int topology);
// Vertex channel format 0 to 4.
unsigned VertexChannelFormatGL(int format);

// Blending is off for (one, zero) colour factors with the alpha pair
// (same source, zero), whatever the operation.
bool IsBlendingEnabledGL(unsigned source, unsigned destination, unsigned sourceAlpha, unsigned destinationAlpha);
// GL_CW when the user back-face mode equals the odd-negative-scale flag.
unsigned FrontFaceGL(bool userBackfaceMode, bool oddNegativeScale);
// Primitives a draw of count vertices (or indices) makes; 0 for unknown
// topologies and counts too small for one.
int CountPrimitivesGL(int topology, int count);

// The colour write mask bits: red 8, green 4, blue 2, alpha 1.
struct ColorMaskGL
{
    bool red, green, blue, alpha;
};
ColorMaskGL ColorMaskFromBitsGL(uint32_t mask);
