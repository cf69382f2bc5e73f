#pragma once
// The grass and detail-mesh layers of a TerrainData: a grid of square
// patches, each holding one byte per cell and per prototype it uses (how
// many objects stand there), the prototypes with the mesh data extracted
// from them, one atlas shared by every prototype's texture, and the patch
// meshes built from all this for the per-camera detail renderers. The tree
// database's two lists are stored inside this record. PreloadAtlasThreaded
// runs on the loading thread; everything else on the main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Terrain/TerrainTypes.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cstdint>
#include <vector>

class Mesh;
class TerrainData;
class Texture2D;

enum DetailRenderMode
{
    kDetailRenderBillboard = 0,
    kDetailRenderVertexLit = 1,
    kDetailRenderWavingMesh = 2,
    kDetailRenderModeCount = 3,
};

// A patch mesh never has more vertices than this.
constexpr int kDetailPatchMaxVertices = 65000;

// One prototype's mesh as the patch meshes copy it (not stored). Empty
// vertices: the prototype places nothing.
struct DetailPrototypeMesh
{
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> triangles;
    void Clear() { *this = DetailPrototypeMesh(); }
};

class DetailDatabase
{
public:
    DetailDatabase(TerrainData* owner, TreeDatabase* trees);
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    // Empty while nothing was written (every patch then holds nothing).
    std::vector<DetailPatch>& GetPatches() { return m_Patches; }
    std::vector<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    const std::vector<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    int GetPatchCount() const { return m_PatchCount; }
    // The bounds of SetDetailResolution, also required of what is read.
    static constexpr int kMaxPatchCount = 10000;
    static constexpr int kMaxPatchSamples = 1000;
    int GetPatchSamples() const { return m_PatchSamples; }
    int GetResolution() const { return m_PatchCount * m_PatchSamples; }
    ColorRGBAf& WavingGrassTint() { return m_WavingGrassTint; }
    float& WavingGrassStrength() { return m_WavingGrassStrength; }
    float& WavingGrassAmount() { return m_WavingGrassAmount; }
    float& WavingGrassSpeed() { return m_WavingGrassSpeed; }
    std::vector<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }

    // Layers. Maps are totalHeight rows of totalWidth ints.
    void SetDetailResolution(int detailResolution, int resolutionPerPatch);
    int GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight, std::vector<int>* out) const;
    void GetLayer(int xBase, int yBase, int totalWidth, int totalHeight, int layer, int* map) const;
    void SetLayers(int xBase, int yBase, int totalWidth, int totalHeight, int layer, const int* map);
    void ResetDirtyDetails();
    bool IsPatchEmpty(int x, int y) const;
    bool IsPatchDirty(int x, int y) const;
    void ValidateLayers();
    // After a read: counts that disagree with the stored lists empty the
    // database (logged); true when it was kept.
    bool ValidateAfterRead();

    // Prototypes and the atlas.
    void SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes);
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty()
    {
        if (m_PrototypesDirty)
            RefreshPrototypes();
    }
    void RemoveDetailPrototype(int index);
    void PreloadAtlasThreaded();
    void DestroyAtlas();
    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }
    bool ArePrototypesDirty() const { return m_PrototypesDirty; }
    const std::vector<DetailPrototypeMesh>& GetPrototypeMeshes() const { return m_PrototypeMeshes; }

    // Patch meshes (in terrain-local space; the caller owns the mesh).
    Mesh* CreatePatchMesh(int patchX, int patchY, const Vector3f& terrainSize, int renderMode, float density);
    void ComputeVertexAndIndexCount(const DetailPatch& patch, int renderMode, float density, int& vertexCount,
                                    int& indexCount) const;
    // 1 to 64: the ordered-dither entry of a cell plus one.
    static int GetDitherValue(int x, int z);

    static const char* GetTypeString() { return "DetailDatabase"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // The stored form holds every patch of the grid.
        if (transfer.IsWriting())
            EnsurePatches();
        TRANSFER(m_Patches);
        TRANSFER(m_DetailPrototypes);
        TRANSFER(m_PatchCount);
        TRANSFER(m_PatchSamples);
        TRANSFER(m_RandomRotations);
        transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
        TRANSFER(m_WavingGrassStrength);
        TRANSFER(m_WavingGrassAmount);
        TRANSFER(m_WavingGrassSpeed);
        m_TreeDatabase->Transfer(transfer);
        // Trees stored before version 2 were built without their prefab's scale.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_TreeDatabase->SetIgnorePrefabScale(true);
        TRANSFER(m_PreloadTextureAtlasData);
    }

private:
    // Patches are made on the first write: until then (m_Patches empty) a
    // grid of any size holds nothing, so a fine grid costs no memory.
    void EnsurePatches();
    const DetailPatch* FindPatch(int x, int y) const;
    bool BuildPatchMesh(Mesh& mesh, int patchX, int patchY, const Vector3f& terrainSize, int renderMode, float density,
                        int vertexCount, int indexCount);
    bool TakesPart(int prototype, int renderMode) const;
    void SetupPrototypeMeshes(std::vector<Texture2D*>& sources);
    void PackAtlas(std::vector<Texture2D*>& sources, std::vector<Rectf>& rects, bool upload);
    void RemapPrototypeUVs(const Rectf* rects, size_t count);
    void DropStaleLayers();
    int GetOwnerInstanceID() const;

    TerrainData* m_OwnerTerrainData;
    TreeDatabase* m_TreeDatabase;
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int m_PatchCount = 0;
    int m_PatchSamples = 8;
    std::vector<Vector3f> m_RandomRotations;
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;

    // Run time.
    std::vector<DetailPrototypeMesh> m_PrototypeMeshes;
    bool m_PrototypesDirty = true;
    Texture2D* m_AtlasTexture = nullptr;
    // One per preloaded texture, packed on the loading thread.
    std::vector<Rectf>* m_PreloadedAtlasRects = nullptr;
    Rand m_Random{0};
};
