// The audio, microphone and webcam calls as scripts make them, under the
// embedded runtime with the engine and test assemblies.
#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/AudioSource/AudioSource.h"
#include "Runtime/Audio/Filters/AudioFilter.h"
#include "Runtime/Audio/Video/WebCamCaptureManager.h"
#include "Runtime/Audio/Video/WebCamTexture.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Player/UserAuthorization.h"
#include "Tests/Support/LogCapture.h"

#include <chrono>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

// Mono keeps its runtime's allocations to the end of the process.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its C name and reads suppressions from the text it
    // returns, one per line. "leak:" drops reports with the given library in their stack, so leaks
    // in the engine's own code still fail the run.
    return "leak:libmonosgen-2.0.so\n";
}

namespace audio_bindings_tests
{
// What the scripts log: this executable does not link the core log call.
std::vector<std::string> gScriptLog;
// Stored as the type number, a space and the text, so a test compares one string for both: a
// warning reads "2 AudioSource...". The object the message belongs to is dropped.
void RecordScriptLog(int type, ScriptingStringPtr message, ScriptingObjectPtr)
{
    gScriptLog.push_back(std::to_string(type) + " " + scripting_cpp_string_for(message).c_str());
}

// Fixture that gives each test its own audio manager, two recording drivers and one fake camera.
// SetUp puts them in place of the process-wide state and TearDown puts that state back. The
// helpers below record what they make, so a test need not destroy its own objects.
class AudioBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (::testing::Test::IsSkipped())
            return;
        // Kept so that TearDown can hand the context back as it was found.
        m_SavedManager = GetManagerPtrFromContext(ManagerContext::kAudioManager);
        AudioKit::SetSimulatedDriversForTests(0);
        AudioKit::SetBlockPerUpdateForTests(true);
        AudioKit::RecordDriverForTests mic;
        mic.name = "Mic";
        // The same driver is listed twice on purpose: the microphone test expects the names to
        // come out as "Mic" and "Mic 1".
        AudioKit::SetRecordDriversForTests({mic, mic});
        // The webcam class is taken down before the camera list changes and brought up again after
        // it, so it does not live through a change of cameras. TearDown keeps the same order.
        WebCamTexture::CleanupClass();
        FakeCamera cam = MakeFakeCamera("Cam", 640, 480);
        // A short frame time keeps the pixel test's wait for a first picture short.
        cam.frameMilliseconds = 2;
        SetFakeCamerasForTests({cam});
        WebCamTexture::InitializeClass();
        m_Manager =
            static_cast<AudioManager*>(Object::Produce(ClassID(AudioManager), 0, kMemBaseObject, kCreateObjectDefault));
        // The manager goes through the steps of a loaded object by hand: reset, read its settings
        // from bytes, awake. It enters the context before it awakes, so code that asks the context
        // for the audio manager during the awake gets this one.
        m_Manager->Reset();
        ReadObjectBytes(AudioSettingsBytes(AudioSettingsValues()), *m_Manager);
        SetManagerInContext(ManagerContext::kAudioManager, m_Manager);
        m_Manager->AwakeFromLoad(kAwakeDefault);
        RegisterAudioInternalCalls();
        // The curves the scripts make need their handles (core calls this
        // executable does not link).
        Scripting::RegisterInternalCall("QueltEngine.AnimationCurve::Init",
                                        reinterpret_cast<const void*>(&NativeValueICalls::AnimationCurve_Init));
        Scripting::RegisterInternalCall("QueltEngine.AnimationCurve::Cleanup",
                                        reinterpret_cast<const void*>(&NativeValueICalls::AnimationCurve_Cleanup));
        // Sends the scripts' Debug.Log output to gScriptLog, which the one-shot test compares
        // whole.
        Scripting::RegisterInternalCall("QueltEngine.DebugLogHandler::Internal_Log",
                                        reinterpret_cast<const void*>(&RecordScriptLog));
        // The log is a global and would otherwise carry lines over from the test before.
        gScriptLog.clear();
        // Set as the last step. When the base set-up skips the test this stays false, and TearDown
        // then leaves alone the audio state that was never replaced.
        m_Audio = true;
    }
    void TearDown() override
    {
        if (m_Audio)
        {
            // Game objects go first and take their components with them, while the audio manager
            // those components use is still there.
            for (Quelt::GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
            // Looked up by ID, not by pointer: a test may have destroyed the object already, and
            // the lookup then gives null and the entry is passed over.
            for (int id : m_Objects)
                if (Object* o = Object::IDToPointer(id))
                    DestroySingleObject(o);
            WebCamTexture::CleanupClass();
            ClearFakeCamerasForTests();
            // The context is emptied before the manager is cleaned up and destroyed, so nothing
            // finds a half-destroyed manager there. The saved one goes back in after that.
            SetManagerInContext(ManagerContext::kAudioManager, nullptr);
            m_Manager->MainThreadCleanup();
            DestroySingleObject(m_Manager);
            SetManagerInContext(ManagerContext::kAudioManager, m_SavedManager);
            AudioKit::ClearRecordDriversForTests();
            AudioKit::SetSimulatedDriversForTests(-1);
            AudioKit::SetBlockPerUpdateForTests(false);
            AudioKit::ClearFaultsForTests();
        }
        // The base was set up first and so comes down last, after the objects whose script
        // wrappers live in its runtime.
        ScriptBehaviourTest::TearDown();
    }
    // Adds the named component to the given game object, or to a new one when none is given. A new
    // object alone is noted in m_Made: one passed in already has an owner, and noting it again
    // would destroy it twice.
    template <class T> T& Component(const char* type, Quelt::GameObject* on = nullptr)
    {
        Quelt::GameObject& go = on != nullptr ? *on : CreateGameObject("Audio");
        if (on == nullptr)
            m_Made.push_back(&go);
        QueltStr error;
        EXPECT_NE(AddComponentByName(go, type, &error), nullptr) << error.c_str();
        return *go.QueryComponent<T>();
    }
    // For objects that are no components, such as clips, mixers and snapshots. They are produced
    // and reset but not awoken, and TearDown finds them through the recorded ID.
    template <class T> T& Made(int classID)
    {
        auto* o = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
        o->Reset();
        m_Objects.push_back(o->GetInstanceID());
        return *o;
    }
    // Runs a method of the test assembly's AudioScripts class and gives back its string. The
    // scripts catch the exceptions they provoke and return them as text, so one that gets out to
    // here is a failure of the test. A null result reads "<null>", which keeps it apart from an
    // empty string.
    static std::string Call(const char* method, const ScriptingArguments& arguments = ScriptingArguments())
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("AudioScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    // Starts an argument list with an object's script wrapper; the tests append the remaining
    // arguments in the order the script method takes them.
    static ScriptingArguments With(Object* a)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(a));
        return arguments;
    }

    AudioManager* m_Manager = nullptr;
    Object* m_SavedManager = nullptr;
    std::vector<Quelt::GameObject*> m_Made;
    std::vector<int> m_Objects;
    bool m_Audio = false;
};

TEST_F(AudioBindingsTest, ArgumentChecksOfTheScriptCallsAsATable)
{
    // SetData: offsets from 0 to below the sample count, and some data; GetData
    // makes no check on the offset.
    struct DataCase
    {
        int offset, length;
        // The part before the bar is what SetData gave, the part after it what GetData gave. At
        // offset -1 both fail, but GetData answers False where SetData raises.
        const char* expected;
    } data[] = {
        {0, 10, "none True|none True"},
        {99, 2, "none True|none True"},
        {-1, 10, "ArgumentException: AudioClip.SetData failed; invalid offsetSamples|none False"},
        {100, 10, "ArgumentException: AudioClip.SetData failed; invalid offsetSamples|none "},
        {0, 0, "ArgumentException: AudioClip.SetData failed; invalid data|none True"},
    };
    for (const DataCase& c : data)
    {
        ScriptingArguments a;
        a.AddInt(c.offset);
        a.AddInt(c.length);
        const std::string got = Call("ClipData", a);
        // The result is cut to the length of the expected text, so a row may leave its tail open.
        // The row with offset 100 ends after "none " and thus says nothing of GetData's answer.
        EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << c.offset << " " << c.length;
    }

    // Pitch: infinite and NaN values are refused with their warning.
    AudioSource& source = Component<AudioSource>("AudioSource");
    struct PitchCase
    {
        float value;
        // The pitch read back after the call. The refused rows give 1.5 and not the 2 left by the
        // first row, so a refused value leaves the pitch the script method had set just before.
        const char* pitch;
        const char* warning;
    } pitches[] = {
        {2.0f, "2", nullptr},
        {std::numeric_limits<float>::infinity(), "1.5", "Attempt to set pitch to infinite value from script ignored!"},
        {-std::numeric_limits<float>::infinity(), "1.5", "Attempt to set pitch to infinite value from script ignored!"},
        {std::numeric_limits<float>::quiet_NaN(), "1.5", "Attempt to set pitch to NaN value from script ignored!"},
    };
    for (const PitchCase& c : pitches)
    {
        // Made anew for each row, so a warning from an earlier row cannot satisfy a later one.
        LogCapture log;
        ScriptingArguments a = With(&source);
        a.AddFloat(c.value);
        EXPECT_EQ(Call("Pitch", a), c.pitch) << c.value;
        if (c.warning != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.warning)) << c.value;
        }
    }

    // Curves: none raises, an empty one is logged before the type is looked at.
    struct CurveCase
    {
        // The two rows of type 9 show the order of the checks: with 0 keys the message is about
        // the empty curve, and with 2 keys the same type gets as far as the unknown-type message.
        int type, keys;
        bool isNull;
        const char* raised;
        const char* logged;
    } curves[] = {
        {0, 2, false, "none", nullptr},
        {0, 0, false, "none", "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element."},
        {9, 0, false, "none", "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element."},
        {9, 2, false, "none", "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve."},
        {1, 0, true, "ArgumentNullException: ", nullptr},
    };
    for (const CurveCase& c : curves)
    {
        LogCapture log;
        ScriptingArguments a = With(&source);
        a.AddInt(c.type);
        a.AddInt(c.keys);
        a.AddBoolean(c.isNull);
        const std::string got = Call("Curve", a);
        // Compared as a prefix: for the null curve the exception's type is checked and its message
        // left open.
        EXPECT_EQ(got.substr(0, std::string(c.raised).size()), c.raised) << c.type << " " << c.keys;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.type << " " << c.keys;
        }
    }
    // Sits on the source's own game object, which m_Made already holds, so it goes when that
    // object is destroyed.
    AudioLowPassFilter& lowPass = Component<AudioLowPassFilter>("AudioLowPassFilter", &source.GetGameObject());
    {
        LogCapture log;
        ScriptingArguments a = With(&lowPass);
        a.AddBoolean(false);
        EXPECT_EQ(Call("CutoffCurve", a), "none");
        EXPECT_TRUE(
            log.Contains("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 "
                         "element."));
        ScriptingArguments b = With(&lowPass);
        b.AddBoolean(true);
        // 23 is the length of "ArgumentNullException: ", so the message after it is not compared.
        EXPECT_EQ(Call("CutoffCurve", b).substr(0, 23), "ArgumentNullException: ");
    }

    // Snapshot lists: a missing snapshot, one of another mixer, then the weights.
    AudioMixer& mixer = Made<AudioMixer>(ClassID(AudioMixer));
    mixer.SetName("Main");
    AudioMixer& other = Made<AudioMixer>(ClassID(AudioMixer));
    AudioMixerSnapshot& a = Made<AudioMixerSnapshot>(ClassID(AudioMixerSnapshot));
    a.SetName("A");
    a.m_AudioMixer = PPtr<AudioMixer>(&mixer);
    AudioMixerSnapshot& b = Made<AudioMixerSnapshot>(ClassID(AudioMixerSnapshot));
    b.SetName("B");
    b.m_AudioMixer = PPtr<AudioMixer>(&other);
    AudioMixerSnapshot& c2 = Made<AudioMixerSnapshot>(ClassID(AudioMixerSnapshot));
    // Belongs to the right mixer, so it passes both snapshot checks and leaves the count of
    // weights as what fails.
    c2.m_AudioMixer = PPtr<AudioMixer>(&mixer);
    struct SnapshotCase
    {
        AudioMixerSnapshot* second;
        // Two snapshots are passed, so 2 weights match and 3 do not. The row for snapshot B has 3
        // as well and still raises about the foreign mixer, which shows that the snapshots are
        // checked before the counts.
        int weights;
        const char* raised;
    } snapshots[] = {
        {nullptr, 2,
         "ArgumentException: null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'Main'"},
        {&b, 3,
         "ArgumentException: Snapshot 'B' passed to AudioMixer.TransitionToSnapshots is not a snapshot from "
         "AudioMixer 'Main'"},
        {&c2, 3, "ArgumentException: Number of items in name and weight lists don't match!"},
    };
    for (const SnapshotCase& c : snapshots)
    {
        ScriptingArguments args = With(&mixer);
        args.AddObject(Scripting::ScriptingWrapperFor(&a));
        args.AddObject(c.second != nullptr ? Scripting::ScriptingWrapperFor(c.second) : nullptr);
        args.AddInt(c.weights);
        EXPECT_EQ(Call("Snapshots", args), c.raised);
    }
    // A snapshot whose mixer is gone cannot transition.
    AudioMixerSnapshot& orphan = Made<AudioMixerSnapshot>(ClassID(AudioMixerSnapshot));
    // Its mixer reference is never set, unlike those of the snapshots above.
    orphan.SetName("Orphan");
    EXPECT_EQ(Call("SnapshotAlone", With(&orphan)),
              "ArgumentException: AudioMixerSnapshot 'Orphan' has no AudioMixer to transition");
}

// Each result holds the listener's outcome before the bar and the source's after it. Channels 2
// and -1 raise for the listener, while the source takes the same numbers without an exception.
TEST_F(AudioBindingsTest, SpectraCheckTheListenersChannelButNotTheSources)
{
    AudioSource& source = Component<AudioSource>("AudioSource");
    struct Case
    {
        int count, channel;
        const char* expected;
    } cases[] = {
        {128, 0, "none|none"},
        {128, 1, "none|none"},
        {128, 2, "ArgumentException: AudioListener.GetSpectrumDataHelper failed; invalid channel|none"},
        {128, -1, "ArgumentException: AudioListener.GetSpectrumDataHelper failed; invalid channel|none"},
        // A length the kit cannot analyse reads nothing and raises nothing.
        {100, 0, "none|none"},
        {0, 0, "none|none"},
    };
    for (const Case& c : cases)
    {
        ScriptingArguments a = With(&source);
        a.AddInt(c.count);
        a.AddInt(c.channel);
        EXPECT_EQ(Call("Spectrum", a), c.expected) << c.count << " " << c.channel;
    }
}

TEST_F(AudioBindingsTest, TheScriptingRecordHoldsTheCallbacksAndTheWebcamDeviceClass)
{
    const AudioScriptingClasses& c = GetAudioScriptingClasses();
    EXPECT_TRUE(c.invokePCMReaderCallback.IsValid());
    EXPECT_TRUE(c.invokePCMSetPositionCallback.IsValid());
    EXPECT_TRUE(c.invokeOnAudioConfigurationChanged.IsValid());
    // Asserted, not expected, since the next line passes the class on to read its name.
    ASSERT_NE(c.webCamDevice, nullptr);
    EXPECT_STREQ(Scripting::GetClassName(c.webCamDevice), "WebCamDevice");
}

TEST_F(AudioBindingsTest, AnUnreadableDownloadedClipRefusesItsSamples)
{
    AudioClip& clip = Made<AudioClip>(ClassID(AudioClip));
    clip.SetName("Download");
    ASSERT_TRUE(clip.CreateUserSound("Download", 64, 1, 8000, false));
    // The first read shows that the clip can be read at all, so the refusal below comes from the
    // flag and not from a clip without samples.
    EXPECT_EQ(Call("ReadClip", With(&clip)), "none True");
    clip.SetReadAllowed(false);
    LogCapture log;
    EXPECT_EQ(Call("ReadClip", With(&clip)), "none False");
    EXPECT_TRUE(log.Contains("AudioClip.GetData failed; AudioClip Download is not readable"));
}

TEST_F(AudioBindingsTest, DestroyedObjectsRaiseAndTheFeedbackGetterAndANullOneShotDoNot)
{
    AudioSource& source = Component<AudioSource>("AudioSource");
    AudioChorusFilter& chorus = Component<AudioChorusFilter>("AudioChorusFilter", &source.GetGameObject());
    AudioClip& clip = Made<AudioClip>(ClassID(AudioClip));
    WebCamTexture& webcam = Made<WebCamTexture>(ClassID(WebCamTexture));
    ScriptingArguments a;
    // The wrappers are taken while the native objects are alive. They outlast them, and the script
    // is then left holding references to objects that are gone.
    a.AddObject(Scripting::ScriptingWrapperFor(&source));
    a.AddObject(Scripting::ScriptingWrapperFor(&clip));
    a.AddObject(Scripting::ScriptingWrapperFor(&webcam));
    a.AddObject(Scripting::ScriptingWrapperFor(&chorus));
    for (Quelt::GameObject* go : m_Made)
        DestroyObjectHighLevel(go);
    // Emptied because these pointers now dangle and TearDown would destroy them again. The clip
    // and the webcam need no such step, as m_Objects holds IDs.
    m_Made.clear();
    DestroySingleObject(&clip);
    DestroySingleObject(&webcam);
    const std::string got = Call("Destroyed", a);
    // Every call on a gone object raises, but the chorus feedback getter and
    // a one-shot without a clip.
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(got);
    while (std::getline(in, part, '|'))
        parts.push_back(part);
    // The loops below index up to 6, so a wrong number of parts has to end the test here.
    ASSERT_EQ(parts.size(), 7u) << got;
    // 22 is the length of "NullReferenceException"; the text after it is not compared.
    for (int i : {0, 1, 2, 3, 4})
        EXPECT_EQ(parts[size_t(i)].substr(0, 22), "NullReferenceException") << i << ": " << parts[size_t(i)];
    EXPECT_EQ(parts[5], "none");
    EXPECT_EQ(parts[6], "none");
    // The one-shot without a clip is the script's mistake: one warning (2).
    EXPECT_EQ(gScriptLog, (std::vector<std::string>{"2 AudioSource.PlayOneShot was called with a null clip"}));
}

TEST_F(AudioBindingsTest, MicrophonesRecordThroughTheScriptCalls)
{
    // The first field lists the devices: the second "Mic" gets a number so that scripts can tell
    // the two apart by name.
    EXPECT_EQ(Call("Microphones"), "Mic,Mic 1|1 8000 8000|True|8000-48000|0");
    Object* clip =
        Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(CallTestMethod("AudioScripts", "Recording")));
    ASSERT_NE(dynamic_cast<AudioClip*>(clip), nullptr);
    EXPECT_STREQ(static_cast<AudioClip*>(clip)->GetName(), "Microphone");
    // The script call made this clip, not Made(), so its ID is noted by hand for TearDown.
    m_Objects.push_back(clip->GetInstanceID());
    // With one block per update set in SetUp, six updates move the audio clock by a fixed amount,
    // whatever the machine's speed.
    for (int i = 0; i < 6; ++i)
        m_Manager->Update();
    ScriptingArguments a;
    a.AddString("Mic 1");
    // Six blocks of 1024 samples at 48000 Hz are 6144 samples, or 128 ms; at the recording's 8000
    // Hz that is position 1024.
    EXPECT_EQ(Call("MicrophonePosition", a), std::to_string(6 * 1024 * 8000 / 48000) + " True");
    ScriptingArguments b;
    b.AddString("Mic");
    // The other device was never started, which shows that the name picks the recording and that
    // an idle device reads 0.
    EXPECT_EQ(Call("MicrophonePosition", b), "0 False");
}

TEST_F(AudioBindingsTest, WebCamPixelsAreCheckedAndReadInTheirOrder)
{
    {
        ScriptingArguments a;
        a.AddString("");
        a.AddInt(641);
        a.AddInt(479);
        // The script sees the size it asked for, 641x479, while the checks below find the camera's
        // own 640x480 as the size of the data.
        EXPECT_EQ(Call("WebCamStart", a), "Cam+,|Cam True 641x479 30 False 0 False");
    }
    WebCamTexture* texture = dynamic_cast<WebCamTexture*>(
        Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(CallTestMethod("AudioScripts", "WebCam"))));
    ASSERT_NE(texture, nullptr);
    m_Objects.push_back(texture->GetInstanceID());
    EXPECT_EQ(texture->GetDataWidth(), 640);
    EXPECT_EQ(texture->GetDataHeight(), 480);
    // Pictures arrive on their own time, so this polls up to 2000 times with a sleep of 1 ms
    // between, and stops at the first update that brings one.
    for (int i = 0; i < 2000 && !texture->DidUpdateThisFrame(); ++i)
    {
        BaseVideoTexture::UpdateVideoTextures();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(texture->DidUpdateThisFrame());
    const uint8_t* image = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer());
    // How many frames went by during the wait is not known beforehand. The fake camera puts the
    // frame number in the fourth byte of a pixel, and FakeCameraPixel needs it to work out the
    // colours of that same picture.
    const int frame = image[3];
    BYTE bgrx[4];
    // Row 479 is the last of the camera's 480, yet it is compared with the script's first pixel:
    // scripts count rows from the other end. The line after it also turns the camera's blue,
    // green, red order into red, green, blue.
    FakeCameraPixel(frame, 0, 479, bgrx);
    const std::string first = std::to_string(bgrx[2]) + "," + std::to_string(bgrx[1]) + "," + std::to_string(bgrx[0]);
    struct BlockCase
    {
        // The edge lies between 636 and 637: 636 + 4 = 640 still fits the width, 637 + 4 = 641
        // does not. An empty block gives an empty array. 65536 x 65536 is 2^32, a product that
        // would be 0 in 32 bits; it has to give null and not an empty array.
        int x, y, w, h;
        const char* expected;
    } blocks[] = {
        {0, 0, 4, 4, "none 16"},
        {636, 476, 4, 4, "none 16"},
        {0, 0, 0, 0, "none 0"},
        {-1, 0, 4, 4,
         "ArgumentException: WebCamTexture.GetPixels failed; the block (-1, 0, 4 x 4) is outside the "
         "640 x 480 picture null"},
        {637, 0, 4, 4,
         "ArgumentException: WebCamTexture.GetPixels failed; the block (637, 0, 4 x 4) is outside the "
         "640 x 480 picture null"},
        {0, 0, 4, -4,
         "ArgumentException: WebCamTexture.GetPixels failed; the block (0, 0, 4 x -4) is outside the "
         "640 x 480 picture null"},
        {0, 0, 65536, 65536, "none null"},
    };
    for (const BlockCase& c : blocks)
    {
        ScriptingArguments a;
        a.AddInt(c.x);
        a.AddInt(c.y);
        a.AddInt(c.w);
        a.AddInt(c.h);
        EXPECT_EQ(Call("WebCamBlock", a), c.expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    {
        ScriptingArguments a;
        a.AddInt(-1);
        // With -1 the script gets the whole picture, 640 x 480 = 307200 colours, the first of them
        // at full alpha.
        EXPECT_EQ(Call("WebCamPixels32", a), "none 307200 " + first + ",255");
        LogCapture log;
        ScriptingArguments b;
        b.AddInt(5);
        // A wrong length is logged and gives null; it does not raise, unlike a block outside the
        // picture.
        EXPECT_EQ(Call("WebCamPixels32", b), "none null");
        EXPECT_TRUE(log.Contains("Input color array length needs to match width * height, but 5 != 640 * 480"));
        ScriptingArguments p;
        p.AddInt(0);
        p.AddInt(0);
        // Pixel (0, 0) has to match the first colour of the whole array, so both calls agree on
        // where the picture begins.
        EXPECT_EQ(Call("WebCamPixel", p), first + ",255");
    }
    CallTestMethod("AudioScripts", "WebCamStop");
    LogCapture log;
    ScriptingArguments a;
    a.AddInt(-1);
    // The result is left unchecked: what counts is the message logged once the camera has stopped.
    Call("WebCamPixels32", a);
    EXPECT_TRUE(log.Contains("Cannot get pixels when webcam is not running"));
}
} // namespace audio_bindings_tests
