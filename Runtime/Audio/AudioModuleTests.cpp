#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
TEST(AudioModule, TheModuleRegistersTheAudioManagerAsAGlobalManager)
{
    EnsureObjectModelForTests();
    const Object::RTTI* rtti = Object::ClassIDToRTTI(11);
    ASSERT_NE(rtti, nullptr);
    EXPECT_STREQ(rtti->className, "AudioManager");
    ASSERT_NE(rtti->base, nullptr);
    EXPECT_STREQ(rtti->base->className, "GlobalGameManager");
}

TEST(AudioModule, TheScriptCallsAreTheAudioSettingsRows)
{
    std::vector<std::string> names;
    for (const AudioInternalCallRow* row = GetAudioInternalCalls(); row->name != nullptr; ++row)
    {
        names.push_back(row->name);
        EXPECT_NE(row->function, nullptr);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "QueltEngine.AudioSettings::get_driverCapabilities",
                         "QueltEngine.AudioSettings::get_speakerMode",
                         "QueltEngine.AudioSettings::set_speakerMode",
                         "QueltEngine.AudioSettings::get_dspTime",
                         "QueltEngine.AudioSettings::get_outputSampleRate",
                         "QueltEngine.AudioSettings::set_outputSampleRate",
                         "QueltEngine.AudioSettings::SetDSPBufferSize",
                         "QueltEngine.AudioSettings::GetDSPBufferSize",
                         "QueltEngine.AudioSettings::INTERNAL_CALL_GetConfiguration",
                         "QueltEngine.AudioSettings::INTERNAL_CALL_Reset",
                     }));
}

TEST_F(AudioManagerTest, TheInterfaceLivesFromSetUpToCleanUpAndDrivesTheManager)
{
    IAudio* before = GetIAudio();
    SetIAudio(nullptr);
    // Without the interface the pause reaches nobody.
    ApplyPauseToAudio(1);
    CreateIAudio();
    IAudio* audio = GetIAudio();
    ASSERT_NE(audio, nullptr);
    AudioManager& m = MakeManager();
    audio->Update();
    audio->Update();
    EXPECT_EQ(m.GetDSPClock(), 2u * 1024u);
    // The player's pause and resume reach the manager through the interface.
    ApplyPauseToAudio(2);
    EXPECT_TRUE(m.IsAudioPaused(true));
    ApplyPauseToAudio(0);
    EXPECT_FALSE(m.IsAudioPaused(true));
    audio->SetListenerPause(true);
    EXPECT_TRUE(m.GetListenerPause());
    audio->FixedUpdate();
    audio->SetFilterBypass(m.GetMasterDSP(), true);
    bool bypass = false;
    m.GetMasterDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    DestroyIAudio();
    EXPECT_EQ(GetIAudio(), nullptr);
    SetIAudio(before);
}
} // namespace
