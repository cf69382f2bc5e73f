#pragma once
// The texture layers of a TerrainData: splat prototypes, the alphamaps that
// weight them (layer 4k + c in channel c of alphamap k), and the two
// textures made from them for distant terrain: the base map (the layers'
// blended colour) and the specular/metallic base map. The generation also
// runs on the loading thread (threaded: no instance IDs, no uploads);
// everything else on the main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Terrain/TerrainTypes.h"

#include <algorithm>
#include <vector>

class TerrainData;

class SplatDatabase
{
public:
    static constexpr int kMinResolution = 16;
    static constexpr int kMaxResolution = 2048;

    explicit SplatDatabase(TerrainData* owner) : m_Owner(owner) {}
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    int GetDepth() const { return int(m_Splats.size()); }
    const std::vector<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    const std::vector<PPtr<Texture2D>>& GetAlphaTextures() const { return m_AlphaTextures; }
    int GetAlphaTextureCount() const { return int(m_AlphaTextures.size()); }
    // Null for an index outside the list.
    Texture2D* GetAlphamapTexture(int index) const;
    bool GetMaterialRequiresMetallic() const { return m_MaterialRequiresMetallic; }
    bool GetMaterialRequiresSmoothness() const { return m_MaterialRequiresSmoothness; }
    bool IsBasemapDirty() const { return m_BasemapDirty; }
    void SetBasemapDirty(bool dirty) { m_BasemapDirty = dirty; }
    int GetColorSpace() const { return m_ColorSpace; }

    // out / in: [height][width][layers]; the caller checks the rectangle.
    void GetAlphamaps(int x, int y, int width, int height, float* out) const;
    void SetAlphamaps(int x, int y, int width, int height, const float* in);
    void SetAlphamapResolution(int resolution);
    void SetBaseMapResolution(int resolution);
    void SetSplatPrototypes(const std::vector<SplatPrototype>& prototypes);
    // The layers and their alphamaps as stored, nothing generated (the game
    // builder writes them so; the list must hold one alphamap per four layers).
    void SetStoredLayers(const std::vector<SplatPrototype>& prototypes, const std::vector<PPtr<Texture2D>>& alphamaps)
    {
        m_Splats = prototypes;
        m_AlphaTextures = alphamaps;
        m_BasemapDirty = true;
    }
    void SetStoredResolutions(int alphamap, int basemap)
    {
        m_AlphamapResolution = std::clamp(alphamap, kMinResolution, kMaxResolution);
        m_BaseMapResolution = std::clamp(basemap, kMinResolution, kMaxResolution);
    }
    void SetMaterialRequiresMetallic(bool value);
    void SetMaterialRequiresSmoothness(bool value);
    void RecalculateBasemapIfDirty();
    Texture2D* GetBasemap();
    Texture2D* GetSpecularMetallicBasemap() const;
    void RecalculateBasemap(bool threaded);
    void AwakeFromLoad();
    // Destroys the two generated textures (the terrain data's clean-up).
    void DestroyBasemaps();

    // The splat weights, a byte per layer per alphamap texel (row-major,
    // layer fastest); also the input of the generation.
    void GetSplatWeights(dynamic_array<uint8_t>& weights) const;

    static const char* GetTypeString() { return "SplatDatabase"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Splats);
        TRANSFER(m_AlphaTextures);
        TRANSFER(m_AlphamapResolution);
        TRANSFER(m_BaseMapResolution);
        TRANSFER(m_ColorSpace);
        TRANSFER(m_MaterialRequiresMetallic);
        TRANSFER(m_MaterialRequiresSmoothness);
        transfer.Align();
    }
    // A stored alphamap list that does not hold one entry per four layers:
    // an error and the default database. False when it reset.
    bool ValidateAfterRead();

private:
    Texture2D* MakeAlphamap(int number, bool firstLayerFull);
    void FillAlphamap(Texture2D& texture, bool firstLayerFull);
    int OwnerID() const;

    TerrainData* m_Owner;
    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    Texture2D* m_BaseMap = nullptr;
    Texture2D* m_SpecularMetallicBaseMap = nullptr;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    int m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
    bool m_BasemapDirty = true;
};
