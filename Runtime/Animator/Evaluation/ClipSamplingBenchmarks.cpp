// 1,000 streamed curves sampled at 600 rising frame times through
// EvaluateClip (one forward walk over the stream), beside a plain loop that
// evaluates the same keys with AnimationCurve::Evaluate per curve and
// frame. "ratio" is engine time / per-curve time; the aim is at most 0.5.
#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Core/Math/AnimationCurve.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <vector>

namespace
{
// The 600 frames at 60 per second end at 599 / 60, about 9.98 s, while the keys generated below
// reach at least 0.2 * 51 = 10.2 s.
constexpr int kCurves = 1000;
constexpr int kFrames = 600;
constexpr float kFrameRate = 60.0f;

struct SamplingSetup
{
    std::vector<AnimationCurve> curves;
    AnimationBlobAllocator blob;
    animator::Clip* clip = nullptr;

    SamplingSetup()
    {
        // A fixed seed gives the same keys on each run, so timings of different runs compare the
        // same work.
        std::mt19937 rng(94);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        // Keys every 0.2 s (each curve shifted a little), past the last
        // sampled time.
        std::map<float, std::vector<uint32_t>> frames;
        curves.resize(kCurves);
        for (int i = 0; i < kCurves; ++i)
        {
            std::vector<KeyframeTpl<float>> keys;
            for (int j = 0; j < 52; ++j)
            {
                // The curves share the key at time 0; later keys are shifted by 0 to 0.06 s
                // according to i % 7. Curves with the same remainder compute the same time and so
                // meet in one stream frame, about 143 keys per frame.
                KeyframeTpl<float> k(j == 0 ? 0.0f : 0.2f * j + 0.01f * (i % 7), value(rng));
                k.inSlope = value(rng);
                k.outSlope = value(rng);
                keys.push_back(k);
            }
            curves[i].Assign(keys.data(), keys.data() + keys.size());
            for (size_t j = 0; j + 1 < keys.size(); ++j)
            {
                const KeyframeTpl<float>& l = keys[j];
                const KeyframeTpl<float>& r = keys[j + 1];
                const float dt = r.time - l.time;
                const float m0 = l.outSlope * dt, m1 = r.inSlope * dt;
                // Turns the Hermite segment into a cubic in seconds since the left key, the form
                // the stream stores. The constant and linear coefficients are simply the left
                // value and its out slope. From 1 to 5 over one second with flat ends, a = -8 and
                // b = 12, so the middle is -1 + 3 + 1 = 3.
                const float a = (2 * l.value + m0 - 2 * r.value + m1) / (dt * dt * dt);
                const float b = (-3 * l.value - 2 * m0 + 3 * r.value - m1) / (dt * dt);
                std::vector<uint32_t>& w = frames[l.time];
                for (float x : {a, b, l.outSlope, l.value})
                    w.push_back(std::bit_cast<uint32_t>(x));
                // The four coefficients have just been appended; the curve index goes in before
                // them to complete the five-word key.
                w.insert(w.end() - 4, uint32_t(i));
            }
            // The last key has no segment after it, so its cubic is flat and holds the value.
            std::vector<uint32_t>& last = frames[keys.back().time];
            last.push_back(uint32_t(i));
            for (float x : {0.0f, 0.0f, 0.0f, keys.back().value})
                last.push_back(std::bit_cast<uint32_t>(x));
        }
        std::vector<uint32_t> words;
        // The map yields its frames in rising time, which the forward walk relies on: it stops at
        // the first frame later than the sampled time.
        for (const auto& [time, keys] : frames)
        {
            words.push_back(std::bit_cast<uint32_t>(time));
            words.push_back(uint32_t(keys.size() / 5));
            words.insert(words.end(), keys.begin(), keys.end());
        }
        // The sentinel frame past every sampled time.
        for (uint32_t w : {std::bit_cast<uint32_t>(1e6f), 1u, 0u, 0u, 0u, 0u, 0u})
            words.push_back(w);
        clip = new (blob.Allocate(sizeof(animator::Clip), 8)) animator::Clip;
        uint32_t* data = static_cast<uint32_t*>(blob.Allocate(words.size() * 4, 4));
        std::memcpy(data, words.data(), words.size() * 4);
        clip->m_StreamedClip.data.Set(data);
        clip->m_StreamedClip.dataSize = uint32_t(words.size());
        clip->m_StreamedClip.curveCount = kCurves;
    }
};

class HeapAllocator : public AnimationAllocator
{
public:
    // aligned_alloc is given a size rounded up to a multiple of 16, so 20 bytes become 32. The
    // requested alignment is ignored, since 16 is enough for the records made here.
    void* Allocate(size_t size, size_t) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void Deallocate(void* p) override { std::free(p); }
};

// One memory serves every iteration. Each pass starts again at time 0, below the time cached at
// the end of the previous pass, so the stream is rewound and a full walk is measured each time.
void BM_EvaluateClip_1000StreamedCurves600Frames(benchmark::State& state)
{
    SamplingSetup setup;
    HeapAllocator heap;
    animator::ClipMemory* memory = animator::CreateClipMemory(kCurves, *setup.clip, heap);
    animator::ClipOutput* output = animator::CreateClipOutput(*setup.clip, heap);
    std::vector<float> peer(kCurves);
    float check = 0.0f;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (int f = 0; f < kFrames; ++f)
            {
                animator::EvaluateClip(*setup.clip, f / kFrameRate, *memory, *output);
                benchmark::DoNotOptimize(output->m_Values);
            }
            // The last curve's value at the last frame is kept for the "difference" counter, which
            // shows whether both loops computed the same curve.
            check = output->m_Values[kCurves - 1];
        },
        [&]
        {
            for (int f = 0; f < kFrames; ++f)
            {
                const float t = f / kFrameRate;
                for (int i = 0; i < kCurves; ++i)
                    peer[i] = setup.curves[i].Evaluate(t);
                benchmark::DoNotOptimize(peer.data());
            }
        });
    bench::ReportRatio(state, seconds, "AnimationCurve::Evaluate", 0.5);
    state.counters["curves"] = double(kCurves);
    state.counters["difference"] = double(std::fabs(check - peer[kCurves - 1]));
    animator::DestroyClipMemory(memory, heap);
    animator::DestroyClipOutput(output, heap);
}
BENCHMARK(BM_EvaluateClip_1000StreamedCurves600Frames)->Unit(benchmark::kMillisecond);
} // namespace
