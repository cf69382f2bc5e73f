/*
 * Manages the life of the occlusion tome. Reading a stored block and SetPVSData both end in
 * ReplaceTome, which gives up the old tome before asking the module for a new one; writing copies
 * the bytes out through TakeBlockFromTome. The renderer scene is told through optional hooks, so
 * that it stops using data that has been loaded anew or is about to be deleted.
 */
#include "Runtime/Lighting/SceneSettings.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(SceneSettings, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SceneSettings)

namespace
{
OcclusionDataHooks gOcclusionHooks;

void MarkOcclusionDataChanged()
{
    if (gOcclusionHooks.markOcclusionDataChanged != nullptr)
        gOcclusionHooks.markOcclusionDataChanged();
}
} // namespace

void SetOcclusionDataHooks(const OcclusionDataHooks& hooks)
{
    gOcclusionHooks = hooks;
}

SceneSettings* GetSceneSettingsPtr()
{
    return static_cast<SceneSettings*>(GetManagerPtrFromContext(ManagerContext::kSceneSettings));
}

SceneSettings::SceneSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_PVSObjectsArray(kMemRenderer), m_PVSPortalsArray(kMemRenderer)
{
}

SceneSettings::~SceneSettings()
{
    // A tome left by an object never cleaned up still goes back to the module.
    if (m_Tome != nullptr && GetIUmbra() != nullptr)
        GetIUmbra()->DeleteTome(m_Tome);
}

void SceneSettings::ReplaceTome(const dynamic_array<uint8_t>& block)
{
    IUmbra* umbra = GetIUmbra();
    if (m_Tome != nullptr)
    {
        if (umbra != nullptr)
            umbra->DeleteTome(m_Tome);
        m_Tome = nullptr;
    }
    if (!block.empty() && umbra != nullptr)
        m_Tome = umbra->CreateTome(block.data(), block.size());
}

void SceneSettings::TakeBlockFromTome(dynamic_array<uint8_t>& block) const
{
    // Cleared first, so that no tome, no module and a size of zero all write an empty block.
    block.clear();
    IUmbra* umbra = GetIUmbra();
    if (m_Tome == nullptr || umbra == nullptr)
        return;
    const size_t size = umbra->GetTomeSize(m_Tome);
    if (size == 0)
        return;
    const uint8_t* data = GetTomeBytes(m_Tome);
    block.resize_initialized(size);
    std::memcpy(block.data(), data, size);
}

void SceneSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    MarkOcclusionDataChanged();
}

void SceneSettings::MainThreadCleanup()
{
    // Asked before the delete, while the pointers can still be compared; a tome the renderer scene
    // isn't using needs no mark.
    if (m_Tome != nullptr && gOcclusionHooks.currentTome != nullptr && gOcclusionHooks.currentTome() == m_Tome)
        MarkOcclusionDataChanged();
    if (m_Tome != nullptr)
    {
        if (GetIUmbra() != nullptr)
            GetIUmbra()->DeleteTome(m_Tome);
        // Keeps the destructor from deleting the same tome a second time.
        m_Tome = nullptr;
    }
    Super::MainThreadCleanup();
}
