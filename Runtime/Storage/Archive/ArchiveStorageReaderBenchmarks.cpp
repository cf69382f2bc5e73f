// Reads an LZ4 archive of 128 KiB blocks through the reader, beside liblz4
// decoding the same blocks in one loop. 32 MiB by default, 256 MiB with
// QUELT_FULL_BENCHMARK=1.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <unistd.h>

namespace
{
const size_t kBlockSize = 128 * 1024;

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
        const size_t size = (full && strcmp(full, "1") == 0 ? 256u : 32u) << 20;
        // Text-like data: words from a small table with random picks.
        source.resize(size);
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
        const std::vector<uint8_t> bytes = AssembleCurrentLayout(blocks, info, uint32_t(info.size()), 0x40);
        char pattern[] = "/tmp/quelt-archbench-XXXXXX";
        const int fd = mkstemp(pattern);
        path = pattern;
        if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            abort();
        close(fd);
        reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
        if (reader->Open(QueltStr(path.c_str())) != 0)
            abort();
    }
    ~BenchArchive()
    {
        reader->Release();
        unlink(path.c_str());
    }
};

BenchArchive& Archive()
{
    static BenchArchive archive;
    return archive;
}

double PeerSeconds(BenchArchive& a)
{
    std::vector<char> out(kBlockSize);
    const auto start = std::chrono::steady_clock::now();
    for (const ArchiveTestBlock& block : a.blocks)
    {
        const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(block.stored.data()), out.data(),
                                          int(block.stored.size()), int(out.size()));
        benchmark::DoNotOptimize(n);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ArchiveSequentialRead(benchmark::State& state)
{
    BenchArchive& a = Archive();
    std::vector<uint8_t> buffer(1 << 20);
    double engine = 0, peer = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t at = 0; at < a.source.size();)
        {
            uint64_t count = 0;
            if (!a.reader->ReadAt(at, buffer.size(), buffer.data(), &count) || count == 0)
                abort();
            at += count;
        }
        engine += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peer += PeerSeconds(a);
    }
    const double mb = double(a.source.size()) * double(state.iterations()) / 1e6;
    state.counters["MB/s"] = mb / engine;
    state.counters["peer_MB/s"] = mb / peer;
    state.counters["ratio"] = engine / peer;
}
BENCHMARK(BM_ArchiveSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveRandomReadsFourThreads(benchmark::State& state)
{
    BenchArchive& a = Archive();
    const int kReadsPerThread = 256;
    double engine = 0, peer = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [&a, t]
                {
                    std::mt19937_64 rng(t);
                    std::vector<uint8_t> buffer(65536);
                    for (int i = 0; i < kReadsPerThread; ++i)
                    {
                        uint64_t count = 0;
                        a.reader->ReadAt(rng() % (a.source.size() - 65536), 65536, buffer.data(), &count);
                    }
                });
        for (std::thread& t : threads)
            t.join();
        engine += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The peer decodes the blocks those reads touch, one after another.
        std::vector<char> out(kBlockSize);
        const auto peerStart = std::chrono::steady_clock::now();
        for (int t = 0; t < 4; ++t)
        {
            std::mt19937_64 rng(t);
            for (int i = 0; i < kReadsPerThread; ++i)
            {
                const uint64_t at = rng() % (a.source.size() - 65536);
                for (uint64_t b = at / kBlockSize; b <= (at + 65535) / kBlockSize; ++b)
                {
                    const ArchiveTestBlock& block = a.blocks[size_t(b)];
                    benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(block.stored.data()),
                                                                 out.data(), int(block.stored.size()),
                                                                 int(out.size())));
                }
            }
        }
        peer += std::chrono::duration<double>(std::chrono::steady_clock::now() - peerStart).count();
    }
    const double mb = 4.0 * kReadsPerThread * 65536 * double(state.iterations()) / 1e6;
    state.counters["MB/s"] = mb / engine;
    state.counters["ratio"] = engine / peer;
}
BENCHMARK(BM_ArchiveRandomReadsFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
