/*
 * Runs a server as side 0 and a client as side 1, each with its own copy of one prefab, and checks
 * that instantiated objects match across the two. MakePrefab registers a copy under the shared
 * GUID, and Use picks the side before objects are made or calls are issued on it. ClonesOn and
 * ViewIDsOf then read the result back from each side. Effects on the other side arrive over the
 * network and are awaited with Until, whereas the malformed messages go directly into
 * InstantiateFromStream and are judged at once.
 */
#include "Runtime/LegacyNetworking/NetworkRPC.h"
#include "Runtime/LegacyNetworking/NetworkSessionForTests.h"
#include "Runtime/LegacyNetworking/StatePacker.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/LogCapture.h"

namespace NetworkInstantiateTesting
{
// Both sides register their prefab under this GUID, which is all that ties the two separate copies
// together.
const NetworkPrefabGUID kPrefabGUID{QueltGUID(1, 2, 3, 4)};

// A server and a client, each with its own copy of one prefab: two views on
// the root (with a script that hears OnNetworkInstantiate) and one on a
// child. The client's copy may lack the child's view.
class NetworkInstantiateTest : public NetworkSessionTesting::NetworkSessionTest
{
protected:
    void SetUp() override
    {
        NetworkSessionTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns only from that function, so it has
        // to be tested here before a server is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Port = StartServer();
    }
    Quelt::GameObject& MakePrefab(int side, bool childView = true)
    {
        Use(side);
        Quelt::GameObject& root = MakeObject("Cube", {"InstantiateListener"});
        for (int i = 0; i < 2; ++i)
            AddComponentWithRequirements(root, ClassID(NetworkView), nullptr, nullptr);
        Quelt::GameObject& child = MakeObject("Part", {}, &root);
        if (childView)
            AddComponentWithRequirements(child, ClassID(NetworkView), nullptr, nullptr);
        Peer(side).GetAssetToPrefab()[kPrefabGUID] = &root;
        // NetworkInstantiate looks prefabs up in the reverse map, which does not follow the
        // assignment above by itself.
        Peer(side).RebuildPrefabToGUIDMap();
        return root;
    }
    // Lists the IDs in the order in which they are assigned, the object's own views first and then
    // each child's subtree, so two results can be compared element by element.
    static std::vector<NetworkViewID> ViewIDsOf(Quelt::GameObject& go)
    {
        std::vector<NetworkViewID> ids;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (go.GetComponentClassIDAtIndex(i) == ClassID(NetworkView))
                ids.push_back(static_cast<NetworkView&>(go.GetComponentAtIndex(i)).GetViewID());
        Transform& t = go.GetComponent<Transform>();
        for (int c = 0; c < t.GetChildrenCount(); ++c)
            for (const NetworkViewID& id : ViewIDsOf(*t.GetChild(c).GetGameObjectPtr()))
                ids.push_back(id);
        return ids;
    }
    // The clones on a side: objects named "Cube(Clone)" with a view.
    std::vector<Quelt::GameObject*> ClonesOn(int side)
    {
        std::vector<Quelt::GameObject*> clones;
        // The walk goes over views, so a root with two views turns up twice and the find keeps it
        // once. The view on the child leads to an object with another name and is passed over.
        for (NetworkViewListNode& node : Peer(side).GetAllNetworkViews())
        {
            Quelt::GameObject* go = node.GetData()->GetGameObjectPtr();
            if (go && std::string(go->GetName()) == "Cube(Clone)" &&
                std::find(clones.begin(), clones.end(), go) == clones.end())
                clones.push_back(go);
        }
        return clones;
    }
    // Writes an instantiate message by hand in the layout the reader expects. The count is written
    // as given but at most three IDs follow, so a count of 5 promises two IDs that are not there
    // and -1 is followed by none.
    static RakNet::BitStream Parameters(int componentIndex, int32_t viewCount, const NetworkPrefabGUID& guid)
    {
        RakNet::BitStream s;
        StatePacker packer(s, false);
        int32_t group = 0;
        packer.Serialize(group);
        for (uint32_t word : guid.value.data)
        {
            int32_t w = int32_t(word);
            packer.Serialize(w);
        }
        char index = char(componentIndex);
        packer.Serialize(index);
        Vector3f p(1, 2, 3);
        Quaternionf q(0, 0, 0, 1);
        packer.Serialize(p);
        packer.Serialize(q);
        packer.Serialize(viewCount);
        for (int i = 0; i < viewCount && i < 3; ++i)
        {
            NetworkViewID id = NetworkViewID::MakeAllocatedID(uint32_t(i + 1));
            packer.Serialize(id);
        }
        return s;
    }

    int m_Port = 0;
};

TEST_F(NetworkInstantiateTest, TheCopyOnEveryPeerGetsTheSameViewIDsInPrefabOrder)
{
    MakePrefab(0);
    MakePrefab(1);
    Connect(1, m_Port);
    // Drops whatever the scripts logged so far, so that the exact comparisons below see only the
    // instantiation.
    TakeLog();
    Use(0);
    Quelt::GameObject& prefab = *Peer(0).GetAssetToPrefab()[kPrefabGUID];
    Object* made = Peer(0).NetworkInstantiate(prefab, Vector3f(1, 0, 0), Quaternionf::identity(), 0);
    ASSERT_NE(made, nullptr);
    Quelt::GameObject& here = static_cast<Quelt::GameObject&>(*made);
    const std::vector<NetworkViewID> ids = ViewIDsOf(here);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].ToString(), "AllocatedID: 1");
    EXPECT_EQ(ids[2].ToString(), "AllocatedID: 3");
    // The number is the sender as the script sees it: -1 for the copy made on this peer, and 0 on
    // the client, where the message came from the server.
    EXPECT_EQ(TakeLog(), "OnNetworkInstantiate -1\n");
    ASSERT_EQ(Peer(0).GetRPCBuffer().size(), 1u);
    EXPECT_EQ(Peer(0).GetRPCBuffer()[0].viewID, ids[0]) << "the server's own is buffered under its first view ID";

    ASSERT_TRUE(Until([&] { return ClonesOn(1).size() == 1; }));
    Quelt::GameObject& there = *ClonesOn(1)[0];
    EXPECT_EQ(ViewIDsOf(there), ids);
    EXPECT_EQ(there.GetComponent<Transform>().GetPosition(), Vector3f(1, 0, 0));
    EXPECT_EQ(TakeLog(), "OnNetworkInstantiate 0\n");
}

TEST_F(NetworkInstantiateTest, AReceiverWhosePrefabHasFewerViewsAssignsWhatItHasAndSaysSo)
{
    MakePrefab(0);
    // The client's prefab keeps the two root views but lacks the child's, so it has two views for
    // the three IDs sent.
    MakePrefab(1, false);
    Connect(1, m_Port);
    LogCapture log;
    Use(0);
    ASSERT_NE(
        Peer(0).NetworkInstantiate(*Peer(0).GetAssetToPrefab()[kPrefabGUID], Vector3f(), Quaternionf::identity(), 0),
        nullptr);
    ASSERT_TRUE(Until([&] { return ClonesOn(1).size() == 1; }));
    EXPECT_TRUE(log.Contains("Network.Instantiate received non-matching number of view id's as contained in prefab"));
    const std::vector<NetworkViewID> ids = ViewIDsOf(*ClonesOn(1)[0]);
    // The root views come first in the order, so they get IDs 1 and 2 and the child's ID 3 is the
    // one left over.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1].ToString(), "AllocatedID: 2");
}

// Parameters a peer may send: each refused with its line, nothing made.
TEST_F(NetworkInstantiateTest, ParametersThatDoNotFitMakeNothing)
{
    MakePrefab(0);
    const struct
    {
        const char* name;
        RakNet::BitStream stream;
        const char* message;
    } cases[] = {
        {"component index past the prefab's", Parameters(9, 3, kPrefabGUID),
         "Network.Instantiate component index is out of bounds."},
        {"unknown prefab", Parameters(255, 3, NetworkPrefabGUID{QueltGUID(9, 9, 9, 9)}),
         "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project"},
        {"huge view count", Parameters(255, 0x7FFFFFFF, kPrefabGUID), "Malformed Network.Instantiate"},
        {"negative view count", Parameters(255, -1, kPrefabGUID), "Malformed Network.Instantiate"},
        {"view count past the end", Parameters(255, 5, kPrefabGUID), "Malformed Network.Instantiate"},
    };
    Use(0);
    for (const auto& c : cases)
    {
        LogCapture log;
        // Decoding moves the read position and the table is const, so each case works on a copy.
        RakNet::BitStream stream = c.stream;
        EXPECT_EQ(Peer(0).InstantiateFromStream(stream, RakNet::UNASSIGNED_SYSTEM_ADDRESS, 0), nullptr) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        EXPECT_TRUE(ClonesOn(0).empty()) << c.name;
    }
    // Every truncation of a good one.
    RakNet::BitStream good = Parameters(255, 3, kPrefabGUID);
    // Steps of 7 bits put most cuts inside a byte and so inside fields. The loop begins with an
    // empty stream and stops short of the full length, which would be a valid message.
    for (size_t bits = 0; bits < good.GetNumberOfBitsUsed(); bits += 7)
    {
        RakNet::BitStream part;
        part.WriteBits(good.GetData(), bits, false);
        LogCapture log;
        EXPECT_EQ(Peer(0).InstantiateFromStream(part, RakNet::UNASSIGNED_SYSTEM_ADDRESS, 0), nullptr) << bits;
    }
    EXPECT_TRUE(ClonesOn(0).empty());
    TakeLog();
}

TEST_F(NetworkInstantiateTest, ObjectsThatAreNoPrefabAreRefusedBeforeAnyIDIsAllocated)
{
    Use(0);
    Quelt::GameObject& loose = MakeObject("Loose", {});
    AddComponentWithRequirements(loose, ClassID(NetworkView), nullptr, nullptr);
    LogCapture log;
    EXPECT_EQ(Peer(0).NetworkInstantiate(loose, Vector3f(), Quaternionf::identity(), 0), nullptr);
    EXPECT_TRUE(log.Contains("The object Loose must be a prefab in the project view."));
    // The first ID is still free, so the refused call allocated none.
    EXPECT_EQ(Peer(0).AllocateViewID().ToString(), "AllocatedID: 1");
}

TEST_F(NetworkInstantiateTest, DestroyingTakesOnlyWhatTheSenderOwns)
{
    MakePrefab(0);
    MakePrefab(1);
    Connect(1, m_Port);
    TakeLog();
    // One copy made by the server, one by the client.
    Use(0);
    ASSERT_NE(
        Peer(0).NetworkInstantiate(*Peer(0).GetAssetToPrefab()[kPrefabGUID], Vector3f(), Quaternionf::identity(), 0),
        nullptr);
    Use(1);
    Object* mine = Peer(1).NetworkInstantiate(*Peer(1).GetAssetToPrefab()[kPrefabGUID], Vector3f(5, 0, 0),
                                              Quaternionf::identity(), 0);
    ASSERT_NE(mine, nullptr);
    // Both copies must exist on both sides before anything is destroyed, or a destroy could arrive
    // for an object not yet made.
    ASSERT_TRUE(Until([&] { return ClonesOn(0).size() == 2 && ClonesOn(1).size() == 2; }));
    TakeLog();

    LogCapture log;
    // A client's DestroyPlayerObjects of another player is refused.
    Use(1);
    Peer(1).DestroyPlayerObjects(0);
    EXPECT_TRUE(log.Contains("A client can only destroy his own player objects, 0 is a remote player"));

    // The client destroys the server's copy here; the server refuses and keeps its own.
    const NetworkViewID serverCopy =
        ViewIDsOf(*ClonesOn(1)[0])[0].m_ID < 50 ? ViewIDsOf(*ClonesOn(1)[0])[0] : ViewIDsOf(*ClonesOn(1)[1])[0];
    // The choice above tells the copies apart by number: it relies on the server's IDs lying below
    // 50, as its first ones do, and on the client's lying at 50 or above.
    Peer(1).DestroyNetworkView(serverCopy);
    // A fixed wait, because the server's count is expected to stay at 2 and Until has no change to
    // watch for.
    SettleShort();
    EXPECT_TRUE(log.Contains("refused: the view is not its own"));
    EXPECT_EQ(ClonesOn(0).size(), 2u);

    // The client's own objects go everywhere.
    Use(1);
    // The client's own index passes the check that refused player 0 above.
    Peer(1).DestroyPlayerObjects(Peer(1).GetPlayerIndex());
    ASSERT_TRUE(Until([&] { return ClonesOn(0).size() == 1; }));
    // Nothing is left on the client: its copy of the server's object went with the refused
    // destroy, and its own object went just now. The server still has the one it made.
    EXPECT_TRUE(ClonesOn(1).empty());
}

TEST_F(NetworkInstantiateTest, ALateJoinerReceivesEarlierInstantiations)
{
    MakePrefab(0);
    MakePrefab(1);
    Use(0);
    // A server alone counts as connected.
    ASSERT_NE(Peer(0).NetworkInstantiate(*Peer(0).GetAssetToPrefab()[kPrefabGUID], Vector3f(0, 3, 0),
                                         Quaternionf::identity(), 0),
              nullptr);
    // The client joins only after the object was made, so its copy can come only from the RPC the
    // server buffered.
    Connect(1, m_Port);
    ASSERT_TRUE(Until([&] { return ClonesOn(1).size() == 1; }));
    // The position travels in the buffered message, so the late copy appears where the first one
    // was placed.
    EXPECT_EQ(ClonesOn(1)[0]->GetComponent<Transform>().GetPosition(), Vector3f(0, 3, 0));
    TakeLog();
}
} // namespace NetworkInstantiateTesting
