/*
 * Exercises network views as components on real game objects, together with a manager made for
 * tests. Most tests share a fixture that puts the manager into the context, records the game
 * objects it makes and destroys them afterwards. The stored-form test stands apart: it produces
 * bare views without a game object and compares their bytes. The others change a view or the
 * manager and then look at list membership, lookups, scope bits, the owner address or the log.
 */
#include "Runtime/LegacyNetworking/NetworkView.h"

#include "Compat/RakNet/BitStream.h"
#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// A manager in slot 13, as the player has one, and views on game objects.
class NetworkViewTest : public ::testing::Test
{
protected:
    // The manager has to be in place before the first view is made, because the tests expect new
    // views in its lists.
    void SetUp() override { SetManagerInContext(ManagerContext::kNetworkManager, m_Manager.get()); }
    // The objects go first, while the manager is still in the context, so that their views can
    // leave its lists. The slot is emptied before the fixture's own manager goes, which would
    // otherwise leave a stale pointer there.
    void TearDown() override
    {
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    }
    // Records the game object for TearDown; the returned reference is good until that object is
    // destroyed.
    NetworkView& MakeView()
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Viewed", "Transform", "NetworkView", nullptr);
        m_Objects.push_back(&go);
        return *go.QueryComponent<NetworkView>();
    }
    // Compares addresses, so a second view with an equal ID does not count as this one.
    static bool Lists(List<NetworkViewListNode>& list, const NetworkView& view)
    {
        for (NetworkViewListNode& node : list)
            if (node.GetData() == &view)
                return true;
        return false;
    }

    ScopedNetworkManager m_Manager;
    // Plain pointers that TearDown destroys. A test that destroys one itself must take it out, or
    // it would be destroyed twice.
    std::vector<Quelt::GameObject*> m_Objects;
};

// Low byte first on any host: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

// The streamed form from the field table: the Component's game object
// reference, the enabled byte aligned to 4, the synchronisation, the
// observed reference (4-byte file ID, 8-byte path ID), then "m_ID" and
// "m_Type"; the level prefix is never written.
TEST(NetworkViewStoredForm, BytesFollowTheFieldTableInBothByteOrders)
{
    EnsureObjectModelForTests();
    NetworkView* view =
        static_cast<NetworkView*>(Object::Produce(ClassID(NetworkView), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(view, nullptr);
    view->Reset();
    EXPECT_EQ(view->GetStateSynchronization(), 1) << "a new view is reliable delta-compressed";
    view->SetStateSynchronization(2);
    NetworkViewID id = NetworkViewID::MakeSceneID(0x01020304u);
    // A prefix other than 0 makes the check meaningful: if it were stored, the bytes below would
    // differ and the view read back would carry 9.
    id.m_LevelPrefix = 9;
    view->SetViewID(id);

    // The whole form is 40 bytes: 12 for the game object, 4 for the enabled byte with its padding,
    // 4 for the synchronisation, 12 for the observed reference and 8 for the ID and type. Both
    // references are empty here and so all zero.
    std::vector<uint8_t> expected(12, 0); // m_GameObject
    expected.insert(expected.end(), {1, 0, 0, 0});
    PutU32(expected, 2);
    expected.insert(expected.end(), 12, 0); // m_Observed
    PutU32(expected, 0x01020304u);
    PutU32(expected, 1);
    EXPECT_EQ(WriteObjectBytes(*view), expected);

    NetworkView* back =
        static_cast<NetworkView*>(Object::Produce(ClassID(NetworkView), 0, kMemBaseObject, kCreateObjectDefault));
    // The other byte order is checked by a round trip only. Writer and reader must be given the
    // same flag, or the numbers would come back with their bytes reversed.
    ReadObjectBytes<true>(WriteObjectBytes<true>(*view), *back);
    EXPECT_EQ(back->GetStateSynchronization(), 2);
    EXPECT_EQ(back->GetViewID(), NetworkViewID::MakeSceneID(0x01020304u)) << "no prefix is stored";
    DestroySingleObject(back);
    DestroySingleObject(view);
}

TEST_F(NetworkViewTest, ANewViewObservesItsTransformAndJoinsTheListsOfItsMode)
{
    NetworkView& view = MakeView();
    EXPECT_EQ(view.GetObserved(), view.GetGameObject().QueryComponent<Transform>());
    // 65535 is the port of RakNet's unassigned address: nobody owns the view yet.
    EXPECT_EQ(view.GetOwnerPort(), 65535);
    EXPECT_TRUE(Lists(m_Manager->GetAllNetworkViews(), view));
    EXPECT_TRUE(Lists(m_Manager->GetSynchronisedViews(), view));
    EXPECT_FALSE(Lists(m_Manager->GetUnsynchronisedViews(), view));

    // A view enabled with synchronisation off and switched by script stays
    // unsynchronised until it is enabled again.
    NetworkView& quiet = MakeView();
    // The list is chosen when the view is enabled, so the mode is changed while it is disabled.
    quiet.SetEnabled(false);
    quiet.SetStateSynchronization(0);
    quiet.SetEnabled(true);
    EXPECT_TRUE(Lists(m_Manager->GetUnsynchronisedViews(), quiet));
    quiet.SetStateSynchronization(1);
    EXPECT_TRUE(Lists(m_Manager->GetUnsynchronisedViews(), quiet));
    quiet.SetEnabled(false);
    EXPECT_FALSE(Lists(m_Manager->GetUnsynchronisedViews(), quiet));
    EXPECT_TRUE(Lists(m_Manager->GetAllNetworkViews(), quiet)) << "a disabled view stays known";
    quiet.SetEnabled(true);
    EXPECT_TRUE(Lists(m_Manager->GetSynchronisedViews(), quiet));
}

TEST_F(NetworkViewTest, LookupsFindEnabledViewsOnlyAndSceneIDsCountAllViews)
{
    NetworkView& a = MakeView();
    NetworkView& b = MakeView();
    a.SetViewID(NetworkViewID::MakeSceneID(4));
    b.SetViewID(NetworkViewID::MakeAllocatedID(7));
    EXPECT_EQ(m_Manager->ViewIDToNetworkView(NetworkViewID::MakeAllocatedID(7)), &b);
    // The highest scene ID is 4, so 5 is next; the allocated 7 does not take part.
    EXPECT_EQ(m_Manager->GetNextSceneViewID(), NetworkViewID::MakeSceneID(5));
    a.SetEnabled(false);
    LogCapture log;
    EXPECT_EQ(m_Manager->ViewIDToNetworkView(NetworkViewID::MakeSceneID(4)), nullptr);
    EXPECT_TRUE(
        log.Contains("View ID SceneID: 4 Level Prefix: 0 not found during lookup. Strange behaviour may occur"));
    // Counting disabled views keeps the ID 4 from being handed out again while its holder can
    // still be enabled.
    EXPECT_EQ(m_Manager->GetNextSceneViewID(), NetworkViewID::MakeSceneID(5)) << "disabled views still count";

    // A destroyed view leaves every list.
    DestroyObjectHighLevel(&b.GetGameObject());
    // The view b was made last, so its object is the last entry; a stays for TearDown.
    m_Objects.pop_back();
    EXPECT_EQ(m_Manager->ViewIDToNetworkView(NetworkViewID::MakeAllocatedID(7)), nullptr);
}

// The observed component is remembered between look-ups: each change of the
// reference, and each object made or destroyed, must still show in the next.
TEST_F(NetworkViewTest, TheObservedComponentFollowsItsReferenceAndTheObjectsLife)
{
    NetworkView& view = MakeView();
    Quelt::Component* own = view.GetGameObject().QueryComponent<Transform>();
    // Kept out of m_Objects, because the last step destroys it.
    Quelt::GameObject& other = CreateGameObjectWithComponents("Other", "Transform", nullptr);
    Quelt::Component* others = other.QueryComponent<Transform>();
    ASSERT_EQ(view.GetObserved(), own);
    // The steps run in order and build on each other. Where the reference does not change, as when
    // an unrelated object is made, the old answer must hold; in the last step nobody tells the
    // view that its target is gone.
    const struct
    {
        const char* step;
        std::function<void()> change;
        Quelt::Component* expected;
    } steps[] = {
        {"another component", [&] { view.SetObserved(others); }, others},
        {"an object made meanwhile",
         [&] { m_Objects.push_back(&CreateGameObjectWithComponents("Meanwhile", "Transform", nullptr)); }, others},
        {"its own again", [&] { view.SetObserved(own); }, own},
        {"the other again", [&] { view.SetObserved(others); }, others},
        {"the observed destroyed", [&] { DestroyObjectHighLevel(&other); }, nullptr},
    };
    for (const auto& s : steps)
    {
        s.change();
        // Twice: the search and the remembered answer.
        EXPECT_EQ(view.GetObserved(), s.expected) << s.step;
        EXPECT_EQ(view.GetObserved(), s.expected) << s.step << ", asked again";
    }
    RakNet::BitStream stream;
    EXPECT_FALSE(view.PackState(stream, nullptr, nullptr, 127, 1)) << "nothing observed, nothing packed";
}

TEST_F(NetworkViewTest, GroupsOutsideZeroToThirtyOneAreRefused)
{
    NetworkView& view = MakeView();
    // The upper edge is accepted, and serves below as the value that each refused call must leave
    // in place.
    view.SetGroup(31);
    for (int group : {32, -1, 33})
    {
        // A fresh capture for each group, so that the message of an earlier round cannot satisfy
        // this check.
        LogCapture log;
        view.SetGroup(group);
        EXPECT_TRUE(log.Contains("Groups must be between 0 and 31.")) << group;
        EXPECT_EQ(view.GetGroup(), 31) << group;
    }
}

TEST_F(NetworkViewTest, ScopeAndInitialStateBitsGrowAsPlayersArrive)
{
    NetworkView& view = MakeView();
    // Players beyond the bits start in scope.
    EXPECT_TRUE(view.IsInScope(3));
    view.SetScopeForInitIndex(3, false);
    EXPECT_FALSE(view.IsInScope(3));
    // A negative index is no future player and is out of scope, unlike an index beyond the bits.
    EXPECT_FALSE(view.IsInScope(-1));

    // Sent bits grow only for a sent state.
    view.SetInitialStateSent(5, false);
    EXPECT_FALSE(view.GetInitialStateSent(5));
    view.SetInitialStateSent(5, true);
    EXPECT_TRUE(view.GetInitialStateSent(5));
    view.ClearInitialState();
    EXPECT_FALSE(view.GetInitialStateSent(5));

    // A player index with no entry fails.
    LogCapture log;
    // SetScope takes a player index and needs an entry in the manager, whereas
    // SetScopeForInitIndex above works on the bits directly. No player has joined, so 4 is
    // unknown.
    EXPECT_FALSE(view.SetScope(4, false));
    EXPECT_TRUE(log.Contains("Player index 4 not found when setting scope in network view AllocatedID: 0"));
}

TEST_F(NetworkViewTest, ANewInitIndexPutsEveryViewInScopeAndAReusedOneForgetsTheSentState)
{
    NetworkView& view = MakeView();
    view.SetScopeForInitIndex(0, false);
    view.SetScopeForInitIndex(1, false);
    // Handing out index 0 resets the scope for that index alone; index 1 stays out until its own
    // turn.
    EXPECT_EQ(m_Manager->AllocateInitIndex(), 0);
    EXPECT_TRUE(view.IsInScope(0));
    EXPECT_FALSE(view.IsInScope(1));
    EXPECT_EQ(m_Manager->AllocateInitIndex(), 1);
    EXPECT_TRUE(view.IsInScope(1));
    view.SetInitialStateSent(1, true);
    EXPECT_TRUE(view.GetInitialStateSent(1));

    // A disconnect forgets every sent state and frees every index.
    m_Manager->Disconnect(0, false);
    EXPECT_FALSE(view.GetInitialStateSent(1));
    // Index 0 comes first again, although 0 and 1 were both in use before the disconnect.
    EXPECT_EQ(m_Manager->AllocateInitIndex(), 0);
}

TEST_F(NetworkViewTest, TheOwnerAddressFollowsTheAllocatorsOwner)
{
    // A result of 0 means the server started; without it the owner checks below would say nothing.
    ASSERT_EQ(m_Manager->InitializeServer(2, 0, false), 0);
    NetworkView& view = MakeView();
    // The server owns batch 0: its own address.
    view.SetViewID(m_Manager->AllocateViewID());
    EXPECT_EQ(view.GetOwnerPort(), m_Manager->GetLocalPort());
    // A batch nobody was granted has no owner: the unassigned address.
    view.SetViewID(NetworkViewID::MakeAllocatedID(5000));
    EXPECT_EQ(view.GetOwnerIP(), RakNet::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress);
    m_Manager->Disconnect(0, true);
    EXPECT_EQ(view.GetOwnerIP(), 0u) << "the reset after a disconnect clears the owner";
}
