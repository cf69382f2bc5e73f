/*
 * Takes an Ogg movie from stored bytes or a download into the playback member, whose pictures go
 * to the base class's image buffer. Loading is put off: awake, Play and ReadyToPlay go through
 * LoadMovie, which sizes the buffer from the movie, and the playback controls do nothing while the
 * movie is unloaded. The audio clip is known in two places, as the stored reference and as the
 * playback's clip, so the calls that bind a clip set both.
 */
#include "Runtime/Audio/Video/MovieTexture.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/WWW.h"

#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(MovieTexture)

MovieTexture::MovieTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode)
{
    m_MoviePlayback.SetMovieTexture(this);
    m_MoviePlayback.SetMovieAudioClip(m_AudioClip.Get());
}

MovieTexture::~MovieTexture()
{
    // Gives back the reference that InitStream took.
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

template <class TransferFunction> void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The flag lives in the playback, so it travels through a local, which is handed back on
    // reading.
    bool loop = m_MoviePlayback.GetLoop();
    transfer.Transfer(loop, "m_Loop");
    transfer.Align();
    if (transfer.IsReading())
        m_MoviePlayback.SetLoop(loop);
    transfer.Transfer(m_AudioClip, "m_AudioClip", TransferMetaFlags(16));
    transfer.Transfer(m_MovieData, "m_MovieData", TransferMetaFlags(1));
    transfer.Align();
    transfer.Transfer(m_ColorSpace, "m_ColorSpace", TransferMetaFlags(1));
}

void MovieTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (AudioClip* clip = m_AudioClip.Get())
    {
        clip->InitMoviePlayback(&m_MoviePlayback);
        m_MoviePlayback.SetMovieAudioClip(clip);
    }
    // A texture made from code has no movie yet: nothing to load.
    if (m_Download != nullptr || !m_MovieData.empty())
        LoadMovie();
}

void MovieTexture::SetMovieAudioClip(AudioClip* clip)
{
    m_AudioClip = clip;
    if (clip != nullptr)
        clip->InitMoviePlayback(&m_MoviePlayback);
    m_MoviePlayback.SetMovieAudioClip(clip);
}

void MovieTexture::SetMovieData(const uint8_t* data, size_t size)
{
    m_MovieData.assign(data, data + size);
}

bool MovieTexture::LoadMovie()
{
    // A download takes precedence over stored bytes. A failed load leaves the image buffer as it
    // was.
    const bool loaded = m_Download != nullptr ? m_MoviePlayback.LoadMovieFromWWW(m_Download)
                                              : m_MoviePlayback.LoadMovieData(m_MovieData.data(), m_MovieData.size());
    if (loaded)
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
    return loaded;
}

void MovieTexture::InitStream(WWW* download)
{
    // Retained before the old one is released, so passing the same download again cannot drop its
    // last reference in between.
    if (download != nullptr)
        download->Retain();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
    auto* clip = static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->InitWWWStream(nullptr, &m_MoviePlayback, false, false, 0);
    m_AudioClip = clip;
    m_MoviePlayback.SetMovieAudioClip(clip);
}

void MovieTexture::Play()
{
    if (!IsLoaded())
        LoadMovie();
    // Still unloaded means the load failed; the base class must not be started then.
    if (!IsLoaded())
        return;
    m_MoviePlayback.Play();
    BaseVideoTexture::Play();
}

void MovieTexture::Pause()
{
    if (!IsLoaded())
        return;
    m_MoviePlayback.Pause();
    BaseVideoTexture::Pause();
}

void MovieTexture::Stop()
{
    if (!IsLoaded())
        return;
    m_MoviePlayback.Stop();
    BaseVideoTexture::Stop();
}

void MovieTexture::Update()
{
    if (!IsLoaded())
        return;
    // True means a frame was written to the buffer, so unchanged pictures cost no upload.
    if (m_MoviePlayback.Update())
        UploadTextureData();
}

void MovieTexture::UnloadFromGfxDevice(bool)
{
    DeleteGfxTexture();
}

void MovieTexture::UploadToGfxDevice()
{
    if (!IsLoaded())
        return;
    // The playback may have loaded a movie of another size since the buffer was made; then the
    // buffer is made anew.
    if (GetImageBuffer() != nullptr && GetDataWidth() == m_MoviePlayback.GetMovieWidth() &&
        GetDataHeight() == m_MoviePlayback.GetMovieHeight())
        CreateGfxTextureAndUploadData();
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
    }
    UploadTextureData();
}

bool MovieTexture::ReadyToPlay()
{
    if (!IsLoaded())
        LoadMovie();
    if (!IsLoaded())
        return false;
    if (m_Download == nullptr)
        return true;
    m_Download->Lock();
    // The negated test also catches a negative duration and NaN. For example, 20000 bytes at
    // progress 0.5 make 40000 in total; at 80000 bits, or 10000 bytes, per second that is 4 s, and
    // the movie is ready once the ETA is below 4.4 s. A positive estimate is kept for later calls.
    if (!(m_MoviePlayback.GetMovieDuration() > 0.0f))
    {
        // Neither a download without progress nor a movie without a bitrate
        // gives an estimate.
        const double progress = m_Download->GetProgress();
        const double bytesPerSecond = double(m_MoviePlayback.GetMovieBitrate()) * 0.125;
        if (progress > 0.0 && bytesPerSecond > 0.0)
        {
            const double total = std::floor(double(m_Download->GetSize()) / progress);
            m_MoviePlayback.SetMovieDuration(float(total / bytesPerSecond));
        }
    }
    const bool ready =
        m_MoviePlayback.GetMovieDuration() > 0.0f && m_Download->GetETA() < m_MoviePlayback.GetMovieDuration() * 1.1f;
    m_Download->Unlock();
    return ready;
}

AudioClip* MovieTexture::GetMovieAudioClip() const
{
    return m_AudioClip.Get();
}

void MovieTexture::SetStoredAudioClip(AudioClip* clip)
{
    m_AudioClip = clip;
}
