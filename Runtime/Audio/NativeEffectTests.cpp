/*
 * Exercises the effect host through a working audio manager, partly with plug-in libraries loaded
 * from disk and partly with definitions written in the tests. The fixture's list plays the part of
 * the registered effects, and whatever a test leaves in it is released at the end. Each manager
 * update mixes one block, which the tests use to step the clock and to observe what an effect did.
 */
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/NativeEffect.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>

namespace
{
using namespace AudioKit;

class NativeEffectTest : public AudioManagerTest
{
protected:
    // Entries go before the plug-ins and the manager: releasing a unit runs the plug-in's release
    // callback and needs the kit.
    void TearDown() override
    {
        for (NativeEffect* effect : list)
        {
            effect->Release();
            DestroyNativeEffect(effect);
        }
        list.clear();
        ReleaseNativePlugins();
        AudioManagerTest::TearDown();
    }
    // Reads each definition unchecked, which holds because the lists here contain only entries
    // made from definitions.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (NativeEffect* effect : list)
            names.push_back(effect->GetDefinition()->name);
        return names;
    }
    NativeEffect* Find(const char* name) const
    {
        for (NativeEffect* effect : list)
            if (std::string(effect->GetDefinition()->name) == name)
                return effect;
        return nullptr;
    }
    // What a constant 0.25 signal becomes through the effect on a group.
    float Through(DSP* dsp)
    {
        ChannelGroup* group = nullptr;
        manager->GetFMODSystem()->createChannelGroup("effect", &group);
        manager->GetChannelGroup_FMODMaster()->addGroup(group);
        group->addDSP(dsp);
        // Longer than the single block mixed below, so the signal cannot run out within it.
        SoundHandle sound = MakeSound(std::vector<float>(4096, 0.25f));
        SoundChannel channel = sound.CreateChannel(true);
        // Set while the channel is still paused, so its first block already passes through the
        // group and the effect.
        channel->setChannelGroup(group);
        channel->SetPaused(false);
        channel->UpdatePauseState();
        manager->Update();
        const float out = LastBlock()[0];
        channel->Stop();
        // The unit itself is not released here, so a test can send it through again with another
        // parameter.
        group->release();
        return out;
    }

    std::vector<NativeEffect*> list;
};

TEST_F(NativeEffectTest, TeamPluginsRegisterOnceByNameAndTheirEffectsRunThroughTheHost)
{
    MakeManager();
    // Both libraries are added before the one refresh, so their order here decides which of two
    // equal names is registered.
    for (const char* path : {QUELT_TEAM_EFFECTS_1, QUELT_TEAM_EFFECTS_2})
    {
        HMODULE module = LoadNativeLibrary(path);
        ASSERT_NE(module, nullptr) << path;
        AddNativePlugin(module);
    }
    LogCapture log;
    RefreshNativeEffects(list, GetLoadedPluginEffectSource());
    // The first "Gain" wins; the damaged definitions are refused with a
    // message, without reading past them.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Gain", "Failing", "Echo"}));
    // The claimed 64 bytes end right after the name field, so the message can still print the
    // name.
    EXPECT_TRUE(log.Contains("Audio effect \"Short\" is not loaded: its definition has 64 bytes"));
    EXPECT_TRUE(log.Contains("Audio effect \"Many\" is not loaded: it declares 1000000 parameters"));

    NativeEffect* gain = Find("Gain");
    ASSERT_NE(gain, nullptr);
    DSP* dsp = gain->CreateInstance(*manager->GetFMODSystem(), nullptr, nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);
    int parameters = 0;
    dsp->getNumParameters(&parameters);
    EXPECT_EQ(parameters, 1);
    // The default gain of 0.5 turns 0.25 into 0.125; with 1.5 set below, it becomes 0.375.
    EXPECT_FLOAT_EQ(Through(dsp), 0.125f);
    EXPECT_EQ(dsp->setParameter(0, 1.5f), 0);
    EXPECT_FLOAT_EQ(Through(dsp), 0.375f);
    // The host reports a plug-in's refusal as ERR_UNSUPPORTED, so this different error comes from
    // the kit, which was given the parameter's range.
    EXPECT_EQ(dsp->setParameter(0, 3.0f), ERR_INVALID_PARAM);
    dsp->setParameter(0, 0.5f);
    // A failing create gives the creator no unit.
    EXPECT_EQ(Find("Failing")->CreateInstance(*manager->GetFMODSystem(), nullptr, nullptr, nullptr), nullptr);
    // A second refresh keeps the list; the unit goes with its entry's release.
    RefreshNativeEffects(list, GetLoadedPluginEffectSource());
    // Equal names only mark the entries as seen, so the gain pointer taken earlier is still valid
    // below.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Gain", "Failing", "Echo"}));
    // Counted after the refresh, so that the drop by one can only come from the gain unit, which
    // Release ends along with the entry's hold on it.
    const int live = GetLiveObjectCountForTests();
    gain->Release();
    EXPECT_EQ(GetLiveObjectCountForTests(), live - 1);
    // Taken out of the list before it is freed, or TearDown would release it a second time.
    list.erase(std::find(list.begin(), list.end(), gain));
    DestroyNativeEffect(gain);
}

TEST_F(NativeEffectTest, EntriesNoLongerOfferedAreReleasedAndTheSpatializersCollected)
{
    MakeManager();
    NativeEffectDefinition spatial{};
    spatial.structSize = sizeof spatial;
    spatial.flags = NativeEffectDefinition::kSpatializer;
    std::strcpy(spatial.name, "Spatial");
    // Static because the source holds plain function pointers: a lambda converts to one only if it
    // captures nothing.
    static NativeEffectDefinition* offered[1];
    static int offeredCount;
    offered[0] = &spatial;
    offeredCount = 1;
    const NativeEffectSource source{[] { return 1; },
                                    [](int, void* out)
                                    {
                                        *static_cast<NativeEffectDefinition***>(out) = offered;
                                        return offeredCount;
                                    }};
    RefreshNativeEffects(list, source);
    ASSERT_EQ(list.size(), 1u);
    std::vector<NativeEffect*> spatializers;
    CollectSpatializerEffects(list, spatializers);
    EXPECT_EQ(spatializers, list);
    void* data = nullptr;
    DSP* dsp = list[0]->CreateInstance(*manager->GetFMODSystem(), nullptr, nullptr, &data);
    ASSERT_NE(dsp, nullptr);
    ASSERT_NE(data, nullptr);
    const float* matrices = static_cast<const float*>(data);
    // Elements 0, 5, 10 and 15 of each matrix are its diagonal, so this expects two identities.
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(matrices[m * 16 + i], i % 5 == 0 ? 1.0f : 0.0f);
    // The plug-in is still there but offers nothing, so the entry stays unseen and is released
    // with its live unit. That frees the matrices too: data must not be read after the refresh.
    offeredCount = 0;
    RefreshNativeEffects(list, source);
    EXPECT_TRUE(list.empty());
}

TEST_F(NativeEffectTest, ASideChainTargetsBufferIsEmptiedAfterEachBlockOrBeforeWhenTheClockSkipped)
{
    MakeManager();
    // Static so that the process callback, a lambda without captures, can write it.
    static float seen;
    NativeEffectDefinition target{};
    target.structSize = sizeof target;
    target.flags = NativeEffectDefinition::kSideChainTarget;
    std::strcpy(target.name, "Target");
    target.process = [](NativeEffectState* state, float* in, float* out, unsigned length, int channels, int)
    {
        seen = state->sideChainBuffer[0];
        std::memcpy(out, in, length * channels * sizeof(float));
        return 0;
    };
    // The entry works on its own copy of the definition, which matters because target is gone by
    // the time TearDown releases it.
    NativeEffect* effect = CreateNativeEffect(target, true);
    ASSERT_NE(effect, nullptr);
    list.push_back(effect);
    // Room for 1024 frames of two channels; the host clears length times inChannels floats, so a
    // smaller buffer would be overrun.
    std::vector<float> sideChain(2 * 1024, 0.0f);
    DSP* dsp = effect->CreateInstance(*manager->GetFMODSystem(), nullptr, sideChain.data(), nullptr);
    ASSERT_NE(dsp, nullptr);
    manager->GetChannelGroup_FMODMaster()->addDSP(dsp);
    // Block after block: read, then emptied.
    sideChain.assign(sideChain.size(), 0.75f);
    manager->Update();
    EXPECT_EQ(seen, 0.75f);
    EXPECT_EQ(sideChain[0], 0.0f);
    sideChain.assign(sideChain.size(), 0.5f);
    manager->Update();
    EXPECT_EQ(seen, 0.5f);
    // A block without the target: the clock skipped, so the buffer is
    // emptied before it is read.
    dsp->setBypass(true);
    manager->Update();
    dsp->setBypass(false);
    sideChain.assign(sideChain.size(), 0.75f);
    // Two blocks have passed since the target last ran, so the ticks differ by 2048 while the
    // block length is 1024.
    manager->Update();
    EXPECT_EQ(seen, 0.0f);
    EXPECT_EQ(sideChain[0], 0.0f);
}

TEST_F(NativeEffectTest, TheMasterDSPAdvancesTheHostTickByEachBlock)
{
    MakeManager();
    // The host state belongs to the process and other tests may have advanced it, so only the
    // difference is checked.
    const uint64_t before = GetAudioHostState().dspTick;
    for (int i = 0; i < 3; ++i)
        manager->Update();
    // Three updates of one 1024-frame block each add 3072.
    EXPECT_EQ(GetAudioHostState().dspTick, before + 3 * 1024);
}
} // namespace
