/*
 * Drives the audio kit through its public calls and compares the mixed blocks, sample by sample
 * where it can, with values worked out by hand. The fixture builds a system without a device that
 * mixes exactly one block per update, so a test sets up sounds, groups and units, calls update and
 * then reads the block just mixed. Helpers build WAVE and Ogg Vorbis files in memory for the
 * loading tests. The test hooks and the capture variable are process-wide, so whoever sets them
 * has to put them back. The clock test stands outside the fixture because it needs real time.
 */
#include "Compat/AudioKit/AudioKit.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace AudioKit;

namespace
{
// The output and MakeSound share this rate, so at normal pitch one frame of a sound is one frame
// of output and the tests can index both alike.
constexpr int kRate = 48000;
constexpr unsigned kBlock = 256;

// A no-sound system at 48 kHz, stereo, 256-frame blocks.
class KitTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes the test body be skipped, but TearDown still runs, which is why
    // system starts as null. Output, block size and format are set before init.
    void SetUp() override
    {
        SetSimulatedDriversForTests(0);
        // From here an update mixes one block whatever the time, so the results do not depend on
        // how fast the machine runs.
        SetBlockPerUpdateForTests(true);
        ASSERT_EQ(System_Create(&system), OK);
        ASSERT_EQ(system->setOutput(OUTPUT_NOSOUND), OK);
        ASSERT_EQ(system->setDSPBufferSize(kBlock, 4), OK);
        ASSERT_EQ(system->setSoftwareFormat(kRate, FORMAT_PCMFLOAT, 0, 8, 1), OK);
        ASSERT_EQ(system->init(32, 0, nullptr), OK);
        ASSERT_EQ(system->getMasterChannelGroup(&master), OK);
    }
    void TearDown() override
    {
        // The capture tests set system to null while they have none, so it may be null here.
        if (system != nullptr)
            system->release();
        // The hooks outlive the system and would leak into later tests. The clock test in
        // particular needs the one-block rule switched off again.
        ClearFaultsForTests();
        SetSimulatedDriversForTests(-1);
        SetBlockPerUpdateForTests(false);
    }
    // A float mono sound at the output rate.
    Sound* MakeSound(const std::vector<float>& samples, uint32_t extraMode = 0)
    {
        CreateSoundExInfo info{};
        info.cbsize = sizeof info;
        // The length is in bytes, not in frames.
        info.length = unsigned(samples.size() * sizeof(float));
        info.numchannels = 1;
        info.defaultfrequency = kRate;
        info.format = FORMAT_PCMFLOAT;
        Sound* sound = nullptr;
        // EXPECT is used because an ASSERT can stand only in a function that returns void. After a
        // failure the caller gets whatever createSound left in the pointer, null unless it wrote
        // one.
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(samples.data()),
                                      MODE_OPENMEMORY | MODE_OPENRAW | MODE_CREATESAMPLE | extraMode, &info, &sound),
                  OK);
        return sound;
    }
    std::vector<float> Block()
    {
        const float* samples = nullptr;
        int channels = 0;
        // The count covers the samples of all channels, so a stereo block of 256 frames gives 512.
        // They are copied out so that a test can keep them past the next update.
        const size_t n = GetLastBlockForTests(&samples, &channels);
        return std::vector<float>(samples, samples + n);
    }

    System* system = nullptr;
    // Belongs to the system made in SetUp. A test that replaces the system must not use it
    // afterwards.
    ChannelGroup* master = nullptr;
};

// Starts at phase 0 with a peak of 1, so the first sample is 0 and frame i can be compared
// directly with output frame i.
std::vector<float> Sine(float frequency, size_t frames)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = float(std::sin(2.0 * M_PI * frequency * double(i) / kRate));
    return s;
}

TEST_F(KitTest, TwoSinesUnderGroupsAtHalfAndAQuarterMixToTheirWeightedSum)
{
    // Four blocks are made and three are played, so neither sound ends while it is compared.
    const std::vector<float> a = Sine(440.0f, 4 * kBlock), b = Sine(1000.0f, 4 * kBlock);
    ChannelGroup *g1 = nullptr, *g2 = nullptr;
    ASSERT_EQ(system->createChannelGroup("a", &g1), OK);
    ASSERT_EQ(system->createChannelGroup("b", &g2), OK);
    ASSERT_EQ(master->addGroup(g1), OK);
    ASSERT_EQ(master->addGroup(g2), OK);
    g1->setVolume(0.5f);
    g2->setVolume(0.25f);
    Channel *ca = nullptr, *cb = nullptr;
    // Both channels start paused, so their groups are set before anything is mixed and both begin
    // at the first frame of the same block.
    ASSERT_EQ(system->playSound(-1, MakeSound(a), true, &ca), OK);
    ASSERT_EQ(system->playSound(-1, MakeSound(b), true, &cb), OK);
    ca->setChannelGroup(g1);
    cb->setChannelGroup(g2);
    ca->setPaused(false);
    cb->setPaused(false);
    for (unsigned blockIndex = 0; blockIndex < 3; ++blockIndex)
    {
        ASSERT_EQ(system->update(), OK);
        const std::vector<float> out = Block();
        ASSERT_EQ(out.size(), kBlock * 2);
        for (unsigned i = 0; i < kBlock; ++i)
        {
            const size_t at = blockIndex * kBlock + i;
            // A mono sound is expected at full level on both sides, so left and right have the
            // same weighted sum. The index runs on over the blocks, which also catches a frame
            // lost or repeated at a block's edge.
            const float expected = 0.5f * a[at] + 0.25f * b[at];
            ASSERT_NEAR(out[2 * i], expected, 1e-6) << at;
            ASSERT_NEAR(out[2 * i + 1], expected, 1e-6) << at;
        }
    }
}

TEST_F(KitTest, AConnectionsMixLevelAndABypassedOrInactiveDSPAct)
{
    ChannelGroup* g = nullptr;
    ASSERT_EQ(system->createChannelGroup("g", &g), OK);
    DSPConnection* connection = nullptr;
    ASSERT_EQ(master->addGroup(g, &connection), OK);
    ASSERT_NE(connection, nullptr);
    // The mix of the connection from g to the master halves what g gives out, after g's own unit
    // has run.
    connection->setMix(0.5f);
    DSPDescription doubler{};
    std::snprintf(doubler.name, sizeof doubler.name, "double");
    // Samples are interleaved, so the unit handles length times channels values.
    doubler.read = [](DSPState*, float* in, float* out, unsigned length, int inChannels, int) -> int
    {
        for (unsigned i = 0; i < length * unsigned(inChannels); ++i)
            out[i] = in[i] * 2.0f;
        return 0;
    };
    DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&doubler, &dsp), OK);
    ASSERT_EQ(g->addDSP(dsp), OK);
    Channel* c = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(8 * kBlock, 0.25f)), false, &c), OK);
    c->setChannelGroup(g);
    // With the unit at work 0.25 becomes 0.5 and the mix brings it back to 0.25. Bypassed or
    // inactive, the unit passes its input on and 0.25 * 0.5 = 0.125 is left.
    struct Case
    {
        bool bypass, active;
        float expected;
    } cases[] = {{false, true, 0.25f}, {true, true, 0.125f}, {false, false, 0.125f}};
    // Both switches are set for each case, so none inherits a state from the one before. The sound
    // is eight blocks long and outlasts the three updates.
    for (const Case& k : cases)
    {
        dsp->setBypass(k.bypass);
        dsp->setActive(k.active);
        system->update();
        EXPECT_FLOAT_EQ(Block()[0], k.expected) << k.bypass << k.active;
    }
    dsp->release();
}

// Groups without channels are silent unless a unit of theirs or of a group
// below makes sound: a unit that makes sound from silence two groups down
// is heard through both groups' levels, and silent again once inactive.
TEST_F(KitTest, AUnitMakingSoundUnderGroupsWithoutChannelsIsHeardThroughTheirLevels)
{
    ChannelGroup *outer = nullptr, *inner = nullptr;
    ASSERT_EQ(system->createChannelGroup("outer", &outer), OK);
    ASSERT_EQ(system->createChannelGroup("inner", &inner), OK);
    ASSERT_EQ(master->addGroup(outer), OK);
    DSPConnection* connection = nullptr;
    ASSERT_EQ(outer->addGroup(inner, &connection), OK);
    // The tone of 0.5 passes this mix of 0.5 and the outer volume of 0.5, which gives the 0.125
    // expected below.
    connection->setMix(0.5f);
    outer->setVolume(0.5f);
    DSPDescription tone{};
    std::snprintf(tone.name, sizeof tone.name, "tone");
    // The input is ignored, since no channel plays under these groups and the sound comes from the
    // unit alone.
    tone.read = [](DSPState*, float*, float* out, unsigned length, int inChannels, int) -> int
    {
        for (unsigned i = 0; i < length * unsigned(inChannels); ++i)
            out[i] = 0.5f;
        return 0;
    };
    DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&tone, &dsp), OK);
    ASSERT_EQ(inner->addDSP(dsp), OK);
    // The third case switches the unit on again, so a group that was found silent must be noticed
    // when it makes sound once more.
    const struct
    {
        bool active;
        float expected;
    } cases[] = {{true, 0.125f}, {false, 0.0f}, {true, 0.125f}};
    for (const auto& k : cases)
    {
        dsp->setActive(k.active);
        ASSERT_EQ(system->update(), OK);
        const std::vector<float> out = Block();
        ASSERT_FALSE(out.empty());
        // The first and last samples are both read so that a block filled in part would show.
        EXPECT_FLOAT_EQ(out.front(), k.expected) << k.active;
        EXPECT_FLOAT_EQ(out.back(), k.expected) << k.active;
    }
    dsp->release();
}

TEST_F(KitTest, AStartDelayOfTTicksPutsTheFirstSampleAtT)
{
    // The delays cover no wait, the second frame, the middle, the last frame of the block, the
    // first frame of the next block and a frame inside it.
    for (unsigned t : {0u, 1u, 100u, kBlock - 1, kBlock, kBlock + 37})
    {
        SCOPED_TRACE(t);
        unsigned hi = 0, lo = 0;
        system->getDSPClock(&hi, &lo);
        // The clock comes in two 32-bit halves. It is read anew in each round because the three
        // updates of the round before moved it on by 768 ticks.
        const uint64_t now = uint64_t(hi) << 32 | lo;
        Channel* c = nullptr;
        ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(4 * kBlock, 1.0f)), true, &c), OK);
        const uint64_t start = now + t;
        // The channel is still paused here, so it cannot sound before its start tick is in place.
        c->setDelay(DELAYTYPE_DSPCLOCK_START, unsigned(start >> 32), unsigned(start));
        c->setPaused(false);
        std::vector<float> left;
        // Three blocks are 768 frames, enough for the longest delay of 293. The sound has 1024
        // frames and does not end within them.
        for (int i = 0; i < 3; ++i)
        {
            system->update();
            const std::vector<float> out = Block();
            for (unsigned f = 0; f < kBlock; ++f)
                left.push_back(out[2 * f]);
        }
        // Exact equality is meant: frames before t are pure silence and frame t already has the
        // full value, with no ramp.
        for (unsigned f = 0; f < left.size(); ++f)
            ASSERT_EQ(left[f], f < t ? 0.0f : 1.0f) << f;
        // Without the stop this channel would go on into the next round's blocks and spoil its
        // silent frames.
        c->stop();
    }
}

TEST_F(KitTest, EndAndPauseDelaysActOnTheirTick)
{
    Channel* ending = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(8 * kBlock, 1.0f)), false, &ending), OK);
    // This test counts on a new system's clock standing at 0, so tick 10 is frame 10 of the first
    // block. The end tick itself is already silent: frames 0 to 9 sound and frame 10 does not.
    ending->setDelay(DELAYTYPE_DSPCLOCK_END, 0, 10);
    // The callback is a plain function and cannot capture, so the counter is static. It is set to
    // 0 by hand because a static keeps its value when the test is repeated in one process.
    static int ends;
    ends = 0;
    ending->setCallback(
        [](Channel*, int type, void*, void*) -> int
        {
            ends += type == CHANNEL_CALLBACKTYPE_END;
            return 0;
        });
    system->update();
    std::vector<float> out = Block();
    EXPECT_EQ(out[2 * 9], 1.0f);
    EXPECT_EQ(out[2 * 10], 0.0f);
    // Reaching the end tick counts as an end and calls back once, though the sound itself had
    // frames left.
    EXPECT_EQ(ends, 1);

    Channel* pausing = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(8 * kBlock, 1.0f)), false, &pausing), OK);
    // One block has been mixed by now, so tick kBlock + 20 is frame 20 of the next block.
    pausing->setDelay(DELAYTYPE_DSPCLOCK_PAUSE, 0, kBlock + 20);
    system->update();
    out = Block();
    EXPECT_EQ(out[2 * 19], 1.0f);
    EXPECT_EQ(out[2 * 20], 0.0f);
    // A pause tick leaves the channel alive and merely paused, where an end tick finishes it.
    bool paused = false;
    pausing->getPaused(&paused);
    EXPECT_TRUE(paused);
}

TEST_F(KitTest, StopReturnsAfterTheEndCallbackAndASoundsEndCallsBackFromUpdate)
{
    // Static because the callbacks cannot capture, and cleared for the sake of repeated runs. The
    // order of the entries is what the test is about.
    static std::vector<std::string> events;
    events.clear();
    Channel* c = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(kBlock / 2, 1.0f)), false, &c), OK);
    // The user data is a plain number used as a label and is never followed as a pointer.
    c->setUserData(reinterpret_cast<void*>(1));
    c->setCallback(
        [](Channel* channel, int, void*, void*) -> int
        {
            void* data = nullptr;
            channel->getUserData(&data);
            events.push_back("end " + std::to_string(reinterpret_cast<uintptr_t>(data)));
            return 0;
        });
    Channel* d = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(8 * kBlock, 1.0f)), false, &d), OK);
    d->setUserData(reinterpret_cast<void*>(2));
    d->setCallback(
        [](Channel* channel, int, void*, void*) -> int
        {
            void* data = nullptr;
            channel->getUserData(&data);
            events.push_back("end " + std::to_string(reinterpret_cast<uintptr_t>(data)));
            return 0;
        });
    // The end callback has to run inside stop, so "end 2" must stand before "stopped". No update
    // has been made yet, so it cannot have come from one.
    d->stop();
    events.push_back("stopped");
    EXPECT_EQ(events, (std::vector<std::string>{"end 2", "stopped"}));
    // The first sound is half a block long, so it runs out in this update and its callback comes
    // from there.
    system->update();
    EXPECT_EQ(events, (std::vector<std::string>{"end 2", "stopped", "end 1"}));
    bool playing = true;
    // Once a channel has ended its handle is refused, not answered with false.
    EXPECT_EQ(c->isPlaying(&playing), ERR_INVALID_HANDLE);
}

// A channel that ends inside a block leaves the group's other channels
// rendered, a channel in a slot past a freed one is still heard, and a group
// that falls silent reads zeros (its own and the master's wave data) until
// a channel plays in it again.
TEST_F(KitTest, ChannelsAfterAnEndStillPlayAndASilentGroupReadsZerosUntilItPlaysAgain)
{
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("g", &group), OK);
    ASSERT_EQ(master->addGroup(group), OK);
    // The channel starts paused so that it is in the group before it can sound, then takes the
    // wanted state.
    auto play = [&](float value, unsigned frames, bool paused)
    {
        Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(-1, MakeSound(std::vector<float>(frames, value)), true, &channel), OK);
        channel->setChannelGroup(group);
        channel->setPaused(paused);
        return channel;
    };
    // Reads the newest block of channel 0 as the group itself put it out.
    auto waveOf = [](ChannelGroup* g)
    {
        std::vector<float> wave(kBlock);
        EXPECT_EQ(g->getWaveData(wave.data(), int(kBlock), 0), OK);
        return wave;
    };
    // Mixes one block and checks it at three places: both sides of the output, the group's wave
    // and the master's wave. The two halves have their own values so that an end in mid-block can
    // be seen.
    auto expectBlock = [&](float firstHalf, float secondHalf, const char* what)
    {
        ASSERT_EQ(system->update(), OK);
        const std::vector<float> out = Block(), groupWave = waveOf(group), masterWave = waveOf(master);
        ASSERT_EQ(out.size(), kBlock * 2) << what;
        for (unsigned i = 0; i < kBlock; ++i)
        {
            const float expected = i < kBlock / 2 ? firstHalf : secondHalf;
            ASSERT_EQ(out[2 * i], expected) << what << " frame " << i;
            ASSERT_EQ(out[2 * i + 1], expected) << what << " frame " << i;
            ASSERT_EQ(groupWave[i], expected) << what << " frame " << i;
            ASSERT_EQ(masterWave[i], expected) << what << " frame " << i;
        }
    };
    // The values are powers of two, so each sum tells exactly which channels were heard. Here 1 +
    // 2 + 4 = 7 sounds for half a block and then 2 + 4 = 6.
    play(1.0f, kBlock / 2, false);
    play(2.0f, 2 * kBlock, false);
    play(4.0f, 2 * kBlock, false);
    // This channel is paused and does not move, so it still has its whole block to play when it
    // joins.
    Channel* late = play(8.0f, kBlock, true);
    expectBlock(7.0f, 6.0f, "the first channel ends halfway");
    // The first slot is free now; the paused channel after it is not.
    late->setPaused(false);
    // The sum is 2 + 4 + 8 = 14. All three channels run out exactly at the end of this block, so
    // the next one must be silent.
    expectBlock(14.0f, 14.0f, "the paused channel joins");
    for (const char* what : {"silent", "still silent"})
        expectBlock(0.0f, 0.0f, what);
    // The group has been silent for two blocks, so this checks that it is mixed again and that its
    // second half is cleared and not left from an earlier block.
    play(16.0f, kBlock / 2, false);
    expectBlock(16.0f, 0.0f, "a channel plays again");
    expectBlock(0.0f, 0.0f, "silent again");
}

// The playing count is kept by the kit: every way a channel starts or ends
// moves it, and the groups' answer follows it.
TEST_F(KitTest, ThePlayingCountFollowsEveryWayAChannelStartsAndEnds)
{
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("g", &group), OK);
    // Puts the kit's count and the answers of both groups in one list, the flags as 0 or 1, so
    // that a single comparison shows all three.
    auto counts = [&]
    {
        int count = -1;
        bool inMaster = false, inGroup = false;
        EXPECT_EQ(system->getChannelsPlaying(&count), OK);
        EXPECT_EQ(master->isAnyChannelPlaying(&inMaster), OK);
        EXPECT_EQ(group->isAnyChannelPlaying(&inGroup), OK);
        return std::vector<int>{count, inMaster, inGroup};
    };
    EXPECT_EQ(counts(), (std::vector<int>{0, false, false}));
    Channel *shortOne = nullptr, *stopped = nullptr, *released = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(kBlock / 2, 1.0f)), false, &shortOne), OK);
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(8 * kBlock, 1.0f)), false, &stopped), OK);
    Sound* sound = MakeSound(std::vector<float>(8 * kBlock, 1.0f));
    ASSERT_EQ(system->playSound(-1, sound, false, &released), OK);
    released->setChannelGroup(group);
    EXPECT_EQ(counts(), (std::vector<int>{3, true, true}));
    stopped->stop();
    // The second stop goes to a channel that has already ended and must not lower the count again.
    stopped->stop();
    EXPECT_EQ(counts(), (std::vector<int>{2, true, true}));
    // The half-block sound ends in this update. Just the channel in the group is left, and the
    // master is still expected to answer for it.
    system->update();
    EXPECT_EQ(counts(), (std::vector<int>{1, true, true}));
    // Releasing a sound ends the channel that plays it at once, without an update.
    sound->release();
    EXPECT_EQ(counts(), (std::vector<int>{0, false, false}));
    Channel* again = nullptr;
    // A paused channel counts as playing. It was not moved to a group, so the master reports it
    // and the group does not.
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(8 * kBlock, 1.0f)), true, &again), OK);
    EXPECT_EQ(counts(), (std::vector<int>{1, true, false}));
}

TEST_F(KitTest, ChannelsBeyondTheRealCountAreVirtualAndTheVirtualCountRunsOut)
{
    // The fixture's system already has 32 channels, so a new one is made with 2 real channels set
    // before init and 3 channels in all.
    system->release();
    ASSERT_EQ(System_Create(&system), OK);
    system->setOutput(OUTPUT_NOSOUND);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareFormat(kRate, FORMAT_PCMFLOAT, 0, 8, 1);
    system->setSoftwareChannels(2);
    ASSERT_EQ(system->init(3, 0, nullptr), OK);
    Sound* sound = MakeSound(std::vector<float>(8 * kBlock, 0.125f));
    Channel* channels[3] = {};
    for (Channel*& c : channels)
        ASSERT_EQ(system->playSound(-1, sound, false, &c), OK);
    Channel* fourth = nullptr;
    // All three channels are taken, real or virtual, and a virtual one is not given up for the new
    // sound.
    EXPECT_EQ(system->playSound(-1, sound, false, &fourth), ERR_CHANNEL_ALLOC);
    system->update();
    // Two real channels of 0.125 make 0.25. If the virtual one were mixed too it would be 0.375.
    EXPECT_FLOAT_EQ(Block()[0], 0.25f);
    bool isVirtual = false;
    channels[2]->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
    unsigned position = 0;
    // A virtual channel is silent but keeps time, so it would be at the right place if it became
    // real.
    channels[2]->getPosition(&position, TIMEUNIT_PCM);
    EXPECT_EQ(position, kBlock);
}

TEST_F(KitTest, ANonBlockingOpenIsLoadingUntilTheNextUpdate)
{
    const std::vector<float> samples(100, 0.5f);
    Sound* good = MakeSound(samples, MODE_NONBLOCKING);
    Sound* bad = nullptr;
    CreateSoundExInfo info{};
    info.cbsize = sizeof info;
    // The open itself answers OK although the file does not exist. The failure shows later, in the
    // open state.
    ASSERT_EQ(system->createSound("/nonexistent/file.wav", MODE_NONBLOCKING, &info, &bad), OK);
    int state = -1;
    good->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, OPENSTATE_LOADING);
    Channel* c = nullptr;
    // A sound that is still loading cannot be played yet, even though it comes from memory.
    EXPECT_EQ(system->playSound(-1, good, false, &c), ERR_NOTREADY);
    system->update();
    // A single update settles both opens, the good one and the bad one.
    good->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, OPENSTATE_READY);
    bad->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, OPENSTATE_ERROR);
    // A sound that failed to open is still an object that its caller has to release.
    bad->release();
}

TEST_F(KitTest, DamagedWaveFilesAreRefusedWithoutAHugeAllocation)
{
    auto wave = [](uint32_t dataSize, size_t bytes, uint16_t tag, uint16_t channels)
    {
        // The rest of the header stays zero: the RIFF size, the byte rate and the block size are
        // not filled in. The whole file is expected to load all the same, so a reader that starts
        // to insist on them fails here.
        std::vector<uint8_t> w(44 + bytes, 0);
        std::memcpy(&w[0], "RIFF", 4);
        std::memcpy(&w[8], "WAVEfmt ", 8);
        const uint32_t fmtSize = 16, rate = 8000;
        std::memcpy(&w[16], &fmtSize, 4);
        std::memcpy(&w[20], &tag, 2);
        std::memcpy(&w[22], &channels, 2);
        std::memcpy(&w[24], &rate, 4);
        const uint16_t bits = 16;
        std::memcpy(&w[34], &bits, 2);
        std::memcpy(&w[36], "data", 4);
        std::memcpy(&w[40], &dataSize, 4);
        return w;
    };
    // The second case claims nearly 4 GB of data with 8 bytes behind the header, so the size must
    // be held against what is there before memory is taken for it. Zero channels must be refused
    // before anything is divided by the frame size.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"whole", wave(8, 8, 1, 1), OK},
        {"data size past the end", wave(0xFFFFFFF0u, 8, 1, 1), ERR_FILE_BAD},
        {"compressed tag", wave(8, 8, 2, 1), ERR_FORMAT},
        {"no channels", wave(8, 8, 1, 0), ERR_FORMAT},
        {"truncated header", std::vector<uint8_t>{'R', 'I', 'F', 'F'}, ERR_FORMAT},
    };
    for (const Case& k : cases)
    {
        CreateSoundExInfo info{};
        info.cbsize = sizeof info;
        // The length is that of the file in memory, which may be less than a full header, as in
        // the last case.
        info.length = unsigned(k.bytes.size());
        Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(k.bytes.data()), MODE_OPENMEMORY, &info, &sound),
                  k.result)
            << k.what;
        if (sound != nullptr)
        {
            // The whole file alone is expected to get here. Its 8 bytes of 16-bit mono are 4
            // frames.
            unsigned frames = 0;
            sound->getLength(&frames, TIMEUNIT_PCM);
            EXPECT_EQ(frames, 4u);
            sound->release();
        }
    }
}

// A RIFF WAVE of the format tag and sample size, with the data as given.
std::vector<uint8_t> WaveOf(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                            const std::vector<uint8_t>& data)
{
    // The extensible fmt chunk is the plain 16 bytes, a 2-byte size and an extension of 22, so 40
    // in all.
    const bool extensible = tag == 0xFFFE;
    const uint32_t fmtSize = extensible ? 40 : 16;
    std::vector<uint8_t> w;
    // Writes the lowest n bytes of the value, low byte first, as RIFF wants on any host.
    auto put = [&](uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            w.push_back(uint8_t(v >> (8 * i)));
    };
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows it: the word WAVE, the fmt chunk with its 8-byte head, and
    // the data chunk with its own.
    put(4 + 8 + fmtSize + 8 + data.size(), 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(fmtSize, 4);
    put(tag, 2);
    put(channels, 2);
    put(rate, 4);
    put(uint64_t(rate) * channels * bits / 8, 4);
    put(channels * bits / 8, 2);
    put(bits, 2);
    if (extensible)
    {
        // The 22 bytes are 2 for the valid bits, 4 for the speaker mask and 16 for the subformat
        // GUID.
        put(22, 2);
        put(bits, 2); // valid bits
        put(0x3, 4);  // front left and right
        put(1, 2);    // PCM, in the subformat GUID
        // These 14 bytes complete the GUID whose first two carry the format, so the real format is
        // found here and not in the tag.
        w.insert(w.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    }
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    // RIFF pads chunks to an even length. The data handed in by the tests has an even size in each
    // case, so no pad byte is written.
    put(data.size(), 4);
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

// Takes the values as they lie in memory, so it suits plain number types, and it matches the
// file's byte order on a little-endian host.
template <class T> std::vector<uint8_t> BytesOf(const std::vector<T>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST_F(KitTest, WaveFilesOfEveryPCMAndFloatLayoutKeepTheirSamples)
{
    // One third has no exact binary form, so the double case also checks that a sample is rounded
    // to the nearest float.
    const std::vector<double> wide = {0.25, -1.0, 0.5, 1.0 / 3.0};
    // For 8 bits the middle value 0x80 is silence in the file and becomes 0x00, 0xFF becomes 0x7F
    // and 0x00 becomes 0x80. The other whole-number layouts keep their bytes, and doubles are
    // stored as floats of half the size.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        int format;
        int channels;
        std::vector<uint8_t> stored; // the sound's bytes
    } cases[] = {
        // 8-bit WAVE samples are unsigned; the kit's are signed.
        {"8-bit", WaveOf(1, 1, 8000, 8, {0x80, 0xFF, 0x00, 0x81}), FORMAT_PCM8, 1, {0x00, 0x7F, 0x80, 0x01}},
        {"16-bit stereo", WaveOf(1, 2, 8000, 16, BytesOf<int16_t>({1, -2, 32767, -32768})), FORMAT_PCM16, 2,
         BytesOf<int16_t>({1, -2, 32767, -32768})},
        {"24-bit",
         WaveOf(1, 1, 8000, 24, {0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF}),
         FORMAT_PCM24,
         1,
         {0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF}},
        {"32-bit", WaveOf(1, 1, 8000, 32, BytesOf<int32_t>({123456789, -5})), FORMAT_PCM32, 1,
         BytesOf<int32_t>({123456789, -5})},
        {"float", WaveOf(3, 1, 8000, 32, BytesOf<float>({0.5f, -0.25f, 2.0f})), FORMAT_PCMFLOAT, 1,
         BytesOf<float>({0.5f, -0.25f, 2.0f})},
        {"double, as float", WaveOf(3, 2, 8000, 64, BytesOf<double>(wide)), FORMAT_PCMFLOAT, 2,
         BytesOf<float>({0.25f, -1.0f, 0.5f, float(1.0 / 3.0)})},
        {"extensible 16-bit", WaveOf(0xFFFE, 2, 8000, 16, BytesOf<int16_t>({7, -7})), FORMAT_PCM16, 2,
         BytesOf<int16_t>({7, -7})},
    };
    for (const Case& k : cases)
    {
        CreateSoundExInfo info{};
        info.cbsize = sizeof info;
        info.length = unsigned(k.file.size());
        Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(k.file.data()), MODE_OPENMEMORY, &info, &sound), OK)
            << k.what;
        int type = 0, format = 0, channels = 0, bits = 0;
        sound->getFormat(&type, &format, &channels, &bits);
        EXPECT_EQ(format, k.format) << k.what;
        EXPECT_EQ(channels, k.channels) << k.what;
        float frequency = 0;
        sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
        EXPECT_EQ(frequency, 8000.0f) << k.what;
        void* data = nullptr;
        void* wrapped = nullptr;
        unsigned length = 0, wrappedLength = 0;
        // The lock starts at byte 0 and asks for exactly the sound's bytes, so they must all be in
        // the first part with nothing wrapped round.
        ASSERT_EQ(sound->lock(0, unsigned(k.stored.size()), &data, &wrapped, &length, &wrappedLength), OK) << k.what;
        ASSERT_EQ(length, k.stored.size()) << k.what;
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length), k.stored)
            << k.what;
        // The lock is given back with the same pointers and lengths it handed out, before the
        // sound is released.
        sound->unlock(data, wrapped, length, wrappedLength);
        sound->release();
    }
}

// An Ogg Vorbis stream of a sine on every channel, as one link of a file.
std::vector<uint8_t> EncodeVorbis(int channels, long rate, int frames, int serial)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, channels, rate, 0.1f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The links of a chained file are told apart by their serial numbers, so each link of one file
    // needs its own.
    ogg_stream_init(&os, serial);
    std::vector<uint8_t> out;
    ogg_page page;
    auto take = [&]()
    {
        // A page points into memory of the stream, which later calls reuse, so its bytes are
        // copied at once.
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // The three header packets are flushed out so that the first audio packet begins on a page of
    // its own, as a Vorbis stream requires.
    while (ogg_stream_flush(&os, &page) != 0)
        take();
    // The sound goes in by pieces of up to 1024 frames. For 5000 frames that is four full pieces,
    // one of 904 and then a round with none.
    for (int done = 0;;)
    {
        const int n = std::min(1024, frames - done);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer[c][i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * (done + i) / double(rate)));
        }
        // Writing 0 frames tells the encoder that the sound has ended. The loop therefore needs
        // that last empty round, which drains the remaining blocks and marks the last packet.
        vorbis_analysis_wrote(&vd, n);
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1)
            {
                ogg_stream_packetin(&os, &packet);
                // A page comes out here once enough packets have gathered or the stream has ended.
                while (ogg_stream_pageout(&os, &page) != 0)
                    take();
            }
        }
        if (n == 0)
            break;
        done += n;
    }
    // Takes whatever packets have not yet filled a page.
    while (ogg_stream_flush(&os, &page) != 0)
        take();
    // The block and the encoder state go before the vorbis_info they were made from, which has to
    // be cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

TEST_F(KitTest, AChainedOggFileReadsEveryLinkOfOneShapeAndRefusesALinkOfAnother)
{
    // A link's shape is its channel count and rate, the two things a sound has just one of.
    struct Link
    {
        int channels;
        long rate;
    };
    struct Case
    {
        const char* what;
        std::vector<Link> links;
        int result;
    } cases[] = {
        {"one link", {{2, 44100}}, OK},
        {"two stereo links", {{2, 44100}, {2, 44100}}, OK},
        // The second link's arrays are narrower than the first one's.
        {"stereo, then mono", {{2, 44100}, {1, 44100}}, ERR_FORMAT},
        {"mono, then stereo", {{1, 44100}, {2, 44100}}, ERR_FORMAT},
        {"another rate", {{1, 44100}, {1, 22050}}, ERR_FORMAT},
    };
    constexpr int kFrames = 5000;
    for (const Case& k : cases)
    {
        std::vector<uint8_t> file;
        for (size_t i = 0; i < k.links.size(); ++i)
        {
            // The serial numbers are 1, 2 and so on, so no two links of one file share one.
            const std::vector<uint8_t> link = EncodeVorbis(k.links[i].channels, k.links[i].rate, kFrames, int(i + 1));
            file.insert(file.end(), link.begin(), link.end());
        }
        CreateSoundExInfo info{};
        info.cbsize = sizeof info;
        info.length = unsigned(file.size());
        Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(file.data()), MODE_OPENMEMORY, &info, &sound),
                  k.result)
            << k.what;
        // A file with a link of another shape is refused as a whole, not cut off after the first
        // link, so there is nothing more to look at.
        if (sound == nullptr)
            continue;
        unsigned frames = 0;
        sound->getLength(&frames, TIMEUNIT_PCM);
        // The links add up: two of 5000 frames give 10000.
        EXPECT_EQ(frames, unsigned(kFrames * k.links.size())) << k.what;
        int type = 0, format = 0, channels = 0, bits = 0;
        sound->getFormat(&type, &format, &channels, &bits);
        EXPECT_EQ(channels, k.links[0].channels) << k.what;
        sound->release();
    }
}

TEST_F(KitTest, TheCaptureFileRefusesALinkAtItsNameAndLeavesItsTargetAsItWas)
{
    // The fixture's system was made without the variable. It is released first and a new one is
    // made with the variable in place.
    system->release();
    system = nullptr;
    // A writable array, because mkdtemp puts the real name over the X letters.
    char folder[] = "/tmp/audiokit-capture-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string target = std::string(folder) + "/theirs";
    {
        std::ofstream(target) << "precious";
    }
    const std::string planted = std::string(folder) + "/mix.wav";
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    setenv("QUELT_AUDIO_CAPTURE", planted.c_str(), 1);
    // Starts listening before the system is made, so the message cannot come too early to be seen.
    LogCapture log;
    ASSERT_EQ(System_Create(&system), OK);
    system->setOutput(OUTPUT_NOSOUND);
    system->setDSPBufferSize(kBlock, 4);
    // A refused capture must not stop the kit: init still succeeds and the sound below plays as
    // usual.
    ASSERT_EQ(system->init(4, 0, nullptr), OK);
    // Unset as soon as init is done, so that no later test writes a capture.
    unsetenv("QUELT_AUDIO_CAPTURE");
    Channel* c = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(4 * kBlock, 0.5f)), false, &c), OK);
    system->update();
    system->close();
    EXPECT_TRUE(log.Contains("The audio capture file '" + planted + "' is not written: a link stands at that name"));
    // The text is read through the target's own name, so any write that followed the link would
    // show.
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "precious");
    // The listing is compared whole, so a temporary file left behind would show too. It is sorted
    // because a directory is read in no fixed order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"mix.wav", "theirs"}));
    std::filesystem::remove_all(folder);
}

TEST_F(KitTest, AnInjectedFaultAnswersItsResultForItsCount)
{
    // The fault is found by the name the method gives itself and holds for one call, so the second
    // call reaches the real method.
    SetFaultForTests("System::setSpeakerMode", ERR_INVALID_PARAM, 1);
    EXPECT_EQ(system->setSpeakerMode(2), ERR_INVALID_PARAM);
    EXPECT_EQ(system->setSpeakerMode(2), OK);
    EXPECT_STREQ(ErrorText(ERR_INVALID_PARAM), "An invalid parameter was passed to this function.");
}

TEST_F(KitTest, ANoSoundCaptureIsAFloatWaveOfWhatWasMixed)
{
    system->release();
    // Cleared so that TearDown does not release it twice if making the folder fails.
    system = nullptr;
    char folder[] = "/tmp/audiokit-capture-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/mix.wav";
    // An older capture, longer than this one, is replaced whole.
    std::ofstream(path) << std::string(100000, 'x');
    setenv("QUELT_AUDIO_CAPTURE", path.c_str(), 1);
    ASSERT_EQ(System_Create(&system), OK);
    system->setOutput(OUTPUT_NOSOUND);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareFormat(kRate, FORMAT_PCMFLOAT, 0, 8, 1);
    ASSERT_EQ(system->init(4, 0, nullptr), OK);
    unsetenv("QUELT_AUDIO_CAPTURE");
    Channel* c = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(10 * kBlock, 0.5f)), false, &c), OK);
    for (int i = 0; i < 3; ++i)
        system->update();
    // The capture is closed before it is read back. TearDown still releases the system.
    system->close();
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The 58 bytes of header are followed by three blocks of 256 stereo float frames, 6144 bytes,
    // so the file is 6202 bytes long. Anything left of the older 100000 bytes would break this.
    ASSERT_EQ(bytes.size(), 58u + 3 * kBlock * 2 * 4);
    uint16_t tag = 0, channels = 0;
    uint32_t rate = 0;
    // The format tag, channel count and rate stand at bytes 20, 22 and 24, and the samples start
    // at byte 58, right behind the header.
    std::memcpy(&tag, &bytes[20], 2);
    std::memcpy(&channels, &bytes[22], 2);
    std::memcpy(&rate, &bytes[24], 4);
    EXPECT_EQ(tag, 3);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, unsigned(kRate));
    float first = 0;
    std::memcpy(&first, &bytes[58], 4);
    // The mono sound reaches the left side unchanged, and the capture holds it unscaled from the
    // very first frame.
    EXPECT_EQ(first, 0.5f);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "no file but the capture";
    std::filesystem::remove_all(folder);
}
} // namespace

TEST_F(KitTest, WetAndDryConnectionsMixAUnitsOutputWithItsInputAndAnInactiveHeadSilencesItsTree)
{
    const std::vector<float> a = Sine(440.0f, 4 * kBlock);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("g", &group), OK);
    // A unit that writes zeros: what passes is the dry path alone, then the
    // wet path alone when the unit copies (bypassed).
    DSPDescription silence{};
    std::snprintf(silence.name, sizeof silence.name, "%s", "Silence");
    silence.read = [](DSPState*, float*, float* out, unsigned length, int channels, int)
    {
        std::fill(out, out + size_t(length) * size_t(channels), 0.0f);
        return 0;
    };
    DSP* unit = nullptr;
    ASSERT_EQ(system->createDSP(&silence, &unit), OK);
    ASSERT_EQ(group->addDSP(unit), OK);
    DSPConnection *wet = nullptr, *dry = nullptr;
    // Set to something that is not null, so that the null below proves getOutput wrote it. The
    // unit has no other unit behind it but still has a connection to set a level on.
    DSP* after = unit;
    ASSERT_EQ(unit->getOutput(0, &after, &wet), OK);
    EXPECT_EQ(after, nullptr);
    ASSERT_EQ(unit->addDryConnection(&dry), OK);
    // While the unit writes zeros the wet path adds nothing and 0.25 of the input is left.
    // Bypassed, it hands its input on, so 0.5 + 0.25 = 0.75 is heard.
    wet->setMix(0.5f);
    dry->setMix(0.25f);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(a), true, &channel), OK);
    channel->setChannelGroup(group);
    channel->setPaused(false);
    ASSERT_EQ(system->update(), OK);
    std::vector<float> out = Block();
    for (unsigned i = 0; i < kBlock; ++i)
        ASSERT_NEAR(out[2 * i], 0.25f * a[i], 1e-6) << i;
    unit->setBypass(true);
    ASSERT_EQ(system->update(), OK);
    out = Block();
    // This is the second block, so the sine is read one block further on.
    for (unsigned i = 0; i < kBlock; ++i)
        ASSERT_NEAR(out[2 * i], 0.75f * a[kBlock + i], 1e-6) << i;
    bool playing = false;
    ASSERT_EQ(master->isAnyChannelPlaying(&playing), OK);
    EXPECT_TRUE(playing);
    DSP* head = nullptr;
    ASSERT_EQ(group->getDSPHead(&head), OK);
    // Nothing gets past an inactive head, neither the wet nor the dry path, although the channel
    // has not ended.
    head->setActive(false);
    ASSERT_EQ(system->update(), OK);
    for (float v : Block())
        ASSERT_EQ(v, 0.0f);
    // Audibility is a number the kit keeps, within 0..1000.
    EXPECT_EQ(group->setAudibilityFactor(0.5f), OK);
    // A refused value leaves the old one in place, which the read below confirms.
    EXPECT_EQ(group->setAudibilityFactor(1001.0f), ERR_INVALID_PARAM);
    float factor = 0.0f;
    group->getAudibilityFactor(&factor);
    EXPECT_EQ(factor, 0.5f);
}

namespace
{
// A recording sound of the given format, one channel.
Sound* MakeRecordSound(System* system, int format, int bytes, unsigned frames, int rate)
{
    CreateSoundExInfo info{};
    info.cbsize = 216;
    // The length is in bytes, so frames are multiplied by the size of one sample.
    info.length = frames * unsigned(bytes);
    info.numchannels = 1;
    info.defaultfrequency = rate;
    info.format = format;
    Sound* sound = nullptr;
    // A user sound, mono and no stream, is what recordStart accepts. It is given no samples, so
    // what it holds later comes from the recording.
    EXPECT_EQ(system->createSound(nullptr, MODE_OPENUSER | MODE_SOFTWARE | MODE_3D, &info, &sound), OK);
    return sound;
}

TEST_F(KitTest, RecordDriversWriteTheirSineAtTheSoundsRateAsTheOutputAdvances)
{
    RecordDriverForTests a;
    a.name = "Mic";
    a.sineFrequency = 1000.0f;
    // The second driver is a copy and has the same name, so the two can be told apart only by
    // their id.
    RecordDriverForTests b = a;
    b.caps = CAPS_OUTPUT_FORMAT_PCMFLOAT;
    b.minFrequency = 11025;
    SetRecordDriversForTests({a, b});
    int count = 0;
    ASSERT_EQ(system->getRecordNumDrivers(&count), OK);
    EXPECT_EQ(count, 2);
    char name[255] = {};
    ASSERT_EQ(system->getRecordDriverInfo(1, name, 255, nullptr), OK);
    EXPECT_STREQ(name, "Mic");
    unsigned caps = 0;
    int low = 0, high = 0;
    ASSERT_EQ(system->getRecordDriverCaps(1, &caps, &low, &high), OK);
    EXPECT_EQ(caps, CAPS_OUTPUT_FORMAT_PCMFLOAT);
    EXPECT_EQ(low, 11025);
    // Two drivers have the ids 0 and 1, so 2 is the first that is refused.
    EXPECT_EQ(system->getRecordDriverCaps(2, &caps, &low, &high), ERR_INVALID_PARAM);

    // 16 kHz into a 48 kHz output: each 256-frame block records 85 1/3 frames.
    const unsigned frames = 1000;
    Sound* sound = MakeRecordSound(system, FORMAT_PCM16, 2, frames, 16000);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(system->recordStart(0, sound, false), OK);
    bool recording = false;
    unsigned position = 0;
    // Three blocks are 768 output frames, which is 256 frames at 16 kHz with nothing left over. A
    // kit that dropped the third of a frame in each block would stand at 255.
    for (int i = 0; i < 3; ++i)
        system->update();
    ASSERT_EQ(system->getRecordPosition(0, &position), OK);
    EXPECT_EQ(position, 256u);
    ASSERT_EQ(system->isRecording(0, &recording), OK);
    EXPECT_TRUE(recording);
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    ASSERT_EQ(sound->lock(0, frames * 2, &p1, &p2, &l1, &l2), OK);
    const int16_t* samples = static_cast<const int16_t*>(p1);
    // The factor 0.5 is the amplitude a driver is expected to have when none is set. The tolerance
    // is one step of a 16-bit sample.
    for (unsigned n = 0; n < 256; ++n)
        EXPECT_NEAR(samples[n] / 32767.0, 0.5 * std::sin(2.0 * M_PI * 1000.0 * n / 16000.0), 1.0 / 32767.0) << n;
    // The frame behind the last recorded one is still silent, so nothing was written ahead of the
    // position.
    EXPECT_EQ(samples[256], 0);
    sound->unlock(p1, p2, l1, l2);
    // Without loop the recording ends when the sound is full.
    for (int i = 0; i < 9; ++i)
        system->update();
    // Twelve blocks would make 1024 frames, more than the 1000 the sound holds, so the recording
    // has ended by itself.
    ASSERT_EQ(system->isRecording(0, &recording), OK);
    EXPECT_FALSE(recording);
    ASSERT_EQ(system->getRecordPosition(0, &position), OK);
    EXPECT_EQ(position, 0u);

    // With loop it wraps and goes on; a released sound ends its recording.
    ASSERT_EQ(system->recordStart(1, sound, true), OK);
    for (int i = 0; i < 15; ++i)
        system->update();
    // Fifteen blocks make 1280 frames. The sound holds 1000, so the position has wrapped once and
    // stands at 280.
    ASSERT_EQ(system->getRecordPosition(1, &position), OK);
    EXPECT_EQ(position, (15u * 256u / 3u) % frames);
    ASSERT_EQ(system->isRecording(1, &recording), OK);
    EXPECT_TRUE(recording);
    sound->release();
    ASSERT_EQ(system->isRecording(1, &recording), OK);
    EXPECT_FALSE(recording);
    // This update would touch the released sound if its recording were still listed.
    system->update();
    // TearDown does not clear the driver list, so a test that sets it has to do so itself.
    ClearRecordDriversForTests();
}

TEST_F(KitTest, RecordingRefusesSoundsItCannotFillAndUnknownDrivers)
{
    RecordDriverForTests a;
    a.name = "Mic";
    SetRecordDriversForTests({a});
    Sound* sound = MakeRecordSound(system, FORMAT_PCM16, 2, 100, 8000);
    // The one driver has id 0, so 1 and -1 lie just outside on either side.
    EXPECT_EQ(system->recordStart(1, sound, false), ERR_INVALID_PARAM);
    EXPECT_EQ(system->recordStart(-1, sound, false), ERR_INVALID_PARAM);
    EXPECT_EQ(system->recordStart(0, nullptr, false), ERR_INVALID_PARAM);
    char name[4] = {};
    // A short buffer gets the name cut with its terminator.
    ASSERT_EQ(system->getRecordDriverInfo(0, name, 3, nullptr), OK);
    EXPECT_STREQ(name, "Mi");
    sound->release();
    // An empty list that was set means no drivers at all, whatever the environment names.
    SetRecordDriversForTests({});
    int count = -1;
    ASSERT_EQ(system->getRecordNumDrivers(&count), OK);
    EXPECT_EQ(count, 0);
    ClearRecordDriversForTests();
}
} // namespace

namespace
{
TEST_F(KitTest, TheSpectrumOfASineOnABinIsItsAmplitudeThereUnderTheRectangularWindow)
{
    // 128 bins over the newest 256 samples (one block): bin 8 is 1500 Hz.
    std::vector<float> tone = Sine(1500.0f, 4 * kBlock);
    // Halving the peak shows that the bin gives the amplitude itself and not a value scaled to 1.
    for (float& v : tone)
        v *= 0.5f;
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(tone), false, &channel), OK);
    ASSERT_EQ(system->update(), OK);
    std::vector<float> bins(128, -1.0f);
    ASSERT_EQ(master->getSpectrum(bins.data(), 128, 0, 0), OK);
    // Bins are 48000 / 256 = 187.5 Hz apart, so 1500 Hz falls exactly on bin 8. The block holds
    // eight whole cycles, which is why the other bins stay near zero without any window.
    EXPECT_NEAR(bins[8], 0.5f, 1e-4f);
    float others = 0.0f;
    for (size_t k = 0; k < bins.size(); ++k)
        if (k != 8)
            others = std::max(others, bins[k]);
    EXPECT_LT(others, 1e-4f);
    // A Hann window spreads it over the neighbours at half and a quarter.
    ASSERT_EQ(master->getSpectrum(bins.data(), 128, 1, 3), OK);
    // A Hann window keeps half of the amplitude of 0.5 in its own bin, 0.25, and puts a quarter,
    // 0.125, into each neighbour.
    EXPECT_NEAR(bins[8], 0.25f, 0.01f);
    EXPECT_NEAR(bins[7], 0.125f, 0.01f);
    EXPECT_NEAR(bins[9], 0.125f, 0.01f);
    // 100 is no power of two, and 32 and 16384 are powers outside the accepted range. The sound
    // has sides 0 and 1, so 2 is refused, and so are windows 6 and -1. The array has room for 128
    // bins, so 16384 must be refused before anything is written.
    struct Bad
    {
        int count, channel, window;
    } bad[] = {{100, 0, 0}, {32, 0, 0}, {16384, 0, 0}, {128, 2, 0}, {128, 0, 6}, {128, 0, -1}};
    for (const Bad& b : bad)
        EXPECT_EQ(master->getSpectrum(bins.data(), b.count, b.channel, b.window), ERR_INVALID_PARAM)
            << b.count << " " << b.channel << " " << b.window;
}
} // namespace

// The Doppler factor as the kit states it, read from how far a channel
// moves through its sound in one block.
TEST_F(KitTest, DopplerFollowsTheRadialSpeedsWithinTheirClampsAndItsBlend)
{
    // The speed of sound that the expected factors are built on.
    constexpr double c = 340.0;
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        Vector sourceVelocity, listenerVelocity;
        float dopplerScale, dopplerLevel, panLevel;
        double factor;
    };
    // The channel sits at (0, 0, 10): u = +z.
    const Case cases[] = {
        {"still", {0, 0, 0}, {0, 0, 0}, 1, 1, 1, 1.0},
        {"source coming at 20", {0, 0, -20}, {0, 0, 0}, 1, 1, 1, c / (c - 20)},
        {"source going at 20", {0, 0, 20}, {0, 0, 0}, 1, 1, 1, c / (c + 20)},
        {"sideways", {20, 0, 0}, {0, 0, 0}, 1, 1, 1, 1.0},
        {"listener coming at 34", {0, 0, 0}, {0, 0, 34}, 1, 1, 1, (c + 34) / c},
        {"scale 2 doubles the speeds", {0, 0, -20}, {0, 0, 0}, 2, 1, 1, c / (c - 40)},
        {"level 0", {0, 0, -20}, {0, 0, 0}, 1, 0, 1, 1.0},
        {"half 3D, half the shift", {0, 0, -20}, {0, 0, 0}, 1, 1, 0.5f, 1 + 0.5 * (c / (c - 20) - 1)},
        {"going faster than sound: 0.9 c", {0, 0, 1000}, {0, 0, 0}, 1, 1, 1, c / (c + 0.9 * c)},
        {"not a number", {0, 0, nan}, {0, 0, 0}, 1, 1, 1, 1.0},
    };
    for (const Case& k : cases)
    {
        // Scale and listener stay in the system from one case to the next, so each case sets them
        // anew.
        ASSERT_EQ(system->set3DSettings(k.dopplerScale, 1.0f, 1.0f), OK);
        const Vector here{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
        ASSERT_EQ(system->set3DListenerAttributes(0, &here, &k.listenerVelocity, &forward, &up), OK);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(48000, 0.1f), MODE_3D), false, &channel), OK);
        const Vector at{0, 0, 10};
        // The channel is not paused, but nothing is mixed before the update, so place and speed
        // are in force from the first frame.
        channel->set3DAttributes(&at, &k.sourceVelocity);
        channel->set3DDopplerLevel(k.dopplerLevel);
        channel->set3DPanLevel(k.panLevel);
        system->update();
        unsigned position = 0;
        channel->getPosition(&position, TIMEUNIT_PCM);
        // The sound has the output's rate, so one block moves the channel by the factor times 256
        // frames. A source coming at 20 gives 340 / 320 = 1.0625 and 272 frames. The tolerance of
        // one frame is there because a position is a whole number.
        EXPECT_NEAR(position, k.factor * kBlock, 1.0) << k.name;
        channel->stop();
    }
    // A negative scale for the Doppler effect is refused, and so is a distance factor of zero.
    EXPECT_EQ(system->set3DSettings(-1.0f, 1.0f, 1.0f), ERR_INVALID_PARAM);
    EXPECT_EQ(system->set3DSettings(1.0f, 0.0f, 1.0f), ERR_INVALID_PARAM);
}

TEST_F(KitTest, GroupPitchMultipliesDownTheTreeAndRefusesWhatIsNoRate)
{
    ChannelGroup *outer = nullptr, *inner = nullptr;
    ASSERT_EQ(system->createChannelGroup("outer", &outer), OK);
    ASSERT_EQ(system->createChannelGroup("inner", &inner), OK);
    ASSERT_EQ(outer->addGroup(inner), OK);
    ASSERT_EQ(outer->setPitch(2.0f), OK);
    ASSERT_EQ(inner->setPitch(0.75f), OK);
    // The last of these is a positive number but too high to be a pitch. The pitch of 0.75 set
    // before must survive all three.
    for (float bad : {-1.0f, std::nanf(""), 2000.0f})
        EXPECT_EQ(inner->setPitch(bad), ERR_INVALID_PARAM) << bad;
    float pitch = 0;
    inner->getPitch(&pitch);
    EXPECT_EQ(pitch, 0.75f);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, MakeSound(std::vector<float>(48000, 0.1f)), true, &channel), OK);
    channel->setChannelGroup(inner);
    channel->setFrequency(24000.0f);
    channel->setPaused(false);
    system->update();
    unsigned position = 0;
    channel->getPosition(&position, TIMEUNIT_PCM);
    // Half the rate times the pitches 2 and 0.75 of both groups makes 0.75, so one block moves the
    // channel 192 frames.
    EXPECT_EQ(position, unsigned(0.5 * 2.0 * 0.75 * kBlock));
    // A spread is an angle, so a negative one, one of more than a full circle and one that is no
    // number are refused.
    for (float bad : {-1.0f, 400.0f, std::nanf("")})
        EXPECT_EQ(channel->set3DSpread(bad), ERR_INVALID_PARAM) << bad;
}

// A 3D reverb heard through the network: an impulse sent whole comes back
// as a tail of energy level^2 (the network passes the power of what it is
// sent), falling 60 dB per decay time; a listener outside the reverb's
// reach hears none of it.
TEST_F(KitTest, AReverbInReachRingsAnImpulseOutByItsDecayTimeAndOneOutOfReachIsSilent)
{
    Reverb* reverb = nullptr;
    ASSERT_EQ(system->createReverb(&reverb), OK);
    ReverbProperties p{};
    p.Room = -1000; // level 10^(-1000 / 2000)
    p.Reverb = 0;
    p.DecayTime = 0.5f;
    p.DecayHFRatio = 1.0f;
    p.Diffusion = 100.0f;
    reverb->setProperties(&p);
    reverb->setActive(true);
    const double level = std::pow(10.0, -0.5);
    // The reverb reaches from 5 to 10 units, so 50 is outside and 0 inside. The far case comes
    // first, while nothing has been fed into the reverb yet, so its silence can be exact.
    for (float distance : {50.0f, 0.0f})
    {
        const Vector at{0, 0, distance};
        reverb->set3DAttributes(&at, 5.0f, 10.0f);
        // The impulse in the second block, once the send level is up.
        std::vector<float> impulse(2 * kBlock, 0.0f);
        // The impulse is the first frame of the second block, and the sound ends with that block.
        impulse[kBlock] = 1.0f;
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, MakeSound(impulse), false, &channel), OK);
        // 0.5 s of tail after the impulse's block, in quarters.
        const unsigned tail = 96;
        // The 96 blocks last 0.512 s, so each quarter is 24 blocks or 0.128 s.
        std::vector<double> energy(4, 0.0);
        for (unsigned b = 0; b < 2 + tail; ++b)
        {
            system->update();
            if (b < 2)
                continue; // the dry impulse, before the shortest comb answers
            const std::vector<float> block = Block();
            // Steps over the right side, so the energy is that of the left side alone.
            for (size_t i = 0; i < block.size(); i += 2)
                energy[(b - 2) * 4 / tail] += double(block[i]) * block[i];
        }
        const double sum = energy[0] + energy[1] + energy[2] + energy[3];
        if (distance > 0)
        {
            EXPECT_EQ(sum, 0.0) << "out of reach";
            continue;
        }
        // The level is about 0.316, so an energy near 0.1 is expected. The tail falls by about 61
        // dB over the four quarters, so what lies beyond them is too little to matter.
        EXPECT_NEAR(sum, level * level, level * level * 0.05);
        // From the second quarter on: the first holds the combs' first
        // echoes, 25 to 37 ms after the impulse.
        const double quarter = tail / 4.0 * kBlock / kRate;
        for (size_t q = 1; q < 3; ++q)
            EXPECT_NEAR(10 * std::log10(energy[q] / energy[q + 1]), 60.0 * quarter / 0.5, 1.5) << q;
    }
    reverb->release();
}

// Records and places that are no numbers: the reverb falls back to its
// defaults or stays out of reach, and the mix stays finite.
TEST_F(KitTest, AReverbOfNumbersThatAreNoNumbersLeavesTheMixFinite)
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        // For the case of the minimum the reverb is put at 7, between the usual 5 and 10, where
        // the level depends on the minimum distance.
        float decay, diffusion, minDistance, maxDistance, z;
    };
    const Case cases[] = {
        {"decay", nan, 100, 5, 10, 0},         {"diffusion", 1, nan, 5, 10, 0}, {"minimum", 1, 100, nan, 10, 7},
        {"maximum", 1, 100, 5, nan, 0},        {"place", 1, 100, 5, 10, nan},   {"huge decay", 1e30f, 100, 5, 10, 0},
        {"negative decay", -4, 100, 5, 10, 0},
    };
    for (const Case& c : cases)
    {
        Reverb* reverb = nullptr;
        ASSERT_EQ(system->createReverb(&reverb), OK);
        ReverbProperties p{};
        p.DecayTime = c.decay;
        p.DecayHFRatio = 1.0f;
        p.Diffusion = c.diffusion;
        reverb->setProperties(&p);
        const Vector at{0, 0, c.z};
        reverb->set3DAttributes(&at, c.minDistance, c.maxDistance);
        reverb->setActive(true);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, MakeSound(Sine(440, 4 * kBlock)), false, &channel), OK);
        // The sine lasts four blocks, so the last two show what the reverb does once its input has
        // gone silent.
        for (int b = 0; b < 6; ++b)
        {
            system->update();
            for (float v : Block())
                ASSERT_TRUE(std::isfinite(v)) << c.name;
        }
        // Released within the round, so that a reverb of one case cannot hide or cause trouble in
        // the next.
        reverb->release();
    }
}

// Without a device the update mixes what real time has consumed: the DSP
// clock over the rate keeps to a steady clock read here, whatever the
// frame rate; whole blocks only, so it is never ahead of that clock.
TEST(KitClock, TheNoSoundClockFollowsRealTimeAtAnyFrameRate)
{
    constexpr unsigned kClockBlock = 512;
    // A block lasts about 10.7 ms. At 50 frames a second an update has to mix about two blocks,
    // and at 200 many updates have none to mix.
    for (const int framesPerSecond : {50, 200})
    {
        SCOPED_TRACE(std::to_string(framesPerSecond) + " frames a second");
        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), OK);
        system->setOutput(OUTPUT_NOSOUND);
        system->setDSPBufferSize(kClockBlock, 4);
        system->setSoftwareFormat(kRate, FORMAT_PCMFLOAT, 0, 8, 1);
        // Read before init: the kit's own start is later.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(system->init(32, 0, nullptr), OK);
        auto clockSeconds = [system]
        {
            unsigned hi = 0, lo = 0;
            system->getDSPClock(&hi, &lo);
            return double((uint64_t(hi) << 32) | lo) / kRate;
        };
        const auto frame = std::chrono::microseconds(1000000 / framesPerSecond);
        double elapsed = 0;
        for (int n = 0; elapsed < 2.0; ++n)
        {
            // The wake-up times count from the start and not from the last wake-up, so a late
            // frame does not delay those after it.
            std::this_thread::sleep_until(start + n * frame);
            system->update();
            // Read after the update, so the time is never earlier than what the kit could have
            // seen. The blocks mixed must not be ahead of it.
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ASSERT_LE(clockSeconds(), elapsed) << "frame " << n;
        }
        // After two seconds the tolerance is 40 ms, room for the block that is not yet whole and
        // for the gap between the start read here and the kit's own.
        EXPECT_NEAR(clockSeconds(), elapsed, 0.02 * elapsed);
        // There is no fixture here, so the test releases its own system.
        system->release();
    }
}

namespace
{
// A user stream's reader: each sample is the stream's frame number plus one
// (so that silence is told from the first frame), counted from the last
// position the kit set.
struct CountingStream
{
    // The callbacks are static functions, so their state is static too. The test resets it before
    // each stream.
    static inline uint64_t next = 0;
    static inline int reads = 0;
    static inline std::vector<unsigned> positions;
    static int Read(Sound*, void* data, unsigned length)
    {
        ++reads;
        float* out = static_cast<float*>(data);
        // The length is in bytes and the stream is mono float, so a frame is 4 bytes.
        for (unsigned i = 0; i < length / 4; ++i)
            out[i] = float(++next);
        return OK;
    }
    static int SetPosition(Sound*, int, unsigned position, int)
    {
        positions.push_back(position);
        // The frame read after a jump to 0 is 1 again, so a new pass can be recognised by its
        // values.
        next = position;
        return OK;
    }
};
} // namespace

// A user stream of known length plays that length whole, reading its buffer
// again as the mix needs it, then ends or, looping, starts again from 0; its
// length is the stream's, not its buffer's.
TEST_F(KitTest, AUserStreamOfKnownLengthPlaysItsWholeLengthThenEndsOrLoops)
{
    const unsigned kFrames = 1000; // two buffers of 400 and a last one of 200
    for (const bool loop : {false, true})
    {
        SCOPED_TRACE(loop ? "looping" : "once");
        // Reset before the sound is made, because createSound already reads the first buffer.
        CountingStream::next = 0;
        CountingStream::reads = 0;
        CountingStream::positions.clear();
        CreateSoundExInfo info{};
        info.cbsize = sizeof info;
        // For a stream this is the length of the whole in bytes, not the size of its buffer.
        info.length = kFrames * 4;
        info.numchannels = 1;
        info.defaultfrequency = kRate;
        info.format = FORMAT_PCMFLOAT;
        info.pcmreadcallback = &CountingStream::Read;
        info.pcmsetposcallback = &CountingStream::SetPosition;
        Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(nullptr, MODE_OPENUSER | MODE_CREATESTREAM | MODE_SOFTWARE, &info, &sound), OK);
        unsigned length = 0;
        ASSERT_EQ(sound->getLength(&length, TIMEUNIT_PCM), OK);
        EXPECT_EQ(length, kFrames);
        ASSERT_EQ(sound->getLength(&length, TIMEUNIT_MS), OK);
        // The division drops the fraction: 1000 frames are 20.83 ms and read as 20.
        EXPECT_EQ(length, kFrames * 1000u / kRate);
        EXPECT_EQ(CountingStream::reads, 1);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, sound, true, &channel), OK);
        // The loop mode is set on the channel while it is paused, so it holds before the first end
        // is reached.
        ASSERT_EQ(channel->setMode(loop ? MODE_LOOP_NORMAL : MODE_LOOP_OFF), OK);
        ASSERT_EQ(channel->setPaused(false), OK);
        std::vector<float> left;
        // That is three whole passes of 1000 frames and 72 frames of a fourth, so the looping case
        // meets the seam three times.
        for (int b = 0; b < 12; ++b) // 3072 frames
        {
            ASSERT_EQ(system->update(), OK);
            const std::vector<float> out = Block();
            for (size_t i = 0; i < out.size(); i += 2)
                left.push_back(out[i]);
        }
        for (unsigned i = 0; i < left.size(); ++i)
        {
            // Frame 1000 is 1 when looping and 0 otherwise. As no played frame has the value 0, a
            // gap at a buffer's edge cannot pass for sound.
            const float expected = !loop && i >= kFrames ? 0.0f : float(i % kFrames + 1);
            ASSERT_EQ(left[i], expected) << i;
        }
        // Three buffers a pass: the first read when made and two more in
        // the first pass; each of the three starts again at 0 (frames 1000,
        // 2000 and 3000) reads one, and the two whole passes two more each.
        if (loop)
        {
            EXPECT_EQ(CountingStream::reads, 1 + 2 + 3 + 2 * 2);
            EXPECT_EQ(CountingStream::positions, (std::vector<unsigned>{0, 0, 0}));
        }
        else
        {
            // One read when the sound was made and two while it played. Nothing is read past the
            // end, and the stream is never asked to go back.
            EXPECT_EQ(CountingStream::reads, 3);
            EXPECT_TRUE(CountingStream::positions.empty());
            bool playing = true;
            system->update();
            // An ended channel may refuse its handle or answer that it does not play. Both are
            // accepted.
            EXPECT_FALSE(channel->isPlaying(&playing) == OK && playing);
        }
        system->update();
        sound->release();
    }
}
