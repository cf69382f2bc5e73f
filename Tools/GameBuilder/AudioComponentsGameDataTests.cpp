/*
 * Builds a small game from a JSON description, loads its level file and checks that the audio
 * components in it carry the described field values. The steps depend on each other: the build
 * writes into m_Folder, the load brings the level's objects into memory, and the lookups then find
 * each component by its class. Values are read back from the loaded objects through getters or
 * public members.
 */
#include "Runtime/Audio/AudioListener/AudioListener.h"
#include "Runtime/Audio/AudioSource/AudioSource.h"
#include "Runtime/Audio/Filters/AudioReverb.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
class AudioComponentsGameDataTest : public GameDataTest
{
protected:
    template <class T> T* FindLoaded()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(T::GetClassIDStatic(), found, true);
        // Only the last object found is returned, so the result is unambiguous only while one
        // object of the class is loaded; the description below has one component of each class.
        // Null means none was found.
        return found.empty() ? nullptr : static_cast<T*>(found.back());
    }
};
} // namespace

TEST_F(AudioComponentsGameDataTest, DescribedSourcesListenersFiltersAndZonesLoadWithTheirFields)
{
    std::string error;
    ASSERT_TRUE(BuildDescribedGame(m_Folder, R"({"scenes": [{"name": "Sound", "objects": [
        {"name": "Ear", "components": [{"class": "AudioListener"},
            {"class": "AudioReverbFilter", "fields": {"m_ReverbPreset": 23, "m_DryLevel": -200}},
            {"class": "AudioChorusFilter", "fields": {"m_Rate": 2.5}}]},
        {"name": "Speaker", "components": [
            {"class": "AudioSource", "fields": {"m_Volume": 0.5, "MaxDistance": 40, "rolloffMode": 1,
                                                "m_PlayOnAwake": false, "Loop": true}},
            {"class": "AudioEchoFilter", "fields": {"m_Delay": 250, "m_WetMix": 0.75}},
            {"class": "AudioHighPassFilter", "fields": {"m_CutoffFrequency": 700}},
            {"class": "AudioDistortionFilter", "fields": {"m_DistortionLevel": 0.25}},
            {"class": "AudioLowPassFilter", "fields": {"m_LowpassResonanceQ": 3}}]},
        {"name": "Hall", "components": [{"class": "AudioReverbZone",
            "fields": {"m_MinDistance": 3, "m_MaxDistance": 9, "m_ReverbPreset": 5}}]}]}]})",
                                   error))
        << error;
    // The load has to return 0 before any lookup, as the lookups search the objects in memory and
    // not the file.
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    AudioSource* source = FindLoaded<AudioSource>();
    ASSERT_NE(source, nullptr);
    // Exact float comparison works because 0.5, 40 and the other numbers in the description have
    // exact binary forms.
    EXPECT_EQ(source->GetVolume(), 0.5f);
    EXPECT_EQ(source->GetMaxDistance(), 40.0f);
    EXPECT_EQ(source->GetRolloffMode(), 1);
    EXPECT_TRUE(source->GetLoop());
    EXPECT_FALSE(source->GetPlayOnAwake());
    EXPECT_NE(FindLoaded<AudioListener>(), nullptr);
    AudioReverbFilter* reverb = FindLoaded<AudioReverbFilter>();
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->m_ReverbPreset, 23);
    EXPECT_EQ(reverb->m_DryLevel, -200.0f);
    EXPECT_EQ(FindLoaded<AudioChorusFilter>()->m_Rate, 2.5f);
    EXPECT_EQ(FindLoaded<AudioEchoFilter>()->m_Delay, 250u);
    EXPECT_EQ(FindLoaded<AudioEchoFilter>()->m_WetMix, 0.75f);
    EXPECT_EQ(FindLoaded<AudioHighPassFilter>()->m_CutoffFrequency, 700.0f);
    EXPECT_EQ(FindLoaded<AudioDistortionFilter>()->m_DistortionLevel, 0.25f);
    EXPECT_EQ(FindLoaded<AudioLowPassFilter>()->GetLowpassResonanceQ(), 3.0f);
    AudioReverbZone* zone = FindLoaded<AudioReverbZone>();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->m_MinDistance, 3.0f);
    EXPECT_EQ(zone->m_MaxDistance, 9.0f);
    EXPECT_EQ(zone->m_ReverbPreset, 5);
}
