#pragma once
// The engine's way and a peer's way of the same work, timed in one process,
// and what Tools/bench.sh reads back from every benchmark:
//   the label            the peer's name;
//   counter "ratio"      engine time / peer time (with rounds, below, the
//                        median of the rounds' ratios);
//   counter "aim"        the highest ratio that meets the aim (absent: none);
//   counter "<c>_aim_min" the least value of counter <c> that meets its aim,
//                        for aims stated as a rate rather than a ratio.
// Each iteration runs both ways; which one goes first alternates from one
// iteration to the next, so that neither always finds the caches, the
// allocator or the clock speed the other left behind.
// Iterations gather into rounds of at least kRoundSeconds of both ways
// together, each with its own ratio; with five rounds or more the ratio is
// their median, so that a burst of load on a shared machine (another
// process taking the core for a time slice, a neighbour's memory traffic)
// spoils the round it falls in rather than the whole run. "total_ratio"
// then gives the ratio of the totals, "rounds" their number.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstddef>
#include <string>
#include <vector>

namespace bench
{
// No aim stated for this ratio.
constexpr double kNoAim = 0.0;

constexpr double kRoundSeconds = 0.01;
constexpr size_t kLeastRounds = 5;

struct BesideSeconds
{
    double engine = 0.0;
    double peer = 0.0;
    // The open round's times, and the closed rounds' ratios.
    double roundEngine = 0.0;
    double roundPeer = 0.0;
    std::vector<double> roundRatios;

    void Add(double engineSeconds, double peerSeconds)
    {
        engine += engineSeconds;
        peer += peerSeconds;
        roundEngine += engineSeconds;
        roundPeer += peerSeconds;
        if (roundEngine + roundPeer >= kRoundSeconds && roundPeer > 0.0)
        {
            roundRatios.push_back(roundEngine / roundPeer);
            roundEngine = roundPeer = 0.0;
        }
    }
};

template <typename Work> double Seconds(Work& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether the engine goes first, flipping at every call: from iteration to
// iteration, and from one repetition to the next where a benchmark runs a
// fixed number of iterations.
inline bool EngineFirst()
{
    static long turn = 0;
    return (turn++ & 1) == 0;
}

// One iteration of both ways, in the alternating order; adds their times.
template <typename Engine, typename Peer> void TimeBesideOnce(BesideSeconds& total, Engine&& engine, Peer&& peer)
{
    double engineSeconds = 0.0, peerSeconds = 0.0;
    if (EngineFirst())
    {
        engineSeconds = Seconds(engine);
        peerSeconds = Seconds(peer);
    }
    else
    {
        peerSeconds = Seconds(peer);
        engineSeconds = Seconds(engine);
    }
    total.Add(engineSeconds, peerSeconds);
}

// Runs the benchmark's loop over both ways and returns their total times.
template <typename Engine, typename Peer> BesideSeconds TimeBeside(benchmark::State& state, Engine engine, Peer peer)
{
    BesideSeconds total;
    for (auto _ : state)
        TimeBesideOnce(total, engine, peer);
    return total;
}

// The peer's name and the aim beside a "ratio" counter set by the caller.
inline void ReportPeer(benchmark::State& state, const std::string& peer, double aim)
{
    if (aim > 0.0)
        state.counters["aim"] = aim;
    state.SetLabel(peer);
}

// The ratio, the aim beside it and the peer's name.
inline void ReportRatio(benchmark::State& state, double engineSeconds, double peerSeconds, const std::string& peer,
                        double aim)
{
    state.counters["ratio"] = peerSeconds > 0.0 ? engineSeconds / peerSeconds : 0.0;
    ReportPeer(state, peer, aim);
}

inline void ReportRatio(benchmark::State& state, const BesideSeconds& seconds, const std::string& peer, double aim)
{
    ReportRatio(state, seconds.engine, seconds.peer, peer, aim);
    if (seconds.roundRatios.size() < kLeastRounds)
        return;
    std::vector<double> ratios = seconds.roundRatios;
    const auto middle = ratios.begin() + std::ptrdiff_t(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    state.counters["total_ratio"] = state.counters["ratio"];
    state.counters["ratio"] = *middle;
    state.counters["rounds"] = double(ratios.size());
}

// Rows of scenes at scale, a minute or more a run, are registered only where
// QUELT_BENCH_AT_SCALE is 1 (Tools/bench.sh sets it): the short run of every
// benchmark that the tests make would spend that minute serially.
inline bool AtScale()
{
    const char* value = std::getenv("QUELT_BENCH_AT_SCALE");
    return value != nullptr && std::string(value) == "1";
}

// The median of the rounds' ratios (with fewer than kLeastRounds, the ratio
// of the totals).
inline double MedianRatio(const BesideSeconds& seconds)
{
    if (seconds.roundRatios.size() < kLeastRounds)
        return seconds.peer > 0.0 ? seconds.engine / seconds.peer : 0.0;
    std::vector<double> ratios = seconds.roundRatios;
    const auto middle = ratios.begin() + std::ptrdiff_t(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    return *middle;
}

// Two parts of one run timed apart (say a scene's first steps and the rest):
// the whole as one ratio beside the aim, each part's as "<name>_ratio".
inline void ReportParts(benchmark::State& state, const BesideSeconds& a, const char* aName, const BesideSeconds& b,
                        const char* bName, const std::string& peer, double aim)
{
    BesideSeconds whole = a;
    whole.engine += b.engine;
    whole.peer += b.peer;
    whole.roundRatios.insert(whole.roundRatios.end(), b.roundRatios.begin(), b.roundRatios.end());
    ReportRatio(state, whole, peer, aim);
    state.counters[std::string(aName) + "_ratio"] = MedianRatio(a);
    state.counters[std::string(bName) + "_ratio"] = MedianRatio(b);
    state.counters["engine_ms"] = whole.engine * 1e3 / double(state.iterations());
    state.counters["peer_ms"] = whole.peer * 1e3 / double(state.iterations());
}

// An aim on a counter of the benchmark's own (a rate that must reach a floor).
inline void ReportAimAtLeast(benchmark::State& state, const std::string& counter, double floor)
{
    state.counters[counter + "_aim_min"] = floor;
}
} // namespace bench
