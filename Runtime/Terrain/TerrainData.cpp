/*
 * Ties a terrain asset's databases to the objects that use it. Loading reads the stored databases
 * and validates them, rebuilds derived data, then tells the users to rebuild; cleanup tells the
 * users first and then destroys the derived resources. Users are kept as sorted instance IDs,
 * resolved to objects only when a notification goes out, so the set doesn't keep pointers to them.
 */
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Terrain/Terrain.h"

#include <algorithm>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(TerrainData)

namespace
{
// One handler shared by all TerrainData; setting another replaces it.
TerrainData::TerrainChangedHandler gTerrainChangedHandler = nullptr;
}

void TerrainData::SetTerrainChangedHandler(TerrainChangedHandler handler)
{
    gTerrainChangedHandler = handler;
}

// The detail database is given the tree database's address, so the tree member must stay declared
// before it. The databases receive this while it is still under construction.
TerrainData::TerrainData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this), m_TreeDatabase(this), m_DetailDatabase(this, &m_TreeDatabase),
      m_Heightmap(this), m_Users(kMemTerrain)
{
}

TerrainData::~TerrainData()
{
    m_Users.clear_dealloc();
}

template <class TransferFunction> void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kHideInEditorMask);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kHideInEditorMask);
    transfer.Transfer(m_Heightmap, "m_Heightmap", kHideInEditorMask);
    if (transfer.IsReading())
    {
        // Counts that disagree with their sizes never reach the databases'
        // indexing: each falls back to its default.
        m_SplatDatabase.ValidateAfterRead();
        m_DetailDatabase.ValidateAfterRead();
        m_Heightmap.ValidateAfterRead();
    }
}

void TerrainData::MainThreadCleanup()
{
    // Comes first, so users hear of the destruction while the basemaps, prototype materials and
    // atlas have yet to be destroyed here.
    NotifyUsers(kAssetDestroyed);
    m_SplatDatabase.DestroyBasemaps();
    m_TreeDatabase.DestroyPrototypeMaterials();
    m_DetailDatabase.DestroyAtlas();
    NamedObject::MainThreadCleanup();
}

void TerrainData::AwakeFromLoadThreaded()
{
    NamedObject::AwakeFromLoadThreaded();
    m_SplatDatabase.RecalculateBasemap(true);
    m_DetailDatabase.PreloadAtlasThreaded();
}

void TerrainData::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    m_SplatDatabase.AwakeFromLoad();
    m_DetailDatabase.RefreshPrototypes();
    m_TreeDatabase.RefreshPrototypes();
    // Sent after the splat, detail and tree steps, so that handlers run against their refreshed
    // state.
    NotifyUsers(kRebuildAll);
    m_Heightmap.AwakeFromLoad();
}

void TerrainData::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.ValidateLayers();
}

void TerrainData::AddUserID(int id)
{
    int* at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at != m_Users.end() && *at == id)
        return;
    // Keep an index, not the pointer: push_back may reallocate. Adding 5 to {3, 7, 9} gives index
    // 1, then {3, 7, 9, 5}, and the rotate makes {3, 5, 7, 9}.
    const size_t index = size_t(at - m_Users.begin());
    m_Users.push_back(id);
    std::rotate(m_Users.begin() + index, m_Users.end() - 1, m_Users.end());
}

void TerrainData::RemoveUserID(int id)
{
    int* at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at == m_Users.end() || *at != id)
        return;
    // Moves the ID to the end and keeps the rest sorted: removing 5 from {3, 5, 7, 9} gives {3, 7,
    // 9, 5} before the pop.
    std::rotate(at, at + 1, m_Users.end());
    m_Users.pop_back();
}

bool TerrainData::HasUserID(int id) const
{
    return std::binary_search(m_Users.begin(), m_Users.end(), id);
}

void TerrainData::AddUser(Quelt::GameObject* user)
{
    // A null user is entered as ID 0, like any other ID.
    AddUserID(user ? user->GetInstanceID() : 0);
}
void TerrainData::RemoveUser(Quelt::GameObject* user)
{
    RemoveUserID(user ? user->GetInstanceID() : 0);
}
bool TerrainData::HasUser(Quelt::GameObject* user) const
{
    return HasUserID(user ? user->GetInstanceID() : 0);
}

void TerrainData::NotifyUsers(uint32_t flags)
{
    // By copy: a handler or a script may add or remove users.
    const dynamic_array<int> users(m_Users);
    for (int id : users)
    {
        Quelt::GameObject* go = PPtr<Quelt::GameObject>(id).Get();
        // IDs that no longer resolve are skipped but stay in the set.
        if (go == nullptr)
            continue;
        if (gTerrainChangedHandler != nullptr)
            gTerrainChangedHandler(*go, flags);
        MessageData data;
        data.SetInt(int(flags));
        go->SendMessageAny(kTerrainChanged, data);
    }
}

void TerrainData::NotifyTreeInstanceChanged(int index)
{
    const dynamic_array<int> users(m_Users);
    for (int id : users)
    {
        Quelt::GameObject* go = PPtr<Quelt::GameObject>(id).Get();
        if (go == nullptr)
            continue;
        // Calls the Terrain directly with the index, bypassing the change handler; the message
        // below carries only the flag, and goes out even without a Terrain.
        if (Terrain* terrain = go->QueryComponent<Terrain>())
            terrain->RefreshTreeInstance(index);
        MessageData data;
        data.SetInt(int(kTreesChanged));
        go->SendMessageAny(kTerrainChanged, data);
    }
}
