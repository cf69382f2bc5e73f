// A 10 s stereo Ogg Vorbis stream (made by sox) decoded to 16-bit PCM two
// ways: its packets in a sound bank through the bank reader, and the Ogg
// file through libvorbis's own file decoder (ov_read); "ratio" is bank time
// / ov_read time. Both decodes must give the same bytes.
#include "Runtime/Audio/FSB5/FSB5Codec.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Appends the low bytes of value, least significant first, and drops the rest: Put(out, 0x1234, 4)
// adds 34 12 00 00.
void Put(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The stream's packets as a one-sample bank of the inline layout.
std::vector<uint8_t> BankOf(const std::vector<uint8_t>& ogg)
{
    // The whole file goes into the sync layer in one piece, so the page loop below ends when no
    // complete page is left and needs no refill.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(ogg.size()));
    std::memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, long(ogg.size()));
    ogg_stream_state stream{};
    bool started = false;
    int headers = 0, channels = 0;
    int64_t granule = 0;
    std::vector<uint8_t> setup, data;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1)
    {
        // The stream takes its serial number from the first page, so it can only be set up once a
        // page is out. libogg refuses pages with another serial number.
        if (!started)
            ogg_stream_init(&stream, ogg_page_serialno(&page));
        started = true;
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1)
        {
            // In the identification header the channel count follows the type byte, the six
            // letters "vorbis" and the four-byte version: 1 + 6 + 4 = 11.
            if (headers == 0)
                channels = packet.packet[11];
            // A Vorbis stream starts with three header packets. The count is already raised inside
            // the block, so 3 there means the third one, the setup header, the only one copied
            // whole into the bank.
            if (headers++ < 3)
            {
                if (headers == 3)
                    setup.assign(packet.packet, packet.packet + packet.bytes);
                continue;
            }
            // libogg gives -1 for a packet that does not end its page's count, so the last value
            // kept is the stream's length in frames.
            if (packet.granulepos >= 0)
                granule = packet.granulepos;
            // Each audio packet becomes a record: its length in four bytes, 16 zero bytes, then
            // the packet itself.
            Put(data, uint32_t(packet.bytes), 4);
            data.insert(data.end(), 16, 0);
            data.insert(data.end(), packet.packet, packet.packet + packet.bytes);
        }
    }
    if (started)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    std::vector<uint8_t> chunk;
    Put(chunk, 0, 4);
    Put(chunk, 0xBE4C4, 4);
    Put(chunk, 0, 4);
    // The fourth word is the setup header's size, and the header's bytes follow it directly.
    Put(chunk, setup.size(), 4);
    chunk.insert(chunk.end(), setup.begin(), setup.end());
    std::vector<uint8_t> headersBytes;
    // Bit 0 says that a chunk follows, bits 1 to 4 hold rate index 8 (44100 Hz, the rate asked of
    // sox), bit 5 is set for stereo and the frame count starts at bit 34. The data offset between
    // them stays 0.
    Put(headersBytes, 1u | 8u << 1 | uint64_t(channels == 2 ? 1 : 0) << 5 | uint64_t(granule) << 34, 8);
    // Bit 0 is clear because no other chunk follows. The size has bits 1 to 24, so a chunk of 2^24
    // bytes or more would spill into the type.
    Put(headersBytes, uint32_t(chunk.size()) << 1 | 11u << 25, 4);
    headersBytes.insert(headersBytes.end(), chunk.begin(), chunk.end());
    std::vector<uint8_t> bank = {'F', 'S', 'B', '5'};
    for (uint32_t v : {1u, 1u, uint32_t(headersBytes.size()), 0u, uint32_t(data.size()), 15u, 0u, 0u})
        Put(bank, v, 4);
    // Magic and eight words make 36 bytes; the other 24 of the 60-byte header are zero.
    bank.resize(60, 0);
    bank.insert(bank.end(), headersBytes.begin(), headersBytes.end());
    bank.insert(bank.end(), data.begin(), data.end());
    return bank;
}

struct Memory
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};

// Follows fread's contract for libvorbis: it returns whole items, and 0 at the end of the bytes.
// The cursor never passes the end, so the subtraction cannot wrap.
size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size ? n / size : 0;
}

void BM_VorbisBankDecodesBesideOvRead(benchmark::State& state)
{
    // The process id keeps two benchmark processes from sharing one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fsb5-bench-" + std::to_string(::getpid()) + ".ogg");
    const std::string command =
        "sox -q -n -r 44100 -c 2 '" + file.string() + "' synth 10 sine 440 sine 1000 vol 0.5 2>/dev/null";
    if (std::system(command.c_str()) != 0)
    {
        state.SkipWithError("sox made no Ogg Vorbis file");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> ogg((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(file);
    const std::vector<uint8_t> bank = BankOf(ogg);
    std::vector<uint8_t> ours, theirs;
    // Ten seconds are 441000 frames of 4 bytes, about 1.8 MB, so this room keeps reallocation out
    // of the timed part.
    ours.reserve(4 << 20);
    theirs.reserve(4 << 20);
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            ours.clear();
            AudioKit::CodecState codecFile;
            codecFile.fileData = bank.data();
            codecFile.fileSize = unsigned(bank.size());
            FSB5Codec reader;
            reader.Open(codecFile, 0, nullptr);
            // Read takes no sample index; this call picks sample 0 and its first frame.
            reader.SetPosition(0, 0, AudioKit::TIMEUNIT_PCM);
            uint8_t chunk[4096];
            unsigned got = 0;
            while (reader.Read(chunk, sizeof chunk, &got) == 0 && got > 0)
                ours.insert(ours.end(), chunk, chunk + got);
            // The read that ends the loop may have failed at the end of the data and still have
            // delivered bytes, so they are added here.
            ours.insert(ours.end(), chunk, chunk + got);
        },
        [&]
        {
            theirs.clear();
            Memory memory{&ogg, 0};
            OggVorbis_File vf;
            // Without seek and tell functions libvorbis reads the source straight through, and
            // without a close function it leaves the memory to its owner.
            ov_callbacks callbacks{&MemoryRead, nullptr, nullptr, nullptr};
            // An early return leaves theirs empty, which the check after the timing reports as an
            // error.
            if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0)
                return;
            char chunk[4096];
            int section = 0;
            long got;
            // The arguments ask for little-endian, two-byte, signed values, the form the bank
            // reader delivers.
            while ((got = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &section)) > 0)
                theirs.insert(theirs.end(), chunk, chunk + got);
            ov_clear(&vf);
        });
    // The bank delivers whole packets; the stream's length ends the other.
    if (theirs.empty() || ours.size() < theirs.size() || std::memcmp(ours.data(), theirs.data(), theirs.size()) != 0)
        state.SkipWithError("the bank's decode differs from ov_read's");
    bench::ReportRatio(state, seconds, "libvorbis ov_read of the Ogg file", 1.2);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(theirs.size()));
}
BENCHMARK(BM_VorbisBankDecodesBesideOvRead)->Unit(benchmark::kMillisecond);
} // namespace
