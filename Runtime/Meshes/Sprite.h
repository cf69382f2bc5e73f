#pragma once
// Sprite (class 213): a rectangle of a texture made drawable. It records
// the rectangle, pivot, pixels-per-unit scale, 9-slice borders and packing
// state, and owns a small mesh (positions, texture coordinates, 16-bit
// triangle indices) that is a full-rectangle quad, a tight mesh around the
// opaque pixels, or one a script gave. Texture coordinates are never
// stored: they are derived from the positions whenever they are stale.
// Main thread only; drawing in flight holds extra references to the
// geometry, whose count changes atomically.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/VertexWriters.h"
#include "Runtime/Meshes/SpriteMeshGeneration.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

#include <atomic>

class Sprite;
class Texture2D;

// Settings bits of the render data.
enum SpriteSettingsBits : uint32_t
{
    kSpritePacked = 1u << 0,
    // 1 rectangle, 0 tight.
    kSpritePackingModeRectangle = 1u << 1,
    kSpritePackingRotationShift = 2,
    kSpritePackingRotationMask = 0xFu << 2,
    // 1 tight, 0 full rectangle; a tight sprite may have its geometry
    // overridden.
    kSpriteMeshTight = 1u << 6,
};

const int kSpriteMaxVertexCount = 65535;

// The reference-counted, copy-on-write vertex and index arrays of a sprite.
struct SharedSpriteGeometry
{
    std::atomic<int> refCount{1};
    dynamic_array<SpriteVertex> vertices = dynamic_array<SpriteVertex>(kMemDynamicArray);
    dynamic_array<uint16_t> indices = dynamic_array<uint16_t>(kMemDynamicArray);

    static SharedSpriteGeometry* Create();
    void AddRef(int count = 1) { refCount.fetch_add(count, std::memory_order_relaxed); }
    // Drops count references; frees the geometry (Sprites label) with the
    // last; any thread.
    void Release(int count = 1);
};

class SpriteRenderData
{
public:
    explicit SpriteRenderData(Sprite& owner) : m_Owner(&owner) {}
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0;
    Vector4f uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f);
    bool uvDirty = true;

    SharedSpriteGeometry& GetOrCreateSharedGeometry();
    // Null before the first use.
    const SharedSpriteGeometry* GetGeometry() const { return m_Geometry; }
    // The geometry made private: copied when another holder shares it.
    SharedSpriteGeometry& UnshareGeometry();
    // Recomputes the texture coordinates when they are stale (or forced)
    // and the texture resolves.
    void RefreshUVs(bool force);
    int GetPackingRotation() const
    {
        return int((settingsRaw & kSpritePackingRotationMask) >> kSpritePackingRotationShift);
    }

    static const char* GetTypeString() { return "SpriteRenderData"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    Sprite* m_Owner;
    SharedSpriteGeometry* m_Geometry = nullptr;
};

class Sprite : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Sprite, NamedObject, ClassIDType(213), "Sprite")
public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Sprite() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // meshType 1 asks for a tight mesh; pivot in 0..1 of the rectangle.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit, uint32_t extrude,
                    int meshType, const Vector4f& border, bool usePolygonPaths, const SpritePaths* paths);
    // Vertices in pixels from the rectangle's bottom-left corner. Refused,
    // with an error, for geometry a sprite cannot hold.
    bool OverrideGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount);

    AABB GetBounds(const Vector2f& extraOffset = Vector2f()) const;
    Vector2f GetPivot() const;
    Vector4f GetPadding() const;
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    // The 2D physics shape in world units; extrude below 0 takes the
    // sprite's own.
    void GeneratePhysicsOutline(float detail, uint8_t alphaThreshold, bool keepHoles, SpritePaths& paths,
                                int extrude) const;

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool GetIsPolygon() const { return m_IsPolygon; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }

    // The stored form's texture coordinates, computed from the positions.
    void GenerateUVs(SharedSpriteGeometry& geometry, Texture2D& texture);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void GenerateFullRectMesh();
    void GenerateTightMesh(bool usePolygonPaths, const SpritePaths* paths);
    // What a stored form may not hold is dropped with an error.
    void CheckStoredGeometry();

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
};

// Every loaded sprite recomputes its texture coordinates on next use (the
// device sizes of textures may have changed).
void MarkAllSpriteUVsDirty();
