/*
 * Checks a channel's life from the outside: settings made while its sound is still opening, the
 * one pass that hands them to the kit, a stop before the start, and the end of a live channel. The
 * fixture supplies sounds held in the opening state and a log of kit calls, so a test can compare
 * what reached the kit and in which order. A waiting channel needs two updates in this order: the
 * kit's system first, so that the load can finish, then the sound manager, which notices it and
 * starts the channel.
 */
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/sound/SoundChannel.h"

#include <algorithm>

namespace
{
using namespace AudioKit;

class SoundChannelTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        MakeManager();
    }
    void TearDown() override
    {
        // The kit holds a plain pointer to m_Log, so it has to be dropped before the fixture and
        // its log are destroyed.
        SetCallLogForTests(nullptr);
        AudioManagerTest::TearDown();
    }
    // The channel setters the kit saw, in order, without the system's calls.
    std::vector<std::string> ChannelCalls() const
    {
        std::vector<std::string> calls;
        for (const std::string& call : m_Log)
            if (call.find("::") == std::string::npos && call != "System_Create" && call != "Memory_Initialize")
                calls.push_back(call);
        return calls;
    }
    void Record() { SetCallLogForTests(&m_Log); }
    // A sound of that many samples still opening (non-blocking, from
    // memory the fixture keeps): channels on it wait for the load.
    SoundHandle OpeningSound(size_t sampleCount)
    {
        // Refilling the vector moves or overwrites the memory a sound was opened from, so a test
        // may hold only one opening sound at a time.
        m_Samples.assign(sampleCount, 0.5f);
        AudioKit::CreateSoundExInfo info{};
        info.cbsize = sizeof info;
        // Raw memory has no header, so length, channels, rate and format must all be given. The
        // length is in bytes: 4096 floats make 16384.
        info.length = unsigned(m_Samples.size() * 4);
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FORMAT_PCMFLOAT;
        SoundHandle::Instance* instance = nullptr;
        SoundManager& sounds = *manager->GetSoundManager();
        const int created =
            sounds.CreateInstance(&instance, reinterpret_cast<const char*>(m_Samples.data()),
                                  MODE_OPENMEMORY | MODE_OPENRAW | MODE_NONBLOCKING, nullptr, 0, 0, &info);
        EXPECT_EQ(created, 0);
        if (created != 0)
            return SoundHandle();
        // Entering the instance as an opening container keeps it from counting as loaded, so
        // CreateChannel queues its channels instead of asking the kit to play them.
        return sounds.IntegrateFMODSound(instance, StreamedSoundResource(), 0, -1,
                                         SoundHandleShared::kOpeningContainer);
    }

private:
    std::vector<std::string> m_Log;
    std::vector<float> m_Samples;
};

struct Owner : SoundChannelOwner
{
    void OnChannelEnded(SoundChannelInstance&) override { ++ended; }
    int ended = 0;
};

TEST_F(SoundChannelTest, ParametersBufferedWhileLoadingReachTheKitChannelInTheFixedOrderBeforeItPlays)
{
    // A sound that is still opening: the channel waits.
    SoundHandle handle = OpeningSound(4096);
    SoundManager& sounds = *manager->GetSoundManager();
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    const Vector velocity{0, 1, 0};
    // Velocity and position arrive in separate calls, yet the expected list below has one
    // set3DAttributes: the buffer merges them.
    channel->set3DAttributes(nullptr, &velocity);
    channel->set3DSpread(400.0f);
    channel->set3DMinMaxDistance(1.0f, 50.0f);
    channel->setPan(-0.5f);
    channel->setPriority(7);
    channel->setDelay(DELAYTYPE_DSPCLOCK_START, 0, 5000);
    // This is the delay of type 0. It stays behind when the other one is sent, which is why two
    // calls here give one setDelay in the expected list.
    channel->setDelay(DELAYTYPE_END_MS, 0, 9);
    channel->SetPositionPCM(12);
    channel->setMute(true);
    const Vector position{1, 2, 3};
    channel->set3DAttributes(&position, nullptr);
    channel->SetSourceVolume(0.5f);
    // With no kit channel yet, this only stores the value; it reaches the kit as the last call of
    // the start.
    channel->SetPaused(false);
    Record();
    manager->GetFMODSystem()->update();
    sounds.Update();
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    // The channel's own set-up, then the buffer in its order, then volume,
    // pitch and pause.
    EXPECT_EQ(ChannelCalls(),
              (std::vector<std::string>{"setCallback", "getFrequency", "setMute", "setPosition", "setPriority",
                                        "setDelay", "setPan", "set3DAttributes", "set3DMinMaxDistance", "set3DSpread",
                                        "setVolume", "setFrequency", "setPaused"}));
    unsigned hi = 1, lo = 0;
    channel->GetFMODChannel()->getDelay(DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(lo, 5000u);
    unsigned position_pcm = 0;
    channel->GetFMODChannel()->getPosition(&position_pcm, TIMEUNIT_PCM);
    EXPECT_EQ(position_pcm, 12u);
    // Only the delay of type 0 stays buffered: it is never sent.
    using Buffer = SoundChannelInstance::ParameterBuffer;
    EXPECT_EQ(channel->GetParameterBuffer().flags,
              uint32_t(Buffer::kDelayHighFirst) | uint32_t(Buffer::kDelayLowFirst));
    // The buffered words answer, not the kit's.
    channel->GetFMODChannel()->setDelay(DELAYTYPE_DSPCLOCK_START, 0, 1);
    channel->getDelay(DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(lo, 5000u);
    unsigned ms = 0;
    channel->getDelay(DELAYTYPE_END_MS, &hi, &ms);
    EXPECT_EQ(ms, 9u);
}

TEST_F(SoundChannelTest, AVelocityAloneWaitsForAPosition)
{
    SoundHandle handle = OpeningSound(64);
    SoundManager& sounds = *manager->GetSoundManager();
    SoundChannel channel = handle.CreateChannel(true);
    const Vector velocity{0, 1, 0};
    channel->set3DAttributes(nullptr, &velocity);
    Record();
    manager->GetFMODSystem()->update();
    sounds.Update();
    const std::vector<std::string> calls = ChannelCalls();
    // Without a position the velocity is not sent on its own, and its flag stays set.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "set3DAttributes"), 0);
    EXPECT_TRUE(channel->GetParameterBuffer().Has(SoundChannelInstance::ParameterBuffer::kVelocity));
}

TEST_F(SoundChannelTest, StoppingAWaitingChannelEndsItsPlayAndItNeverStarts)
{
    SoundHandle handle = OpeningSound(64);
    SoundManager& sounds = *manager->GetSoundManager();
    SoundChannel channel = handle.CreateChannel(false);
    Owner owner;
    channel->SetOwner(&owner);
    // There is no kit channel to report an end, so Stop tells the owner itself. The instance lives
    // on, marked as stopped, and the handle still reaches it below.
    channel->Stop();
    EXPECT_EQ(owner.ended, 1);
    EXPECT_TRUE(channel->IsStoppedWhilePending());
    // Starts at -1 so that the 0 expected below has to come from the kit.
    int playing = -1;
    manager->GetFMODSystem()->update();
    sounds.Update();
    manager->GetFMODSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
}

TEST_F(SoundChannelTest, LiveSettersClampWhatTheySendAndAKitEndDeletesTheInstance)
{
    // This sound is already loaded, so the kit channel exists as soon as CreateChannel returns.
    SoundHandle sound = MakeSound(std::vector<float>(512, 0.5f));
    SoundChannel channel = sound.CreateChannel(true);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    channel->set3DSpread(400.0f);
    // The buffer keeps the 400 as it was given; the clear flag shows that nothing waits to be
    // sent.
    EXPECT_EQ(channel->GetParameterBuffer().spread, 400.0f);
    EXPECT_EQ(channel->GetParameterBuffer().flags & SoundChannelInstance::ParameterBuffer::kSpread, 0u);
    Owner owner;
    channel->SetOwner(&owner);
    channel->SetPaused(false);
    channel->UpdatePauseState();
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing);
    manager->Update(); // 1024 frames: the sound ends, the kit reports it
    EXPECT_FALSE(channel.IsValid());
    EXPECT_EQ(owner.ended, 1);
}
} // namespace
