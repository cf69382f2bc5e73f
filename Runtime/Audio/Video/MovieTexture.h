#pragma once
// MovieTexture (class 152): plays an Ogg movie stored in its own data (or
// arriving in a download) through its MoviePlayback, with an optional audio
// clip for the movie's sound. Unloaded until its movie loads (awake from
// load, first play or readiness query). Main thread only.

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/Video/BaseVideoTexture.h"
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Objects/PPtr.h"

#include <vector>

class WWW;

class MovieTexture : public BaseVideoTexture
{
    QUELT_DECLARE_OBJECT_CLASS(MovieTexture, BaseVideoTexture, ClassID(MovieTexture), "MovieTexture")
public:
    MovieTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MovieTexture() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return false; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    void Play() override;
    void Pause() override;
    void Stop() override;
    void Update() override;

    // Plays from the download: keeps a reference and makes the movie's
    // audio clip.
    void InitStream(WWW* download);
    bool IsLoaded() const { return m_MoviePlayback.IsLoaded(); }
    // The scripts' "isPlaying": the playback's flag, false while unloaded.
    bool IsMoviePlaying() const { return IsLoaded() && m_MoviePlayback.IsPlaying(); }
    bool ReadyToPlay();
    bool GetLoop() const { return m_MoviePlayback.GetLoop(); }
    void SetLoop(bool loop) { m_MoviePlayback.SetLoop(loop); }
    float GetMovieDuration() const { return m_MoviePlayback.GetMovieDuration(); }
    AudioClip* GetMovieAudioClip() const;
    void SetMovieAudioClip(AudioClip* clip);
    // Only the reference, for builders: bound at awake.
    void SetStoredAudioClip(AudioClip* clip);

    void SetMovieData(const uint8_t* data, size_t size);
    const std::vector<uint8_t>& GetMovieData() const { return m_MovieData; }
    MoviePlayback& GetMoviePlayback() { return m_MoviePlayback; }

private:
    bool LoadMovie();

    std::vector<uint8_t> m_MovieData;
    MoviePlayback m_MoviePlayback;
    PPtr<AudioClip> m_AudioClip;
    WWW* m_Download = nullptr;
};
