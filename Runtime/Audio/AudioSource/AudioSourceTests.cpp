/*
 * Tests audio sources, listeners, filters, reverb zones and mixer routing by running the real
 * manager block by block and looking at the mix, the kit's groups and units, or its call logs.
 * Most tests make a manager, build game objects through the fixture, start a source and step audio
 * frames, each of which mixes one block of 1024 stereo frames. Expected levels and pitches are
 * worked out here from formulas rather than read from the engine. Stored-form tests skip the
 * manager where they can: they write bytes with their own layout and read them into a source. The
 * last group of tests captures the mix to a file and measures it by sample position, so capture
 * has to be set up before the manager is made.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerForTests.h"
#include "Runtime/Audio/AudioSource/AudioSource.h"

#include "Compat/AudioKit/BuiltinEffects.h"
#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/AudioListener/AudioListener.h"
#include "Runtime/Audio/Filters/AudioReverb.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
const double kPi = 3.14159265358979323846;

// A time manager whose frames last exactly 1 / framesPerSecond, in the
// context while it lives; the one before comes back after, also when an
// assertion ends the test early.
class FixedFrameTime
{
public:
    // Builds its own time manager and installs it only once it is fully set up. The old manager is
    // read in the initialiser list, before anything replaces it in the context.
    explicit FixedFrameTime(int framesPerSecond)
        : m_Saved(GetManagerPtrFromContext(ManagerContext::kTimeManager)),
          m_Time(
              static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault)))
    {
        m_Time->Reset();
        m_Time->ResetTime(true);
        // The rate goes in before the one update made here, so that update already runs at the
        // fixed rate. At 20 frames per second a frame is 0.05 s, so a move of 0.5 m in one frame
        // counts as 10 m/s.
        m_Time->SetCaptureFramerate(framesPerSecond);
        m_Time->Update();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    ~FixedFrameTime()
    {
        // The old manager goes back first, so the context never points at a destroyed object.
        SetManagerInContext(ManagerContext::kTimeManager, m_Saved);
        DestroySingleObject(m_Time);
    }
    // A copy would destroy the same time manager twice and restore the context twice.
    FixedFrameTime(const FixedFrameTime&) = delete;
    FixedFrameTime& operator=(const FixedFrameTime&) = delete;

private:
    // Not owned: it is only put back.
    Object* m_Saved;
    // Owned: made in the constructor and destroyed in the destructor.
    TimeManager* m_Time;
};

// A mixer read from the test mixer's bytes, awake with its runtime, and its
// group 1 ("Music") as an object that sources can name; both destroyed when
// it goes.
struct MixerWithMusic
{
    // Both objects are owned here. The group refers to the mixer, so it must not outlive it.
    AudioMixer* mixer;
    AudioMixerGroup* music;
    // Stays false when the bytes are refused or the runtime can't be made. A constructor can't use
    // ASSERT, so tests assert on this before they touch the mixer.
    bool ready = false;

    explicit MixerWithMusic(const audiomixer::TestMixer& m)
        : mixer(
              static_cast<AudioMixer*>(Object::Produce(ClassID(AudioMixer), 0, kMemBaseObject, kCreateObjectDefault))),
          music(static_cast<AudioMixerGroup*>(
              Object::Produce(ClassID(AudioMixerGroup), 0, kMemBaseObject, kCreateObjectDefault)))
    {
        mixer->Reset();
        // The early return still counts as a finished constructor, so the destructor runs and
        // destroys both objects.
        if (!mixer->ReadConstantBytes(m.Bytes()))
            return;
        // The group is tied to its mixer by pointer and by GUID. The GUID has to be the one the
        // test mixer wrote for its group 1, or the group would name nothing in the bytes just
        // read.
        music->m_AudioMixer = mixer;
        music->m_GroupID.value = audiomixer::TestMixer::GroupGUID(1);
        mixer->AwakeFromLoad(kAwakeDefault);
        ready = mixer->EnsureRuntime();
    }
    ~MixerWithMusic()
    {
        // The group goes first because it points at the mixer. The mixer's main-thread clean-up
        // then runs before the mixer itself is destroyed.
        DestroySingleObject(music);
        mixer->MainThreadCleanup();
        DestroySingleObject(mixer);
    }
    MixerWithMusic(const MixerWithMusic&) = delete;
    MixerWithMusic& operator=(const MixerWithMusic&) = delete;
};

// The fixture behind every test here. It doesn't make a manager itself: a test calls MakeManager
// when it is ready, so it can first choose settings, such as a rolloff scale, or start a capture.
class AudioSourceTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        // The sources and listeners hear of components added beside them.
        Quelt::InitializeMessageIdentifiers();
        // Both classes are initialised after the message identifiers exist and before the handlers
        // are set up. Keep the three steps in this order.
        AudioSource::InitializeClass();
        AudioListener::InitializeClass();
        Quelt::InitializeMessageHandlers();
    }
    void TearDown() override
    {
        // Comes first because a test's log is a local of its body and is already gone by now.
        // Destroying the objects below would otherwise write kit calls into a dead vector.
        AudioKit::SetDetailLogForTests(nullptr);
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        // Clips go after the game objects, since the sources on those objects refer to them. The
        // base class then takes down the manager, with nothing left that plays on it.
        for (AudioClip* clip : m_Clips)
            DestroySingleObject(clip);
        AudioManagerTest::TearDown();
    }
    // Components are added in the order given, after the Transform, and filter order in the kit
    // follows from it. A null among b, c and d ends the list, so a later name can't follow a
    // left-out one.
    Quelt::GameObject& Make(const char* name, const Vector3f& position, const char* a, const char* b = nullptr,
                            const char* c = nullptr, const char* d = nullptr)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents(name, "Transform", a, b, c, d, nullptr);
        // The object is moved after its components are made, so they first exist at the origin.
        go.GetComponent<Transform>().SetLocalPosition(position);
        m_Objects.push_back(&go);
        return go;
    }
    // The names b and c are for filters beside the source. They come after it in component order
    // and are heard in the order given.
    AudioSource& Source(const Vector3f& position, const char* b = nullptr, const char* c = nullptr)
    {
        return *Make("Source", position, "AudioSource", b, c).QueryComponent<AudioSource>();
    }
    AudioListener& Listener(const Vector3f& position = Vector3f(0, 0, 0))
    {
        return *Make("Ear", position, "AudioListener").QueryComponent<AudioListener>();
    }
    // A looping mono clip at 48 kHz of the samples.
    AudioClip& Clip(const std::vector<float>& samples)
    {
        AudioClip* clip =
            static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
        // Kept before the checks below, so TearDown destroys the clip even when one of them fails.
        m_Clips.push_back(clip);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a reference.
        EXPECT_TRUE(clip->CreateUserSound("test", int(samples.size()), 1, 48000, false));
        EXPECT_TRUE(clip->SetData(samples.data(), unsigned(samples.size()), 0));
        return *clip;
    }
    // Sample i is amplitude x sin(2 pi hz i / 48000). The default length is one second, so a tone
    // of a whole number of hertz ends on a full period and loops without a jump.
    static std::vector<float> Sine(double hz, float amplitude, int n = 48000)
    {
        std::vector<float> s(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            s[size_t(i)] = float(amplitude * std::sin(2.0 * kPi * hz * i / 48000.0));
        return s;
    }
    // One audio frame: the manager's update (one kit block) and the sounds'.
    void Frame()
    {
        // A source that was just played is started and mixed within this one call: after the first
        // Frame its position is 1024 samples. Tests count blocks on that.
        manager->Update();
        manager->GetSoundManager()->Update();
    }
    void Start(AudioSource& source, AudioClip& clip, float blend)
    {
        // Clip, loop and blend are all set before Play, so the first block is already mixed with
        // them. Blend 0 plays in 2D and ignores distance; 1 is fully 3D.
        source.SetAudioClip(&clip);
        source.SetLoop(true);
        source.SetSpatialBlend(blend);
        source.Play();
    }
    // The RMS of one output channel over the first n frames of the block.
    double Rms(int channel, size_t n)
    {
        // The block is interleaved stereo: frame i of a channel sits at 2i + channel. For a sine
        // the result is exact only when n covers whole periods, as 960 frames do for 2 kHz (24
        // samples each). n must be above 0 and at most the frames in the block.
        const std::vector<float> block = LastBlock();
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += double(block[i * 2 + size_t(channel)]) * block[i * 2 + size_t(channel)];
        return std::sqrt(sum / double(n));
    }

    // TearDown destroys everything still listed here. A test that destroys an object early must
    // also remove it, or it would be destroyed twice; the loops below do this with back() and
    // pop_back() on the source they made last.
    std::vector<Quelt::GameObject*> m_Objects;
    // Clips stay alive until TearDown, so several sources of one test can share a clip.
    std::vector<AudioClip*> m_Clips;
};

// |H| of the second-order low-pass section at f, from the section's own
// formula (not the kit's coefficients).
double LowPassMagnitude(double cutoff, double q, double f, double fs)
{
    // w0 is the cutoff as an angle per sample, and alpha sets the width from q. The coefficients
    // are left undivided by a0, which is fine because only a ratio is taken below.
    const double w0 = 2 * kPi * cutoff / fs, c = std::cos(w0), alpha = std::sin(w0) / (2 * q);
    const double b0 = (1 - c) / 2, b1 = 1 - c, b2 = b0, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    // z1 is a delay of one sample at frequency f, as a unit vector turned by -2 pi f / fs; z2 is a
    // delay of two.
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs), z2 = z1 * z1;
    // At f = 0 this gives 1, so low tones pass unchanged. With a 1000 Hz cutoff, q 1 and f = 2000
    // at 48 kHz it gives about 0.275, or -11.2 dB.
    return std::abs((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
}
} // namespace

// Compares CalculateRolloff with formulas written out again here, for each mode and for two values
// of the manager's rolloff scale.
TEST_F(AudioSourceTest, TheRolloffModesGiveTheirAttenuationAtDistances)
{
    struct Case
    {
        int mode;
        float min, max, scale, distance;
    };
    // Each row gives mode, minimum, maximum, scale and distance. The rows cover distances of zero,
    // below the minimum and past the maximum, a minimum equal to the maximum, and a mode outside 0
    // to 2.
    const Case cases[] = {
        {0, 1, 500, 1, 4},   {0, 1, 500, 1, 0.5f}, {0, 1, 500, 1, 0},  {0, 1, 500, 2, 3}, {0, 2, 500, 1, 10},
        {1, 1, 11, 1, 6},    {1, 1, 11, 1, 20},    {1, 1, 11, 1, 0},   {1, 3, 3, 1, 2},   {2, 1, 500, 1, 250},
        {2, 1, 500, 1, 100}, {2, 1, 500, 1, 900},  {7, 1, 500, 1, 50},
    };
    for (float scale : {1.0f, 2.0f})
    {
        AudioSettingsValues values;
        // The scale is a setting of the manager, not of the source, so each scale needs a manager
        // of its own.
        values.rolloff = scale;
        MakeManager(values);
        AudioSource& source = Source(Vector3f(0, 0, 0));
        source.Reset();
        for (const Case& c : cases)
        {
            // A row is only checked under the manager that has its scale. Only one row uses scale
            // 2.
            if (c.scale != scale)
                continue;
            source.SetRolloffMode(c.mode);
            // Written to the fields directly, because the setters hold the two distances against
            // each other and the outcome would depend on the order of the calls.
            source.m_MinDistance = c.min;
            source.m_MaxDistance = c.max;
            // The answer for an unknown mode such as 7 is full level. Mode 1 falls in a straight
            // line, so 6 in the range 1 to 11 gives 5 / 10 = 0.5; with an empty range (3 to 3) the
            // level is 1 and nothing is divided by zero.
            double expected = 1;
            if (c.mode == 0)
            {
                // The scale stretches only the part beyond the minimum. At distance 3, minimum 1
                // and scale 2 this is (3 - 1) x 2 + 1 = 5, so the level is 1 / 5.
                double d = c.distance > c.min ? (c.distance - c.min) * c.scale + c.min : c.distance;
                // The small floor keeps distance 0 from dividing by zero; the outer limit then
                // brings the result back to 1.
                expected = std::min(1.0, c.min / std::max(d, 1e-6));
            }
            else if (c.mode == 1)
                expected = c.max - c.min <= 0 ? 1 : std::clamp(double(c.max - c.distance) / (c.max - c.min), 0.0, 1.0);
            else if (c.mode == 2)
            {
                // The default keys (0, 1) and (1, 0) with flat slopes: the
                // cubic Hermite 2t^3 - 3t^2 + 1, held past the ends.
                const double t = std::clamp(double(c.distance) / c.max, 0.0, 1.0);
                // At 100 of 500, t is 0.2 and the level 0.016 - 0.12 + 1 = 0.896. At 250 it is
                // 0.5, and at 900 t is held at 1, which gives 0.
                expected = 2 * t * t * t - 3 * t * t + 1;
            }
            EXPECT_NEAR(source.CalculateRolloff(c.distance), expected, 1e-5)
                << "mode " << c.mode << " distance " << c.distance << " scale " << c.scale;
        }
        // Everything on the old manager goes before the manager itself, and the list is emptied so
        // that TearDown doesn't destroy the objects again.
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        m_Objects.clear();
        // The manager leaves the context before it is cleaned up and destroyed, and the fixture's
        // pointer is cleared so nothing reaches the old one.
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        manager->MainThreadCleanup();
        DestroySingleObject(manager);
        manager = nullptr;
    }
}

// Checks the rolloff in the sound itself rather than in the function. The source stands straight
// ahead of the listener, so both channels should carry the same level.
TEST_F(AudioSourceTest, TheRenderedLevelFollowsTheLogarithmicRolloffAndTheKitAsksTheSource)
{
    MakeManager();
    Listener();
    // 750 Hz: 16 whole periods in a 1024-frame block.
    AudioClip& clip = Clip(Sine(750, 0.5f));
    for (float d : {0.5f, 1.0f, 2.0f, 4.0f, 10.0f})
    {
        AudioSource& source = Source(Vector3f(0, 0, d));
        Start(source, clip, 1.0f);
        for (int i = 0; i < 3; ++i)
            Frame();
        // The RMS of a sine is its amplitude over the root of 2, here 0.354. The default minimum
        // distance is 1, so 0.5 m gives the full level and 4 m a quarter of it, 0.088.
        const double expected = 0.5 / std::sqrt(2.0) * std::min(1.0, 1.0 / d);
        EXPECT_NEAR(Rms(0, 1024), expected, expected * 1e-3) << d;
        EXPECT_NEAR(Rms(1, 1024), expected, expected * 1e-3) << d;
        // The source is stopped and destroyed before the next distance, so the next block holds
        // one source only.
        source.Stop(true);
        DestroyObjectHighLevel(m_Objects.back());
        m_Objects.pop_back();
    }
}

TEST_F(AudioSourceTest, StereoPanAndThePositionPanTheBlockByTheBalanceLaw)
{
    // The clip is a constant 0.5, so any single frame shows the gain of each channel directly and
    // no RMS is needed.
    MakeManager();
    Listener();
    AudioClip& clip = Clip(std::vector<float>(48000, 0.5f));
    struct Case
    {
        float pan, blend;
        Vector3f position;
        float left, right;
    };
    // Balance: p > 0 scales the left by 1 - p; p < 0 the right by 1 + p. A
    // 3D source at +x (the listener's right) pans fully right, attenuated
    // by min / d = 1 / 2.
    const Case cases[] = {
        {0.5f, 0.0f, Vector3f(0, 0, 0), 0.25f, 0.5f},     {-0.25f, 0.0f, Vector3f(0, 0, 0), 0.5f, 0.375f},
        {0.0f, 1.0f, Vector3f(2, 0, 0), 0.0f, 0.25f},     {0.0f, 1.0f, Vector3f(-2, 0, 0), 0.25f, 0.0f},
        {0.0f, 0.5f, Vector3f(2, 0, 0), 0.1875f, 0.375f},
    };
    for (const Case& c : cases)
    {
        AudioSource& source = Source(c.position);
        // In the first two cases only the stereo pan acts, since blend is 0. In the others the pan
        // is 0 and the position does the work.
        source.SetPan(c.pan);
        Start(source, clip, c.blend);
        Frame();
        Frame();
        // blend 0.5 at d 2: gain 0.5 + 0.5 * 0.5, pan 0.5 * 1.
        const std::vector<float> block = LastBlock();
        // Samples 200 and 201 are the left and right of frame 100. In the last case the gain is
        // 0.75, so the right is 0.375, and a pan of 0.5 halves the left to 0.1875.
        EXPECT_NEAR(block[200], c.left, 1e-6) << c.pan << " " << c.blend;
        EXPECT_NEAR(block[201], c.right, 1e-6) << c.pan << " " << c.blend;
        source.Stop(true);
        DestroyObjectHighLevel(m_Objects.back());
        m_Objects.pop_back();
    }
}

// Measures the filter by its effect on a pure tone and compares that with the textbook section, so
// an error in the kit's coefficients can't hide in the expected value.
TEST_F(AudioSourceTest, ALowPassAt1000HzLeavesA2kHzSineAtTheSectionsGain)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(0, 0, 0), "AudioLowPassFilter");
    AudioLowPassFilter& filter = *source.QueryComponent<AudioLowPassFilter>();
    filter.SetCutoffFrequency(1000.0f);
    EXPECT_NEAR(filter.GetCutoffFrequency(), 1000.0f, 1e-2f);
    Start(source, Clip(Sine(2000, 0.5f)), 0.0f);
    // Twenty blocks, about 0.43 s, let the section's start-up swing die away before the last block
    // is measured.
    for (int i = 0; i < 20; ++i)
        Frame();
    // 960 frames: 40 whole periods of 2 kHz at 48 kHz.
    const double amplitude = Rms(0, 960) * std::sqrt(2.0);
    // The second argument is the resonance, 1, which the filter has by default. The expected
    // amplitude is about 0.5 x 0.275 = 0.137.
    const double expected = 0.5 * LowPassMagnitude(1000.0, 1.0, 2000.0, 48000.0);
    // The error is compared in decibels, so the limit of 0.1 dB is relative to the level.
    EXPECT_NEAR(20 * std::log10(amplitude / expected), 0.0, 0.1);
    // Guards the test itself: if the expected value were near 0.5, a filter that did nothing could
    // pass.
    EXPECT_LT(expected, 0.5 * 0.3) << "the section cuts 2 kHz";
}

// Schedules a clip of constant 0.5 and looks for the first sample that isn't zero, which must be
// the very tick asked for and not the start of its block.
TEST_F(AudioSourceTest, PlayScheduledPutsTheFirstSampleOnItsTick)
{
    MakeManager();
    AudioClip& clip = Clip(std::vector<float>(48000, 0.5f));
    for (int offset : {0, 3000, 5000})
    {
        AudioSource& source = Source(Vector3f(0, 0, 0));
        const uint64_t clock = manager->GetDSPClock();
        const double t = double(clock + uint64_t(offset) + 2048) / 48000.0;
        // Taken back from the seconds rather than from the tick sum, because dividing and
        // multiplying by 48000 may land just under a whole number and floor to one tick less.
        const uint64_t target = uint64_t(std::floor(t * 48000.0));
        source.SetAudioClip(&clip);
        source.SetSpatialBlend(0.0f);
        source.Play(t);
        EXPECT_TRUE(source.IsPlaying());
        // Stays -1 if nothing is heard in twelve blocks, and the comparison below then fails.
        int64_t first = -1;
        // Twelve blocks are 12288 ticks, enough for the latest target at 5000 + 2048 = 7048. That
        // one falls in the seventh block, at frame 904.
        for (int block = 0; block < 12 && first < 0; ++block)
        {
            // Read before the frame is mixed, since mixing moves the clock on by a block.
            const uint64_t blockStart = manager->GetDSPClock();
            Frame();
            const std::vector<float> samples = LastBlock();
            for (size_t i = 0; i < samples.size() / 2; ++i)
                if (samples[i * 2] != 0.0f)
                {
                    first = int64_t(blockStart + i);
                    break;
                }
        }
        EXPECT_EQ(first, int64_t(target)) << offset;
        EXPECT_TRUE(source.HasScheduledStart());
        source.Stop(true);
        EXPECT_FALSE(source.IsPlaying());
        DestroyObjectHighLevel(m_Objects.back());
        m_Objects.pop_back();
    }
}

// Reads the kit's own log to check how the groups are nested and what each setter changes. The dry
// group feeds the wet group, the wet group holds the filters, and the wet group feeds the target.
TEST_F(AudioSourceTest, TheKitSeesDryUnderWetUnderTheTargetAndTheFiltersInComponentOrder)
{
    MakeManager();
    std::vector<std::string> log;
    AudioKit::SetDetailLogForTests(&log);
    AudioSource& source = Source(Vector3f(0, 0, 0), "AudioLowPassFilter", "AudioEchoFilter");
    Start(source, Clip(std::vector<float>(4800, 0.1f)), 0.0f);
    // Looks for a whole line, so the wording in the tests has to match the log exactly.
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    // Gives the position of a line, or the size of the log when it is missing.
    auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    EXPECT_TRUE(has("addGroup ASrcWetGroup <- ASrcDryGroup"));
    EXPECT_TRUE(has("addGroup FX_UseVol <- ASrcWetGroup"));
    EXPECT_LT(at("addDSP ASrcWetGroup <- Lowpass"), at("addDSP ASrcWetGroup <- Echo"));
    // Proves the echo line is really there: a missing line would give the log's size, which the
    // comparison above would accept.
    EXPECT_LT(at("addDSP ASrcWetGroup <- Echo"), ptrdiff_t(log.size()));
    int count = 0;
    ASSERT_EQ(source.GetWetGroup()->getNumDSPs(&count), 0);
    ASSERT_EQ(count, 2);
    AudioKit::DSP* dsp = nullptr;
    int type = 0;
    // The unit at index 0 is the first filter in component order, so the low-pass comes before the
    // echo.
    source.GetWetGroup()->getDSP(0, &dsp);
    dsp->getType(&type);
    EXPECT_EQ(type, AudioKit::DSP_TYPE_LOWPASS);
    source.GetWetGroup()->getDSP(1, &dsp);
    dsp->getType(&type);
    EXPECT_EQ(type, AudioKit::DSP_TYPE_ECHO);

    // The log is emptied before each step, so a line found afterwards was caused by that step
    // alone.
    log.clear();
    source.SetBypassEffects(true);
    // With effects bypassed, the dry group hangs straight under the target and the wet group is
    // left out of the path. Its units are switched off as well.
    EXPECT_TRUE(has("addGroup FX_UseVol <- ASrcDryGroup"));
    EXPECT_TRUE(has("setActive Lowpass 0"));
    EXPECT_TRUE(has("setActive Echo 0"));
    log.clear();
    source.SetBypassEffects(false);
    source.SetBypassListenerEffects(true);
    EXPECT_TRUE(has("addGroup ASrcWetGroup <- ASrcDryGroup"));
    // The wet group is back in the path, but its target is now the group without the listener's
    // effects.
    EXPECT_TRUE(has("addGroup NoFX_UseVol <- ASrcWetGroup"));
    EXPECT_TRUE(has("setActive Lowpass 1"));
    log.clear();
    source.QueryComponent<AudioEchoFilter>()->SetEnabled(false);
    // Disabling one filter sets its bypass, while bypassing the source's effects used setActive.
    // The two switches are separate.
    EXPECT_TRUE(has("setBypass Echo 1"));
    log.clear();
    source.Stop(true);
    EXPECT_TRUE(has("remove Lowpass from ASrcWetGroup"));
    EXPECT_TRUE(has("remove Echo from ASrcWetGroup"));
}

// Follows one source through pause, resume, restart, stop and seeking, using its sample position
// as the witness.
TEST_F(AudioSourceTest, PauseResumesAndStopEndsTheMainChannel)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(0, 0, 0));
    AudioClip& clip = Clip(std::vector<float>(48000, 0.5f));
    Start(source, clip, 0.0f);
    Frame();
    const unsigned position = source.GetTimeSamples();
    EXPECT_EQ(position, 1024u) << "the first update starts it and mixes one block";
    source.Pause();
    // Remembered so that the next Play can be told apart: a resume must keep this very channel,
    // while a new start would not have to.
    SoundChannelInstance* channel = source.GetMainChannel().Get();
    Frame();
    EXPECT_EQ(source.GetTimeSamples(), position);
    EXPECT_FALSE(source.IsPlaying());
    source.Play();
    EXPECT_EQ(source.GetMainChannel().Get(), channel) << "a resume keeps the channel";
    Frame();
    EXPECT_EQ(source.GetTimeSamples(), position + 1024u);
    // Playing a source that already plays restarts it at sample 0, unlike playing a paused one.
    source.Play();
    EXPECT_NE(source.GetMainChannel().Get(), nullptr);
    EXPECT_EQ(source.GetTimeSamples(), 0u) << "a second play starts over";
    source.Stop(true);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    // There is no channel after the stop, so the source itself has to keep the time: 0.5 s x 48000
    // = 24000 samples.
    source.SetTime(0.5f);
    EXPECT_EQ(source.GetTimeSamples(), 24000u);
    EXPECT_FLOAT_EQ(source.GetTime(), 0.5f);
}

TEST_F(AudioSourceTest, SettersClampAndPitchRefusesNonNumbers)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(0, 0, 0));
    source.SetPriority(300);
    EXPECT_EQ(source.GetPriority(), 256);
    source.SetDopplerLevel(-1);
    EXPECT_EQ(source.GetDopplerLevel(), 0.0f);
    // The minimum is set first, so the maximum asked for, 2, is below it and is raised to 5.
    source.SetMinDistance(5);
    source.SetMaxDistance(2);
    EXPECT_EQ(source.GetMaxDistance(), 5.0f);
    source.SetSpread(720);
    EXPECT_FLOAT_EQ(source.GetSpread(), 360.0f);
    source.SetReverbZoneMix(3);
    EXPECT_FLOAT_EQ(source.GetReverbZoneMix(), 1.1f);
    // A known pitch before the two refused calls, so the check afterwards can show that neither
    // changed it.
    source.SetPitch(2.0f);
    {
        LogCapture log;
        source.SetPitch(std::nanf(""));
        EXPECT_TRUE(log.Contains("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
        source.SetPitch(INFINITY);
        EXPECT_TRUE(log.Contains("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    }
    EXPECT_EQ(source.GetPitch(), 2.0f);
    // Reverb sends in millibels.
    EXPECT_EQ(AudioSource::ReverbRoomLevel(1.1f), 1000);
    // Between 0 and 1 the level is 2000 x log10(mix): 1 gives 0 and 0.5 gives -602. A mix of 0 has
    // no logarithm and gets the floor of -10000. The top mix of 1.1 gives 1000, far above the 83
    // that formula would yield.
    EXPECT_EQ(AudioSource::ReverbRoomLevel(1.0f), 0);
    EXPECT_EQ(AudioSource::ReverbRoomLevel(0.5f), -602);
    EXPECT_EQ(AudioSource::ReverbRoomLevel(0.0f), -10000);
}

TEST_F(AudioSourceTest, ADisabledSourceRefusesToPlay)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(0, 0, 0));
    source.SetAudioClip(&Clip(std::vector<float>(100, 0.5f)));
    // Disabled after the clip is set, so the lack of a clip can't be the reason for the refusal.
    source.SetEnabled(false);
    LogCapture log;
    source.Play();
    EXPECT_TRUE(log.Contains("Can not play a disabled audio source"));
    EXPECT_FALSE(source.GetMainChannel().IsValid());
}

// A curve set by script is stretched in time so that its last key lies at 1. One whose last key is
// at 0 can't be stretched that way, and the old curve stays.
TEST_F(AudioSourceTest, CustomCurvesAreRescaledToEndAtOneAndACurveEndingAtZeroIsRefused)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(0, 0, 0), "AudioLowPassFilter");
    AnimationCurveTpl<float> curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(4.0f, 0.0f));
    ASSERT_TRUE(source.SetCustomCurve(kCustomRolloffCurve, curve));
    // The last key at time 4 is moved to 1, so every time is divided by 4.
    EXPECT_EQ(source.GetCustomCurve(kCustomRolloffCurve)->GetKey(1).time, 1.0f);
    // A copy, since the getter returns a pointer to the source's own curve and the setter should
    // be handed a separate one.
    AnimationCurveTpl<float> stored = *source.GetCustomCurve(kCustomRolloffCurve);
    ASSERT_TRUE(source.SetCustomCurve(kCustomRolloffCurve, stored));
    EXPECT_EQ(source.GetCustomCurve(kCustomRolloffCurve)->GetKey(1).time, 1.0f) << "an equal curve is ignored";

    AnimationCurveTpl<float> atZero;
    atZero.AddKey(Keyframe(-2.0f, 1.0f));
    atZero.AddKey(Keyframe(0.0f, 0.5f));
    LogCapture log;
    EXPECT_FALSE(source.SetCustomCurve(kSpatialBlendCurve, atZero));
    // Still the one key it had before, so a refused curve leaves no trace.
    EXPECT_EQ(source.GetCustomCurve(kSpatialBlendCurve)->GetKeyCount(), 1);
    // Curve types run from 0 to 3, so 9 names no curve.
    EXPECT_FALSE(source.SetCustomCurve(9, curve));
    AudioLowPassFilter& filter = *source.QueryComponent<AudioLowPassFilter>();
    EXPECT_FALSE(filter.SetCustomLowpassLevelCurve(atZero));
    // Three calls were refused up to here, but only two messages were logged.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(filter.SetCustomLowpassLevelCurve(curve));
    EXPECT_EQ(filter.GetCustomLowpassLevelCurve().GetKey(1).time, 1.0f);
}

// The cutoff is held as a curve value from 0 to 1, turned around: cutoff = 22000 - 21990 x value,
// so 0 is 22000 Hz and 1 is 10 Hz.
TEST_F(AudioSourceTest, TheLowPassCutoffMapping)
{
    MakeManager();
    AudioLowPassFilter& filter = *Source(Vector3f(0, 0, 0), "AudioLowPassFilter").QueryComponent<AudioLowPassFilter>();
    filter.Reset();
    // A reset filter has the value 0.77272725, which comes to about 5007.7 Hz.
    EXPECT_NEAR(filter.GetCutoffFrequency(), 22000.0f - 21990.0f * 0.77272725f, 1e-2f);
    struct Case
    {
        float set, key, read;
    };
    // Each row gives the cutoff set, the key value stored and the cutoff read back. 11005 gives
    // (22000 - 11005) / 21990 = 0.5; 30000 and -5 are held to the ends before they are stored.
    const Case cases[] = {{22000, 0, 22000}, {10, 1, 10}, {30000, 0, 22000}, {-5, 1, 10}, {11005, 0.5f, 11005}};
    for (const Case& c : cases)
    {
        filter.SetCutoffFrequency(c.set);
        // Setting a plain cutoff replaces the curve by a single key, which means the same cutoff
        // at every distance.
        ASSERT_EQ(filter.GetCustomLowpassLevelCurve().GetKeyCount(), 1);
        EXPECT_NEAR(filter.GetCustomLowpassLevelCurve().GetKey(0).value, c.key, 1e-6f) << c.set;
        EXPECT_NEAR(filter.GetCutoffFrequency(), c.read, 1e-2f) << c.set;
    }
    // Keys outside [0, 1] read back at the ends.
    for (const auto& [value, read] : {std::pair{1.5f, 10.0f}, std::pair{-0.2f, 22000.0f}})
    {
        const Keyframe key(0.0f, value);
        AnimationCurveTpl<float> curve;
        curve.Assign(&key, &key + 1);
        // A single key at time 0 is accepted here, although a longer curve that ends at 0 is
        // refused. The value is stored out of range and only held when it is read.
        filter.SetCustomLowpassLevelCurve(curve);
        EXPECT_EQ(filter.GetCutoffFrequency(), read);
    }
}

TEST_F(AudioSourceTest, AUnitMadeAfterTheFieldsChangedGetsThemAtOnce)
{
    MakeManager();
    Quelt::GameObject& go = Make("Echo", Vector3f(0, 0, 0), "AudioSource", "AudioEchoFilter");
    AudioEchoFilter& echo = *go.QueryComponent<AudioEchoFilter>();
    // Drops the unit made with the component, so the changes below reach only the fields.
    echo.ReleaseDSP();
    // The delay is a whole number of milliseconds, so 1234.9 is stored as 1234.
    echo.SetDelayFromScript(1234.9f);
    echo.m_DecayRatio = 0.25f;
    // Making the unit must also send it the current fields; without that it would start with its
    // own defaults. Parameter 0 is the delay and 1 the decay ratio.
    AudioKit::DSP* dsp = echo.GetOrCreateDSP();
    ASSERT_NE(dsp, nullptr);
    float value = 0;
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 1234.0f);
    dsp->getParameter(1, &value, nullptr, 0);
    EXPECT_EQ(value, 0.25f);
    // The unit keeps script values within its own range.
    echo.SetDelayFromScript(9000.0f);
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 5000.0f);
}

// Writes bad values straight into the fields, as loading could, and checks what the consistency
// check makes of them.
TEST_F(AudioSourceTest, FilterFieldsAreClampedByTheConsistencyCheck)
{
    MakeManager();
    Quelt::GameObject& go = Make("Filters", Vector3f(0, 0, 0), "AudioListener", "AudioEchoFilter", "AudioChorusFilter",
                                 "AudioHighPassFilter");
    AudioEchoFilter& echo = *go.QueryComponent<AudioEchoFilter>();
    // The delay is kept within 10 to 5000. 0x80000000 goes to the low end and not the high one, as
    // a number with the sign bit set would if taken as negative.
    for (const auto& [stored, kept] : {std::pair{3u, 10u}, std::pair{7000u, 5000u}, std::pair{0x80000000u, 10u}})
    {
        echo.m_Delay = stored;
        echo.CheckConsistency();
        EXPECT_EQ(echo.m_Delay, kept) << stored;
    }
    AudioChorusFilter& chorus = *go.QueryComponent<AudioChorusFilter>();
    chorus.m_Delay = 0.05f;
    chorus.m_Rate = 25;
    // NaN can't be moved to the nearest end of a range, so the depth gets the fixed value 0.03
    // instead.
    chorus.m_Depth = std::nanf("");
    chorus.CheckConsistency();
    EXPECT_EQ(chorus.m_Delay, 0.1f);
    EXPECT_EQ(chorus.m_Rate, 20.0f);
    EXPECT_EQ(chorus.m_Depth, 0.03f);
    AudioHighPassFilter& high = *go.QueryComponent<AudioHighPassFilter>();
    // Infinity does have a nearest end, the upper limit of 22000.
    high.m_CutoffFrequency = INFINITY;
    high.CheckConsistency();
    EXPECT_EQ(high.m_CutoffFrequency, 22000.0f);
    AudioReverbFilter& reverb =
        *Make("Reverb", Vector3f(0, 0, 0), "AudioSource", "AudioReverbFilter").QueryComponent<AudioReverbFilter>();
    reverb.Reset();
    reverb.CheckConsistency();
    EXPECT_EQ(reverb.m_RoomRolloff, 0.0f);
}

// Under a built-in preset the unit gets the preset's values for some parameters and the filter's
// own fields for others. Under the user preset the room level too comes from the field.
TEST_F(AudioSourceTest, ReverbPresetsOverrideTheirFieldsAndBelowZeroActsAsTheUserPreset)
{
    MakeManager();
    Quelt::GameObject& go = Make("Reverb", Vector3f(0, 0, 0), "AudioSource", "AudioReverbFilter");
    AudioReverbFilter& reverb = *go.QueryComponent<AudioReverbFilter>();
    AudioKit::DSP* dsp = reverb.GetOrCreateDSP();
    ASSERT_NE(dsp, nullptr);
    // Reads the unit and not the filter's fields, so it shows what the kit was really told.
    auto parameter = [&](int index)
    {
        float v = 0;
        dsp->getParameter(index, &v, nullptr, 0);
        return v;
    };
    reverb.SetReverbPreset(23);
    reverb.m_Room = -50;
    reverb.m_DryLevel = -300;
    reverb.m_ReflectionsDelay = 0.1f;
    // Fields written directly reach the unit only through this call.
    reverb.Update();
    // The room comes from preset 23 and not from the field's -50.
    EXPECT_EQ(parameter(1), -1000.0f);
    EXPECT_EQ(parameter(2), -4000.0f);
    EXPECT_EQ(parameter(7), 1700.0f);
    // The dry level and the reflections delay aren't taken from the preset, so the filter's own
    // values get through.
    EXPECT_EQ(parameter(0), -300.0f);
    EXPECT_FLOAT_EQ(parameter(6), 0.1f);
    // A preset below 0, the user preset 27 and one past it, 40, all behave alike: the room field
    // of -50 is sent.
    for (int preset : {-3, 27, 40})
    {
        reverb.SetReverbPreset(preset);
        reverb.m_Room = -50;
        reverb.Update();
        EXPECT_EQ(parameter(1), -50.0f) << preset;
    }
    // Every row: Instance 0, RoomLF 0, DecayLFRatio 1, references 5000 and 250.
    for (int p = 0; p < kReverbPresetCount; ++p)
    {
        const AudioKit::ReverbProperties* row = GetReverbPreset(p);
        ASSERT_NE(row, nullptr);
        // Rows are numbered from 0 but environments from -1, so row 0 has environment -1 and row 5
        // has 4.
        EXPECT_EQ(row->Environment, p - 1);
        EXPECT_EQ(row->RoomLF, 0);
        EXPECT_EQ(row->HFReference, 5000.0f);
        EXPECT_EQ(row->LFReference, 250.0f);
    }
    // There is no row for -1 or 27; callers must expect null there, since 27 is the user preset
    // and takes its values from the fields.
    EXPECT_EQ(GetReverbPreset(-1), nullptr);
    EXPECT_EQ(GetReverbPreset(27), nullptr);
    EXPECT_EQ(GetReverbPreset(5)->Reverb, -1104);
    EXPECT_EQ(GetReverbPreset(0)->Flags, 0x33Fu);
}

// A zone keeps its fields apart from the record it sends: which of the two the kit gets depends on
// the preset.
TEST_F(AudioSourceTest, ReverbZonesClampTheirDistancesAndSendTheirRecord)
{
    MakeManager();
    AudioReverbZone& zone = *Make("Zone", Vector3f(1, 2, 3), "AudioReverbZone").QueryComponent<AudioReverbZone>();
    EXPECT_EQ(zone.m_Room, -1000) << "preset 1's fields";
    EXPECT_FLOAT_EQ(zone.m_DecayTime, 1.49f);
    ASSERT_NE(zone.GetKitReverb(), nullptr);
    bool active = false;
    zone.GetKitReverb()->getActive(&active);
    EXPECT_TRUE(active);
    zone.m_MinDistance = 20;
    zone.m_MaxDistance = 5;
    // The minimum wins: a maximum of 5 below a minimum of 20 is raised to 20.
    zone.CheckConsistency();
    EXPECT_EQ(zone.m_MinDistance, 20.0f);
    EXPECT_EQ(zone.m_MaxDistance, 20.0f);
    // The setter holds the distance at 0 or more and also passes it to the kit, as the attributes
    // read below show.
    zone.SetMinDistance(-4);
    EXPECT_EQ(zone.m_MinDistance, 0.0f);
    AudioKit::Vector position{};
    // Started at -1, which no valid distance can be, so a call that filled in nothing would be
    // noticed.
    float lo = -1, hi = -1;
    zone.GetKitReverb()->get3DAttributes(&position, &lo, &hi);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 20.0f);

    // While a built-in preset is chosen, a changed field is kept in the zone but doesn't alter
    // what is sent.
    zone.SetReverbPreset(5);
    zone.SetField(zone.m_Room, -500);
    EXPECT_EQ(zone.m_Room, -500);
    AudioKit::ReverbProperties sent{};
    zone.GetKitReverb()->getProperties(&sent);
    EXPECT_EQ(sent.Room, -1000) << "preset 5's row";
    // Choosing the user preset now sends the room of -500 that was stored earlier.
    zone.SetReverbPreset(27);
    zone.GetKitReverb()->getProperties(&sent);
    EXPECT_EQ(sent.Room, -500);
    EXPECT_EQ(sent.Environment, -1);
    EXPECT_EQ(sent.Flags, 0x33Fu);
    zone.SetReverbPreset(-7);
    zone.GetKitReverb()->getProperties(&sent);
    EXPECT_EQ(sent.Room, -500) << "below 0 is the user preset";

    zone.m_RoomRolloffFactor = 4;
    // Waking up sets a rolloff factor of 4 back to 0.
    zone.AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(zone.m_RoomRolloffFactor, 0.0f);
    zone.SetEnabled(false);
    zone.GetKitReverb()->getActive(&active);
    EXPECT_FALSE(active);
}

// Two listeners show which one counts. Sources measure to the first in the manager's list, while
// the kit takes its position from whichever listener updated last.
TEST_F(AudioSourceTest, TheNewestListenerIsFirstAndTheKitHearsTheOneUpdatedLast)
{
    MakeManager();
    AudioListener& a = Listener(Vector3f(1, 0, 0));
    AudioListener& b = Listener(Vector3f(0, 5, 0));
    // Cast to the base type the manager's list holds, so both pointers are compared as the same
    // type.
    EXPECT_EQ(manager->GetFirstListener(), static_cast<AudioManagerMember*>(&b));
    AudioSource& source = Source(Vector3f(0, 5, 4));
    source.m_MinDistance = 1;
    // Sources measure to the position the listener stored at its update.
    Frame();
    // The newest listener is 4 m away, so the level is 1 / 4. The older one is about 6.5 m away
    // and would have given 0.15.
    EXPECT_FLOAT_EQ(source.GetAttenuation(), 0.25f) << "distance to the newest";
    b.SetEnabled(false);
    EXPECT_EQ(manager->GetFirstListener(), static_cast<AudioManagerMember*>(&a));
    a.SetVelocityUpdateMode(2);
    // Called directly rather than through a frame, so only this listener tells the kit where it
    // is.
    a.AudioUpdate();
    AudioKit::Vector position{}, forward{}, up{};
    manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &forward, &up);
    EXPECT_EQ(position.x, 1.0f);
    // An unrotated listener faces +z with +y up.
    EXPECT_EQ(forward.z, 1.0f);
    EXPECT_EQ(up.y, 1.0f);
}

// ---- Stored forms ----

namespace
{
// The stored source of every version, laid out by its own transfer.
struct StoredSource
{
    // The current version. Tests set another one to get the older layouts and their upgrades.
    int version = 4;
    StoredBehaviourFields behaviour;
    // File and path 0 mean no object, so neither a mixer group nor a clip is looked up.
    int32_t mixerFile = 0, clipFile = 0;
    int64_t mixerPath = 0, clipPath = 0;
    bool playOnAwake = true;
    float volume = 0.5f, pitch = 1.5f;
    // These three are written only in version 1, where they shape the curve that the upgrade
    // builds.
    float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
    bool loop = true, mute = false, spatialize = false;
    int priority = 100;
    float doppler = 2.0f, minDistance = 2.0f, maxDistance = 100.0f, pan = 0.25f;
    int rolloffMode = 2;
    // Effects, listener effects, reverb zones, in that order. Only the middle one is set, so a
    // reader that mixed them up would be caught.
    bool bypass[3] = {false, true, false};
    // Rolloff, spatial blend, spread and reverb zone mix, in the order they are stored.
    AnimationCurveTpl<float> curves[4];
    static const char* GetTypeString() { return "AudioSource"; }
    // One function both describes the layout and writes the values, so the type tree and the bytes
    // can't drift apart. The order of the calls is the order in the file.
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        behaviour.TransferBehaviour(transfer);
        // The oldest form has no mixer group, priority, distances or curves, and ends early after
        // the loop flag.
        if (version == 1)
        {
            transfer.Transfer(clipFile, "m_audioClip.m_FileID");
            transfer.Transfer(clipPath, "m_audioClip.m_PathID");
            transfer.Transfer(playOnAwake, "m_PlayOnAwake");
            // Pads after the single flag so that the floats that follow are aligned. Leaving it
            // out would shift everything behind it.
            transfer.Align();
            transfer.Transfer(volume, "m_Volume");
            transfer.Transfer(pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(loop, "Loop");
            transfer.Align();
            return;
        }
        transfer.Transfer(mixerFile, "OutputAudioMixerGroup.m_FileID");
        transfer.Transfer(mixerPath, "OutputAudioMixerGroup.m_PathID");
        transfer.Transfer(clipFile, "m_audioClip.m_FileID");
        transfer.Transfer(clipPath, "m_audioClip.m_PathID");
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(loop, "Loop");
        transfer.Transfer(mute, "Mute");
        transfer.Transfer(spatialize, "Spatialize");
        // One padding after all three flags, not one after each.
        transfer.Align();
        transfer.Transfer(priority, "Priority");
        transfer.Transfer(doppler, "DopplerLevel");
        transfer.Transfer(minDistance, "MinDistance");
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(pan, "Pan2D");
        transfer.Transfer(rolloffMode, "rolloffMode");
        transfer.Transfer(bypass[0], "BypassEffects");
        transfer.Transfer(bypass[1], "BypassListenerEffects");
        transfer.Transfer(bypass[2], "BypassReverbZones");
        transfer.Align();
        transfer.Transfer(curves[0], "rolloffCustomCurve");
        // The stored name isn't the one in the code: this curve is read back as the spatial blend
        // curve.
        transfer.Transfer(curves[1], "panLevelCustomCurve");
        transfer.Transfer(curves[2], "spreadCustomCurve");
        transfer.Transfer(curves[3], "reverbZoneMixCustomCurve");
    }
};

// A source without a game object, reset to its defaults. It isn't in the fixture's lists, so
// TearDown won't destroy it.
AudioSource& NewSource()
{
    AudioSource* source =
        static_cast<AudioSource*>(Object::Produce(ClassID(AudioSource), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    return *source;
}
} // namespace

// Writes the same values in each layout and checks what the source makes of them. The older forms
// need converting, and a version above the current one must still be read.
TEST_F(AudioSourceTest, StoredFormsOfEveryVersionAndTheirUpgrades)
{
    for (int version : {1, 2, 3, 4, 9})
    {
        SCOPED_TRACE(version);
        StoredSource stored;
        stored.version = version;
        stored.curves[0].AddKey(Keyframe(0.0f, 1.0f));
        stored.curves[0].AddKey(Keyframe(50.0f, 0.0f));
        stored.curves[1].AddKey(Keyframe(0.0f, 0.7f));
        stored.curves[1].AddKey(Keyframe(100.0f, 0.2f));
        stored.curves[2].AddKey(Keyframe(0.0f, 0.0f));
        stored.curves[3].AddKey(Keyframe(10.0f, 1.0f));
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        AudioSource& source = NewSource();
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, source).corrupted);
        source.CheckConsistency();
        // Version 9 counts as upgraded too: the flag means any version other than the current 4.
        EXPECT_EQ(source.IsUpgraded(), version != 4);
        EXPECT_EQ(source.GetVolume(), 0.5f);
        EXPECT_EQ(source.GetPitch(), 1.5f);
        EXPECT_TRUE(source.GetLoop());
        if (version == 1)
        {
            // The curve of 1 / x, floored at 0 and capped at 1, times the
            // volume, over 0..500 in normalised distance.
            EXPECT_EQ(source.GetRolloffMode(), 2);
            EXPECT_EQ(source.GetMaxDistance(), 500.0f);
            const AnimationCurveTpl<float>& rolloff = *source.GetCustomCurve(kCustomRolloffCurve);
            // The keys are at 0, then at 0.1, 0.2, 0.4 and so on up to 409.6, which is thirteen
            // doublings, and last at 500.
            ASSERT_EQ(rolloff.GetKeyCount(), 2 + 13) << "0, 0.1 x 2^k below 500, 500";
            EXPECT_FLOAT_EQ(rolloff.GetKey(0).value, 0.5f);
            EXPECT_FLOAT_EQ(rolloff.GetKey(1).time, 0.1f / 500.0f);
            EXPECT_FLOAT_EQ(rolloff.GetKey(1).value, 1.0f) << "10 x 0.5, capped at the maximum volume";
            // Key 5 lies at 0.1 x 2^4 = 1.6, so its value is 0.5 / 1.6 = 0.3125.
            EXPECT_FLOAT_EQ(rolloff.GetKey(5).value, 0.5f / 1.6f);
            EXPECT_FLOAT_EQ(rolloff.GetKey(14).time, 1.0f);
            EXPECT_FLOAT_EQ(rolloff.GetKey(14).value, 0.5f / 500.0f);
            // The default of a reset source, not the 100 of the stored struct, which was never
            // written.
            EXPECT_EQ(source.GetPriority(), 128) << "not in the oldest form";
            continue;
        }
        EXPECT_EQ(source.GetPriority(), 100);
        EXPECT_EQ(source.GetMaxDistance(), 100.0f);
        EXPECT_TRUE(source.GetBypassListenerEffects());
        // Version 2 kept curves over world distance, so they are divided by the stored maximum of
        // 100: the key at 50 goes to 0.5. From version 3 on the times are already right and stay
        // as they are.
        const float scale = version == 2 ? 0.01f : 1.0f;
        EXPECT_FLOAT_EQ(source.GetCustomCurve(kCustomRolloffCurve)->GetKey(1).time, 50.0f * scale);
        EXPECT_FLOAT_EQ(source.GetCustomCurve(kSpatialBlendCurve)->GetKey(1).time, 100.0f * scale);
        EXPECT_FLOAT_EQ(source.GetCustomCurve(kReverbZoneMixCurve)->GetKey(0).time, 10.0f)
            << "the reverb mix is never rescaled";
        DestroySingleObject(&source);
    }
}

// Feeds values that no setter would let through. Numbers out of range go to the nearest end, and
// NaN, which has none, gets a default.
TEST_F(AudioSourceTest, BadStoredValuesGetClampsAndDefaults)
{
    StoredSource stored;
    stored.volume = std::nanf("");
    stored.pitch = INFINITY;
    stored.priority = -40;
    stored.minDistance = -3;
    stored.maxDistance = std::nanf("");
    stored.doppler = 1e30f;
    stored.curves[0].AddKey(Keyframe(0.0f, 1.0f));
    stored.curves[0].AddKey(Keyframe(std::nanf(""), 0.0f));
    // A very long curve with values jumping between 0 and 1. All 5000 keys must survive, so length
    // alone is no reason to drop any.
    for (int i = 0; i < 5000; ++i)
        stored.curves[1].AddKey(Keyframe(float(i), float(i % 2)));
    // The spread is stored as a part of 360 degrees, so the value 7 is held to 1 and read as 360.
    stored.curves[2].AddKey(Keyframe(0.0f, 7.0f));
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    BuildStoredForm(stored, tree, bytes);
    AudioSource& source = NewSource();
    ReadObjectBytesTolerantly(tree, bytes, source);
    source.CheckConsistency();
    EXPECT_EQ(source.GetVolume(), 1.0f);
    EXPECT_EQ(source.GetPitch(), 3.0f);
    EXPECT_EQ(source.GetPriority(), 0);
    EXPECT_EQ(source.GetMinDistance(), 0.0f);
    EXPECT_GT(source.GetMaxDistance(), 0.0f);
    EXPECT_EQ(source.GetDopplerLevel(), 5.0f);
    EXPECT_EQ(source.GetCustomCurve(kCustomRolloffCurve)->GetKeyCount(), 1) << "the NaN key is stripped";
    EXPECT_EQ(source.GetCustomCurve(kSpatialBlendCurve)->GetKeyCount(), 5000);
    EXPECT_EQ(source.GetSpread(), 360.0f) << "a single spread key is kept in [0, 1]";
    EXPECT_GE(source.CalculateRolloff(3.0f), 0.0f);

    // Truncations of a stored form never read past it.
    StoredSource small;
    small.curves[0].AddKey(Keyframe(0.0f, 1.0f));
    small.curves[0].AddKey(Keyframe(1.0f, 0.0f));
    TypeTree smallTree(kMemTypeTree);
    BuildStoredForm(small, smallTree, bytes);
    // Starts with no bytes at all. A step of 3 stops at varying places inside four-byte values
    // while keeping the number of runs down.
    for (size_t n = 0; n < bytes.size(); n += 3)
    {
        AudioSource& cut = NewSource();
        ReadObjectBytesTolerantly(smallTree, std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(n)), cut);
        cut.CheckConsistency();
        // Wherever the data ends, the curve must be left with a key to evaluate.
        EXPECT_GE(cut.GetCustomCurve(kCustomRolloffCurve)->GetKeyCount(), 1);
        DestroySingleObject(&cut);
    }
    DestroySingleObject(&source);
}

// Uses values unlike the defaults, such as priority 7 against 128, so a field lost on the way
// can't pass unnoticed.
TEST_F(AudioSourceTest, TheCurrentFormRoundTripsThroughTheWriterAndStreamedReader)
{
    AudioSource& source = NewSource();
    source.SetVolume(0.25f);
    source.SetPriority(7);
    source.m_MaxDistance = 42;
    source.SetSpatialBlend(0.5f);
    source.SetBypassReverbZones(true);
    const std::vector<uint8_t> bytes = WriteObjectBytes(source);
    AudioSource& copy = NewSource();
    ReadObjectBytes(bytes, copy);
    EXPECT_EQ(copy.GetVolume(), 0.25f);
    EXPECT_EQ(copy.GetPriority(), 7);
    EXPECT_EQ(copy.GetMaxDistance(), 42.0f);
    EXPECT_EQ(copy.GetSpatialBlend(), 0.5f);
    EXPECT_TRUE(copy.GetBypassReverbZones());
    // The writer uses the current version, so reading it back must not trigger an upgrade.
    EXPECT_FALSE(copy.IsUpgraded());
    DestroySingleObject(&source);
    DestroySingleObject(&copy);
}

// The filter's fields outlive its unit. After a restart, and again under a wholly new manager, a
// unit must be made from those fields, and no pointer to an old unit may remain.
TEST_F(AudioSourceTest, UnitsAreMadeAgainWithTheirFieldsAfterARestartAndForgottenWithTheirSystem)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(0, 0, 0), "AudioEchoFilter");
    AudioEchoFilter& echo = *source.QueryComponent<AudioEchoFilter>();
    // Chosen to differ from the unit's own default of 500, so a unit that never got the field is
    // noticed.
    echo.SetDelayFromScript(321.0f);
    Start(source, Clip(std::vector<float>(4800, 0.1f)), 0.0f);
    Frame();
    manager->RestartSoundSystem();
    EXPECT_EQ(echo.GetDSP(), nullptr) << "the stop released the source's units";
    source.Play();
    AudioKit::DSP* dsp = echo.GetDSP();
    ASSERT_NE(dsp, nullptr);
    float value = 0;
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 321.0f) << "not the unit's default 500";
    int count = 0;
    source.GetWetGroup()->getNumDSPs(&count);
    // One unit and not two: the release and the new play didn't leave an old one in the chain.
    EXPECT_EQ(count, 1);

    // A new kit system: the old one's units and groups are gone, not used.
    SetManagerInContext(ManagerContext::kAudioManager, nullptr);
    manager->MainThreadCleanup();
    DestroySingleObject(manager);
    manager = nullptr;
    MakeManager();
    // The component still exists while the system its unit belonged to is gone, so the pointer has
    // to read as null and not as the old address.
    EXPECT_EQ(echo.GetDSP(), nullptr);
    EXPECT_EQ(source.GetWetGroup(), nullptr);
    // Switching the filter off and on is enough to get a unit on the new system, without playing
    // the source.
    echo.SetEnabled(false);
    echo.SetEnabled(true);
    ASSERT_NE(echo.GetDSP(), nullptr);
    echo.GetDSP()->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 321.0f);
}

TEST_F(AudioSourceTest, AListenersFiltersSitOnTheFXGroupAndItsVelocityModeFollowsItsBody)
{
    MakeManager();
    Quelt::GameObject& ear = Make("Ear", Vector3f(0, 0, 0), "AudioListener", "AudioLowPassFilter");
    // There is no source here and nothing is played: a filter beside a listener has its unit as
    // soon as it is made.
    AudioKit::DSP* dsp = ear.QueryComponent<AudioLowPassFilter>()->GetDSP();
    ASSERT_NE(dsp, nullptr);
    AudioKit::ChannelGroup* fx = manager->GetChannelGroup_FX_IgnoreVolume();
    int count = 0;
    fx->getNumDSPs(&count);
    ASSERT_EQ(count, 1);
    AudioKit::DSP* first = nullptr;
    fx->getDSP(0, &first);
    EXPECT_EQ(first, dsp);
    AudioListener& listener = *ear.QueryComponent<AudioListener>();
    // Mode 0 lasts until the first update, which then settles on a fixed mode by looking for a
    // rigid body.
    EXPECT_EQ(listener.GetVelocityUpdateMode(), 0);
    Frame();
    EXPECT_EQ(listener.GetVelocityUpdateMode(), 2) << "no rigid body: dynamic";
}

namespace
{
// A global because the handler is passed as a plain function pointer, which can't carry the test's
// own data.
std::vector<bool> gDeviceChanges;
void NoteChange(bool deviceWasChanged)
{
    gDeviceChanges.push_back(deviceWasChanged);
}
} // namespace

// Calls the kit's callback by hand and then asks the manager to report. Forced kit errors show
// which failures are passed back and which changes are reported.
TEST_F(AudioSourceTest, ADeviceListChangeSelectsTheDefaultDeviceAndFlagsTheManager)
{
    gDeviceChanges.clear();
    AudioManager::SetConfigurationChangedHandler(&NoteChange);
    MakeManager();
    // Starting the manager may itself leave a change to report, so that is sent out and forgotten
    // before counting begins.
    manager->DispatchConfigurationChanged();
    gDeviceChanges.clear();
    AudioKit::System* system = manager->GetFMODSystem();
    // Makes just the next call of this function fail; the same call succeeds again further down.
    AudioKit::SetFaultForTests("System::getNumDrivers", AudioKit::ERR_INTERNAL, 1);
    EXPECT_EQ(AudioDeviceListChangedCallback(system, 0, nullptr, nullptr), AudioKit::ERR_INTERNAL);
    manager->DispatchConfigurationChanged();
    EXPECT_TRUE(gDeviceChanges.empty()) << "the driver count failed: nothing";
    EXPECT_EQ(AudioDeviceListChangedCallback(system, 5, nullptr, nullptr), 0) << "another callback type";
    manager->DispatchConfigurationChanged();
    EXPECT_TRUE(gDeviceChanges.empty());
    // Only now is a change flagged, and the handler hears of it with true, meaning the device
    // itself changed.
    EXPECT_EQ(AudioDeviceListChangedCallback(system, 0, nullptr, nullptr), 0);
    manager->DispatchConfigurationChanged();
    ASSERT_EQ(gDeviceChanges.size(), 1u);
    EXPECT_TRUE(gDeviceChanges[0]);
    // The driver count works this time but selecting the driver fails, so the error is returned
    // and a message is logged.
    AudioKit::SetFaultForTests("System::setDriver", AudioKit::ERR_OUTPUT_INIT, 1);
    {
        LogCapture log;
        EXPECT_EQ(AudioDeviceListChangedCallback(system, 0, nullptr, nullptr), AudioKit::ERR_OUTPUT_INIT);
        EXPECT_TRUE(log.Contains("Default audio device was changed, but the audio system failed to initialize it ("));
        EXPECT_TRUE(log.Contains("). Attempting to reset sound system."));
    }
    // The handler isn't tied to this manager object, so it is removed here or later tests would
    // still call it.
    AudioManager::SetConfigurationChangedHandler(nullptr);
}

// The two forms of Stop differ: false ends the main channel only, true ends the one-shots as well.
// Filters and the place in the active list last as long as anything still plays.
TEST_F(AudioSourceTest, OneShotsKeepTheFiltersAndTheSourceActiveUntilStoppedWithThem)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(0, 0, 0), "AudioLowPassFilter");
    AudioClip& clip = Clip(std::vector<float>(48000, 0.25f));
    source.SetSpatialBlend(0.0f);
    source.PlayOneShot(clip, 0.5f);
    source.PlayOneShot(clip, 1.0f);
    EXPECT_EQ(source.GetOneShotCount(), 2u);
    EXPECT_TRUE(source.IsPlaying());
    // A reference to the manager's own list, so each search below sees its current state.
    const auto& active = manager->GetActiveSources();
    EXPECT_NE(std::find(active.begin(), active.end(), static_cast<AudioManagerMember*>(&source)), active.end());
    // The low-pass at its default cutoff barely touches a constant: the two
    // one-shots mix to 0.25 x (0.5 + 1).
    for (int i = 0; i < 4; ++i)
        Frame();
    // Index 1000 is the left sample of frame 500. The wide tolerance allows for the low-pass.
    EXPECT_NEAR(LastBlock()[1000], 0.375f, 1e-3f);
    source.Stop(false);
    EXPECT_EQ(source.GetOneShotCount(), 2u);
    int count = 0;
    source.GetWetGroup()->getNumDSPs(&count);
    EXPECT_EQ(count, 1) << "the filters stay while one-shots play";
    EXPECT_NE(std::find(active.begin(), active.end(), static_cast<AudioManagerMember*>(&source)), active.end());
    source.Stop(true);
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    // With the last one-shot gone the filter's unit leaves the chain, and the source leaves the
    // active list.
    source.GetWetGroup()->getNumDSPs(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(std::find(active.begin(), active.end(), static_cast<AudioManagerMember*>(&source)), active.end());
    EXPECT_FALSE(source.IsPlaying());
}

// Both one-shots have to get the same velocity. If each worked it out alone, the second would find
// the new position already stored and get 0.
TEST_F(AudioSourceTest, OneShotsOfOnePassShareTheVelocityOfTheMovingObject)
{
    MakeManager();
    // Frames of exactly 1/20 s: an inverse delta time of 20.
    const FixedFrameTime frames(20);
    AudioSource& source = Source(Vector3f(0, 0, 0));
    AudioClip& clip = Clip(std::vector<float>(48000, 0.25f));
    source.PlayOneShot(clip, 1.0f);
    source.PlayOneShot(clip, 1.0f);
    // This frame lets the source store its first position, so the move below is measured from the
    // origin.
    Frame();
    source.GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(0.5f, 0, -1));
    source.SetVelocityUpdateMode(2);
    // Velocity is the move times the inverse frame time: (0.5, 0, -1) x 20 = (10, 0, -20). The
    // update is called directly, so nothing else runs between the move and the check.
    source.AudioUpdate();
    ASSERT_EQ(source.GetOneShotCount(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        AudioKit::Channel* channel = source.GetOneShot(i)->GetFMODChannel();
        ASSERT_NE(channel, nullptr);
        AudioKit::Vector position{}, velocity{};
        channel->get3DAttributes(&position, &velocity);
        EXPECT_FLOAT_EQ(position.x, 0.5f);
        EXPECT_FLOAT_EQ(velocity.x, 10.0f) << i;
        EXPECT_FLOAT_EQ(velocity.z, -20.0f) << i;
    }
    source.Stop(true);
}

// The oldest form didn't store whether a source was 3D; that came from its clip. The upgrade can
// settle it only when the clip is known.
TEST_F(AudioSourceTest, AnOldSourceOfAClipWithout3DBecomes2DWithoutReverb)
{
    MakeManager();
    AudioClip& clip = Clip(std::vector<float>(100, 0.5f));
    ASSERT_FALSE(clip.GetLegacy3D());
    for (bool withClip : {false, true})
    {
        StoredSource stored;
        stored.version = 1;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        // As constructed, not reset: spatial blend 1.
        AudioSource* source =
            static_cast<AudioSource*>(Object::Produce(ClassID(AudioSource), 0, kMemBaseObject, kCreateObjectDefault));
        ReadObjectBytesTolerantly(tree, bytes, *source);
        // The clip is put in between reading and checking, since the conversion happens in the
        // consistency check. Without a clip the blend and the reverb mix stay at 1.
        if (withClip)
            source->m_AudioClip = &clip;
        source->CheckConsistency();
        EXPECT_EQ(source->GetSpatialBlend(), withClip ? 0.0f : 1.0f);
        EXPECT_EQ(source->GetReverbZoneMix(), withClip ? 0.0f : 1.0f);
        DestroySingleObject(source);
    }
}

TEST_F(AudioSourceTest, SpatializeWithoutAPluginWarnsAndPlaysThroughTheKitsPanning)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(2, 0, 0));
    Listener();
    // Stores the listener's position, which the source needs to work out its distance of 2.
    Frame();
    source.SetAudioClip(&Clip(std::vector<float>(48000, 0.5f)));
    source.SetSpatialBlend(1.0f);
    source.SetLoop(true);
    {
        LogCapture log;
        source.SetSpatialize(true);
        source.Play();
        EXPECT_TRUE(log.Contains("Failed to initialize spatializer. No plugin has been selected. Please check that "
                                 "the project audio settings and the plugin importer settings have been set up "
                                 "correctly."));
    }
    // No unit was made, so the source must still be heard through ordinary panning and rolloff.
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
    Frame();
    Frame();
    const std::vector<float> block = LastBlock();
    EXPECT_NEAR(block[201], 0.25f, 1e-6f) << "fully right at half the level";
    EXPECT_NEAR(block[200], 0.0f, 1e-6f);
    float value = 0;
    // With no spatializer unit there is nothing to set or read, and both calls report that by
    // returning false.
    EXPECT_FALSE(source.SetSpatializerFloat(0, 1.0f));
    EXPECT_FALSE(source.GetSpatializerFloat(0, &value));
    source.SetSpatialize(false);
    EXPECT_FALSE(source.GetSpatialize());
}

// A restart closes every group, also those of sources that aren't playing and so are on no list.
// Such a source has to notice that its groups are gone and make new ones on the next Play.
TEST_F(AudioSourceTest, ASourceOffTheListsGetsNewGroupsAfterARestart)
{
    MakeManager();
    // Made with its groups (play on awake, no clip yet), then on no list.
    AudioSource& source = Source(Vector3f(0, 0, 0));
    ASSERT_NE(source.GetDryGroup(), nullptr);
    manager->RestartSoundSystem();
    EXPECT_EQ(source.GetDryGroup(), nullptr) << "the close took the old groups";
    source.SetAudioClip(&Clip(std::vector<float>(48000, 0.5f)));
    source.SetSpatialBlend(0.0f);
    source.Play();
    ASSERT_NE(source.GetDryGroup(), nullptr);
    Frame();
    // Full level shows that the new groups really lead to the output.
    EXPECT_NEAR(LastBlock()[100], 0.5f, 1e-6f);
}

namespace
{
// The stored low-pass in its own layout. Version 2 has its curve over world distance; version 3
// has it over normalised distance.
struct StoredLowPass
{
    int version = 2;
    StoredBehaviourFields behaviour;
    float resonance = 2.0f;
    AnimationCurveTpl<float> curve;
    static const char* GetTypeString() { return "AudioLowPassFilter"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        behaviour.TransferBehaviour(transfer);
        transfer.Transfer(resonance, "m_LowpassResonanceQ");
        transfer.Transfer(curve, "lowpassLevelCustomCurve");
    }
};
} // namespace

TEST_F(AudioSourceTest, OldLowPassCurvesOverWorldDistanceAreRescaledByTheSourcesMaximum)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(0, 0, 0), "AudioLowPassFilter");
    // The conversion takes this maximum from the source beside the filter: 250 of 500 becomes 0.5.
    source.SetMaxDistance(500.0f);
    AudioLowPassFilter& filter = *source.QueryComponent<AudioLowPassFilter>();
    for (int version : {2, 3})
    {
        StoredLowPass stored;
        stored.version = version;
        stored.curve.AddKey(Keyframe(0.0f, 0.0f));
        stored.curve.AddKey(Keyframe(250.0f, 1.0f));
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, filter).corrupted);
        // Reading only marks the curve as old. The conversion waits for the awake call, when the
        // source beside the filter can be asked.
        EXPECT_EQ(filter.NeedsConversion(), version == 2);
        filter.AwakeFromLoad(kAwakeDefault);
        EXPECT_FALSE(filter.NeedsConversion());
        EXPECT_EQ(filter.GetLowpassResonanceQ(), 2.0f);
        // Version 3 keeps its key at 250 untouched, so a curve that is already current is never
        // scaled twice.
        EXPECT_FLOAT_EQ(filter.GetCustomLowpassLevelCurve().GetKey(1).time, version == 2 ? 0.5f : 250.0f) << version;
    }
}

// A mixer sleeps until something plays through it. The constant clip makes the group's volume
// readable straight from the output.
TEST_F(AudioSourceTest, ASourceRoutedToAMixerGroupWakesTheMixerAndPlaysAtTheGroupsVolume)
{
    MakeManager();
    Listener();
    AudioClip& clip = Clip(std::vector<float>(48000, 0.5f));
    audiomixer::TestMixer m = audiomixer::SmallTree();
    m.snapshots[0].values[1] = -6.0206f; // Music at one half
    const MixerWithMusic made(m);
    ASSERT_TRUE(made.ready);
    AudioMixer& mixer = *made.mixer;
    AudioMixerGroup& music = *made.music;
    // The mixer has been loaded, but with no source on it it's still suspended.
    EXPECT_TRUE(IsMixerSuspended(*mixer.GetRuntime()));
    AudioSource& source = Source(Vector3f(0, 0, 0));
    source.SetOutputAudioMixerGroup(music.GetInstanceID());
    Start(source, clip, 0.0f);
    EXPECT_FALSE(IsMixerSuspended(*mixer.GetRuntime()));
    Frame();
    Frame();
    // Checked twice: closely against the gain for the exact decibel value, and loosely against the
    // plain half that value is meant to be.
    EXPECT_NEAR(Rms(0, 256), 0.5 * audiomixer::DecibelToGain(-6.0206f), 1e-4);
    EXPECT_NEAR(Rms(0, 256), 0.25, 0.25 * 0.01);
    // Back to the engine's groups at full level.
    source.SetOutputAudioMixerGroup(0);
    // Moving the source back needs no new Play: the next block already has the full level.
    Frame();
    EXPECT_NEAR(Rms(0, 256), 0.5, 1e-4);
    // The mixer is a local and goes before TearDown destroys the source, so the source is off the
    // group and stopped by then.
    source.Stop(true);
}

// ---- Scenes heard through the capture of the mix ----

namespace
{
// The mix written to a float WAV in a fresh folder: the kit reads
// QUELT_AUDIO_CAPTURE when the sound system starts.
class MixCapture
{
public:
    // Has to be made before MakeManager, because the variable is only read when the sound system
    // starts.
    MixCapture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelt-mix-XXXXXX").string();
        // mkdtemp replaces the six X's in the string itself, so the pattern holds the real folder
        // name afterwards. On failure the folder stays empty, which is what Made reports.
        m_Folder = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        m_Path = m_Folder + "/mix.wav";
        setenv("QUELT_AUDIO_CAPTURE", m_Path.c_str(), 1);
    }
    ~MixCapture()
    {
        // Removes the variable so that sound systems started by later tests don't capture.
        unsetenv("QUELT_AUDIO_CAPTURE");
        std::error_code error;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, error);
    }
    bool Made() const { return !m_Folder.empty(); }
    // One output channel of what has been mixed so far (stereo output).
    std::vector<float> Channel(int channel) const
    {
        // Reads the whole file anew on every call, so a result covers what was mixed up to then
        // and doesn't grow later.
        std::ifstream file(m_Path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<float> out;
        // Samples begin at byte 58 and a stereo frame takes 8 bytes: the left channel is at 58, 66
        // and so on, the right at 62, 70. A sample cut off at the end is left out.
        for (size_t at = 58 + size_t(channel) * 4; at + 4 <= bytes.size(); at += 8)
        {
            float v;
            // Copied byte by byte because an offset such as 58 isn't aligned for a float.
            std::memcpy(&v, &bytes[at], 4);
            out.push_back(v);
        }
        return out;
    }

private:
    std::string m_Folder, m_Path;
};

// Used as an index into the captured samples: the clock read between two frames is where the next
// block begins in the capture.
uint64_t DspClock(AudioManager& manager)
{
    unsigned hi = 0, lo = 0;
    manager.GetFMODSystem()->getDSPClock(&hi, &lo);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return uint64_t(hi) << 32 | lo;
}

// Rising zero crossings of s over [begin, end).
int RisingCrossings(const std::vector<float>& s, size_t begin, size_t end)
{
    int count = 0;
    // Starts at 1 at the earliest because each step looks at the sample before. A tone of f Hz
    // over t seconds gives f x t crossings, to within one.
    for (size_t i = std::max<size_t>(begin, 1); i < end && i < s.size(); ++i)
        count += s[i - 1] < 0.0f && s[i] >= 0.0f;
    return count;
}

// Needs end above begin and both within s. Nothing is checked here, so callers assert first that
// enough has been captured.
double RmsOf(const std::vector<float>& s, size_t begin, size_t end)
{
    double sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(end - begin));
}

// The number of frames one call of Frame adds to the capture; the tests turn counts of blocks into
// sample positions with it.
constexpr unsigned kCaptureBlock = 1024;
constexpr double kCaptureRate = 48000.0;
} // namespace

// Drives a source past the listener at a steady speed and counts the periods heard on the way in
// and on the way out.
TEST_F(AudioSourceTest, ASourcePassingAt20MetresASecondIsHeardAtTheDopplerPitch)
{
    MixCapture capture;
    ASSERT_TRUE(capture.Made());
    MakeManager();
    // Frames of 1/50 s: a step of 0.4 m is 20 m/s.
    const FixedFrameTime frames(50);

    Listener();
    // The road runs along x, 2 m in front of the listener (who faces +z).
    const float lane = 2.0f, startX = -30.0f, step = 0.4f;
    AudioSource& source = Source(Vector3f(startX, 0, lane));
    source.SetMinDistance(1000.0f); // no rolloff: the pitch is what is measured
    Start(source, Clip(Sine(1000, 0.5f)), 1.0f);
    Transform& road = source.GetGameObject().GetComponent<Transform>();
    // Without this first position the opening move would have nothing to be measured from.
    Frame(); // the source starts still
    const uint64_t first = DspClock(*manager);
    const int blocks = 150;
    std::vector<double> heardHz;
    for (int k = 0; k < blocks; ++k)
    {
        // Block k is mixed after move k + 1, so x runs from -29.6 to 30. A block holds 21.3 ms of
        // sound while the time manager counts 20 ms; the speed of 20 m/s comes from the latter.
        const double x = startX + step * (k + 1);
        road.SetLocalPosition(Vector3f(float(x), 0, lane));
        Frame();
        // The Doppler formula for a still listener: f c / (c + v . u), u
        // the unit vector from the listener to the source.
        const double c = 340.0, r = std::sqrt(x * x + lane * lane);
        // At block 5, x is -27.6 and the speed toward the listener about 19.95, which gives 1000 x
        // 340 / 320.05 = 1062 Hz.
        heardHz.push_back(1000.0 * c / (c + 20.0 * x / r));
    }
    std::vector<float> left = capture.Channel(0), right = capture.Channel(1);
    ASSERT_GE(left.size(), size_t(first + uint64_t(blocks) * kCaptureBlock));
    // The tone moves from the left channel to the right as the source passes, so the sum is
    // measured to have it whole on both sides.
    std::vector<float> mono(left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = left[i] + right[i];
    // Coming (x from -28 to -20) and going (from +20 to +28): 20 blocks
    // each, measured by their rising zero crossings.
    for (int from : {5, 125})
    {
        double expected = 0.0;
        for (int k = from; k < from + 20; ++k)
            expected += heardHz[size_t(k)] / 20.0;
        // Twenty blocks are 0.43 s, or some 450 periods. One crossing more or less is then about
        // 0.2 percent, within the 0.4 allowed.
        const size_t begin = size_t(first) + size_t(from) * kCaptureBlock, end = begin + 20 * kCaptureBlock;
        const double measured = RisingCrossings(mono, begin, end) / (double(end - begin) / kCaptureRate);
        EXPECT_NEAR(measured, expected, expected * 0.004) << "from block " << from;
    }
    EXPECT_GT(heardHz[5], 1055.0) << "coming: about 1000 x 340 / 320";
    EXPECT_LT(heardHz[144], 950.0) << "going: about 1000 x 340 / 360";
    source.Stop(true);
}

// Places a source fully to the right and widens it. The right channel must keep its level while
// the left fills in.
TEST_F(AudioSourceTest, SpreadNarrowsThePanByTheArcsMeanCosine)
{
    MixCapture capture;
    ASSERT_TRUE(capture.Made());
    MakeManager();
    Listener();
    // 750 Hz: whole periods in a block.
    AudioClip& clip = Clip(Sine(750, 0.5f));
    for (float spread : {0.0f, 90.0f, 180.0f, 360.0f})
    {
        // On the listener's right: p3 = 1.
        AudioSource& source = Source(Vector3f(5, 0, 0));
        // The source is well inside the minimum distance, so no rolloff touches the levels.
        source.SetMinDistance(1000.0f);
        source.SetSpread(spread);
        Start(source, clip, 1.0f);
        Frame();
        // Taken after the first frame, so the block in which the source starts is left out.
        const uint64_t at = DspClock(*manager);
        Frame();
        Frame();
        const std::vector<float> left = capture.Channel(0), right = capture.Channel(1);
        ASSERT_GE(left.size(), size_t(at + 2 * kCaptureBlock));
        const double l = RmsOf(left, size_t(at), size_t(at) + 2 * kCaptureBlock);
        const double r = RmsOf(right, size_t(at), size_t(at) + 2 * kCaptureBlock);
        // The kit's law: pan = p3 sin(h) / h, h half the spread in radians;
        // the balance then scales the left by 1 - pan.
        const double h = spread * kPi / 360.0;
        // No spread would divide by zero, so the limit of 1 is used, fully right. At 180 degrees
        // pan is 2 / pi = 0.637 and the left has 0.363 of the right; at 360 it is 0 and both are
        // equal.
        const double pan = h > 0 ? std::sin(h) / h : 1.0;
        EXPECT_NEAR(r, 0.5 / std::sqrt(2.0), 1e-4) << spread;
        EXPECT_NEAR(l / r, 1.0 - pan, 1e-4) << spread;
        source.Stop(true);
        DestroyObjectHighLevel(m_Objects.back());
        m_Objects.pop_back();
    }
}

// Separates the reverb from the direct sound by subtracting the known clip from the mix, then
// measures the wet level at three distances and the fall of the tail.
TEST_F(AudioSourceTest, AReverbZoneAddsItsWetLevelAndItsTailFallsByItsDecayTime)
{
    MixCapture capture;
    ASSERT_TRUE(capture.Made());
    MakeManager();
    Listener();
    // The zone's own settings: Room -1000 and Reverb 0 mB send at
    // 10^(-1000 / 2000); decay 1 s, no damping (HF ratio 1), no delays.
    AudioReverbZone& zone = *Make("Zone", Vector3f(0, 0, 0), "AudioReverbZone").QueryComponent<AudioReverbZone>();
    // The user preset, so that the fields set below are what the kit gets.
    zone.SetReverbPreset(27);
    zone.SetField(zone.m_Room, -1000);
    zone.SetField(zone.m_Reverb, 0);
    zone.SetField(zone.m_DecayTime, 1.0f);
    zone.SetField(zone.m_DecayHFRatio, 1.0f);
    zone.SetField(zone.m_ReflectionsDelay, 0.0f);
    zone.SetField(zone.m_ReverbDelay, 0.0f);
    zone.SetField(zone.m_Diffusion, 100.0f);
    zone.SetMinDistance(10.0f);
    zone.SetMaxDistance(15.0f);
    // About 0.316, the expected ratio of wet to dry level with the listener well inside the zone.
    const double level = std::pow(10.0, -1000.0 / 2000.0);

    // White noise, 2D, sent whole (reverb zone mix 1: room 0 mB).
    std::vector<float> noise(48000);
    // A fixed seed, so every run plays the same noise.
    uint32_t seed = 12345;
    for (float& v : noise)
    {
        // Unsigned arithmetic wraps around at 2^32, which the generator counts on.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits are moved to lie around 0 and divided by 2^24, giving values from -0.5
        // up to just under 0.5 that a float holds exactly.
        v = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
    }
    const double dryRms = RmsOf(noise, 0, noise.size());
    AudioSource& source = Source(Vector3f(0, 0, 0));
    // Reverb is kept out of the first block, so the clip can be found in the mix sample for
    // sample.
    source.SetBypassReverbZones(true);
    const uint64_t started = DspClock(*manager);
    Start(source, Clip(noise), 0.0f);
    Frame();
    // The dry path is the clip itself: find where it starts in the mix.
    std::vector<float> left = capture.Channel(0);
    size_t offset = size_t(started);
    while (offset < left.size() && left[offset] == 0.0f)
        ++offset;
    ASSERT_LT(offset, left.size());
    // An exact match shows that the clip arrives unscaled, which the subtraction below depends on.
    ASSERT_EQ(left[offset], noise[0]);
    source.SetBypassReverbZones(false);

    struct Case
    {
        float zoneZ;   // the zone's distance from the listener
        double weight; // 1 within the minimum, 0 from the maximum, linear between
    };
    // The zone's range is 10 to 15 m, so 12.5 lies halfway and weighs 0.5.
    const Case cases[] = {{0.0f, 1.0}, {12.5f, 0.5}, {20.0f, 0.0}};
    for (const Case& c : cases)
    {
        zone.GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(0, 0, c.zoneZ));
        // Two decay times to settle, then 40 blocks measured.
        for (int i = 0; i < 94; ++i)
            Frame();
        const uint64_t from = DspClock(*manager);
        for (int i = 0; i < 40; ++i)
            Frame();
        left = capture.Channel(0);
        const std::vector<float> right = capture.Channel(1);
        ASSERT_GE(left.size(), size_t(from) + 40 * kCaptureBlock);
        const std::vector<float>* sides[] = {&left, &right};
        for (const std::vector<float>* side : sides)
        {
            // What is left once the dry clip is taken out is the wet.
            std::vector<float> wet(40 * kCaptureBlock);
            for (size_t i = 0; i < wet.size(); ++i)
            {
                // The clip loops, so the position in the mix is taken back to the clip's start and
                // wrapped at its length.
                const size_t n = size_t(from) + i;
                wet[i] = (*side)[n] - noise[(n - offset) % noise.size()];
            }
            // Inside the zone the wet level must be within 0.5 dB of weight x 0.316 x dry; outside
            // it must all but vanish.
            const double wetRms = RmsOf(wet, 0, wet.size());
            if (c.weight == 0.0)
                EXPECT_LT(wetRms, 1e-3 * dryRms) << "outside the zone";
            else
                EXPECT_NEAR(20 * std::log10(wetRms / (c.weight * level * dryRms)), 0.0, 0.5) << c.zoneZ;
        }
    }

    // Back inside, then the source stops: the tail alone, falling 60 dB
    // per decay time.
    zone.GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(0, 0, 0));
    for (int i = 0; i < 94; ++i)
        Frame();
    source.Stop(true);
    const uint64_t stopped = DspClock(*manager);
    // 47 blocks are just over one second, enough for the later window, which ends 0.8 s after the
    // stop.
    for (int i = 0; i < 47; ++i)
        Frame();
    left = capture.Channel(0);
    const size_t window = size_t(0.2 * kCaptureRate);
    // Two windows of 0.2 s that begin 0.4 s apart. At 60 dB a second the later one should be 24 dB
    // lower.
    const size_t early = size_t(stopped) + size_t(0.2 * kCaptureRate),
                 late = size_t(stopped) + size_t(0.6 * kCaptureRate);
    ASSERT_GE(left.size(), late + window);
    const double drop = 20 * std::log10(RmsOf(left, early, early + window) / RmsOf(left, late, late + window));
    EXPECT_NEAR(drop, 60.0 * 0.4 / 1.0, 1.5);
}

// Plays one clip through a mixer group at double pitch and then past the mixer, so the clip's own
// period serves as the measure.
TEST_F(AudioSourceTest, AMixerGroupAtPitchTwoHalvesThePeriodHeard)
{
    MixCapture capture;
    ASSERT_TRUE(capture.Made());
    MakeManager();
    Listener();
    AudioClip& clip = Clip(Sine(1000, 0.5f));
    audiomixer::TestMixer m = audiomixer::SmallTree();
    // Music's pitch in a slot of its own, at 2 in both snapshots.
    m.groups[1].pitch = 5;
    // The value pushed has to land at index 5, the slot the group's pitch was just pointed at.
    for (audiomixer::TestSnapshot& snapshot : m.snapshots)
        snapshot.values.push_back(2.0f);
    const MixerWithMusic made(m);
    ASSERT_TRUE(made.ready);
    AudioSource& source = Source(Vector3f(0, 0, 0));
    source.SetOutputAudioMixerGroup(made.music->GetInstanceID());
    Start(source, clip, 0.0f);
    Frame();
    // Read one block after the start, and likewise after the change of route, so neither span
    // includes a change-over.
    const uint64_t routed = DspClock(*manager);
    for (int i = 0; i < 20; ++i)
        Frame();
    // Back on the engine's groups: the clip's own period.
    source.SetOutputAudioMixerGroup(0);
    Frame();
    const uint64_t plain = DspClock(*manager);
    for (int i = 0; i < 20; ++i)
        Frame();
    const std::vector<float> left = capture.Channel(0);
    ASSERT_GE(left.size(), size_t(plain) + 20 * kCaptureBlock);
    const size_t span = 20 * kCaptureBlock;
    // Period in samples as span over crossings: 48 for the plain 1 kHz tone and 24 at double
    // pitch.
    const double pitchedPeriod = double(span) / RisingCrossings(left, size_t(routed), size_t(routed) + span);
    const double plainPeriod = double(span) / RisingCrossings(left, size_t(plain), size_t(plain) + span);
    // Counted crossings: within one crossing of the span's.
    EXPECT_NEAR(plainPeriod, kCaptureRate / 1000.0, kCaptureRate / 1000.0 * 0.005);
    EXPECT_NEAR(pitchedPeriod, plainPeriod / 2.0, plainPeriod / 2.0 * 0.005);
    source.Stop(true);
}

// Checks both lists a playing source can be on when the system stops: the one for started sources
// and the one for those still waiting for an update.
TEST_F(AudioSourceTest, AStopReleasesTheUnitsOfEveryPlayingSourceScheduledOnlyOrStarted)
{
    MakeManager();
    AudioClip& clip = Clip(std::vector<float>(4800, 0.1f));
    std::vector<AudioLowPassFilter*> filters;
    for (int i = 0; i < 3; ++i)
    {
        AudioSource& source = Source(Vector3f(0, 0, 0), "AudioLowPassFilter");
        source.SetAudioClip(&clip);
        filters.push_back(source.QueryComponent<AudioLowPassFilter>());
    }
    auto play = [&]
    {
        for (AudioLowPassFilter* filter : filters)
            filter->GetGameObject().QueryComponent<AudioSource>()->Play();
    };
    // Three started sources: each one's clean-up takes it off the list the
    // stop walks, and none may be skipped.
    play();
    // This update moves the three sources from scheduled to started.
    Frame();
    manager->RestartSoundSystem();
    for (size_t i = 0; i < filters.size(); ++i)
        EXPECT_EQ(filters[i]->GetDSP(), nullptr) << "started source " << i << " kept its unit";
    // Counted after the first restart has released the units. The second round must come back to
    // exactly this number, or something was left in the kit.
    const int before = AudioKit::GetLiveObjectCountForTests();
    // Played and not yet started by an update: on the scheduled list only,
    // each with its filter's unit and its groups.
    play();
    // The unit exists from the moment of Play, before any update, so the stop has to release it
    // even for a source that was never heard.
    ASSERT_NE(filters[0]->GetDSP(), nullptr);
    manager->RestartSoundSystem();
    for (size_t i = 0; i < filters.size(); ++i)
        EXPECT_EQ(filters[i]->GetDSP(), nullptr) << "scheduled source " << i << " kept its unit";
    EXPECT_EQ(AudioKit::GetLiveObjectCountForTests(), before) << "units left in the kit";
}

// A new rolloff curve makes the source read and write back the cone orientation of each of its
// channels. The calls are logged to check the pairs and their order.
TEST_F(AudioSourceTest, ANewRolloffCurveReadsEachChannelsConeOrientationBack)
{
    MakeManager();
    AudioSource& source = Source(Vector3f(0, 0, 0));
    AudioClip& clip = Clip(std::vector<float>(4800, 0.1f));
    Start(source, clip, 1.0f);
    // Gives the source a second channel besides the main one, so two pairs of calls are expected.
    source.PlayOneShot(clip, 1.0f);
    std::vector<std::string> calls;
    AudioKit::SetCallLogForTests(&calls);
    AnimationCurveTpl<float> curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(20.0f, 0.0f));
    ASSERT_TRUE(source.SetCustomCurve(kCustomRolloffCurve, curve));
    // Logging ends at once, so later calls don't reach the local vector.
    AudioKit::SetCallLogForTests(nullptr);
    const std::vector<std::string> expected = {"get3DConeOrientation", "set3DConeOrientation", "get3DConeOrientation",
                                               "set3DConeOrientation"};
    // Other kit calls may appear in the log too; only those on the cone orientation are compared.
    std::vector<std::string> seen;
    for (const std::string& call : calls)
        if (call.find("ConeOrientation") != std::string::npos)
            seen.push_back(call);
    EXPECT_EQ(seen, expected) << "one-shot, then the main channel";
    // Another curve type reads nothing back.
    calls.clear();
    AudioKit::SetCallLogForTests(&calls);
    ASSERT_TRUE(source.SetCustomCurve(kSpreadCurve, curve));
    AudioKit::SetCallLogForTests(nullptr);
    // The spread curve is set on the same two channels, so a count of 0 shows that the read-back
    // belongs to the rolloff curve.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.find("ConeOrientation") != std::string::npos; }),
              0);
    source.Stop(true);
}
