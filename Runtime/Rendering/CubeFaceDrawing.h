#pragma once
// The six faces of a cube texture: each face's camera orientation, the
// direction through each corner of a face, and a full-face pass of a
// material into chosen faces of a cube render texture (what cubemap
// filtering and blending draw with). Main thread: these drive the device.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"

class ChannelAssigns;
class GfxDevice;
class RenderTexture;
namespace Quelt
{
class Material;
}

// Faces 0 to 5 are +X, -X, +Y, -Y, +Z, -Z; bit i of a face mask selects face i.
const int kCubeFaceCount = 6;
const int kAllCubeFacesMask = 0x3F;

// Rows 0 to 2 of the view rotation of a camera looking through face i.
extern const Vector3f kCubeFaceViewBasis[kCubeFaceCount][3];
// The cube direction through the face corners at screen (0,0), (1,0),
// (1,1), (0,1).
extern const Vector3f kCubeFaceCornerDirections[kCubeFaceCount][4];
// Depth at which the face quads are drawn.
const float kCubeFaceQuadDepth = 0.9999847412109375f;

// The face's rotation (translation 0).
Matrix4x4f GetCubeFaceRotation(int face);
// The face's world-to-camera matrix for a camera at position.
Matrix4x4f GetCubeFaceViewMatrix(int face, const Vector3f& position);

// Mip levels a face pass draws into: the texture's own, never the chain a
// texture without mips would have.
int CountCubeFaceMipLevels(const RenderTexture& texture);

// One quad over the active target, the corners carrying the face's corner
// directions as texture coordinates; the pass and the projection are the
// caller's.
void DrawCubeFaceQuad(GfxDevice& device, const ChannelAssigns* channels, int face, float depth);

// Pass 0 of the material, with the material's own values, as one quad
// into one mip level of one face of the destination (a 2D destination has
// the one face) at that depth. The destination stays active afterwards.
void RenderCubeFace(Quelt::Material& material, RenderTexture& destination, int face, int mipLevel, float depth);

// Pass 0 of the material into every mip level of the faces in the mask,
// with "_Level" set to the level; the back buffer is active afterwards.
// Always false: the result carries nothing.
bool RenderCubeFaces(Quelt::Material& material, int faceMask, RenderTexture& cubeTexture);
