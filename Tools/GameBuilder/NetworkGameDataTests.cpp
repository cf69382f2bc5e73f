/*
 * Builds a one-scene game into a folder, loads its network manager and then its scene, and
 * compares both with the JSON. The manager has to be loaded first, because the test sets a level
 * prefix on it that the scene's views are expected to pick up while loading. The fixture empties
 * the manager's slot at the end, so the context does not keep pointing to this test's manager.
 */
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
class NetworkGameDataTest : public GameDataTest
{
protected:
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
        GameDataTest::TearDown();
    }
    template <class T> T* FindLoaded()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(T::GetClassIDStatic(), found, true);
        return found.empty() ? nullptr : static_cast<T*>(found.back());
    }
};
} // namespace

// The manager's settings and a scene's views come back as described; scene
// view IDs take the prefix the manager holds when their scene loads, an
// allocated ID keeps none.
TEST_F(NetworkGameDataTest, DescribedSettingsAndViewsLoadBackWithTheLevelPrefix)
{
    std::string error;
    // The two views differ in ID kind and in synchronization value, so a mix-up between them would
    // show.
    ASSERT_TRUE(BuildDescribedGame(m_Folder, R"({
        "settings": {"network": {"m_DebugLevel": 2, "m_Sendrate": 30}},
        "scenes": [{"name": "Lobby", "objects": [
            {"name": "Door", "components": [{"class": "NetworkView",
                "fields": {"m_StateSynchronization": 2, "m_ViewID": {"m_ID": 7, "m_Type": 1}}}]},
            {"name": "Key", "components": [{"class": "NetworkView",
                "fields": {"m_StateSynchronization": 0, "m_ViewID": {"m_ID": 16384, "m_Type": 0}}}]}]}]})",
                                   error))
        << error;
    const std::string managers = m_Folder / "Data/globalgamemanagers";
    const std::string assets = m_Folder / "Data/globalgamemanagers.assets";
    // The mask has one bit, so only the network manager's slot is asked for.
    ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kNetworkManager), "");
    NetworkManager* manager = GetNetworkManagerPtr();
    ASSERT_NE(manager, nullptr);
    EXPECT_GT(manager->GetInstanceID(), 0) << "read from a file";
    EXPECT_EQ(manager->GetDebugLevel(), 2);
    EXPECT_EQ(manager->GetSendRate(), 30.0f);
    EXPECT_TRUE(manager->GetAssetToPrefab().empty());

    manager->SetLevelPrefix(3);
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    dynamic_array<Object*> views(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(NetworkView), views, true);
    // Without this count the loop below would pass on an empty list.
    ASSERT_EQ(views.size(), 2u);
    for (Object* object : views)
    {
        NetworkView& view = *static_cast<NetworkView*>(object);
        EXPECT_EQ(view.GetObserved(), view.GetGameObject().QueryComponent<Transform>()) << "observes its transform";
        // The views may be found in either order, so the kind of ID tells which one this is. ID 7
        // was described without a prefix and must come back with the 3 set above.
        if (view.GetViewID().IsSceneID())
        {
            EXPECT_EQ(view.GetStateSynchronization(), 2);
            EXPECT_EQ(view.GetViewID().m_ID, 7u);
            EXPECT_EQ(view.GetViewID().m_LevelPrefix, 3u);
        }
        else
        {
            EXPECT_EQ(view.GetStateSynchronization(), 0);
            EXPECT_EQ(view.GetViewID(), NetworkViewID::MakeAllocatedID(16384));
        }
    }
}
