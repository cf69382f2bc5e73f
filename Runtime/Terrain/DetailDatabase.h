#pragma once
// The grass and detail-mesh layers of a TerrainData: here only their stored
// fields (patches, prototypes, waving grass settings, the preloaded atlas
// textures) and the tree database's two lists, which are stored inside this
// record. Its behaviour comes with the detail renderer. Main thread.

#include "Runtime/Terrain/TerrainTypes.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <vector>

class DetailDatabase
{
public:
    DetailDatabase(TreeDatabase* trees) : m_TreeDatabase(trees) {}

    std::vector<DetailPatch>& GetPatches() { return m_Patches; }
    std::vector<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    const std::vector<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    ColorRGBAf& WavingGrassTint() { return m_WavingGrassTint; }
    float& WavingGrassStrength() { return m_WavingGrassStrength; }
    float& WavingGrassAmount() { return m_WavingGrassAmount; }
    float& WavingGrassSpeed() { return m_WavingGrassSpeed; }
    std::vector<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }

    static const char* GetTypeString() { return "DetailDatabase"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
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
};
