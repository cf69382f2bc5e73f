#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationStateNetwork.h"
#include "Runtime/LegacyNetworking/NetworkRPC.h"
#include "Runtime/LegacyNetworking/NetworkSessionForTests.h"
#include "Runtime/LegacyNetworking/StatePacker.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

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

namespace NetworkStatePackForms
{
// A state message as the format spells it, one bit at a time: the time stamp
// header, the view ID's form, and per float a changed bit and its value.
struct ExpectedBits
{
    std::vector<bool> bits;
    void Number(uint64_t value, unsigned count)
    {
        for (unsigned i = count; i-- > 0;)
            bits.push_back(((value >> i) & 1u) != 0);
    }
    // A field: the value's whole low bytes, then the low bits of the next.
    void Field(uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count / 8; ++i)
            Number((value >> (8 * i)) & 0xFFu, 8);
        if (count % 8)
            Number((value >> (8 * (count / 8))) & ((1u << (count % 8)) - 1), count % 8);
    }
    void ViewID(const NetworkViewID& id)
    {
        if (id.m_Type == 1 && id.m_ID <= 1023 && id.m_LevelPrefix <= 15)
            Number(0, 2), Field(id.m_LevelPrefix, 4), Field(id.m_ID, 10);
        else if (id.m_Type == 1)
            Number(4, 3), Field(id.m_LevelPrefix, 15), Field(id.m_ID, 14);
        else if (id.m_ID <= 16383)
            Number(1, 2), Field(id.m_ID, 14);
        else
            Number(5, 3), Field(id.m_ID, 29);
    }
    std::vector<unsigned char> Packed() const
    {
        std::vector<unsigned char> bytes((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                bytes[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
        return bytes;
    }
};

// Random moves of a Transform (some within the tolerance) and random view IDs
// of every form, packed pass after pass against the last record, into one
// reused stream: the bytes and the records are the format's.
TEST(NetworkStatePack, DeltaPackedTransformsGiveTheFormatsBytesOverRandomStates)
{
    EnsureObjectModelForTests();
    Quelt::GameObject& go = CreateGameObjectWithComponents("Packed", "Transform", "NetworkView", nullptr);
    NetworkView& view = *go.QueryComponent<NetworkView>();
    Transform& transform = go.GetComponent<Transform>();
    view.SetObserved(&transform);
    std::mt19937 random(126);
    auto near = [&](float value)
    {
        // Half the moves stay within the position tolerance.
        const int pick = int(random() % 4);
        return pick == 0 ? value : pick == 1 ? value + 0.000004f : value + float(int(random() % 2001) - 1000) * 0.01f;
    };
    RakNet::BitStream stream;
    std::vector<unsigned char> base, record;
    for (int pass = 0; pass < 200; ++pass)
    {
        const uint32_t kind = random() % 4;
        auto draw = [&](uint32_t below) { return uint32_t(random() % below); };
        const NetworkViewID id = kind == 0   ? NetworkViewID{draw(16), draw(1024), 1}
                                 : kind == 1 ? NetworkViewID{draw(32768), draw(16384), 1}
                                 : kind == 2 ? NetworkViewID{0, draw(16384), 0}
                                             : NetworkViewID{0, draw(536870912), 0};
        view.SetViewID(id);
        const Vector3f p = transform.GetLocalPosition();
        transform.SetLocalPosition(Vector3f(near(p.x), near(p.y), near(p.z)));
        if (random() % 3 == 0)
            transform.SetLocalRotation(Normalize(Quaternionf(near(0.5f), 0.5f, near(0.5f), 0.5f)));
        if (random() % 3 == 0)
            transform.SetLocalScale(Vector3f(near(1.0f), 1.0f, near(2.0f)));
        const Vector3f position = transform.GetLocalPosition();
        const Quaternionf rotation = transform.GetLocalRotation();
        const Vector3f scale = transform.GetLocalScale();
        const float values[10] = {position.x, position.y, position.z, rotation.x, rotation.y,
                                  rotation.z, rotation.w, scale.x,    scale.y,    scale.z};
        const uint64_t time = (uint64_t(random()) << 32) | random();
        const bool initial = pass % 50 == 0;
        const std::vector<unsigned char> empty;
        const std::vector<unsigned char>& against = initial ? empty : base;

        ExpectedBits expected;
        expected.Number(27, 8);
        expected.Number(time, 64);
        expected.Number(initial ? kStateInitialID : kStateUpdateID, 8);
        expected.ViewID(id);
        std::vector<float> recorded;
        bool changed = false;
        for (int i = 0; i < 10; ++i)
        {
            float previous = 0.0f;
            if (against.size() >= size_t(i + 1) * 4)
                std::memcpy(&previous, against.data() + i * 4, 4);
            const float tolerance = i >= 3 && i < 7 ? 0.0001f : 0.00001f;
            if (std::fabs(values[i] - previous) <= tolerance)
            {
                expected.Number(0, 1);
                recorded.push_back(previous);
                continue;
            }
            uint32_t bits = 0;
            std::memcpy(&bits, &values[i], 4);
            expected.Number(1, 1);
            expected.Number(bits, 32);
            recorded.push_back(values[i]);
            changed = true;
        }

        EXPECT_EQ(view.PackState(stream, &record, &against, initial ? kStateInitialID : kStateUpdateID, time), changed)
            << "pass " << pass;
        ASSERT_EQ(stream.GetNumberOfBitsUsed(), expected.bits.size()) << "pass " << pass;
        EXPECT_EQ(std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()),
                  expected.Packed())
            << "pass " << pass;
        ASSERT_EQ(record.size(), recorded.size() * 4) << "pass " << pass;
        EXPECT_EQ(std::memcmp(record.data(), recorded.data(), record.size()), 0) << "pass " << pass;
        base.swap(record);
    }
    DestroyObjectHighLevel(&go);
}
// A Transform's update against last sent states of every length (none, cut
// inside a float, the run's own, longer) into records kept from other views
// (empty, short, long), with a value that never compares equal: the bytes are
// the format's, the record is the run's ten floats, and the update counts as
// changed exactly when a float moved.
TEST(NetworkStatePack, ATransformsUpdatePacksAgainstLastStatesOfAnyLength)
{
    EnsureObjectModelForTests();
    Quelt::GameObject& go = CreateGameObjectWithComponents("Packed", "Transform", "NetworkView", nullptr);
    NetworkView& view = *go.QueryComponent<NetworkView>();
    Transform& transform = go.GetComponent<Transform>();
    view.SetObserved(&transform);
    view.SetViewID(NetworkViewID{0, 77, 0});
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        size_t lastBytes;
        size_t recordBytes;
        Vector3f position;
    } cases[] = {
        {0, 0, Vector3f(1.0f, 2.0f, 3.0f)},   {12, 60, Vector3f(1.0f, 2.0f, 3.0f)},
        {13, 4, Vector3f(1.0f, 2.5f, 3.0f)},  {39, 40, Vector3f(1.0f, 2.0f, 3.0f)},
        {40, 0, Vector3f(1.0f, 2.0f, 3.0f)},  {40, 40, Vector3f(1.000004f, 2.0f, 3.0f)},
        {48, 48, Vector3f(kNaN, 2.0f, 3.0f)}, {40, 12, Vector3f(0.0f, -2.0f, 3.0f)},
    };
    for (const auto& c : cases)
    {
        transform.SetLocalTRS(c.position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 2.0f));
        const float values[10] = {c.position.x, c.position.y, c.position.z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f};
        // The last state: the same Transform before it moved, cut or padded.
        const float before[12] = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f, 9.0f, 9.0f};
        std::vector<unsigned char> last(c.lastBytes);
        std::memcpy(last.data(), before, c.lastBytes);
        std::vector<unsigned char> record(c.recordBytes, 0xEE);

        ExpectedBits expected;
        expected.Number(27, 8);
        expected.Number(0x0102030405060708ull, 64);
        expected.Number(kStateUpdateID, 8);
        expected.ViewID(NetworkViewID{0, 77, 0});
        std::vector<float> recorded;
        bool changed = false;
        for (size_t i = 0; i < 10; ++i)
        {
            float previous = 0.0f;
            if (last.size() >= (i + 1) * 4)
                std::memcpy(&previous, last.data() + i * 4, 4);
            const float tolerance = i >= 3 && i < 7 ? 0.0001f : 0.00001f;
            const bool moved = !(std::fabs(values[i] - previous) <= tolerance);
            expected.Number(moved ? 1 : 0, 1);
            if (moved)
            {
                uint32_t bits = 0;
                std::memcpy(&bits, &values[i], 4);
                expected.Number(bits, 32);
            }
            recorded.push_back(moved ? values[i] : previous);
            changed = changed || moved;
        }
        const std::string label = "last " + std::to_string(c.lastBytes) + " bytes, record " +
                                  std::to_string(c.recordBytes) + ", x " + std::to_string(c.position.x);
        RakNet::BitStream stream;
        EXPECT_EQ(view.PackState(stream, &record, &last, kStateUpdateID, 0x0102030405060708ull), changed) << label;
        EXPECT_EQ(std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()),
                  expected.Packed())
            << label;
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), expected.bits.size()) << label;
        ASSERT_EQ(record.size(), 40u) << label;
        EXPECT_EQ(std::memcmp(record.data(), recorded.data(), 40), 0) << label;
    }
    DestroyObjectHighLevel(&go);
}
} // namespace NetworkStatePackForms
