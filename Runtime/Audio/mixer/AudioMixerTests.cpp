/*
 * Checks mixer assets against a running audio manager: routing, exposed parameters, snapshots,
 * damaged data, solo, and the release and return of runtimes. The fixture builds a mixer from a
 * TestMixer description and wakes it once its groups and snapshots are linked. The tests then
 * change the asset and read the outcome from the kit's channel groups, from GetFloat or from the
 * captured log. A changed parameter shows after the next Update, and channel groups can be read
 * once a runtime exists.
 */
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

using namespace audiomixer;

namespace
{
// Mixers of SmallTree (or another description) with their group and
// snapshot objects, under a running audio manager.
class AudioMixerAssetTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        MakeManager();
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
    }
    void TearDown() override
    {
        // Backwards, so groups and snapshots go before the mixer they point to, which MakeMixer
        // produces first. The base TearDown comes after, while cleanup can still reach the
        // manager.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        {
            (*it)->MainThreadCleanup();
            DestroySingleObject(*it);
        }
        AudioManagerTest::TearDown();
    }
    // The object lands in the list that TearDown empties, so a test must not destroy it itself.
    template <class T> T& Produce(const char* name)
    {
        T& object = *static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object.Reset();
        object.SetName(name);
        objects.push_back(&object);
        return object;
    }
    // The stored bytes come first, then one object per group and snapshot in the order of the
    // description, so index i means the same in the constant, in Group and in Snapshot.
    AudioMixer& MakeMixer(const char* name, const TestMixer& m = SmallTree())
    {
        AudioMixer& mixer = Produce<AudioMixer>(name);
        mixer.ReadConstantBytes(m.Bytes());
        for (size_t i = 0; i < m.groups.size(); ++i)
        {
            AudioMixerGroup& group = Produce<AudioMixerGroup>(m.groups[i].name.c_str());
            group.m_AudioMixer = &mixer;
            // The GUID made from i ties this object to group i of the constant;
            // GetGroupChannelGroup is asked with the same GUID.
            group.m_GroupID.value = TestMixer::GroupGUID(i);
            groups[&mixer].push_back(&group);
            // A parent has to stand before its children in the description: a group with parent 1
            // reads entry 1, which must have been pushed already. A negative parent marks a root.
            if (m.groups[i].parent >= 0)
                groups[&mixer][size_t(m.groups[i].parent)]->m_Children.push_back(&group);
        }
        if (!m.groups.empty())
            mixer.m_MasterGroup = groups[&mixer][0];
        for (const TestSnapshot& s : m.snapshots)
        {
            AudioMixerSnapshot& snapshot = Produce<AudioMixerSnapshot>(s.name.c_str());
            snapshot.m_AudioMixer = &mixer;
            mixer.m_Snapshots.push_back(&snapshot);
        }
        mixer.CheckConsistency();
        mixer.AwakeFromLoad(kAwakeDefault);
        return mixer;
    }
    AudioMixerGroup& Group(AudioMixer& mixer, size_t i) { return *groups[&mixer][i]; }
    AudioMixerSnapshot& Snapshot(AudioMixer& mixer, size_t i) { return *mixer.m_Snapshots[i].Get(); }
    // Asks the kit rather than the asset, so a test sees the routing in effect. The runtime must
    // exist, as its first channel group is dereferenced.
    AudioKit::ChannelGroup* ParentOfMaster(AudioMixer& mixer)
    {
        AudioKit::ChannelGroup* parent = nullptr;
        mixer.GetRuntime()->groupChannelGroups[0]->getParentGroup(&parent);
        return parent;
    }

    std::vector<Object*> objects;
    std::map<AudioMixer*, std::vector<AudioMixerGroup*>> groups;
};

TEST_F(AudioMixerAssetTest, CircularRoutingIsRefusedAndTheRoutingStaysAsItWas)
{
    AudioMixer& a = MakeMixer("A");
    AudioMixer& b = MakeMixer("B");
    AudioMixer& c = MakeMixer("C");
    LogCapture log;
    // The shortest loop: A into a group of its own.
    a.SetOutputAudioMixerGroup(&Group(a, 1));
    EXPECT_TRUE(log.Contains("Cannot set Output Mixer for AudioMixer: A, creates curcular routing."));
    EXPECT_EQ(a.GetOutputAudioMixerGroup(), nullptr);
    // A into B, B into C; then C into A closes a loop through two mixers.
    a.SetOutputAudioMixerGroup(&Group(b, 2));
    b.SetOutputAudioMixerGroup(&Group(c, 0));
    ASSERT_TRUE(a.EnsureRuntime() && b.EnsureRuntime());
    EXPECT_EQ(ParentOfMaster(a), b.GetRuntime()->groupChannelGroups[2]);
    EXPECT_EQ(ParentOfMaster(b), c.GetRuntime()->groupChannelGroups[0]);
    log.Clear();
    c.SetOutputAudioMixerGroup(&Group(a, 3));
    EXPECT_TRUE(log.Contains("Cannot set Output Mixer for AudioMixer: C, creates curcular routing."));
    EXPECT_EQ(c.GetOutputAudioMixerGroup(), nullptr);
    EXPECT_EQ(ParentOfMaster(c), manager->GetChannelGroup_FX_UseVolume());
    // The same group again does nothing; null goes to "FX_UseVol".
    log.Clear();
    a.SetOutputAudioMixerGroup(&Group(b, 2));
    EXPECT_EQ(log.Count(), 0u);
    a.SetOutputAudioMixerGroup(nullptr);
    EXPECT_EQ(ParentOfMaster(a), manager->GetChannelGroup_FX_UseVolume());
}

TEST_F(AudioMixerAssetTest, ALoopOfOutputsInLoadedDataEndsTheResumeWalk)
{
    AudioMixer& a = MakeMixer("A");
    AudioMixer& b = MakeMixer("B");
    // As stored: each outputs into the other.
    a.m_OutputGroup = &Group(b, 1);
    // Written past SetOutputAudioMixerGroup, which would refuse this second link.
    b.m_OutputGroup = &Group(a, 1);
    LogCapture log;
    // The walk goes A, B, A and must stop there, with both mixers awake.
    a.ResumeProcessing();
    EXPECT_TRUE(log.Contains("outputs into itself"));
    EXPECT_FALSE(IsMixerSuspended(*a.GetRuntime()));
    EXPECT_FALSE(IsMixerSuspended(*b.GetRuntime()));
}

TEST_F(AudioMixerAssetTest, ExposedParametersSnapshotsAndTheirMessages)
{
    AudioMixer& mixer = MakeMixer("M");
    LogCapture log;
    float value = 1.0f;
    EXPECT_FALSE(mixer.SetFloat("Nope", 1.0f));
    EXPECT_FALSE(mixer.SetFloat("Nope", 1.0f));
    // A repeated failure is logged again, not just the first time: two calls, two lines.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Exposed name does not exist: Nope"));
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);
    // The override takes effect at the next update.
    EXPECT_TRUE(mixer.SetFloat("MusicVolume", -12.0f));
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);
    mixer.Update(0.0f);
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -12.0f);
    // After ClearFloat the slot follows the snapshots again.
    mixer.TransitionToSnapshot(&Snapshot(mixer, 1), 0.0f);
    mixer.Update(0.0f);
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    // Snapshot 1 holds -40 here, yet the override of -12 still wins.
    EXPECT_EQ(value, -12.0f);
    EXPECT_TRUE(mixer.ClearFloat("MusicVolume"));
    mixer.Update(0.0f);
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -40.0f);
    // A snapshot of no stored name: no transition at all from the list,
    // snapshot 0 from the single call.
    AudioMixerSnapshot& stranger = Produce<AudioMixerSnapshot>("Stranger");
    log.Clear();
    mixer.TransitionToSnapshots({&Snapshot(mixer, 0), &stranger}, {1.0f, 1.0f}, 0.0f);
    mixer.Update(0.0f);
    EXPECT_TRUE(log.Contains("Snapshot name does not exist: Stranger"));
    EXPECT_FALSE(mixer.GetRuntime()->blendMode);
    mixer.TransitionToSnapshot(&stranger, 0.0f);
    mixer.Update(0.0f);
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    // Back from -40 to the 0 of snapshot 0, which shows that the fallback took place.
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(mixer.FindSnapshot("Quiet"), Snapshot(mixer, 1).GetInstanceID());
    EXPECT_EQ(mixer.FindSnapshot("quiet"), 0);
    const std::vector<int> music = mixer.FindMatchingGroups("/Music");
    EXPECT_EQ(music, (std::vector<int>{Group(mixer, 1).GetInstanceID(), Group(mixer, 3).GetInstanceID()}));
}

TEST_F(AudioMixerAssetTest, ADamagedStoredConstantLeavesTheMixerUninitialized)
{
    TestMixer m = SmallTree();
    m.groups[2].volume = 1000;
    // Capture starts before MakeMixer, because the damage is reported while the mixer is being
    // built.
    LogCapture log;
    AudioMixer& mixer = MakeMixer("Broken", m);
    EXPECT_TRUE(log.Contains("holds damaged runtime data"));
    EXPECT_EQ(mixer.GetConstant(), nullptr);
    log.Clear();
    mixer.Update(0.016f);
    EXPECT_TRUE(log.Contains("Mixer is not initialized"));
    // The other tests set this name with success, so the refusal comes from the lost constant.
    EXPECT_FALSE(mixer.SetFloat("MusicVolume", 0.0f));
}

TEST_F(AudioMixerAssetTest, DestroyingAMixerKeepsTheConstantsOfMixersRoutedIntoIt)
{
    AudioMixer& a = MakeMixer("A");
    AudioMixer& b = MakeMixer("B");
    a.SetOutputAudioMixerGroup(&Group(b, 1));
    // Makes sure there is a runtime to lose; otherwise the null below would prove nothing.
    ASSERT_NE(a.GetRuntime(), nullptr);
    b.ReleaseRuntimeAndConstant();
    EXPECT_EQ(b.GetConstant(), nullptr);
    // A's master hangs under a channel group of B, so A's runtime goes too, while its constant
    // stays for the rebuild.
    EXPECT_EQ(a.GetRuntime(), nullptr);
    ASSERT_NE(a.GetConstant(), nullptr);
    // It rebuilds, and goes to the device output with an error.
    LogCapture log;
    a.Update(0.0f);
    EXPECT_NE(a.GetRuntime(), nullptr);
    EXPECT_FALSE(log.Contains("Mixer is not initialized"));
}

TEST_F(AudioMixerAssetTest, MutedAndSoloedGroupsHandSourcesTheMuteGroup)
{
    TestMixer m = SmallTree();
    m.groups[1].solo = true; // Music: Master and Effects muted
    AudioMixer& mixer = MakeMixer("S", m);
    ASSERT_TRUE(mixer.EnsureRuntime());
    AudioKit::ChannelGroup* mute = mixer.GetRuntime()->muteGroup;
    EXPECT_EQ(mixer.GetGroupChannelGroup(TestMixer::GroupGUID(0)), mute);
    EXPECT_EQ(mixer.GetGroupChannelGroup(TestMixer::GroupGUID(2)), mute);
    EXPECT_EQ(mixer.GetGroupChannelGroup(TestMixer::GroupGUID(1)), mixer.GetRuntime()->groupChannelGroups[1]);
    // Not soloed by this test, yet left audible by the solo on Music.
    EXPECT_EQ(mixer.GetGroupChannelGroup(TestMixer::GroupGUID(3)), mixer.GetRuntime()->groupChannelGroups[3]);
}

TEST_F(AudioMixerAssetTest, AStopOfTheSoundSystemReleasesRuntimesWhichComeBackOnUse)
{
    AudioMixer& mixer = MakeMixer("R");
    ASSERT_TRUE(mixer.EnsureRuntime());
    manager->StopSoundSystem();
    EXPECT_EQ(mixer.GetRuntime(), nullptr);
    ASSERT_TRUE(manager->StartSoundSystem());
    // Update alone brings the runtime back; the asset is not loaded a second time.
    mixer.Update(0.0f);
    EXPECT_NE(mixer.GetRuntime(), nullptr);
}
} // namespace
