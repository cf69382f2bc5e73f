/*
 * Runs the audio manager on simulated drivers and checks its settings, start-up, clock, scheduling
 * and restart behaviour, along with the free functions for start ticks and file access. Fixture
 * tests get their manager from MakeManager, which also leaves it in the fixture's manager pointer.
 * A test that makes several in a loop therefore has to take each one out of the manager context,
 * destroy it and null the pointer before making the next. Each Update moves the kit's clock by one
 * DSP block, so times are checked as exact block counts rather than against a wall clock. Faults
 * are injected by call name, and log lines are captured to see which step reported them.
 */
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace
{
using namespace AudioKit;

// Sets the eight numeric settings in one call so that the case tables stay readable. The
// spatializer name and the disable flag keep their defaults, and a test that needs them sets them
// afterwards.
AudioSettingsValues Values(float volume, float rolloff, float doppler, int speaker, int rate, int dsp,
                           int virtualVoices, int realVoices)
{
    AudioSettingsValues v;
    v.volume = volume;
    v.rolloff = rolloff;
    v.doppler = doppler;
    v.speakerMode = speaker;
    v.sampleRate = rate;
    v.dspBufferSize = dsp;
    v.virtualVoices = virtualVoices;
    v.realVoices = realVoices;
    return v;
}

TEST_F(AudioManagerTest, TheStoredFormIsTheSettingsTableInOrder)
{
    AudioSettingsValues values;
    values.spatializer = "Spatial";
    values.disable = true;
    AudioManager& m = MakeManager(values, false);
    // Compares whole byte arrays, so a setting that is added, moved or resized in Transfer fails
    // here even if it would still read back correctly.
    EXPECT_EQ(WriteObjectBytes(m), AudioSettingsBytes(values));
    EXPECT_EQ(m.GetSpatializerPlugin(), "Spatial");
    EXPECT_TRUE(m.IsAudioDisabled());
    // Swapped bytes read back to the same values.
    AudioManager* swapped =
        static_cast<AudioManager*>(Object::Produce(ClassID(AudioManager), 0, kMemBaseObject, kCreateObjectDefault));
    // The template argument selects the byte-swapped form on both the write and the read. The
    // target is a fresh object, so the values checked below can only have come from the stream or
    // from its own defaults.
    ReadObjectBytes<true>(WriteObjectBytes<true>(m), *swapped);
    EXPECT_EQ(swapped->GetSampleRateSetting(), 48000);
    EXPECT_EQ(swapped->GetSpatializerPlugin(), "Spatial");
    DestroySingleObject(swapped);
}

TEST_F(AudioManagerTest, CheckConsistencyClampsEverySetting)
{
    // NaN fails every ordered comparison, so a clamp that only tests "below minimum" and "above
    // maximum" would let it through. The NaN row expects 0, and a NaN left in place would also
    // fail EXPECT_EQ, since NaN equals nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        // The rows are the defaults, values below the range, values above it, NaN, and values on
        // the limits. Together they fix the ranges: volume 0 to 1, rolloff and Doppler 0 to 10,
        // speaker mode 1 to 7, sample rate 0 to 96000, buffer size 0 to 8192, virtual voices 1 to
        // 4095 and real voices 1 to 255. For example, 5000 virtual voices become 4095, while a
        // sample rate of -5 becomes 0, which is itself a legal value.
        AudioSettingsValues in;
        float volume, rolloff, doppler;
        int speaker, rate, dsp, virtualVoices, realVoices;
    } cases[] = {
        {{}, 1, 1, 1, 2, 48000, 1024, 512, 32},
        {Values(-1, -1, -1, 0, -5, -5, 0, 0), 0, 0, 0, 1, 0, 0, 1, 1},
        {Values(2, 11, 11, 8, 96001, 8193, 5000, 256), 1, 10, 10, 7, 96000, 8192, 4095, 255},
        {Values(nan, nan, nan, -7, 96000, 8192, 4095, 255), 0, 0, 0, 1, 96000, 8192, 4095, 255},
        {Values(0.5f, 10, 0, 7, 0, 0, 4095, 0), 0.5f, 10, 0, 7, 0, 0, 4095, 1},
    };
    for (const Case& c : cases)
    {
        AudioSettingsValues in = c.in;
        in.disable = true;
        AudioManager& m = MakeManager(in, false);
        EXPECT_EQ(m.GetSettingsVolume(), c.volume);
        EXPECT_EQ(m.GetRolloffScale(), c.rolloff);
        EXPECT_EQ(m.GetDopplerFactor(), c.doppler);
        EXPECT_EQ(m.GetSpeakerModeSetting(), c.speaker);
        EXPECT_EQ(m.GetSampleRateSetting(), c.rate);
        EXPECT_EQ(m.GetDSPBufferSizeSetting(), c.dsp);
        EXPECT_EQ(m.GetVirtualVoiceCount(), c.virtualVoices);
        EXPECT_EQ(m.GetRealVoiceCount(), c.realVoices);
        // The context entry goes first so that it never points at a destroyed manager, and the
        // fixture's pointer is nulled last for the same reason.
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        DestroySingleObject(manager);
        manager = nullptr;
    }
}

TEST_F(AudioManagerTest, ResetLeavesTheSampleRateToTheDriver)
{
    AudioManager& m = MakeManager(AudioSettingsValues(), false);
    m.Reset();
    // The fixture's default settings hold 48000, so a 0 here shows that Reset itself wrote the
    // field.
    EXPECT_EQ(m.GetSampleRateSetting(), 0);
    EXPECT_EQ(m.GetVirtualVoiceCount(), 512);
    EXPECT_EQ(m.GetRealVoiceCount(), 32);
    EXPECT_EQ(m.GetSpeakerModeSetting(), 2);
}

TEST_F(AudioManagerTest, AStartBuildsTheFourGroupsAndTheMasterDSPOnTheNoSoundOutput)
{
    AudioManager& m = MakeManager();
    ASSERT_NE(m.GetFMODSystem(), nullptr);
    int output = -1;
    m.GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(output, OUTPUT_NOSOUND);
    ASSERT_NE(m.GetSoundManager(), nullptr);
    EXPECT_EQ(GetSoundManager(), m.GetSoundManager());
    ASSERT_NE(m.GetMasterDSP(), nullptr);
    char name[32] = {};
    m.GetMasterDSP()->getInfo(name, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");
    // Two, not four: the other engine groups are nested below these instead of being attached to
    // the master directly.
    int groups = 0;
    m.GetChannelGroup_FMODMaster()->getNumGroups(&groups);
    EXPECT_EQ(groups, 2);
    // Sounds under the UseVol groups hear the master volume; the IgnoreVol
    // groups do not.
    m.SetVolume(0.5f);
    // Each sound has a constant amplitude of 0.25. With the master volume at 0.5, a group that
    // uses the volume gives 0.25 * 0.5 = 0.125, and one that ignores it gives the full 0.25.
    struct Case
    {
        ChannelGroup* group;
        float expected;
    } cases[] = {{m.GetChannelGroup_FX_UseVolume(), 0.125f},
                 {m.GetChannelGroup_NoFX_UseVolume(), 0.125f},
                 {m.GetChannelGroup_FX_IgnoreVolume(), 0.25f},
                 {m.GetChannelGroup_NoFX_IgnoreVolume(), 0.25f}};
    for (const Case& c : cases)
    {
        SoundHandle sound = MakeSound(std::vector<float>(4096, 0.25f));
        SoundChannel channel = sound.CreateChannel(true);
        ASSERT_TRUE(channel.IsValid());
        // The group is chosen before the channel is unpaused, so the block rendered by Update is
        // mixed through the group under test from its first sample.
        channel->setChannelGroup(c.group);
        channel->SetPaused(false);
        channel->UpdatePauseState();
        m.Update();
        EXPECT_FLOAT_EQ(LastBlock()[0], c.expected);
        // Without the stop, this sound would still be playing in the next case's block and add to
        // it: two sounds at 0.125 would read 0.25.
        channel->Stop();
    }
    // The host tick follows the DSP clock through the master DSP.
    EXPECT_EQ(GetAudioHostState().dspTick, m.GetDSPClock());
    EXPECT_EQ(GetAudioHostState().sampleRate, 48000u);
    EXPECT_EQ(GetAudioHostState().flags & 1u, 1u);
}

// Each row makes one kit call fail during the start. A times value of 1 or 2 fails that many calls
// and then lets them succeed, which tells a fallback from a final failure; -1 sets no such limit.
// One failed setSpeakerMode falls back to stereo and audio stays on, while two turn audio off. One
// failed setSoftwareFormat is retried without a log line. Failures in the steps listed after init
// are logged but do not set the disabled flag, and neither does a failed System_Create.
TEST_F(AudioManagerTest, SetUpStepsFailingOneByOneLogTheirTextAndLeaveAudioOff)
{
    struct Case
    {
        const char* call;
        int result, times;
        const char* message; // null: the start succeeds
        bool disabledAfter;
    } cases[] = {
        {"System_Create", ERR_MEMORY, -1, "FMOD failed to initialize ... Not enough memory or resources.", false},
        {"System::getNumDrivers", ERR_INTERNAL, -1, "FMOD failed to get number of drivers ... ", true},
        {"System::setOutput", ERR_INTERNAL, -1, "FMOD failed to initialize nosound device ... ", true},
        {"System::getDriverCaps", ERR_INTERNAL, -1, "FMOD failed to get driver capabilities ... ", true},
        {"System::setSpeakerMode", ERR_INVALID_PARAM, 1,
         "FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.",
         false},
        {"System::setSpeakerMode", ERR_INVALID_PARAM, 2, "FMOD failed to set speaker mode ... ", true},
        {"System::getDSPBufferSize", ERR_INTERNAL, -1, "FMOD failed to get DSP Buffer size ... ", true},
        {"System::setDSPBufferSize", ERR_INVALID_PARAM, -1, "FMOD failed to set DSP Buffer size ... ", true},
        {"System::getSoftwareFormat", ERR_INTERNAL, 1, "FMOD failed to get driver capabilities ... ", true},
        {"System::setSoftwareFormat", ERR_INVALID_PARAM, 1, nullptr, false},
        {"System::setSoftwareFormat", ERR_INVALID_PARAM, 2, "FMOD failed to get driver capabilities ... ", true},
        {"System::setSoftwareChannels", ERR_INVALID_PARAM, -1, "FMOD failed to set software channel count ... ", true},
        {"System::init", ERR_OUTPUT_INIT, 1,
         "FMOD failed to initialize the output device, attempting to initialize the null output.", false},
        {"System::init", ERR_OUTPUT_FORMAT, 2,
         "FMOD failed to initialize. This may be because your sound card is configured to give applications "
         "exclusive access",
         true},
        {"System::init", ERR_INTERNAL, 2, "FMOD failed to initialize ... An error occured", true},
        {"System::setStreamBufferSize", ERR_INTERNAL, -1, "FMOD failed to initialize ... ", false},
        {"System::setCallback", ERR_INTERNAL, -1, "FMOD failed to setup system callbacks ... ", false},
        {"System::set3DRolloffCallback", ERR_INTERNAL, -1, "FMOD failed to setup channel callbacks ... ", false},
        {"System::getMasterChannelGroup", ERR_INTERNAL, -1, "FMOD failed to setup channel groups ... ", false},
        {"System::createChannelGroup", ERR_MEMORY, -1, "FMOD failed to setup channel groups ... ", false},
        {"ChannelGroup::addGroup", ERR_INTERNAL, -1, "FMOD failed to setup channel groups ... ", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.call) + " x" + std::to_string(c.times));
        // A driver, so that the init fallback has somewhere to fall from.
        SetSimulatedDriversForTests(std::string(c.call) == "System::setOutput" ? 0 : 1, 6, 48000);
        // Has to come before MakeManager, because the start that should hit the fault runs inside
        // it.
        SetFaultForTests(c.call, c.result, c.times);
        LogCapture log;
        AudioManager& m = MakeManager();
        // Cleared at once so that an unlimited fault cannot also hit the getOutput call below or
        // the cleanup.
        ClearFaultsForTests();
        if (c.message != nullptr)
        {
            // The guard matters because this check can fail with an empty log, where Entries()[0]
            // would not exist.
            EXPECT_TRUE(log.Contains(c.message)) << (log.Count() ? log.Entries()[0].text : "nothing logged");
        }
        else
        {
            // No guard is needed here: the message is only evaluated when the check fails, which
            // means at least one entry exists.
            EXPECT_EQ(log.Count(), 0u) << log.Entries()[0].text;
        }
        EXPECT_EQ(m.IsAudioDisabled(), c.disabledAfter);
        if (c.disabledAfter)
        {
            EXPECT_EQ(m.GetFMODSystem(), nullptr);
            EXPECT_EQ(m.GetDSPTime(), 0.0);
            EXPECT_FALSE(m.ApplyConfiguration(AudioConfiguration()));
        }
        // A single init failure must leave a working system on the no-sound output, even though a
        // driver was present.
        if (std::string(c.call) == "System::init" && c.times == 1)
        {
            int output = -1;
            m.GetFMODSystem()->getOutput(&output);
            EXPECT_EQ(output, OUTPUT_NOSOUND);
        }
        if (c.disabledAfter)
        {
            // The injected code must still be readable after the failed start has dropped the
            // system, since callers have no system left to ask.
            EXPECT_EQ(m.GetLastKitErrorCode(), c.result);
        }
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        // These managers may own a running kit system, so the main-thread cleanup runs before the
        // object is destroyed.
        m.MainThreadCleanup();
        DestroySingleObject(manager);
        manager = nullptr;
    }
}

TEST_F(AudioManagerTest, ADriverWithFewerSpeakersDowngradesTheModeUnlessItIsSeven)
{
    // The applied mode is the smaller of the driver's and the requested one: driver 5 with 6 asked
    // gives 5, and driver 6 with 2 asked stays at 2, so a better driver never raises the mode.
    // Mode 7 is exempt and is applied even on a stereo driver.
    struct Case
    {
        int driverMode, asked, applied;
    } cases[] = {{2, 6, 2}, {2, 7, 7}, {6, 2, 2}, {5, 6, 5}, {6, 6, 6}};
    for (const Case& c : cases)
    {
        SetSimulatedDriversForTests(1, c.driverMode, 48000);
        AudioSettingsValues values;
        values.speakerMode = c.asked;
        AudioManager& m = MakeManager(values);
        int mode = 0;
        m.GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(mode, c.applied) << c.driverMode << " " << c.asked;
        // The configuration reports the mode in use, while the driver's own mode is kept
        // separately, so a downgrade can be seen by comparing the two.
        EXPECT_EQ(m.GetConfiguration().speakerMode, c.applied);
        EXPECT_EQ(m.GetDriverSpeakerMode(), c.driverMode);
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        m.MainThreadCleanup();
        DestroySingleObject(manager);
        manager = nullptr;
    }
}

TEST_F(AudioManagerTest, DisabledAudioStartsNothingAndAnswersZeros)
{
    AudioSettingsValues values;
    values.disable = true;
    AudioManager& m = MakeManager(values);
    EXPECT_EQ(m.GetFMODSystem(), nullptr);
    EXPECT_EQ(m.GetDSPTime(), 0.0);
    const AudioConfiguration config = m.GetConfiguration();
    EXPECT_EQ(config.sampleRate + config.dspBufferSize + config.speakerMode + config.realVoiceCount +
                  config.virtualVoiceCount,
              0);
    // Even the configuration that the manager has just returned is refused while audio is off.
    EXPECT_FALSE(m.ApplyConfiguration(config));
    EXPECT_TRUE(m.GetRegisteredNativeEffects().empty());
}

TEST_F(AudioManagerTest, TheDSPTimeStandsStillThroughATwoSecondPauseAt48kHz)
{
    AudioManager& m = MakeManager();
    // 1024 frames a block: 47 blocks are about a second.
    for (int i = 0; i < 47; ++i)
        m.Update();
    // 47 blocks of 1024 frames are 48128 ticks, or about 1.0027 seconds at 48 kHz.
    const double before = m.GetDSPTime();
    EXPECT_NEAR(before, 47 * 1024 / 48000.0, 1e-12);
    m.SetApplicationPause(true);
    EXPECT_TRUE(m.IsAudioPaused(true));
    for (int i = 0; i < 94; ++i)
    {
        m.Update();
        // The comparison is exact on purpose. The kit's clock keeps running during the pause, so
        // the ticks of the pause still in progress must be subtracted on every query, not only
        // once it ends.
        ASSERT_EQ(m.GetDSPTime(), before);
    }
    m.SetApplicationPause(false);
    // On resume the kit's clock stands at 141 * 1024 = 144384 ticks and the paused total at 94 *
    // 1024 = 96256. The difference is 48128, the same tick count as before the pause, so the time
    // continues without a jump.
    EXPECT_EQ(m.GetPausedTicks(), 94u * 1024u);
    EXPECT_NEAR(double(m.GetPausedTicks()), 96000.0, 1024.0);
    EXPECT_EQ(m.GetDSPTime(), before);
    m.Update();
    EXPECT_NEAR(m.GetDSPTime(), before + 1024 / 48000.0, 1e-12);
    // The listener pause counts too, unless ignored.
    m.SetListenerPause(true);
    EXPECT_TRUE(m.IsAudioPaused(false));
    EXPECT_FALSE(m.IsAudioPaused(true));
}

// A minimal source that lends the manager a real channel to put the delay on and counts the two
// notifications that follow scheduling.
class ScheduledSource : public AudioManagerMember
{
public:
    SoundChannelInstance* GetScheduledChannel() override { return channel.Get(); }
    void MarkScheduled() override { ++marked; }
    void RefreshAfterScheduling() override { ++refreshed; }
    SoundChannel channel;
    int marked = 0;
    int refreshed = 0;
};

TEST_F(AudioManagerTest, ScheduledSourcesGetTheirStartTickForPositiveZeroAndNegativeTimes)
{
    AudioManager& m = MakeManager();
    for (int i = 0; i < 10; ++i)
        m.Update();
    m.SetApplicationPause(true);
    for (int i = 0; i < 3; ++i)
        m.Update();
    m.SetApplicationPause(false);
    const uint64_t clock = m.GetDSPClock();
    // All 13 blocks count, including the 3 rendered while paused: this clock is the raw one,
    // unlike GetDSPTime.
    ASSERT_EQ(clock, 13u * 1024u);
    ASSERT_EQ(m.GetPausedTicks(), 3u * 1024u);
    struct Case
    {
        // Traced at 48 kHz with 3072 paused ticks and the clock at 13312: 2.0 is an absolute time
        // and gives 96000 + 3072 = 99072, while -0.5 is a delay from now and gives 24000 + 13312 =
        // 37312. Zero sets no delay, and 1e30 does not fit in 64 bits, so it saturates.
        double start;
        uint64_t tick; // 0: no delay
    } cases[] = {{2.0, 96000 + 3 * 1024}, {0.0, 0}, {-0.5, 24000 + 13 * 1024}, {1e30, UINT64_MAX}};
    SoundHandle sound = MakeSound(std::vector<float>(4096, 0.25f));
    std::vector<ScheduledSource> sources(std::size(cases));
    for (size_t i = 0; i < sources.size(); ++i)
    {
        sources[i].channel = sound.CreateChannel(true);
        ASSERT_TRUE(sources[i].channel.IsValid());
        m.ScheduleSource(sources[i], cases[i].start);
    }
    m.ProcessScheduledSources();
    // Processing moves the sources from the scheduled list to the active one, including the source
    // that had no delay.
    EXPECT_TRUE(m.GetScheduledSources().empty());
    EXPECT_EQ(m.GetActiveSources().size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
    {
        SCOPED_TRACE(cases[i].start);
        unsigned hi = 0, lo = 0;
        sources[i].channel->getDelay(DELAYTYPE_DSPCLOCK_START, &hi, &lo);
        // The kit returns the 64-bit tick as two 32-bit halves. The shift binds tighter than the
        // OR, so no further parentheses are needed.
        EXPECT_EQ(uint64_t(hi) << 32 | lo, cases[i].tick);
        // Only a source with a real start time is marked as scheduled, but each one is refreshed
        // exactly once.
        EXPECT_EQ(sources[i].marked, cases[i].start != 0.0 ? 1 : 0);
        EXPECT_EQ(sources[i].refreshed, 1);
        // The manager keeps plain pointers to its members and outlives this local vector, so each
        // source must be taken out before the vector is destroyed.
        m.RemoveSource(sources[i]);
    }
}

TEST_F(AudioManagerTest, AHandlerThatAppliesAConfigurationRunsTwiceThenTheRecursionIsRefused)
{
    // Static because the handler is a plain function pointer, so the lambda cannot capture locals.
    // The count is set to 0 below because a static keeps its value if the test is run again in the
    // same process.
    static int calls;
    static AudioManager* target;
    calls = 0;
    AudioManager& m = MakeManager();
    target = &m;
    AudioManager::SetConfigurationChangedHandler(
        [](bool)
        {
            // The outer apply triggers call 1, whose apply triggers call 2, whose apply is refused
            // with the log line counted below. That gives two calls and one refusal.
            ++calls;
            target->ApplyConfiguration(target->GetConfiguration());
        });
    LogCapture log;
    AudioConfiguration config = m.GetConfiguration();
    config.sampleRate = 44100;
    EXPECT_TRUE(m.ApplyConfiguration(config));
    // The handler is shared by all managers and its target dies with this test, so it is removed
    // before the checks.
    AudioManager::SetConfigurationChangedHandler(nullptr);
    EXPECT_EQ(calls, 2);
    size_t refusals = 0;
    for (const LogCapture::Entry& e : log.Entries())
        refusals += e.text.find("OnAudioConfigurationChanged is being called recursively") != std::string::npos;
    EXPECT_EQ(refusals, 1u);
    // The nested applies pass back the current configuration, so the new rate must survive them
    // and the refusal.
    EXPECT_EQ(m.GetConfiguration().sampleRate, 44100);
    EXPECT_NE(m.GetSoundManager(), nullptr);
}

TEST_F(AudioManagerTest, AwakeWithChangedSettingsRestartsWithThem)
{
    AudioManager& m = MakeManager();
    // Reading into a running manager only replaces the stored settings; AwakeFromLoad has to
    // notice that they differ from the applied ones and restart.
    ReadObjectBytes(AudioSettingsBytes(Values(1, 1, 1, 2, 22050, 512, 64, 8)), m);
    m.AwakeFromLoad(kAwakeDefault);
    const AudioConfiguration config = m.GetConfiguration();
    EXPECT_EQ(config.sampleRate, 22050);
    EXPECT_EQ(config.dspBufferSize, 512);
    EXPECT_EQ(config.virtualVoiceCount, 64);
    EXPECT_EQ(config.realVoiceCount, 8);
}

TEST(AudioScheduling, TheStartTickOfAValue)
{
    struct Case
    {
        // A positive start ignores the clock: 1.0 gives 48000 + 7 = 48007. A negative one ignores
        // the paused ticks: -1.0 gives 48000 + 500 = 48500. Converting an out-of-range or NaN
        // double to an integer is undefined in C++, so those inputs must be caught first, and they
        // yield the largest tick.
        double start;
        int rate;
        uint64_t clock, paused, tick;
    } cases[] = {
        {1.0, 48000, 500, 7, 48007},
        {-1.0, 48000, 500, 7, 48500},
        {0.25, 44100, 0, 0, 11025},
        {-1e300, 48000, 10, 0, UINT64_MAX},
        {std::numeric_limits<double>::quiet_NaN(), 48000, 10, 0, UINT64_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScheduledStartTick(c.start, c.rate, c.clock, c.paused), c.tick) << c.start;
}

TEST(AudioFiles, TheOpenCallbackOpensOnlyInsideTheDataFolder)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/audio-files-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = std::string(folder) + "/Game_Data";
    const std::string outside = std::string(folder) + "/secret.bin";
    // Builds a three-byte file inside the root, another beside the root, and a link inside the
    // root that points to the outer one.
    ASSERT_EQ(system(("mkdir -p " + root + "/sub && echo -n abc > " + root + "/sub/a.resource && echo -n xyz > " +
                      outside + " && ln -s " + outside + " " + root + "/link.resource")
                         .c_str()),
              0);
    SetAudioFileRootForTests(root.c_str());
    // Another test may already have created the file system, so this one only destroys it if it
    // created it.
    const bool created = !IsFileSystemCreated();
    if (created)
        CreateFileSystem();
    struct Case
    {
        // Relative names are resolved against the root, and backslashes count as separators. The
        // name sub/../../secret.bin starts inside but climbs out, so the check must use the
        // resolved path and not the prefix. The link has an inside name and an outside target, so
        // links must be followed before the comparison. The root folder itself is not a file and
        // is refused as well.
        std::string name;
        int result;
    } cases[] = {
        {"sub/a.resource", 0},
        {root + "/sub/a.resource", 0},
        {"sub\\a.resource", 0},
        {"../secret.bin", ERR_FILE_NOTFOUND},
        {outside, ERR_FILE_NOTFOUND},
        {"sub/../../secret.bin", ERR_FILE_NOTFOUND},
        {"link.resource", ERR_FILE_NOTFOUND},
        {"missing.resource", ERR_FILE_NOTFOUND},
        {root, ERR_FILE_NOTFOUND},
    };
    for (const Case& c : cases)
    {
        unsigned size = 0;
        void* handle = nullptr;
        EXPECT_EQ(AudioFileOpen(c.name.c_str(), 0, &size, &handle, nullptr), c.result) << c.name;
        if (handle != nullptr)
        {
            char bytes[8] = {};
            unsigned read = 0;
            EXPECT_EQ(size, 3u);
            EXPECT_EQ(AudioFileSeek(handle, 1, nullptr), 0);
            // After seeking to 1, only two of the three bytes remain. The read reports end of file
            // but still delivers them and sets the count to 2, so a caller must use the count even
            // when this result comes back.
            EXPECT_EQ(AudioFileRead(handle, bytes, 4, &read, nullptr), ERR_FILE_EOF);
            EXPECT_EQ(std::string(bytes, read), "bc");
            EXPECT_EQ(AudioFileClose(handle, nullptr), 0);
        }
    }
    EXPECT_EQ(AudioFileRead(nullptr, nullptr, 1, nullptr, nullptr), ERR_INTERNAL);
    EXPECT_EQ(AudioFileSeek(nullptr, 1, nullptr), ERR_INTERNAL);
    // An empty folder restores the default root, which later tests in the same process would
    // otherwise not get.
    SetAudioFileRootForTests("");
    if (created)
        DestroyFileSystem();
    std::filesystem::remove_all(folder);
}
} // namespace

namespace
{
TEST_F(AudioManagerTest, DamagedStoredSettingsEndInRangeWithoutAHugeString)
{
    AudioSettingsValues values;
    values.sampleRate = 1000000;
    values.realVoices = -3;
    std::vector<uint8_t> truncated = AudioSettingsBytes(values);
    // Cuts the data inside a four-byte value, after five whole ones, so the read runs out partway
    // through a field and the later settings are absent.
    truncated.resize(22);
    std::vector<uint8_t> hugeString = AudioSettingsBytes(values);
    const int32_t length = 0x7FFFFFF0;
    // Eight four-byte settings come first, so the spatializer string's length is at offset 32. The
    // value written claims almost 2 GB, although the data ends soon after.
    std::memcpy(&hugeString[32], &length, 4);
    for (const std::vector<uint8_t>* bytes : {&truncated, &hugeString})
    {
        AudioManager& m = MakeManager(AudioSettingsValues(), false);
        EXPECT_TRUE(ReadObjectBytesMayEnd(*bytes, m));
        // Called explicitly because reading alone stores the raw values: the sample rate of
        // 1000000 has to come down to at most 96000 and the -3 real voices up to at least 1.
        m.CheckConsistency();
        EXPECT_LE(m.GetSampleRateSetting(), 96000);
        EXPECT_GE(m.GetRealVoiceCount(), 1);
        // A short result shows that the claimed length was not used to size the string.
        EXPECT_LT(m.GetSpatializerPlugin().size(), 64u);
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        DestroySingleObject(manager);
        manager = nullptr;
    }
}
} // namespace
