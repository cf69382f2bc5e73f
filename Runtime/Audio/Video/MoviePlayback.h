#pragma once
// MoviePlayback: decodes one Ogg movie held in memory (at most one Theora
// and one Vorbis stream, either may be missing), keeps them in step by the
// movie clock, converts each due frame into its video texture's image
// buffer and queues decoded audio into the movie's audio clip, whose kit
// stream pulls it. The bytes stay where they are (the texture's own, or a
// download's while it arrives) and are fed 4096 at a time, only as far as
// the decoders need. Main thread only.

#include "Runtime/Audio/sound/SoundChannel.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cstddef>
#include <cstdint>

class AudioClip;
class BaseVideoTexture;
class WWW;

// Where the movie clock reads time: the time manager's, unless a test
// injects its own.
class MovieTimeSource
{
public:
    virtual ~MovieTimeSource() {}
    virtual double GetRealtimeSinceStartup() const;
    virtual double GetGameTime() const;
    virtual int GetCaptureFrameRate() const;
};

class MoviePlayback
{
public:
    static constexpr int kFeedBytes = 4096;
    static constexpr int kAudioBufferBytes = 16384;
    static constexpr size_t kMinDownloadBytes = 16384;

    MoviePlayback();
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    bool LoadMovieData(const uint8_t* data, size_t size);
    bool LoadMovieFromWWW(WWW* download);
    // Once per frame: true when a new frame went into the image buffer.
    bool Update();
    void Play();
    void Pause();
    void Stop();
    void Rewind();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    // Takes over the caller's reference.
    void SetAudioChannel(const SoundChannel& channel);
    const SoundChannel& GetAudioChannel() const { return m_AudioChannel; }

    int GetMovieWidth() const;
    int GetMovieHeight() const;
    int GetMovieAudioRate() const;
    int GetMovieAudioChannelCount() const;
    int GetMovieBitrate() const;
    double GetMovieTime(bool audioPlaying);
    float GetMovieDuration() const { return m_Duration; }
    void SetMovieDuration(float duration) { m_Duration = duration; }
    bool IsPlaying() const { return m_IsPlaying; }
    bool IsLoaded() const { return m_VideoDecoding || m_AudioDecoding; }
    bool HasAudio() const { return m_AudioDecoding; }
    bool HasVideo() const { return m_VideoDecoding; }
    bool IsEndOfData() const { return m_EndOfData; }

    void SetMovieTexture(BaseVideoTexture* texture) { m_Texture = texture; }
    BaseVideoTexture* GetMovieTexture() const { return m_Texture; }
    // Kept by instance ID: a clip destroyed meanwhile reads as none.
    void SetMovieAudioClip(AudioClip* clip);
    AudioClip* GetMovieAudioClip() const;
    WWW* GetDownload() const { return m_Download; }
    // Null restores the time manager's clock.
    void SetTimeSource(const MovieTimeSource* source);

    // The frame conversion: the displayed picture (offset, size) of 4:2:0
    // planes into a bottom-up buffer of 32-bit pixels (bytes alpha, red,
    // green, blue; alpha untouched) that has one spare row before `image`.
    struct Planes
    {
        const uint8_t* y;
        const uint8_t* u;
        const uint8_t* v;
        int yStride, uvStride;
        int yWidth, yHeight, uvWidth, uvHeight;
    };
    static void ConvertYUVToImage(const Planes& planes, int offsetX, int offsetY, int width, int height,
                                  uint32_t* image);
    static void InitYUVTables();

private:
    void Cleanup();
    void ResetDecoding();
    bool FindStreams();
    bool ReadHeaders();
    int FeedData();
    void QueuePage(ogg_page& page);
    bool DecodeStep();
    bool AudioChannelPlays() const;
    void TakeDownloadBytes();

    ogg_sync_state m_OggSync;
    ogg_stream_state m_TheoraStream;
    ogg_stream_state m_VorbisStream;
    theora_info m_TheoraInfo;
    theora_comment m_TheoraComment;
    theora_state m_TheoraState;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisState;
    vorbis_block m_VorbisBlock;
    int m_TheoraHeaders = 0;
    int m_VorbisHeaders = 0;

    bool m_TimeBaseSet = false;
    bool m_FrameReady = false;
    double m_FrameTime = 0.0;
    int m_AudioFill = 0;
    bool m_AudioFull = false;
    int16_t* m_AudioBuffer = nullptr;
    int64_t m_AudioPosition = -1;
    double m_AudioDecodeStamp = 0.0;
    bool m_EndOfData = false;
    const uint8_t* m_Data = nullptr;
    size_t m_DataSize = 0;
    size_t m_ReadPosition = 0;
    double m_StartTime = 0.0;
    double m_LastTime = 0.0;
    bool m_IsPlaying = false;
    bool m_Loop = false;
    bool m_Initialized = false;
    bool m_VideoDecoding = false;
    bool m_AudioDecoding = false;
    bool m_VorbisStreamFound = false;
    bool m_TheoraStreamFound = false;
    float m_Duration = -1.0f;
    BaseVideoTexture* m_Texture = nullptr;
    int m_AudioClipID = 0;
    WWW* m_Download = nullptr;
    SoundChannel m_AudioChannel;
    const MovieTimeSource* m_Time = nullptr;
};
