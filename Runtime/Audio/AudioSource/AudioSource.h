#pragma once
// AudioSource (82): plays audio clips at its game object's place. It owns
// the main channel and any one-shot channels, two kit channel groups of its
// own ("ASrcDryGroup", which every channel plays into, and "ASrcWetGroup",
// which carries the filter units of the game object), the routing of those
// into one of the audio manager's four groups, the DSP-clock scheduling of
// its starts and ends, and each frame's 3D update: position, velocity,
// spatial blend, spread, pan, reverb send and the low-pass cutoff by
// distance; the kit asks its rolloff callback for the attenuation.
// Main thread only.

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Filters/AudioFilter.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/PPtr.h"

#include <vector>

class AudioClip;

// The stored reference to an output mixer group, resolved through the
// mixer assets by instance ID.
struct AudioMixerGroupReference
{
    static const char* GetPPtrTypeString() { return "PPtr<AudioMixerGroup>"; }
};

enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

enum AudioSourceCurveType
{
    kCustomRolloffCurve = 0,
    kSpatialBlendCurve = 1,
    kReverbZoneMixCurve = 2,
    kSpreadCurve = 3,
};

class AudioSource : public AudioBehaviour, public AudioManagerMember, public SoundChannelOwner
{
    QUELT_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour, ClassID(AudioSource), "AudioSource")
    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;
    // A component added to the game object: the filters are attached again.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The audio manager's calls.
    void AudioUpdate() override;
    void AudioFixedUpdate() override;
    void ReleaseKitObjects() override { Cleanup(); }
    void ReevaluatePause() override { UpdatePauseState(); }
    SoundChannelInstance* GetScheduledChannel() override { return m_Channel.Get(); }
    void MarkScheduled() override { m_HasScheduledStart = true; }
    void RefreshAfterScheduling() override;
    void RerouteOutput() override { UpdateRouting(); }
    void OnChannelEnded(SoundChannelInstance& channel) override;

    // Control.
    void Play(double scheduleValue = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    // Re-routes when the group changes; 0 for none.
    void SetOutputAudioMixerGroup(int instanceID);
    int GetOutputAudioMixerGroupID() const { return m_OutputAudioMixerGroup.GetInstanceID(); }
    // Wakes the mixer of the output group (and the mixers it feeds).
    void ResumeOutputMixer();
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    bool IsPlaying() const;
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    float GetTime() const;
    void SetTime(float seconds);
    unsigned GetTimeSamples() const;
    void SetTimeSamples(unsigned samples);
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    void Cleanup();
    // The dry group's last output on one channel; zeros without the group.
    void GetOutputData(float* samples, int count, int channel);
    void GetSpectrumData(float* samples, int count, int channel, int window);

    // Setters carried to every channel.
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetPan() const { return m_Pan2D; }
    void SetPan(float pan);
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore);
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool bypass);
    bool GetSpatialize() const { return m_Spatialize; }
    // Creates or releases the spatializer when the flag and its existence
    // disagree.
    void SetSpatialize(bool spatialize);
    AudioKit::DSP* GetSpatializerDSP() { return LiveGroups(), m_SpatializerDSP; }
    // A parameter of the spatializer's unit: false without one or on a
    // refusal.
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value);
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }

    // 3D.
    float CalculateRolloff(float distance) const;
    float GetAttenuation() const;
    void UpdateAll3D();
    float GetSpatialBlend() const;
    void SetSpatialBlend(float blend);
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float mix);
    float GetSpread() const;
    void SetSpread(float degrees);
    // False (and nothing stored) for a type outside 0..3 or a curve whose
    // last key lies at time 0 or earlier.
    bool SetCustomCurve(int type, const AnimationCurveTpl<float>& curve);
    const AnimationCurveTpl<float>* GetCustomCurve(int type) const;
    // The reverb send's room level in millibels for a mix.
    static int ReverbRoomLevel(float mix);
    // Reads each channel's cone orientation back into it, one-shots first.
    void RefreshConeOrientation();

    // For tests and the scripts.
    AudioKit::ChannelGroup* GetDryGroup() { return LiveGroups() ? m_DryGroup : nullptr; }
    AudioKit::ChannelGroup* GetWetGroup() { return LiveGroups() ? m_WetGroup : nullptr; }
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    size_t GetOneShotCount() const { return m_OneShots.size(); }
    const SoundChannel& GetOneShot(size_t i) const { return m_OneShots[i]; }
    bool IsUpgraded() const { return m_Upgraded; }
    bool HasScheduledStart() const { return m_HasScheduledStart; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    AnimationCurveTpl<float> m_PanLevelCustomCurve;
    AnimationCurveTpl<float> m_ReverbZoneMixCustomCurve;
    AnimationCurveTpl<float> m_SpreadCustomCurve;
    AnimationCurveTpl<float> m_RolloffCustomCurve;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    int m_RolloffMode = kRolloffLogarithmic;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    bool m_IgnoreListenerPause = false;
    PPtr<AudioClip> m_AudioClip;
    PPtr<AudioMixerGroupReference> m_OutputAudioMixerGroup;
    bool m_PlayOnAwake = true;

    // Builds the custom rolloff curve of the oldest stored form.
    void BuildRolloffFromVersion1(float rolloffFactor, float minVolume, float maxVolume);

    void AttachFilters();

private:
    void CreateChannelGroups();
    void UpdateSpatializer();
    float SpatializerField(size_t offset) const;
    void SetSpatializerField(size_t offset, float value);
    void UpdateRouting();
    void ApplyAll();
    void UpdatePauseState();
    void UpdateChannel3D(SoundChannelInstance& channel, const Vector3f& position, const Vector3f& velocity,
                         float distance);
    float DistanceToListener(const Vector3f& position) const;
    void ResolveVelocityMode();
    // False (and the groups forgotten) when their kit system went away.
    bool LiveGroups();
    template <class F> void ForEachChannel(F f);

    std::vector<SoundChannel> m_OneShots;
    SoundChannel m_Channel;
    AudioKit::ChannelGroup* m_DryGroup = nullptr;
    AudioKit::ChannelGroup* m_WetGroup = nullptr;
    uint32_t m_GroupGeneration = 0;
    AudioKit::DSP* m_SpatializerDSP = nullptr;
    // The plug-in's 152-byte spatializer record: matrices at 0 and 64,
    // blend, reverb mix, spread and pan at 128 to 140, its attenuation
    // callback at 144.
    uint8_t* m_SpatializerData = nullptr;
    bool m_IgnoreListenerVolume = false;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    int m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    uint64_t m_PauseStartClock = 0;
    unsigned m_StartSample = 0;
    bool m_Paused = true;
    bool m_Upgraded = false;
    bool m_InScheduledList = false;
};

// The kit's 3D rolloff callback: the owning source's attenuation, or 1.
float AudioSourceRolloffCallback(AudioKit::Channel* channel, float distance);
