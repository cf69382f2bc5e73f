// A downloaded bundle of one streamed LZMA block fed in 1 MiB pieces to a
// threaded converter that writes it as an LZ4 cache entry ("__data" of
// 128 KiB chunks), beside liblzma decoding the same stream and liblz4
// compressing every 128 KiB of its output in one loop (aim: 1.25x). 64 MiB
// of text-like data; CI, which runs every benchmark once, takes 8 MiB.
#include "Runtime/Storage/Archive/ArchiveStorageConverter.h"

#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzma.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
// Used for the converter's output and for the hand-written loop alike, so both sides compress the
// same chunks and the ratio compares equal work.
const uint32_t kEntryChunkSize = 131072;
const size_t kDownloadPiece = 1 << 20;

// Inputs shared by both sides of the comparison: the same coded stream with its own header for
// liblzma and wrapped as an archive for the converter. It also owns the temporary folder that the
// entry is written to.
struct StreamedBundle
{
    std::vector<uint8_t> data;
    std::vector<uint8_t> alone; // the LZMA stream with its 13-byte header
    std::vector<uint8_t> bundle;
    std::string folder;

    StreamedBundle()
    {
        if (!IsFileSystemCreated())
            CreateFileSystem();
        const char* ci = getenv("CI");
        const size_t size = (ci && strcmp(ci, "true") == 0 ? 8u : 64u) << 20;
        data.resize(size);
        // The fixed seed gives the same bytes on each run, so timings of different runs compare.
        std::mt19937 rng(17);
        static const char* const words[] = {"bundle ", "entry ", "cache ", "stream ", "convert ",
                                            "chunk ",  "lzma ",  "quelt ", "asset ",  "scene "};
        for (size_t i = 0; i < size;)
        {
            // One draw in eight has its low three bits clear and writes a single raw byte; the
            // others write a word. For example r = 13 has low bits 5 and picks words[3], "stream
            // ", while r = 16 writes the byte 16 >> 8 = 0.
            const uint32_t r = rng();
            const char* w = (r & 7) == 0 ? nullptr : words[r % 10];
            if (!w)
                data[i++] = uint8_t(r >> 8);
            else
                for (; *w && i < size; ++w)
                    data[i++] = uint8_t(*w);
        }
        alone = LZMAAlone(data.data(), data.size());
        if (alone.empty())
            abort();
        // The block form drops the 8-byte size field after the properties.
        std::vector<uint8_t> block(alone);
        block.erase(block.begin() + 5, block.begin() + 13);
        const std::vector<ArchiveTestBlock> blocks = {
            {uint32_t(size), block, uint16_t(kArchiveCompressionLZMA | 0x40)}};
        const std::vector<ArchiveTestNode> nodes = {{0, size, kNodeFlagSerializedFile, "CAB-bench"}};
        const std::vector<uint8_t> info = AssembleBlocksInfo(blocks, &nodes);
        bundle = AssembleCurrentLayout(blocks, info, uint32_t(info.size()), 0x40);
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quelt-convbench-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        folder = pattern;
    }
    ~StreamedBundle()
    {
        // rmdir removes only an empty folder, so the entry has to go first.
        unlink((folder + "/__data").c_str());
        rmdir(folder.c_str());
    }
};

StreamedBundle& Bundle()
{
    // Built on the first call and kept for later ones; its destructor clears the folder when the
    // process exits.
    static StreamedBundle bundle;
    return bundle;
}

// Starts the entry's output as the cache writer does.
struct EntryOutput : ArchiveStorageConverterListener
{
    std::string path;
    bool OnHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        return converter.StartOutput(QueltStr(path.c_str()), kArchiveCompressionLZ4, kEntryChunkSize);
    }
    bool OnDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }
};

void ConvertAsDownload(StreamedBundle& b)
{
    // Declared before the converter, so it is destroyed after it and the listener pointer stays
    // valid for the converter's whole life.
    EntryOutput output;
    output.path = b.folder + "/__data";
    ArchiveStorageConverter converter(&output, true);
    // The last piece is whatever remains: a bundle of 2.5 MiB goes in as 1, 1 and 0.5 MiB.
    for (size_t at = 0; at < b.bundle.size(); at += kDownloadPiece)
        if (converter.FeedData(b.bundle.data() + at, std::min(kDownloadPiece, b.bundle.size() - at)) < 0)
            abort();
    uint32_t crc = 0;
    if (!converter.FinishConversion(&crc))
        abort();
    benchmark::DoNotOptimize(crc);
}

void DecodeAndCompress(StreamedBundle& b)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    // UINT64_MAX lifts the decoder's memory limit, so a large dictionary cannot make it fail.
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
        abort();
    std::vector<uint8_t> chunk(kEntryChunkSize);
    // The worst-case size for a full chunk, so LZ4 cannot run out of room even on data that does
    // not shrink.
    const size_t bound = size_t(LZ4_compressBound(int(kEntryChunkSize)));
    std::vector<char> compressed(bound);
    stream.next_in = b.alone.data();
    stream.avail_in = b.alone.size();
    size_t total = 0;
    for (;;)
    {
        // The whole input is set once above, which is why LZMA_FINISH is right from the first
        // call; only the output is rewound, one chunk per round.
        stream.next_out = chunk.data();
        stream.avail_out = chunk.size();
        const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
        const size_t made = chunk.size() - stream.avail_out;
        if (made > 0)
        {
            const int n = LZ4_compress_default(reinterpret_cast<const char*>(chunk.data()), compressed.data(),
                                               int(made), int(compressed.size()));
            benchmark::DoNotOptimize(n);
            total += made;
        }
        // Tested after compressing, because the call that reports the end may also have produced
        // the last bytes.
        if (ret == LZMA_STREAM_END)
            break;
        if (ret != LZMA_OK)
            abort();
    }
    lzma_end(&stream);
    // Guards the comparison: a decode that ended early would make the peer look faster than it is.
    if (total != b.data.size())
        abort();
}

void BM_ConvertStreamedLZMAIntoLZ4Entry(benchmark::State& state)
{
    // Fetched before the timing starts, so encoding the bundle on first use is not measured.
    StreamedBundle& b = Bundle();
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { ConvertAsDownload(b); }, [&] { DecodeAndCompress(b); });
    const double mb = double(b.data.size()) * double(state.iterations()) / 1e6;
    state.counters["MB/s"] = mb / seconds.engine;
    state.counters["peer_MB/s"] = mb / seconds.peer;
    bench::ReportRatio(state, seconds, "liblzma + liblz4", 1.25);
}
// Much of the work runs on the converter's thread, which the CPU time of the calling thread would
// miss; wall time covers both.
BENCHMARK(BM_ConvertStreamedLZMAIntoLZ4Entry)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
