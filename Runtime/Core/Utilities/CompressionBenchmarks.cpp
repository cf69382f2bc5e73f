// The engine's LZ4 and LZMA decompressor objects beside direct liblz4 and
// liblzma calls on the same 4 MiB of compressible data; "ratio" is engine
// time / peer time, "compression" the data's compressed / original size,
// and MB/s counts decoded bytes.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
// 4,194,304 bytes. FastOptions also hands this number to liblzma as the decoded size, so Data()
// must have exactly this length.
constexpr size_t kDataSize = 4u << 20;
constexpr size_t kStreamStep = 131072;

const Bytes& Data()
{
    // Built on first use and then kept. The benchmarks pass the packed data as an argument, so
    // generating and packing finish before RunBeside starts timing.
    static const Bytes data = []
    {
        static const char* const kWords[] = {"archive ", "block ",  "node ",  "stream ", "the ",
                                             "of ",      "chunk\n", "level ", "scene ",  "mesh "};
        Bytes bytes;
        bytes.reserve(kDataSize);
        uint32_t x = 2463534242u;
        while (bytes.size() < kDataSize)
        {
            // Xorshift step: a state that is not zero never becomes zero, and the fixed start
            // gives the same bytes on every run.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // The size is tested for each character, so the last word may be cut and the total
            // lands exactly on kDataSize.
            for (const char* w = kWords[x % 10]; *w && bytes.size() < kDataSize; ++w)
                bytes.push_back(uint8_t(*w));
            if (x % 7 == 0 && bytes.size() < kDataSize)
                bytes.push_back(uint8_t(x >> 8)); // a little noise
        }
        return bytes;
    }();
    return data;
}

const Bytes& LZ4Data()
{
    static const Bytes packed = []
    {
        const Bytes& data = Data();
        // Room for the worst case, so the compress call cannot fail for lack of space.
        Bytes out(size_t(LZ4_compressBound(int(data.size()))));
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(data.data()),
                                           reinterpret_cast<char*>(out.data()), int(data.size()), int(out.size()));
        out.resize(size_t(n));
        return out;
    }();
    return packed;
}

// Encoder and peer decoder must share these options: the peer skips the 5 property bytes and takes
// its settings from here. Without an end mark the extended LZMA1 decoder has to be told the
// decoded size, which lzma_set_ext_size stores.
lzma_options_lzma FastOptions()
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.ext_flags = 0;
    lzma_set_ext_size(options, kDataSize);
    return options;
}

// 5 property bytes, then raw LZMA1 without an end mark.
const Bytes& LZMAData()
{
    static const Bytes packed = []
    {
        const Bytes& data = Data();
        lzma_options_lzma options = FastOptions();
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        Bytes out(data.size() + 4096);
        lzma_filter propertyFilter = {LZMA_FILTER_LZMA1, &options};
        // Properties are written under the plain LZMA1 id, in the form the engine reads. They fill
        // bytes 0 to 4, so the coded data starts at 5.
        lzma_properties_encode(&propertyFilter, out.data());
        size_t pos = 5;
        if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &pos, out.size()) != LZMA_OK)
            abort();
        out.resize(pos);
        return out;
    }();
    return packed;
}

// Runs both decoders on the same packed bytes and turns their times into counters. Each callable
// returns the number of bytes it produced, with a short count standing for failure.
template <typename Engine, typename Peer>
void RunBeside(benchmark::State& state, const Bytes& packed, Engine engine, Peer peer)
{
    const Bytes& data = Data();
    Bytes out(data.size());
    auto engineDecode = [&]
    {
        // Both sides write to the same buffer, so the count is checked as well as the bytes: a
        // decode that wrote nothing would otherwise match what the previous one left behind. The
        // compare is the same work on both sides.
        if (engine(packed, out) != data.size() || out != data)
            state.SkipWithError("engine decode differs");
    };
    auto peerDecode = [&]
    {
        if (peer(packed, out) != data.size() || out != data)
            state.SkipWithError("peer decode differs");
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engineDecode, peerDecode);
    const double engineSeconds = seconds.engine, peerSeconds = seconds.peer;
    state.counters["ratio"] = peerSeconds > 0 ? engineSeconds / peerSeconds : 0;
    state.counters["compression"] = double(packed.size()) / double(data.size());
    // Decimal megabytes: one pass over the data counts as 4.194304 MB.
    const double megabytes = double(state.iterations()) * double(data.size()) / 1e6;
    state.counters["engine_MBps"] = engineSeconds > 0 ? megabytes / engineSeconds : 0;
    state.counters["peer_MBps"] = peerSeconds > 0 ? megabytes / peerSeconds : 0;
}

void BM_LZ4DecompressVersusLiblz4(benchmark::State& state)
{
    // One object serves the whole run. It keeps no state between blocks, so its creation can stay
    // outside the measured lambdas.
    Decompressor* d = CreateDecompressor(kCompressionLZ4, kMemFile);
    RunBeside(
        state, LZ4Data(),
        [d](const Bytes& in, Bytes& out)
        {
            size_t inSize = in.size(), outSize = out.size();
            // A failed decode becomes 0, which differs from the data size and so marks the run as
            // an error.
            return d->DecompressMemory(in.data(), inSize, out.data(), outSize) ? outSize : 0;
        },
        [](const Bytes& in, Bytes& out)
        {
            const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()),
                                              reinterpret_cast<char*>(out.data()), int(in.size()), int(out.size()));
            return n > 0 ? size_t(n) : 0;
        });
    QUELT_DELETE(d, kMemFile);
    bench::ReportPeer(state, "liblz4", bench::kNoAim);
}

void BM_LZMADecompressVersusLiblzma(benchmark::State& state)
{
    Decompressor* d = CreateDecompressor(kCompressionLZMA, kMemFile);
    RunBeside(
        state, LZMAData(),
        [d](const Bytes& in, Bytes& out)
        {
            size_t inSize = in.size(), outSize = out.size();
            return d->DecompressMemory(in.data(), inSize, out.data(), outSize) ? outSize : 0;
        },
        [](const Bytes& in, Bytes& out)
        {
            lzma_options_lzma options = FastOptions();
            lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
            // Input starts behind the properties. The call builds and frees a decoder every time,
            // as the engine's DecompressMemory does, so setup cost is on both sides.
            size_t inPos = 5, outPos = 0;
            if (lzma_raw_buffer_decode(filters, nullptr, in.data(), &inPos, in.size(), out.data(), &outPos,
                                       out.size()) != LZMA_OK)
                return size_t(0);
            return outPos;
        });
    QUELT_DELETE(d, kMemFile);
    bench::ReportPeer(state, "liblzma", bench::kNoAim);
}

// Streamed as the archive reader does it: 128 KiB output steps.
void BM_LZMAStreamVersusLiblzma(benchmark::State& state)
{
    Decompressor* d = CreateDecompressor(kCompressionLZMA, kMemFile);
    // Must start as null: the first decode then makes a state, and later decodes restart that same
    // one.
    void* streamState = nullptr;
    RunBeside(
        state, LZMAData(),
        [d, &streamState](const Bytes& in, Bytes& out)
        {
            d->CreateStreamState(streamState);
            size_t consumed = 0, produced = 0;
            while (produced < out.size())
            {
                // The whole remaining input is offered in every step, and the decoder reports how
                // much it took. The first step therefore holds the 5 property bytes complete.
                size_t inSize = in.size() - consumed;
                size_t outSize = std::min(kStreamStep, out.size() - produced);
                // True only for the step whose room reaches the end: 4,194,304 / 131,072 makes 32
                // steps, and the 32nd is final.
                const bool final = produced + outSize == out.size();
                if (!d->DecompressStream(streamState, in.data() + consumed, inSize, out.data() + produced, outSize,
                                         final) ||
                    (inSize == 0 && outSize == 0))
                    break;
                consumed += inSize;
                produced += outSize;
            }
            return produced;
        },
        [](const Bytes& in, Bytes& out)
        {
            lzma_options_lzma options = FastOptions();
            lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
            lzma_stream stream = LZMA_STREAM_INIT;
            if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
                return size_t(0);
            stream.next_in = in.data() + 5;
            stream.avail_in = in.size() - 5;
            size_t produced = 0;
            while (produced < out.size())
            {
                stream.next_out = out.data() + produced;
                stream.avail_out = std::min(kStreamStep, out.size() - produced);
                const size_t before = stream.avail_out;
                const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
                // Counted before the result is looked at, because LZMA_STREAM_END can arrive
                // together with the last bytes.
                produced += before - stream.avail_out;
                if (ret != LZMA_OK)
                    break;
            }
            // Reached from both loop exits; it frees the decoder made for this pass.
            lzma_end(&stream);
            return produced;
        });
    // The state is released through the decompressor, so it has to go first.
    d->DestroyStreamState(streamState);
    QUELT_DELETE(d, kMemFile);
    bench::ReportPeer(state, "liblzma", bench::kNoAim);
}
} // namespace

BENCHMARK(BM_LZ4DecompressVersusLiblz4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZMADecompressVersusLiblzma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZMAStreamVersusLiblzma)->Unit(benchmark::kMillisecond);
