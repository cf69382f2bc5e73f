/*
 * Checks the audio module's registration steps against a prepared object model and manager. The
 * first three tests only read tables: the class entry of the audio manager, the order of the first
 * script calls, and the six call tables compared with the checked-in name list. The last test is
 * the one that changes shared state, since it replaces the process-wide audio interface and puts
 * the former one back at its end.
 */
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Tests/Support/NameListRows.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
TEST(AudioModule, TheModuleRegistersTheAudioManagerAsAGlobalManager)
{
    // The class registry has to be filled before the lookup by class ID below.
    EnsureObjectModelForTests();
    const Object::RTTI* rtti = Object::ClassIDToRTTI(11);
    ASSERT_NE(rtti, nullptr);
    EXPECT_STREQ(rtti->className, "AudioManager");
    ASSERT_NE(rtti->base, nullptr);
    EXPECT_STREQ(rtti->base->className, "GlobalGameManager");
}

// Splits the "Audio" table after its 25th row. The first 25 names must match exactly and in order,
// while the component rows behind them are checked by their first name and by a sample of calls
// found anywhere.
TEST(AudioModule, TheScriptCallsStartWithTheAudioSettingsAndAudioClipRowsThenTheComponents)
{
    std::vector<std::string> names;
    for (const AudioInternalCallRow* row = GetAudioInternalCalls(); row->name != nullptr; ++row)
    {
        names.push_back(row->name);
        EXPECT_NE(row->function, nullptr);
    }
    // More than 25 rows are needed here, or the component list would be empty and front() below
    // would have nothing to read.
    ASSERT_GT(names.size(), 25u);
    const std::vector<std::string> components(names.begin() + 25, names.end());
    names.resize(25);
    EXPECT_EQ(components.front(), "QueltEngine.AudioListener::get_volume");
    for (const char* call :
         {"QueltEngine.AudioSource::Play", "QueltEngine.AudioSource::PlayScheduled", "QueltEngine.AudioSource::Stop",
          "QueltEngine.AudioSource::get_isPlaying", "QueltEngine.AudioSource::get_time",
          "QueltEngine.AudioSource::set_volume", "QueltEngine.AudioSource::set_pitch",
          "QueltEngine.AudioSource::set_spatialBlend", "QueltEngine.AudioLowPassFilter::set_cutoffFrequency",
          "QueltEngine.AudioListener::set_volume"})
        EXPECT_NE(std::find(components.begin(), components.end(), call), components.end()) << call;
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
                         "QueltEngine.AudioClip::Construct_Internal",
                         "QueltEngine.AudioClip::Init_Internal",
                         "QueltEngine.AudioClip::get_length",
                         "QueltEngine.AudioClip::get_samples",
                         "QueltEngine.AudioClip::get_channels",
                         "QueltEngine.AudioClip::get_frequency",
                         "QueltEngine.AudioClip::get_isReadyToPlay",
                         "QueltEngine.AudioClip::get_loadType",
                         "QueltEngine.AudioClip::get_loadState",
                         "QueltEngine.AudioClip::LoadAudioData",
                         "QueltEngine.AudioClip::UnloadAudioData",
                         "QueltEngine.AudioClip::get_preloadAudioData",
                         "QueltEngine.AudioClip::get_loadInBackground",
                         "QueltEngine.AudioClip::GetData",
                         "QueltEngine.AudioClip::SetData",
                     }));
}

// Walks the six tables up to their null rows and compares them as one list with the name list. The
// counts per table add up to the total: 213 + 8 + 2 + 1 + 9 + 20 = 253.
TEST(AudioModule, TheSixTablesRegisterEveryNameOfTheNameListOnce)
{
    // The module's rows of the checked-in name list.
    std::vector<std::string> expected = NameListRowsOfModule("Audio");
    ASSERT_FALSE(expected.empty());
    size_t count = 0;
    const AudioInternalCallTable* tables = GetAudioInternalCallTables(count);
    ASSERT_EQ(count, 6u);
    std::vector<std::string> names;
    std::map<std::string, size_t> perTable;
    for (size_t t = 0; t < count; ++t)
        for (const AudioInternalCallRow* row = tables[t].rows; row->name != nullptr; ++row)
        {
            names.push_back(row->name);
            ++perTable[tables[t].name];
            EXPECT_NE(row->function, nullptr) << row->name;
        }
    EXPECT_EQ(
        perTable,
        (std::map<std::string, size_t>{
            {"Audio", 213}, {"Mixer", 8}, {"Mixer snapshot", 2}, {"Mixer group", 1}, {"Movie", 9}, {"Webcam", 20}}));
    // A set drops repeated names, so a size below that of the vector means that some name occurs
    // twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name registered twice";
    // Both lists are sorted because the comparison is about which names exist, not about the order
    // of the tables.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 253u);
}

// Starts without an interface, creates one, drives a manager through it and destroys it again.
TEST_F(AudioManagerTest, TheInterfaceLivesFromSetUpToCleanUpAndDrivesTheManager)
{
    // Kept so that the last line can restore it for the tests that follow in the same process.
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
    // Two updates must move the clock by two steps of 1024 ticks, which shows that Update()
    // reaches the manager just made.
    EXPECT_EQ(m.GetDSPClock(), 2u * 1024u);
    // The player's pause and resume reach the manager through the interface.
    ApplyPauseToAudio(2);
    // The argument true asks for the pause as seen by a source that ignores the listener's pause,
    // so this checks the player's pause alone.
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
