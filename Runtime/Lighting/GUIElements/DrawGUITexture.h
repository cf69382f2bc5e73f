#pragma once
// Textured screen rectangles in pixel space (the caller has set the
// projection): a plain quad, or a nine-slice grid when any border is set,
// through the device's dynamic geometry buffer, with the given material or
// the shared GUI texture material. Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

class ShaderPropertySheet;
class Texture;
namespace Quelt
{
class Material;
}

struct GUITextureVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(GUITextureVertex) == 24, "GUI vertices are 24 bytes");

// The rounding of screen coordinates: floor(v + 0.5).
float RoundToPixel(float v);

// Which way the rows run: the immediate GUI has y down (row 0 at the bottom
// edge r.y + r.height), GUI textures y up (row 0 at r.y).
enum GUIGridRows
{
    kGUIRowsYDown = 0,
    kGUIRowsYUp = 1
};

struct GUITextureGeometry
{
    Rectf screen;
    Rectf source = Rectf(0, 0, 1, 1);
    int textureWidth = 1;
    int textureHeight = 1;
    int left = 0, right = 0, top = 0, bottom = 0;
    ColorRGBA32 color;
    GUIGridRows rows = kGUIRowsYDown;
    // A grid even without borders (GUI textures always draw one).
    bool alwaysGrid = false;
};

// Writes at most 16 vertices and 54 indices; the counts written come back.
void BuildGUITextureGeometry(const GUITextureGeometry& g, GUITextureVertex* vertices, uint16_t* indices,
                             int& vertexCount, int& indexCount);

void InitGUITextureMaterial();
void CleanupGUITextureMaterial();
Quelt::Material* GetGUITextureMaterial();

// "_MainTex" and its scale for textures drawn at their data size inside a
// larger power-of-two allocation.
void SetGUITextureProperties(ShaderPropertySheet& sheet, Texture& texture);

void DrawGUITexture(const Rectf& screen, Texture* texture, const Rectf& source, int left, int right, int top,
                    int bottom, ColorRGBA32 color, Quelt::Material* material);
void DrawGUITextureWithBorders(const Rectf& screen, Texture* texture, int left, int right, int top, int bottom,
                               ColorRGBA32 color, Quelt::Material* material);
// Draws the geometry with the material's passes (the shared one when null),
// its colour blue first on a device that reads vertex colours so.
void DrawGUITextureGeometry(const GUITextureGeometry& g, Quelt::Material* material);
