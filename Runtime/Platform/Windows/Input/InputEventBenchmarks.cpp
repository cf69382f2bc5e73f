// The frame's event traffic through InputEventQueue beside a
// std::deque<InputEvent> doing the same copies; "ratio" is engine time /
// peer time. Aim: at most 1.2 for 100,000 events queued, popped one by one
// into a script's record, and a cleared queue.
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace
{
constexpr double kQueueAim = 1.2;
constexpr int kFrameEvents = 100000;

InputEvent EventNumber(int i)
{
    InputEvent event;
    event.Init(i & 7);
    event.m_Type = (i % 3 == 0) ? InputEvent::kMouseMove : InputEvent::kKeyDown;
    event.m_MousePosition[0] = float(i);
    event.m_KeyCode = uint16_t(i & 0x1ff);
    // Every 16th event a command name, as the GUI's copy and paste make.
    if ((i & 15) == 0)
        event.SetCommandName("SelectAll");
    return event;
}

void BM_InputEventQueueFrame(benchmark::State& state)
{
    std::vector<InputEvent> produced;
    produced.reserve(kFrameEvents);
    for (int i = 0; i < kFrameEvents; ++i)
        produced.push_back(EventNumber(i));

    InputEventQueue queue;
    std::deque<InputEvent> peer;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (const InputEvent& event : produced)
                queue.QueueEvent(event);
            InputEvent record;
            record.Init(0);
            int64_t sum = 0;
            for (int i = 0; i < kFrameEvents / 2 && queue.PopEvent(record); ++i)
                sum += record.m_KeyCode;
            queue.Clear();
            benchmark::DoNotOptimize(sum);
        },
        [&]
        {
            for (const InputEvent& event : produced)
                if (event.m_Type != InputEvent::kIgnore && event.m_Type != 16)
                    peer.push_back(event);
            InputEvent record;
            record.Init(0);
            int64_t sum = 0;
            for (int i = 0; i < kFrameEvents / 2 && !peer.empty(); ++i)
            {
                record = peer.front();
                peer.pop_front();
                sum += record.m_KeyCode;
            }
            std::deque<InputEvent>().swap(peer);
            benchmark::DoNotOptimize(sum);
        });
    bench::ReportRatio(state, seconds, "std::deque<InputEvent>", kQueueAim);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameEvents);
}
BENCHMARK(BM_InputEventQueueFrame);
} // namespace
