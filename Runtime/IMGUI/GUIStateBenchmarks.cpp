// One pass of 1,000 controls' ID matching against std::unordered_map lookups
// by the same hints.
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <unordered_map>
#include <vector>

namespace
{
void BM_GUIControlIDMatching(benchmark::State& state)
{
    const int kControls = 1000;
    GUISharedControlState shared;
    GUIDisplayState display(0, shared);
    InputEvent repaint;
    repaint.Init(0);
    repaint.m_Type = InputEvent::kRepaint;
    display.SetEvent(repaint);
    // Hints as a GUI repeats them: a few kinds of control, in order.
    std::vector<int> hints;
    for (int i = 0; i < kControls; ++i)
        hints.push_back(1000 + i % 7);
    GUIControlIDList list;
    display.BeginScriptPass(&list);
    for (int h : hints)
        display.GetControlID(h, 0);
    display.EndScriptPass();
    std::unordered_map<int, int> peer;
    for (int i = 0; i < kControls; ++i)
        peer.emplace(hints[size_t(i)] * 4096 + i, i + 1);

    long sum = 0;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            display.BeginScriptPass(&list);
            for (int h : hints)
                sum += display.GetControlID(h, 0);
            display.EndScriptPass();
        },
        [&]
        {
            // The same work through a map: one lookup per control by its hint
            // and position.
            for (int i = 0; i < kControls; ++i)
                sum += peer.find(hints[size_t(i)] * 4096 + i)->second;
        });
    benchmark::DoNotOptimize(sum);
    bench::ReportRatio(state, seconds, "std::unordered_map", 1.0);
}
BENCHMARK(BM_GUIControlIDMatching);
} // namespace
