// 100,000 mixed values (bits, bytes, shorts, ints, floats) written into and
// read back out of a bit stream, beside the same values packed byte-aligned
// with memcpy into a flat buffer and copied back out.
#include "Compat/RakNet/BitStream.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int kCount = 100000;

// The input both sides share. The three value vectors run in parallel: kinds[i] picks whether
// ints[i] or floats[i] is used, and the other is drawn anyway. The two output buffers live here
// too, so their memory survives from one pass to the next.
struct Fixture
{
    std::vector<int> kinds; // 0 bool, 1 byte, 2 short, 3 int, 4 float
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<unsigned char> flat;
    RakNet::BitStream stream;
    Fixture()
    {
        // A fixed seed gives the same mix of kinds and values on each run, so timings compare like
        // with like.
        std::mt19937 random(7);
        for (int i = 0; i < kCount; ++i)
        {
            kinds.push_back(static_cast<int>(random() % 5));
            ints.push_back(static_cast<int32_t>(random()));
            // Quarters from 0 to 2499.75 are exact in a float and fit the integer sum after
            // truncation.
            floats.push_back(static_cast<float>(random() % 10000) * 0.25f);
        }
        // Sized for the widest case, 4 bytes for each value, because runPeer does no bounds
        // checks.
        flat.resize(kCount * 4 + 16);
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// Each iteration runs both lambdas back to back and times them separately with its own clock, as
// the library's time covers the two together.
void BM_BitStreamMixedValues(benchmark::State& state)
{
    Fixture& f = GetFixture();
    double engineSeconds = 0.0, peerSeconds = 0.0;
    auto runEngine = [&f]
    {
        RakNet::BitStream& s = f.stream;
        // Only the positions go back to 0; the buffer keeps its size, so passes after the first
        // write without growing.
        s.Reset();
        for (int i = 0; i < kCount; ++i)
        {
            switch (f.kinds[i])
            {
            case 0:
                s.Write((f.ints[i] & 1) != 0);
                break;
            case 1:
                s.Write<uint8_t>(static_cast<uint8_t>(f.ints[i]));
                break;
            case 2:
                s.Write<int16_t>(static_cast<int16_t>(f.ints[i]));
                break;
            case 3:
                s.Write<int32_t>(f.ints[i]);
                break;
            default:
                s.Write<float>(f.floats[i]);
                break;
            }
        }
        int64_t sum = 0;
        for (int i = 0; i < kCount; ++i)
        {
            // The reads follow kinds in the order of the writes: the bits carry no type, so one
            // wrong width would shift the values after it.
            switch (f.kinds[i])
            {
            case 0:
            {
                bool b = false;
                s.Read(b);
                sum += b;
                break;
            }
            case 1:
            {
                uint8_t v = 0;
                s.Read(v);
                sum += v;
                break;
            }
            case 2:
            {
                int16_t v = 0;
                s.Read(v);
                sum += v;
                break;
            }
            case 3:
            {
                int32_t v = 0;
                s.Read(v);
                sum += v;
                break;
            }
            default:
            {
                float v = 0;
                s.Read(v);
                sum += static_cast<int64_t>(v);
                break;
            }
            }
        }
        // Uses up what was read; without this the compiler could drop the reads as unused.
        benchmark::DoNotOptimize(sum);
    };
    // The same values in host byte order. A bool takes a whole byte here, so a bool and an int
    // fill 5 bytes against 33 bits in the stream.
    auto runPeer = [&f]
    {
        unsigned char* out = f.flat.data();
        size_t at = 0;
        for (int i = 0; i < kCount; ++i)
        {
            switch (f.kinds[i])
            {
            case 0:
                out[at++] = (f.ints[i] & 1) != 0;
                break;
            case 1:
                out[at++] = static_cast<uint8_t>(f.ints[i]);
                break;
            case 2:
            {
                int16_t v = static_cast<int16_t>(f.ints[i]);
                std::memcpy(out + at, &v, 2);
                at += 2;
                break;
            }
            case 3:
                std::memcpy(out + at, &f.ints[i], 4);
                at += 4;
                break;
            default:
                std::memcpy(out + at, &f.floats[i], 4);
                at += 4;
                break;
            }
        }
        // Makes the compiler treat the buffer as observed, so the stores are really made and the
        // values loaded back.
        benchmark::ClobberMemory();
        int64_t sum = 0;
        at = 0;
        for (int i = 0; i < kCount; ++i)
        {
            switch (f.kinds[i])
            {
            case 0:
                sum += out[at++] != 0;
                break;
            case 1:
                sum += out[at++];
                break;
            case 2:
            {
                int16_t v;
                std::memcpy(&v, out + at, 2);
                at += 2;
                sum += v;
                break;
            }
            case 3:
            {
                int32_t v;
                std::memcpy(&v, out + at, 4);
                at += 4;
                sum += v;
                break;
            }
            default:
            {
                float v;
                std::memcpy(&v, out + at, 4);
                at += 4;
                sum += static_cast<int64_t>(v);
                break;
            }
            }
        }
        benchmark::DoNotOptimize(sum);
    };
    bool engineFirst = true;
    for (auto _ : state)
    {
        // Alternate which runs first, so neither gains from the other's cache state.
        auto start = std::chrono::steady_clock::now();
        engineFirst ? runEngine() : runPeer();
        auto middle = std::chrono::steady_clock::now();
        engineFirst ? runPeer() : runEngine();
        auto stop = std::chrono::steady_clock::now();
        const double first = std::chrono::duration<double>(middle - start).count();
        const double second = std::chrono::duration<double>(stop - middle).count();
        // With engineFirst false, first is the peer's time and goes to peerSeconds, so the flag
        // may flip only after both sums.
        engineSeconds += engineFirst ? first : second;
        peerSeconds += engineFirst ? second : first;
        engineFirst = !engineFirst;
    }
    // Values handled over all iterations, so the counters are nanoseconds for one value written
    // and read. A pass of 0.5 ms gives 5e-4 x 1e9 / 100000 = 5 ns.
    const double n = double(state.iterations()) * kCount;
    state.counters["engine_ns"] = engineSeconds * 1e9 / n;
    state.counters["memcpy_ns"] = peerSeconds * 1e9 / n;
    // Above 1 the bit stream is the slower side; the test avoids a division by zero.
    state.counters["ratio"] = peerSeconds > 0.0 ? engineSeconds / peerSeconds : 0.0;
    bench::ReportPeer(state, "byte-aligned memcpy packing", 3.0);
}
} // namespace

BENCHMARK(BM_BitStreamMixedValues);
