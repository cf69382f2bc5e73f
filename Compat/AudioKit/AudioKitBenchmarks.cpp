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
    AudioKit::SetBlockPerUpdateForTests(true);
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
    AudioKit::SetBlockPerUpdateForTests(false);
}
BENCHMARK(BM_KitMixes256VoicesInto1024FrameBlocks)->Unit(benchmark::kMicrosecond);
} // namespace

// 64 voices, each a 1024-frame stereo block through its own low-pass unit
// (1000 Hz, Q 2), against a plain biquad loop over the same blocks with the
// same coefficients (direct form I, one voice and channel at a time);
// "ratio" is unit time / loop time.
#include "Compat/AudioKit/BuiltinEffects.h"

#include <memory>

namespace
{
constexpr int kLowPassVoices = 64;

void BM_KitLowPassOver64VoicesBesideAPlainBiquad(benchmark::State& state)
{
    std::vector<std::unique_ptr<AudioKit::BuiltinEffect>> units;
    std::vector<std::vector<float>> in(kLowPassVoices, std::vector<float>(kBlock * 2));
    std::vector<std::vector<float>> outKit(kLowPassVoices, std::vector<float>(kBlock * 2));
    std::vector<std::vector<float>> outLoop(kLowPassVoices, std::vector<float>(kBlock * 2));
    for (int v = 0; v < kLowPassVoices; ++v)
    {
        units.push_back(AudioKit::CreateBuiltinEffect(AudioKit::DSP_TYPE_LOWPASS));
        units.back()->SetParameter(0, 1000.0f);
        units.back()->SetParameter(1, 2.0f);
        for (unsigned i = 0; i < kBlock * 2; ++i)
            in[size_t(v)][i] = float(std::sin(0.01 * double(i) * (v + 1)));
    }
    float c[5];
    AudioKit::BiquadCoefficients(false, 1000.0f, 2.0f, 48000, c);
    std::vector<float> history(size_t(kLowPassVoices) * 2 * 4, 0.0f);
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (int v = 0; v < kLowPassVoices; ++v)
                units[size_t(v)]->Process(in[size_t(v)].data(), outKit[size_t(v)].data(), kBlock, 2, 48000);
            benchmark::DoNotOptimize(outKit.data());
        },
        [&]
        {
            for (int v = 0; v < kLowPassVoices; ++v)
                for (int ch = 0; ch < 2; ++ch)
                {
                    float* h = &history[(size_t(v) * 2 + size_t(ch)) * 4];
                    float x1 = h[0], x2 = h[1], y1 = h[2], y2 = h[3];
                    const float* __restrict x = in[size_t(v)].data() + ch;
                    float* __restrict y = outLoop[size_t(v)].data() + ch;
                    for (unsigned i = 0; i < kBlock; ++i)
                    {
                        const float xn = x[2 * i];
                        const float yn = c[0] * xn + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
                        x2 = x1;
                        x1 = xn;
                        y2 = y1;
                        y1 = yn;
                        y[2 * i] = yn;
                    }
                    h[0] = x1, h[1] = x2, h[2] = y1, h[3] = y2;
                }
            benchmark::DoNotOptimize(outLoop.data());
        });
    // The same blocks went through the same sections: the outputs agree.
    double worst = 0.0;
    for (int v = 0; v < kLowPassVoices; ++v)
        for (unsigned i = 0; i < kBlock * 2; ++i)
            worst = std::max(worst, double(std::fabs(outKit[size_t(v)][i] - outLoop[size_t(v)][i])));
    if (worst > 1e-3)
        state.SkipWithError("the unit's output differs from the loop's");
    state.counters["difference"] = worst;
    bench::ReportRatio(state, seconds, "plain biquad loop", 1.2);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLowPassVoices * kBlock * 2);
}
BENCHMARK(BM_KitLowPassOver64VoicesBesideAPlainBiquad)->Unit(benchmark::kMicrosecond);
} // namespace
