/*
 * Runs the manager's microphone calls against simulated record drivers, each producing a sine of
 * known frequency, with kit failures injected by call name. Each test sets its drivers before
 * making the manager, then lists, records and reads back through the public calls. The fixture
 * tracks the clips started through its helper and puts the drivers and the granted rights back
 * afterwards, since both are global and would leak into later tests. Simulated time advances with
 * the manager's Update, so positions can be checked exactly.
 */
#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Player/UserAuthorization.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>

namespace
{
AudioKit::RecordDriverForTests Driver(const char* name, unsigned caps = AudioKit::CAPS_OUTPUT_FORMAT_PCM16,
                                      float sine = 440.0f)
{
    AudioKit::RecordDriverForTests d;
    d.name = name;
    d.caps = caps;
    d.sineFrequency = sine;
    return d;
}

// Start goes by device name, so it exercises the name lookup along with the recording, and it
// remembers each clip for TearDown.
class MicrophoneTest : public AudioManagerTest
{
protected:
    // Clips go first, while the manager that made their sounds still exists; the base TearDown and
    // the driver reset follow. Looking them up by ID skips a clip that is already gone.
    void TearDown() override
    {
        for (int id : m_Clips)
            if (Object* clip = Object::IDToPointer(id))
                DestroySingleObject(clip);
        AudioManagerTest::TearDown();
        AudioKit::ClearRecordDriversForTests();
        GetUserAuthorization().SetGrantedModesForTests(m_Rights);
    }
    AudioClip* Start(const std::string& device, bool loop, int seconds, int frequency)
    {
        const int id = manager->StartRecording(manager->GetRecordDeviceIndex(device), loop, seconds, frequency);
        if (id != 0)
            m_Clips.push_back(id);
        // A failed start has ID 0, which the tests expect to come back as a null clip.
        return static_cast<AudioClip*>(Object::IDToPointer(id));
    }

    std::vector<int> m_Clips;
    // Read when the fixture is constructed, before a test body can change the grant, so TearDown
    // restores the true starting value.
    uint32_t m_Rights = GetUserAuthorization().GetGrantedModes();
};

TEST_F(MicrophoneTest, RepeatedDriverNamesGetCountersAndNameTheirOwnDriver)
{
    AudioKit::SetRecordDriversForTests(
        {Driver("Cam Mic"), Driver("Line"), Driver("Cam Mic"), Driver("Cam Mic"), Driver("Line"), Driver("Line 1")});
    AudioManager& m = MakeManager();
    // "Line 1" is taken by the second "Line" before the driver so named.
    EXPECT_EQ(m.GetRecordDevices(),
              (std::vector<std::string>{"Cam Mic", "Line", "Cam Mic 1", "Cam Mic 2", "Line 1", "Line 1 1"}));
    struct Case
    {
        const char* name;
        int index;
    } cases[] = {{"Cam Mic", 0},  {"Cam Mic 1", 2}, {"Cam Mic 2", 3}, {"Line 1", 4},
                 {"Line 1 1", 5}, {"Nobody", 0},    {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(m.GetRecordDeviceIndex(c.name), c.index) << c.name;
}

TEST_F(MicrophoneTest, WithoutTheMicrophoneRightNothingIsListedOrRecordedAndNothingIsSaid)
{
    AudioKit::SetRecordDriversForTests({Driver("Mic")});
    AudioManager& m = MakeManager();
    // The web cam right alone is not the microphone's.
    GetUserAuthorization().SetGrantedModesForTests(1);
    // Covers both the listing and the refused start, so neither may log.
    LogCapture log;
    EXPECT_TRUE(m.GetRecordDevices().empty());
    EXPECT_EQ(Start("Mic", false, 1, 8000), nullptr);
    EXPECT_EQ(log.Count(), 0u);
    // The same manager now lists the driver: the right is not cached.
    GetUserAuthorization().SetGrantedModesForTests(2);
    EXPECT_EQ(m.GetRecordDevices(), std::vector<std::string>{"Mic"});
    EXPECT_NE(Start("Mic", false, 1, 8000), nullptr);
}

// The first case has both arguments bad and expects the length message, which fixes the order of
// the checks.
TEST_F(MicrophoneTest, BadLengthsFrequenciesAndKitFailuresLogTheirMessageAndLeaveNoClip)
{
    AudioKit::SetRecordDriversForTests({Driver("Mic")});
    AudioManager& m = MakeManager();
    struct Case
    {
        int seconds, frequency;
        const char* fault;
        const char* message;
    } cases[] = {
        {0, 0, nullptr, "Length of the recording must be greater than zero (0)"},
        {-1, 8000, nullptr, "Length of the recording must be greater than zero (0)"},
        {1, 0, nullptr, "Frequency must be greater than zero (0)"},
        {1, 8000, "System::getRecordDriverCaps", "Failed to get record driver caps. result=37 ("},
        {1, 8000, "System::createSound", "Failed to create sound clip for recording. result=43 ("},
        {1, 8000, "System::recordStart", "Starting Microphone failed. result=54 ("},
        // Longer than the kit's 32-bit lengths.
        {100000, 48000, nullptr, "Failed to create sound clip for recording. result=43 ("},
    };
    // Runs parallel to the cases, with 0 where no fault is injected; a new case needs an entry
    // here too.
    const int faults[] = {0, 0, 0, 37, 43, 54, 0};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        if (c.fault != nullptr)
            AudioKit::SetFaultForTests(c.fault, faults[i], 1);
        // Taken before the call, so a clip left behind by a failure path shows up as a higher
        // count.
        const int objectsBefore = Object::GetLoadedObjectCount();
        LogCapture log;
        EXPECT_EQ(m.StartRecording(0, false, c.seconds, c.frequency), 0) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        m.Update();
        m.GetSoundManager()->Update();
        EXPECT_EQ(Object::GetLoadedObjectCount(), objectsBefore) << c.message;
        AudioKit::ClearFaultsForTests();
    }
    // A driver frequency is not negative, so a -1 that survives the failed call proves the outputs
    // were left alone.
    int low = -1, high = -1;
    AudioKit::SetFaultForTests("System::getRecordDriverCaps", 37, 1);
    {
        LogCapture log;
        m.GetRecordDeviceCaps(0, &low, &high);
        EXPECT_TRUE(log.Contains("Failed to get record driver caps. result=37 ("));
        EXPECT_EQ(low, -1);
    }
    // Succeeds without clearing the fault, which was set for one call and spent by the one above.
    m.GetRecordDeviceCaps(0, &low, &high);
    EXPECT_EQ(low, 8000);
    EXPECT_EQ(high, 48000);
}

TEST_F(MicrophoneTest, TheSoundsFormatFollowsTheDriversCapabilities)
{
    using namespace AudioKit;
    struct Case
    {
        unsigned caps;
        int format;
    } cases[] = {
        {CAPS_OUTPUT_FORMAT_PCM16 | CAPS_OUTPUT_FORMAT_PCMFLOAT, FORMAT_PCM16},
        {CAPS_OUTPUT_FORMAT_PCMFLOAT, FORMAT_PCMFLOAT},
        {CAPS_OUTPUT_FORMAT_PCM8 | CAPS_OUTPUT_FORMAT_PCM24, FORMAT_PCM8},
        {CAPS_OUTPUT_FORMAT_PCM24 | CAPS_OUTPUT_FORMAT_PCM32, FORMAT_PCM24},
        {CAPS_OUTPUT_FORMAT_PCM32 | CAPS_OUTPUT_FORMAT_PCMFLOAT, FORMAT_PCM32},
        {0, FORMAT_PCM16},
    };
    std::vector<RecordDriverForTests> drivers;
    for (const Case& c : cases)
        drivers.push_back(Driver("Mic", c.caps));
    // All the drivers share the name "Mic", so they are listed as "Mic", "Mic 1" and so on, in
    // driver order. That lets index i serve as case, name and driver at once.
    SetRecordDriversForTests(drivers);
    AudioManager& m = MakeManager();
    const std::vector<std::string> names = m.GetRecordDevices();
    ASSERT_EQ(names.size(), std::size(cases));
    for (size_t i = 0; i < names.size(); ++i)
    {
        AudioClip* clip = Start(names[i], false, 2, 11025);
        ASSERT_NE(clip, nullptr) << names[i];
        EXPECT_STREQ(clip->GetName(), "Microphone");
        EXPECT_EQ(clip->GetChannelCount(), 1);
        EXPECT_EQ(clip->GetFrequency(), 11025);
        // The sample count must be 22050 for each format. If the byte size did not match the
        // format, the length in bytes would give another count, such as half as many for 16-bit
        // data sized at one byte.
        EXPECT_EQ(clip->GetSampleCount(), 2 * 11025);
        ASSERT_NE(clip->GetSoundHandle().GetInstance(), nullptr);
        Sound* sound = clip->GetSoundHandle().GetInstance()->m_Sound;
        ASSERT_NE(sound, nullptr);
        int type = 0, format = 0, channels = 0, bits = 0;
        ASSERT_EQ(sound->getFormat(&type, &format, &channels, &bits), OK);
        EXPECT_EQ(format, cases[i].format) << names[i];
        EXPECT_TRUE(m.IsRecording(int(i)));
        EXPECT_TRUE(m.EndRecording(int(i)));
        EXPECT_FALSE(m.IsRecording(int(i)));
    }
}

// Zero crossings upward, placed by linear interpolation: an estimate of the
// frequency apart from the kit's own formula.
double EstimatedFrequency(const std::vector<float>& s, int rate)
{
    std::vector<double> ups;
    // With -0.25 at sample 10 and 0.75 at sample 11, the crossing is placed at 10 + 0.25 / 1.0 =
    // 10.25.
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
            ups.push_back(double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]));
    // One crossing bounds no full period, so there is nothing to measure.
    if (ups.size() < 2)
        return 0.0;
    // N crossings enclose N - 1 periods: 5 crossings spread over 100 samples at 16000 Hz give 4 /
    // 0.00625 s = 640 Hz.
    return double(ups.size() - 1) / ((ups.back() - ups.front()) / rate);
}

TEST_F(MicrophoneTest, ARecordedSineKeepsItsFrequencyAndThePositionMovesWithTheOutput)
{
    AudioKit::SetRecordDriversForTests({Driver("Low", AudioKit::CAPS_OUTPUT_FORMAT_PCM16, 440.0f),
                                        Driver("High", AudioKit::CAPS_OUTPUT_FORMAT_PCMFLOAT, 1250.0f)});
    AudioManager& m = MakeManager();
    AudioClip* low = Start("Low", true, 1, 16000);
    AudioClip* high = Start("High", false, 1, 22050);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    // The output is 48 kHz in blocks of 1024.
    for (int i = 0; i < 24; ++i)
        m.Update();
    // 24 blocks are 24576 output frames, or 0.512 s. That is 8192 samples at 16000 Hz and, rounded
    // down, 11289 at 22050 Hz, so the 8000 and 11000 samples read below lie within what has been
    // recorded.
    EXPECT_EQ(m.GetRecordPosition(0), 24u * 1024u / 3u);
    EXPECT_EQ(m.GetRecordPosition(1), 24u * 1024u * 22050u / 48000u);
    std::vector<float> samples(8000);
    ASSERT_TRUE(low->GetData(samples.data(), 8000, 0));
    EXPECT_NEAR(EstimatedFrequency(samples, 16000), 440.0, 0.5);
    float peak = 0.0f;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    samples.assign(11000, 0.0f);
    ASSERT_TRUE(high->GetData(samples.data(), 11000, 0));
    EXPECT_NEAR(EstimatedFrequency(samples, 22050), 1250.0, 0.5);
    // The looping recording wraps past its second; the other ends there.
    for (int i = 0; i < 24; ++i)
        m.Update();
    // 48 blocks are 1.024 s: the looping recording has taken 16384 samples and stands at 384 in
    // its second pass. The other would need 22579 samples but holds 22050, so it has stopped and
    // its position reads 0.
    EXPECT_EQ(m.GetRecordPosition(0), 48u * 1024u / 3u - 16000u);
    EXPECT_TRUE(m.IsRecording(0));
    EXPECT_FALSE(m.IsRecording(1));
    EXPECT_EQ(m.GetRecordPosition(1), 0u);
}

TEST_F(MicrophoneTest, WithoutASoundSystemEveryCallAnswersNothing)
{
    // A driver is present, so the empty answers below come from the missing sound system and not
    // from a lack of microphones.
    AudioKit::SetRecordDriversForTests({Driver("Mic")});
    AudioManager& m = MakeManager(AudioSettingsValues(), false);
    EXPECT_TRUE(m.GetRecordDevices().empty());
    EXPECT_EQ(m.GetRecordDeviceIndex("Mic"), 0);
    EXPECT_EQ(m.StartRecording(0, false, 1, 8000), 0);
    EXPECT_FALSE(m.EndRecording(0));
    EXPECT_FALSE(m.IsRecording(0));
    EXPECT_EQ(m.GetRecordPosition(0), 0u);
    int low = -1, high = -1;
    m.GetRecordDeviceCaps(0, &low, &high);
    EXPECT_EQ(low, -1);
}
} // namespace
