#pragma once
// Tree (class 193): the component on a tree prefab, and on each game object
// of its LOD levels, that drives the tree's wind. Each time its renderer is
// about to render it writes the wind into the renderer's custom shader
// properties: the wind of its wind asset through the local wind manager
// when one is assigned and the first material asks for wind, else the wind
// zones' plain vector "_Wind". The renderers of one LOD group that share a
// wind asset evaluate it once a frame, on the master tree, and the others
// copy its properties. Main thread only.

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/TreeWind/SpeedTreeLocalWindManager.h"
#include "Runtime/TreeWind/SpeedTreeWindAsset.h"

class Renderer;

class Tree : public Quelt::Component
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(Tree, Quelt::Component, ClassID(Tree), "Tree")
public:
    Tree(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Tree() override;
    // Registers the will-render handler.
    static void InitializeClass();

    // OnWillRenderObject only.
    uint32_t CalculateSupportedMessages() override { return 16; }
    // Clears its mesh renderer's wind and gives the local wind back.
    void WillDestroyComponent() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
    }

    PPtr<SpeedTreeWindAsset> GetSpeedTreeWindAsset() const { return m_SpeedTreeWindAsset; }
    void SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset> asset) { m_SpeedTreeWindAsset = asset; }
    // The wind asset resolves.
    bool HasSpeedTreeWind() const;

    // Writes the wind of this frame into the game object's renderer.
    void OnWillRenderObject();

    // The frame time the asset's wind was last evaluated here; -1 for none.
    float GetLastWindUpdateTime() const { return m_LastWindUpdateTime; }
    const SpeedTreeLocalWind* GetLocalWind() const { return m_LocalWind; }
    const RendererWindPhases& GetWindState() const { return m_WindState; }

private:
    bool UpdateSpeedTreeWind(Renderer& renderer, SpeedTreeWindAsset& asset);
    Tree* FindMasterTree(Renderer& renderer);
    void ReleaseLocalWind();

    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    float m_LastWindUpdateTime = -1.0f;
    SpeedTreeLocalWind* m_LocalWind = nullptr;
    RendererWindPhases m_WindState;
};
