// Reads an LZ4 archive of 128 KiB blocks through the reader, beside liblz4
// decoding the same blocks: in order on one thread against one loop (aim:
// 1.25x), and random 64 KiB ranges from four threads against four threads
// that decode the blocks their ranges touch and copy the ranges out, the
// reader's block cache cold at the start of every iteration. 32 MiB by
// default, 256 MiB with QUELT_FULL_BENCHMARK=1.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <random>
#include <thread>
#include <unistd.h>

namespace
{
const size_t kBlockSize = 128 * 1024;

// Builds the archive file once and keeps both forms of its data: the stored blocks in memory for
// the liblz4 side, and the file on disk behind an open reader for the engine side. The destructor
// releases the shared reader before it removes the file.
struct BenchArchive
{
    std::vector<uint8_t> source;
    std::vector<ArchiveTestBlock> blocks;
    std::string path;
    ArchiveStorageReader* reader = nullptr;

    BenchArchive()
    {
        if (!IsFileSystemCreated())
            CreateFileSystem();
        const char* full = getenv("QUELT_FULL_BENCHMARK");
        // Both sizes are whole multiples of the block size (32 MiB is 256 blocks, 256 MiB is
        // 2048), so every block is full and the loop below needs no shorter last block.
        const size_t size = (full && strcmp(full, "1") == 0 ? 256u : 32u) << 20;
        // Text-like data: words from a small table with random picks.
        source.resize(size);
        // The fixed seed gives the same bytes on every run, so results of different runs compare.
        // About one pick in eight writes a single random byte instead of a word, which keeps the
        // text from compressing too well.
        std::mt19937 rng(42);
        static const char* const words[] = {"archive ", "block ", "node ",  "stream ", "decode ",
                                            "cache ",   "read ",  "quelt ", "data ",   "table "};
        for (size_t i = 0; i < size;)
        {
            const uint32_t r = rng();
            const char* w = (r & 7) == 0 ? nullptr : words[r % 10];
            if (!w)
                source[i++] = uint8_t(r >> 8);
            else
                for (; *w && i < size; ++w)
                    source[i++] = uint8_t(*w);
        }
        for (size_t at = 0; at < size; at += kBlockSize)
        {
            ArchiveTestBlock block;
            block.uncompressedSize = uint32_t(kBlockSize);
            // The worst-case bound means the compressor can't run out of room; the buffer is then
            // cut to the size really written, since the stored size of each block is taken from
            // this vector.
            block.stored.resize(size_t(LZ4_compressBound(int(kBlockSize))));
            const int n = LZ4_compress_default(reinterpret_cast<const char*>(source.data() + at),
                                               reinterpret_cast<char*>(block.stored.data()), int(kBlockSize),
                                               int(block.stored.size()));
            block.stored.resize(size_t(n));
            block.flags = 2;
            blocks.push_back(std::move(block));
        }
        const std::vector<ArchiveTestNode> nodes = {{0, size, 0, "data"}};
        const std::vector<uint8_t> info = AssembleBlocksInfo(blocks, &nodes);
        // The blocks info is passed uncompressed, so its stored and decoded sizes are the same
        // number. 0x40 says that the node table sits with the block table.
        const std::vector<uint8_t> bytes = AssembleCurrentLayout(blocks, info, uint32_t(info.size()), 0x40);
        char pattern[] = "/tmp/quelt-archbench-XXXXXX";
        // mkstemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and the path can only be taken from it after the call.
        const int fd = mkstemp(pattern);
        path = pattern;
        if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            abort();
        close(fd);
        reader = OpenReader();
    }
    // A reader of its own has an empty block cache.
    ArchiveStorageReader* OpenReader() const
    {
        ArchiveStorageReader* opened = QUELT_NEW(ArchiveStorageReader, kMemFile)();
        if (opened->Open(QueltStr(path.c_str())) != 0)
            abort();
        return opened;
    }
    ~BenchArchive()
    {
        reader->Release();
        unlink(path.c_str());
    }
};

BenchArchive& Archive()
{
    // Built at the first call and shared by both benchmarks, so the cost of generating and
    // compressing the data is paid once; calling this before the timed loop keeps that cost out of
    // the results.
    static BenchArchive archive;
    return archive;
}

void DecodeAll(BenchArchive& a)
{
    // One output buffer is overwritten by every block, so this side measures decoding alone,
    // without a copy to a caller's buffer.
    std::vector<char> out(kBlockSize);
    for (const ArchiveTestBlock& block : a.blocks)
    {
        const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(block.stored.data()), out.data(),
                                          int(block.stored.size()), int(out.size()));
        benchmark::DoNotOptimize(n);
    }
}

void BM_ArchiveSequentialRead(benchmark::State& state)
{
    BenchArchive& a = Archive();
    std::vector<uint8_t> buffer(1 << 20);
    auto engine = [&]
    {
        // Each call asks for 1 MiB, which is eight blocks. Advancing by the returned count accepts
        // short reads, and a count of zero aborts because the loop would otherwise never end.
        for (uint64_t at = 0; at < a.source.size();)
        {
            uint64_t count = 0;
            if (!a.reader->ReadAt(at, buffer.size(), buffer.data(), &count) || count == 0)
                abort();
            at += count;
        }
    };
    auto peer = [&] { DecodeAll(a); };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    const double mb = double(a.source.size()) * double(state.iterations()) / 1e6;
    state.counters["MB/s"] = mb / seconds.engine;
    state.counters["peer_MB/s"] = mb / seconds.peer;
    bench::ReportRatio(state, seconds, "liblz4", 1.25);
}
BENCHMARK(BM_ArchiveSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kReadThreads = 4;
constexpr int kReadsPerThread = 256;
constexpr uint64_t kReadSize = 65536;

// Each thread's ranges, the same for both sides.
std::vector<uint64_t> RangeStarts(const BenchArchive& a, int thread)
{
    std::mt19937_64 rng(thread);
    std::vector<uint64_t> starts(kReadsPerThread);
    // Starts stay below the data size less one range, so all ranges lie wholly inside the data.
    // Seeding with the thread number gives each thread its own list, the same in every iteration.
    for (uint64_t& at : starts)
        at = rng() % (a.source.size() - kReadSize);
    return starts;
}

template <typename PerThread> void OnFourThreads(PerThread perThread)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kReadThreads; ++t)
        threads.emplace_back(perThread, t);
    // The callers' lambdas refer to locals of the benchmark function, so all threads must be
    // joined before this returns.
    for (std::thread& t : threads)
        t.join();
}

void BM_ArchiveRandomReadsFourThreads(benchmark::State& state)
{
    BenchArchive& a = Archive();
    std::vector<std::vector<uint64_t>> starts;
    for (int t = 0; t < kReadThreads; ++t)
        starts.push_back(RangeStarts(a, t));
    // The engine lambda holds this variable by reference and so uses whichever reader the current
    // iteration has put here.
    ArchiveStorageReader* reader = nullptr;
    auto engine = [&]
    {
        OnFourThreads(
            [&](int t)
            {
                std::vector<uint8_t> buffer(kReadSize);
                for (uint64_t at : starts[size_t(t)])
                {
                    uint64_t count = 0;
                    reader->ReadAt(at, kReadSize, buffer.data(), &count);
                }
            });
    };
    // The peer decodes every block a range touches and copies the range out.
    auto peer = [&]
    {
        OnFourThreads(
            [&](int t)
            {
                std::vector<char> decoded(kBlockSize);
                std::vector<uint8_t> buffer(kReadSize);
                for (uint64_t at : starts[size_t(t)])
                {
                    // The last block is found from the last byte of the range. For at = 100000 the
                    // blocks are 0 and 165535 / 131072 = 1: 31072 bytes are copied from block 0 to
                    // the start of the buffer, then 34464 bytes from block 1 behind them, 65536
                    // together.
                    for (uint64_t b = at / kBlockSize; b <= (at + kReadSize - 1) / kBlockSize; ++b)
                    {
                        const ArchiveTestBlock& block = a.blocks[size_t(b)];
                        LZ4_decompress_safe(reinterpret_cast<const char*>(block.stored.data()), decoded.data(),
                                            int(block.stored.size()), int(decoded.size()));
                        const uint64_t from = std::max<uint64_t>(at, b * kBlockSize);
                        const uint64_t to = std::min<uint64_t>(at + kReadSize, (b + 1) * kBlockSize);
                        std::memcpy(buffer.data() + (from - at), decoded.data() + (from - b * kBlockSize), to - from);
                    }
                    benchmark::DoNotOptimize(buffer.data());
                }
            });
    };
    bench::BesideSeconds seconds;
    for (auto _ : state)
    {
        // Opening the file and reading its tables is kept out of the benchmark's clock. The new
        // reader has to be made in each iteration, or the later ones would find blocks already
        // decoded.
        state.PauseTiming();
        reader = a.OpenReader();
        state.ResumeTiming();
        bench::TimeBesideOnce(seconds, engine, peer);
        reader->Release();
    }
    // One iteration returns 4 * 256 * 65536 bytes, about 67 MB, whatever the size of the archive.
    // The extra bytes decoded around the ranges are not counted for either side.
    const double mb = double(kReadThreads) * kReadsPerThread * kReadSize * double(state.iterations()) / 1e6;
    state.counters["MB/s"] = mb / seconds.engine;
    state.counters["peer_MB/s"] = mb / seconds.peer;
    bench::ReportRatio(state, seconds, "liblz4, 4 threads", bench::kNoAim);
}
BENCHMARK(BM_ArchiveRandomReadsFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
