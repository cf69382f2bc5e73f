#pragma once
// The kit's built-in effect units (System::createDSPByType), with their
// parameter tables. Out-of-range parameter values are clamped into the
// table's range. What each unit computes, per channel, at output rate fs:
//
// Low-pass (type 3; 0 cutoff f in Hz, 1 resonance Q) and high-pass (type 5,
// same parameters): one second-order section, w = 2 pi f / fs (f also kept
// below 0.49 fs), a = sin(w) / (2 Q), c = cos(w):
//   low-pass   b0 = b2 = (1 - c) / 2, b1 = 1 - c
//   high-pass  b0 = b2 = (1 + c) / 2, b1 = -(1 + c)
//   a0 = 1 + a, a1 = -2 c, a2 = 1 - a; all divided by a0: the transfer
//   function (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). It is
//   computed as a state-variable filter of two trapezoidal integrators (g =
//   tan(w / 2), k = 1 / Q), the same function, whose state stays bounded
//   when a script changes the cutoff or the resonance while it rings.
// Echo (type 6; 0 delay ms, 1 decay, 2 max channels (unused), 3 dry, 4 wet):
//   D = round(delay fs / 1000) frames; line[n] = x[n] + decay line[n-D];
//   y[n] = dry x[n] + wet line[n-D] (the line starts silent).
// Distortion (type 8; 0 level in [0, 1]): k = 2 l / (1 - l) with l at most
//   0.99; y = (1 + k) x / (1 + k |x|).
// Chorus (type 12; 0 dry, 1..3 wet of taps 1..3, 4 delay ms, 5 rate Hz,
//   6 depth, 7 feedback (unused)): tap i (0, 1, 2) reads the input delayed by
//   delay (1 + depth sin(2 pi rate t + i pi / 2)) ms, linearly interpolated;
//   y = dry x + sum of wet_i tap_i; t counts the unit's frames / fs.
// SFX reverb (type 17; the 14 parameters of the table, levels in mB):
//   y = 10^(dry / 2000) x + 10^((room + reverb) / 2000, at most 0) r, where r
//   is x through four parallel feedback combs (29.7, 37.1, 41.1, 43.7 ms,
//   feedback 10^(-3 T / decay)) and two all-passes (5 and 1.7 ms, gain 0.7).

#include "Compat/AudioKit/AudioKit.h"

#include <memory>
#include <vector>

namespace AudioKit
{
constexpr int DSP_TYPE_LOWPASS = 3;
constexpr int DSP_TYPE_HIGHPASS = 5;
constexpr int DSP_TYPE_ECHO = 6;
constexpr int DSP_TYPE_DISTORTION = 8;
constexpr int DSP_TYPE_CHORUS = 12;
constexpr int DSP_TYPE_SFXREVERB = 17;

// The table of a built-in type (null and 0 for another type).
const DSPParameterDesc* GetBuiltinEffectParameters(int type, int* count);

class BuiltinEffect
{
public:
    virtual ~BuiltinEffect() {}
    // Values already within the table's range.
    void SetParameter(int index, float value);
    float GetParameter(int index) const { return m_Values[size_t(index)]; }
    // in and out hold frames x channels interleaved floats (not aliased).
    virtual void Process(const float* in, float* out, unsigned frames, int channels, int sampleRate) = 0;
    virtual void Reset() = 0;
    int GetType() const { return m_Type; }

protected:
    explicit BuiltinEffect(int type);
    // Coefficients follow the parameters and the rate on the next block.
    bool m_Dirty = true;
    int m_Rate = 0;
    int m_Type;
    std::vector<float> m_Values;
};

std::unique_ptr<BuiltinEffect> CreateBuiltinEffect(int type);

// The biquad coefficients of the low-pass and high-pass units:
// b0, b1, b2, a1, a2 (a0 divided out).
void BiquadCoefficients(bool highPass, float cutoff, float q, int sampleRate, float coefficients[5]);
} // namespace AudioKit
