/*
 * Runs a script filter inside a real mix and checks the output, using native invokers and plain
 * arrays instead of managed ones. The fixture owns the behaviour and one filter, and Through()
 * plays a constant signal through that filter's DSP. The invokers leave their call data in shared
 * globals, which the tests compare with the mixed sample. The last test plays nothing and follows
 * the DSP through a restart and a shutdown.
 */
#include "Runtime/Audio/Filters/AudioCustomFilter.h"
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <atomic>

namespace
{
using namespace AudioKit;

// Atomic because the invokers run from the read callback on the mixer thread while the tests read
// the values.
std::atomic<int> gCalls{0};
std::atomic<unsigned> gLastSamples{0};
std::atomic<int> gLastChannels{0};

bool Halve(Behaviour&, float* data, unsigned samples, int channels)
{
    ++gCalls;
    gLastSamples = samples;
    gLastChannels = channels;
    for (unsigned i = 0; i < samples; ++i)
        data[i] *= 0.5f;
    return true;
}

// Fills the block before failing, so a copy-back that ignored the false result would show up as
// 1.0 in the output.
bool Raise(Behaviour&, float* data, unsigned samples, int)
{
    ++gCalls;
    for (unsigned i = 0; i < samples; ++i)
        data[i] = 1.0f; // never delivered: the call "raised"
    return false;
}

class AudioCustomFilterTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        MakeManager();
        gCalls = 0;
        owner =
            static_cast<Behaviour*>(Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        // Each test starts from a pool without arrays; those that need them call
        // CreateNativeArraysForTests.
        DestroyScriptAudioBufferPool();
    }
    void TearDown() override
    {
        AudioCustomFilter::SetInvokerForTests(nullptr);
        // The filter goes before its owner, since it holds a pointer to it.
        delete filter;
        DestroyScriptAudioBufferPool();
        DestroySingleObject(owner);
        AudioManagerTest::TearDown();
    }
    // What a constant 0.8 signal becomes through the filter on a group.
    float Through()
    {
        ChannelGroup* group = nullptr;
        manager->GetFMODSystem()->createChannelGroup("filter", &group);
        manager->GetChannelGroup_FMODMaster()->addGroup(group);
        group->addDSP(filter->GetOrCreateDSP());
        SoundHandle sound = MakeSound(std::vector<float>(8192, 0.8f));
        SoundChannel channel = sound.CreateChannel(true);
        channel->setChannelGroup(group);
        channel->SetPaused(false);
        channel->UpdatePauseState();
        manager->Update();
        const float out = LastBlock()[0];
        channel->Stop();
        // Only the group is released. The filter keeps its DSP, so a later call chains the same
        // unit, with its current bypass state, to a new group.
        group->release();
        return out;
    }

    Behaviour* owner = nullptr;
    AudioCustomFilter* filter = nullptr;
};

TEST_F(AudioCustomFilterTest, AScriptFilterHalvingItsBlockHalvesTheOutputAndSeesTheBlocksExactLength)
{
    GetScriptAudioBufferPool().CreateNativeArraysForTests();
    AudioCustomFilter::SetInvokerForTests(&Halve);
    filter = new AudioCustomFilter(owner);
    DSP* dsp = filter->GetDSP();
    ASSERT_NE(dsp, nullptr);
    bool bypass = false;
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass); // until the behaviour enables it
    // The bypassed run is the baseline: comparing with it, not with 0.8, keeps the mixer's own
    // gain out of the result.
    const float unfiltered = Through();
    EXPECT_EQ(gCalls, 0);
    dsp->setBypass(false);
    const float filtered = Through();
    EXPECT_NEAR(filtered, unfiltered * 0.5f, 1e-6f);
    EXPECT_GT(gCalls, 0);
    unsigned length = 0;
    int count = 0;
    manager->GetFMODSystem()->getDSPBufferSize(&length, &count);
    // The sample count covers all channels: 1024 frames in 2 channels would be 2048.
    EXPECT_EQ(gLastSamples, length * unsigned(gLastChannels));
}

TEST_F(AudioCustomFilterTest, ADisabledOwnerIsSkippedARaisingScriptLeavesTheBlockAndNoArrayPassesThrough)
{
    GetScriptAudioBufferPool().CreateNativeArraysForTests();
    AudioCustomFilter::SetInvokerForTests(&Halve);
    filter = new AudioCustomFilter(owner);
    filter->GetDSP()->setBypass(false);
    // Already halved, because the filter is active here; the pass-through check below therefore
    // expects twice this value.
    const float reference = Through();
    owner->SetEnabled(false);
    gCalls = 0;
    Through();
    EXPECT_EQ(gCalls, 0);
    owner->SetEnabled(true);

    AudioCustomFilter::SetInvokerForTests(&Raise);
    const float raised = Through();
    EXPECT_GT(gCalls, 0);
    EXPECT_NE(raised, 1.0f);

    // A pool without arrays (no managed domain): the input passes unchanged.
    DestroyScriptAudioBufferPool();
    AudioCustomFilter::SetInvokerForTests(&Halve);
    gCalls = 0;
    EXPECT_NEAR(Through(), reference * 2.0f, 1e-6f);
    EXPECT_EQ(gCalls, 0);
}
TEST_F(AudioCustomFilterTest, ARestartKeepsAFiltersBypassAndClosingTheSystemReleasesItsDSP)
{
    filter = new AudioCustomFilter(owner);
    filter->GetDSP()->setBypass(false);
    // With one active and one bypassed filter, a restart that gave both the same state would fail
    // one of the checks.
    AudioCustomFilter* second = new AudioCustomFilter(owner); // stays bypassed
    manager->RestartSoundSystem();
    bool bypass = true;
    ASSERT_NE(filter->GetDSP(), nullptr);
    filter->GetDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    second->GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    SetManagerInContext(ManagerContext::kAudioManager, nullptr);
    manager->MainThreadCleanup();
    DestroySingleObject(manager);
    manager = nullptr;
    EXPECT_EQ(filter->GetDSP(), nullptr);
    EXPECT_EQ(second->GetDSP(), nullptr);
    // TearDown deletes only the fixture's filter, so this one is deleted here.
    delete second;
}
} // namespace
