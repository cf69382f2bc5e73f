#pragma once
// TerrainData (class 156): the terrain asset. It holds the four databases
// (splat, tree, detail, heightmap; members, not objects) and the sorted set
// of the game objects that use it, which it tells about every change
// (NotifyUsers: each user's Terrain, then the message "OnTerrainChanged").
// AwakeFromLoadThreaded may run on the loading thread; everything else on
// the main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainTypes.h"
#include "Runtime/Terrain/TreeDatabase.h"

namespace Quelt
{
class GameObject;
}

class TerrainData : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TerrainData, NamedObject, ClassID(TerrainData), "TerrainData")
public:
    TerrainData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainData() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void CheckConsistency() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }

    void AddUser(Quelt::GameObject* user);
    void RemoveUser(Quelt::GameObject* user);
    bool HasUser(Quelt::GameObject* user) const;
    // The same by instance ID (0 for none).
    void AddUserID(int instanceID);
    void RemoveUserID(int instanceID);
    bool HasUserID(int instanceID) const;
    const dynamic_array<int>& GetUsers() const { return m_Users; }

    void NotifyUsers(uint32_t flags);
    void NotifyTreeInstanceChanged(int index);

    // The terrain component's change handler; the Terrain component issue
    // installs it. Null: users get the message only.
    typedef void (*TerrainChangedHandler)(Quelt::GameObject& user, uint32_t flags);
    static void SetTerrainChangedHandler(TerrainChangedHandler handler);

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<int> m_Users;
};
