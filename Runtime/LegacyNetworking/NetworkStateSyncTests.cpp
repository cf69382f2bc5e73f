#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationStateNetwork.h"
#include "Runtime/LegacyNetworking/NetworkRPC.h"
#include "Runtime/LegacyNetworking/NetworkSessionForTests.h"
#include "Runtime/LegacyNetworking/StatePacker.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/LogCapture.h"

namespace NetworkStateSyncTesting
{
// The two stream calls the counter script makes, as the bindings give them
// (this executable has no binding tables).
void SerializeIntForTests(ScriptingObjectPtr self, int32_t* value)
{
    static_cast<StatePacker*>(Scripting::GetNativeHandlePtr(self))->Serialize(*value);
}
bool IsReadingForTests(ScriptingObjectPtr self)
{
    return static_cast<StatePacker*>(Scripting::GetNativeHandlePtr(self))->IsReading();
}

// A server and one client with the same scene view; the send clock is the
// test's own, so that a state goes out exactly when the test steps it.
class NetworkStateSyncTest : public NetworkSessionTesting::NetworkSessionTest
{
protected:
    void SetUp() override
    {
        NetworkSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (NetworkManager* m : m_Peers)
            m->SetSendClockForTests([this] { return m_Now; });
        m_Port = StartServer();
        Connect(1, m_Port);
    }
    // Each side's view of scene ID 1, observing what observe picks.
    void MakePair(std::vector<const char*> scripts = {})
    {
        for (int side : {0, 1})
        {
            Use(side);
            m_View[side] = &MakeView(side ? "Client" : "Server", scripts);
            m_View[side]->SetViewID(NetworkViewID::MakeSceneID(1));
            m_View[side]->SetObserved(&m_View[side]->GetGameObjectPtr()->GetComponent<Transform>());
        }
    }
    Transform& TransformOf(int side) { return m_View[side]->GetGameObjectPtr()->GetComponent<Transform>(); }
    // One send step of the server, and the client's receipt of whatever it sent.
    void Step()
    {
        m_Now += 1.0;
        SettleShort();
    }

    double m_Now = 100;
    int m_Port = 0;
    NetworkView* m_View[2] = {};
};

TEST_F(NetworkStateSyncTest, AMoveBelowTheToleranceWaitsUntilTheDriftExceedsIt)
{
    MakePair();
    TransformOf(0).SetLocalPosition(Vector3f(1, 2, 3));
    Step();
    EXPECT_EQ(TransformOf(1).GetLocalPosition(), Vector3f(1, 2, 3));

    TransformOf(0).SetLocalPosition(Vector3f(1.000005f, 2, 3));
    Step();
    EXPECT_EQ(TransformOf(1).GetLocalPosition(), Vector3f(1, 2, 3)) << "below the tolerance: not sent";
    TransformOf(0).SetLocalPosition(Vector3f(1.000011f, 2, 3));
    Step();
    EXPECT_EQ(TransformOf(1).GetLocalPosition(), Vector3f(1.000011f, 2, 3)) << "the drift against the last sent";

    TransformOf(0).SetLocalPosition(Vector3f(-4, 0, 0.5f));
    TransformOf(0).SetLocalScale(Vector3f(2, 2, 2));
    Step();
    EXPECT_EQ(TransformOf(1).GetLocalPosition(), Vector3f(-4, 0, 0.5f));
    EXPECT_EQ(TransformOf(1).GetLocalScale(), Vector3f(2, 2, 2));
}

TEST_F(NetworkStateSyncTest, AnUpdateBeforeAnyInitialStateIsDropped)
{
    MakePair();
    TransformOf(0).SetLocalPosition(Vector3f(5, 0, 0));
    RakNet::BitStream update;
    std::vector<unsigned char> record, base;
    Use(0);
    ASSERT_TRUE(m_View[0]->PackState(update, &record, &base, kStateUpdateID));
    std::vector<unsigned char> bytes(update.GetData(), update.GetData() + update.GetNumberOfBytesUsed());
    RakNet::Packet p;
    p.data = bytes.data();
    p.length = static_cast<unsigned>(bytes.size());
    p.bitSize = p.length * 8;
    p.systemAddress = Peer(1).GetServerAddress();
    LogCapture log;
    Use(1);
    Peer(1).ProcessPacket(p, kStateUpdateID);
    EXPECT_TRUE(log.Contains("but no initial state has ever been sent. Ignoring message."));
    EXPECT_EQ(TransformOf(1).GetLocalPosition(), Vector3f(0, 0, 0));

    // Truncated at every length: an error line, nothing applied.
    for (size_t keep = 1; keep < bytes.size(); ++keep)
    {
        std::vector<unsigned char> part(bytes.begin(), bytes.begin() + long(keep));
        part.push_back(0);
        part.pop_back();
        p.data = part.data();
        p.length = static_cast<unsigned>(part.size());
        Peer(1).ProcessPacket(p, kStateInitialID);
        EXPECT_EQ(TransformOf(1).GetLocalPosition(), Vector3f(0, 0, 0)) << keep;
    }
}

TEST_F(NetworkStateSyncTest, StatesFromSomeoneWhoDoesNotOwnTheViewAreIgnored)
{
    MakePair();
    // The client packs the server's view and sends it as if it owned it.
    TransformOf(1).SetLocalPosition(Vector3f(9, 9, 9));
    RakNet::BitStream initial;
    std::vector<unsigned char> record, empty;
    Use(1);
    ASSERT_TRUE(m_View[1]->PackState(initial, &record, &empty, kStateInitialID));
    std::vector<unsigned char> bytes(initial.GetData(), initial.GetData() + initial.GetNumberOfBytesUsed());
    RakNet::Packet p;
    p.data = bytes.data();
    p.length = static_cast<unsigned>(bytes.size());
    p.bitSize = p.length * 8;
    p.systemAddress = Peer(0).GetPlayers()[0].address;
    LogCapture log;
    Use(0);
    Peer(0).ProcessPacket(p, kStateInitialID);
    EXPECT_TRUE(log.Contains("the sender does not own it"));
    EXPECT_EQ(TransformOf(0).GetLocalPosition(), Vector3f(0, 0, 0));

    // A client ignores states of a view it owns.
    Use(1);
    const NetworkViewID own = Peer(1).AllocateViewID();
    m_View[1]->SetViewID(own);
    ASSERT_NE(m_View[1]->GetOwnerIP(), 0u);
    Use(0);
    m_View[0]->SetViewID(own);
    RakNet::BitStream fromServer;
    ASSERT_TRUE(m_View[0]->PackState(fromServer, &record, &empty, kStateInitialID));
    bytes.assign(fromServer.GetData(), fromServer.GetData() + fromServer.GetNumberOfBytesUsed());
    p.data = bytes.data();
    p.length = static_cast<unsigned>(bytes.size());
    p.systemAddress = Peer(1).GetServerAddress();
    Use(1);
    Peer(1).ProcessPacket(p, kStateInitialID);
    EXPECT_TRUE(log.Contains("State update for an object this players owns has been received. Packet was ignored."));
    EXPECT_EQ(TransformOf(1).GetLocalPosition(), Vector3f(9, 9, 9));
}

// A client's own view travels to the server, which applies it.
TEST_F(NetworkStateSyncTest, AClientSendsTheStateOfItsOwnViewsToTheServer)
{
    MakePair();
    Use(1);
    const NetworkViewID own = Peer(1).AllocateViewID();
    m_View[1]->SetViewID(own);
    Use(0);
    m_View[0]->SetViewID(own);
    TransformOf(1).SetLocalPosition(Vector3f(0.5f, 0.25f, 0));
    Step();
    EXPECT_EQ(TransformOf(0).GetLocalPosition(), Vector3f(0.5f, 0.25f, 0));
}

TEST_F(NetworkStateSyncTest, AScriptPacksItsOwnStateAndOtherKindsAreRefused)
{
    Scripting::RegisterInternalCall("QueltEngine.BitStream::Serializei",
                                    reinterpret_cast<const void*>(&SerializeIntForTests));
    Scripting::RegisterInternalCall("QueltEngine.BitStream::get_isReading",
                                    reinterpret_cast<const void*>(&IsReadingForTests));
    MakePair({"SerializedCounter"});
    int value = 41;
    SetField(BehaviourOf(*m_View[0]->GetGameObjectPtr()), "count", &value);
    for (int side : {0, 1})
        m_View[side]->SetObserved(&BehaviourOf(*m_View[side]->GetGameObjectPtr()));
    Step();
    int got = 0;
    ScriptingObjectPtr instance = BehaviourOf(*m_View[1]->GetGameObjectPtr()).GetInstance();
    gMono.mono_field_get_value(instance, Scripting::FindFieldByName(Scripting::GetObjectClass(instance), "count"),
                               &got);
    EXPECT_EQ(got, 41);

    // A view observing a view: refused at every send, nothing goes out.
    LogCapture log;
    m_View[0]->SetObserved(m_View[0]);
    RakNet::BitStream stream;
    std::vector<unsigned char> record, base;
    Use(0);
    EXPECT_FALSE(m_View[0]->PackState(stream, &record, &base, kStateUpdateID));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
    EXPECT_TRUE(log.Contains("Network View synchronization of  NetworkView is not supported. Pack the state manually "
                             "from a script."));
}
} // namespace NetworkStateSyncTesting

namespace NetworkStateSyncTesting
{
AnimationClip& Clip(const char* name, std::vector<AnimationClip*>& made)
{
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    clip->SetLegacy(true);
    made.push_back(clip);
    return *clip;
}

// The Animation module's provider carries each state's enabled flag, weight
// and time; a change within 0.01 waits.
TEST_F(NetworkStateSyncTest, AnAnimationsStatesTravelThroughItsProvider)
{
    InitializeAnimationModuleLists();
    Animation::InitializeClass();
    ASSERT_NE(GetIAnimationStateNetworkProvider(), nullptr);
    MakePair();
    std::vector<AnimationClip*> clips;
    std::vector<PPtr<AnimationClip>> list = {PPtr<AnimationClip>(&Clip("Walk", clips)),
                                             PPtr<AnimationClip>(&Clip("Run", clips))};
    Animation* animation[2] = {};
    for (int side : {0, 1})
    {
        Use(side);
        QueltStr error;
        animation[side] =
            static_cast<Animation*>(AddComponentByName(*m_View[side]->GetGameObjectPtr(), "Animation", &error));
        ASSERT_NE(animation[side], nullptr) << error.c_str();
        animation[side]->SetClips(list);
        m_View[side]->SetObserved(animation[side]);
    }
    AnimationStateNetwork* provider = GetAnimationStateNetwork();
    const AnimationStateRecord states[2] = {{true, 0.75f, 0.5f}, {false, 0.25f, 2.0f}};
    ASSERT_EQ(provider->SetAnimationStates(*animation[0], states, 2), 2);
    Step();
    AnimationStateRecord got[2] = {};
    ASSERT_EQ(provider->GetAnimationStates(*animation[1], got, 2), 2);
    EXPECT_TRUE(got[0].enabled);
    EXPECT_FLOAT_EQ(got[0].weight, 0.75f);
    EXPECT_FLOAT_EQ(got[0].time, 0.5f);
    EXPECT_FALSE(got[1].enabled);
    EXPECT_FLOAT_EQ(got[1].time, 2.0f);

    const AnimationStateRecord nudged[2] = {{true, 0.755f, 0.5f}, {false, 0.25f, 3.0f}};
    provider->SetAnimationStates(*animation[0], nudged, 2);
    Step();
    ASSERT_EQ(provider->GetAnimationStates(*animation[1], got, 2), 2);
    EXPECT_FLOAT_EQ(got[0].weight, 0.75f) << "within the tolerance";
    EXPECT_FLOAT_EQ(got[1].time, 3.0f);
    for (int side : {0, 1})
        m_View[side]->SetObserved(nullptr);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace NetworkStateSyncTesting
