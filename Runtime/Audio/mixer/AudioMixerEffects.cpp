/*
 * Converts decibels to gains and processes audio for the mixer's built-in effects: fader, send,
 * receive and ducking compressor. The process callbacks work on interleaved float blocks and reach
 * their own state through effectData. Fader and send read their target from a relaxed atomic once
 * per block and ramp towards it, carrying the reached value to the next block. A send adds into
 * its sideChainBuffer, and receive and duck read theirs, so a send must run before its reader to
 * be heard in the same block. The definition getters at the end tie names to these callbacks.
 */
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace audiomixer
{
// Approximates the power as 2^(exponent * log2 base), with a polynomial for each half. For base 10
// and exponent -0.3, log2 is about 3.323 and x about -0.997, so whole is -1, f about 0.003 and the
// result about 0.501.
float FastPow(float base, float exponent)
{
    // Written as a negation so that NaN also ends here, along with zero and negative bases.
    if (!(base > 0.0f))
        return 0.0f;
    // log2 b = exponent of b + log2(1 + m), m the mantissa in [0, 1).
    uint32_t bits;
    std::memcpy(&bits, &base, 4);
    const int e = int((bits >> 23) & 0xFF) - 127;
    uint32_t mantissaBits = (bits & 0x7FFFFF) | 0x3F800000u;
    float oneplus;
    std::memcpy(&oneplus, &mantissaBits, 4);
    const float m = oneplus - 1.0f;
    // The polynomial gives 0 at m = 0 and 1 at m = 1, so the curve has no step where the exponent
    // changes. Changed coefficients must keep their sum at 1.
    const float log2b = float(e) + 1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m;
    const float x = exponent * log2b;
    float whole = std::floor(x);
    const float f = x - whole;
    if (whole < -127.0f)
        return 0.0f;
    if (whole > 127.0f)
        whole = 127.0f;
    // Runs from 1 at f = 0 to 2 at f = 1, which joins neighbouring powers of two without a step.
    const float fraction = 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    uint32_t outBits;
    std::memcpy(&outBits, &fraction, 4);
    // Adds whole to the exponent field. A negative value wraps as unsigned, which subtracts: -1
    // halves the fraction. The limits above keep the field from running into the sign bit.
    outBits += uint32_t(int32_t(whole)) << 23;
    float result;
    std::memcpy(&result, &outBits, 4);
    return result;
}

// At -80 dB or below, and for NaN, the gain is exactly 0. 0 dB gives exactly 1, since both
// polynomials are exact at zero.
float DecibelToGain(float decibels)
{
    if (!(decibels > -80.0f))
        return 0.0f;
    return FastPow(10.0f, decibels * 0.05f);
}

void DecibelsToGains(const float* decibels, float* gains, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    // FastPow(10, y) step by step, four at a time: log2 10 by the same
    // polynomial, then the floor, the exp2 polynomial and the exponent add.
    // Four with a power at 2^127 or more take the clamp of the scalar path.
    const float m = 0.25f;
    const float log2Ten = 3.0f + 1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m;
    const __m128 floorDb = _mm_set1_ps(-80.0f), twentieth = _mm_set1_ps(0.05f), log2b = _mm_set1_ps(log2Ten);
    const __m128 one = _mm_set1_ps(1.0f), c1 = _mm_set1_ps(0.6822701f), c2 = _mm_set1_ps(0.31772992f);
    const __m128 largest = _mm_set1_ps(127.0f);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 d = _mm_loadu_ps(decibels + i);
        const __m128 audible = _mm_cmpgt_ps(d, floorDb);
        const __m128 x = _mm_mul_ps(_mm_mul_ps(d, twentieth), log2b);
        // The vector path has no clamp, so one such lane sends all four through the scalar code.
        // No lower test is needed: above -80 dB, x stays above about -13.3, far from the -127
        // limit.
        if (_mm_movemask_ps(_mm_and_ps(audible, _mm_cmpge_ps(x, largest))) != 0)
        {
            for (size_t k = i; k < i + 4; ++k)
                gains[k] = DecibelToGain(decibels[k]);
            continue;
        }
        // x < 127 where it counts: truncation, one less below zero, is the floor.
        const __m128i truncated = _mm_cvttps_epi32(x);
        // The comparison mask is -1 as an integer, so adding it takes one off where truncation
        // rounded up: -0.997 truncates to 0 and becomes -1.
        const __m128 below = _mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), x);
        const __m128i whole = _mm_add_epi32(truncated, _mm_castps_si128(below));
        const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(whole));
        const __m128 fraction = _mm_add_ps(_mm_add_ps(one, _mm_mul_ps(c1, f)), _mm_mul_ps(_mm_mul_ps(c2, f), f));
        const __m128i bits = _mm_add_epi32(_mm_castps_si128(fraction), _mm_slli_epi32(whole, 23));
        // Clears the lanes at or below -80 dB, and NaN ones, to 0 as the scalar test does.
        _mm_storeu_ps(gains + i, _mm_and_ps(audible, _mm_castsi128_ps(bits)));
    }
#endif
    for (; i < count; ++i)
        gains[i] = DecibelToGain(decibels[i]);
}

int ProcessMixerFader(NativeEffectState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    MixerFaderState& fader = *static_cast<MixerFaderState*>(state->effectData);
    const int c = std::max(inChannels, 0);
    const float target = fader.targetGain.load(std::memory_order_relaxed);
    if ((fader.flags & MixerFaderState::kApplyGain) && std::fabs(target - 1.0f) >= 0.001f && length > 0)
    {
        float g = fader.currentGain;
        // One step per frame, so all channels of a frame share a gain. The length test above keeps
        // this division from meeting zero.
        const float step = (target - fader.currentGain) / float(length);
        for (unsigned n = 0; n < length; ++n)
        {
            for (int k = 0; k < c; ++k)
                out[size_t(n) * c + k] = in[size_t(n) * c + k] * g;
            g += step;
        }
        // Stores the target, not g, so rounding in the ramp can't build up over blocks.
        fader.currentGain = target;
    }
    else
    {
        std::memcpy(out, in, sizeof(float) * length * size_t(c));
        // The block went through at unity: the next ramp starts there, not
        // from the zeroed state (which would dip to silence on the first
        // change of a group left at 0 dB).
        if (fader.flags & MixerFaderState::kApplyGain)
            fader.currentGain = target;
    }
    if (fader.flags & MixerFaderState::kSuspendDetection)
    {
        float level = fader.level.load(std::memory_order_relaxed);
        for (unsigned n = 0; n < length; ++n)
        {
            float p = 0.0f;
            for (int k = 0; k < c; ++k)
                p = std::max(p, std::fabs(out[size_t(n) * c + k]));
            // Smooths the squared frame peak, measured after the gain, so level is a power and not
            // an amplitude. The tiny addend keeps it from decaying into denormals.
            level += (p * p - level) * fader.levelCoefficient + 1e-16f;
        }
        fader.level.store(level, std::memory_order_relaxed);
        // Lowered only from above 0: a -1 or a new hold the main thread
        // stores meanwhile is kept.
        int32_t hold = fader.holdCounter.load(std::memory_order_relaxed);
        // The hold counts frames and stops at 0: 100 left and a block of 256 gives 0. A failed
        // exchange reloads hold, so the loop retries with the new value or ends if that is no
        // longer positive.
        while (hold > 0 && !fader.holdCounter.compare_exchange_weak(hold, std::max(0, hold - int32_t(length)),
                                                                    std::memory_order_relaxed))
        {
        }
    }
    return 0;
}

int ProcessMixerSend(NativeEffectState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    MixerEffectRuntime& effect = *static_cast<MixerEffectRuntime*>(state->effectData);
    const size_t count = size_t(length) * size_t(std::max(inChannels, 0));
    std::memcpy(out, in, sizeof(float) * count);
    float* target = state->sideChainBuffer;
    float level = effect.currentLevel;
    // The dry signal is already copied; without a target buffer the level stays where it was.
    if (target == nullptr || count == 0)
        return 0;
    // The ramp moves per sample, not per frame: 256 stereo frames take 512 steps.
    const float step = (effect.targetLevel.load(std::memory_order_relaxed) - effect.currentLevel) / float(count);
    for (size_t i = 0; i < count; ++i)
    {
        target[i] += in[i] * level;
        level += step;
    }
    // Rounding left in level is made up by the next block, whose step starts from this value.
    effect.currentLevel = level;
    return 0;
}

int ProcessMixerReceive(NativeEffectState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    const size_t count = size_t(length) * size_t(std::max(inChannels, 0));
    const float* side = state->sideChainBuffer;
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] + (side != nullptr ? side[i] : 0.0f);
    return 0;
}

namespace
{
// Indexes both DuckState::parameters and gDuckParameters, so the order here and the row order of
// that table must match.
enum DuckParameter
{
    kThreshold,
    kRatio,
    kAttackTime,
    kReleaseTime,
    kMakeUpGain,
    kKnee,
    kSidechainMix,
    kDuckParameterCount
};

struct DuckState
{
    float envelope;
    float lastGain;
    float parameters[kDuckParameterCount];
};

NativeEffectParameter gDuckParameters[kDuckParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f, 0},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f, 0},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f, 0},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f, 0},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f, 0},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f, 0},
    {"Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
     1.0f, 100.0f, 1.0f, 0},
};

DuckState* DuckOf(NativeEffectState* state)
{
    MixerEffectRuntime* effect = static_cast<MixerEffectRuntime*>(state->effectData);
    return effect != nullptr ? static_cast<DuckState*>(effect->effectState) : nullptr;
}

int DuckCreate(NativeEffectState* state)
{
    MixerEffectRuntime* effect = static_cast<MixerEffectRuntime*>(state->effectData);
    if (effect == nullptr)
        return 37;
    DuckState* duck = static_cast<DuckState*>(QUELT_MALLOC(kMemAudio, sizeof(DuckState)));
    // Parameters start at 0 and stay there until DuckSetFloat writes them.
    std::memset(duck, 0, sizeof *duck);
    effect->effectState = duck;
    return 0;
}

int DuckRelease(NativeEffectState* state)
{
    MixerEffectRuntime* effect = static_cast<MixerEffectRuntime*>(state->effectData);
    if (effect != nullptr)
    {
        QUELT_FREE(kMemAudio, effect->effectState);
        // With the pointer cleared, DuckOf returns null and processing falls back to a plain copy.
        effect->effectState = nullptr;
    }
    return 0;
}

int DuckSetFloat(NativeEffectState* state, int index, float value)
{
    DuckState* duck = DuckOf(state);
    if (duck == nullptr || index < 0 || index >= kDuckParameterCount)
        return 37;
    duck->parameters[index] = value;
    return 0;
}

int DuckGetFloat(NativeEffectState* state, int index, float* value, char* text)
{
    DuckState* duck = DuckOf(state);
    if (duck == nullptr || index < 0 || index >= kDuckParameterCount)
        return 37;
    if (value != nullptr)
        *value = duck->parameters[index];
    if (text != nullptr)
        text[0] = 0;
    return 0;
}

// Per-sample smoothing factor that leaves about 1% of the distance after the given time. Channels
// count because the envelope advances on each interleaved sample: 48000 Hz, 0.1 s and stereo make
// 9600 steps and a factor of about 0.00048. A time of 0 gives 1, an immediate jump.
float Coefficient(float rate, float time, int channels)
{
    const double product = double(rate) * time * channels;
    return product <= 0.0 ? 1.0f : float(1.0 - std::pow(0.0099999905, 1.0 / product));
}

NativeEffectDefinition MakeDefinition(const char* name, NativeEffectProcessCallback process, bool sideChainTarget)
{
    NativeEffectDefinition d{};
    d.structSize = sizeof(NativeEffectDefinition);
    d.parameterStructSize = sizeof(NativeEffectParameter);
    d.apiVersion = kNativeEffectHostVersion;
    d.pluginVersion = 1;
    d.flags = sideChainTarget ? uint64_t(NativeEffectDefinition::kSideChainTarget) : uint64_t(0);
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.process = process;
    return d;
}
} // namespace

// Follows the power of the detected signal and derives a gain from its ratio b to the threshold.
// With ratio 2, r is -0.25; a level 20 dB over the threshold has b = 100 and, above the knee, a
// gain of 0.316 or -10 dB, leaving 10 dB over.
int ProcessMixerDuckVolume(NativeEffectState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    DuckState* duck = DuckOf(state);
    const int c = std::max(inChannels, 0);
    const size_t count = size_t(length) * size_t(c);
    if (duck == nullptr)
    {
        std::memcpy(out, in, sizeof(float) * count);
        return 0;
    }
    const float* p = duck->parameters;
    const float rate = float(state->sampleRate != 0 ? state->sampleRate : 48000);
    const float attack = Coefficient(rate, p[kAttackTime], c);
    const float release = Coefficient(rate, p[kReleaseTime], c);
    const float makeUp = std::pow(10.0f, 0.05f * p[kMakeUpGain]);
    const float knee = p[kKnee];
    // Halved because b is a power while the gain applies to amplitude.
    const float r = (1.0f / p[kRatio] - 1.0f) * 0.5f;
    // Scaled so that the knee curve meets b^r at the upper edge: there f is 2 * knee and t * f * f
    // equals 0.1 * r * knee. With a knee of 0, v equals w and the middle branch is never taken, so
    // the 1 merely avoids a division by zero.
    const float t = r * 0.025f / (knee > 0.0f ? knee : 1.0f);
    const float u = std::pow(10.0f, -0.1f * p[kThreshold]);
    const float v = std::pow(10.0f, -0.1f * knee);
    const float w = 1.0f / v;
    const float mix = p[kSidechainMix];
    const float* side = state->sideChainBuffer;
    float e = duck->envelope;
    float gain = duck->lastGain;
    for (size_t i = 0; i < count; ++i)
    {
        const float x = in[i];
        const float y = side != nullptr ? side[i] : 0.0f;
        // Mix 0 detects the input and 1 the side chain. A missing side chain counts as silence, so
        // at mix 1 nothing is ducked.
        const float detected = (y - x) * mix + x;
        const float d = detected * detected + 1e-11f;
        e += (d - e) * (e < d ? attack : release) + 1e-16f;
        const float b = e * u;
        if (b < v)
            gain = makeUp;
        else if (b < w)
        {
            // Distance in dB above the knee's lower edge, from 0 to twice the knee.
            const float f = 10.0f * std::log10(b) + knee;
            gain = makeUp * std::pow(10.0f, t * f * f);
        }
        else
            gain = makeUp * std::pow(b, r);
        out[i] = x * gain;
    }
    duck->envelope = e;
    duck->lastGain = gain;
    return 0;
}

const NativeEffectDefinition& GetEmbeddedFaderDefinition()
{
    static const NativeEffectDefinition d = MakeDefinition("EmbeddedFader", ProcessMixerFader, false);
    return d;
}

// Shares the fader's callback; the flags in MixerFaderState, not the definition, decide whether
// gain and level detection run.
const NativeEffectDefinition& GetVUFaderDefinition()
{
    static const NativeEffectDefinition d = MakeDefinition("VUFader", ProcessMixerFader, false);
    return d;
}

const NativeEffectDefinition& GetSendDefinition()
{
    static const NativeEffectDefinition d = MakeDefinition("Send", ProcessMixerSend, false);
    return d;
}

const NativeEffectDefinition& GetReceiveDefinition()
{
    static const NativeEffectDefinition d = MakeDefinition("Receive", ProcessMixerReceive, true);
    return d;
}

// Built once on first use, and the reference stays valid for the rest of the program, as does the
// parameter table it points to.
const NativeEffectDefinition& GetDuckVolumeDefinition()
{
    static const NativeEffectDefinition d = []
    {
        NativeEffectDefinition duck = MakeDefinition("Duck Volume", ProcessMixerDuckVolume, true);
        duck.parameterCount = kDuckParameterCount;
        duck.parameters = gDuckParameters;
        duck.create = DuckCreate;
        duck.release = DuckRelease;
        duck.setFloatParameter = DuckSetFloat;
        duck.getFloatParameter = DuckGetFloat;
        return duck;
    }();
    return d;
}
} // namespace audiomixer
