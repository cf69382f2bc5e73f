#pragma once
// Times the engine's way and a peer's way of the same work in each
// iteration and reports engine time / peer time as the counter "ratio",
// beside the stated aim.

#include <benchmark/benchmark.h>

#include <chrono>

template <class Engine, class Peer>
void RunBesidePeer(benchmark::State& state, double aim, Engine&& engine, Peer&& peer)
{
    double engineSeconds = 0, peerSeconds = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        engine();
        benchmark::ClobberMemory();
        auto t1 = std::chrono::steady_clock::now();
        peer();
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = peerSeconds > 0 ? engineSeconds / peerSeconds : 0;
    state.counters["aim"] = aim;
}
