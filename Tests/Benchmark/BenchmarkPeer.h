#pragma once
// The engine's way and a peer's way of the same work, timed in one process,
// and what Tools/bench.sh reads back from every benchmark:
//   the label            the peer's name;
//   counter "ratio"      engine time / peer time;
//   counter "aim"        the highest ratio that meets the aim (absent: none);
//   counter "<c>_aim_min" the least value of counter <c> that meets its aim,
//                        for aims stated as a rate rather than a ratio.
// Each iteration runs both ways; which one goes first alternates from one
// iteration to the next, so that neither always finds the caches, the
// allocator or the clock speed the other left behind.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace bench
{
// No aim stated for this ratio.
constexpr double kNoAim = 0.0;

struct BesideSeconds
{
    double engine = 0.0;
    double peer = 0.0;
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
    if (EngineFirst())
    {
        total.engine += Seconds(engine);
        total.peer += Seconds(peer);
    }
    else
    {
        total.peer += Seconds(peer);
        total.engine += Seconds(engine);
    }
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
}

// An aim on a counter of the benchmark's own (a rate that must reach a floor).
inline void ReportAimAtLeast(benchmark::State& state, const std::string& counter, double floor)
{
    state.counters[counter + "_aim_min"] = floor;
}
} // namespace bench
