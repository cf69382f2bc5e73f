#pragma once
// SceneSettings: the per-scene manager (manager-context slot 23) of the
// scene's precomputed occlusion data and the renderers and portals it
// refers to. The stored block goes to the occlusion module (IUmbra), which
// makes the loaded tome this object owns; writing takes the block back from
// the tome. Without the module no tome is made. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Lighting/LightingReferences.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Rendering/IUmbra.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstring>
#include <type_traits>

// What the renderer scene offers the occlusion settings, installed with it:
// forget the occlusion data it used (rebuilt at its next use), and the tome it
// currently culls with.
struct OcclusionDataHooks
{
    void (*markOcclusionDataChanged)() = nullptr;
    const OcclusionTome* (*currentTome)() = nullptr;
};
void SetOcclusionDataHooks(const OcclusionDataHooks& hooks);

class SceneSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(SceneSettings, LevelGameManager, ClassID(SceneSettings), "SceneSettings")

    typedef dynamic_array<PPtr<RendererReference>> RendererArray;
    typedef dynamic_array<PPtr<OcclusionPortalReference>> PortalArray;

    SceneSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SceneSettings() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Only a scene with occlusion data is written for a build.
    bool ShouldWriteForBuild() const override { return m_Tome != nullptr; }

    const OcclusionTome* GetTome() const { return m_Tome; }
    // The builder's and tests' way in: a baked block (loaded through the
    // occlusion module) and the renderers and portals its user IDs name.
    void SetPVSData(const dynamic_array<uint8_t>& block) { ReplaceTome(block); }
    void SetPVSObjectsArray(const RendererArray& objects) { m_PVSObjectsArray = objects; }
    void SetPVSPortalsArray(const PortalArray& portals) { m_PVSPortalsArray = portals; }
    const RendererArray& GetPVSObjectsArray() const { return m_PVSObjectsArray; }
    const PortalArray& GetPVSPortalsArray() const { return m_PVSPortalsArray; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // Deletes the current tome and makes one from the block (none when empty).
    void ReplaceTome(const dynamic_array<uint8_t>& block);
    void TakeBlockFromTome(dynamic_array<uint8_t>& block) const;

    OcclusionTome* m_Tome = nullptr;
    RendererArray m_PVSObjectsArray;
    PortalArray m_PVSPortalsArray;
};

// The current scene's settings (slot 23), or null.
SceneSettings* GetSceneSettingsPtr();

template <class TransferFunction> void SceneSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    dynamic_array<uint8_t> block(kMemTempAlloc);
    if (transfer.IsWriting())
        TakeBlockFromTome(block);
    transfer.Transfer(block, "m_PVSData");
    transfer.Align();
    if (transfer.IsReading())
    {
        bool present = true;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            present = transfer.DidReadLastProperty();
        if (present)
            ReplaceTome(block);
    }
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
}
