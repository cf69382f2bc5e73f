/*
 * Checks the described audio mixer from end to end: one test builds a game with a full mixer,
 * loads its assets file and inspects the objects and the constant, the other feeds in malformed
 * mixers and expects the build to fail with a fitting message. Both wrap their mixer JSON with
 * Game, so each build also has a scene with an audio source. The numeric expectations follow the
 * order of groups, effects and snapshots in the JSON.
 */
#include "Runtime/Audio/AudioSource/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
class AudioMixerGameDataTest : public GameDataTest
{
protected:
    template <class T> T* FindLoaded()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(T::GetClassIDStatic(), found, true);
        return found.empty() ? nullptr : static_cast<T*>(found.back());
    }
    std::string Game(const std::string& mixer)
    {
        // The source refers to "Mix/Music", so a mixer meant to build has to be named Mix and have
        // a part named Music.
        return R"({"scenes": [{"name": "Sound", "objects": [{"name": "Speaker", "components": [
            {"class": "AudioSource", "fields": {"OutputAudioMixerGroup": {"asset": "Mix/Music"}}}]}]}],
            "assets": [)" +
               mixer + "]}";
    }
};
} // namespace

TEST_F(AudioMixerGameDataTest, ADescribedMixerLoadsWithItsGroupsEffectsSnapshotsAndExposedNames)
{
    std::string error;
    ASSERT_TRUE(BuildDescribedGame(m_Folder, Game(R"({"name": "Mix", "class": "AudioMixer", "enableSuspend": false,
        "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master", "volume": -3},
                   {"name": "Voice", "parent": "Master"}],
        "effects": [{"type": "Receive", "group": "Master"}, {"type": "Send", "group": "Voice", "target": 0, "level": -10}],
        "snapshots": [{"name": "Day"}, {"name": "Night", "volumes": {"Music": -20}}],
        "exposed": [{"name": "MusicVolume", "group": "Music"}, {"name": "VoiceSend", "effect": 1}]})"),
                                   error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/resources.assets").c_str())),
              0);
    // The source's reference is checked by the played game; here the
    // mixer's own objects.
    AudioMixerGroup* music = nullptr;
    // FindLoaded would return only the last of the three groups, so Music is picked out by name.
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(AudioMixerGroup), found, true);
    for (Object* object : found)
        if (std::string(object->GetName()) == "Music")
            music = static_cast<AudioMixerGroup*>(object);
    ASSERT_NE(music, nullptr);
    EXPECT_STREQ(music->GetName(), "Music");
    AudioMixer* mixer = music->GetAudioMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_STREQ(mixer->GetName(), "Mix");
    EXPECT_FALSE(mixer->m_EnableSuspend);
    const audiomixer::AudioMixerConstant* c = mixer->GetConstant();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->groupCount, 3u);
    EXPECT_EQ(c->effectCount, 2u);
    // The Receive is counted here and the Send is not.
    EXPECT_EQ(c->numSideChainBuffers, 1u);
    EXPECT_EQ(c->snapshotCount, 2u);
    // Music is the second group, so the identifier on its object has to lead back to index 1 in
    // the constant.
    EXPECT_EQ(audiomixer::FindMixerGroupByGUID(*c, music->m_GroupID.value), 1);
    EXPECT_EQ(audiomixer::FindExposedParameter(*c, "VoiceSend"), 1);
    const int night = audiomixer::FindMixerSnapshotByName(*c, "Night");
    ASSERT_EQ(night, 1);
    // Music's volume is in slot 2 * 1 = 2. Night overrides it with -20, while Day names no volumes
    // and keeps the group's own -3.
    EXPECT_EQ(c->snapshots[1].values[2], -20.0f);
    EXPECT_EQ(c->snapshots[0].values[2], -3.0f);
    // Three groups fill slots 0 to 5, so the level of the only send is in slot 6.
    EXPECT_EQ(c->snapshots[0].values[6], -10.0f);
    EXPECT_NE(mixer->FindSnapshot("Night"), 0);
}

TEST_F(AudioMixerGameDataTest, MalformedMixerDescriptionsAreRefusedWithTheirPlace)
{
    // Each entry breaks one rule, and message is a fragment of the text expected for it. In the
    // fourth, target 4 is out of range because the list holds a single effect.
    struct Case
    {
        const char* mixer;
        const char* message;
    } cases[] = {
        {R"({"name": "Mix", "class": "AudioMixer", "groups": []})", "at least its master group"},
        {R"({"name": "Mix", "class": "AudioMixer", "groups": [{"name": "Master"}, {"name": "Music", "parent": "Nope"}]})",
         "no earlier group"},
        {R"({"name": "Mix", "class": "AudioMixer", "groups": [{"name": "Master"}],
            "effects": [{"type": "Chorus", "group": "Master"}]})",
         "unknown effect"},
        {R"({"name": "Mix", "class": "AudioMixer", "groups": [{"name": "Master"}],
            "effects": [{"type": "Send", "group": "Master", "target": 4}]})",
         "a send names the index"},
        {R"({"name": "Mix", "class": "AudioMixer", "groups": [{"name": "Master"}],
            "exposed": [{"name": "X", "group": "Nope"}]})",
         "names a group of the mixer"},
    };
    for (const Case& k : cases)
    {
        std::string error;
        EXPECT_FALSE(BuildDescribedGame(m_Folder, Game(k.mixer), error)) << k.mixer;
        EXPECT_NE(error.find(k.message), std::string::npos) << error;
    }
}
