#pragma once
// The reverb the kit's 3D reverb objects are heard through: Freeverb's
// network, one per side, at output rate fs (tunings scaled by fs / 44100):
// eight parallel combs of 1116, 1188, 1277, 1356, 1422, 1491, 1557 and 1617
// samples (the right side's 23 samples longer), each with a one-pole
// low-pass in its loop, into four all-passes in series of 556, 441, 341 and
// 225 samples. Two changes from Freeverb, so that the levels can be stated:
// - each comb i of D_i samples feeds back g_i = 10^(-3 D_i / (T fs)), T the
//   decay time, so that every comb falls 60 dB in T seconds;
// - the all-passes are true ones (v = x + a v[n-D], y = v[n-D] - a v, a =
//   0.5 x diffusion / 100), which pass a signal's power unchanged.
// The damping d = 0.4 (1 - r) / 0.9 for a decay HF ratio r, clamped to
// [0, 0.4] (0 from r = 1 up). The input is delayed by the pre-delay and
// scaled by k = 1 / sqrt(sum of 1 / (1 - g_i^2)) before the combs: without
// damping, white noise of power P sent at level L leaves each side at power
// L^2 P. Levels ramp linearly over a block. Allocates only when the rate
// changes. Not thread-safe: the kit calls it under its lock.

#include <vector>

namespace AudioKit
{
class ZoneReverb
{
public:
    struct Settings
    {
        float decayTime = 1.0f;    // seconds, 0.1 to 20
        float decayHFRatio = 1.0f; // 0.1 to 2
        float preDelay = 0.0f;     // seconds, 0 to 0.4
        float diffusion = 100.0f;  // percent
        float level = 0.0f;        // linear send level into the network
    };
    // Applies at the next block; the buffers are made for the rate.
    void Configure(const Settings& settings, int sampleRate);
    // Adds the network's answer to the mono input into out (frames x
    // channels interleaved): the left side into channel 0, the right into
    // channel 1, their mean into a mono output; channels above 1 get none.
    void Process(const float* in, float* out, unsigned frames, int channels);
    void Reset();
    // Frames the tail may still sound after the input stops.
    unsigned TailFrames() const { return m_TailFrames; }

private:
    struct Line
    {
        std::vector<float> data;
        unsigned at = 0;
        float store = 0.0f; // the comb's low-pass state
        float feedback = 0.0f;
    };
    struct Side
    {
        Line combs[8];
        Line allPasses[4];
        float inputGain = 0.0f;
    };
    Settings m_Settings;
    int m_Rate = 0;
    float m_Damp = 0.0f;
    float m_AllPassGain = 0.5f;
    float m_Level = 0.0f; // the level the last block ended at
    unsigned m_TailFrames = 0;
    std::vector<float> m_PreDelay;
    unsigned m_PreDelayFrames = 0;
    unsigned m_PreDelayAt = 0;
    Side m_Sides[2];
};
} // namespace AudioKit
