// 256 voices of mono float samples mixed by the kit into 1024-frame stereo
// blocks (one no-sound update a block: group tree, per-voice gain and pan,
// the DSP clock), against a plain multiply-add loop that adds the same
// voices with the same gains into the same block; "ratio" is kit time /
// loop time.
#include "Compat/AudioKit/AudioKit.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kVoices = 256;
constexpr unsigned kBlock = 1024;
constexpr unsigned kFrames = kBlock * 64; // long enough for every block of a run: the voices loop

void BM_KitMixes256VoicesInto1024FrameBlocks(benchmark::State& state)
{
    AudioKit::SetSimulatedDriversForTests(0);
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    system->setOutput(AudioKit::OUTPUT_NOSOUND);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareFormat(48000, AudioKit::FORMAT_PCMFLOAT, 0, 8, 1);
    system->setSoftwareChannels(kVoices);
    system->init(kVoices, 0, nullptr);
    std::vector<std::vector<float>> voices(kVoices, std::vector<float>(kFrames));
    std::vector<float> gains(kVoices);
    for (int v = 0; v < kVoices; ++v)
    {
        for (unsigned i = 0; i < kFrames; ++i)
            voices[size_t(v)][i] = float(std::sin(0.001 * double(i) * (v + 1)));
        gains[size_t(v)] = 1.0f / float(v + 1);
        AudioKit::CreateSoundExInfo info{};
        info.cbsize = sizeof info;
        info.length = kFrames * 4;
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = AudioKit::FORMAT_PCMFLOAT;
        AudioKit::Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(voices[size_t(v)].data()),
                            AudioKit::MODE_OPENMEMORY | AudioKit::MODE_OPENRAW | AudioKit::MODE_LOOP_NORMAL, &info,
                            &sound);
        AudioKit::Channel* channel = nullptr;
        system->playSound(-1, sound, false, &channel);
        channel->setVolume(gains[size_t(v)]);
    }
    std::vector<float> out(kBlock * 2);
    unsigned position = 0;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { system->update(); },
        [&]
        {
            // The peer: the same adds, with the voice position kept the
            // simple way.
            std::fill(out.begin(), out.end(), 0.0f);
            float* __restrict o = out.data();
            for (int v = 0; v < kVoices; ++v)
            {
                const float* __restrict s = voices[size_t(v)].data() + position;
                const float g = gains[size_t(v)];
                for (unsigned i = 0; i < kBlock; ++i)
                {
                    o[2 * i] += s[i] * g;
                    o[2 * i + 1] += s[i] * g;
                }
            }
            position = (position + kBlock) % kFrames;
            benchmark::DoNotOptimize(out.data());
        });
    // Both ways have mixed the same blocks: the last ones agree.
    const float* mixed = nullptr;
    int channels = 0;
    const size_t count = AudioKit::GetLastBlockForTests(&mixed, &channels);
    double worst = count == out.size() ? 0.0 : 1.0;
    for (size_t i = 0; i < count && i < out.size(); ++i)
        worst = std::max(worst, double(std::fabs(mixed[i] - out[i])));
    if (worst > 1e-4)
        state.SkipWithError("the kit's mix differs from the loop's");
    state.counters["difference"] = worst;
    bench::ReportRatio(state, seconds, "plain multiply-add loop", 1.5);
    state.SetItemsProcessed(int64_t(state.iterations()) * kVoices * kBlock);
    system->release();
    AudioKit::SetSimulatedDriversForTests(-1);
}
BENCHMARK(BM_KitMixes256VoicesInto1024FrameBlocks)->Unit(benchmark::kMicrosecond);
} // namespace
