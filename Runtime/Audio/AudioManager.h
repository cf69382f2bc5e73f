#pragma once
// AudioManager: the game's audio settings ("globalgamemanagers", slot 3) and
// the owner of the sound system: it starts the kit with the settings, builds
// the four engine channel groups under the kit's master group, keeps the
// DSP clock with the paused time taken out, drives its members (sources,
// listeners, reverb zones, mixers) once per frame and per fixed step, owns
// the sound manager, and restarts everything when a new configuration is
// applied. Main thread only; the kit calls its memory and file callbacks
// and the "MasterDSP" from its own threads.

#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Audio/NativeEffect.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <map>
#include <string>
#include <vector>

class SoundManager;
class SoundChannelInstance;

// What the manager asks of its members. The audio source, listener, reverb
// zone and mixer classes implement the parts that concern them.
class AudioClip;
class SampleClip;
class WWW;

class AudioManagerMember
{
public:
    virtual ~AudioManagerMember() {}
    virtual void AudioUpdate() {}
    virtual void AudioFixedUpdate() {}
    // Stop: release kit groups, DSPs, reverbs or mixer runtimes.
    virtual void ReleaseKitObjects() {}
    // Restart: rebuild after the sound system came back.
    virtual void RebuildKitObjects() {}
    // Sources: pause re-evaluation, scheduling, output routing.
    virtual void ReevaluatePause() {}
    virtual SoundChannelInstance* GetScheduledChannel() { return nullptr; }
    virtual void MarkScheduled() {}
    virtual void RefreshAfterScheduling() {}
    virtual void RerouteOutput() {}
    // Mixers: the frame's update with the delta time.
    virtual void MixerUpdate(float /*deltaTime*/) {}

    double scheduledStart = 0.0;
};

// The speaker modes as the settings, the kit and the scripts number them.
enum AudioSpeakerMode
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    kSpeakerModePrologic = 7,
};

struct AudioConfiguration
{
    int speakerMode = 0;
    int dspBufferSize = 0;
    int sampleRate = 0;
    int realVoiceCount = 0;
    int virtualVoiceCount = 0;
};

class AudioManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager, ClassID(AudioManager), "AudioManager")
public:
    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioManager() override;

    // Installs and removes the scene-load step that pauses the video
    // textures when a load replaces the loaded scenes.
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Settings.
    float GetSettingsVolume() const { return m_Volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int GetSpeakerModeSetting() const { return m_DefaultSpeakerMode; }
    int GetSampleRateSetting() const { return m_SampleRate; }
    int GetDSPBufferSizeSetting() const { return m_DSPBufferSize; }
    int GetVirtualVoiceCount() const { return m_VirtualVoiceCount; }
    int GetRealVoiceCount() const { return m_RealVoiceCount; }
    const QueltStr& GetSpatializerPlugin() const { return m_SpatializerPlugin; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    void SetAudioDisabled(bool disabled) { m_DisableAudio = disabled; }

    AudioKit::System* GetFMODSystem() const { return m_FMODSystem; }
    AudioKit::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    AudioKit::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }

    void SetVolume(float volume);
    float GetVolume() const { return m_CurrentVolume; }
    void SetListenerPause(bool pause);
    bool GetListenerPause() const { return m_ListenerPause; }
    void SetApplicationPause(bool pause);
    bool IsAudioPaused(bool ignoreListenerPause) const;
    uint64_t GetDSPClock() const;
    double GetDSPTime() const;
    uint64_t GetPausedTicks() const { return m_PausedTicks; }
    void SetListenerAttributes(const AudioKit::Vector& position, const AudioKit::Vector& velocity,
                               const AudioKit::Vector& up, const AudioKit::Vector& forward);
    AudioConfiguration GetConfiguration() const;
    bool ApplyConfiguration(const AudioConfiguration& configuration);
    const AudioConfiguration& GetAppliedConfiguration() const { return m_Applied; }
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    const QueltStr& GetLastKitErrorText() const { return m_LastErrorText; }
    int GetLastKitErrorCode() const { return m_LastErrorCode; }

    // Members.
    void AddSource(AudioManagerMember& source);
    void RemoveSource(AudioManagerMember& source);
    void ScheduleSource(AudioManagerMember& source, double start);
    void UnscheduleSource(AudioManagerMember& source);
    void AddListener(AudioManagerMember& listener);
    void RemoveListener(AudioManagerMember& listener);
    void AddReverbZone(AudioManagerMember& zone);
    void RemoveReverbZone(AudioManagerMember& zone);
    void AddMixer(AudioManagerMember& mixer);
    void RemoveMixer(AudioManagerMember& mixer);
    const std::vector<AudioManagerMember*>& GetMixers() const { return m_Mixers; }
    AudioManagerMember* GetFirstListener() const { return m_Listeners.empty() ? nullptr : m_Listeners.front(); }
    const std::vector<AudioManagerMember*>& GetActiveSources() const { return m_Sources; }
    const std::vector<AudioManagerMember*>& GetScheduledSources() const { return m_ScheduledSources; }
    void RerouteAllOutputs();

    // Kit sounds of clips fed by a download (through the download stream
    // reader) or by a movie (pulling the clip's queue); null without a
    // system or on failure (the kit's error kept as the last one).
    SoundHandle::Instance* CreateDownloadSound(WWW* download, int soundType, int format, int frequency, int channels,
                                               bool stream, bool compressed, SampleClip* clip);
    SoundHandle::Instance* CreateMovieSound(AudioClip* clip);

    // The registered native effects (capacity for 1024 reserved on first
    // request), refreshed from the loaded plug-ins; empty while audio is off.
    std::vector<NativeEffect*>& GetNativeEffectList();
    std::vector<NativeEffect*>& GetRegisteredNativeEffects();
    NativeEffect* FindSpatializerDefinition();

    // The lifecycle and the frame.
    bool StartSoundSystem();
    void StopSoundSystem();
    void RestartSoundSystem();
    void RequestRestart() { m_RestartRequested = true; }
    // The device list changed: the next update dispatches the change.
    void NoteDeviceChanged()
    {
        m_ConfigurationChanged = true;
        m_DeviceWasChanged = true;
    }
    void Update();
    void FixedUpdate();
    void ProcessScheduledSources();
    void DispatchConfigurationChanged();

    // Microphones: the kit's record drivers by unique name (a repeated name
    // gets " 1", " 2", ...), recording into new "Microphone" clips. Listing
    // and recording need the microphone right (bit value 2).
    std::vector<std::string> GetRecordDevices();
    int GetRecordDeviceIndex(const std::string& name);
    int StartRecording(int deviceIndex, bool loop, int lengthSeconds, int frequency);
    bool EndRecording(int deviceIndex);
    bool IsRecording(int deviceIndex);
    unsigned GetRecordPosition(int deviceIndex);
    void GetRecordDeviceCaps(int deviceIndex, int* minFrequency, int* maxFrequency);

    // The managed configuration-changed event (the scripting bindings
    // install it); called with the device-was-changed flag.
    typedef void (*ConfigurationChangedHandler)(bool deviceWasChanged);
    static void SetConfigurationChangedHandler(ConfigurationChangedHandler handler);

private:
    bool CheckResult(int result, const char* message);
    bool SetUpOutput();
    void UpdatePauseClock();
    void ApplyVolumeToGroups();

    // Settings.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int m_DefaultSpeakerMode;
    int m_SampleRate;
    int m_DSPBufferSize;
    int m_VirtualVoiceCount;
    int m_RealVoiceCount;
    QueltStr m_SpatializerPlugin;
    bool m_DisableAudio;

    AudioKit::System* m_FMODSystem = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    AudioKit::DSP* m_MasterDSP = nullptr;
    float m_CurrentVolume = 1.0f;
    bool m_ListenerPause = false;
    bool m_ApplicationPause = false;
    unsigned m_DriverCaps = 0;
    int m_DriverSpeakerMode = kSpeakerModeStereo;
    AudioConfiguration m_Applied;
    QueltStr m_LastErrorText;
    int m_LastErrorCode = 0;
    uint64_t m_PausedTicks = 0;
    uint64_t m_PauseStart = 0;
    SoundManager* m_SoundManager = nullptr;
    bool m_ConfigurationChanged = false;
    bool m_DeviceWasChanged = false;
    bool m_RestartRequested = false;
    int m_ConfigurationDepth = 0;
    std::vector<AudioManagerMember*> m_Sources;
    std::vector<AudioManagerMember*> m_ScheduledSources;
    std::vector<AudioManagerMember*> m_Listeners;
    std::vector<AudioManagerMember*> m_Mixers;
    std::vector<AudioManagerMember*> m_ReverbZones;
    std::vector<NativeEffect*> m_NativeEffects;
    std::map<std::string, int> m_MicrophoneDevices;
};

// Counts kit systems released: kit objects made under another generation are
// gone with their system.
uint32_t GetAudioKitGeneration();
void ReleaseKitSystem(AudioKit::System* system);
// Counts kit systems closed (a stop for a restart included): channel groups
// die with each close, units and reverbs only with the release.
uint32_t GetAudioKitGroupGeneration();

// Null before the managers are loaded.
AudioManager* GetAudioManagerPtr();
AudioManager& GetAudioManager();

// The start tick of a scheduled source: v > 0 is a DSP time in seconds
// (plus the paused ticks), v < 0 a delay from now.
uint64_t ScheduledStartTick(double start, int sampleRate, uint64_t clock, uint64_t pausedTicks);

// The kit's file callbacks over the engine's file system: names open only
// inside the data folder (or a mounted archive there).
int AudioFileOpen(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
int AudioFileClose(void* handle, void* userData);
int AudioFileRead(void* handle, void* buffer, unsigned size, unsigned* read, void* userData);
int AudioFileSeek(void* handle, unsigned position, void* userData);
// The folder the open callback allows (the data folder when empty); tests.
void SetAudioFileRootForTests(const QueltStr& folder);
