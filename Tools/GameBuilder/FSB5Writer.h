#pragma once
// The team's writer of sound banks: header, sample headers with their
// chunks, name table and sample data, in the layout the player's reader
// takes. Samples come from PCM (kept as 8-bit, 16-bit or float, or encoded
// as IMA ADPCM) or from an Ogg Vorbis stream, whose packets are kept with
// the inline setup header and a seek table.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct FSB5WriterSample
{
    std::string name;
    int frequency = 44100;
    int channels = 1;
    uint32_t frames = 0;
    std::vector<uint8_t> data;
    std::optional<std::pair<uint32_t, uint32_t>> loop;
    std::vector<uint32_t> syncPoints;
    std::vector<std::string> syncNames; // named points when not empty
    std::vector<uint8_t> vorbisChunk;
    // A sample-rate index to write whatever the rate (tests of bad banks).
    int forcedRateIndex = -1;
};

struct FSB5WriterBank
{
    uint32_t codec = 2;
    uint32_t version = 1;
    uint32_t flags = 0;
    uint32_t vorbisLayout = 0;
    std::array<uint8_t, 16> identity{};
    bool names = true;
    std::vector<FSB5WriterSample> samples;
};

std::vector<uint8_t> WriteFSB5(const FSB5WriterBank& bank);

// Interleaved 16-bit PCM as a sample of codec 1, 2 (either byte order) or 5.
FSB5WriterSample FSB5PCMSample(uint32_t codec, const std::vector<int16_t>& pcm, int channels, int frequency,
                               bool bigEndian = false);
// IMA ADPCM blocks of 64 frames; `decoded` gets what a decoder gives back.
FSB5WriterSample FSB5IMAADPCMSample(const std::vector<int16_t>& pcm, int channels, int frequency,
                                    std::vector<int16_t>* decoded);
// An Ogg Vorbis stream (block sizes 256 and 2048 only) as a sample of the
// inline layout under the setup id; false with the reason otherwise.
bool FSB5VorbisSampleFromOgg(const std::vector<uint8_t>& ogg, uint32_t setupId, FSB5WriterSample& sample,
                             std::string* error);
