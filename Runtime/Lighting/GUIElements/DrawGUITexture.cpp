/*
 * Turns a pixel rectangle and a texture into vertices and indices, and draws them through the
 * device's dynamic geometry buffer once per usable material pass. DrawGUITexture picks the
 * material, writes the texture into its property sheet, fills a GUITextureGeometry and hands both
 * to DrawGUITextureGeometry, which calls BuildGUITextureGeometry to write straight into a buffer
 * chunk. The shared material is process-wide state: it is created on demand by
 * InitGUITextureMaterial, and the getter only returns what that call left. Properties have to be
 * set before the draw, because the passes are applied from the material.
 */
#include "Runtime/Lighting/GUIElements/DrawGUITexture.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

#include <cmath>
#include <utility>

namespace
{
// The same mask selects the vertex format and its declaration, so it has to stay in step with the
// layout of GUITextureVertex.
const uint32_t kGUIChannelMask = 0x0D;
PPtr<Quelt::Material> gGUITextureMaterial;
PPtr<Shader> gGUITextureShader;

bool IsPowerOfTwo(int v)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 100 &
    // 99 is 96. The v > 0 test keeps zero and negative sizes out.
    return v > 0 && (v & (v - 1)) == 0;
}
} // namespace

float RoundToPixel(float v)
{
    return std::floor(v + 0.5f);
}

// The caller provides room for 16 vertices and 54 indices, since the borders decide between quad
// and grid only in here. The texture size must not be zero when a grid is built, as border texels
// are divided by it.
void BuildGUITextureGeometry(const GUITextureGeometry& g, GUITextureVertex* vertices, uint16_t* indices,
                             int& vertexCount, int& indexCount)
{
    const Rectf& r = g.screen;
    const Rectf& s = g.source;
    // Both edges are rounded, not the origin and the size, so two rectangles that share an edge
    // meet on the same pixel. With y = 20.6 and height 50 the edges are 21 and 71.
    const float left = RoundToPixel(r.x), right = RoundToPixel(r.x + r.width);
    const float low = RoundToPixel(r.y), high = RoundToPixel(r.y + r.height);
    // A single border is enough for the grid; the bands of the other borders then have zero width
    // or height.
    const bool grid = g.alwaysGrid || g.left != 0 || g.right != 0 || g.top != 0 || g.bottom != 0;
    if (!grid)
    {
        // The quad does not look at g.rows: its first two vertices lie on the high y edge and take
        // the v of s.y.
        const float xs[4] = {left, right, left, right};
        const float ys[4] = {high, high, low, low};
        const float us[4] = {s.x, s.x + s.width, s.x, s.x + s.width};
        const float vs[4] = {s.y, s.y, s.y + s.height, s.y + s.height};
        for (int k = 0; k < 4; ++k)
            vertices[k] = GUITextureVertex{Vector3f(xs[k], ys[k], 0), g.color, {us[k], vs[k]}};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, indices);
        vertexCount = 4;
        indexCount = 6;
        return;
    }
    const float w = float(g.textureWidth), h = float(g.textureHeight);
    // Borders keep their size in pixels while the middle column stretches: a 100 pixel wide
    // rectangle with borders of 8 gives 0, 8, 92 and 100.
    const float xs[4] = {left, left + float(g.left), right - float(g.right), right};
    // The same borders count as texels here, so 8 texels of a 64 texel texture move u by 0.125
    // from each side of the source.
    const float us[4] = {s.x, s.x + float(g.left) / w, s.x + s.width - float(g.right) / w, s.x + s.width};
    float ys[4];
    // Row 0 is the bottom band in both directions, which lets one set of v values serve both; only
    // the y positions change.
    if (g.rows == kGUIRowsYDown)
    {
        ys[0] = high;
        ys[1] = high - float(g.bottom);
        ys[2] = low + float(g.top);
        ys[3] = low;
    }
    else
    {
        ys[0] = low;
        ys[1] = low + float(g.bottom);
        ys[2] = high - float(g.top);
        ys[3] = high;
    }
    const float vs[4] = {s.y, s.y + float(g.bottom) / h, s.y + s.height - float(g.top) / h, s.y + s.height};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            vertices[4 * row + column] =
                GUITextureVertex{Vector3f(xs[column], ys[row], 0), g.color, {us[column], vs[row]}};
    int n = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
        {
            // Vertex a is the cell's first corner, a + 1 its neighbour in the row and a + 4 the
            // one in the next row. The last cell has a = 4 * 2 + 2 = 10 and reaches vertex 15, the
            // end of the grid.
            const uint16_t a = uint16_t(4 * j + i);
            const uint16_t cell[6] = {
                a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 5)};
            for (uint16_t index : cell)
                indices[n++] = index;
        }
    vertexCount = 16;
    indexCount = 54;
}

void InitGUITextureMaterial()
{
    // Repeated calls are cheap once the material exists. If the shader was not found nothing is
    // stored, so a later call tries again.
    if (gGUITextureMaterial.Get() != nullptr)
        return;
    const LightingServices& services = GetLightingServices();
    Object* found = services.findBuiltinResource != nullptr
                        ? services.findBuiltinResource(int(ClassID(Shader)), "Internal-GUITexture.shader")
                        : nullptr;
    // The class is checked before the downcast because the lookup returns a plain Object.
    Shader* shader =
        found != nullptr && found->IsDerivedFrom(int(ClassID(Shader))) ? static_cast<Shader*>(found) : nullptr;
    if (shader == nullptr)
        return;
    gGUITextureShader = shader;
    gGUITextureMaterial = Quelt::Material::CreateMaterial(*shader, 61);
}

void CleanupGUITextureMaterial()
{
    gGUITextureMaterial = PPtr<Quelt::Material>();
    gGUITextureShader = PPtr<Shader>();
}

Quelt::Material* GetGUITextureMaterial()
{
    return gGUITextureMaterial;
}

void SetGUITextureProperties(ShaderPropertySheet& sheet, Texture& texture)
{
    static const ShaderLang::FastPropertyName mainTex("_MainTex");
    sheet.SetTexture(mainTex, &texture);
    // Without a texture property of this name in the sheet there is nothing to scale, so the scale
    // and offset stay untouched.
    if (sheet.FindPropertyIndex(mainTex, kShaderPropTexture) < 0)
        return;
    const int dataWidth = texture.GetDataWidth(), dataHeight = texture.GetDataHeight();
    if (texture.GetDimension() == kTexDim2D && (!IsPowerOfTwo(dataWidth) || !IsPowerOfTwo(dataHeight)) &&
        !texture.IsNPOTAllowed() && texture.GetUsageMode() != 6)
    {
        // Only mipmapped textures lose levels to the master texture limit, so the shift is 0 for
        // the others.
        const int shift = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
        const int glWidth = texture.GetGLWidth() >> shift, glHeight = texture.GetGLHeight() >> shift;
        // The scale is the share of the allocation that holds data: 100 of 128 texels with a shift
        // of 1 gives 50 / 64. A side shifted down to 0 would divide by zero, so it keeps a scale
        // of 1.
        const Vector2f scale(glWidth < 1 ? 1.0f : float(dataWidth >> shift) / float(glWidth),
                             glHeight < 1 ? 1.0f : float(dataHeight >> shift) / float(glHeight));
        // The scale is also written as 1 in the other branch, so a sheet used before for a padded
        // texture does not keep its old scale.
        sheet.SetTextureScaleOffset(mainTex, scale, Vector2f(0, 0));
    }
    else
        sheet.SetTextureScaleOffset(mainTex, Vector2f(1, 1), Vector2f(0, 0));
}

void DrawGUITextureGeometry(const GUITextureGeometry& g, Quelt::Material* material)
{
    DynamicGeometryBuffer* buffer = GetGfxDevice().GetDynamicGeometryBuffer();
    if (buffer == nullptr || material == nullptr)
        return;
    DynamicGeometryChunkHandle chunk;
    // The request is for the largest case, the grid, because the real counts are known only after
    // building.
    if (!buffer->GetChunk(sizeof(GUITextureVertex), 16, 54, kPrimitiveTriangles, chunk) ||
        chunk.vertexData == nullptr || chunk.indexData == nullptr)
        return;
    int vertexCount = 0, indexCount = 0;
    // A device that reads vertex colours blue first gets the colour so.
    GUITextureGeometry geometry = g;
    if (GetGraphicsCaps().reversedVertexColorByteOrder)
        std::swap(geometry.color.r, geometry.color.b);
    BuildGUITextureGeometry(geometry, static_cast<GUITextureVertex*>(chunk.vertexData), chunk.indexData, vertexCount,
                            indexCount);
    // The chunk is released with the counts really written, 4 and 6 for a quad, and this comes
    // before the first DrawChunk.
    buffer->ReleaseChunk(chunk, uint32_t(vertexCount), uint32_t(indexCount));
    static MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(kGUIChannelMask);
    ShaderPassContext& context = CreateSharedPassContext();
    const int passes = material->GetPassCount();
    for (int i = 0; i < passes; ++i)
    {
        const ChannelAssigns* channels = material->SetPassSlow(i, context, 0);
        // A pass that yields no channel assignments is skipped, and the remaining passes still
        // draw from the same chunk.
        if (channels == nullptr)
            continue;
        buffer->DrawChunk(chunk, *channels, format->GetChannelMask(), format->GetVertexDeclaration(kGUIChannelMask));
    }
}

void DrawGUITexture(const Rectf& screen, Texture* texture, const Rectf& source, int left, int right, int top,
                    int bottom, ColorRGBA32 color, Quelt::Material* material)
{
    InitGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    // The caller's material wins over the shared one. If the shared one could not be created
    // either, nothing is drawn and no error is logged.
    Quelt::Material* m = material != nullptr ? material : GetGUITextureMaterial();
    if (m == nullptr)
        return;
    // This writes into the material itself, so the texture stays set there after the draw.
    SetGUITextureProperties(m->GetWritableProperties(), *texture);
    GUITextureGeometry g;
    g.screen = screen;
    g.source = source;
    // The rows and alwaysGrid fields keep their defaults: y runs down, and four zero borders give
    // a plain quad.
    g.textureWidth = texture->GetDataWidth();
    g.textureHeight = texture->GetDataHeight();
    g.left = left;
    g.right = right;
    g.top = top;
    g.bottom = bottom;
    g.color = color;
    DrawGUITextureGeometry(g, m);
}

void DrawGUITextureWithBorders(const Rectf& screen, Texture* texture, int left, int right, int top, int bottom,
                               ColorRGBA32 color, Quelt::Material* material)
{
    DrawGUITexture(screen, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, color, material);
}
