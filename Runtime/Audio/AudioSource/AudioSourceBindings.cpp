/*
 * Forwards audio properties and calls from managed scripts to the native listener, source, filters
 * and reverb zones. An entry point that works on one object first turns its managed wrapper into a
 * native reference, then reads a field or calls the object; listener volume, pause and sample data
 * go through the shared audio manager instead. The helpers in the anonymous namespace hold the
 * logic beyond plain forwarding: argument checks, curve conversion, delay signs and access to
 * managed arrays. Filter setters mostly store a field and then call Update, while reverb zone
 * setters let the zone store the value.
 */
#include "Runtime/Audio/AudioSource/AudioSourceBindings.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioListener/AudioListener.h"
#include "Runtime/Audio/AudioSource/AudioSource.h"
#include "Runtime/Audio/Filters/AudioFilter.h"
#include "Runtime/Audio/Filters/AudioReverb.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"

#include <algorithm>
#include <cstring>

namespace
{
// Callers use the returned reference without a check, so they rely on ObjectFromWrapperOrRaise not
// coming back when the wrapper has no native object behind it.
AudioSource& Src(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioSource>(self);
}

// The same contract as Src, for the low-pass filter: the result is used at once and there is no
// null case to handle.
AudioLowPassFilter& Lp(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioLowPassFilter>(self);
}

// The clip of a managed argument; null for null or a destroyed clip.
AudioClip* ClipOrNull(ScriptingObjectPtr clip)
{
    // An instance ID of 0 stands for no object, so the lookup is skipped. A nonzero ID can still
    // give a null pointer when nothing is registered under it, which is why the pointer is tested
    // again below.
    Object* object = Scripting::GetInstanceIDFromScriptingWrapper(clip) != 0
                         ? Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(clip))
                         : nullptr;
    // The class check has to come before the static_cast, which checks nothing itself. An object
    // of another class is treated like a null argument and raises no error.
    return object != nullptr && object->IsDerivedFrom(ClassID(AudioClip)) ? static_cast<AudioClip*>(object) : nullptr;
}

// Stores a pitch from a script unless it is NaN or infinite. A rejected value costs a warning and
// not an exception, so the script carries on and the source keeps its former pitch.
void SetPitchFromScript(AudioSource& source, float value)
{
    uint32_t bits = 0;
    // memcpy reads the float's 32 bits without breaking the aliasing rules, as a pointer cast
    // would.
    std::memcpy(&bits, &value, 4);
    // In IEEE 754 an exponent with all bits set means infinity or NaN, and the mantissa tells them
    // apart. 1.0f is 0x3F800000, so the masked value differs and the pitch passes. Infinity is
    // 0x7F800000 with mantissa 0; a NaN such as 0x7FC00000 has mantissa 0x400000. The sign bit is
    // masked out, so negative infinity is caught too.
    if ((bits & 0x7F800000u) == 0x7F800000u)
    {
        WarningStringObject((bits & 0x007FFFFFu) != 0 ? "Attempt to set pitch to NaN value from script ignored!"
                                                      : "Attempt to set pitch to infinite value from script ignored!",
                            source.GetInstanceID());
        return;
    }
    // Any finite value gets here, negative and zero included; this function sets no range.
    source.SetPitch(value);
}

// Play with a delay in samples at 44100 Hz (deprecated).
void PlayFromScript(AudioSource& source, uint64_t delay)
{
    // The warning is tied to the source's instance ID and does not stop playback: the delay is
    // still honoured below. Leaving the argument at 0 gives no warning.
    if (delay != 0)
        WarningStringObject(
            "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
            source.GetInstanceID());
    // Play takes one double for two meanings: a negative number is a delay in seconds from now, a
    // positive one a scheduled time. 22050 samples become -0.5, half a second. The conversion to
    // double must come before the minus sign, since negating the unsigned value would wrap round
    // to a huge positive number. A delay of 0 gives -0.0, which compares equal to 0.
    source.Play(-double(delay) * (1.0 / 44100.0));
}
// A curve handed in by a script: its native curve, null for a null curve.
const AnimationCurveTpl<float>* NativeCurve(ScriptingObjectPtr curve)
{
    // The cast is unchecked, so the argument must be a managed AnimationCurve. A non-null managed
    // curve can still yield a null native pointer, and callers test for that as well.
    return curve != nullptr ? static_cast<const AnimationCurveTpl<float>*>(Scripting::GetNativeHandlePtr(curve))
                            : nullptr;
}

// A new managed curve over a copy of the keys (default wrap modes).
ScriptingObjectPtr NewManagedCurve(const AnimationCurveTpl<float>& source)
{
    // Without the scripting classes there is no type to instantiate, so the caller gets a null
    // curve and no error is logged.
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    if (classes == nullptr || classes->AnimationCurve == nullptr)
        return nullptr;
    ScriptingObjectPtr object = Scripting::NewManagedObject(classes->AnimationCurve);
    if (object == nullptr)
        return nullptr;
    // Initialisation must come before the native handle is read below, because the keys are copied
    // into the curve behind that handle.
    NativeValueICalls::AnimationCurve_Init(object, nullptr);
    // The key count is tested before GetKey(0) is used, as an empty curve has no first key. Assign
    // takes a half-open range: with 3 keys it runs from key 0 up to, but not including, the
    // position after key 2. If there is no handle or there are no keys, the object is still
    // returned as initialisation left it.
    if (auto* curve = static_cast<AnimationCurveTpl<float>*>(Scripting::GetNativeHandlePtr(object)))
        if (source.GetKeyCount() > 0)
            curve->Assign(&source.GetKey(0), &source.GetKey(0) + source.GetKeyCount());
    return object;
}

// Checks run in a fixed order: null curve, empty curve, unknown type. Null raises an exception in
// the script, while the other two log an error and leave the source's curves as they were. An
// empty curve with an unknown type is therefore reported for the curve alone.
void SetCustomCurveFromScript(AudioSource& source, int type, ScriptingObjectPtr managed)
{
    // A null curve has no keys to read: the script's error, raised.
    if (managed == nullptr)
        Scripting::RaiseArgumentNullException("curve");
    const AnimationCurveTpl<float>* curve = NativeCurve(managed);
    // Covers a managed curve with no native side as well as one without keys; both give the same
    // message.
    if (curve == nullptr || curve->GetKeyCount() == 0)
    {
        ErrorStringObject("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.",
                          source.GetInstanceID());
        return;
    }
    // The getter doubles as the test for a valid type: null means that the source has no curve
    // slot for that number. This keeps the range of types in AudioSource, with no second copy here
    // to maintain.
    if (source.GetCustomCurve(type) == nullptr)
    {
        ErrorStringObject("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.", source.GetInstanceID());
        return;
    }
    // The curve is handed over by reference to the native curve that belongs to the script's
    // object.
    source.SetCustomCurve(type, *curve);
}

// Gives the script a managed copy, so editing the keys of the returned curve does not change the
// source. To apply an edit, the script has to pass the curve back through SetCustomCurve.
ScriptingObjectPtr GetCustomCurveForScript(AudioSource& source, int type)
{
    const AnimationCurveTpl<float>* curve = source.GetCustomCurve(type);
    if (curve == nullptr)
    {
        ErrorStringObject("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.", source.GetInstanceID());
        // The script sees a null curve together with the logged error; no exception is raised for
        // an unknown type.
        return nullptr;
    }
    return NewManagedCurve(*curve);
}

// Follows the rules of SetCustomCurveFromScript without the type check, as the filter has a single
// curve: null raises, a curve without keys logs an error and keeps the present one.
void SetCutoffCurveFromScript(AudioLowPassFilter& filter, ScriptingObjectPtr managed)
{
    // The exception names the argument "value", the name C# gives to the implicit parameter of a
    // property setter.
    if (managed == nullptr)
        Scripting::RaiseArgumentNullException("value");
    const AnimationCurveTpl<float>* curve = NativeCurve(managed);
    if (curve == nullptr || curve->GetKeyCount() == 0)
    {
        ErrorStringObject("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 "
                          "element.",
                          filter.GetInstanceID());
        return;
    }
    filter.SetCustomLowpassLevelCurve(*curve);
}
// The master group that the listener's calls read, once the channel is
// checked; null (after the disabled-audio error) when there is no mix.
// call names the AudioSettings call, helper the AudioListener one.
AudioKit::ChannelGroup* AudioListenerMasterGroup(const char* call, const char* helper, int channel)
{
    // The kit's system can be missing although the manager exists, so both are tested before the
    // system is used.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
    {
        // The error is logged just for audio that is disabled on purpose. With no manager, or with
        // no system for another reason, the caller gets null without a message.
        if (manager != nullptr && manager->IsAudioDisabled())
            ErrorString(Format("Audio system is disabled, so AudioSettings.%s cannot be called. Please check the "
                               "audio project settings.",
                               call)
                            .c_str());
        return nullptr;
    }
    AudioKit::ChannelGroup* master = nullptr;
    // The kit's calls answer 0 for success. The pointer is tested as well, so a group that is
    // returned to the caller is non-null.
    if (manager->GetFMODSystem()->getMasterChannelGroup(&master) != 0 || master == nullptr)
        return nullptr;
    int channels = 0;
    // A failed query counts as an invalid channel, and the short-circuit then skips the comparison
    // with a count that was not filled in. With 2 channels, 0 and 1 pass while -1 and 2 raise. The
    // check comes after the missing-system exit, so a bad channel raises nothing when there is no
    // mix to read.
    if (manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr) != 0 ||
        channel < 0 || channel >= channels)
        Scripting::RaiseArgumentException("AudioListener.%s failed; invalid channel", helper);
    return master;
}

// Calls fill(first, count) with the managed float array's storage, unless
// it is empty; the kit takes an int count.
template <class Fill> void WithAudioSampleArray(ScriptingArrayPtr samples, Fill fill)
{
    // The length is held in 64 bits until it has been limited, so a very long array does not turn
    // into a negative count.
    const int64_t n = Scripting::GetArrayLengthSafe(samples);
    // The test guarantees that element 0 exists before its address is taken. fill receives a
    // pointer straight into the managed array, so what it writes is what the script sees and no
    // copy back is needed; the pointer is meant for the length of that call. The limit is applied
    // before the cast to int: 3,000,000,000 elements become a count of 2,147,483,647, and the rest
    // of the array is left untouched.
    if (n > 0)
        fill(static_cast<float*>(Scripting::GetArrayElementPtr(samples, 0, sizeof(float))),
             int(std::min<int64_t>(n, 0x7FFFFFFF)));
}

// The listener's view of the mix: the master group's last output.
void ListenerOutputData(ScriptingArrayPtr samples, int channel)
{
    // The group and channel are checked before the array is looked at, so an invalid channel
    // raises even for an empty array. If there is no group, the array keeps its former contents.
    AudioKit::ChannelGroup* master = AudioListenerMasterGroup("GetOutputData", "GetOutputDataHelper", channel);
    if (master != nullptr)
        WithAudioSampleArray(samples, [&](float* first, int count) { master->getWaveData(first, count, channel); });
}
} // namespace

// Listener volume belongs to the audio manager and not to one listener, hence no self argument.
// Without a manager the answer is 1, so code that multiplies by it sees no change.
float AudioListener_get_volume()
{
    AudioManager* m = GetAudioManagerPtr();
    return m != nullptr ? m->GetVolume() : 1.0f;
}

// Without a manager the value is dropped, and a later read gives the getter's default of 1.
void AudioListener_set_volume(float value)
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->SetVolume(value);
}

// Without a manager the listener counts as not paused.
bool AudioListener_get_pause()
{
    AudioManager* m = GetAudioManagerPtr();
    return m != nullptr && m->GetListenerPause();
}

// Like the volume, the pause state is shared through the manager, and a change made while there is
// no manager is lost.
void AudioListener_set_pause(bool value)
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->SetListenerPause(value);
}

// Unlike volume and pause, this mode is kept on the listener component itself, so self is needed
// and a wrapper without a native listener raises.
int AudioListener_get_velocityUpdateMode(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioListener>(self).GetVelocityUpdateMode();
}

// The mode crosses as a plain int and is not range-checked here.
void AudioListener_set_velocityUpdateMode(ScriptingObjectPtr self, int value)
{
    ObjectFromWrapperOrRaise<AudioListener>(self).SetVelocityUpdateMode(value);
}

float AudioSource_get_volume(ScriptingObjectPtr self)
{
    return Src(self).GetVolume();
}

// Passed on as given. Of the float setters for the source, pitch is the one that filters NaN and
// infinity in this layer; the others leave the value to AudioSource.
void AudioSource_set_volume(ScriptingObjectPtr self, float value)
{
    Src(self).SetVolume(value);
}

float AudioSource_get_pitch(ScriptingObjectPtr self)
{
    return Src(self).GetPitch();
}

// Goes through the helper so that a NaN or infinite pitch is refused with a warning before it
// reaches the source.
void AudioSource_set_pitch(ScriptingObjectPtr self, float value)
{
    SetPitchFromScript(Src(self), value);
}

float AudioSource_get_time(ScriptingObjectPtr self)
{
    return Src(self).GetTime();
}

void AudioSource_set_time(ScriptingObjectPtr self, float value)
{
    Src(self).SetTime(value);
}

int AudioSource_get_timeSamples(ScriptingObjectPtr self)
{
    return int(Src(self).GetTimeSamples());
}

void AudioSource_set_timeSamples(ScriptingObjectPtr self, int value)
{
    // Negative positions become 0 before the conversion. Without that, -5 would turn into the
    // unsigned value 4294967291, a position far beyond the start.
    Src(self).SetTimeSamples(unsigned(value < 0 ? 0 : value));
}

bool AudioSource_get_loop(ScriptingObjectPtr self)
{
    return Src(self).GetLoop();
}

void AudioSource_set_loop(ScriptingObjectPtr self, bool value)
{
    Src(self).SetLoop(value);
}

bool AudioSource_get_playOnAwake(ScriptingObjectPtr self)
{
    return Src(self).GetPlayOnAwake();
}

void AudioSource_set_playOnAwake(ScriptingObjectPtr self, bool value)
{
    Src(self).SetPlayOnAwake(value);
}

// The script's panStereo is the source's Pan; the names differ, the value is the same.
float AudioSource_get_panStereo(ScriptingObjectPtr self)
{
    return Src(self).GetPan();
}

void AudioSource_set_panStereo(ScriptingObjectPtr self, float value)
{
    Src(self).SetPan(value);
}

float AudioSource_get_spatialBlend(ScriptingObjectPtr self)
{
    return Src(self).GetSpatialBlend();
}

void AudioSource_set_spatialBlend(ScriptingObjectPtr self, float value)
{
    Src(self).SetSpatialBlend(value);
}

float AudioSource_get_reverbZoneMix(ScriptingObjectPtr self)
{
    return Src(self).GetReverbZoneMix();
}

void AudioSource_set_reverbZoneMix(ScriptingObjectPtr self, float value)
{
    Src(self).SetReverbZoneMix(value);
}

float AudioSource_get_spread(ScriptingObjectPtr self)
{
    return Src(self).GetSpread();
}

void AudioSource_set_spread(ScriptingObjectPtr self, float value)
{
    Src(self).SetSpread(value);
}

float AudioSource_get_dopplerLevel(ScriptingObjectPtr self)
{
    return Src(self).GetDopplerLevel();
}

void AudioSource_set_dopplerLevel(ScriptingObjectPtr self, float value)
{
    Src(self).SetDopplerLevel(value);
}

int AudioSource_get_priority(ScriptingObjectPtr self)
{
    return Src(self).GetPriority();
}

void AudioSource_set_priority(ScriptingObjectPtr self, int value)
{
    Src(self).SetPriority(value);
}

bool AudioSource_get_mute(ScriptingObjectPtr self)
{
    return Src(self).GetMute();
}

void AudioSource_set_mute(ScriptingObjectPtr self, bool value)
{
    Src(self).SetMute(value);
}

float AudioSource_get_minDistance(ScriptingObjectPtr self)
{
    return Src(self).GetMinDistance();
}

void AudioSource_set_minDistance(ScriptingObjectPtr self, float value)
{
    Src(self).SetMinDistance(value);
}

float AudioSource_get_maxDistance(ScriptingObjectPtr self)
{
    return Src(self).GetMaxDistance();
}

void AudioSource_set_maxDistance(ScriptingObjectPtr self, float value)
{
    Src(self).SetMaxDistance(value);
}

int AudioSource_get_rolloffMode(ScriptingObjectPtr self)
{
    return Src(self).GetRolloffMode();
}

// The managed enum arrives as its number and goes on unchecked, as with velocityUpdateMode.
void AudioSource_set_rolloffMode(ScriptingObjectPtr self, int value)
{
    Src(self).SetRolloffMode(value);
}

bool AudioSource_get_bypassEffects(ScriptingObjectPtr self)
{
    return Src(self).GetBypassEffects();
}

void AudioSource_set_bypassEffects(ScriptingObjectPtr self, bool value)
{
    Src(self).SetBypassEffects(value);
}

bool AudioSource_get_bypassListenerEffects(ScriptingObjectPtr self)
{
    return Src(self).GetBypassListenerEffects();
}

void AudioSource_set_bypassListenerEffects(ScriptingObjectPtr self, bool value)
{
    Src(self).SetBypassListenerEffects(value);
}

bool AudioSource_get_bypassReverbZones(ScriptingObjectPtr self)
{
    return Src(self).GetBypassReverbZones();
}

void AudioSource_set_bypassReverbZones(ScriptingObjectPtr self, bool value)
{
    Src(self).SetBypassReverbZones(value);
}

bool AudioSource_get_ignoreListenerVolume(ScriptingObjectPtr self)
{
    return Src(self).GetIgnoreListenerVolume();
}

void AudioSource_set_ignoreListenerVolume(ScriptingObjectPtr self, bool value)
{
    Src(self).SetIgnoreListenerVolume(value);
}

bool AudioSource_get_ignoreListenerPause(ScriptingObjectPtr self)
{
    return Src(self).GetIgnoreListenerPause();
}

void AudioSource_set_ignoreListenerPause(ScriptingObjectPtr self, bool value)
{
    Src(self).SetIgnoreListenerPause(value);
}

int AudioSource_get_velocityUpdateMode(ScriptingObjectPtr self)
{
    return Src(self).GetVelocityUpdateMode();
}

void AudioSource_set_velocityUpdateMode(ScriptingObjectPtr self, int value)
{
    Src(self).SetVelocityUpdateMode(value);
}

// The native clip is turned into its managed wrapper here, since scripts cannot hold the native
// pointer.
ScriptingObjectPtr AudioSource_get_clip(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(Src(self).GetAudioClip());
}

// A null, destroyed or wrongly typed clip reaches SetAudioClip as null, so assigning null from a
// script is a valid call and raises nothing in this layer.
void AudioSource_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    Src(self).SetAudioClip(ClipOrNull(clip));
}

// delay counts samples at a fixed rate of 44100 Hz, whatever the clip's own rate; the helper turns
// it into seconds.
void AudioSource_Play(ScriptingObjectPtr self, uint64_t delay)
{
    PlayFromScript(Src(self), delay);
}

void AudioSource_PlayDelayed(ScriptingObjectPtr self, float delay)
{
    // The minus sign marks the number as a delay in seconds, the same convention as in
    // PlayFromScript: 1.5 becomes -1.5. Negative delays count as 0, and so does NaN, because its
    // comparison with 0 is false. Without the clamp, a delay of -2 would become +2 and be taken
    // for a scheduled time.
    Src(self).Play(-double(delay > 0.0f ? delay : 0.0f));
}

void AudioSource_PlayScheduled(ScriptingObjectPtr self, double time)
{
    // Here the sign stays positive, which marks an absolute time. Clamping keeps a negative time
    // from being read as a relative delay: -3 becomes 0 and not a wait of three seconds. NaN
    // becomes 0 too.
    Src(self).Play(time > 0.0 ? time : 0.0);
}

// The time is passed on unclamped, unlike in PlayScheduled, because this call does not share
// Play's sign convention.
void AudioSource_SetScheduledStartTime(ScriptingObjectPtr self, double time)
{
    Src(self).SetScheduledStartTime(time);
}

void AudioSource_SetScheduledEndTime(ScriptingObjectPtr self, double time)
{
    Src(self).SetScheduledEndTime(time);
}

void AudioSource_Stop(ScriptingObjectPtr self)
{
    Src(self).Stop(true);
}

void AudioSource_INTERNAL_CALL_Pause(ScriptingObjectPtr self)
{
    Src(self).Pause();
}

void AudioSource_INTERNAL_CALL_UnPause(ScriptingObjectPtr self)
{
    Src(self).UnPause();
}

bool AudioSource_get_isPlaying(ScriptingObjectPtr self)
{
    return Src(self).IsPlaying();
}

void AudioSource_PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    // Without a usable clip the call does nothing and logs nothing. self is resolved after this
    // test, so its own check does not run in that case.
    if (AudioClip* c = ClipOrNull(clip))
        Src(self).PlayOneShot(*c, volumeScale);
}

// The low-pass filter is reached through accessor methods, whereas the filters further down expose
// their fields and rely on the setter to call Update.
float AudioLowPassFilter_get_cutoffFrequency(ScriptingObjectPtr self)
{
    return Lp(self).GetCutoffFrequency();
}

void AudioLowPassFilter_set_cutoffFrequency(ScriptingObjectPtr self, float value)
{
    Lp(self).SetCutoffFrequency(value);
}

float AudioLowPassFilter_get_lowpassResonanceQ(ScriptingObjectPtr self)
{
    return Lp(self).GetLowpassResonanceQ();
}

void AudioLowPassFilter_set_lowpassResonanceQ(ScriptingObjectPtr self, float value)
{
    Lp(self).SetLowpassResonanceQ(value);
}

// Reads the stored field directly, so it returns the value last kept on the component without
// asking the audio kit.
float AudioHighPassFilter_get_cutoffFrequency(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioHighPassFilter>(self).m_CutoffFrequency;
}

// The pattern for filters with open fields: resolve once, store the value, then call Update.
// Update has to come last so that it works with the new value; a setter that left it out would
// change the field and nothing else. No range is applied in this layer.
void AudioHighPassFilter_set_cutoffFrequency(ScriptingObjectPtr self, float value)
{
    AudioHighPassFilter& f = ObjectFromWrapperOrRaise<AudioHighPassFilter>(self);
    f.m_CutoffFrequency = value;
    f.Update();
}

float AudioHighPassFilter_get_highpassResonanceQ(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioHighPassFilter>(self).m_HighpassResonanceQ;
}

void AudioHighPassFilter_set_highpassResonanceQ(ScriptingObjectPtr self, float value)
{
    AudioHighPassFilter& f = ObjectFromWrapperOrRaise<AudioHighPassFilter>(self);
    f.m_HighpassResonanceQ = value;
    f.Update();
}

// The delay is not kept as a float, hence the conversion on the way out.
float AudioEchoFilter_get_delay(ScriptingObjectPtr self)
{
    return float(ObjectFromWrapperOrRaise<AudioEchoFilter>(self).m_Delay);
}

// The delay has its own entry on the filter in place of the usual store and Update, so the
// conversion from the script's float stays inside the filter.
void AudioEchoFilter_set_delay(ScriptingObjectPtr self, float value)
{
    ObjectFromWrapperOrRaise<AudioEchoFilter>(self).SetDelayFromScript(value);
}

float AudioEchoFilter_get_decayRatio(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioEchoFilter>(self).m_DecayRatio;
}

// Back to the store-then-Update pattern; the same holds for the wet and dry mix below.
void AudioEchoFilter_set_decayRatio(ScriptingObjectPtr self, float value)
{
    AudioEchoFilter& f = ObjectFromWrapperOrRaise<AudioEchoFilter>(self);
    f.m_DecayRatio = value;
    f.Update();
}

float AudioEchoFilter_get_wetMix(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioEchoFilter>(self).m_WetMix;
}

void AudioEchoFilter_set_wetMix(ScriptingObjectPtr self, float value)
{
    AudioEchoFilter& f = ObjectFromWrapperOrRaise<AudioEchoFilter>(self);
    f.m_WetMix = value;
    f.Update();
}

float AudioEchoFilter_get_dryMix(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioEchoFilter>(self).m_DryMix;
}

void AudioEchoFilter_set_dryMix(ScriptingObjectPtr self, float value)
{
    AudioEchoFilter& f = ObjectFromWrapperOrRaise<AudioEchoFilter>(self);
    f.m_DryMix = value;
    f.Update();
}

float AudioDistortionFilter_get_distortionLevel(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioDistortionFilter>(self).m_DistortionLevel;
}

// Stored as given before Update; a script reads back what it wrote unless Update changes the
// field.
void AudioDistortionFilter_set_distortionLevel(ScriptingObjectPtr self, float value)
{
    AudioDistortionFilter& f = ObjectFromWrapperOrRaise<AudioDistortionFilter>(self);
    f.m_DistortionLevel = value;
    f.Update();
}

float AudioChorusFilter_get_dryMix(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioChorusFilter>(self).m_DryMix;
}

// The dry mix and the three wet mixes are separate fields. Setting one leaves the others alone,
// with no balancing between them here.
void AudioChorusFilter_set_dryMix(ScriptingObjectPtr self, float value)
{
    AudioChorusFilter& f = ObjectFromWrapperOrRaise<AudioChorusFilter>(self);
    f.m_DryMix = value;
    f.Update();
}

float AudioChorusFilter_get_wetMix1(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioChorusFilter>(self).m_WetMix1;
}

void AudioChorusFilter_set_wetMix1(ScriptingObjectPtr self, float value)
{
    AudioChorusFilter& f = ObjectFromWrapperOrRaise<AudioChorusFilter>(self);
    f.m_WetMix1 = value;
    f.Update();
}

float AudioChorusFilter_get_wetMix2(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioChorusFilter>(self).m_WetMix2;
}

void AudioChorusFilter_set_wetMix2(ScriptingObjectPtr self, float value)
{
    AudioChorusFilter& f = ObjectFromWrapperOrRaise<AudioChorusFilter>(self);
    f.m_WetMix2 = value;
    f.Update();
}

float AudioChorusFilter_get_wetMix3(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioChorusFilter>(self).m_WetMix3;
}

void AudioChorusFilter_set_wetMix3(ScriptingObjectPtr self, float value)
{
    AudioChorusFilter& f = ObjectFromWrapperOrRaise<AudioChorusFilter>(self);
    f.m_WetMix3 = value;
    f.Update();
}

float AudioChorusFilter_get_delay(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioChorusFilter>(self).m_Delay;
}

// Kept as a float, unlike the echo filter's delay, so it needs no conversion and no special
// setter.
void AudioChorusFilter_set_delay(ScriptingObjectPtr self, float value)
{
    AudioChorusFilter& f = ObjectFromWrapperOrRaise<AudioChorusFilter>(self);
    f.m_Delay = value;
    f.Update();
}

float AudioChorusFilter_get_rate(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioChorusFilter>(self).m_Rate;
}

void AudioChorusFilter_set_rate(ScriptingObjectPtr self, float value)
{
    AudioChorusFilter& f = ObjectFromWrapperOrRaise<AudioChorusFilter>(self);
    f.m_Rate = value;
    f.Update();
}

float AudioChorusFilter_get_depth(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioChorusFilter>(self).m_Depth;
}

void AudioChorusFilter_set_depth(ScriptingObjectPtr self, float value)
{
    AudioChorusFilter& f = ObjectFromWrapperOrRaise<AudioChorusFilter>(self);
    f.m_Depth = value;
    f.Update();
}

// Answers 0 without resolving the wrapper, so unlike its neighbours it does not raise for a
// destroyed filter.
float AudioChorusFilter_get_feedback(ScriptingObjectPtr)
{
    return 0.0f;
}

// Both arguments are ignored: after a script sets 0.5, the getter above still answers 0. No
// warning is logged.
void AudioChorusFilter_set_feedback(ScriptingObjectPtr, float) {}
float AudioReverbZone_get_minDistance(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_MinDistance;
}

// The distances have setters of their own on the zone, whereas the reverb parameters below share
// SetField. Any rule between minimum and maximum has to live in the zone, as none is applied here.
void AudioReverbZone_set_minDistance(ScriptingObjectPtr self, float value)
{
    ObjectFromWrapperOrRaise<AudioReverbZone>(self).SetMinDistance(value);
}

float AudioReverbZone_get_maxDistance(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_MaxDistance;
}

void AudioReverbZone_set_maxDistance(ScriptingObjectPtr self, float value)
{
    ObjectFromWrapperOrRaise<AudioReverbZone>(self).SetMaxDistance(value);
}

int AudioReverbZone_get_reverbPreset(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_ReverbPreset;
}

// Handed to the zone as a method call and not as a field write, since a preset concerns more than
// the one number.
void AudioReverbZone_set_reverbPreset(ScriptingObjectPtr self, int value)
{
    ObjectFromWrapperOrRaise<AudioReverbZone>(self).SetReverbPreset(value);
}

int AudioReverbZone_get_room(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_Room;
}

void AudioReverbZone_set_room(ScriptingObjectPtr self, int value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    // SetField gets a reference to the zone's own member plus the new value, so the zone does the
    // writing and can react to the change. Assigning the member here would bypass it. The
    // reference must belong to the same zone the method is called on.
    zone.SetField(zone.m_Room, value);
}

int AudioReverbZone_get_roomHF(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_RoomHF;
}

void AudioReverbZone_set_roomHF(ScriptingObjectPtr self, int value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_RoomHF, value);
}

int AudioReverbZone_get_roomLF(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_RoomLF;
}

void AudioReverbZone_set_roomLF(ScriptingObjectPtr self, int value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_RoomLF, value);
}

float AudioReverbZone_get_decayTime(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_DecayTime;
}

void AudioReverbZone_set_decayTime(ScriptingObjectPtr self, float value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    // The same route with a float member; SetField serves the int and the float parameters alike,
    // so the value's type should match the field's.
    zone.SetField(zone.m_DecayTime, value);
}

float AudioReverbZone_get_decayHFRatio(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_DecayHFRatio;
}

void AudioReverbZone_set_decayHFRatio(ScriptingObjectPtr self, float value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_DecayHFRatio, value);
}

int AudioReverbZone_get_reflections(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_Reflections;
}

void AudioReverbZone_set_reflections(ScriptingObjectPtr self, int value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_Reflections, value);
}

float AudioReverbZone_get_reflectionsDelay(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_ReflectionsDelay;
}

void AudioReverbZone_set_reflectionsDelay(ScriptingObjectPtr self, float value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_ReflectionsDelay, value);
}

int AudioReverbZone_get_reverb(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_Reverb;
}

void AudioReverbZone_set_reverb(ScriptingObjectPtr self, int value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_Reverb, value);
}

float AudioReverbZone_get_reverbDelay(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_ReverbDelay;
}

void AudioReverbZone_set_reverbDelay(ScriptingObjectPtr self, float value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_ReverbDelay, value);
}

float AudioReverbZone_get_HFReference(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_HFReference;
}

// The capitals in HFReference belong to the zone's script name; the reverb filter spells its
// counterpart hfReference.
void AudioReverbZone_set_HFReference(ScriptingObjectPtr self, float value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_HFReference, value);
}

float AudioReverbZone_get_LFReference(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_LFReference;
}

void AudioReverbZone_set_LFReference(ScriptingObjectPtr self, float value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_LFReference, value);
}

float AudioReverbZone_get_roomRolloffFactor(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_RoomRolloffFactor;
}

void AudioReverbZone_set_roomRolloffFactor(ScriptingObjectPtr self, float value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_RoomRolloffFactor, value);
}

float AudioReverbZone_get_diffusion(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_Diffusion;
}

void AudioReverbZone_set_diffusion(ScriptingObjectPtr self, float value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_Diffusion, value);
}

float AudioReverbZone_get_density(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbZone>(self).m_Density;
}

void AudioReverbZone_set_density(ScriptingObjectPtr self, float value)
{
    AudioReverbZone& zone = ObjectFromWrapperOrRaise<AudioReverbZone>(self);
    zone.SetField(zone.m_Density, value);
}

float AudioReverbFilter_get_dryLevel(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_DryLevel;
}

// The reverb filter returns to the store-then-Update pattern, in contrast to the zone's SetField.
// Several sets in a row mean one Update for each.
void AudioReverbFilter_set_dryLevel(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_DryLevel = value;
    f.Update();
}

// A float here, while the zone's room level of the same name is an int; the two sets of bindings
// are not interchangeable.
float AudioReverbFilter_get_room(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_Room;
}

void AudioReverbFilter_set_room(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_Room = value;
    f.Update();
}

float AudioReverbFilter_get_roomHF(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_RoomHF;
}

void AudioReverbFilter_set_roomHF(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_RoomHF = value;
    f.Update();
}

float AudioReverbFilter_get_roomRolloff(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_RoomRolloff;
}

void AudioReverbFilter_set_roomRolloff(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_RoomRolloff = value;
    f.Update();
}

float AudioReverbFilter_get_decayTime(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_DecayTime;
}

void AudioReverbFilter_set_decayTime(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_DecayTime = value;
    f.Update();
}

float AudioReverbFilter_get_decayHFRatio(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_DecayHFRatio;
}

void AudioReverbFilter_set_decayHFRatio(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_DecayHFRatio = value;
    f.Update();
}

float AudioReverbFilter_get_reflectionsLevel(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_ReflectionsLevel;
}

void AudioReverbFilter_set_reflectionsLevel(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_ReflectionsLevel = value;
    f.Update();
}

float AudioReverbFilter_get_reflectionsDelay(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_ReflectionsDelay;
}

void AudioReverbFilter_set_reflectionsDelay(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_ReflectionsDelay = value;
    f.Update();
}

float AudioReverbFilter_get_reverbLevel(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_ReverbLevel;
}

void AudioReverbFilter_set_reverbLevel(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_ReverbLevel = value;
    f.Update();
}

float AudioReverbFilter_get_reverbDelay(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_ReverbDelay;
}

void AudioReverbFilter_set_reverbDelay(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_ReverbDelay = value;
    f.Update();
}

float AudioReverbFilter_get_diffusion(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_Diffusion;
}

void AudioReverbFilter_set_diffusion(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_Diffusion = value;
    f.Update();
}

float AudioReverbFilter_get_density(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_Density;
}

void AudioReverbFilter_set_density(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_Density = value;
    f.Update();
}

float AudioReverbFilter_get_hfReference(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_HFReference;
}

void AudioReverbFilter_set_hfReference(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_HFReference = value;
    f.Update();
}

float AudioReverbFilter_get_roomLF(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_RoomLF;
}

void AudioReverbFilter_set_roomLF(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_RoomLF = value;
    f.Update();
}

float AudioReverbFilter_get_lfReference(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_LFReference;
}

void AudioReverbFilter_set_lfReference(ScriptingObjectPtr self, float value)
{
    AudioReverbFilter& f = ObjectFromWrapperOrRaise<AudioReverbFilter>(self);
    f.m_LFReference = value;
    f.Update();
}

int AudioReverbFilter_get_reverbPreset(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioReverbFilter>(self).m_ReverbPreset;
}

// Calls the filter's own method, with no Update after it here, so applying the preset is left
// entirely to SetReverbPreset.
void AudioReverbFilter_set_reverbPreset(ScriptingObjectPtr self, int value)
{
    ObjectFromWrapperOrRaise<AudioReverbFilter>(self).SetReverbPreset(value);
}

// self is resolved before the helper runs, so a missing source is reported ahead of any problem
// with the curve.
void AudioSource_SetCustomCurve(ScriptingObjectPtr self, int type, ScriptingObjectPtr curve)
{
    SetCustomCurveFromScript(Src(self), type, curve);
}

// Returns a fresh managed object on every call, so two reads of the same curve do not give the
// same reference.
ScriptingObjectPtr AudioSource_GetCustomCurve(ScriptingObjectPtr self, int type)
{
    return GetCustomCurveForScript(Src(self), type);
}

// Builds a new managed curve from the filter's keys each time. Changing a key on the result has no
// effect on the filter until the curve is assigned back.
ScriptingObjectPtr AudioLowPassFilter_get_customCutoffCurve(ScriptingObjectPtr self)
{
    return NewManagedCurve(Lp(self).GetCustomLowpassLevelCurve());
}

// Assigning null raises an exception, so null cannot be used to go back to a default curve.
void AudioLowPassFilter_set_customCutoffCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)
{
    SetCutoffCurveFromScript(Lp(self), curve);
}

// Takes no self, because it reads the whole mix and not one component.
void AudioListener_GetOutputDataHelper(ScriptingArrayPtr samples, int channel)
{
    ListenerOutputData(samples, channel);
}

void AudioSource_GetOutputDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int channel)
{
    // Resolved outside the array helper, so a missing source raises even when the array is empty.
    // The channel goes to the source unchecked, unlike in the listener's version.
    AudioSource& source = Src(self);
    WithAudioSampleArray(samples, [&](float* first, int count) { source.GetOutputData(first, count, channel); });
}

void AudioListener_GetSpectrumDataHelper(ScriptingArrayPtr samples, int channel, int window)
{
    // The two names serve different messages: the first goes into the disabled-audio error, the
    // second into the invalid-channel exception. window is forwarded as a plain number.
    AudioKit::ChannelGroup* master = AudioListenerMasterGroup("GetSpectrumData", "GetSpectrumDataHelper", channel);
    // The kit's answer (a length it cannot analyse) is ignored, as for the output data.
    if (master != nullptr)
        WithAudioSampleArray(samples,
                             [&](float* first, int count) { master->getSpectrum(first, count, channel, window); });
}

void AudioSource_GetSpectrumDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int channel, int window)
{
    // The reference is captured by the lambda below, which is sound because WithAudioSampleArray
    // runs it before returning.
    AudioSource& source = Src(self);
    WithAudioSampleArray(samples,
                         [&](float* first, int count) { source.GetSpectrumData(first, count, channel, window); });
}

bool AudioSource_get_spatialize(ScriptingObjectPtr self)
{
    return Src(self).GetSpatialize();
}

void AudioSource_set_spatialize(ScriptingObjectPtr self, bool value)
{
    Src(self).SetSpatialize(value);
}

// A retired property: reading logs an error and gives 0. The wrapper is still resolved, since the
// message is tied to the source's instance ID, so a missing source raises here too.
float AudioSource_get_minVolume(ScriptingObjectPtr self)
{
    ErrorStringObject("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                      Src(self).GetInstanceID());
    return 0.0f;
}

// The value has no name because it is dropped; the logged error is the sole effect.
void AudioSource_set_minVolume(ScriptingObjectPtr self, float)
{
    ErrorStringObject("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                      Src(self).GetInstanceID());
}

// Behaves like minVolume: an error in the log and a constant 0, with no exception that would stop
// the script.
float AudioSource_get_maxVolume(ScriptingObjectPtr self)
{
    ErrorStringObject("maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                      Src(self).GetInstanceID());
    return 0.0f;
}

void AudioSource_set_maxVolume(ScriptingObjectPtr self, float)
{
    ErrorStringObject("maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                      Src(self).GetInstanceID());
}

// The constant 0 is a placeholder and says nothing about the source's real rolloff, which is
// governed by rolloffMode and the two distances.
float AudioSource_get_rolloffFactor(ScriptingObjectPtr self)
{
    ErrorStringObject("rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                      Src(self).GetInstanceID());
    return 0.0f;
}

void AudioSource_set_rolloffFactor(ScriptingObjectPtr self, float)
{
    ErrorStringObject("rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                      Src(self).GetInstanceID());
}

// The source's own answer is returned, so a script can tell a refused index or value from an
// accepted one; nothing is logged here.
bool AudioSource_SetSpatializerFloat(ScriptingObjectPtr self, int index, float value)
{
    return Src(self).SetSpatializerFloat(index, value);
}

// value points to the caller's storage and is filled in by the source. This layer writes no
// default, so the caller should look at the returned bool before using the number.
bool AudioSource_GetSpatializerFloat(ScriptingObjectPtr self, int index, float* value)
{
    return Src(self).GetSpatializerFloat(index, value);
}
