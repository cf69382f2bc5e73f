#pragma once
// The mixer's own effects, in the native effect host's definition form:
// the fader ("EmbeddedFader" in a chain, "VUFader" at the end of a chain
// that has none), "Send", "Receive" and "Duck Volume". The runtime writes
// targets on the main thread; the process functions run on the kit's mixer
// thread and write the current gain and level, the detector level and the
// hold counter. What both threads touch is atomic (relaxed: each value
// stands alone, a reader sees the old or the new one).

#include "Runtime/Audio/NativeEffect.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace audiomixer
{
struct MixerFaderState
{
    enum Flags : uint32_t
    {
        kApplyGain = 1,
        kMetering = 2,
        kSuspendDetection = 4,
    };
    std::atomic<float> targetGain; // main thread
    float currentGain;             // mixer thread
    float levelCoefficient;
    float releaseCoefficient;
    float peakDecay;
    int32_t holdLength;
    std::atomic<float> level; // mixer thread, read by the main thread
    uint32_t flags;
    // Samples; -1 while suspended. The main thread sets it to the rate or
    // to -1, the mixer thread lowers it towards 0.
    std::atomic<int32_t> holdCounter;
};

struct MixerEffectRuntime
{
    AudioKit::DSP* dsp;
    AudioKit::DSPConnection* wetConnection;
    AudioKit::DSPConnection* dryConnection;
    std::atomic<float> targetLevel; // linear; main thread
    float currentLevel;             // linear: a send's ramp state; mixer thread
    float* sideChainBuffer;
    void* effectState; // the ducking compressor's state, made by its create callback
};

// The effects, made once for the process.
const NativeEffectDefinition& GetEmbeddedFaderDefinition();
const NativeEffectDefinition& GetVUFaderDefinition();
const NativeEffectDefinition& GetSendDefinition();
const NativeEffectDefinition& GetReceiveDefinition();
const NativeEffectDefinition& GetDuckVolumeDefinition();

// The process functions, callable on any block (tests render offline).
int ProcessMixerFader(NativeEffectState* state, float* in, float* out, unsigned length, int inChannels,
                      int outChannels);
int ProcessMixerSend(NativeEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
int ProcessMixerReceive(NativeEffectState* state, float* in, float* out, unsigned length, int inChannels,
                        int outChannels);
int ProcessMixerDuckVolume(NativeEffectState* state, float* in, float* out, unsigned length, int inChannels,
                           int outChannels);

// Decibels to a linear gain: 0 at -80 dB and below, else 10^(dB/20) by the
// fast power below.
float DecibelToGain(float decibels);
// DecibelToGain over an array, the same values to the bit.
void DecibelsToGains(const float* decibels, float* gains, size_t count);
// b^y as 2^(y log2 b) with the mixer's polynomial log2 and exp2 (b > 0).
float FastPow(float base, float exponent);
} // namespace audiomixer
