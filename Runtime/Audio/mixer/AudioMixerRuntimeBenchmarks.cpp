// A mixer runtime's update over 64 groups and 4 snapshots while a
// transition runs (every slot moves, so each update pushes every group's
// fader target), against a plain loop that interpolates the same slots
// linearly; "ratio" is update time / loop time.
#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Audio/mixer/AudioMixerForTests.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace audiomixer;

void BM_MixerUpdateOver64GroupsBesideAPlainLerpLoop(benchmark::State& state)
{
    // These two settings are made through free functions and not on the system, so they are put
    // back at the end, after the system is released.
    AudioKit::SetSimulatedDriversForTests(0);
    AudioKit::SetBlockPerUpdateForTests(true);
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    system->setOutput(AudioKit::OUTPUT_NOSOUND);
    system->init(32, 0, nullptr);
    TestMixer m;
    const uint32_t groups = 64;
    // Groups 1 to 4 hang below group 0, groups 5 to 8 below group 1, and group 63 below 15. Group
    // g has its volume in slot 2g and its pitch in slot 2g + 1, which makes 128 slots.
    for (uint32_t g = 0; g < groups; ++g)
        m.groups.push_back({"G" + std::to_string(g), g == 0 ? -1 : int32_t((g - 1) / 4), 2 * g, 2 * g + 1});
    for (int s = 0; s < 4; ++s)
    {
        TestSnapshot snapshot{"S" + std::to_string(s), {}, {}, {}};
        // Snapshot 3 gives group 8 a volume of -(30 + 1) = -31 dB where snapshot 0 has -1 dB:
        // between these two every volume moves by 30 dB.
        for (uint32_t g = 0; g < groups; ++g)
        {
            snapshot.values.push_back(-float(s * 10 + g % 7));
            snapshot.values.push_back(1.0f);
        }
        m.snapshots.push_back(snapshot);
    }
    MixerAllocator allocator;
    AudioMixerConstant* constant = ReadMixerConstant(m.Bytes(), allocator);
    AudioMixerRuntime* runtime = constant != nullptr ? CreateAudioMixerRuntime(*constant, *system, 0, true) : nullptr;
    if (runtime == nullptr)
    {
        state.SkipWithError("no runtime");
        return;
    }
    // At 1e-4 s an update, 1000 s take ten million updates, so the transition does not settle
    // while it is being timed.
    TransitionMixerToSnapshot(*runtime, 3, 1000.0f);
    const size_t slots = runtime->valueCount;
    std::vector<float> from(runtime->fromValues),
        to(constant->snapshots[3].values.Get(), constant->snapshots[3].values.Get() + slots), current(slots);
    float t = 0.0f;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { UpdateAudioMixerRuntime(*constant, *runtime, 1e-4f, *system, 1e-8f); },
        [&]
        {
            // One update's share of the transition, 1e-4 s of 1000 s, so both sides advance at the
            // same pace.
            t += 1e-7f;
            for (size_t k = 0; k < slots; ++k)
                current[k] = from[k] + (to[k] - from[k]) * t;
            // Without this the compiler could drop the loop, since nothing else reads its results.
            benchmark::DoNotOptimize(current.data());
        });
    bench::ReportRatio(state, seconds, "plain per-slot lerp loop", 2.0);
    // Destroying the runtime needs the system, so the system is released after it.
    DestroyAudioMixerRuntime(runtime, *system);
    system->release();
    AudioKit::SetSimulatedDriversForTests(-1);
    AudioKit::SetBlockPerUpdateForTests(false);
}
BENCHMARK(BM_MixerUpdateOver64GroupsBesideAPlainLerpLoop)->Unit(benchmark::kMicrosecond);
} // namespace
