#pragma once
// One playing instance of a sound. The engine's side, SoundChannelInstance,
// exists before the kit has a channel for it (while its sound loads) and is
// deleted when the kit reports the channel's end. Settings made before the
// kit channel exists wait in the parameter buffer and reach the channel in
// one pass, in a fixed order; volume, pitch and pause are engine values sent
// whenever they change. SoundChannel is the counted weak handle that sources
// and scripts keep: it sees null once the instance died. Main thread only.

#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Audio/sound/SoundUserData.h"

class SoundChannelInstance;

// What a channel tells the audio source that plays it.
class SoundChannelOwner
{
public:
    virtual ~SoundChannelOwner() {}
    virtual void OnChannelEnded(SoundChannelInstance& channel) = 0;
};

class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(AudioWeakLink<SoundChannelInstance>* link);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    // Null once the instance died (or for an empty handle).
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* Get() const { return operator->(); }
    bool IsValid() const { return Get() != nullptr; }
    void Release();

    // Makes the instance for the sound (paused as asked) and links it into
    // the sound manager's channel list.
    static SoundChannel Create(const SoundHandle& handle, bool paused);

private:
    AudioWeakLink<SoundChannelInstance>* m_Link = nullptr;
};

class SoundChannelInstance
{
public:
    struct ParameterBuffer
    {
        enum Flag : uint32_t
        {
            kPosition = 1u << 0,
            kVelocity = 1u << 1,
            kConeOrientation = 1u << 2,
            kConeInside = 1u << 3,
            kConeOutside = 1u << 4,
            kConeOutsideVolume = 1u << 5,
            kDoppler = 1u << 6,
            kMinDistance = 1u << 7,
            kMaxDistance = 1u << 8,
            kPanLevel = 1u << 9,
            kSpread = 1u << 10,
            kCallback = 1u << 11,
            kGroup = 1u << 12,
            kPan = 1u << 13,
            kPositionPCM = 1u << 14,
            kPositionMS = 1u << 15,
            kPriority = 1u << 16,
            kReverb = 1u << 17,
            kMute = 1u << 18,
            kLoop = 1u << 19,
            kDelayHighFirst = 1u << 20, // four flags, one per delay type
            kDelayLowFirst = 1u << 24,  // four flags, one per delay type
            kSomethingBuffered = 1u << 31,
        };
        AudioKit::Vector position{}, velocity{}, coneOrientation{};
        float coneInside = 0, coneOutside = 0, coneOutsideVolume = 0;
        float doppler = 0, minDistance = 0, maxDistance = 0, panLevel = 0, spread = 0;
        AudioKit::ChannelCallback callback = nullptr;
        AudioKit::ChannelGroup* group = nullptr;
        unsigned delayHigh[4] = {}, delayLow[4] = {};
        float pan = 0;
        unsigned positionPCM = 0, positionMS = 0;
        int priority = 0;
        AudioKit::ReverbChannelProperties reverb{};
        bool mute = false, loop = false;
        uint32_t flags = 0;

        bool Has(uint32_t flag) const { return (flags & flag) != 0; }
        // Sends every flagged value to the channel in the fixed order.
        void Apply(AudioKit::Channel& channel);
    };

    SoundChannelInstance(const SoundHandle& handle, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    int set3DAttributes(const AudioKit::Vector* position, const AudioKit::Vector* velocity);
    int set3DConeOrientation(AudioKit::Vector* orientation);
    int get3DConeOrientation(AudioKit::Vector* orientation);
    int set3DConeSettings(float inside, float outside, float outsideVolume);
    int set3DDopplerLevel(float level);
    int set3DMinMaxDistance(float minDistance, float maxDistance);
    int set3DPanLevel(float level);
    int set3DSpread(float spread);
    int setChannelGroup(AudioKit::ChannelGroup* group);
    int setCallback(AudioKit::ChannelCallback callback);
    int setDelay(int type, unsigned high, unsigned low);
    int getDelay(int type, unsigned* high, unsigned* low) const;
    int setMute(bool mute);
    int setPan(float pan);
    int setPriority(int priority);
    int setReverbProperties(const AudioKit::ReverbChannelProperties* properties);
    int getReverbProperties(AudioKit::ReverbChannelProperties* properties);
    int SetPositionPCM(unsigned position);
    int GetPositionPCM(unsigned* position);
    int SetPositionMS(unsigned position);
    int SetLoop(bool loop);
    int isPlaying(bool* playing);
    int Stop();

    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void SetFMODChannel(AudioKit::Channel* channel);
    void ApplyBufferedParameters();
    // Re-sends start positions the kit refused as not ready.
    void Update();

    // Engine values; set them, then call the matching Update.
    void SetSourceVolume(float volume) { m_SourceVolume = volume; }
    void SetOneShotVolume(float volume) { m_OneShotVolume = volume; }
    void SetOneShot(bool oneShot) { m_OneShot = oneShot; }
    void SetPitch(float pitch) { m_Pitch = pitch; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool GetPaused() const { return m_Paused; }
    float GetMixVolume() const { return m_OneShot ? m_SourceVolume * m_OneShotVolume : m_SourceVolume; }
    float GetBaseFrequency() const { return m_BaseFrequency; }
    void SetOwner(SoundChannelOwner* owner) { m_Owner = owner; }
    SoundChannelOwner* GetOwner() const { return m_Owner; }

    AudioKit::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    const ParameterBuffer& GetParameterBuffer() const { return m_Buffer; }
    bool IsStoppedWhilePending() const { return m_StoppedWhilePending; }
    void MarkStoppedWhilePending() { m_StoppedWhilePending = true; }
    AudioWeakLink<SoundChannelInstance>* GetLink() const { return m_Link; }

    // The kit's end callback: deletes the instance when its channel ended.
    static int FMODChannelCallback(AudioKit::Channel* channel, int type, void* data1, void* data2);

private:
    friend class SoundManager;
    friend class SoundHandle;
    void Buffer(uint32_t flags) { m_Buffer.flags |= flags | ParameterBuffer::kSomethingBuffered; }

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    AudioKit::Channel* m_FMODChannel = nullptr;
    SoundHandle m_Sound;
    float m_SourceVolume = 1.0f;
    float m_OneShotVolume = 1.0f;
    float m_Pitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    bool m_Paused;
    bool m_StoppedWhilePending = false;
    bool m_OneShot = false;
    SoundChannelOwner* m_Owner = nullptr;
    AudioWeakLink<SoundChannelInstance>* m_Link;
};
