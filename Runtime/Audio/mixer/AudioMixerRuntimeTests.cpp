/*
 * Checks the mixer from its arithmetic up to the sound it puts out: value interpolation and
 * decibel conversion, reading and validating constants, the effects' process functions on
 * hand-made blocks, and whole runtimes on a kit system without a sound device. The runtime tests
 * share a fixture that reads a constant from a TestMixer's bytes, builds the runtime at snapshot 0
 * and routes it to the system's master group. They then follow one pattern: ask for a change, run
 * an update so that it reaches the DSP graph, and mix a block to hear it. A change of gain ramps
 * over the block after the update, so steady levels are checked one block later.
 */
#include "Runtime/Audio/mixer/AudioMixerForTests.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace audiomixer;
using namespace AudioKit;

namespace
{
// One mixed block is 256 frames, or 512 interleaved stereo samples. Several expectations count in
// these units.
constexpr unsigned kBlock = 256;
constexpr int kRate = 48000;

// A kit system on the no-sound output (stereo, 48 kHz, 256-frame blocks),
// and a looping mono sound of constant 0.5 at 48 kHz.
class MixerRuntimeTest : public ::testing::Test
{
protected:
    // The output, format and buffer size are set before init, which opens the system with them.
    void SetUp() override
    {
        // Both settings are made through free functions and not on the system, so TearDown has to
        // put them back or they would carry over into later tests.
        SetSimulatedDriversForTests(0);
        SetBlockPerUpdateForTests(true);
        ASSERT_EQ(System_Create(&system), OK);
        system->setOutput(OUTPUT_NOSOUND);
        system->setSoftwareFormat(kRate, FORMAT_PCMFLOAT, 2, 6, 1);
        system->setDSPBufferSize(kBlock, 4);
        ASSERT_EQ(system->init(32, 0, nullptr), OK);
        // A WAV image in memory: 44 bytes of header and 4800 mono 16-bit samples, 0.1 s at 48 kHz.
        // The RIFF size, byte rate and block align are left at 0.
        std::vector<uint8_t> w(44 + 2 * 4800, 0);
        std::memcpy(&w[0], "RIFF", 4);
        std::memcpy(&w[8], "WAVEfmt ", 8);
        const uint32_t fmtSize = 16, rate = kRate, dataSize = 2 * 4800;
        const uint16_t tag = 1, channels = 1, bits = 16;
        std::memcpy(&w[16], &fmtSize, 4);
        std::memcpy(&w[20], &tag, 2);
        std::memcpy(&w[22], &channels, 2);
        std::memcpy(&w[24], &rate, 4);
        std::memcpy(&w[34], &bits, 2);
        std::memcpy(&w[36], "data", 4);
        std::memcpy(&w[40], &dataSize, 4);
        for (size_t i = 0; i < 4800; ++i)
        {
            // 16384 / 32768 = 0.5. As every sample is the same, neither the loop point nor the
            // pitch shows in the output, and a block's level is the product of the gains alone.
            const int16_t half = 16384;
            std::memcpy(&w[44 + 2 * i], &half, 2);
        }
        CreateSoundExInfo info{};
        info.cbsize = sizeof info;
        // The first argument of createSound is the image itself and not a file name, so its size
        // has to be given here.
        info.length = unsigned(w.size());
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(w.data()), MODE_OPENMEMORY | MODE_LOOP_NORMAL,
                                      &info, &sound),
                  OK);
    }
    // The runtime goes first because destroying it needs the system, and the system goes last
    // because the sound was made by it. The runtime is null in a test whose constant was refused.
    void TearDown() override
    {
        if (runtime != nullptr)
            DestroyAudioMixerRuntime(runtime, *system);
        sound->release();
        system->release();
        SetSimulatedDriversForTests(-1);
        SetBlockPerUpdateForTests(false);
    }

    // Builds the runtime under test and leaves it in the fixture, where Update, PlayInto and
    // TearDown find it. It must be called at most once a test, since a second call would overwrite
    // the pointer to the first runtime. The checks are EXPECT and not ASSERT because a fatal gtest
    // assertion can only stand in a function that returns void.
    AudioMixerRuntime& Make(const TestMixer& m, bool suspend = false)
    {
        constant = ReadMixerConstant(m.Bytes(), allocator);
        EXPECT_NE(constant, nullptr);
        runtime = CreateAudioMixerRuntime(*constant, *system, 0, suspend);
        EXPECT_NE(runtime, nullptr);
        ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        // Routes the mixer to the system's master group, so what it plays is in the block that
        // Block() reads back.
        SetMixerOutput(*runtime, master);
        return *runtime;
    }
    // Starts the sound paused, moves it to the group and only then lets it run, so that no frame
    // is mixed outside the group. An ASSERT that fails here leaves this function only; the calling
    // test goes on.
    void PlayInto(size_t group)
    {
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, sound, true, &channel), OK);
        channel->setChannelGroup(runtime->groupChannelGroups[group]);
        channel->setPaused(false);
    }
    // One block (left channel): the host clock moves as the master DSP
    // would move it.
    std::vector<float> Block()
    {
        GetAudioHostState().dspTick += kBlock;
        system->update();
        const float* samples = nullptr;
        int channels = 0;
        // The count is of interleaved samples: 512 for a stereo block, of which the loop takes the
        // 256 at even positions.
        const size_t count = GetLastBlockForTests(&samples, &channels);
        std::vector<float> left;
        for (size_t i = 0; i < count / size_t(channels); ++i)
            left.push_back(samples[i * size_t(channels)]);
        return left;
    }
    // Passes a suspend threshold of 0. Tests about suspension call the update themselves with
    // 1e-8.
    void Update(float dt) { UpdateAudioMixerRuntime(*constant, *runtime, dt, *system, 0.0f); }

    System* system = nullptr;
    Sound* sound = nullptr;
    // A member, so that the constant read through it is still there when TearDown destroys the
    // runtime.
    MixerAllocator allocator;
    AudioMixerConstant* constant = nullptr;
    AudioMixerRuntime* runtime = nullptr;
};

TEST(MixerValues, InterpolationTypesAtProgressValues)
{
    struct Case
    {
        uint32_t type;
        float t, expected;
    } cases[] = {
        {0, 0.25f, 12.5f}, {0, 1.0f, 20.0f},   {1, 0.5f, 15.0f},  {1, 0.25f, 10.0f + 10.0f * 0.15625f},
        {1, 2.0f, 20.0f},  {2, 0.5f, 12.5f},   {3, 0.25f, 15.0f}, {4, 0.0f, 10.0f},
        {4, 1e-6f, 20.0f}, {5, 0.999f, 10.0f}, {5, 1.0f, 20.0f},  {6, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(InterpolateMixerValue(10.0f, 20.0f, c.t, c.type), c.expected, 1e-5f)
            << "type " << c.type << " at " << c.t;
    // Equal ends give the end whatever the type.
    EXPECT_EQ(InterpolateMixerValue(3.0f, 3.0f, 0.5f, 6), 3.0f);
}

// The gain comes from a fast approximation, so the error is measured in decibels over the range
// from just above the -80 dB cut-off to +24 dB. At and below -80 dB the gain is exactly 0, not a
// very small number. Note that 0 dB is only promised to within 0.002 of 1, which is why tests
// further down compare with DecibelToGain or allow 1e-3.
TEST(MixerValues, DecibelToGainsFastPowerStaysWithinATenthOfADecibelOfPow)
{
    float worst = 0.0f;
    for (float db = -79.9f; db <= 24.0f; db += 0.37f)
    {
        const float exact = std::pow(10.0f, db / 20.0f);
        const float fast = DecibelToGain(db);
        worst = std::max(worst, std::fabs(20.0f * std::log10(fast / exact)));
    }
    EXPECT_LT(worst, 0.1f);
    for (float db : {-80.0f, -80.5f, -200.0f, -INFINITY})
        EXPECT_EQ(DecibelToGain(db), 0.0f) << db;
    EXPECT_NEAR(DecibelToGain(0.0f), 1.0f, 0.002f);
}

// The batch takes four at a time and the scalar path for the rest and for
// fours that reach the clamp: every length and start must match to the bit.
TEST(MixerValues, DecibelsToGainsGivesDecibelToGainToTheBit)
{
    // The values mix ordinary volumes with those a batch could treat differently: both sides of
    // the -80 dB clamp, NaN, the infinities, and 765 and 771 dB, which lie on either side of the
    // largest float (about 770.6 dB). Moving the start from 0 to 3 puts each special value at
    // different places within a group of four.
    const std::vector<float> table = {-80.0f, -79.99f, -60.5f,  -6.0206f, -0.001f, 0.0f,     0.001f,
                                      6.0f,   20.0f,   24.0f,   -100.0f,  NAN,     INFINITY, -INFINITY,
                                      765.0f, 771.0f,  2000.0f, -3.3f,    11.25f,  -47.0f};
    for (size_t start = 0; start < 4; ++start)
        for (size_t count = 0; start + count <= table.size(); ++count)
        {
            // Filled with -1, which is no gain, so an element the batch fails to write shows up.
            std::vector<float> gains(count, -1.0f);
            DecibelsToGains(table.data() + start, gains.data(), count);
            for (size_t i = 0; i < count; ++i)
            {
                const float one = DecibelToGain(table[start + i]);
                // Bits are compared and not values because NaN never equals itself, and because
                // 0.0 and -0.0 would compare equal.
                EXPECT_EQ(std::memcmp(&gains[i], &one, 4), 0)
                    << table[start + i] << " dB: " << gains[i] << " against " << one;
            }
        }
}

// The results are those of a case-sensitive search for the text anywhere in a group's full path.
// "Master" and the empty text are in all five paths, "/Music" is in those of Music and of the
// Drums below it, and "/Effects/Drums" picks one of the two groups named Drums. Group 3 comes
// before group 2 because a group's children are visited before its next sibling.
TEST(MixerConstant, GroupPathSearchFollowsTheTreeDepthFirst)
{
    TestMixer m = SmallTree();
    m.groups.push_back({"Drums", 2, 0, 4}); // a second Drums under Effects
    MixerAllocator allocator;
    AudioMixerConstant* c = ReadMixerConstant(m.Bytes(), allocator);
    ASSERT_NE(c, nullptr);
    auto indices = [&](const char* text)
    {
        std::vector<int> out;
        for (const QueltGUID& g : FindMixerGroupsByPath(*c, text))
            out.push_back(FindMixerGroupByGUID(*c, g));
        return out;
    };
    EXPECT_EQ(indices("Master"), (std::vector<int>{0, 1, 3, 2, 4}));
    EXPECT_EQ(indices(""), (std::vector<int>{0, 1, 3, 2, 4}));
    EXPECT_EQ(indices("/Music"), (std::vector<int>{1, 3}));
    EXPECT_EQ(indices("Drums"), (std::vector<int>{3, 4}));
    EXPECT_EQ(indices("/Effects/Drums"), (std::vector<int>{4}));
    EXPECT_EQ(indices("music"), (std::vector<int>{}));
    EXPECT_EQ(FindMixerSnapshotByName(*c, "Quiet"), 1);
    EXPECT_EQ(FindMixerSnapshotByName(*c, "quiet"), -1);
    EXPECT_EQ(FindExposedParameter(*c, "MusicVolume"), 0);
    EXPECT_EQ(FindExposedParameter(*c, "Nope"), -1);
    EXPECT_EQ(FindMixerGroupByGUID(*c, QueltGUID(9, 9, 9, 9)), -1);
}

// A mute passes down to the groups below: muting Music (1) also mutes Drums (3). Once any group is
// soloed, what counts is whether a group or one above it is soloed, and its own mute no longer
// matters. With Drums soloed its parents are marked muted although Drums sounds through them: the
// mark concerns sources played into the group itself, which are sent to the mute group.
TEST(MixerConstant, MuteAndSoloOverSmallTrees)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<bool, bool>> muteSolo; // per group of SmallTree
        std::vector<uint8_t> muted;
    } cases[] = {
        {"nothing", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {0, 0, 0, 0}},
        {"music muted", {{0, 0}, {1, 0}, {0, 0}, {0, 0}}, {0, 1, 0, 1}},
        {"master muted", {{1, 0}, {0, 0}, {0, 0}, {0, 0}}, {1, 1, 1, 1}},
        {"drums soloed", {{0, 0}, {0, 0}, {0, 0}, {0, 1}}, {1, 1, 1, 0}},
        {"two branches soloed", {{0, 0}, {0, 1}, {0, 1}, {0, 0}}, {1, 0, 0, 0}},
        {"solo beats mute", {{0, 0}, {1, 1}, {0, 0}, {0, 0}}, {1, 0, 1, 0}},
    };
    for (const Case& k : cases)
    {
        TestMixer m = SmallTree();
        for (size_t i = 0; i < m.groups.size(); ++i)
            m.groups[i].mute = k.muteSolo[i].first, m.groups[i].solo = k.muteSolo[i].second;
        MixerAllocator allocator;
        AudioMixerConstant* c = ReadMixerConstant(m.Bytes(), allocator);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(ComputeMixerGroupMutes(*c), k.muted) << k.what;
    }
}

// Damage is caught at two stages. Counts that disagree with each other make the reader return
// null; numbers that read well but point outside their table, or parents that never reach the
// root, are left to the validation, which must also give a reason. SmallTree has groups 0 to 3 and
// value slots 0 to 4, so a parent of 4 and a slot of 5 are the first ones out of range.
TEST(MixerConstant, DamagedConstantsAreRefusedBeforeAnyRuntime)
{
    struct Case
    {
        const char* what;
        void (*damage)(TestMixer&);
        bool readFails;
    } cases[] = {
        {"group GUIDs fewer than groups", [](TestMixer& m) { m.groupGUIDCount = 2; }, true},
        {"exposed indices fewer than names", [](TestMixer& m) { m.exposedIndexCount = 0; }, true},
        {"parent past the groups", [](TestMixer& m) { m.groups[2].parent = 9; }, false},
        {"parents in a loop", [](TestMixer& m) { m.groups[1].parent = 3; }, false},
        {"parents in a loop of three",
         [](TestMixer& m)
         {
             m.groups[1].parent = 3;
             m.groups[3].parent = 2;
             m.groups[2].parent = 1;
         },
         false},
        // The walk from group 1 reaches group 3 before group 3's own check.
        {"a later group's parent past the groups",
         [](TestMixer& m)
         {
             m.groups[1].parent = 3;
             m.groups[3].parent = 0x7FFFFFF0;
         },
         false},
        {"the master's parent past the groups", [](TestMixer& m) { m.groups[0].parent = 4; }, false},
        {"second root", [](TestMixer& m) { m.groups[2].parent = -1; }, false},
        {"volume slot past the values", [](TestMixer& m) { m.groups[1].volume = 5; }, false},
        {"short second snapshot", [](TestMixer& m) { m.snapshots[1].values.pop_back(); }, false},
        {"transition slot past the values",
         [](TestMixer& m)
         {
             m.snapshots[1].types = {1};
             m.snapshots[1].indices = {77};
         },
         false},
        {"unequal transition arrays", [](TestMixer& m) { m.snapshots[1].types = {1}; }, true},
        {"exposed slot past the values", [](TestMixer& m) { m.exposed[0].second = 5; }, false},
        {"effect in no group",
         [](TestMixer& m) {
             m.effects.push_back({kEffectReceive, 7});
         },
         false},
        {"receive without a side-chain buffer",
         [](TestMixer& m) {
             m.effects.push_back({kEffectReceive, 0});
         },
         false},
        {"side-chain buffers past the effects", [](TestMixer& m) { m.sideChains = 100000; }, false},
        {"send to an effect past the table",
         [](TestMixer& m)
         {
             TestEffect send{kEffectSend, 1};
             send.sendTarget = 4;
             m.effects.push_back(send);
         },
         false},
        {"parameter slot past the values",
         [](TestMixer& m)
         {
             TestEffect lowpass{10, 1};
             lowpass.parameters = {0, 99};
             m.effects.push_back(lowpass);
         },
         false},
        {"plug-in name past the buffer",
         [](TestMixer& m) {
             m.effects.push_back({1003, 0});
         },
         false},
        {"no snapshot", [](TestMixer& m) { m.snapshots.clear(); }, false},
        {"no group",
         [](TestMixer& m)
         {
             m.groups.clear();
             m.exposed.clear();
         },
         false},
    };
    // Each case starts from a fresh SmallTree, so it carries one kind of damage only.
    for (const Case& k : cases)
    {
        TestMixer m = SmallTree();
        k.damage(m);
        MixerAllocator allocator;
        AudioMixerConstant* c = ReadMixerConstant(m.Bytes(), allocator);
        if (k.readFails)
        {
            EXPECT_EQ(c, nullptr) << k.what;
            continue;
        }
        ASSERT_NE(c, nullptr) << k.what;
        std::string reason;
        EXPECT_FALSE(ValidateAudioMixerConstant(*c, reason)) << k.what;
        EXPECT_FALSE(reason.empty()) << k.what;
    }
    // Every truncation of a whole constant runs out in the reader.
    TestMixer whole = SmallTree();
    // A receive together with its side-chain buffer is a valid pair, unlike the receive alone in
    // the cases above, so this constant must pass once all its bytes are there.
    whole.effects.push_back({kEffectReceive, 0});
    whole.sideChains = 1;
    const std::vector<uint8_t> bytes = whole.Bytes();
    // n stops one short of the full size, so even a constant that lacks only its last byte must be
    // refused.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        MixerAllocator allocator;
        EXPECT_EQ(ReadMixerConstant(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), allocator), nullptr) << n;
    }
    MixerAllocator allocator;
    AudioMixerConstant* c = ReadMixerConstant(bytes, allocator);
    ASSERT_NE(c, nullptr);
    std::string reason;
    EXPECT_TRUE(ValidateAudioMixerConstant(*c, reason)) << reason;
    FreeAudioMixerConstant(c, allocator);
    // Freeing the constant must return every allocation the reader made for it.
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

// The reader accepts slot 50 and the creation refuses it, which shows that CreateAudioMixerRuntime
// validates for itself. The fixture's runtime pointer stays null, so TearDown has nothing to
// destroy.
TEST_F(MixerRuntimeTest, ADamagedConstantBuildsNoRuntime)
{
    TestMixer m = SmallTree();
    m.groups[1].volume = 50;
    constant = ReadMixerConstant(m.Bytes(), allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(CreateAudioMixerRuntime(*constant, *system, 0, true), nullptr);
}

// One runtime goes through all the steps, so each starts from the values the step before left
// behind. SmallTree's snapshot 0 has its four volumes at 0 dB and snapshot 1 has -20, -40, -10 and
// 0; slot 4 is the pitch. The added snapshot 2 gives slot 1 interpolation type 4 and slot 2 type
// 5, and leaves the others linear.
TEST_F(MixerRuntimeTest, TransitionsAndBlendsWithAScriptedDeltaTime)
{
    TestMixer m = SmallTree();
    m.snapshots.push_back({"Steps", {-10, -10, -10, -10, 1}, {4, 5}, {1, 2}});
    AudioMixerRuntime& r = Make(m);
    EXPECT_EQ(r.currentValues[1], 0.0f);
    // Duration 0 reaches the target in one update.
    TransitionMixerToSnapshot(r, 1, 0.0f);
    Update(0.0f);
    EXPECT_EQ(r.currentValues, (std::vector<float>{-20, -40, -10, 0, 1}));
    // Half-way through a 2 s transition back; the same target again only
    // changes the duration.
    TransitionMixerToSnapshot(r, 0, 2.0f);
    Update(1.0f);
    EXPECT_FLOAT_EQ(r.currentValues[1], -20.0f);
    // Asking again for the same target keeps the progress and the start values. From 0.5, one
    // second of the new 4 s adds 0.25, and slot 1 is at -40 x (1 - 0.75) = -10.
    TransitionMixerToSnapshot(r, 0, 4.0f);
    EXPECT_FLOAT_EQ(r.progress, 0.5f);
    Update(1.0f);
    EXPECT_FLOAT_EQ(r.progress, 0.75f);
    EXPECT_FLOAT_EQ(r.currentValues[1], -10.0f);
    // Step at start jumps at once, step at end only at the end.
    TransitionMixerToSnapshot(r, 2, 1.0f);
    // Slot 0 has come to -20 x 0.25 = -5 by now, and the new transition starts there and not at a
    // snapshot's value: half-way to -10 it is at -7.5.
    const float from0 = r.currentValues[0];
    Update(0.5f);
    EXPECT_FLOAT_EQ(r.currentValues[1], -10.0f);
    EXPECT_FLOAT_EQ(r.currentValues[2], r.fromValues[2]);
    EXPECT_FLOAT_EQ(r.currentValues[0], from0 + (-10.0f - from0) * 0.5f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(r.currentValues[2], -10.0f);
    // A blend of weights 1 and 3 of snapshots 0 and 1.
    const int both[] = {0, 1};
    const float weights[] = {1.0f, 3.0f};
    // Weights are divided by their sum, 4: slot 0 becomes (1 x 0 + 3 x -20) / 4 = -15 and slot 1
    // (3 x -40) / 4 = -30.
    TransitionMixerToSnapshots(*constant, r, both, weights, 2, 0.0f);
    Update(0.0f);
    EXPECT_FLOAT_EQ(r.currentValues[0], -15.0f);
    EXPECT_FLOAT_EQ(r.currentValues[1], -30.0f);
    // Every weight at or below 0: 0 dB and parameters 0.
    const float none[] = {0.0f, -2.0f};
    TransitionMixerToSnapshots(*constant, r, both, none, 2, 0.0f);
    Update(0.0f);
    // The pitch slot also goes to 0 here, not to its usual 1.
    EXPECT_EQ(r.currentValues, (std::vector<float>{0, 0, 0, 0, 0}));
    // An override holds its slot until cleared.
    TransitionMixerToSnapshot(r, 1, 0.0f);
    // Exposed parameter 0 is MusicVolume, on slot 1. The value set for it wins over the -40 of
    // snapshot 1 and, after the next transition, over the 0 of snapshot 0, which only shows in the
    // update after the override is cleared.
    SetExposedParameter(r, 0, -3.0f);
    Update(0.0f);
    EXPECT_EQ(GetExposedParameterValue(*constant, r, 0), -3.0f);
    TransitionMixerToSnapshot(r, 0, 0.0f);
    Update(0.0f);
    EXPECT_EQ(GetExposedParameterValue(*constant, r, 0), -3.0f);
    ClearExposedParameter(r, 0);
    Update(0.0f);
    EXPECT_EQ(GetExposedParameterValue(*constant, r, 0), 0.0f);
}

// Nine groups (18 slots: fours and a tail), some slots equal in both
// snapshots: each update's values, changed marks and fader gains are the
// slot-by-slot interpolation's.
TEST_F(MixerRuntimeTest, AnUpdateMovesEverySlotAsTheOneSlotInterpolationDoes)
{
    TestMixer m;
    const uint32_t groups = 9;
    for (uint32_t g = 0; g < groups; ++g)
        m.groups.push_back({"G" + std::to_string(g), g == 0 ? -1 : 0, 2 * g, 2 * g + 1});
    TestSnapshot from{"From", {}, {}, {}}, to{"To", {}, {}, {}};
    // Volumes of groups 0, 3 and 6 and pitches of the even groups are the same in both snapshots;
    // the rest move. Equal and moving slots therefore meet within the same group of four.
    for (uint32_t g = 0; g < groups; ++g)
    {
        from.values.push_back(-float(g));
        to.values.push_back(g % 3 == 0 ? -float(g) : -float(3 * g + 7));
        from.values.push_back(1.0f);
        to.values.push_back(g % 2 == 0 ? 1.0f : 0.5f);
    }
    m.snapshots = {from, to};
    AudioMixerRuntime& r = Make(m);
    TransitionMixerToSnapshot(r, 1, 1.0f);
    const float* target = constant->snapshots[1].values.Get();
    // The steps of 0 s must leave every slot unmarked, and the sum of 1.15 s takes the last update
    // past the end of the 1 s transition.
    for (float dt : {0.0f, 0.1f, 0.25f, 0.0f, 0.3f, 0.5f})
    {
        // Copied before the update, because a slot is marked as changed when its new value differs
        // from the one applied last.
        const std::vector<float> applied = r.appliedValues;
        Update(dt);
        for (uint32_t k = 0; k < r.valueCount; ++k)
        {
            const float one = InterpolateMixerValue(r.fromValues[k], target[k], r.progress, 0);
            // Comparing bits also covers the sign of zero. Group 0's volume is -0.0 in both
            // snapshots; the equal-ends rule returns it as it is, while a + (b - a) x t would turn
            // it into +0.0.
            EXPECT_EQ(std::memcmp(&r.currentValues[k], &one, 4), 0) << k << " at " << r.progress;
            EXPECT_EQ(r.changed[k], uint8_t(one != applied[k])) << k << " at " << r.progress;
        }
        // A group has an embedded and a trailing fader state, and only one flagged kApplyGain
        // carries the group's volume, so the others are passed over.
        for (uint32_t g = 0; g < groups; ++g)
            for (const MixerFaderState* state : {&r.embeddedFaderStates[g], &r.trailingFaderStates[g]})
                if (state->flags & MixerFaderState::kApplyGain)
                {
                    EXPECT_EQ(state->targetGain.load(), DecibelToGain(r.currentValues[2 * g])) << g;
                }
    }
}

TEST_F(MixerRuntimeTest, AFaderRampsLinearlyAcrossTheBlockAfterAVolumeChange)
{
    AudioMixerRuntime& r = Make(SmallTree());
    PlayInto(1);
    Update(0.0f);
    std::vector<float> steady = Block();
    for (float v : steady)
        ASSERT_NEAR(v, 0.5f, 1e-6f);
    SetExposedParameter(r, 0, -6.0206f); // Music to one half
    Update(0.0f);
    // The exact power, not DecibelToGain, so the tolerance of 1e-3 below has to cover the error of
    // the fast conversion as well.
    const float g = std::pow(10.0f, -6.0206f / 20.0f);
    std::vector<float> ramp = Block();
    ASSERT_EQ(ramp.size(), size_t(kBlock));
    // Frame 0 still has the old gain and the new one is reached as the next block begins. With g
    // at one half, frame 128 has a gain of 0.75 and a sample of 0.375.
    for (unsigned n = 0; n < kBlock; ++n)
        ASSERT_NEAR(ramp[n], 0.5f * (1.0f + (g - 1.0f) * float(n) / float(kBlock)), 1e-3f) << n;
    for (float v : Block())
        ASSERT_NEAR(v, 0.5f * g, 1e-3f);
    // -80 dB silences after a ramp.
    SetExposedParameter(r, 0, -80.0f);
    Update(0.0f);
    // This block holds the ramp down to 0 and is not checked; silence has to be exact from the
    // next one on.
    Block();
    for (float v : Block())
        ASSERT_EQ(v, 0.0f);
}

TEST_F(MixerRuntimeTest, ASendAtLevel0IsBypassedAndRampsFromItsLastLevel)
{
    TestMixer m = SmallTree();
    // Music sends into a receive on Effects; the send level is slot 5.
    for (TestSnapshot& s : m.snapshots)
        s.values.push_back(-80.0f);
    // The receive is effect 0 and the send effect 1, so the send names its target as 0. They share
    // the one side-chain buffer: the send adds to it and the receive on Effects plays it.
    m.effects.push_back({kEffectReceive, 2});
    TestEffect send{kEffectSend, 1};
    send.sendTarget = 0;
    send.wet = 5;
    m.effects.push_back(send);
    m.sideChains = 1;
    m.exposed.push_back({"SendLevel", 5});
    AudioMixerRuntime& r = Make(m);
    // Checked before any update has run: the bypass for a level of 0 is already set by the
    // creation.
    bool bypass = false;
    r.effects[1].dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    PlayInto(1);
    for (float v : Block())
        ASSERT_NEAR(v, 0.5f, 1e-6f);
    SetExposedParameter(r, 1, -6.0206f);
    Update(0.0f);
    r.effects[1].dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    const float level = DecibelToGain(-6.0206f);
    EXPECT_FLOAT_EQ(r.effects[1].targetLevel.load(), level);
    // The send's ramp runs over the block's interleaved samples: left
    // sample n is the (2n)th of the ramp.
    std::vector<float> ramp = Block();
    // Music's own 0.5 goes on sounding and the sent part is added to it. At frame 128 the ramp is
    // at 256 / 512, half the level, which gives about 0.5 + 0.5 x 0.5 x 0.5 = 0.625. The sent
    // samples are heard in the same block, not one later.
    for (unsigned n = 0; n < kBlock; ++n)
        ASSERT_NEAR(ramp[n], 0.5f + 0.5f * level * float(2 * n) / float(2 * kBlock), 1e-5f) << n;
    for (float v : Block())
        ASSERT_NEAR(v, 0.5f + 0.5f * level, 1e-5f);
}

// Calls the effect's functions directly, without a kit system. The state points at a record, in
// which create leaves the effect's own state and from which release takes it away again. Only the
// last sample of a run is compared, because the envelope needs time to settle.
TEST(MixerEffects, DuckingReducesByTheRatioAboveTheThreshold)
{
    // Hard knee, threshold -20 dB, ratio 4, no make-up, detection from the
    // side chain only: a side chain at 0.5 (-6.02 dB) is 13.98 dB over, so
    // the output falls by 13.98 x (1 - 1/4) = 10.49 dB.
    MixerEffectRuntime record{};
    NativeEffectState state{};
    state.effectData = &record;
    state.sampleRate = 48000;
    const NativeEffectDefinition& duck = GetDuckVolumeDefinition();
    ASSERT_EQ(duck.create(&state), 0);
    const float parameters[] = {-20.0f, 4.0f, 0.001f, 0.3f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 7; ++i)
        duck.setFloatParameter(&state, i, parameters[i]);
    std::vector<float> in(2 * 4800, 0.25f), side(in.size(), 0.5f), out(in.size());
    state.sideChainBuffer = side.data();
    ASSERT_EQ(ProcessMixerDuckVolume(&state, in.data(), out.data(), 4800, 2, 2), 0);
    const double overDb = 20.0 * std::log10(0.5) + 20.0;
    // 0.25 lowered by 10.49 dB is about 0.0748.
    const double expected = 0.25 * std::pow(10.0, -overDb * 0.75 / 20.0);
    EXPECT_NEAR(out.back(), expected, expected * 1e-3);
    // A silent side chain and 0 dB make-up leave the input once the
    // envelope has decayed; with sidechain mix 0 the input is its own
    // detector (0.25 is -12.04 dB: 7.96 dB over, 5.97 dB down).
    std::fill(side.begin(), side.end(), 0.0f);
    // Forty blocks of 4800 frames are 4 s of silence in the detector, enough for the reduction
    // from the first part to die away.
    for (int i = 0; i < 40; ++i)
        ProcessMixerDuckVolume(&state, in.data(), out.data(), 4800, 2, 2);
    duck.setFloatParameter(&state, 0, -6.0f);
    ProcessMixerDuckVolume(&state, in.data(), out.data(), 4800, 2, 2);
    EXPECT_FLOAT_EQ(out.back(), 0.25f);
    duck.setFloatParameter(&state, 0, -20.0f);
    // Parameter 6 is the side-chain mix. At 0 the silent side chain no longer counts, so the
    // result is 0.25 lowered by 5.97 dB, about 0.126.
    duck.setFloatParameter(&state, 6, 0.0f);
    for (int i = 0; i < 3; ++i)
        ProcessMixerDuckVolume(&state, in.data(), out.data(), 4800, 2, 2);
    const double ownOver = 20.0 * std::log10(0.25) + 20.0;
    const double own = 0.25 * std::pow(10.0, -ownOver * 0.75 / 20.0);
    EXPECT_NEAR(out.back(), own, own * 1e-3);
    duck.release(&state);
    EXPECT_EQ(record.effectState, nullptr);
}

// Blocks of two stereo frames make the ramps small enough to check by hand. The same states are
// carried from call to call, since each call leaves its end gain as the start of the next.
TEST(MixerEffects, FadersSendsAndReceivesOnSingleBlocks)
{
    MixerFaderState fader{};
    fader.flags = MixerFaderState::kApplyGain;
    fader.currentGain = 1.0f;
    fader.targetGain = 1.0005f;
    NativeEffectState state{};
    state.effectData = &fader;
    std::vector<float> in = {0.5f, -0.5f, 0.25f, 1.0f}, out(4);
    ProcessMixerFader(&state, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(out, in); // within 0.001 of 1: untouched
    // Although the samples were passed through, the current gain has moved to the target, so a
    // later ramp starts from there.
    EXPECT_EQ(fader.currentGain, 1.0005f);
    fader.currentGain = 1.0f;
    fader.targetGain = 0.0f;
    ProcessMixerFader(&state, in.data(), out.data(), 2, 2, 2);
    // Going from 1 to 0 over two frames, the first frame has gain 1 and the second 0.5, the same
    // for both channels of a frame: 0.25 becomes 0.125 and 1.0 becomes 0.5. The target itself is
    // reached in the next call.
    EXPECT_EQ(out, (std::vector<float>{0.5f, -0.5f, 0.125f, 0.5f}));
    ProcessMixerFader(&state, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0}));
    // Receive with an empty side chain passes its input.
    std::vector<float> side(4, 0.0f);
    NativeEffectState receive{};
    receive.sideChainBuffer = side.data();
    ProcessMixerReceive(&receive, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(out, in);
    // A send at a steady level adds level x input and passes its input.
    MixerEffectRuntime record{};
    record.targetLevel = 0.5f;
    // With current and target level equal there is no ramp, so the side chain receives exactly
    // half the input.
    record.currentLevel = 0.5f;
    NativeEffectState send{};
    send.effectData = &record;
    send.sideChainBuffer = side.data();
    ProcessMixerSend(&send, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(out, in);
    EXPECT_EQ(side, (std::vector<float>{0.25f, -0.25f, 0.125f, 0.5f}));
}

// No update runs before the first check, so it is the creation that suspends the mixer. Waking
// needs an update: a channel that starts to play in a group does not do it alone.
TEST_F(MixerRuntimeTest, AnIdleMixerWithSuspensionIsSuspendedByItsCreation)
{
    AudioMixerRuntime& r = Make(SmallTree(), true);
    EXPECT_TRUE(IsMixerSuspended(r));
    for (float v : Block())
        ASSERT_EQ(v, 0.0f);
    // A playing channel wakes it at the next update.
    PlayInto(3);
    UpdateAudioMixerRuntime(*constant, r, 0.0f, *system, 1e-8f);
    EXPECT_FALSE(IsMixerSuspended(r));
    Block();
    for (float v : Block())
        ASSERT_NEAR(v, 0.5f, 1e-6f);
    SetMixerSuspended(r, false);
    // Ending the suspension of a mixer that is already awake still sets the hold counter on the
    // master's trailing fader, to 48000, one second of frames at the output rate.
    EXPECT_EQ(r.trailingFaderStates[0].holdCounter.load(), kRate);
}

TEST_F(MixerRuntimeTest, TheGroupsPitchSlotIsTheirChannelGroupsPitchAndMovesWithTheSnapshot)
{
    TestMixer m = SmallTree();
    // Music and Drums on pitch slots of their own.
    m.groups[1].pitch = 5;
    m.groups[3].pitch = 6;
    // Slots 0 to 4 are taken by SmallTree, so the two values appended to each snapshot become
    // slots 5 and 6.
    m.snapshots[0].values.insert(m.snapshots[0].values.end(), {2.0f, 0.5f});
    m.snapshots[1].values.insert(m.snapshots[1].values.end(), {1.5f, 1.0f});
    AudioMixerRuntime& r = Make(m);
    struct Case
    {
        size_t group;
        float first, second;
    };
    const Case cases[] = {{0, 1.0f, 1.0f}, {1, 2.0f, 1.5f}, {2, 1.0f, 1.0f}, {3, 0.5f, 1.0f}};
    // The pitches must be on the channel groups straight after creation, before any update. Master
    // and Effects share slot 4, which stays at 1.
    for (const Case& c : cases)
    {
        float pitch = -1.0f;
        ASSERT_EQ(r.groupChannelGroups[c.group]->getPitch(&pitch), OK);
        EXPECT_EQ(pitch, c.first) << c.group;
    }
    TransitionMixerToSnapshot(r, 1, 0.0f);
    Update(0.0f);
    for (const Case& c : cases)
    {
        float pitch = -1.0f;
        r.groupChannelGroups[c.group]->getPitch(&pitch);
        EXPECT_EQ(pitch, c.second) << c.group;
    }
    // Drums below Music: a channel there plays at 1.5 x 1 of its rate, a
    // 48 kHz sound stepping 1.5 frames a frame.
    PlayInto(3);
    Block();
    Channel* channel = nullptr;
    // Takes the channel back from the group it was moved to, because PlayInto does not hand it
    // out.
    ASSERT_EQ(r.groupChannelGroups[3]->getChannel(0, &channel), OK);
    unsigned before = 0, after = 0;
    channel->getPosition(&before, TIMEUNIT_PCM);
    Block();
    channel->getPosition(&after, TIMEUNIT_PCM);
    // 1.5 x 256 = 384 source frames. Two blocks reach frame 768 of 4800, so the position has not
    // wrapped and the unsigned difference holds.
    EXPECT_EQ(after - before, unsigned(1.5 * kBlock));
}

// The ALSA output mixes on a thread of its own: here a thread mixes block
// after block while the main thread moves the mixer between its snapshots.
// The targets the mixer's effects read cross between the two threads; run
// under ThreadSanitizer this finds a plain store among them.
TEST_F(MixerRuntimeTest, TargetsMoveWhileAnotherThreadMixesAndTheLastOneIsHeard)
{
    TestMixer m = SmallTree();
    AudioMixerRuntime& r = Make(m, true);
    PlayInto(3);
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    // This thread does nothing but mix and count its blocks. Values go from the main thread to it
    // through the runtime's own states, without a lock in the test.
    std::thread mixer(
        [&]
        {
            while (!stop.load())
            {
                system->update();
                mixed.fetch_add(1);
            }
        });
    // Runs at least 100 changes, and longer if the other thread has not yet mixed 10 blocks, so
    // the two really overlap even when the thread starts late.
    for (int i = 0; i < 100 || mixed.load() < 10; ++i)
    {
        TransitionMixerToSnapshot(r, i % 2, 0.0f);
        UpdateAudioMixerRuntime(*constant, r, 0.01f, *system, 1e-8f);
        SetMixerSuspended(r, false);
    }
    stop.store(true);
    // Joined before anything else is asked of the system, so the final blocks are mixed by this
    // thread alone. The loop may have ended on either snapshot, since its length depends on the
    // other thread, and therefore the target is set once more.
    mixer.join();
    // The last transition went to "Quiet": Drums 0 dB under Music -40 dB
    // under Master -20 dB, on 0.5.
    TransitionMixerToSnapshot(r, 1, 0.0f);
    Update(0.0f);
    Block();
    const std::vector<float> block = Block();
    // Gains multiply down the tree: 0.5 x 0.1 x 0.01 = 0.0005. The tolerance is a share of this
    // small value, since a fixed one of 1e-3 would also accept silence.
    const float expected = 0.5f * DecibelToGain(-20.0f) * DecibelToGain(-40.0f);
    EXPECT_NEAR(block[100], expected, expected * 1e-4f);
}

TEST_F(MixerRuntimeTest, WithoutSuspensionAnIdleMixerStaysActive)
{
    AudioMixerRuntime& r = Make(SmallTree(), false);
    // Nothing plays here either; only the flag given at creation differs from the suspended case.
    EXPECT_FALSE(IsMixerSuspended(r));
    // A muted group's sources go to the mute group.
    SetMixerGroupMute(*constant, r, 1, true);
    // The lookup itself redirects: for a muted group it returns the mute group instead of the
    // group's own, and for an unknown GUID null.
    EXPECT_EQ(GetMixerGroupChannelGroup(*constant, r, TestMixer::GroupGUID(1)), r.muteGroup);
    EXPECT_EQ(GetMixerGroupChannelGroup(*constant, r, TestMixer::GroupGUID(2)), r.groupChannelGroups[2]);
    EXPECT_EQ(GetMixerGroupChannelGroup(*constant, r, QueltGUID(7, 7, 7, 7)), nullptr);
}
} // namespace

namespace
{
TEST_F(MixerRuntimeTest, ADryPathIsScaledByThePreviousEffectsLinearLevel)
{
    TestMixer m = SmallTree();
    // Two kit units on Music, each at -6.02 dB wet (slots 5 and 6); the
    // second's dry path takes the first's stored level.
    for (TestSnapshot& s : m.snapshots)
        s.values.insert(s.values.end(), {-6.0206f, -6.0206f});
    TestEffect lowpass{3, 1};
    lowpass.wet = 5;
    TestEffect highpass{5, 1};
    highpass.wet = 6;
    // Names effect 0 as the one before; the lowpass keeps the default, which means none.
    highpass.prev = 0;
    m.effects = {lowpass, highpass};
    AudioMixerRuntime& r = Make(m);
    ASSERT_NE(r.effects[1].dryConnection, nullptr);
    const float wet = DecibelToGain(-6.0206f);
    float mix = 0.0f;
    r.effects[0].wetConnection->getMix(&mix);
    EXPECT_FLOAT_EQ(mix, wet);
    r.effects[1].dryConnection->getMix(&mix);
    // With both wet levels near one half this is about 0.5 x (1 - 0.5) = 0.25, against 0.5 for the
    // first effect's dry path.
    EXPECT_FLOAT_EQ(mix, wet * (1.0f - wet));
    // The first effect has no previous one: its dry path is 1 - wet.
    r.effects[0].dryConnection->getMix(&mix);
    EXPECT_FLOAT_EQ(mix, 1.0f - wet);
}

TEST_F(MixerRuntimeTest, TheMasterDetectorMeasuresTheLevelOfTheOutput)
{
    AudioMixerRuntime& r = Make(SmallTree(), true);
    PlayInto(1);
    // Creation left the idle mixer suspended, and this update wakes it now that a channel plays.
    UpdateAudioMixerRuntime(*constant, r, 0.0f, *system, 1e-8f);
    for (int i = 0; i < 10; ++i)
        Block();
    // Smoothed squared peak of a steady 0.5: on its way to 0.25.
    EXPECT_GT(r.trailingFaderStates[0].level.load(), 0.05f);
    EXPECT_LT(r.trailingFaderStates[0].level.load(), 0.25f);
}
} // namespace

namespace
{
TEST_F(MixerRuntimeTest, EffectsThatCannotBeMadeAreReportedAndLeftOutOfTheChain)
{
    TestMixer m = SmallTree();
    // Effect types from 1000 up are indices into the plug-in names, so 1000 is "Team Flanger", for
    // which no plug-in is registered.
    m.plugins = {"Team Flanger"};
    TestEffect send{kEffectSend, 1}; // to an effect without a buffer: left out silently
    send.sendTarget = 1;
    m.effects = {TestEffect{1000, 1}, TestEffect{77, 2}, send, TestEffect{-9, 2}};
    // Has to exist before Make, because the messages are logged while the runtime is being
    // created.
    LogCapture log;
    AudioMixerRuntime& r = Make(m);
    EXPECT_TRUE(log.Contains("Audio effect Team Flanger could not be found. Check that the project contains the "
                             "correct native audio plugin libraries and that the importer settings are set up "
                             "correctly."));
    EXPECT_TRUE(log.Contains("Could not initialise internal audio effect"));
    EXPECT_TRUE(log.Contains("AudioMixer: Instantiation of DSP effect of type 77 failed."));
    EXPECT_FALSE(log.Contains("of type 0 failed"));
    // An effect that could not be made keeps its place in the array with a null dsp, so the
    // indices of the effects after it still hold. Whoever walks the effects must expect null.
    EXPECT_EQ(r.effects[0].dsp, nullptr);
    EXPECT_EQ(r.effects[1].dsp, nullptr);
    EXPECT_EQ(r.effects[2].dsp, nullptr);
    // Another negative type is the kit's plain mixing unit.
    ASSERT_NE(r.effects[3].dsp, nullptr);
    int type = 0;
    r.effects[3].dsp->getType(&type);
    EXPECT_EQ(type, DSP_TYPE_MIXER);
    // The chains hold what was made: Effects has the mixing unit and its
    // trailing fader.
    int count = 0;
    r.groupChannelGroups[2]->getNumDSPs(&count);
    EXPECT_EQ(count, 2);
}
} // namespace

namespace
{
// The checks touch different kinds of field, such as indices, flags, counts, floats, names and
// GUIDs, because each has to come out of the swapped words right. The lookups by name and GUID
// then run on the result as they would on a native constant.
TEST(MixerConstant, TheByteSwappingReaderReadsBigEndianWords)
{
    TestMixer m = SmallTree();
    m.groups[3].solo = true;
    TestEffect send{kEffectSend, 1};
    send.sendTarget = 1;
    send.wet = 4;
    send.parameters = {2, 3};
    m.effects = {send, TestEffect{kEffectReceive, 0}};
    m.sideChains = 1;
    m.snapshots[1].types = {3};
    m.snapshots[1].indices = {2};
    MixerAllocator allocator;
    AudioMixerConstant* c = ReadMixerConstant<true>(m.Bytes(true), allocator);
    ASSERT_NE(c, nullptr);
    std::string reason;
    EXPECT_TRUE(ValidateAudioMixerConstant(*c, reason)) << reason;
    EXPECT_EQ(c->groups[3].parentConstantIndex, 1);
    EXPECT_TRUE(c->groups[3].solo);
    EXPECT_EQ(c->effects[0].type, kEffectSend);
    EXPECT_EQ(c->effects[0].parameterIndicesCount, 2u);
    EXPECT_EQ(c->effects[0].parameterIndices[1], 3u);
    EXPECT_EQ(c->effects[1].prevEffectIndex, kNoIndex);
    EXPECT_EQ(c->snapshots[1].values[1], -40.0f);
    EXPECT_EQ(c->snapshots[1].transitionTypes[0], 3u);
    EXPECT_STREQ(GetMixerGroupName(*c, 2), "Effects");
    EXPECT_EQ(FindMixerSnapshotByName(*c, "Quiet"), 1);
    EXPECT_EQ(FindMixerGroupByGUID(*c, TestMixer::GroupGUID(2)), 2);
    // The same bytes through the native reader are nonsense it refuses.
    MixerAllocator other;
    AudioMixerConstant* wrong = ReadMixerConstant<false>(m.Bytes(true), other);
    // Either refusal will do. Read in the wrong order a count of 4 is 0x04000000, or 67,108,864,
    // far more than the bytes can hold.
    EXPECT_TRUE(wrong == nullptr || !ValidateAudioMixerConstant(*wrong, reason));
}
} // namespace
