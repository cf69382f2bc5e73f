/*
 * Runs masters and slaves in one process over loopback transports and checks that they stay in
 * lockstep, that each wait ends, and that bad messages are refused. Each Node holds its own
 * generator, time manager and input, handed to a sync through SetFrameParts, and Look takes a
 * snapshot of them for comparison. Master and slave block on each other, so tests that need both
 * put the slaves on threads of their own. The later tests skip the master sync: they damage
 * messages byte by byte and either parse them directly or send them from a hand-driven peer.
 */
#include "Runtime/VR/Cluster/ClusterSync.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/VR/Cluster/ClusterFrameState.h"
#include "Runtime/VR/Cluster/ClusterInputManager.h"
#include "Runtime/VR/Cluster/ClusterTransport.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ClusterSyncTests
{
const std::string kSecret = "the cluster's shared secret";

// One node's own generator, time manager and cluster input, so that nodes
// in one process do not share what they synchronise.
struct Node
{
    Rand rand;
    TimeManager* time = nullptr;
    ClusterInputManager* input = nullptr;
    // The result points into this node, so a node must stay where it is and outlive any sync that
    // was given its parts.
    ClusterFrameParts Parts()
    {
        ClusterFrameParts parts;
        parts.rand = &rand;
        parts.time = time;
        parts.clusterInput = input;
        return parts;
    }
};

// What a node saw after its frame's synchronisation.
struct Seen
{
    uint32_t seed;
    // The time manager's whole serialised state, so a difference in any field it writes makes two
    // snapshots unequal.
    std::vector<uint8_t> time;
    float custom;
    bool operator==(const Seen& other) const
    {
        // Exact float comparison is right here: the slave receives the master's value and does not
        // compute its own.
        return seed == other.seed && time == other.time && custom == other.custom;
    }
};

class ClusterSyncTest : public ProducedObjectsTestBase
{
protected:
    Node MakeNode(uint32_t seed)
    {
        Node node;
        node.rand.SetSeed(seed);
        node.time = Make<TimeManager>();
        node.input = Make<ClusterInputManager>();
        EXPECT_NE(node.time, nullptr);
        EXPECT_NE(node.input, nullptr);
        // Look and MasterFrameWork use FindInput("speed") without a null check, so each node must
        // have this input from the start.
        node.input->GetInputs().emplace_back("speed", "", "", 0, kClusterInputCustom);
        return node;
    }

    static Seen Look(Node& node)
    {
        return Seen{node.rand.GetSeed(), WriteStateBytes(*node.time), node.input->FindInput("speed")->m_AxisValue};
    }

    // The master's frame f: its script draws, sets the custom input and the
    // time scale, as a game's frame would.
    static void MasterFrameWork(Node& master, int frame)
    {
        // Two draws move the seed on each frame. The steps of 1/4 and 1/64 are exact in binary
        // floating point: frame 5 gives an input of 1.25 and a time scale of 1.078125, so tests
        // may compare with equality.
        master.rand.Get();
        master.rand.Get();
        master.input->FindInput("speed")->m_AxisValue = float(frame) * 0.25f;
        master.time->SetTimeScale(1.0f + float(frame) / 64.0f);
    }
};

std::unique_ptr<ClusterMasterSync> MakeMaster(int slaves, uint32_t ackTimeout, uint32_t startTimeout = 10000)
{
    // The port is left open in the address; MakeSlave reads the real one back from the transport.
    // The allocation label must be the one that ~ClusterSync deletes with.
    auto* transport = QUELT_NEW(ClusterMasterTransport, kMemClusterRenderer)("127.0.0.1:*", slaves, kSecret);
    EXPECT_NE(transport->GetHostId(), -1);
    // From here the sync owns the transport, and destroying the sync destroys it too.
    return std::make_unique<ClusterMasterSync>(transport, slaves, ackTimeout, startTimeout);
}

std::unique_ptr<ClusterSlaveSync> MakeSlave(const ClusterMasterSync& master, int index, uint32_t syncTimeout,
                                            uint32_t startTimeout = 10000, const std::string& secret = kSecret)
{
    // The master has to exist first, since the address to connect to is built from its actual
    // local port.
    const std::string address = "127.0.0.1:" + std::to_string(master.Transport().GetLocalPort());
    auto* transport = QUELT_NEW(ClusterSlaveTransport, kMemClusterRenderer)("127.0.0.1:*", address.c_str(), secret);
    EXPECT_NE(transport->GetHostId(), -1);
    return std::make_unique<ClusterSlaveSync>(transport, index, syncTimeout, startTimeout);
}

TEST_F(ClusterSyncTest, TwoSlavesTakeTheMastersSeedTimeAndInputFrameByFrame)
{
    LogCapture log;
    const int kFrames = 60;
    Node master = MakeNode(1234);
    // Three different seeds, so equal snapshots can only come from synchronisation and not from
    // how the nodes were made.
    Node slaves[2] = {MakeNode(99), MakeNode(7)};
    auto masterSync = MakeMaster(2, 5000);
    masterSync->SetFrameParts(master.Parts());
    std::unique_ptr<ClusterSlaveSync> slaveSyncs[2];
    std::vector<Seen> seen[3];
    std::thread threads[2];
    for (int s = 0; s < 2; ++s)
    {
        // Both slaves are built before a thread starts, so reading the master's port does not
        // overlap with its SyncFrame.
        slaveSyncs[s] = MakeSlave(*masterSync, s, 5000);
        slaveSyncs[s]->SetFrameParts(slaves[s].Parts());
    }
    // Each thread touches only its own slave, sync and seen[s + 1], while the main thread writes
    // seen[0]. That is why no lock is needed before the joins.
    for (int s = 0; s < 2; ++s)
        threads[s] = std::thread(
            [&, s]
            {
                for (int f = 1; f <= kFrames; ++f)
                {
                    slaveSyncs[s]->SyncFrame();
                    seen[s + 1].push_back(Look(slaves[s]));
                    // A slave's own draws and sets are overwritten next frame.
                    slaves[s].rand.Get();
                    slaves[s].input->FindInput("speed")->m_AxisValue = -1.0f;
                }
            });
    for (int f = 1; f <= kFrames; ++f)
    {
        masterSync->SyncFrame();
        // The snapshot belongs between the sync and the frame's work, because the published state
        // is the one from before that work. Taken after MasterFrameWork it would be one frame
        // ahead of the slaves.
        seen[0].push_back(Look(master));
        MasterFrameWork(master, f);
    }
    // The slaves' syncs and snapshots may be read only after these joins.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(masterSync->Transport().GetSubscribers().size(), 2u);
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_FALSE(slaveSyncs[s]->IsDisconnected()) << s;
        EXPECT_EQ(slaveSyncs[s]->GetFrame(), uint32_t(kFrames));
        ASSERT_EQ(seen[s + 1].size(), size_t(kFrames));
        for (int f = 0; f < kFrames; ++f)
            ASSERT_TRUE(seen[s + 1][f] == seen[0][f]) << "slave " << s << " frame " << f + 1;
    }
    // The values moved: a lockstep of constants would prove nothing.
    EXPECT_NE(seen[0][1].seed, seen[0][2].seed);
    // Entry 59 belongs to frame 60 and was taken before that frame's work, so it still shows what
    // frame 59 set: 59 * 0.25 = 14.75.
    EXPECT_EQ(seen[0][kFrames - 1].custom, float(kFrames - 1) * 0.25f);
    EXPECT_NE(seen[0][1].time, seen[0][2].time);
    EXPECT_FALSE(masterSync->IsDisconnected());
    EXPECT_TRUE(masterSync->IsMaster());
    EXPECT_EQ(masterSync->GetNodeIndex(), -1);
    EXPECT_EQ(slaveSyncs[1]->GetNodeIndex(), 1);
}

TEST_F(ClusterSyncTest, ASilentSlaveIsDroppedAfterOneAckTimeOutAndTheOtherKeepsItsLockstep)
{
    LogCapture log;
    Node master = MakeNode(5);
    Node slaves[2] = {MakeNode(6), MakeNode(7)};
    // The short ack time-out of 300 ms is what the timing checks below measure. The slaves' 5000
    // ms is long enough that the steady one sits out the master's wait for the silent one.
    auto masterSync = MakeMaster(2, 300);
    masterSync->SetFrameParts(master.Parts());
    std::unique_ptr<ClusterSlaveSync> slaveSyncs[2];
    for (int s = 0; s < 2; ++s)
    {
        slaveSyncs[s] = MakeSlave(*masterSync, s, 5000);
        slaveSyncs[s]->SetFrameParts(slaves[s].Parts());
    }
    // Slave 1 answers three frames, then falls silent.
    std::vector<Seen> seen;
    std::thread steady(
        [&]
        {
            for (int f = 1; f <= 8; ++f)
            {
                slaveSyncs[0]->SyncFrame();
                seen.push_back(Look(slaves[0]));
            }
        });
    // The thread ends after three frames but its sync object lives on, so no Unsubscribe reaches
    // the master. It can notice the silence only by running out of time on frame 4.
    std::thread silent(
        [&]
        {
            for (int f = 1; f <= 3; ++f)
                slaveSyncs[1]->SyncFrame();
        });
    std::vector<Seen> masterSeen;
    std::vector<double> frameSeconds;
    for (int f = 1; f <= 8; ++f)
    {
        const auto start = std::chrono::steady_clock::now();
        masterSync->SyncFrame();
        // Only the SyncFrame call is timed; the snapshot and the frame's work stay outside the
        // measurement.
        frameSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        masterSeen.push_back(Look(master));
        MasterFrameWork(master, f);
    }
    steady.join();
    silent.join();
    EXPECT_EQ(masterSync->Transport().GetSubscribers().size(), 1u);
    EXPECT_TRUE(log.Contains("did not ack frame 4 within 300 ms and is dropped"));
    // Only the frame that waited for the silent one took the time-out.
    EXPECT_GE(frameSeconds[3], 0.3);
    // Indexes 4 to 7 are frames 5 to 8. Staying under 0.25 s, below the time-out of 0.3 s, shows
    // that the dropped slave is no longer waited for.
    for (int f = 4; f < 8; ++f)
        EXPECT_LT(frameSeconds[f], 0.25) << f + 1;
    ASSERT_EQ(seen.size(), 8u);
    // Frame 4 is included: the steady slave must get the same state even in the frame that ran
    // into the time-out.
    for (int f = 0; f < 8; ++f)
        EXPECT_TRUE(seen[f] == masterSeen[f]) << f + 1;
    EXPECT_FALSE(slaveSyncs[0]->IsDisconnected());
}

TEST_F(ClusterSyncTest, ASlaveWhoseMasterFallsSilentOrGoesRunsOnItsOwn)
{
    LogCapture log;
    for (bool masterGoes : {false, true})
    {
        SCOPED_TRACE(masterGoes ? "the master goes" : "the master falls silent");
        Node master = MakeNode(5);
        Node slave = MakeNode(6);
        auto masterSync = MakeMaster(1, 2000);
        masterSync->SetFrameParts(master.Parts());
        auto slaveSync = MakeSlave(*masterSync, 0, 400);
        slaveSync->SetFrameParts(slave.Parts());
        // The first frame needs both sides at once: the slave waits for the start while the master
        // waits for its subscriber and then for the ack. Called one after the other on a single
        // thread, the first call would run into its time-out.
        std::thread first([&] { slaveSync->SyncFrame(); });
        masterSync->SyncFrame();
        first.join();
        ASSERT_FALSE(slaveSync->IsDisconnected());
        // Destroying the sync deletes the master's transport as well, so the slave loses its peer.
        // In the other pass the master stays alive and merely sends nothing more.
        if (masterGoes)
            masterSync.reset();
        const auto start = std::chrono::steady_clock::now();
        slaveSync->SyncFrame();
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(slaveSync->IsDisconnected());
        EXPECT_LT(waited, 3.0);
        // Only a silent master forces the slave to sit out its whole 400 ms. When the master goes,
        // the wait may end earlier, so that pass has just the upper bound.
        if (!masterGoes)
        {
            EXPECT_GE(waited, 0.4);
        }
        EXPECT_TRUE(log.Contains("Slave 0 : lost the master after frame 1; it runs on its own from now on."));
        // From now on it waits for nothing.
        const uint32_t seed = slave.rand.GetSeed();
        const auto again = std::chrono::steady_clock::now();
        slaveSync->SyncFrame();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 0.1);
        EXPECT_EQ(slave.rand.GetSeed(), seed);
        // Both passes expect the same message, so without this the second could pass on the text
        // logged by the first.
        log.Clear();
    }
}

TEST_F(ClusterSyncTest, ASlaveWithoutTheSecretIsRefusedAndTheMasterStartsWithoutIt)
{
    LogCapture log;
    Node master = MakeNode(5);
    Node slave = MakeNode(6);
    // The master gives up on subscribers after 1500 ms, half of the slave's start wait of 3000 ms,
    // and then goes on with no one to publish to.
    auto masterSync = MakeMaster(1, 100, 1500);
    masterSync->SetFrameParts(master.Parts());
    auto slaveSync = MakeSlave(*masterSync, 0, 300, 3000, "a guess at the cluster's secret");
    slaveSync->SetFrameParts(slave.Parts());
    std::thread other([&] { slaveSync->SyncFrame(); });
    masterSync->SyncFrame();
    other.join();
    EXPECT_TRUE(log.Contains("did not prove the cluster's secret (it does not carry the cluster's secret); it is "
                             "disconnected."));
    EXPECT_TRUE(log.Contains("Master : 0 of 1 slaves subscribed before the start time-out of 1500 ms"));
    EXPECT_TRUE(masterSync->Transport().GetSubscribers().empty());
    EXPECT_TRUE(slaveSync->IsDisconnected());
    // 6 is the seed the node was made with, so nothing of the master's state, whose seed was 5,
    // got through.
    EXPECT_EQ(slave.rand.GetSeed(), 6u);
}

TEST_F(ClusterSyncTest, StartWaitsAreBounded)
{
    LogCapture log;
    Node master = MakeNode(5);
    // A master whose slave never comes starts alone after its start time-out.
    auto masterSync = MakeMaster(1, 100, 300);
    masterSync->SetFrameParts(master.Parts());
    masterSync->SyncFrame();
    EXPECT_TRUE(log.Contains("Master : 0 of 1 slaves subscribed before the start time-out of 300 ms"));
    EXPECT_TRUE(masterSync->Transport().GetSubscribers().empty());
    // The start wait happens only once: m_Started is set by now, so this call goes straight on to
    // frame 2. The frame is counted although there is no subscriber to send it to.
    masterSync->SyncFrame();
    EXPECT_EQ(masterSync->GetFrame(), 2u);
    // A slave whose master is not there gives up after its start time-out;
    // one with an address that does not parse does not wait at all.
    Node slave = MakeNode(6);
    auto* transport = QUELT_NEW(ClusterSlaveTransport, kMemClusterRenderer)("127.0.0.1:*", "127.0.0.1:9", kSecret);
    // The sync is on the stack, but its transport still has to come from QUELT_NEW, because the
    // base destructor deletes it.
    ClusterSlaveSync nobody(transport, 3, 100, 300);
    nobody.SetFrameParts(slave.Parts());
    nobody.SyncFrame();
    EXPECT_TRUE(nobody.IsDisconnected());
    EXPECT_TRUE(log.Contains("Slave 3 : no cluster to join; it runs on its own."));
    ClusterSlaveSync nameless(
        QUELT_NEW(ClusterSlaveTransport, kMemClusterRenderer)("127.0.0.1:*", "master.local:7777", kSecret), 4, 100,
        300);
    // Checked before SyncFrame is called: the bad address is already reported when the transport
    // is constructed.
    EXPECT_TRUE(log.Contains("Slave : no master to connect to at \"master.local:7777\"."));
    nameless.SyncFrame();
    EXPECT_TRUE(nameless.IsDisconnected());
    // 6 characters of scheme, 130 digits and 5 of port make 141, past the limit of 127 named in
    // the message.
    const std::string longAddress = "udp://" + std::string(130, '1') + ":7777";
    // This transport is handed to no sync, so it can be a plain local that is destroyed at the end
    // of the scope.
    ClusterSlaveTransport tooLong("127.0.0.1:*", longAddress.c_str(), kSecret);
    EXPECT_FALSE(tooLong.HasMasterAddress());
    EXPECT_TRUE(log.Contains("the master's address holds more than 127 characters"));
}

// The parts of a payload as the writer lays them out, from a master node.
std::vector<uint8_t> StatePayload(const ClusterFrameParts& parts)
{
    std::vector<uint8_t> message;
    EXPECT_TRUE(WriteClusterFrameState(parts, kSecret, 1, message));
    // Dropping the header and the tag leaves the bare payload, which tests can alter and then sign
    // again with MakeClusterMessage. The frame number 1 goes with the header.
    return std::vector<uint8_t>(message.begin() + kClusterHeaderBytes, message.end() - kClusterTagBytes);
}

// Writes the value lowest byte first: 60000, or 0xEA60, becomes 60 EA 00 00. The four bytes from
// at must already exist, as nothing is resized.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

TEST_F(ClusterSyncTest, MalformedMessagesAndStatesAreRefusedAndChangeNothing)
{
    Node master = MakeNode(77);
    // Only the master has an added input, so the slave's count of added inputs tells whether a
    // payload was applied: 0 before, 1 after.
    master.input->GetAddedInputs().emplace_back("added", "Wand", "rig", 1, kClusterInputAxis);
    MasterFrameWork(master, 3);
    const std::vector<uint8_t> payload = StatePayload(master.Parts());
    std::vector<uint8_t> message = MakeClusterMessage(kSecret, kClusterMessageState, 9, payload.data(), payload.size());
    ClusterMessageHeader header;
    const char* fault = nullptr;
    ASSERT_TRUE(ParseClusterMessage(kSecret, message.data(), message.size(), header, fault));
    EXPECT_EQ(header.frame, 9u);
    EXPECT_EQ(header.length, payload.size());

    // A case overwrites the byte at `at` with `value`, then removes `cut` bytes from the end, and
    // names the fault the parser must report.
    struct HeaderCase
    {
        const char* what;
        size_t at;
        uint8_t value;
        size_t cut;
        const char* fault;
    };
    // The rows that only cut still write byte 0, with 'Q', and expect a length fault, not the one
    // for the magic. Cutting size - 5 bytes leaves just 5. The last three rows keep the length
    // right, so the check against the secret has to refuse them; turning frame 9 into 10 shows
    // that it covers the frame number too.
    const HeaderCase headerCases[] = {
        {"magic", 0, 'X', 0, "not a cluster message"},
        {"version", 4, 2, 0, "another protocol version"},
        {"kind", 5, 9, 0, "an unknown kind"},
        {"reserved", 6, 1, 0, "an unknown kind"},
        {"length", 12, 0xFF, 0, "its length is not the bytes it came with"},
        {"cut in the payload", 0, 'Q', 1, "its length is not the bytes it came with"},
        {"cut in the tag", 0, 'Q', 40, "its length is not the bytes it came with"},
        {"cut in the header", 0, 'Q', message.size() - 5, "shorter than its header and tag"},
        {"a payload byte", 20, 0x5A, 0, "it does not carry the cluster's secret"},
        {"a tag byte", message.size() - 1, 0x5A, 0, "it does not carry the cluster's secret"},
        {"the frame number", 8, 10, 0, "it does not carry the cluster's secret"},
    };
    for (const HeaderCase& c : headerCases)
    {
        // A fresh copy per case keeps the changes from adding up. The overwrite comes before the
        // cut, while every offset in the table is still in range.
        std::vector<uint8_t> bad = message;
        bad[c.at] = c.value;
        bad.resize(bad.size() - c.cut);
        EXPECT_FALSE(ParseClusterMessage(kSecret, bad.data(), bad.size(), header, fault)) << c.what;
        EXPECT_STREQ(fault, c.fault) << c.what;
    }
    // The bytes are the intact message from above; only the secret differs, so that alone must
    // cause the refusal.
    EXPECT_FALSE(ParseClusterMessage("another cluster's secret", message.data(), message.size(), header, fault));
    EXPECT_STREQ(fault, "it does not carry the cluster's secret");

    // Payloads: each cut, part lengths past the end, and bytes behind.
    Node slave = MakeNode(5);
    const Seen before = Look(slave);
    // The input part's length stands at byte 4, lowest byte first, and its bytes start at 8. Two
    // bytes are enough to read it while the part stays below 65536 bytes. With a length of 100,
    // the time part's own length field would be at 108.
    const size_t inputLength = payload[4] | payload[5] << 8;
    const size_t timeAt = 8 + inputLength;
    struct PayloadCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    std::vector<PayloadCase> cases;
    // The cuts fall in different places: an empty payload, inside the first four bytes, inside the
    // input length, inside the time length, further behind it, and just before the last byte.
    for (size_t cut : {size_t(0), size_t(3), size_t(6), timeAt + 2, timeAt + 30, payload.size() - 1})
        cases.push_back({"cut", std::vector<uint8_t>(payload.begin(), payload.begin() + ptrdiff_t(cut)), nullptr});
    std::vector<uint8_t> huge = payload;
    // The largest length the field can hold. Added to an offset in 32 bits it would wrap round to
    // a small number, so it tests that the length is compared with the bytes left.
    PutU32(huge, timeAt, 0xFFFFFFFFu);
    cases.push_back({"a part of 4 GB", huge, "the time manager's state is longer than the bytes left"});
    std::vector<uint8_t> behind = payload;
    behind.push_back(0);
    cases.push_back({"a byte behind", behind, "bytes follow its last part"});
    // A time part one byte short is framed correctly but does not fill.
    std::vector<uint8_t> shortTime = payload;
    // The length drops by one and the first byte of the time data, at timeAt + 4, is erased to
    // match: a length of 50 becomes 49 with 49 bytes present. The payload therefore adds up, and
    // the fault shows only when the time manager's state is read.
    PutU32(shortTime, timeAt, uint32_t(payload[timeAt] | payload[timeAt + 1] << 8) - 1);
    shortTime.erase(shortTime.begin() + ptrdiff_t(timeAt + 4));
    cases.push_back({"a short time part", shortTime, nullptr});
    for (const PayloadCase& c : cases)
    {
        // Each case has its own capture, so a message from an earlier case cannot satisfy the
        // checks of this one.
        LogCapture log;
        EXPECT_FALSE(ReadClusterFrameState(slave.Parts(), c.bytes.data(), c.bytes.size()))
            << c.what << " " << c.bytes.size();
        EXPECT_TRUE(log.Contains("Cluster frame state refused: ")) << c.what;
        // A null text means that being refused is enough and the exact reason is left open.
        if (c.text != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.text)) << c.what;
        }
        // The input part lies ahead of the time part, so a payload that fails in its time part
        // must still leave the added inputs and the seed as they were.
        EXPECT_EQ(slave.rand.GetSeed(), before.seed) << c.what;
        EXPECT_EQ(slave.input->GetAddedInputs().size(), 0u) << c.what;
    }
    // The same slave now takes the intact payload, so the refusals before it left nothing behind
    // that blocks a good state.
    EXPECT_TRUE(ReadClusterFrameState(slave.Parts(), payload.data(), payload.size()));
    EXPECT_TRUE(Look(slave) == Look(master));
    EXPECT_EQ(slave.input->GetAddedInputs().size(), 1u);
}

// A peer that plays the master over a raw transport of its own.
struct FakeMaster
{
    TransportLibrary library;
    int host = -1;
    // 0 stands for no connection yet; WaitForSlave polls until it changes, and Send needs it set.
    uint16_t connection = 0;

    FakeMaster()
    {
        host = library.AddHost(MakeClusterHostTopology(2), "127.0.0.1", 0, 0, 0);
        EXPECT_GE(host, 0);
    }
    uint16_t Port() { return LocalPortOf(library, host); }
    // Defined further down, after the include of UdpSocket.h.
    static uint16_t LocalPortOf(TransportLibrary& library, int host);
    bool WaitForSlave()
    {
        // Up to 10000 tries with a sleep of 1 ms after each one that brings no connect event, so a
        // missing slave ends the wait after ten seconds or a little more. Other events are dropped
        // and use up a try.
        for (int i = 0; i < 10000 && connection == 0; ++i)
        {
            uint16_t c = 0;
            uint8_t channel = 0, error = 0;
            int received = 0;
            uint8_t buffer[64];
            if (library.ReceiveFromHost(host, c, channel, buffer, sizeof(buffer), received, error) == kEventConnect)
                connection = c;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return connection != 0;
    }
    void Send(uint8_t channel, const std::vector<uint8_t>& bytes)
    {
        uint8_t error = 0;
        EXPECT_TRUE(library.Send(host, connection, channel, bytes.data(), int(bytes.size()), error));
    }
};
} // namespace ClusterSyncTests

#include "Runtime/Transport/UdpSocket.h"

namespace ClusterSyncTests
{
uint16_t FakeMaster::LocalPortOf(TransportLibrary& library, int host)
{
    return LocalPort(library.HostAt(host)->core.SocketHandle());
}

TEST_F(ClusterSyncTest, ASlaveRefusesBadStatesFromTheNetworkAndTakesTheNextGoodOne)
{
    LogCapture log;
    Node master = MakeNode(31);
    master.input->GetAddedInputs().emplace_back("added", "Wand", "rig", 1, kClusterInputAxis);
    // Three names of 40 letters push the state past 64 bytes, so the receive buffer has to grow.
    // Together with "added" they make the four inputs counted at the end.
    for (int i = 0; i < 3; ++i)
        master.input->GetAddedInputs().emplace_back(std::string(40, char('a' + i)).c_str(), "", "", 0,
                                                    kClusterInputCustom);
    MasterFrameWork(master, 5);
    std::vector<uint8_t> good;
    // Written as frame 1, which a slave still at frame 0 accepts as newer.
    ASSERT_TRUE(WriteClusterFrameState(master.Parts(), kSecret, 1, good));
    ASSERT_GT(good.size(), 64u) << "larger than the first receive buffer";
    const Seen sent = Look(master);
    FakeMaster fake;
    Node slave = MakeNode(3);
    const std::string address = "127.0.0.1:" + std::to_string(fake.Port());
    auto* transport = QUELT_NEW(ClusterSlaveTransport, kMemClusterRenderer)("127.0.0.1:*", address.c_str(), kSecret);
    // One SyncFrame call has to get through all the bad states and the good one within 1000 ms, a
    // span that includes the peer's pause of 100 ms. As sync is declared after fake it is
    // destroyed first, so its Unsubscribe runs while the peer still exists.
    ClusterSlaveSync sync(transport, 0, 1000, 3000);
    sync.SetFrameParts(slave.Parts());
    std::thread peer(
        [&]
        {
            if (!fake.WaitForSlave())
                return;
            // The start has to come first: SyncFrame does not ask for a state until WaitForStart
            // has succeeded.
            fake.Send(kClusterStartChannel, MakeClusterMessage(kSecret, kClusterMessageStart, 0, nullptr, 0));
            // The slave takes the start before the states come.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<uint8_t> badMagic = good;
            badMagic[0] = 'X';
            fake.Send(kClusterStateChannel, badMagic);
            std::vector<uint8_t> cut(good.begin(), good.end() - 7);
            fake.Send(kClusterStateChannel, cut);
            // Signed, but its first part claims more than the state holds.
            std::vector<uint8_t> lying(good.begin() + kClusterHeaderBytes, good.end() - kClusterTagBytes);
            // Offset 4 is the input part's length. The message is signed again afterwards with the
            // right secret, so it passes the message check and is refused only when
            // ReadClusterFrameState reads the payload.
            PutU32(lying, 4, 60000);
            fake.Send(kClusterStateChannel,
                      MakeClusterMessage(kSecret, kClusterMessageState, 1, lying.data(), lying.size()));
            // The payload is the good one, unchanged; only the secret used for signing is wrong.
            std::vector<uint8_t> forged(good.begin() + kClusterHeaderBytes, good.end() - kClusterTagBytes);
            fake.Send(kClusterStateChannel, MakeClusterMessage("not the cluster's secret", kClusterMessageState, 1,
                                                               forged.data(), forged.size()));
            // A state on the ack channel is no state.
            fake.Send(kClusterAckChannel, good);
            fake.Send(kClusterStateChannel, good);
        });
    sync.SyncFrame();
    peer.join();
    EXPECT_FALSE(sync.IsDisconnected());
    EXPECT_EQ(sync.GetFrame(), 1u);
    EXPECT_TRUE(Look(slave) == sent);
    EXPECT_EQ(slave.input->GetAddedInputs().size(), 4u);
    EXPECT_TRUE(log.Contains("Cluster frame state refused: not a cluster message."));
    EXPECT_TRUE(log.Contains("Cluster frame state refused: its length is not the bytes it came with."));
    EXPECT_TRUE(log.Contains("Cluster frame state refused: the input manager's state is longer than the bytes left."));
    EXPECT_TRUE(log.Contains("Cluster frame state refused: it does not carry the cluster's secret."));
    // The buffer grew once to 10 % above the state.
    EXPECT_EQ(transport->GetReceiveBufferSize(), good.size() + good.size() / 10);
    // The same frame again is stale: the slave waits for a newer one, and
    // without one it leaves the cluster after its time-out.
    fake.Send(kClusterStateChannel, good);
    sync.SyncFrame();
    EXPECT_TRUE(sync.IsDisconnected());
    // Leaving the cluster keeps the last good state in place and resets nothing.
    EXPECT_TRUE(Look(slave) == sent);
}
} // namespace ClusterSyncTests
