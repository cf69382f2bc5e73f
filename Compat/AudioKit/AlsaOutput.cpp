#include "Compat/AudioKit/AlsaOutput.h"

#include <alsa/asoundlib.h>

namespace AudioKit
{
namespace
{
// The library prints its configuration errors to stderr; a machine without
// a sound card is no error here, only the no-sound output.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}
void Quieten()
{
    static const bool quiet = (snd_lib_error_set_handler(&QuietErrors), true);
    (void)quiet;
}
} // namespace

bool AlsaDeviceOpens()
{
    Quieten();
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so that a busy device answers at once.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_close(pcm);
    return true;
}

void* AlsaOpen(int sampleRate, int channels, unsigned periodFrames, std::string* reason)
{
    Quieten();
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (error >= 0)
    {
        // Four periods of latency, as the kit's default buffer count.
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                                   unsigned(sampleRate), 1,
                                   unsigned(4ull * periodFrames * 1000000ull / unsigned(sampleRate)));
        if (error < 0)
        {
            snd_pcm_close(pcm);
            pcm = nullptr;
        }
    }
    if (error < 0 && reason != nullptr)
        *reason = snd_strerror(error);
    return pcm;
}

bool AlsaWrite(void* device, const float* samples, unsigned frames)
{
    snd_pcm_t* pcm = static_cast<snd_pcm_t*>(device);
    while (frames > 0)
    {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, frames);
        if (written < 0)
        {
            // An underrun or a suspend: recover once, else give up.
            if (snd_pcm_recover(pcm, int(written), 1) < 0)
                return false;
            continue;
        }
        unsigned channels = 0;
        snd_pcm_hw_params_t* params = nullptr;
        snd_pcm_hw_params_alloca(&params);
        if (snd_pcm_hw_params_current(pcm, params) == 0)
            snd_pcm_hw_params_get_channels(params, &channels);
        samples += size_t(written) * (channels ? channels : 2);
        frames -= unsigned(written);
    }
    return true;
}

void AlsaClose(void* device)
{
    if (device != nullptr)
    {
        snd_pcm_drop(static_cast<snd_pcm_t*>(device));
        snd_pcm_close(static_cast<snd_pcm_t*>(device));
    }
}
} // namespace AudioKit
