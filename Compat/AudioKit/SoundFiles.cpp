/*
 * Decodes whole WAVE and Ogg Vorbis files that are already in memory into interleaved samples.
 * Each reader tests the magic bytes first, then hands the library a small cursor over the caller's
 * bytes through callbacks, so the bytes are never copied or written. The WAVE path walks the chunk
 * sizes before libsndfile sees the file, then picks one block loop by sample encoding. The Ogg
 * path compares the shape of the stream after each read. Both collect samples in a local buffer
 * and fill the result only after success, so a refused file leaves the caller's sound as it was.
 */
#include "Compat/AudioKit/SoundFiles.h"

#include "Runtime/Core/Utilities/ByteOrder.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace AudioKit
{
namespace
{
// The rates a WAVE may state: no file of a higher rate is a sound.
constexpr int kMaxWaveRate = 384000;
constexpr sf_count_t kWaveBlockFrames = 4096;

// ---- Bytes in memory as libsndfile's file ----

struct WaveMemory
{
    // Borrowed: the vector must outlive the libsndfile handle that reads through it.
    const std::vector<uint8_t>* bytes;
    // Never negative, but a seek may leave it past the end, where reads give nothing.
    sf_count_t at;
};

sf_count_t WaveMemoryLength(void* user)
{
    return sf_count_t(static_cast<WaveMemory*>(user)->bytes->size());
}

sf_count_t WaveMemorySeek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<WaveMemory*>(user);
    const sf_count_t size = sf_count_t(file->bytes->size());
    const sf_count_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? size : 0;
    // Far offsets of a damaged header must not wrap.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return -1;
    // A position past the end is accepted here, and WaveMemoryRead answers it with 0 bytes.
    file->at = base + offset;
    return file->at;
}

sf_count_t WaveMemoryRead(void* out, sf_count_t count, void* user)
{
    auto* file = static_cast<WaveMemory*>(user);
    const sf_count_t size = sf_count_t(file->bytes->size());
    if (count <= 0 || file->at >= size)
        return 0;
    // A request that crosses the end is cut short: 100 bytes asked at position 60 of 100 give 40.
    const sf_count_t n = std::min(count, size - file->at);
    std::memcpy(out, file->bytes->data() + file->at, size_t(n));
    file->at += n;
    return n;
}

sf_count_t WaveMemoryWrite(const void*, sf_count_t, void*)
{
    // The callback table has a slot for writing, but the file is opened with SFM_READ, so no bytes
    // are accepted.
    return 0;
}

sf_count_t WaveMemoryTell(void* user)
{
    return static_cast<WaveMemory*>(user)->at;
}

// A chunk (the data chunk included) that says it runs past the end of the
// file is a damaged file, whatever a tolerant reader would make of it.
bool WaveChunksFitTheFile(const std::vector<uint8_t>& bytes)
{
    // The first chunk follows the 12-byte RIFF header. The caller must have checked that those 12
    // bytes exist, or the unsigned subtraction in the loop would wrap.
    size_t at = 12;
    while (bytes.size() - at >= 8)
    {
        const uint32_t size = GetLittle32(&bytes[at + 4]);
        const size_t body = at + 8;
        // Compared by subtraction, so that a huge size cannot overflow a sum. With the data body
        // at 44 in a file of 143 bytes, 99 bytes remain and a stated size of 100 is refused.
        if (size > bytes.size() - body)
            return false;
        // The walk ends at the samples: chunks after them are not checked.
        if (std::memcmp(&bytes[at], "data", 4) == 0)
            return true;
        // Chunks are padded to even length: one at 12 with size 5 puts the next at 12 + 8 + 5 + 1
        // = 26.
        at = body + size + (size & 1);
        // Only the pad byte of a last odd chunk can be absent here. Leaving now also keeps the
        // loop's subtraction from wrapping.
        if (at > bytes.size())
            return true;
    }
    return true;
}

struct SndFileCloser
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Reads every frame in blocks through `read` into the sample layout of
// `bytesPerSample`, with `store` putting one block's samples in place.
template <class Sample, class ReadBlock, class Store>
Result ReadWaveFrames(SNDFILE* file, int channels, int bytesPerSample, ReadBlock read, Store store,
                      std::vector<uint8_t>& data)
{
    std::vector<Sample> block(size_t(kWaveBlockFrames) * size_t(channels));
    const size_t frameBytes = size_t(bytesPerSample) * size_t(channels);
    for (;;)
    {
        // The read functions count frames, not samples, so the sizes below multiply by the channel
        // count.
        const sf_count_t frames = read(file, block.data(), kWaveBlockFrames);
        if (frames <= 0)
            return OK;
        // Tested before the buffer grows; exactly the limit is still allowed. A full block of
        // 16-bit stereo adds 4096 x 4 = 16384 bytes.
        if (data.size() + size_t(frames) * frameBytes > kMaxDecodedSoundBytes)
            return ERR_MEMORY;
        const size_t at = data.size();
        data.resize(at + size_t(frames) * frameBytes);
        store(block.data(), size_t(frames) * size_t(channels), data.data() + at);
    }
}

// ---- Ogg Vorbis ----

struct OggMemory
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};

size_t OggMemoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* reader = static_cast<OggMemory*>(source);
    // Also keeps the division below from dividing by zero.
    if (size == 0)
        return 0;
    // Counts whole items only, as fread does: with 10 bytes left, 5 items of 4 bytes give 2 and
    // the cursor moves 8. It never passes the end, so the subtraction cannot wrap.
    const size_t n = std::min(size * count, reader->bytes->size() - reader->at) / size;
    std::memcpy(out, reader->bytes->data() + reader->at, n * size);
    reader->at += n * size;
    return n;
}
} // namespace

Result ReadWaveFile(const std::vector<uint8_t>& bytes, DecodedSound& out)
{
    // The length test must come first, since the comparisons read up to byte 12.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return ERR_FORMAT;
    if (!WaveChunksFitTheFile(bytes))
        return ERR_FILE_BAD;
    // Declared before the handle and so destroyed after it: sf_close still finds the cursor alive.
    WaveMemory memory{&bytes, 0};
    SF_VIRTUAL_IO io{&WaveMemoryLength, &WaveMemorySeek, &WaveMemoryRead, &WaveMemoryWrite, &WaveMemoryTell};
    // libsndfile wants the format field zero when a file is opened for reading.
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    // What libsndfile cannot open is a WAVE of a kind the kit does not read.
    if (file == nullptr)
        return ERR_FORMAT;
    // The format packs container and encoding together; the switch below masks out the encoding.
    // The channel bound also limits the block that ReadWaveFrames allocates.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || info.channels < 1 ||
        info.channels > kMaxDecodedChannels || info.samplerate < 1 || info.samplerate > kMaxWaveRate)
        return ERR_FORMAT;
    const int channels = info.channels;
    std::vector<uint8_t> data;
    Result result = OK;
    int format = 0;
    switch (info.format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        // libsndfile gives 8-bit samples as the top byte of a short.
        format = FORMAT_PCM8;
        result = ReadWaveFrames<short>(
            file.get(), channels, 1, &sf_readf_short,
            [](const short* in, size_t n, uint8_t* to)
            {
                // Unsigned files come out signed too: a file byte of 0 arrives as -32768 and is
                // stored as 0x80, which is -128.
                for (size_t i = 0; i < n; ++i)
                    to[i] = uint8_t(in[i] >> 8);
            },
            data);
        break;
    case SF_FORMAT_PCM_16:
        format = FORMAT_PCM16;
        result = ReadWaveFrames<short>(
            file.get(), channels, 2, &sf_readf_short,
            [](const short* in, size_t n, uint8_t* to) { std::memcpy(to, in, n * 2); }, data);
        break;
    case SF_FORMAT_PCM_24:
        // Given as the top three bytes of an int.
        format = FORMAT_PCM24;
        result = ReadWaveFrames<int>(
            file.get(), channels, 3, &sf_readf_int,
            [](const int* in, size_t n, uint8_t* to)
            {
                for (size_t i = 0; i < n; ++i)
                {
                    // Low byte first: the sample 0x123456 arrives as 0x12345600 and is stored as
                    // 56 34 12.
                    const uint32_t v = uint32_t(in[i]);
                    to[3 * i] = uint8_t(v >> 8);
                    to[3 * i + 1] = uint8_t(v >> 16);
                    to[3 * i + 2] = uint8_t(v >> 24);
                }
            },
            data);
        break;
    case SF_FORMAT_PCM_32:
        format = FORMAT_PCM32;
        result = ReadWaveFrames<int>(
            file.get(), channels, 4, &sf_readf_int,
            [](const int* in, size_t n, uint8_t* to) { std::memcpy(to, in, n * 4); }, data);
        break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        format = FORMAT_PCMFLOAT;
        result = ReadWaveFrames<float>(
            file.get(), channels, 4, &sf_readf_float,
            [](const float* in, size_t n, uint8_t* to) { std::memcpy(to, in, n * 4); }, data);
        break;
    default:
        // Compressed encodings (ADPCM, mu-law, GSM...) are not the kit's.
        return ERR_FORMAT;
    }
    if (result != OK)
        return result;
    out.format = format;
    out.channels = channels;
    out.frequency = float(info.samplerate);
    // Swapping hands the samples over without copying up to a gigabyte.
    out.data.swap(data);
    return OK;
}

Result ReadOggVorbisFile(const std::vector<uint8_t>& bytes, DecodedSound& out)
{
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0)
        return ERR_FORMAT;
    OggMemory reader{&bytes, 0};
    OggVorbis_File file;
    // Without a seek callback vorbisfile reads the source as a stream, front to back, and meets
    // chained links in order. Without a close callback ov_clear leaves the source alone.
    const ov_callbacks callbacks{&OggMemoryRead, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        return ERR_FORMAT;
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > kMaxDecodedChannels || info->rate <= 0)
    {
        ov_clear(&file);
        return ERR_FORMAT;
    }
    // Copied out because the info belongs to the file and is gone after ov_clear, while both
    // values are needed later.
    const int channels = info->channels;
    const long rate = info->rate;
    std::vector<float> pcm;
    Result result = OK;
    for (;;)
    {
        float** decoded = nullptr;
        int section = 0;
        const long frames = ov_read_float(&file, &decoded, 4096, &section);
        // A gap in the stream is not fatal: decoding goes on after it, and no silence is put in
        // its place.
        if (frames == OV_HOLE)
            continue;
        if (frames < 0)
        {
            result = ERR_FILE_BAD;
            break;
        }
        if (frames == 0)
            break;
        // The samples are those of the link now read: a chained file may
        // change its shape from one link to the next.
        const vorbis_info* link = ov_info(&file, -1);
        if (link == nullptr || link->channels != channels || link->rate != rate)
        {
            result = ERR_FORMAT;
            break;
        }
        // The buffer holds floats, hence the 4: the limit of 2^30 bytes is 268435456 samples, or
        // 134217728 stereo frames.
        if ((pcm.size() + size_t(frames) * size_t(channels)) * 4 > kMaxDecodedSoundBytes)
        {
            result = ERR_MEMORY;
            break;
        }
        // Vorbisfile gives one array per channel, valid until the next read. This interleaves
        // them: left 0, right 0, left 1, right 1.
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                pcm.push_back(decoded[c][i]);
    }
    ov_clear(&file);
    if (result != OK)
        return result;
    out.format = FORMAT_PCMFLOAT;
    out.channels = channels;
    out.frequency = float(rate);
    out.data.resize(pcm.size() * 4);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!pcm.empty())
        std::memcpy(out.data.data(), pcm.data(), out.data.size());
    return OK;
}
} // namespace AudioKit
