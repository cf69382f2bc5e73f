#pragma once
// The height grid of a TerrainData: 16-bit samples (0 to 32766, x-major),
// square patches of 17 x 17 vertices on levels 0 (finest) to m_Levels with a
// level-of-detail error and a height range each, the world scale, and the
// physics height field made from the samples on demand. It tells its owner
// (TerrainData::NotifyUsers) and the colliders on its list when the heights
// change. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <vector>

class TerrainData;
namespace PhysicsKit
{
class HeightField;
}

// One user of a heightmap's physics data (a terrain collider): the heightmap
// calls rebuild(owner) when the data changes. The user links and unlinks its
// own node; the heightmap's destructor unlinks every node left.
struct HeightmapColliderNode
{
    HeightmapColliderNode* prev = this;
    HeightmapColliderNode* next = this;
    void* owner = nullptr;
    void (*rebuild)(void* owner) = nullptr;

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
};

// The heightmaps beside a terrain's (null for none), which patch normals
// read across the border: left (-X), top (+Z), right (+X), bottom (-Z).
struct HeightmapNeighbours
{
    const class Heightmap* left = nullptr;
    const class Heightmap* top = nullptr;
    const class Heightmap* right = nullptr;
    const class Heightmap* bottom = nullptr;
};

class Heightmap
{
public:
    static constexpr int kMaxResolution = 34816;
    static constexpr float kMaxSample = 32766.0f;

    explicit Heightmap(TerrainData* owner);
    virtual ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    // 16 * 2^levels + 1 for a requested resolution (no clamp here).
    static int GetAdjustedSize(int size);
    // The levels a resolution gives: max(1, floor(log2(P))).
    static int LevelsForResolution(int resolution);
    static int64_t PatchCountForLevels(int levels);

    void SetResolution(int resolution);
    int GetResolution() const { return m_Width; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetMipLevels() const { return m_Levels; }
    Vector3f GetSize() const;
    void SetSize(const Vector3f& size);
    const Vector3f& GetScale() const { return m_Scale; }
    float GetThickness() const { return m_Thickness; }
    void SetThickness(float thickness);

    float GetHeight(int x, int z) const;
    // Integer sample at the clamped coordinates.
    int16_t GetRawHeight(int x, int z) const;
    float GetInterpolatedHeight(float x, float z) const;
    void GetHeights(int xBase, int zBase, int width, int height, float* out) const;
    void SetHeights(int xBase, int zBase, int width, int height, const float* heights, bool delayLOD);
    Vector3f GetInterpolatedNormal(float x, float z) const;
    float GetSteepness(float x, float z) const;

    int GetPatchIndex(int x, int z, int level) const;
    float GetPatchError(int x, int z, int level) const;
    AABB GetPatchBounds(int x, int z, int level) const;
    AABB GetBounds() const;
    // The 289 vertices of a patch (row along X outer): terrain-local
    // positions, normals and UVs at the given byte strides.
    void FillPatchVertices(float* positions, size_t positionStride, float* normals, size_t normalStride, float* uvs,
                           size_t uvStride, int x, int z, int level, const HeightmapNeighbours* neighbours) const;
    void RecomputeDelayedErrors(std::vector<int>& changedPatches);

    // The height field, made on first use; null without a physics module
    // or when its samples cannot be allocated.
    PhysicsKit::HeightField* GetPhysicsHeightfield();
    bool HasPhysicsHeightfield() const { return m_PhysicsHeightField != nullptr; }
    void AwakeFromLoad();

    void AddCollider(HeightmapColliderNode& node);
    // Bytes of the physics samples for a size: 64-bit, since the largest
    // grid (32769 squared) needs more than 32 bits.
    static uint64_t PhysicsSampleBytes(int width, int height) { return uint64_t(width) * uint64_t(height) * 4u; }

    // The stored form; a read checks the arrays against the sizes (see
    // ValidateAfterRead).
    static const char* GetTypeString() { return "Heightmap"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Arrays that do not match the stored sizes and levels: an error, and
    // the heightmap of resolution 0 in their place. False when it reset.
    bool ValidateAfterRead();

    const dynamic_array<int16_t>& GetHeightsArray() const { return m_Heights; }
    const dynamic_array<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }

private:
    float SampleWorld(int x, int z) const { return float(GetRawHeight(x, z)) * m_Scale.y / kMaxSample; }
    Vector3f SampleNormal(int x, int z) const;
    float SampleWorldAcross(int x, int z, const HeightmapNeighbours& neighbours) const;
    void PatchVertexHeights(int x, int z, int level, float* out) const;
    float ComputePatchError(int x, int z, int level) const;
    void ComputePatchRange(int x, int z, int level);
    void RecomputeAllPatches();
    void RecomputeTouchedPatches(int xBase, int zBase, int width, int height, bool delayLOD);
    void CreatePhysicsHeightfield();
    void RebuildPhysicsHeightfield();
    void ReleasePhysicsHeightfield();
    void RebuildColliders();
    void Notify(uint32_t flags);
    void ResetToEmpty();

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    HeightmapColliderNode m_Colliders;
    int m_Width = 0;
    int m_Height = 0;
    int m_Levels = 0;
    float m_Thickness = 1;
    Vector3f m_Scale{1, 1, 1};
    PhysicsKit::HeightField* m_PhysicsHeightField = nullptr;
};

template <class TransferFunction> void Heightmap::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Heights);
    transfer.Align();
    TRANSFER(m_PrecomputedError);
    TRANSFER(m_MinMaxPatchHeights);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    // Stored before the levels, the reverse of the member order.
    TRANSFER(m_Thickness);
    TRANSFER(m_Levels);
    TRANSFER(m_Scale);
}
