#pragma once
// The sound files the kit reads itself, decoded whole from memory: RIFF
// WAVE through Debian's libsndfile (8, 16, 24 or 32-bit PCM, 32 or 64-bit
// float, kept in the file's own sample format except 64-bit float, which
// becomes 32-bit), and Ogg Vorbis through libvorbisfile (a chained file
// whose links all share one channel count and rate; a link of another
// shape is refused, not read with the first one's). ERR_FORMAT when the
// bytes are not of the reader's kind or of a kind it does not read,
// ERR_FILE_BAD when they are but damaged (a chunk longer than the file),
// ERR_MEMORY past kMaxDecodedSoundBytes. Any thread.

#include "Compat/AudioKit/AudioKit.h"

#include <cstdint>
#include <vector>

namespace AudioKit
{
// A sound's data may not exceed this (a damaged length must not allocate
// gigabytes), nor its channels this count.
constexpr uint64_t kMaxDecodedSoundBytes = 1ull << 30;
constexpr int kMaxDecodedChannels = 8;

struct DecodedSound
{
    int format = FORMAT_PCM16;
    int channels = 0;
    float frequency = 0.0f;
    std::vector<uint8_t> data; // interleaved frames in `format`; 8-bit PCM signed
};

Result ReadWaveFile(const std::vector<uint8_t>& bytes, DecodedSound& out);
Result ReadOggVorbisFile(const std::vector<uint8_t>& bytes, DecodedSound& out);
} // namespace AudioKit
