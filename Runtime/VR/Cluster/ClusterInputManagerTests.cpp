#include "Runtime/VR/Cluster/ClusterInputManager.h"

#include "Compat/VRPN/VrpnFeed.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/VR/Cluster/VRPNDeviceRegistry.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ClusterInputManagerTests
{
// Stands for one node of a cluster. The role given at construction decides the answers: the master
// is node 0, a slave node 1. The other calls do nothing.
class FakeCluster : public IClusterRenderer
{
public:
    explicit FakeCluster(bool master) : m_Master(master) {}
    void InitializeCluster() override {}
    void SynchronizeFrame() override {}
    bool IsMasterOfCluster() const override { return m_Master; }
    bool IsDisconnected() const override { return false; }
    void Shutdown() override {}
    int GetNodeIndex() const override { return m_Master ? 0 : 1; }
    void SetNodeIndex(int) override {}
    bool m_Master;
};

// A cluster-rendering game's build settings and an input manager in their
// slots, a clean stand-in feed and no cluster renderer; all restored after.
class ClusterInputTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        VrpnFeed::Reset();
        // Saved before the first assertion: a fatal failure in SetUp skips the test body but still
        // runs TearDown, which puts these back.
        m_SavedBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        m_SavedManager = GetManagerPtrFromContext(ManagerContext::kClusterInputManager);
        m_SavedCluster = GetIClusterRenderer();
        SetIClusterRenderer(nullptr);
        m_Build = Make<BuildSettings>();
        ASSERT_NE(m_Build, nullptr);
        // CreateVRPNDeviceRegistry makes a registry only for a game with this flag set, so without
        // it Frame would find no callback to run.
        m_Build->SetHasClusterRendering(true);
        m_Manager = Make<ClusterInputManager>();
        ASSERT_NE(m_Manager, nullptr);
        SetManagerInContext(ManagerContext::kBuildSettings, m_Build);
        SetManagerInContext(ManagerContext::kClusterInputManager, m_Manager);
    }
    void TearDown() override
    {
        // The registry goes first, while this test's settings and manager are still in their
        // slots. The slots are then restored before the base class tears down, so they do not
        // point at the test's objects while it runs.
        DestroyVRPNDeviceRegistry();
        VrpnFeed::Reset();
        SetIClusterRenderer(m_SavedCluster);
        SetManagerInContext(ManagerContext::kBuildSettings, m_SavedBuild);
        SetManagerInContext(ManagerContext::kClusterInputManager, m_SavedManager);
        ProducedObjectsTestBase::TearDown();
    }

    // One frame's cluster input step, as the player loop runs it.
    static void Frame()
    {
        // The callback is there only between CreateVRPNDeviceRegistry and
        // DestroyVRPNDeviceRegistry. A failed assertion here leaves just this helper, not the test
        // that called it.
        ASSERT_NE(gPlayerLoopCallbacks.ClusterInputUpdate, nullptr);
        gPlayerLoopCallbacks.ClusterInputUpdate();
    }

    BuildSettings* m_Build = nullptr;
    ClusterInputManager* m_Manager = nullptr;
    Object* m_SavedBuild = nullptr;
    Object* m_SavedManager = nullptr;
    IClusterRenderer* m_SavedCluster = nullptr;
};

// The report states the full channel count, while the copy stops at the size of its array.
// Channels not given stay 0.
vrpn_ANALOGCB Analog(std::vector<double> channels)
{
    vrpn_ANALOGCB report{};
    report.num_channel = int32_t(channels.size());
    for (size_t i = 0; i < channels.size() && i < size_t(kVrpnChannelMax); ++i)
        report.channel[i] = channels[i];
    return report;
}

// The rotation is given in the order x, y, z, w, the order in which the entry builds its
// Quaternionf.
vrpn_TRACKERCB Tracker(int sensor, float x, float y, float z, float qx, float qy, float qz, float qw)
{
    return vrpn_TRACKERCB{sensor, {x, y, z}, {qx, qy, qz, qw}};
}

// Uses bare numbers because the type is stored as a number in the settings and the frame state:
// renumbering the enumeration would change what stored data means. 4 and -1 lie just outside the
// known values at either end.
TEST_F(ClusterInputTest, TypeKeyTexts)
{
    EXPECT_STREQ(ClusterInputTypeKeyText(0), "button");
    EXPECT_STREQ(ClusterInputTypeKeyText(1), "axis");
    EXPECT_STREQ(ClusterInputTypeKeyText(2), "tracker");
    EXPECT_STREQ(ClusterInputTypeKeyText(3), "custom");
    EXPECT_STREQ(ClusterInputTypeKeyText(4), "");
    EXPECT_STREQ(ClusterInputTypeKeyText(-1), "");
}

// Each row: a declared entry, the reports its device sends before the
// first frame, and what the entry reads at the second frame.
TEST_F(ClusterInputTest, DeviceReportsMapToTheEntriesValues)
{
    VrpnFeed::SetServerReachable("rig", true);
    VrpnFeed::QueueButton("Wand", "rig", {3, 1});
    VrpnFeed::QueueButton("Wand", "rig", {4, 7});  // any state but 0 is down
    VrpnFeed::QueueButton("Wand", "rig", {40, 1}); // past the record: ignored
    VrpnFeed::QueueButton("Wand", "rig", {-2, 1});
    // Sends 40 channels where a record keeps 32. Channel 31 is the last one kept, and 35 carries a
    // value that must not show up anywhere.
    std::vector<double> many(40, 0.0);
    many[0] = 0.25;
    many[31] = -1.5;
    many[35] = 9.0; // past the record's 32 channels
    VrpnFeed::QueueAnalog("Stick", "rig", Analog(many));
    // Sensors 0 and 31 are the two ends of the record and 32 is the first one past it. Each has
    // its own position, so a mixed-up sensor would be noticed.
    VrpnFeed::QueueTracker("Head", "rig", Tracker(0, 1, 2, 3, 0, 0.6f, 0, 0.8f));
    VrpnFeed::QueueTracker("Head", "rig", Tracker(31, -4, 5, -6, 1, 0, 0, 0));
    VrpnFeed::QueueTracker("Head", "rig", Tracker(32, 7, 7, 7, 0, 0, 0, 1));

    struct Row
    {
        const char* name;
        const char* device;
        const char* server;
        int index;
        int type;
        bool button;
        float axis;
        Vector3f position;
        Quaternionf rotation;
    };
    const Vector3f zero(0, 0, 0);
    const Quaternionf identity(0, 0, 0, 1);
    // Each row states all four values, so an entry that writes a value of another kind fails too.
    // "custom" has the device and index of "fire", whose button is down, and must still read as
    // up. "axispast" asks for channel 35, which was sent as 9.0, and must read 0.
    const Row kRows[] = {
        {"fire", "Wand", "rig", 3, kClusterInputButton, true, 0.0f, zero, identity},
        {"grab", "Wand", "rig", 4, kClusterInputButton, true, 0.0f, zero, identity},
        {"idle", "Wand", "rig", 5, kClusterInputButton, false, 0.0f, zero, identity},
        {"past", "Wand", "rig", 32, kClusterInputButton, false, 0.0f, zero, identity},
        {"below", "Wand", "rig", -1, kClusterInputButton, false, 0.0f, zero, identity},
        {"noserver", "Other", "", 3, kClusterInputButton, false, 0.0f, zero, identity},
        {"x", "Stick", "rig", 0, kClusterInputAxis, false, 0.25f, zero, identity},
        {"last", "Stick", "rig", 31, kClusterInputAxis, false, -1.5f, zero, identity},
        {"axispast", "Stick", "rig", 35, kClusterInputAxis, false, 0.0f, zero, identity},
        {"head", "Head", "rig", 0, kClusterInputTracker, false, 0.0f, Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f)},
        {"hand", "Head", "rig", 31, kClusterInputTracker, false, 0.0f, Vector3f(-4, 5, -6), Quaternionf(1, 0, 0, 0)},
        {"sensorpast", "Head", "rig", 32, kClusterInputTracker, false, 0.0f, zero, identity},
        {"custom", "Wand", "rig", 3, kClusterInputCustom, false, 0.0f, zero, identity},
        {"unknown", "Wand", "rig", 3, 9, false, 0.0f, zero, identity},
    };
    // Put straight into the declared list, as loaded settings would be; names, devices and servers
    // are plain texts here and no key exists until the first frame.
    for (const Row& row : kRows)
        m_Manager->GetInputs().emplace_back(row.name, row.device, row.server, row.index, row.type);

    CreateVRPNDeviceRegistry();
    Frame();
    // The first frame makes the records and polls: nothing read yet.
    EXPECT_FALSE(m_Manager->FindInput("fire")->m_ButtonValue);
    EXPECT_EQ(m_Manager->FindInput("x")->m_AxisValue, 0.0f);
    // This frame's update reads what the poll of the first one left in the records.
    Frame();
    for (const Row& row : kRows)
    {
        const ClusterInput* input = m_Manager->FindInput(row.name);
        ASSERT_NE(input, nullptr) << row.name;
        EXPECT_EQ(input->m_ButtonValue, row.button) << row.name;
        EXPECT_EQ(input->m_AxisValue, row.axis) << row.name;
        EXPECT_EQ(input->m_TrackerPosition, row.position) << row.name;
        EXPECT_EQ(input->m_TrackerRotation, row.rotation) << row.name;
    }
    // One record per key: the button, analog and tracker devices; no record
    // for the empty server, the custom or the unknown type.
    EXPECT_EQ(GetVRPNDeviceRegistry()->GetRecordCount(), 3u);
    // The key is the type's text followed by the device name, without the server.
    EXPECT_EQ(m_Manager->FindInput("fire")->m_DeviceKey, "buttonWand");
    // Type 9 has an empty type text, so its key is the bare device name. The key is built all the
    // same, though no record is asked for.
    EXPECT_EQ(m_Manager->FindInput("unknown")->m_DeviceKey, "Wand");
}

TEST_F(ClusterInputTest, TheRegistryExistsOnlyForClusterRenderingAndASlaveReadsNoDevice)
{
    // Without cluster rendering the create call leaves neither a registry nor a frame callback;
    // with the flag set the same call makes both.
    m_Build->SetHasClusterRendering(false);
    CreateVRPNDeviceRegistry();
    EXPECT_EQ(GetVRPNDeviceRegistry(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.ClusterInputUpdate, nullptr);
    m_Build->SetHasClusterRendering(true);
    CreateVRPNDeviceRegistry();
    ASSERT_NE(GetVRPNDeviceRegistry(), nullptr);

    // Two axis entries of one device on different servers share the first
    // entry's record.
    VrpnFeed::SetServerReachable("a", true);
    // Both reports are for device "Stick", with different values, so the value read later tells
    // which server the shared record belongs to. Only "a" is reachable.
    VrpnFeed::QueueAnalog("Stick", "a", Analog({0.5}));
    VrpnFeed::QueueAnalog("Stick", "b", Analog({0.75}));
    m_Manager->GetInputs().emplace_back("one", "Stick", "a", 0, kClusterInputAxis);
    m_Manager->GetInputs().emplace_back("two", "Stick", "b", 0, kClusterInputAxis);

    // Set after the registry was made: the role is looked at in the frame, so the same registry
    // serves a slave first and a master later.
    FakeCluster slave(false);
    SetIClusterRenderer(&slave);
    Frame();
    Frame();
    EXPECT_EQ(GetVRPNDeviceRegistry()->GetRecordCount(), 0u) << "a slave touches no device";
    // The slave's frames did not update the entries, so their keys were not built and the check
    // finds no record.
    EXPECT_FALSE(m_Manager->CheckConnectionToServer("one")) << "no key yet";

    FakeCluster master(true);
    SetIClusterRenderer(&master);
    // Two frames again: the reports queued before the slave's frames are still waiting, and the
    // first master frame makes the record that takes them.
    Frame();
    Frame();
    EXPECT_EQ(GetVRPNDeviceRegistry()->GetRecordCount(), 1u);
    EXPECT_EQ(m_Manager->FindInput("one")->m_AxisValue, 0.5f);
    // "two" names server "b" but reads 0.5 from "a", not 0.75: both entries have the key
    // "axisStick", and "one" comes first in the list.
    EXPECT_EQ(m_Manager->FindInput("two")->m_AxisValue, 0.5f);
    EXPECT_TRUE(m_Manager->CheckConnectionToServer("one"));
    EXPECT_TRUE(m_Manager->CheckConnectionToServer("two")) << "the shared record's connection";
    EXPECT_FALSE(m_Manager->CheckConnectionToServer("three"));

    DestroyVRPNDeviceRegistry();
    EXPECT_EQ(gPlayerLoopCallbacks.ClusterInputUpdate, nullptr);
    // The entry still has its key from the frames above; the missing registry alone makes this
    // false.
    EXPECT_FALSE(m_Manager->CheckConnectionToServer("one"));
}

TEST_F(ClusterInputTest, AddAndEditKeepDeclaredNamesAndTellWhy)
{
    m_Manager->GetInputs().emplace_back("declared", "Wand", "rig", 0, kClusterInputButton);
    // The steps run in this order on one manager and build on each other: the second add of
    // "added" fails because the first one worked, and the last edit needs that entry. An empty
    // line means that a success prints nothing.
    const struct
    {
        bool edit;
        const char* name;
        bool result;
        const char* line;
    } kSteps[] = {
        {false, "declared", false,
         "Cluster Input : Cannot add input declared. It existed in serialized Cluster Input. Check Project Settings > "
         "Cluster Input.\n"},
        {false, "added", true, ""},
        {false, "added", false,
         "Cluster Input : Cannot add input added. It was added before. Use EditInput if you like to edit added "
         "input.\n"},
        {true, "declared", false,
         "Cluster Input : Cannot Edit input declared. It existed in serialized Cluster Input. Edit at Project "
         "Settings > Cluster Input.\n"},
        {true, "missing", false,
         "Cluster Input : Cannot find input missing. Use AddInput if you like to add a new input entry.\n"},
        {true, "added", true, ""},
    };
    for (const auto& step : kSteps)
    {
        testing::internal::CaptureStdout();
        // Adds and edits use different devices, servers, indices and types, so the fields at the
        // end show which call wrote them last.
        const bool result = step.edit ? m_Manager->EditInput(step.name, "Stick", "rig2", 2, kClusterInputAxis)
                                      : m_Manager->AddInput(step.name, "Wand", "rig", 1, kClusterInputButton);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), step.line) << step.name;
        EXPECT_EQ(result, step.result) << step.name;
    }
    // Still "Wand" and a button: the refused edit would have made it "Stick" and an axis.
    const ClusterInput& declared = m_Manager->GetInputs()[0];
    EXPECT_EQ(declared.m_DeviceName, "Wand");
    EXPECT_EQ(declared.m_Type, kClusterInputButton);
    // One entry, so the refused second add left no duplicate.
    ASSERT_EQ(m_Manager->GetAddedInputs().size(), 1u);
    const ClusterInput& added = m_Manager->GetAddedInputs()[0];
    EXPECT_EQ(added.m_DeviceName, "Stick");
    EXPECT_EQ(added.m_ServerUrl, "rig2");
    EXPECT_EQ(added.m_Index, 2);
    EXPECT_EQ(added.m_Type, kClusterInputAxis);
    // The same address, not just equal fields: FindInput hands out the entry itself, which is how
    // a setter can change it.
    EXPECT_EQ(m_Manager->FindInput("added"), &added);
}

TEST_F(ClusterInputTest, AnEditedEntryReadsTheRecordOfItsNewTypeAndDevice)
{
    CreateVRPNDeviceRegistry();
    VrpnFeed::SetServerReachable("rig", true);
    VrpnFeed::QueueButton("Wand", "rig", {0, 1});
    // Channel 0 is 0.0 and channel 1 is -0.5, so an edit that kept the old index 0 would read the
    // wrong value.
    VrpnFeed::QueueAnalog("Stick", "rig", Analog({0.0, -0.5}));
    ASSERT_TRUE(m_Manager->AddInput("input", "Wand", "rig", 0, kClusterInputButton));
    Frame();
    Frame();
    EXPECT_TRUE(m_Manager->FindInput("input")->m_ButtonValue);
    ASSERT_TRUE(m_Manager->EditInput("input", "Stick", "rig", 1, kClusterInputAxis));
    // The edit starts the two-frame wait over. The first frame builds "axisStick" and has its
    // record made, the second reads channel 1 from it.
    Frame();
    Frame();
    EXPECT_EQ(m_Manager->FindInput("input")->m_DeviceKey, "axisStick");
    EXPECT_EQ(m_Manager->FindInput("input")->m_AxisValue, -0.5f);
}

// The master's declared and added entries with values, as a slave sees them.
void FillMaster(ClusterInputManager& master)
{
    master.GetInputs().emplace_back("fire", "Wand", "rig", 3, kClusterInputButton);
    master.GetInputs().emplace_back("speed", "", "", 0, kClusterInputCustom);
    // Values are set by hand, as the tests that use this run no frames. The button and the custom
    // axis differ from their defaults, so that a value lost on the way is noticed.
    master.GetInputs()[0].m_ButtonValue = true;
    master.GetInputs()[1].m_AxisValue = 0.625f;
    // The device names and servers differ in length and some are empty, which puts the string
    // lengths and their alignment to the test: "extra" has five characters and needs padding to
    // the next multiple of four.
    ASSERT_TRUE(master.AddInput("head", "Head", "rig:3883", 1, kClusterInputTracker));
    ASSERT_TRUE(master.AddInput("extra", "", "", 0, kClusterInputCustom));
    master.GetAddedInputs()[0].m_TrackerPosition = Vector3f(1, -2, 3.5f);
    master.GetAddedInputs()[0].m_TrackerRotation = Quaternionf(0, 0, 0.6f, 0.8f);
}

TEST_F(ClusterInputTest, ASlaveMirrorsTheMastersFrameStateByteForByte)
{
    ClusterInputManager* master = Make<ClusterInputManager>();
    ASSERT_NE(master, nullptr);
    FillMaster(*master);
    // The slave declares the same entries; a script set a custom value and
    // added three entries the master does not have.
    m_Manager->GetInputs().emplace_back("fire", "Wand", "rig", 3, kClusterInputButton);
    m_Manager->GetInputs().emplace_back("speed", "", "", 0, kClusterInputCustom);
    m_Manager->GetInputs()[1].m_AxisValue = 99.0f;
    // Three added entries against the master's two, so taking the state has to shrink the list as
    // well as rename what stays.
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(m_Manager->AddInput(name, "", "", 0, kClusterInputCustom));

    // The layout, assembled by hand.
    StoredBytes expected;
    // Writes one entry's live values in their fixed order: a button byte, then eight floats, 33
    // bytes in all.
    auto live = [&](bool button, float axis, Vector3f p, Quaternionf q)
    {
        expected.Byte(button ? 1 : 0);
        for (float f : {axis, p.x, p.y, p.z, q.x, q.y, q.z, q.w})
            expected.F32(f);
    };
    // First the values of the two declared entries, with no names or count before them. Then come
    // the added entries' count and fields, and their values last.
    live(true, 0, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    live(false, 0.625f, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    expected.I32(2);
    expected.Str("head");
    expected.Str("Head");
    expected.Str("rig:3883");
    expected.I32(1);
    expected.I32(kClusterInputTracker);
    expected.Str("extra");
    expected.Str("");
    expected.Str("");
    expected.I32(0);
    expected.I32(kClusterInputCustom);
    live(false, 0, Vector3f(1, -2, 3.5f), Quaternionf(0, 0, 0.6f, 0.8f));
    live(false, 0, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    const std::vector<uint8_t> bytes = WriteStateBytes(*master);
    EXPECT_EQ(bytes, expected.data);

    ReadStateBytes(bytes, *m_Manager);
    EXPECT_TRUE(m_Manager->GetInputs()[0].m_ButtonValue);
    EXPECT_EQ(m_Manager->GetInputs()[1].m_AxisValue, 0.625f) << "the master's value replaces the script's";
    ASSERT_EQ(m_Manager->GetAddedInputs().size(), 2u);
    EXPECT_EQ(m_Manager->FindInput("head")->m_ServerUrl, "rig:3883");
    EXPECT_EQ(m_Manager->FindInput("head")->m_TrackerRotation, Quaternionf(0, 0, 0.6f, 0.8f));
    // The slave's own additions are replaced, not merged with the master's.
    EXPECT_EQ(m_Manager->FindInput("a"), nullptr);
    // The slave now writes the very bytes it read, which also covers the fields not looked at one
    // by one above.
    EXPECT_EQ(WriteStateBytes(*m_Manager), bytes);
}

TEST_F(ClusterInputTest, DamagedFrameStatesAreRefusedAndChangeNothing)
{
    ClusterInputManager* master = Make<ClusterInputManager>();
    ASSERT_NE(master, nullptr);
    FillMaster(*master);
    const std::vector<uint8_t> good = WriteStateBytes(*master);
    // Two declared entries of 33 bytes each, so the added entries' count starts at byte 66 and
    // their fields at byte 70.
    const size_t declaredBytes = 2 * ClusterInput::kLiveStateBytes;
    auto withCount = [&](int32_t count)
    {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + ptrdiff_t(declaredBytes));
        // Puts the count back in low byte first and leaves all other bytes as they were, so the
        // count is the only thing wrong.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(count) >> (8 * i)));
        bytes.insert(bytes.end(), good.begin() + ptrdiff_t(declaredBytes + 4), good.end());
        return bytes;
    };
    // The first added entry's name length, right after the count.
    std::vector<uint8_t> longName = good;
    // The fourth byte of a length stored low byte first is its highest, so the name length 4
    // becomes 0x40000004, far more than the stream holds.
    longName[declaredBytes + 4 + 3] = 0x40;
    // Each case gets past the checks before the one it names. The whole state is 200 bytes: 40
    // ends inside the 66 declared ones, 68 leaves 2 of the count's 4, and a count of 3 needs at
    // least 159 where 130 follow. Without its last byte, the added values have 65 of their 66.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } kCases[] = {
        {"empty", {}, "the stream ends inside the declared inputs"},
        {"inside the declared values", std::vector<uint8_t>(good.begin(), good.begin() + 40),
         "the stream ends inside the declared inputs"},
        {"no count", std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(declaredBytes) + 2),
         "the stream ends before the added inputs"},
        {"negative count", withCount(-1), "more added inputs than its bytes can hold"},
        {"huge count", withCount(0x7FFFFFFF), "more added inputs than its bytes can hold"},
        {"count past the bytes", withCount(3), "more added inputs than its bytes can hold"},
        {"a name past the bytes", longName, "the stream ends inside the added inputs"},
        {"inside the added values", std::vector<uint8_t>(good.begin(), good.end() - 1),
         "the stream ends inside the added inputs' values"},
    };
    for (const auto& c : kCases)
    {
        // Rebuilt for each case, so that a state wrongly taken in one case can not upset the next.
        m_Manager->GetInputs().clear();
        m_Manager->GetAddedInputs().clear();
        m_Manager->GetInputs().emplace_back("fire", "Wand", "rig", 3, kClusterInputButton);
        m_Manager->GetInputs().emplace_back("speed", "", "", 0, kClusterInputCustom);
        m_Manager->GetInputs()[1].m_AxisValue = 99.0f;
        ASSERT_TRUE(m_Manager->AddInput("mine", "", "", 0, kClusterInputCustom));
        // The entries written out as bytes make one comparison cover all fields and values of both
        // lists.
        const std::vector<uint8_t> before = WriteStateBytes(*m_Manager);

        LogCapture log;
        ReadStateBytes(c.bytes, *m_Manager);
        // The reason is compared too, since a refusal by another check would leave the intended
        // one untested.
        EXPECT_TRUE(log.Contains(std::string("Cluster input state refused: ") + c.reason + ".")) << c.what;
        EXPECT_EQ(WriteStateBytes(*m_Manager), before) << c.what;
        // In most cases the declared values have been read by the time the fault is found. 99
        // instead of the master's 0.625 shows that they went into copies.
        EXPECT_EQ(m_Manager->GetInputs()[1].m_AxisValue, 99.0f) << c.what;
    }
}

TEST_F(ClusterInputTest, TheSettingsStoreTheDeclaredEntriesInTheirOrder)
{
    m_Manager->GetInputs().emplace_back("fire", "Wand", "rig", 3, kClusterInputButton);
    // A live value and an added entry are set so that their absence from the stored bytes below
    // means something.
    m_Manager->GetInputs()[0].m_ButtonValue = true;
    ASSERT_TRUE(m_Manager->AddInput("added", "", "", 0, kClusterInputCustom));
    StoredBytes expected;
    // The entry count comes first, then the fields in the order of ClusterInput::Transfer; the
    // base class puts no bytes ahead of them.
    expected.I32(1);
    expected.Str("fire");
    expected.Str("Wand");
    expected.Str("rig");
    expected.I32(3);
    expected.I32(kClusterInputButton);
    EXPECT_EQ(WriteObjectBytes(*m_Manager), expected.data);

    ClusterInputManager* loaded = Make<ClusterInputManager>();
    ASSERT_NE(loaded, nullptr);
    // Either byte order; the added entries and the live values stay out.
    ReadObjectBytes<true>(WriteObjectBytes<true>(*m_Manager), *loaded);
    ASSERT_EQ(loaded->GetInputs().size(), 1u);
    const ClusterInput& input = loaded->GetInputs()[0];
    EXPECT_EQ(input.m_Name, "fire");
    EXPECT_EQ(input.m_DeviceName, "Wand");
    EXPECT_EQ(input.m_ServerUrl, "rig");
    EXPECT_EQ(input.m_Index, 3);
    EXPECT_EQ(input.m_Type, kClusterInputButton);
    // The button was down in the manager that was written, so this is the default of a fresh
    // entry, not a stored value.
    EXPECT_FALSE(input.m_ButtonValue);
    EXPECT_TRUE(loaded->GetAddedInputs().empty());

    // The type tree names the element type and its fields in their order,
    // and the tolerant reader over it reads the same entry.
    TypeTree tree;
    BuildObjectTypeTree(*m_Manager, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "ClusterInputManager");
    TypeTreeIterator inputs = tree.Root().FirstChild();
    ASSERT_TRUE(inputs);
    EXPECT_STREQ(inputs.Name(), "m_Inputs");
    // m_Inputs is the only field under the root, so the added entries have no place in the tree
    // either.
    EXPECT_FALSE(inputs.Next());
    // The element is the second child of the node below m_Inputs.
    TypeTreeIterator element = inputs.FirstChild().FirstChild().Next();
    ASSERT_TRUE(element);
    EXPECT_STREQ(element.Type(), "ClusterInput");
    std::vector<std::string> fields;
    // Collects "name:type" in tree order, so a renamed, retyped or moved field shows in the
    // comparison. Such a change would make stored settings read differently.
    for (TypeTreeIterator it = element.FirstChild(); it; it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_DeviceName:string", "m_ServerUrl:string",
                                                "m_Index:int", "m_Type:int"}));
    ClusterInputManager* tolerant = Make<ClusterInputManager>();
    ASSERT_NE(tolerant, nullptr);
    // This reader goes by the tree passed along with the bytes. The last string and the index
    // after it are checked, as a slip in an earlier field's size or alignment would show there.
    const TolerantReadResult result = ReadObjectBytesTolerantly(tree, WriteObjectBytes(*m_Manager), *tolerant);
    EXPECT_FALSE(result.corrupted);
    ASSERT_EQ(tolerant->GetInputs().size(), 1u);
    EXPECT_EQ(tolerant->GetInputs()[0].m_ServerUrl, "rig");
    EXPECT_EQ(tolerant->GetInputs()[0].m_Index, 3);
}
} // namespace ClusterInputManagerTests
