// Curve evaluation, cached and uncached, against a plain peer: a sorted
// std::vector of keys searched with std::upper_bound and a Hermite segment.
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace
{
constexpr int kEvaluations = 1000000;
// Keys stand half a unit apart, so 32 of them cover times 0 to 15.5.
constexpr int kKeyCount = 32;

struct PeerKey
{
    float time, value, inSlope, outSlope;
};

// Evaluates the reference curve with no state between calls. The keys must be sorted and not
// empty, since the clamp reads both ends.
float PeerEvaluate(const std::vector<PeerKey>& keys, float t)
{
    t = std::clamp(t, keys.front().time, keys.back().time);
    // Finds the first key after t. The clamp keeps t at or above the first key, so the result is
    // never begin() and the step back to it - 1 is valid.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const PeerKey& k) { return v < k.time; });
    // Reached when t equals the last key's time, as no key lies after it.
    if (it == keys.end())
        return keys.back().value;
    const PeerKey& b = *it;
    const PeerKey& a = *(it - 1);
    const float dx = b.time - a.time;
    const float s = (t - a.time) / dx;
    const float s2 = s * s, s3 = s2 * s;
    // Slopes are per unit of time, so each is multiplied by the segment length dx before it is
    // weighted.
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dx * a.outSlope + (s3 - s2) * dx * b.inSlope +
           (3 * s2 - 2 * s3) * b.value;
}

// Holds the same keys in both forms, plus the two lists of times, so both sides do equal work on
// equal data.
struct Fixture
{
    AnimationCurve curve;
    std::vector<PeerKey> peer;
    std::vector<float> sweep;
    std::vector<float> random;

    Fixture()
    {
        // The fixed seed repeats the same keys and times from run to run, which keeps results
        // comparable.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (int i = 0; i < kKeyCount; ++i)
        {
            Keyframe k(float(i) * 0.5f, value(rng));
            k.inSlope = value(rng);
            // Equal slopes on both sides make the curve smooth at each key, and no segment is
            // stepped.
            k.outSlope = k.inSlope;
            // Times rise with i, so AddKey inserts at the end and the index matches the peer's.
            curve.AddKey(k);
            peer.push_back({k.time, k.value, k.inSlope, k.outSlope});
        }
        const float length = float(kKeyCount - 1) * 0.5f;
        sweep.resize(kEvaluations);
        random.resize(kEvaluations);
        std::uniform_real_distribution<float> anywhere(0.0f, length);
        for (int i = 0; i < kEvaluations; ++i)
        {
            // Playback: the time moves a little from call to call.
            sweep[i] = length * float(i) / float(kEvaluations);
            // Successive times rarely share a segment: with 31 equal segments, about 30 in 31
            // calls land in a different one. In the sweep, some 32,000 calls in a row stay in one.
            random[i] = anywhere(rng);
        }
    }
};

// Built on the first call and then shared by all the benchmarks, so the curve's cache carries over
// from one to the next. The reference is mutable for the caller that resets that cache.
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// Times both ways over the same times; ratio = first / second.
template <typename Engine, typename Peer>
void RunPair(benchmark::State& state, const std::vector<float>& times, Engine engine, Peer peer)
{
    auto first = [&]
    {
        // The sum gives every result a use; without it and DoNotOptimize the compiler could drop
        // the loop.
        float sum = 0.0f;
        for (float t : times)
            sum += engine(t);
        benchmark::DoNotOptimize(sum);
    };
    // Has the same loop shape as the first, so loop and summing costs weigh on both sides alike.
    auto second = [&]
    {
        float sum = 0.0f;
        for (float t : times)
            sum += peer(t);
        benchmark::DoNotOptimize(sum);
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, first, second);
    const double engineSeconds = seconds.engine, peerSeconds = seconds.peer;
    // Treats the seconds as a total over all iterations: 0.05 s for 10 iterations of 1,000,000
    // times is 5 ns each.
    state.counters["engine_ns_per_eval"] = engineSeconds * 1e9 / (double(state.iterations()) * double(times.size()));
    state.counters["peer_ns_per_eval"] = peerSeconds * 1e9 / (double(state.iterations()) * double(times.size()));
    // Below 1 the first callable is the faster; a zero peer time reports 0 instead of dividing by
    // it.
    state.counters["ratio"] = peerSeconds > 0.0 ? engineSeconds / peerSeconds : 0.0;
}

// Supplies the sorted-vector evaluation as the second callable, so a benchmark passes only its
// engine call.
template <typename Engine> void RunAgainstPeer(benchmark::State& state, const std::vector<float>& times, Engine engine)
{
    const Fixture& f = GetFixture();
    RunPair(state, times, engine, [&](float t) { return PeerEvaluate(f.peer, t); });
}

void BM_CurveEvaluateCachedPlayback(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // Starts with an empty cache, whatever an earlier benchmark left in it. Later passes still
    // begin with a miss, as the sweep jumps from its end back to 0.
    f.curve.InvalidateCache();
    RunAgainstPeer(state, f.sweep, [&](float t) { return f.curve.Evaluate(t); });
    bench::ReportPeer(state, "sorted vector + Hermite", bench::kNoAim);
}

void BM_CurveEvaluateUncachedPlayback(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    RunAgainstPeer(state, f.sweep,
                   [&](float t)
                   {
                       float out;
                       // Works through an output parameter, so a lambda adapts it to the
                       // value-returning form that RunPair expects.
                       f.curve.EvaluateWithoutCache(t, out);
                       return out;
                   });
    bench::ReportPeer(state, "sorted vector + Hermite", bench::kNoAim);
}

void BM_CurveEvaluateCachedRandomTimes(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    // Evaluate is const but writes the curve's mutable cache, so this must not run on several
    // threads over the shared fixture.
    RunAgainstPeer(state, f.random, [&](float t) { return f.curve.Evaluate(t); });
    bench::ReportPeer(state, "sorted vector + Hermite", bench::kNoAim);
}

void BM_CurveEvaluateUncachedRandomTimes(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    RunAgainstPeer(state, f.random,
                   [&](float t)
                   {
                       float out;
                       f.curve.EvaluateWithoutCache(t, out);
                       return out;
                   });
    bench::ReportPeer(state, "sorted vector + Hermite", bench::kNoAim);
}
// The engine's two paths against each other: ratio = cached / uncached.
void BM_CurveCachedVersusUncachedPlayback(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    // The second callable here is also the engine's, so the counter named "peer_ns_per_eval" holds
    // the uncached time.
    RunPair(
        state, f.sweep, [&](float t) { return f.curve.Evaluate(t); },
        [&](float t)
        {
            float out;
            f.curve.EvaluateWithoutCache(t, out);
            return out;
        });
    bench::ReportPeer(state, "uncached evaluation", bench::kNoAim);
}
} // namespace

// Reported in milliseconds because one iteration evaluates a million times; the counters give the
// cost per evaluation.
BENCHMARK(BM_CurveEvaluateCachedPlayback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveEvaluateUncachedPlayback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveEvaluateCachedRandomTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveEvaluateUncachedRandomTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveCachedVersusUncachedPlayback)->Unit(benchmark::kMillisecond);
