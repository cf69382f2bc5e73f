// The audio module's entry: its classes, its script calls and its IAudio
// object, through which the player loop and the script behaviours reach the
// audio manager and the sound manager.
#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioClip/AudioClipBindings.h"
#include "Runtime/Audio/AudioListener/AudioListener.h"
#include "Runtime/Audio/AudioSource/AudioSource.h"
#include "Runtime/Audio/AudioSource/AudioSourceBindings.h"
#include "Runtime/Audio/Filters/AudioCustomFilter.h"
#include "Runtime/Audio/Filters/AudioReverb.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Audio/Video/MovieTextureBindings.h"
#include "Runtime/Objects/WWW.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerBindings.h"
#include "Runtime/Audio/Microphone/MicrophoneBindings.h"
#include "Runtime/Audio/Video/WebCamTexture.h"
#include "Runtime/Audio/Video/WebCamTextureBindings.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"

namespace
{
// Holds no data of its own: each call looks up the audio manager afresh, goes to a static video
// texture function, or works on the objects passed in. The manager may be absent, so the
// forwarding methods test the pointer and do nothing without it. Callers can therefore use this
// object before the manager exists or after it is gone.
class AudioInterface : public IAudio
{
public:
    // Pauses through the listener's own switch, which the manager takes separately from the
    // application pause set by SetPause below. Keep the two calls apart, since merging them would
    // let one kind of pause overwrite the other.
    void SetListenerPause(bool pause) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetListenerPause(pause);
    }
    void SetPause(bool pause) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetApplicationPause(pause);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    // One tick for both managers. The sound manager is reached through the audio manager, so
    // without an audio manager neither of them is updated.
    void Update() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            // The audio manager runs first, so the sound manager's update sees the state this tick
            // has just produced. Swapping the two would make it work from the previous tick's
            // state.
            manager->Update();
            // The sound manager is tested on its own because an audio manager can exist without
            // one; in that case the tick ends after the audio manager's update.
            if (SoundManager* sounds = manager->GetSoundManager())
                sounds->Update();
        }
    }
    // The video texture calls are static and cover the textures as a group, so unlike the calls
    // above they need no audio manager and still run when there is none.
    void StopVideoTextures() override { BaseVideoTexture::StopVideoTextures(); }
    void UpdateVideoTextures() override { BaseVideoTexture::UpdateVideoTextures(); }
    void PauseVideoTextures() override { BaseVideoTexture::PauseVideoTextures(); }
    void VideoTextureHookA() override { BaseVideoTexture::VideoTextureHookA(); }
    void VideoTextureHookB() override { BaseVideoTexture::VideoTextureHookB(); }
    // Builds the texture in three steps: produce the object, reset it to its defaults, then attach
    // the download as its stream. The result is handed back without a success test, so unlike
    // CreateAudioClipFromDownload this method has no path that returns null for a stream that
    // could not be started.
    Object* CreateMovieTextureFromDownload(WWW* download) override
    {
        // Object::Produce returns the general object type, and the static_cast relies on the class
        // ID in the same call. The ID and the cast type must be changed together, since nothing
        // checks the match at run time.
        auto* movie =
            static_cast<MovieTexture*>(Object::Produce(ClassID(MovieTexture), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset comes before InitStream so that the defaults are in place first; run afterwards,
        // it could overwrite what the stream has set up.
        movie->Reset();
        movie->InitStream(download);
        return movie;
    }
    // Returns either a clip whose stream was accepted or null, so callers must test the result.
    // The stream flag and the audio type are passed on unchanged to InitWWWStream. A null download
    // skips the policy test and is left for InitWWWStream to accept or refuse.
    Object* CreateAudioClipFromDownload(WWW* download, bool, bool stream, int audioType) override
    {
        auto* clip =
            static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
        // A download the cross-domain policy refuses gives a clip whose
        // samples scripts may not read.
        if (download != nullptr && download->GetSecurityPolicy() != 1)
            clip->SetReadAllowed(false);
        clip->Reset();
        // The clip is already a produced object at this point, so a refusal has to be undone here:
        // the caller only gets null and would have no pointer left with which to destroy it.
        if (!clip->InitWWWStream(download, nullptr, stream, false, audioType))
        {
            // An object made by Object::Produce is released through the object system and not with
            // a plain delete, which would bypass the engine's own bookkeeping for it.
            DestroySingleObject(clip);
            return nullptr;
        }
        return clip;
    }
    bool IsAudioFileTypeSupported(const char* extension) override { return IsAudioTypeSupportedByExtension(extension); }
    // Makes the filter that carries a script behaviour's audio callback and hands it out as an
    // opaque pointer. The caller owns it and must give it back to DestroyScriptFilter. An object
    // that is not a Behaviour yields null, which the other filter calls accept.
    void* CreateScriptFilter(Object& behaviour) override
    {
        // The parameter is a general Object, so the type is tested at run time. The pointer form
        // of dynamic_cast gives null on a mismatch, where the reference form would throw.
        auto* owner = dynamic_cast<Behaviour*>(&behaviour);
        return owner != nullptr ? new AudioCustomFilter(owner) : nullptr;
    }
    // Creates the DSP on demand, whereas GetFilterDSP below just reports the one the filter has
    // now. Use this one when the filter is about to be wired in, and the other when a missing DSP
    // should stay missing. The pointer must be one that CreateScriptFilter returned, because the
    // cast back from void* is unchecked.
    void* GetOrCreateFilterDSP(void* filter) override
    {
        return filter != nullptr ? static_cast<AudioCustomFilter*>(filter)->GetOrCreateDSP() : nullptr;
    }
    // A null result can mean either that no filter was passed or that the filter has no DSP at
    // present. SetFilterBypass accepts null, so the result can be passed straight on to it.
    void* GetFilterDSP(void* filter) override
    {
        return filter != nullptr ? static_cast<AudioCustomFilter*>(filter)->GetDSP() : nullptr;
    }
    // The cast back to the concrete type is needed for the destructor to run, as deleting through
    // void* would not call it. It pairs with the plain new in CreateScriptFilter, so the two must
    // keep using the same kind of allocation. A null filter is harmless, since delete ignores it.
    void DestroyScriptFilter(void* filter) override { delete static_cast<AudioCustomFilter*>(filter); }
    // Takes the DSP pointer from GetOrCreateFilterDSP or GetFilterDSP, not the filter pointer from
    // CreateScriptFilter. Both travel as void*, so the compiler cannot catch a mix-up.
    void SetFilterBypass(void* dsp, bool bypass) override
    {
        if (dsp != nullptr)
            AUDIO_KIT_CHECK(static_cast<AudioKit::DSP*>(dsp)->setBypass(bypass), "dsp->setBypass(bypass)");
    }
    // The mode crosses the interface as a plain int and is turned back into AwakeFromLoadMode here
    // without a range check, so callers must pass the value of a real enumerator.
    void AwakeAudioManager(int awakeMode) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->AwakeFromLoad(AwakeFromLoadMode(awakeMode));
    }
};

// Both texts are logged just when the manager exists and reports audio as disabled. Other reasons
// for having no running system stay silent.
const char kDisabledSampleRate[] = "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. "
                                   "Please check the audio project settings.";
const char kDisabledBufferSize[] = "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. "
                                   "Please check the audio project settings.";

// Gives null in two cases, no manager or a manager without a sound system, and callers cannot tell
// them apart from the result. The two callers that want to report disabled audio therefore fetch
// the manager as well.
AudioKit::System* RunningSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

// Shared body of the deprecated setters: warn, copy the current configuration, change one field in
// the copy and apply the whole. With a sample rate of 48000 and a buffer of 1024, setting the rate
// to 44100 applies 44100 together with the untouched 1024. The change is a plain function pointer,
// so the lambdas passed in must not capture anything; the new value reaches them as the second
// argument.
void ApplyOne(const char* deprecated, const char* failed, void (*change)(AudioConfiguration&, int), int value)
{
    // The deprecation warning comes before the manager test, so a script sees it even when there
    // is no manager and nothing gets changed.
    WarningString(deprecated);
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // Starting from the manager's current settings is what preserves the other fields. A fresh
    // AudioConfiguration here would put them back to their defaults each time a script set one
    // value.
    AudioConfiguration config = manager->GetConfiguration();
    change(config, value);
    // The setters return nothing to the script, so this warning is how a refused configuration
    // becomes visible.
    if (!manager->ApplyConfiguration(config))
        WarningString(failed);
}

// Reports the speaker mode the driver offers, while get_speakerMode below reports the one that is
// configured; the two can differ. Without a manager both fall back to 0.
int AudioSettings_get_driverCapabilities()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDriverSpeakerMode() : 0;
}
int AudioSettings_get_speakerMode()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSpeakerModeSetting() : 0;
}
// Warns on each use and then applies a complete configuration, so it costs as much as a Reset call
// from a script, even though it looks like a simple property write.
void AudioSettings_set_speakerMode(int mode)
{
    ApplyOne(
        "Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the "
        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.speakerMode failed", [](AudioConfiguration& c, int v) { c.speakerMode = v; }, mode);
}
// Without a manager the clock reads 0.0, so a script cannot tell that case from a clock that has
// just started.
double AudioSettings_get_dspTime()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}
// Asks the running sound system for its rate instead of reading the configuration, so the answer
// is the rate in use, which need not equal the requested one. Returns 0 when no system is running.
int AudioSettings_get_outputSampleRate()
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKit::System* system = RunningSystem();
    if (system == nullptr)
    {
        // The error is limited to audio that has been disabled. With no manager, or with a system
        // that is merely not running, the script gets 0 and no message.
        if (manager != nullptr && manager->IsAudioDisabled())
            ErrorString(kDisabledSampleRate);
        return 0;
    }
    // The other outputs are passed as null because just the rate is wanted. Starting at 0 gives a
    // defined result, the same as the one for no system, if the call writes nothing.
    int rate = 0;
    system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}
void AudioSettings_set_outputSampleRate(int rate)
{
    ApplyOne(
        "Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and "
        "the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.outputSampleRate failed", [](AudioConfiguration& c, int v) { c.sampleRate = v; }, rate);
}
void AudioSettings_SetDSPBufferSize(int length, int)
{
    ApplyOne(
        "SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "SetDSPBufferSize failed", [](AudioConfiguration& c, int v) { c.dspBufferSize = v; }, length);
}
// Results come back through the two pointers. When no system is running the method returns before
// writing to either, so the caller must set both to known values first.
void AudioSettings_GetDSPBufferSize(int* bufferLength, int* numBuffers)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKit::System* system = RunningSystem();
    if (system == nullptr)
    {
        if (manager != nullptr && manager->IsAudioDisabled())
            ErrorString(kDisabledBufferSize);
        return;
    }
    // The sound system wants an unsigned length while the script side passes an int pointer. The
    // cast is allowed because the signed and unsigned forms of one integer type may alias each
    // other.
    AUDIO_KIT_CHECK(system->getDSPBufferSize(reinterpret_cast<unsigned*>(bufferLength), numBuffers),
                    "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)");
}
// Without a manager the script receives a default-constructed configuration, so the output is
// filled on both paths. The pointer is written without a test and must not be null.
void AudioSettings_INTERNAL_CALL_GetConfiguration(ScriptAudioConfiguration* out)
{
    AudioManager* manager = GetAudioManagerPtr();
    // The conditional yields a copy, so what is sent to the script stays the same if the manager
    // changes its settings afterwards. The braces below fill the script struct by position:
    // speaker mode, buffer size, sample rate, real voices, virtual voices. Reordering that
    // struct's fields would swap values without a compile error.
    const AudioConfiguration config = manager != nullptr ? manager->GetConfiguration() : AudioConfiguration();
    *out = ScriptAudioConfiguration{config.speakerMode, config.dspBufferSize, config.sampleRate, config.realVoiceCount,
                                    config.virtualVoiceCount};
}
// The script's way to change several settings at once. It returns false both when there is nothing
// to work on and when the manager refuses the configuration.
bool AudioSettings_INTERNAL_CALL_Reset(const ScriptAudioConfiguration* in)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || in == nullptr)
        return false;
    // Unlike ApplyOne, this starts from a default-constructed configuration and not the current
    // one. The script has to supply all five values, normally by reading the configuration,
    // editing it and passing it back. The voice counts have different names on the two sides,
    // hence the copy field by field.
    AudioConfiguration config;
    config.speakerMode = in->speakerMode;
    config.dspBufferSize = in->dspBufferSize;
    config.sampleRate = in->sampleRate;
    config.realVoiceCount = in->numRealVoices;
    config.virtualVoiceCount = in->numVirtualVoices;
    return manager->ApplyConfiguration(config);
}

// The scripts' configuration-changed event.
void InvokeConfigurationChanged(bool deviceWasChanged)
{
    // The manager calls this through a stored handler, so it can arrive while no script runtime is
    // loaded. This test has to come first, since the class lookup and the invoker below depend on
    // the runtime.
    if (!IsScriptingRuntimeLoaded())
        return;
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    if (classes == nullptr || !classes->AudioSettings_InvokeOnAudioConfigurationChanged.IsValid())
        return;
    // A managed exception is logged by the invoker.
    ScriptingMethodInvoker invoker(classes->AudioSettings_InvokeOnAudioConfigurationChanged);
    // The argument has to match the managed method's single boolean parameter, and it must be
    // added before Invoke runs.
    invoker.Arguments().AddBoolean(deviceWasChanged);
    // Passing a place for the exception keeps a failing script handler from disturbing the audio
    // code that raised the event. The value is not examined afterwards.
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
}

// Builds one row from a class and a method name, so the script name and the C++ function cannot
// drift apart. For example, AUDIO_ICALL(AudioSource, Play) gives the name
// QueltEngine.AudioSource::Play and the address of AudioSource_Play. The cast drops the function's
// signature, so the compiler cannot check it against the managed declaration; a change to one side
// must be made on the other too.
#define AUDIO_ICALL(cls, method)                                                                                       \
    {                                                                                                                  \
        "QueltEngine." #cls "::" #method, reinterpret_cast<const void*>(&cls##_##method)                               \
    }
// Ends with a row of two nulls, which is how the registration loop finds the end. New rows go
// above it, since a row placed after it would not be registered.
const AudioInternalCallRow kAudioInternalCalls[] = {
    AUDIO_ICALL(AudioSettings, get_driverCapabilities),
    AUDIO_ICALL(AudioSettings, get_speakerMode),
    AUDIO_ICALL(AudioSettings, set_speakerMode),
    AUDIO_ICALL(AudioSettings, get_dspTime),
    AUDIO_ICALL(AudioSettings, get_outputSampleRate),
    AUDIO_ICALL(AudioSettings, set_outputSampleRate),
    AUDIO_ICALL(AudioSettings, SetDSPBufferSize),
    AUDIO_ICALL(AudioSettings, GetDSPBufferSize),
    AUDIO_ICALL(AudioSettings, INTERNAL_CALL_GetConfiguration),
    AUDIO_ICALL(AudioSettings, INTERNAL_CALL_Reset),
    AUDIO_ICALL(AudioClip, Construct_Internal),
    AUDIO_ICALL(AudioClip, Init_Internal),
    AUDIO_ICALL(AudioClip, get_length),
    AUDIO_ICALL(AudioClip, get_samples),
    AUDIO_ICALL(AudioClip, get_channels),
    AUDIO_ICALL(AudioClip, get_frequency),
    AUDIO_ICALL(AudioClip, get_isReadyToPlay),
    AUDIO_ICALL(AudioClip, get_loadType),
    AUDIO_ICALL(AudioClip, get_loadState),
    AUDIO_ICALL(AudioClip, LoadAudioData),
    AUDIO_ICALL(AudioClip, UnloadAudioData),
    AUDIO_ICALL(AudioClip, get_preloadAudioData),
    AUDIO_ICALL(AudioClip, get_loadInBackground),
    AUDIO_ICALL(AudioClip, GetData),
    AUDIO_ICALL(AudioClip, SetData),
    AUDIO_ICALL(AudioListener, get_volume),
    AUDIO_ICALL(AudioListener, set_volume),
    AUDIO_ICALL(AudioListener, get_pause),
    AUDIO_ICALL(AudioListener, set_pause),
    AUDIO_ICALL(AudioListener, get_velocityUpdateMode),
    AUDIO_ICALL(AudioListener, set_velocityUpdateMode),
    AUDIO_ICALL(AudioSource, get_volume),
    AUDIO_ICALL(AudioSource, set_volume),
    AUDIO_ICALL(AudioSource, get_pitch),
    AUDIO_ICALL(AudioSource, set_pitch),
    AUDIO_ICALL(AudioSource, get_time),
    AUDIO_ICALL(AudioSource, set_time),
    AUDIO_ICALL(AudioSource, get_timeSamples),
    AUDIO_ICALL(AudioSource, set_timeSamples),
    AUDIO_ICALL(AudioSource, get_loop),
    AUDIO_ICALL(AudioSource, set_loop),
    AUDIO_ICALL(AudioSource, get_playOnAwake),
    AUDIO_ICALL(AudioSource, set_playOnAwake),
    AUDIO_ICALL(AudioSource, get_panStereo),
    AUDIO_ICALL(AudioSource, set_panStereo),
    AUDIO_ICALL(AudioSource, get_spatialBlend),
    AUDIO_ICALL(AudioSource, set_spatialBlend),
    AUDIO_ICALL(AudioSource, get_reverbZoneMix),
    AUDIO_ICALL(AudioSource, set_reverbZoneMix),
    AUDIO_ICALL(AudioSource, get_spread),
    AUDIO_ICALL(AudioSource, set_spread),
    AUDIO_ICALL(AudioSource, get_dopplerLevel),
    AUDIO_ICALL(AudioSource, set_dopplerLevel),
    AUDIO_ICALL(AudioSource, get_priority),
    AUDIO_ICALL(AudioSource, set_priority),
    AUDIO_ICALL(AudioSource, get_mute),
    AUDIO_ICALL(AudioSource, set_mute),
    AUDIO_ICALL(AudioSource, get_minDistance),
    AUDIO_ICALL(AudioSource, set_minDistance),
    AUDIO_ICALL(AudioSource, get_maxDistance),
    AUDIO_ICALL(AudioSource, set_maxDistance),
    AUDIO_ICALL(AudioSource, get_rolloffMode),
    AUDIO_ICALL(AudioSource, set_rolloffMode),
    AUDIO_ICALL(AudioSource, get_bypassEffects),
    AUDIO_ICALL(AudioSource, set_bypassEffects),
    AUDIO_ICALL(AudioSource, get_bypassListenerEffects),
    AUDIO_ICALL(AudioSource, set_bypassListenerEffects),
    AUDIO_ICALL(AudioSource, get_bypassReverbZones),
    AUDIO_ICALL(AudioSource, set_bypassReverbZones),
    AUDIO_ICALL(AudioSource, get_ignoreListenerVolume),
    AUDIO_ICALL(AudioSource, set_ignoreListenerVolume),
    AUDIO_ICALL(AudioSource, get_ignoreListenerPause),
    AUDIO_ICALL(AudioSource, set_ignoreListenerPause),
    AUDIO_ICALL(AudioSource, get_velocityUpdateMode),
    AUDIO_ICALL(AudioSource, set_velocityUpdateMode),
    AUDIO_ICALL(AudioSource, get_clip),
    AUDIO_ICALL(AudioSource, set_clip),
    AUDIO_ICALL(AudioSource, Play),
    AUDIO_ICALL(AudioSource, PlayDelayed),
    AUDIO_ICALL(AudioSource, PlayScheduled),
    AUDIO_ICALL(AudioSource, SetScheduledStartTime),
    AUDIO_ICALL(AudioSource, SetScheduledEndTime),
    AUDIO_ICALL(AudioSource, Stop),
    AUDIO_ICALL(AudioSource, INTERNAL_CALL_Pause),
    AUDIO_ICALL(AudioSource, INTERNAL_CALL_UnPause),
    AUDIO_ICALL(AudioSource, get_isPlaying),
    AUDIO_ICALL(AudioSource, PlayOneShot),
    AUDIO_ICALL(AudioLowPassFilter, get_cutoffFrequency),
    AUDIO_ICALL(AudioLowPassFilter, set_cutoffFrequency),
    AUDIO_ICALL(AudioLowPassFilter, get_lowpassResonanceQ),
    AUDIO_ICALL(AudioLowPassFilter, set_lowpassResonanceQ),
    AUDIO_ICALL(AudioHighPassFilter, get_cutoffFrequency),
    AUDIO_ICALL(AudioHighPassFilter, set_cutoffFrequency),
    AUDIO_ICALL(AudioHighPassFilter, get_highpassResonanceQ),
    AUDIO_ICALL(AudioHighPassFilter, set_highpassResonanceQ),
    AUDIO_ICALL(AudioEchoFilter, get_delay),
    AUDIO_ICALL(AudioEchoFilter, set_delay),
    AUDIO_ICALL(AudioEchoFilter, get_decayRatio),
    AUDIO_ICALL(AudioEchoFilter, set_decayRatio),
    AUDIO_ICALL(AudioEchoFilter, get_wetMix),
    AUDIO_ICALL(AudioEchoFilter, set_wetMix),
    AUDIO_ICALL(AudioEchoFilter, get_dryMix),
    AUDIO_ICALL(AudioEchoFilter, set_dryMix),
    AUDIO_ICALL(AudioDistortionFilter, get_distortionLevel),
    AUDIO_ICALL(AudioDistortionFilter, set_distortionLevel),
    AUDIO_ICALL(AudioChorusFilter, get_dryMix),
    AUDIO_ICALL(AudioChorusFilter, set_dryMix),
    AUDIO_ICALL(AudioChorusFilter, get_wetMix1),
    AUDIO_ICALL(AudioChorusFilter, set_wetMix1),
    AUDIO_ICALL(AudioChorusFilter, get_wetMix2),
    AUDIO_ICALL(AudioChorusFilter, set_wetMix2),
    AUDIO_ICALL(AudioChorusFilter, get_wetMix3),
    AUDIO_ICALL(AudioChorusFilter, set_wetMix3),
    AUDIO_ICALL(AudioChorusFilter, get_delay),
    AUDIO_ICALL(AudioChorusFilter, set_delay),
    AUDIO_ICALL(AudioChorusFilter, get_rate),
    AUDIO_ICALL(AudioChorusFilter, set_rate),
    AUDIO_ICALL(AudioChorusFilter, get_depth),
    AUDIO_ICALL(AudioChorusFilter, set_depth),
    AUDIO_ICALL(AudioChorusFilter, get_feedback),
    AUDIO_ICALL(AudioChorusFilter, set_feedback),
    AUDIO_ICALL(AudioReverbZone, get_minDistance),
    AUDIO_ICALL(AudioReverbZone, set_minDistance),
    AUDIO_ICALL(AudioReverbZone, get_maxDistance),
    AUDIO_ICALL(AudioReverbZone, set_maxDistance),
    AUDIO_ICALL(AudioReverbZone, get_reverbPreset),
    AUDIO_ICALL(AudioReverbZone, set_reverbPreset),
    AUDIO_ICALL(AudioReverbZone, get_room),
    AUDIO_ICALL(AudioReverbZone, set_room),
    AUDIO_ICALL(AudioReverbZone, get_roomHF),
    AUDIO_ICALL(AudioReverbZone, set_roomHF),
    AUDIO_ICALL(AudioReverbZone, get_roomLF),
    AUDIO_ICALL(AudioReverbZone, set_roomLF),
    AUDIO_ICALL(AudioReverbZone, get_decayTime),
    AUDIO_ICALL(AudioReverbZone, set_decayTime),
    AUDIO_ICALL(AudioReverbZone, get_decayHFRatio),
    AUDIO_ICALL(AudioReverbZone, set_decayHFRatio),
    AUDIO_ICALL(AudioReverbZone, get_reflections),
    AUDIO_ICALL(AudioReverbZone, set_reflections),
    AUDIO_ICALL(AudioReverbZone, get_reflectionsDelay),
    AUDIO_ICALL(AudioReverbZone, set_reflectionsDelay),
    AUDIO_ICALL(AudioReverbZone, get_reverb),
    AUDIO_ICALL(AudioReverbZone, set_reverb),
    AUDIO_ICALL(AudioReverbZone, get_reverbDelay),
    AUDIO_ICALL(AudioReverbZone, set_reverbDelay),
    AUDIO_ICALL(AudioReverbZone, get_HFReference),
    AUDIO_ICALL(AudioReverbZone, set_HFReference),
    AUDIO_ICALL(AudioReverbZone, get_LFReference),
    AUDIO_ICALL(AudioReverbZone, set_LFReference),
    AUDIO_ICALL(AudioReverbZone, get_roomRolloffFactor),
    AUDIO_ICALL(AudioReverbZone, set_roomRolloffFactor),
    AUDIO_ICALL(AudioReverbZone, get_diffusion),
    AUDIO_ICALL(AudioReverbZone, set_diffusion),
    AUDIO_ICALL(AudioReverbZone, get_density),
    AUDIO_ICALL(AudioReverbZone, set_density),
    AUDIO_ICALL(AudioReverbFilter, get_dryLevel),
    AUDIO_ICALL(AudioReverbFilter, set_dryLevel),
    AUDIO_ICALL(AudioReverbFilter, get_room),
    AUDIO_ICALL(AudioReverbFilter, set_room),
    AUDIO_ICALL(AudioReverbFilter, get_roomHF),
    AUDIO_ICALL(AudioReverbFilter, set_roomHF),
    AUDIO_ICALL(AudioReverbFilter, get_roomRolloff),
    AUDIO_ICALL(AudioReverbFilter, set_roomRolloff),
    AUDIO_ICALL(AudioReverbFilter, get_decayTime),
    AUDIO_ICALL(AudioReverbFilter, set_decayTime),
    AUDIO_ICALL(AudioReverbFilter, get_decayHFRatio),
    AUDIO_ICALL(AudioReverbFilter, set_decayHFRatio),
    AUDIO_ICALL(AudioReverbFilter, get_reflectionsLevel),
    AUDIO_ICALL(AudioReverbFilter, set_reflectionsLevel),
    AUDIO_ICALL(AudioReverbFilter, get_reflectionsDelay),
    AUDIO_ICALL(AudioReverbFilter, set_reflectionsDelay),
    AUDIO_ICALL(AudioReverbFilter, get_reverbLevel),
    AUDIO_ICALL(AudioReverbFilter, set_reverbLevel),
    AUDIO_ICALL(AudioReverbFilter, get_reverbDelay),
    AUDIO_ICALL(AudioReverbFilter, set_reverbDelay),
    AUDIO_ICALL(AudioReverbFilter, get_diffusion),
    AUDIO_ICALL(AudioReverbFilter, set_diffusion),
    AUDIO_ICALL(AudioReverbFilter, get_density),
    AUDIO_ICALL(AudioReverbFilter, set_density),
    AUDIO_ICALL(AudioReverbFilter, get_hfReference),
    AUDIO_ICALL(AudioReverbFilter, set_hfReference),
    AUDIO_ICALL(AudioReverbFilter, get_roomLF),
    AUDIO_ICALL(AudioReverbFilter, set_roomLF),
    AUDIO_ICALL(AudioReverbFilter, get_lfReference),
    AUDIO_ICALL(AudioReverbFilter, set_lfReference),
    AUDIO_ICALL(AudioReverbFilter, get_reverbPreset),
    AUDIO_ICALL(AudioReverbFilter, set_reverbPreset),
    AUDIO_ICALL(AudioSource, SetCustomCurve),
    AUDIO_ICALL(AudioSource, GetCustomCurve),
    AUDIO_ICALL(AudioLowPassFilter, get_customCutoffCurve),
    AUDIO_ICALL(AudioLowPassFilter, set_customCutoffCurve),
    AUDIO_ICALL(AudioListener, GetOutputDataHelper),
    AUDIO_ICALL(AudioSource, GetOutputDataHelper),
    AUDIO_ICALL(AudioSource, get_spatialize),
    AUDIO_ICALL(AudioSource, set_spatialize),
    AUDIO_ICALL(AudioSource, get_minVolume),
    AUDIO_ICALL(AudioSource, set_minVolume),
    AUDIO_ICALL(AudioSource, get_maxVolume),
    AUDIO_ICALL(AudioSource, set_maxVolume),
    AUDIO_ICALL(AudioSource, get_rolloffFactor),
    AUDIO_ICALL(AudioSource, set_rolloffFactor),
    AUDIO_ICALL(AudioSource, SetSpatializerFloat),
    AUDIO_ICALL(AudioSource, GetSpatializerFloat),
    AUDIO_ICALL(AudioSource, get_outputAudioMixerGroup),
    AUDIO_ICALL(AudioSource, set_outputAudioMixerGroup),
    AUDIO_ICALL(AudioListener, GetSpectrumDataHelper),
    AUDIO_ICALL(AudioSource, GetSpectrumDataHelper),
    AUDIO_ICALL(Microphone, Start),
    AUDIO_ICALL(Microphone, End),
    AUDIO_ICALL(Microphone, IsRecording),
    AUDIO_ICALL(Microphone, GetPosition),
    AUDIO_ICALL(Microphone, GetDeviceCaps),
    AUDIO_ICALL(Microphone, get_devices),
    {nullptr, nullptr},
};
// Same scheme as AUDIO_ICALL, but with the extra Audio namespace in the script name:
// AUDIO_MIXER_ICALL(AudioMixer, SetFloat) gives QueltEngine.Audio.AudioMixer::SetFloat. Using the
// wrong macro still compiles, but registers a name under the wrong namespace.
#define AUDIO_MIXER_ICALL(cls, method)                                                                                 \
    {                                                                                                                  \
        "QueltEngine.Audio." #cls "::" #method, reinterpret_cast<const void*>(&cls##_##method)                         \
    }
const AudioInternalCallRow kAudioMixerInternalCalls[] = {
    AUDIO_MIXER_ICALL(AudioMixer, get_outputAudioMixerGroup),
    AUDIO_MIXER_ICALL(AudioMixer, set_outputAudioMixerGroup),
    AUDIO_MIXER_ICALL(AudioMixer, SetFloat),
    AUDIO_MIXER_ICALL(AudioMixer, ClearFloat),
    AUDIO_MIXER_ICALL(AudioMixer, GetFloat),
    AUDIO_MIXER_ICALL(AudioMixer, FindSnapshot),
    AUDIO_MIXER_ICALL(AudioMixer, TransitionToSnapshots),
    AUDIO_MIXER_ICALL(AudioMixer, FindMatchingGroups),
    {nullptr, nullptr},
};
// Uses the mixer macro because snapshots share the mixer's script namespace. The table needs its
// own null row, as each table is walked separately.
const AudioInternalCallRow kAudioMixerSnapshotInternalCalls[] = {
    AUDIO_MIXER_ICALL(AudioMixerSnapshot, get_audioMixer),
    AUDIO_MIXER_ICALL(AudioMixerSnapshot, TransitionTo),
    {nullptr, nullptr},
};
const AudioInternalCallRow kAudioMixerGroupInternalCalls[] = {
    AUDIO_MIXER_ICALL(AudioMixerGroup, get_audioMixer),
    {nullptr, nullptr},
};
// The first three rows are written by hand because the script class is MovieTexture while the
// functions carry the BaseVideoTexture prefix. AUDIO_ICALL uses one name for both parts and cannot
// express that. The remaining rows match and use the macro.
const AudioInternalCallRow kMovieTextureInternalCalls[] = {
    {"QueltEngine.MovieTexture::INTERNAL_CALL_Play",
     reinterpret_cast<const void*>(&BaseVideoTexture_INTERNAL_CALL_Play)},
    {"QueltEngine.MovieTexture::INTERNAL_CALL_Pause",
     reinterpret_cast<const void*>(&BaseVideoTexture_INTERNAL_CALL_Pause)},
    {"QueltEngine.MovieTexture::INTERNAL_CALL_Stop",
     reinterpret_cast<const void*>(&BaseVideoTexture_INTERNAL_CALL_Stop)},
    AUDIO_ICALL(MovieTexture, get_loop),
    AUDIO_ICALL(MovieTexture, set_loop),
    AUDIO_ICALL(MovieTexture, get_isPlaying),
    AUDIO_ICALL(MovieTexture, get_isReadyToPlay),
    AUDIO_ICALL(MovieTexture, get_duration),
    AUDIO_ICALL(MovieTexture, get_audioClip),
    {nullptr, nullptr},
};
// Play, Pause and Stop have functions of their own under the WebCamTexture prefix here, so the
// macro fits each row, unlike in the movie table.
const AudioInternalCallRow kWebCamTextureInternalCalls[] = {
    AUDIO_ICALL(WebCamTexture, Internal_CreateWebCamTexture),
    AUDIO_ICALL(WebCamTexture, INTERNAL_CALL_Play),
    AUDIO_ICALL(WebCamTexture, INTERNAL_CALL_Pause),
    AUDIO_ICALL(WebCamTexture, INTERNAL_CALL_Stop),
    AUDIO_ICALL(WebCamTexture, get_isPlaying),
    AUDIO_ICALL(WebCamTexture, get_deviceName),
    AUDIO_ICALL(WebCamTexture, set_deviceName),
    AUDIO_ICALL(WebCamTexture, get_requestedFPS),
    AUDIO_ICALL(WebCamTexture, set_requestedFPS),
    AUDIO_ICALL(WebCamTexture, get_requestedWidth),
    AUDIO_ICALL(WebCamTexture, set_requestedWidth),
    AUDIO_ICALL(WebCamTexture, get_requestedHeight),
    AUDIO_ICALL(WebCamTexture, set_requestedHeight),
    AUDIO_ICALL(WebCamTexture, get_devices),
    AUDIO_ICALL(WebCamTexture, INTERNAL_CALL_GetPixel),
    AUDIO_ICALL(WebCamTexture, GetPixels),
    AUDIO_ICALL(WebCamTexture, GetPixels32),
    AUDIO_ICALL(WebCamTexture, get_videoRotationAngle),
    AUDIO_ICALL(WebCamTexture, get_videoVerticallyMirrored),
    AUDIO_ICALL(WebCamTexture, get_didUpdateThisFrame),
    {nullptr, nullptr},
};
// The six tables the module's set-up walks, in this order.
const AudioInternalCallTable kAudioInternalCallTables[] = {
    {"Audio", kAudioInternalCalls},
    {"Mixer", kAudioMixerInternalCalls},
    {"Mixer snapshot", kAudioMixerSnapshotInternalCalls},
    {"Mixer group", kAudioMixerGroupInternalCalls},
    {"Movie", kMovieTextureInternalCalls},
    {"Webcam", kWebCamTextureInternalCalls},
};
} // namespace

// Gives just the first table, without the mixer, movie and webcam calls. Its length is not
// returned, so the caller has to walk to the null row. Use GetAudioInternalCallTables to reach the
// whole set.
const AudioInternalCallRow* GetAudioInternalCalls()
{
    return kAudioInternalCalls;
}

// The count is the number of tables, six here, not the number of calls. The rows inside each table
// still have to be walked to their null name. The tables are static, so the caller must not free
// them.
const AudioInternalCallTable* GetAudioInternalCallTables(size_t& count)
{
    count = sizeof(kAudioInternalCallTables) / sizeof(kAudioInternalCallTables[0]);
    return kAudioInternalCallTables;
}

// Connects both directions between scripts and audio: the tables let scripts call into the module,
// and the two handlers installed afterwards let the module call back into scripts.
void RegisterAudioInternalCalls()
{
    // The outer loop is bounded by the array's size and the inner one by the null name, so adding
    // a table to the array is enough to have it registered here.
    for (const AudioInternalCallTable& table : kAudioInternalCallTables)
        for (const AudioInternalCallRow* row = table.rows; row->name != nullptr; ++row)
            Scripting::RegisterInternalCall(row->name, row->function);
    // The manager gets a function pointer and so needs no knowledge of the scripting code. The
    // setter is static, so this works whether or not a manager object exists yet.
    AudioManager::SetConfigurationChangedHandler(&InvokeConfigurationChanged);
    InstallAudioClipScriptCallbacks();
}

// Ties each class ID to its registration function and, where the class has them, its initialise
// and clean-up functions. Nulls mark the steps a class does not have. A class that later gains
// static set-up or tear-down must have its function filled in here, or it will not be run through
// this table.
void RegisterAudioClasses(ClassRegistrationContext&)
{
    // The module's other classes join in their order as they are built:
    // 81, 82, 83, 180, 271, 164, 165, 166, 167, 168, 169, 170, 181, 240, ...
    RegisterInitializeClassCallback(ClassID(AudioManager), &AudioManager::RegisterClass, &AudioManager::InitializeClass,
                                    nullptr, &AudioManager::CleanupClass);
    RegisterInitializeClassCallback(ClassID(SampleClip), &SampleClip::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AudioClip), &AudioClip::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AudioBehaviour), &AudioBehaviour::RegisterClass, nullptr, nullptr, nullptr);
    // The listener and the source pass an initialise function but no clean-up one. The manager
    // above and the webcam texture at the end pass both.
    RegisterInitializeClassCallback(ClassID(AudioListener), &AudioListener::RegisterClass,
                                    &AudioListener::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AudioSource), &AudioSource::RegisterClass, &AudioSource::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AudioFilter), &AudioFilter::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AudioReverbFilter), &AudioReverbFilter::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(AudioHighPassFilter), &AudioHighPassFilter::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(AudioChorusFilter), &AudioChorusFilter::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(AudioReverbZone), &AudioReverbZone::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(AudioEchoFilter), &AudioEchoFilter::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(AudioLowPassFilter), &AudioLowPassFilter::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(AudioDistortionFilter), &AudioDistortionFilter::RegisterClass, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AudioMixer), &AudioMixer::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AudioMixerSnapshot), &AudioMixerSnapshot::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(AudioMixerGroup), &AudioMixerGroup::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(BaseVideoTexture), &BaseVideoTexture::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(MovieTexture), &MovieTexture::RegisterClass, nullptr, nullptr, nullptr);
    // Registers through RegisterClassAsTexture instead of the RegisterClass used by the other
    // classes, so copying a neighbouring line for this one would pick the wrong function.
    RegisterInitializeClassCallback(ClassID(WebCamTexture), &WebCamTexture::RegisterClassAsTexture,
                                    &WebCamTexture::InitializeClass, nullptr, &WebCamTexture::CleanupClass);
}

// Publishes the module's object through SetIAudio, which is how the rest of the engine finds it.
// The allocation label kMemAudio has to match the one in DestroyIAudio. Each call makes a new
// object, so it should be paired with one DestroyIAudio.
void CreateIAudio()
{
    SetIAudio(QUELT_NEW(AudioInterface, kMemAudio)());
}

// Takes the pointer out of circulation before deleting the object, so code that asks for the
// interface during the destruction finds null and not a half-destroyed object. Calling it again,
// or without a prior CreateIAudio, does nothing beyond setting null.
void DestroyIAudio()
{
    IAudio* audio = GetIAudio();
    SetIAudio(nullptr);
    if (audio != nullptr)
        QUELT_DELETE(audio, kMemAudio);
}

// Runs none of the work itself; it hands the module manager four callbacks, for classes, script
// calls, set-up and clean-up. The IAudio object therefore does not exist when this returns, but
// appears once the manager runs CreateIAudio.
void RegisterModule_Audio()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterAudioClasses);
    manager.AddRegisterICallsCallback(&RegisterAudioInternalCalls);
    manager.AddSetupCallback(&CreateIAudio);
    manager.AddCleanupAllModulesCallback(&DestroyIAudio);
}
