#pragma once
// SampleClip (class 271) owns a sound's description and its sound handle;
// AudioClip (class 83) adds the stored form, the pending instance made on
// the loading thread and the record of clips made at run time (script
// generated, recordings, movie audio). Stored clips point through a
// streamed resource at their sample inside a sound bank beside the file.
// Main thread, except AwakeFromLoadThreaded (loading thread) and the kit's
// PCM callbacks (its threads).

#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <vector>

class MoviePlayback;
class WWW;

class SampleClip : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(SampleClip, NamedObject, ClassID(SampleClip), "SampleClip")
public:
    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SampleClip() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    virtual int GetLoadState() const;

    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    bool GetLoadInBackground() const { return m_LoadInBackground; }
    int GetLoadType() const { return m_LoadType; }
    int GetCompressionFormat() const { return m_CompressionFormat; }
    bool GetLegacy3D() const { return m_Legacy3D; }

protected:
    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0.0f;
    int m_LoadType = 0;
    SoundHandle m_Sound;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;
    bool m_LoadRequested = false;
    bool m_InModifiedList = false;

    friend class SoundManager;
};

class AudioClip : public SampleClip
{
    QUELT_DECLARE_OBJECT_CLASS(AudioClip, SampleClip, ClassID(AudioClip), "AudioClip")
public:
    static constexpr unsigned kMaxQueuedBytes = 65536;
    // What the script PCM callback asks of the managed side: fill `count`
    // floats; false when the call raised (logged by the caller).
    typedef bool (*ScriptPCMReader)(AudioClip& clip, float* data, unsigned count);
    typedef void (*ScriptPCMSetPosition)(AudioClip& clip, int position);

    struct LegacyData
    {
        int audioType = 0;
        int sampleFormat = 0;
        std::vector<uint8_t> queue;
        bool scriptGenerated = false;
        int lengthInSamples = 0;
        bool stream = true;
        WWW* webStream = nullptr; // counted reference
        bool hasStream = false;
        MoviePlayback* movie = nullptr;
        bool ready = false;
        bool streamWhileDownloading = false;
        bool compressed = false;
    };

    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioClip() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void MainThreadCleanup() override;

    // The kit mode and instance flags of a stored clip.
    uint32_t GetSoundMode() const;
    uint32_t GetInstanceFlags() const;

    void LoadSound();
    SoundHandle CreateSound();
    bool ReloadSound();
    SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);
    bool LoadAudioData();
    bool UnloadAudioData();
    int GetLoadState() const override;
    // 0 unloaded, 1 loading, 2 loaded, 3 failed: the scripts' view.
    int GetScriptLoadState() const;
    bool ReadyToPlay();
    float GetLength() const;
    int GetSampleCount() const;
    int GetChannelCount() const;
    int GetFrequency() const;
    bool GetData(float* samples, unsigned count, unsigned offset) const;
    bool SetData(const float* samples, unsigned count, unsigned offset);
    void ReleaseSound() { m_Sound.Release(); }
    // Undoes SetData: stored clips read their sound again from their
    // resource; clips made at run time are rebuilt from their own data.
    void ReloadFromDisk();

    bool QueueAudioData(const void* data, unsigned size);
    bool GetQueuedAudioData(void* destination, unsigned size);
    void ClearQueue();
    MoviePlayback* GetMoviePlayback() const;

    // A clip that plays a download (as it arrives, when streamed) or the
    // audio track of a movie.
    bool InitWWWStream(WWW* download, MoviePlayback* movie, bool stream, bool compressed, int audioType);
    void InitMoviePlayback(MoviePlayback* movie);
    bool CreateUserSound(const char* name, int lengthInSamples, int channels, int frequency, bool stream);
    bool InitFromRecording(SoundHandle::Instance* instance);
    bool IsLegacy() const { return m_Legacy != nullptr; }
    // Off for a download its cross-domain policy refuses: GetData refuses.
    void SetReadAllowed(bool allowed) { m_ReadAllowed = allowed; }
    bool GetReadAllowed() const { return m_ReadAllowed; }
    const LegacyData* GetLegacyData() const { return m_Legacy; }

    // Stored-clip set-up for builders and tests.
    void SetStoredForm(int frequency, int channels, int bitsPerSample, float length, int loadType,
                       int compressionFormat, const StreamedResource& resource, int subsoundIndex, bool preload,
                       bool background);

    // The managed side's callbacks (installed by the audio bindings).
    static void SetScriptPCMCallbacks(ScriptPCMReader reader, ScriptPCMSetPosition setPosition);
    static int ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, unsigned length);
    static int ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int subsound, unsigned position, int unit);
    static int MoviePCMRead(AudioKit::Sound* sound, void* data, unsigned length);

private:
    LegacyData& Legacy();
    void DropWebStream();
    // After a read: a stored shape no sound has (channels, rate, a length
    // that is no number or counts more samples than an int) is logged and
    // the clip refused, left shapeless and without its sample.
    void RefuseImpossibleShape();

    LegacyData* m_Legacy = nullptr;
    SoundHandle::Instance* m_PendingInstance = nullptr;
    bool m_ReadAllowed = true;
};

// The audio type of a lower-cased extension ("ogg" 14, "wav" 20, ...), 0
// for none; supported when known and not MPEG audio (13).
int GetAudioTypeFromExtension(const char* extension);
bool IsAudioTypeSupportedByExtension(const char* extension);
