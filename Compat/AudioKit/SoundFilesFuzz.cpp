// Feeds arbitrary bytes to the kit's own file readers, WAVE and Ogg Vorbis,
// as the kit tries them: a sound either reader opens must hold whole frames
// of a channel count and rate the kit plays, within the size bound.
#include "Compat/AudioKit/SoundFiles.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
int gOpened = 0;

int SampleBytes(int format)
{
    switch (format)
    {
    case AudioKit::FORMAT_PCM8:
        return 1;
    case AudioKit::FORMAT_PCM16:
        return 2;
    case AudioKit::FORMAT_PCM24:
        return 3;
    case AudioKit::FORMAT_PCM32:
    case AudioKit::FORMAT_PCMFLOAT:
        return 4;
    default:
        return 0;
    }
}

void Check(const AudioKit::DecodedSound& sound)
{
    const int bytes = SampleBytes(sound.format);
    if (bytes == 0 || sound.channels < 1 || sound.channels > AudioKit::kMaxDecodedChannels ||
        !(sound.frequency > 0.0f) || sound.data.size() > AudioKit::kMaxDecodedSoundBytes ||
        sound.data.size() % (size_t(bytes) * size_t(sound.channels)) != 0)
        std::abort();
}
} // namespace

extern "C" int QueltFuzzLastInputOpened()
{
    return gOpened;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gOpened = 0;
    const std::vector<uint8_t> bytes(data, data + size);
    for (auto reader : {&AudioKit::ReadWaveFile, &AudioKit::ReadOggVorbisFile})
    {
        AudioKit::DecodedSound sound;
        if (reader(bytes, sound) != AudioKit::OK)
            continue;
        Check(sound);
        gOpened = 1;
    }
    return 0;
}
