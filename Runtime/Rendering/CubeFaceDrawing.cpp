/*
 * Draws a material's pass over whole cube faces and builds the view matrices of cameras looking
 * through them. Both matrix functions read one constant table and the quads read the other, so the
 * two tables have to agree. RenderCubeFace and RenderCubeFaces share one path: BeginCubeFaceDraw
 * binds the face and level and loads the projection, then DrawCubeFaceQuad sends four corners. The
 * single-face call leaves its target active, while the masked one returns to the back buffer.
 */
#include "Runtime/Rendering/CubeFaceDrawing.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

// Row 2 points opposite to the view direction because the camera looks down its -z: face 0 has
// (-1, 0, 0) and so looks along +X.
const Vector3f kCubeFaceViewBasis[kCubeFaceCount][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

// Tied to the basis above: the first corner of a face is minus the sum of its three rows. For face
// 0 that is -((0,0,-1) + (0,-1,0) + (-1,0,0)) = (1,1,1). Change both tables together.
const Vector3f kCubeFaceCornerDirections[kCubeFaceCount][4] = {
    {Vector3f(1, 1, 1), Vector3f(1, 1, -1), Vector3f(1, -1, -1), Vector3f(1, -1, 1)},
    {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(-1, -1, 1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)},
    {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, -1, 1), Vector3f(-1, -1, 1)},
    {Vector3f(1, 1, -1), Vector3f(-1, 1, -1), Vector3f(-1, -1, -1), Vector3f(1, -1, -1)},
};

Matrix4x4f GetCubeFaceRotation(int face)
{
    Matrix4x4f m = Matrix4x4f::identity;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.Get(row, column) = kCubeFaceViewBasis[face][row][column];
    return m;
}

Matrix4x4f GetCubeFaceViewMatrix(int face, const Vector3f& position)
{
    Matrix4x4f translate;
    translate.SetTranslate(-position);
    // The translation applies first, so the camera position becomes the origin before the axes
    // turn.
    return GetCubeFaceRotation(face) * translate;
}

int CountCubeFaceMipLevels(const RenderTexture& texture)
{
    if (!texture.GetMipMap())
        return 1;
    int levels = 0;
    // Counts halvings of the width down to 1: 16 gives 16, 8, 4, 2, 1, so 5 levels. A width of 0
    // gives none.
    for (int size = texture.GetWidth(); size > 0; size >>= 1)
        ++levels;
    return levels;
}

void DrawCubeFaceQuad(GfxDevice& device, const ChannelAssigns* channels, int face, float depth)
{
    // Corners in the order (0,0), (0,1), (1,1), (1,0): table columns 0, 3, 2, 1.
    static const float kCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The quad winds the other way round from the table, which swaps columns 1 and 3.
    static const int kDirection[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& d = kCubeFaceCornerDirections[face][kDirection[i]];
        device.ImmediateTexCoordAll(d.x, d.y, d.z);
        device.ImmediateVertex(kCorners[i][0], kCorners[i][1], depth);
    }
    device.ImmediateEnd();
}

namespace
{
// Face and mip of the destination made active, cleared where the device
// needs that before overdrawing, under the unit projection the quads use.
void BeginCubeFaceDraw(GfxDevice& device, RenderTexture& destination, int face, int mipLevel)
{
    // A destination that is not a cube is bound with face -1, whatever face was asked for.
    RenderTexture::SetActive(&destination, mipLevel, destination.GetDimension() == kTexDimCube ? face : -1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.mustClearColorBeforeOverdraw || caps.clearColorWhenDrawingCubeFaces)
        device.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 0), 1.0f, 0);
    LoadUnitOrthoProjection(-1.0f, 100.0f, false, device);
}
} // namespace

void RenderCubeFace(Quelt::Material& material, RenderTexture& destination, int face, int mipLevel, float depth)
{
    if (!IsGfxDeviceCreated() || face < 0 || face >= kCubeFaceCount)
        return;
    GfxDevice& device = GetGfxDevice();
    BeginCubeFaceDraw(device, destination, face, mipLevel);
    // The target is already bound, and perhaps cleared, when a null result skips the quad.
    if (const ChannelAssigns* channels = material.SetPassSlow(0, CreateSharedPassContext()))
        DrawCubeFaceQuad(device, channels, face, depth);
}

bool RenderCubeFaces(Quelt::Material& material, int faceMask, RenderTexture& cubeTexture)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = CreateSharedPassContext();
    // The pass is set once for the whole call; between draws only the target and the level
    // property change.
    const ChannelAssigns* channels = material.SetPassSlow(0, context);
    ShaderPropertySheet properties(kMemTempAlloc);
    const ShaderLang::FastPropertyName level("_Level");
    const int levels = CountCubeFaceMipLevels(cubeTexture);
    for (int mip = 0; mip < levels; ++mip)
        for (int face = 0; face < kCubeFaceCount; ++face)
        {
            if ((faceMask & (1 << face)) == 0)
                continue;
            properties.SetFloat(level, float(mip));
            BeginCubeFaceDraw(device, cubeTexture, face, mip);
            device.SetShaderPropertiesCopied(properties);
            // The sheet is emptied before the quad is drawn, so the device must hold its own copy
            // of the level by then.
            properties.Clear(true);
            DrawCubeFaceQuad(device, channels, face, kCubeFaceQuadDepth);
        }
    RenderTexture::SetActive(nullptr);
    return false;
}
