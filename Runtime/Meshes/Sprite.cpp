/*
 * Builds, stores and measures the small mesh through which a rectangle of a texture is drawn.
 * Initialize makes a quad or a traced mesh, OverrideGeometry swaps in supplied arrays, and
 * Transfer rebuilds them from the stored form. Positions are in units from the pivot; uvTransform
 * maps them back to texture pixels, from which GenerateUVs derives coordinates once the texture
 * resolves. Writers call UnshareGeometry first, since other holders may still read the
 * reference-counted arrays. The bounds, padding and UV queries do not read the mesh.
 */
#include "Runtime/Meshes/Sprite.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <type_traits>

QUELT_REGISTER_CORE_CLASS(Sprite, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Sprite)

SharedSpriteGeometry* SharedSpriteGeometry::Create()
{
    // refCount starts at 1 and that reference is the caller's. It is given up through Release, not
    // delete, as the memory must return to the kMemSprites label.
    void* memory = QUELT_MALLOC(kMemSprites, sizeof(SharedSpriteGeometry));
    return new (memory) SharedSpriteGeometry();
}

// fetch_sub returns the value before the subtraction, so equality with count means no reference is
// left: at refCount 3, Release(3) frees, while Release(1) leaves 2. Acquire-release order
// completes other holders' accesses before the destructor runs.
void SharedSpriteGeometry::Release(int count)
{
    if (refCount.fetch_sub(count, std::memory_order_acq_rel) == count)
    {
        this->~SharedSpriteGeometry();
        QUELT_FREE(kMemSprites, this);
    }
}

SpriteRenderData::~SpriteRenderData()
{
    if (m_Geometry != nullptr)
        m_Geometry->Release();
}

SharedSpriteGeometry& SpriteRenderData::GetOrCreateSharedGeometry()
{
    if (m_Geometry == nullptr)
        m_Geometry = SharedSpriteGeometry::Create();
    return *m_Geometry;
}

SharedSpriteGeometry& SpriteRenderData::UnshareGeometry()
{
    SharedSpriteGeometry& current = GetOrCreateSharedGeometry();
    // A count of 1 is this sprite's own reference, so the arrays can be changed in place. The
    // acquire load pairs with the release in Release, so a former holder's reads are over by then.
    if (current.refCount.load(std::memory_order_acquire) == 1)
        return current;
    SharedSpriteGeometry* copy = SharedSpriteGeometry::Create();
    copy->vertices = current.vertices;
    copy->indices = current.indices;
    // Comes after both copies, because it frees the old arrays if the other holder has let go
    // meanwhile.
    current.Release();
    m_Geometry = copy;
    return *copy;
}

// An unresolved texture leaves uvDirty as it is, so a stale sprite is tried again on a later call.
// The lookup precedes UnshareGeometry to spare a pointless copy of the arrays.
void SpriteRenderData::RefreshUVs(bool force)
{
    if (!uvDirty && !force)
        return;
    Texture2D* tex = texture;
    if (tex == nullptr)
        return;
    m_Owner->GenerateUVs(UnshareGeometry(), *tex);
    uvDirty = false;
}

Sprite::Sprite(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_RD(*this) {}

Sprite::~Sprite() {}

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_RD.RefreshUVs(false);
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                        uint32_t extrude, int meshType, const Vector4f& border, bool usePolygonPaths,
                        const SpritePaths* paths)
{
    m_Rect = rect;
    m_PixelsToUnits = pixelsPerUnit;
    // The pivot becomes a pixel offset from the rectangle's centre: for width 20, pivot 0.5 gives
    // 0 and pivot 0 gives -10.
    m_Offset = Vector2f(rect.x + rect.width * pivot.x - (rect.width * 0.5f + rect.x),
                        rect.y + rect.height * pivot.y - (rect.height * 0.5f + rect.y));
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = usePolygonPaths;
    m_RD.texture = PPtr<Texture2D>(texture != nullptr ? texture->GetInstanceID() : 0);
    const bool holdsPixels = texture != nullptr && texture->GetRawImageDataSize() > 0;
    // Without polygon paths, a tight mesh needs meshType 1, 32 pixels each way and pixel data to
    // trace; a 20 by 200 rectangle gets the quad.
    if (usePolygonPaths || (meshType == 1 && rect.width >= 32.0f && rect.height >= 32.0f && holdsPixels))
    {
        GenerateTightMesh(usePolygonPaths, paths);
        m_RD.settingsRaw |= kSpriteMeshTight;
    }
    else
    {
        GenerateFullRectMesh();
        m_RD.textureRect = rect;
        // The bit follows the requested type, not the mesh made: meshType 1 on a 20 by 20
        // rectangle yields a quad with kSpriteMeshTight set.
        m_RD.settingsRaw = (m_RD.settingsRaw & ~kSpriteMeshTight) | ((meshType & 1) != 0 ? kSpriteMeshTight : 0u);
    }
    m_RD.uvDirty = true;
    // Has to follow mesh generation, which settles textureRect. A quad gives (0, 0); a traced
    // outline that starts 3 pixels in gives x = 3.
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
}

// Positions are corners measured from the centre, less the pivot offset, over pixels per unit, and
// uvTransform undoes that. With rect.x 10, width 20, offset -10 and 100 pixels per unit, x runs
// from 0 to 0.2, and x * 100 + 10 gives texture pixels 10 to 30.
void Sprite::GenerateFullRectMesh()
{
    SharedSpriteGeometry& geometry = m_RD.UnshareGeometry();
    const Rectf& rect = m_Rect;
    const Vector2f& offset = m_Offset;
    const float ppu = m_PixelsToUnits;
    m_RD.uvTransform =
        Vector4f(ppu, rect.width / 2.0f + rect.x + offset.x, ppu, rect.height / 2.0f + rect.y + offset.y);
    const float a = rect.width / 2.0f, b = rect.height / 2.0f;
    // Top-left, top-right, bottom-left, bottom-right; the index list below needs this order to
    // form two clockwise triangles.
    const float corners[4][2] = {{-a, b}, {a, b}, {-a, -b}, {a, -b}};
    geometry.vertices.resize_uninitialized(4);
    for (int i = 0; i < 4; ++i)
    {
        SpriteVertex& v = geometry.vertices[size_t(i)];
        v.position = Vector3f((corners[i][0] - offset.x) / ppu, (corners[i][1] - offset.y) / ppu, 0.0f);
        v.uv[0] = v.uv[1] = 0.0f;
    }
    geometry.indices = dynamic_array<uint16_t>({0, 1, 2, 2, 1, 3});
}

void Sprite::GenerateTightMesh(bool usePolygonPaths, const SpritePaths* paths)
{
    SharedSpriteGeometry& geometry = m_RD.UnshareGeometry();
    // When the generator traces, it writes the outlines into the list it was handed, so it gets a
    // local copy and the caller's paths stay unchanged.
    SpritePaths given;
    if (paths != nullptr)
        given = *paths;
    Rectf outline(0.0f, 0.0f, 0.0f, 0.0f);
    GenerateSpriteOutlineAndMesh(m_RD.texture, m_PixelsToUnits, m_Rect, m_Offset, -1.0f, 0, true, m_Extrude,
                                 usePolygonPaths, &given, &geometry.vertices, &geometry.indices, &outline,
                                 &m_RD.uvTransform);
    m_RD.textureRect = Rectf(m_Rect.x + outline.x, m_Rect.y + outline.y, outline.width, outline.height);
}

// Needs textureRect, textureRectOffset and uvTransform to match the mesh already. It writes uv in
// place, so callers unshare the geometry first and clear uvDirty themselves.
void Sprite::GenerateUVs(SharedSpriteGeometry& geometry, Texture2D& texture)
{
    const float W = float(texture.GetGLWidth()), H = float(texture.GetGLHeight());
    const float tw = m_RD.textureRect.width, th = m_RD.textureRect.height;
    const Vector2f p((tw / 2.0f + m_Offset.x) / tw, (th / 2.0f + m_Offset.y) / th);
    const float sx = m_RD.uvTransform.x, ox = m_RD.uvTransform.y, sy = m_RD.uvTransform.z, oy = m_RD.uvTransform.w;
    // These edges serve only the mirrored cases. For a quad with rect.x 10, width 20 and offset
    // -10 in a texture 100 wide, p.x is 0, left 0.1 and right 0.3.
    const float left = (ox - m_Rect.width * p.x + m_RD.textureRectOffset.x) / W;
    const float right = left + tw / W;
    const float bottom = (oy - m_Rect.height * p.y + m_RD.textureRectOffset.y) / H;
    const float top = bottom + th / H;
    const int rotation = m_RD.GetPackingRotation();
    for (SpriteVertex& v : geometry.vertices)
    {
        const float x = v.position.x, y = v.position.y;
        const float u = (x * sx + ox) / W, w = (y * sy + oy) / H;
        switch (rotation)
        {
        case 0:
            v.uv[0] = u, v.uv[1] = w;
            break;
        case 1:
            // Mirrors within the texture rectangle: with left 0.1 and right 0.3, u = 0.15 becomes
            // 0.25.
            v.uv[0] = right + left - u, v.uv[1] = w;
            break;
        case 2:
            v.uv[0] = u, v.uv[1] = top + bottom - w;
            break;
        case 3:
            v.uv[0] = right + left - u, v.uv[1] = top + bottom - w;
            break;
        case 4:
            v.uv[0] = (y * sx + ox) / W, v.uv[1] = (x * sy + oy) / H;
            break;
        default:
            break;
        }
    }
}

// All checks run before the first write, so a refused call leaves the old mesh intact.
bool Sprite::OverrideGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    char message[256];
    if (vertexCount >= 65536)
    {
        std::snprintf(message, sizeof(message),
                      "Vertex array is too large. A sprite mesh may not have more than %d vertices.",
                      kSpriteMaxVertexCount);
        ErrorStringObject(message, GetInstanceID());
        return false;
    }
    if (indexCount % 3 != 0)
    {
        ErrorStringObject(
            "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.",
            GetInstanceID());
        return false;
    }
    for (int i = 0; i < indexCount; ++i)
        if (int(indices[i]) >= vertexCount)
        {
            std::snprintf(message, sizeof(message),
                          "Invalid triangle index array. Some indices are referencing out of bounds vertices. "
                          "IndexCount: %d, VertexCount: %d.",
                          indexCount, vertexCount);
            ErrorStringObject(message, GetInstanceID());
            return false;
        }
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector2f& v = vertices[i];
        if (v.x < 0.0f || v.y < 0.0f || v.x > m_Rect.width || v.y > m_Rect.height)
        {
            std::snprintf(message, sizeof(message),
                          "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).",
                          double(m_Rect.width), double(m_Rect.height));
            ErrorStringObject(message, GetInstanceID());
            return false;
        }
    }
    SharedSpriteGeometry& geometry = m_RD.UnshareGeometry();
    geometry.vertices.resize_uninitialized(size_t(vertexCount));
    // The pivot in pixels from the bottom-left corner, the origin of the supplied vertices. With
    // width 20, offset -10 and 100 pixels per unit, cx is 0 and a vertex at 20 lands at 0.2.
    const float cx = m_Rect.width / 2.0f + m_Offset.x, cy = m_Rect.height / 2.0f + m_Offset.y;
    for (int i = 0; i < vertexCount; ++i)
    {
        SpriteVertex& v = geometry.vertices[size_t(i)];
        v.position = Vector3f((vertices[i].x - cx) / m_PixelsToUnits, (vertices[i].y - cy) / m_PixelsToUnits, 0.0f);
        v.uv[0] = v.uv[1] = 0.0f;
    }
    if (Texture2D* texture = m_RD.texture)
    {
        GenerateUVs(geometry, *texture);
        m_RD.uvDirty = false;
    }
    geometry.indices.assign(indices, indices + indexCount);
    return true;
}

AABB Sprite::GetBounds(const Vector2f& extra) const
{
    const float ppu = m_PixelsToUnits;
    return AABB(Vector3f(extra.x - m_Offset.x / ppu, extra.y - m_Offset.y / ppu, 0.0f),
                Vector3f(m_Rect.width / ppu / 2.0f, m_Rect.height / ppu / 2.0f, 0.1f));
}

Vector2f Sprite::GetPivot() const
{
    return Vector2f(m_Rect.width / 2.0f + m_Offset.x, m_Rect.height / 2.0f + m_Offset.y);
}

// Pixels trimmed at left, bottom, right and top. With width 64, offset 3 and 50 kept, right is 64
// - 53 = 11.
Vector4f Sprite::GetPadding() const
{
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + t.width), m_Rect.height - (o.y + t.height));
}

Vector4f Sprite::GetOuterUV() const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float W = float(texture->GetGLWidth()), H = float(texture->GetGLHeight());
    const Rectf& t = m_RD.textureRect;
    return Vector4f(t.x / W, t.y / H, (t.x + t.width) / W, (t.y + t.height) / H);
}

// Borders are measured from the full rectangle but textureRect may be trimmed, so the trimmed part
// comes off each border. With rect.x 10, width 64, textureRect x 13 and width 50, and borders of
// 8, left is 13 + 8 - 3 = 18 and right is 63 - (8 - 11) = 66, before dividing by the texture
// width.
Vector4f Sprite::GetInnerUV() const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float W = float(texture->GetGLWidth()), H = float(texture->GetGLHeight());
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f padding = GetPadding();
    return Vector4f((t.x + m_Border.x - o.x) / W, (t.y + m_Border.y - o.y) / H,
                    (t.x + t.width - (m_Border.z - padding.z)) / W, (t.y + t.height - (m_Border.w - padding.w)) / H);
}

void Sprite::GeneratePhysicsOutline(float detail, uint8_t alphaThreshold, bool keepHoles, SpritePaths& paths,
                                    int extrude) const
{
    if (m_IsPolygon)
    {
        paths.assign(1, SpritePath(kMemDynamicArray));
        if (const SharedSpriteGeometry* geometry = m_RD.GetGeometry())
        {
            SharedSpriteGeometry* held = const_cast<SharedSpriteGeometry*>(geometry);
            held->AddRef();
            GenerateOutlineFromMeshEdges(held->indices, held->vertices, paths[0]);
            held->Release();
        }
        return;
    }
    const uint32_t grow = extrude < 0 ? m_Extrude : uint32_t(extrude);
    // With true here, a non-empty list counts as input and comes back merely scaled; pass an empty
    // one to have the alpha traced. Traced points arrive in pixels from the pivot, hence the
    // scaling below.
    GenerateSpriteOutlineAndMesh(m_RD.texture, m_PixelsToUnits, m_Rect, m_Offset, detail, alphaThreshold, keepHoles,
                                 grow, true, &paths, nullptr, nullptr, nullptr, nullptr);
    const float scale = 1.0f / m_PixelsToUnits;
    for (SpritePath& path : paths)
        for (Vector2f& p : path)
            p = Vector2f(p.x * scale, p.y * scale);
}

// Runs at the end of a read, when UnshareGeometry has just made the arrays private. Too many
// vertices drop the whole mesh; a bad index list drops the indices but keeps the vertices.
void Sprite::CheckStoredGeometry()
{
    SharedSpriteGeometry* geometry = const_cast<SharedSpriteGeometry*>(m_RD.GetGeometry());
    if (geometry == nullptr)
        return;
    char message[256];
    const size_t vertexCount = geometry->vertices.size();
    const size_t indexCount = geometry->indices.size();
    if (vertexCount > size_t(kSpriteMaxVertexCount))
    {
        std::snprintf(message, sizeof(message),
                      "Vertex array is too large. A sprite mesh may not have more than %d vertices.",
                      kSpriteMaxVertexCount);
        ErrorStringObject(message, GetInstanceID());
        geometry->vertices.clear();
        geometry->indices.clear();
        return;
    }
    if (indexCount % 3 != 0)
    {
        ErrorStringObject(
            "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.",
            GetInstanceID());
        geometry->indices.clear();
        return;
    }
    for (uint16_t index : geometry->indices)
        if (size_t(index) >= vertexCount)
        {
            std::snprintf(message, sizeof(message),
                          "Invalid triangle index array. Some indices are referencing out of bounds vertices. "
                          "IndexCount: %d, VertexCount: %d.",
                          int(indexCount), int(vertexCount));
            ErrorStringObject(message, GetInstanceID());
            geometry->indices.clear();
            // Clearing invalidates the loop's iterators, so the method must leave at once.
            return;
        }
}

namespace
{
// The stored vertex: version 2 holds the position only, version 1 also the
// texture coordinate.
struct StoredSpriteVertex
{
    Vector3f pos;
    Vector2f uv;

    static const char* GetTypeString() { return "SpriteVertex"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(pos);
        // The old coordinate is read only by this reader, and SpriteRenderData::Transfer then
        // ignores it and zeroes uv.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            if (transfer.IsVersionSmallerOrEqual(1))
                TRANSFER(uv);
        }
    }
};
} // namespace

// The order of the transfers is the stored layout, shared by reading and writing. The mesh goes
// through temporary arrays because live vertices have another layout; a sprite without geometry
// writes empty ones.
template <class TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    TRANSFER(texture);
    TRANSFER(alphaTexture);
    dynamic_array<StoredSpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    if (!transfer.IsReading() && m_Geometry != nullptr)
    {
        vertices.resize_uninitialized(m_Geometry->vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            vertices[i].pos = m_Geometry->vertices[i].position;
            vertices[i].uv = Vector2f(m_Geometry->vertices[i].uv[0], m_Geometry->vertices[i].uv[1]);
        }
        indices = m_Geometry->indices;
    }
    TRANSFER(vertices);
    TRANSFER(indices);
    transfer.Align();
    TRANSFER(textureRect);
    TRANSFER(textureRectOffset);
    TRANSFER(settingsRaw);
    TRANSFER(uvTransform);
    if (transfer.IsReading())
    {
        SharedSpriteGeometry& geometry = UnshareGeometry();
        geometry.vertices.resize_uninitialized(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            geometry.vertices[i].position = vertices[i].pos;
            geometry.vertices[i].uv[0] = geometry.vertices[i].uv[1] = 0.0f;
        }
        geometry.indices = indices;
        // Lets AwakeFromLoad compute the coordinates that were zeroed above.
        uvDirty = true;
    }
}

template <class TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Rect);
    TRANSFER(m_Offset);
    TRANSFER(m_Border);
    TRANSFER(m_PixelsToUnits);
    TRANSFER(m_Extrude);
    TRANSFER(m_IsPolygon);
    transfer.Align();
    TRANSFER(m_RD);
    transfer.Align();
    if (transfer.IsReading())
        CheckStoredGeometry();
}

// Only raises flags; the work is done at each sprite's next RefreshUVs.
void MarkAllSpriteUVsDirty()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Sprite), sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->GetRenderData().uvDirty = true;
}
