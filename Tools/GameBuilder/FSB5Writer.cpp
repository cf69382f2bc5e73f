/*
 * Builds a complete sound bank in memory as a byte vector. Three converters turn PCM values, PCM
 * to be packed as IMA ADPCM, or an Ogg Vorbis stream into an FSB5WriterSample with encoded bytes,
 * a frame count and, for Vorbis, a ready-made chunk. The caller gathers such samples in an
 * FSB5WriterBank, sets the codec that suits their data, and hands it to WriteFSB5, which lays down
 * the fixed header, sample headers, name table and data in that order. No state outlives a call.
 */
#include "Tools/GameBuilder/FSB5Writer.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

namespace
{
// The position of a rate is what the sample header stores, so the order is part of the format:
// 44100 is written as 8.
constexpr int kRates[11] = {4000, 8000, 11000, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};

// Writes the low byte first whatever the host's byte order, and drops bits above the requested
// count: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void Put(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The leading word holds the "another chunk follows" flag in bit 0, the byte count in bits 1 to 24
// and the type from bit 25 up, so the data must stay below 16 MiB or its size runs into the type.
// A final loop chunk (type 3, 8 bytes) gives 0x06000010.
void PutChunk(std::vector<uint8_t>& out, bool more, uint32_t type, const std::vector<uint8_t>& data)
{
    Put(out, uint32_t(more) | uint32_t(data.size()) << 1 | type << 25, 4);
    out.insert(out.end(), data.begin(), data.end());
}

constexpr int kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by a code without its sign bit: magnitudes 0 to 3 let the step shrink slowly, 4 to 7
// make it grow fast.
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// One channel's 64 frames into its 4-byte header and 63 codes.
void EncodeIMAChannel(const int16_t* in, int stride, uint8_t header[4], uint8_t codes[63], int16_t* decoded, int& index)
{
    // The first frame is stored whole in the header, so each block starts without error and only
    // the other 63 frames need codes.
    int predictor = in[0];
    header[0] = uint8_t(predictor);
    header[1] = uint8_t(predictor >> 8);
    // The step index is carried over from the channel's previous block through the reference;
    // storing it here lets a decoder start at this block alone.
    header[2] = uint8_t(index);
    header[3] = 0;
    decoded[0] = int16_t(predictor);
    for (int n = 1; n < 64; ++n)
    {
        const int step = kStepTable[index];
        // The difference is taken from the decoded value, not from the previous input, so rounding
        // errors are corrected by later codes and don't add up.
        int diff = in[n * stride] - predictor;
        int code = 0;
        if (diff < 0)
        {
            code = 8;
            diff = -diff;
        }
        // Three comparisons quantise the magnitude in units of a quarter step. With step 7 and a
        // difference of 10: 10 >= 7 sets 4 and leaves 3, 3 >= 3 sets 2 and leaves 0, so the code
        // is 6.
        if (diff >= step)
        {
            code |= 4;
            diff -= step;
        }
        if (diff >= step >> 1)
        {
            code |= 2;
            diff -= step >> 1;
        }
        if (diff >= step >> 2)
            code |= 1;
        // Rebuilds the change from the code alone, with the truncated shifts a decoder uses. For
        // code 6 at step 7 that is 0 + 3 + 7 = 10, and the index then rises by 6.
        int delta = step >> 3;
        if (code & 1)
            delta += step >> 2;
        if (code & 2)
            delta += step >> 1;
        if (code & 4)
            delta += step;
        predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
        index = std::clamp(index + kIndexTable[code & 7], 0, 88);
        codes[n - 1] = uint8_t(code);
        decoded[n * stride] = int16_t(predictor);
    }
}
} // namespace

std::vector<uint8_t> WriteFSB5(const FSB5WriterBank& bank)
{
    std::vector<uint8_t> headers, names, data;
    const size_t count = bank.samples.size();
    std::vector<uint32_t> nameOffsets;
    std::vector<uint8_t> nameBytes;
    for (const FSB5WriterSample& sample : bank.samples)
    {
        // Offsets are stored in units of 32 bytes, so each sample has to begin on such a boundary.
        // The padding goes before a sample, which leaves the last one unpadded.
        while (data.size() % 32)
            data.push_back(0);
        const uint64_t offset = data.size() / 32;
        // A forced index of 0 or more skips both the search and the explicit rate chunk below.
        int rateIndex = sample.forcedRateIndex;
        for (int i = 0; rateIndex < 0 && i < 11; ++i)
            if (kRates[i] == sample.frequency)
                rateIndex = i;
        int channelIndex = sample.channels == 1   ? 0
                           : sample.channels == 2 ? 1
                           : sample.channels == 6 ? 2
                           : sample.channels == 8 ? 3
                                                  : -1;
        struct Chunk
        {
            uint32_t type;
            std::vector<uint8_t> data;
        };
        std::vector<Chunk> chunks;
        if (channelIndex < 0)
        {
            // A channel count without an index of its own goes into a one-byte chunk, and the
            // header field falls back to 0. Rates outside the table are handled the same way with
            // chunk type 2.
            chunks.push_back({1, {uint8_t(sample.channels)}});
            channelIndex = 0;
        }
        if (rateIndex < 0)
        {
            std::vector<uint8_t> rate;
            Put(rate, uint32_t(sample.frequency), 4);
            chunks.push_back({2, rate});
            rateIndex = 0;
        }
        if (sample.loop)
        {
            std::vector<uint8_t> loop;
            Put(loop, sample.loop->first, 4);
            Put(loop, sample.loop->second, 4);
            chunks.push_back({3, loop});
        }
        if (!sample.syncPoints.empty())
        {
            std::vector<uint8_t> points;
            for (size_t i = 0; i < sample.syncPoints.size(); ++i)
            {
                Put(points, sample.syncPoints[i], 4);
                if (!sample.syncNames.empty())
                {
                    // Each named point takes a fixed 260 bytes: position, then a 256-byte name.
                    // The zeroed buffer and the limit of 255 keep a terminator after long names.
                    // When names are given there must be one for every point.
                    char name[256] = {};
                    std::strncpy(name, sample.syncNames[i].c_str(), 255);
                    points.insert(points.end(), name, name + 256);
                }
            }
            chunks.push_back({sample.syncNames.empty() ? 5u : 4u, points});
        }
        if (!sample.vorbisChunk.empty())
            chunks.push_back({11, sample.vorbisChunk});
        // Packed from bit 0 up: chunk flag (1 bit), rate index (4), channel index (2), data offset
        // in 32-byte units (27), frames (30). A 44100 Hz stereo sample without chunks at offset 0
        // has 8 << 1 | 1 << 5 = 48 below its frame count.
        Put(headers,
            uint64_t(!chunks.empty()) | uint64_t(rateIndex) << 1 | uint64_t(channelIndex) << 5 | offset << 7 |
                uint64_t(sample.frames) << 34,
            8);
        for (size_t i = 0; i < chunks.size(); ++i)
            PutChunk(headers, i + 1 < chunks.size(), chunks[i].type, chunks[i].data);
        data.insert(data.end(), sample.data.begin(), sample.data.end());
        // Name offsets count from the start of the name table, past the offset array itself. With
        // two samples, the first named "a", they are 8 and 10.
        nameOffsets.push_back(uint32_t(4 * count + nameBytes.size()));
        nameBytes.insert(nameBytes.end(), sample.name.begin(), sample.name.end());
        nameBytes.push_back(0);
    }
    if (bank.names)
    {
        for (uint32_t offset : nameOffsets)
            Put(names, offset, 4);
        names.insert(names.end(), nameBytes.begin(), nameBytes.end());
        while (names.size() % 4)
            names.push_back(0);
    }
    std::vector<uint8_t> out;
    out.insert(out.end(), {'F', 'S', 'B', '5'});
    Put(out, bank.version, 4);
    Put(out, count, 4);
    // The three section sizes let a reader find names and data by adding up; the header size
    // includes the chunks.
    Put(out, headers.size(), 4);
    Put(out, names.size(), 4);
    Put(out, data.size(), 4);
    // One codec covers the whole bank and samples carry none of their own, so the caller must set
    // it to match how their data was encoded.
    Put(out, bank.codec, 4);
    Put(out, bank.vorbisLayout, 4);
    Put(out, bank.flags, 4);
    if (bank.version == 0)
        Put(out, 0, 4); // the field version 0 readers drop
    Put(out, 0, 8);
    out.insert(out.end(), bank.identity.begin(), bank.identity.end());
    out.insert(out.end(), headers.begin(), headers.end());
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

FSB5WriterSample FSB5PCMSample(uint32_t codec, const std::vector<int16_t>& pcm, int channels, int frequency,
                               bool bigEndian)
{
    FSB5WriterSample sample;
    sample.channels = channels;
    sample.frequency = frequency;
    // The channel count must not be zero, and the PCM should hold whole frames, since all its
    // values are written below.
    sample.frames = uint32_t(pcm.size() / size_t(channels));
    for (int16_t v : pcm)
    {
        // 8-bit samples are unsigned: the top byte is shifted up by 128, so -32768 becomes 0 and
        // silence becomes 128.
        if (codec == 1)
            sample.data.push_back(uint8_t((v >> 8) + 128));
        else if (codec == 5)
        {
            const float f = float(v) / 32768.0f;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            for (int i = 0; i < 4; ++i)
                sample.data.push_back(uint8_t(bits >> (bigEndian ? 24 - 8 * i : 8 * i)));
        }
        else if (bigEndian)
            sample.data.insert(sample.data.end(), {uint8_t(uint16_t(v) >> 8), uint8_t(v)});
        else
            sample.data.insert(sample.data.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
    }
    return sample;
}

FSB5WriterSample FSB5IMAADPCMSample(const std::vector<int16_t>& pcm, int channels, int frequency,
                                    std::vector<int16_t>* decoded)
{
    FSB5WriterSample sample;
    sample.channels = channels;
    sample.frequency = frequency;
    const size_t frames = pcm.size() / size_t(channels);
    // Blocks are always full, so the count rounds up and the tail is filled with silence: 65
    // frames make 2 blocks and a stored length of 128.
    const size_t blocks = (frames + 63) / 64;
    sample.frames = uint32_t(blocks * 64);
    std::vector<int16_t> padded(blocks * 64 * size_t(channels), 0);
    std::copy(pcm.begin(), pcm.begin() + long(frames * size_t(channels)), padded.begin());
    std::vector<int16_t> back(padded.size());
    // One step index per channel, kept outside the loop because it continues from block to block.
    std::vector<int> index(size_t(channels), 0);
    for (size_t b = 0; b < blocks; ++b)
    {
        const int16_t* in = &padded[b * 64 * size_t(channels)];
        int16_t* out = &back[b * 64 * size_t(channels)];
        // The braces still mean a count here, as a size_t does not convert to an array element.
        std::vector<std::array<uint8_t, 4>> heads{size_t(channels)};
        std::vector<std::array<uint8_t, 63>> codes{size_t(channels)};
        for (int c = 0; c < channels; ++c)
            EncodeIMAChannel(in + c, channels, heads[size_t(c)].data(), codes[size_t(c)].data(), out + c,
                             index[size_t(c)]);
        // Packs two codes to a byte, the earlier in the low half. The 63 codes leave the high half
        // of byte 31 zero, and with the header a channel takes 36 bytes per block.
        auto packed = [&](int c)
        {
            std::array<uint8_t, 32> p{};
            for (int n = 0; n < 63; ++n)
                p[size_t(n / 2)] |= uint8_t(codes[size_t(c)][size_t(n)] << ((n & 1) * 4));
            return p;
        };
        if (channels == 1)
        {
            sample.data.insert(sample.data.end(), heads[0].begin(), heads[0].end());
            const auto p = packed(0);
            sample.data.insert(sample.data.end(), p.begin(), p.end());
        }
        else if (channels == 2)
        {
            sample.data.insert(sample.data.end(), heads[0].begin(), heads[0].end());
            sample.data.insert(sample.data.end(), heads[1].begin(), heads[1].end());
            const auto l = packed(0), r = packed(1);
            // Stereo puts both headers first, then alternates 4 bytes (8 codes) of left and right,
            // 72 bytes per block in all.
            for (int g = 0; g < 8; ++g)
            {
                sample.data.insert(sample.data.end(), l.begin() + 4 * g, l.begin() + 4 * g + 4);
                sample.data.insert(sample.data.end(), r.begin() + 4 * g, r.begin() + 4 * g + 4);
            }
        }
        else
        {
            std::vector<std::array<uint8_t, 36>> mono{size_t(channels)};
            for (int c = 0; c < channels; ++c)
            {
                std::copy(heads[size_t(c)].begin(), heads[size_t(c)].end(), mono[size_t(c)].begin());
                const auto p = packed(c);
                std::copy(p.begin(), p.end(), mono[size_t(c)].begin() + 4);
            }
            // Channels interleaved in 16-bit words.
            for (int w = 0; w < 18; ++w)
                for (int c = 0; c < channels; ++c)
                    sample.data.insert(sample.data.end(), mono[size_t(c)].begin() + 2 * w,
                                       mono[size_t(c)].begin() + 2 * w + 2);
        }
    }
    if (decoded)
        *decoded = back;
    return sample;
}

bool FSB5VorbisSampleFromOgg(const std::vector<uint8_t>& ogg, uint32_t setupId, FSB5WriterSample& sample,
                             std::string* error)
{
    auto fail = [error](const char* why)
    {
        if (error)
            *error = why;
        return false;
    };
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole stream is handed over at once, so the loop below ends when no further page can be
    // taken instead of asking for more input.
    char* buffer = ogg_sync_buffer(&sync, long(ogg.size()));
    std::memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, long(ogg.size()));
    ogg_stream_state stream;
    bool streamReady = false;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    std::vector<uint8_t> setup, packets;
    int64_t lastGranule = -1;
    int headers = 0;
    long previous = -1;
    uint64_t count = 0;
    std::vector<std::pair<uint64_t, uint32_t>> starts;
    ogg_page page;
    bool ok = true;
    while (ok && ogg_sync_pageout(&sync, &page) == 1)
    {
        if (!streamReady)
        {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamReady = true;
        }
        // The first page picks the logical stream; pages of others multiplexed with it are passed
        // over.
        if (ogg_page_serialno(&page) != stream.serialno)
            continue;
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ok && ogg_stream_packetout(&stream, &packet) == 1)
        {
            if (headers < 3)
            {
                if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0)
                {
                    ok = false;
                    break;
                }
                // Vorbis opens with three header packets. The third, the setup header, is kept
                // byte for byte because the bank carries it inline.
                if (headers == 2)
                    setup.assign(packet.packet, packet.packet + packet.bytes);
                ++headers;
                continue;
            }
            // Ogg gives a position only on the last packet completed in a page and -1 on others,
            // so the final value kept is the stream's length in frames.
            if (packet.granulepos >= 0)
                lastGranule = packet.granulepos;
            const long size = vorbis_packet_blocksize(&info, &packet);
            if (size <= 0 || packet.bytes > 6144)
                continue;
            // What decoding from this packet on delivers first (the reader's seek).
            const uint64_t at = previous < 0 ? 0 : count + uint64_t((previous + size) / 4);
            starts.push_back({at, uint32_t(packets.size())});
            count = at;
            previous = size;
            // Each packet is stored as its size, 16 zero bytes and its payload; the offsets in
            // starts point at the size.
            Put(packets, uint32_t(packet.bytes), 4);
            packets.insert(packets.end(), 16, 0);
            packets.insert(packets.end(), packet.packet, packet.packet + packet.bytes);
        }
    }
    if (streamReady)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    // Read before vorbis_info_clear wipes them. The checks come after all clean-up, so every
    // failure returns with the library's memory released and the sample untouched.
    const int channels = info.channels;
    const long rate = info.rate;
    const int blockShort = int(vorbis_info_blocksize(&info, 0)), blockLong = int(vorbis_info_blocksize(&info, 1));
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (!ok || headers < 3)
        return fail("not an Ogg Vorbis stream");
    if (blockShort != 256 || blockLong != 2048)
        return fail("Vorbis block sizes other than 256 and 2048");
    if (lastGranule < 0)
        return fail("no audio");
    sample.channels = channels;
    sample.frequency = int(rate);
    sample.frames = uint32_t(lastGranule);
    sample.data = packets;
    // Entry k serves the targets from (k + 1) seconds: the last packet that
    // delivers at or before then.
    std::vector<uint8_t> table;
    size_t packet = 0;
    // One entry for each whole second strictly inside the sample: 100000 frames at 44100 Hz give
    // two, for 44100 and 88200. The targets only rise, so the packet index moves forward and a
    // single pass is enough.
    for (uint64_t k = 0; rate > 0 && (k + 1) * uint64_t(rate) < sample.frames; ++k)
    {
        const uint64_t second = (k + 1) * uint64_t(rate);
        while (packet + 1 < starts.size() && starts[packet + 1].first <= second)
            ++packet;
        Put(table, starts.empty() ? 0 : starts[packet].first, 4);
        Put(table, starts.empty() ? 0 : starts[packet].second, 4);
    }
    std::vector<uint8_t> chunk;
    // Four words come first, the last two being the byte sizes of the seek table and setup header
    // that follow, so a reader can tell them apart.
    Put(chunk, 0, 4);
    Put(chunk, setupId, 4);
    Put(chunk, table.size(), 4);
    Put(chunk, setup.size(), 4);
    chunk.insert(chunk.end(), table.begin(), table.end());
    chunk.insert(chunk.end(), setup.begin(), setup.end());
    sample.vorbisChunk = chunk;
    return true;
}
