/*
 * Adds a reverb of a mono signal to an interleaved output. Each sample passes through a level ramp
 * and a pre-delay ring, then for each side through eight summed combs and four all-passes in a
 * row. Configure has to come first with a positive rate: it sizes the delay lines and derives the
 * gains Process uses, and until then Process does nothing. The lines, their positions and the last
 * level persist between blocks, so the tail rings on across calls until Reset clears it.
 */
#include "Compat/AudioKit/ZoneReverb.h"

#include <algorithm>
#include <cmath>

namespace AudioKit
{
namespace
{
constexpr unsigned kCombTunings[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr unsigned kAllPassTunings[4] = {556, 441, 341, 225};
constexpr unsigned kStereoSpread = 23;
constexpr float kMaxPreDelay = 0.4f;

unsigned Scaled(unsigned samples, int rate)
{
    // 1116 samples at 48000 Hz become 1215. At least one slot is kept, because Process indexes a
    // line before it checks for the wrap.
    return std::max(1u, unsigned(std::lround(double(samples) * double(rate) / 44100.0)));
}

float Finite(float value, float lo, float hi, float fallback)
{
    // Infinity takes the fallback, not the upper bound: an infinite decay time becomes 1 second,
    // not 20.
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}
} // namespace

void ZoneReverb::Configure(const Settings& settings, int sampleRate)
{
    if (sampleRate <= 0)
        return;
    // Settings changed at the same rate leave the buffers alone, so a sounding tail goes on.
    if (sampleRate != m_Rate)
    {
        m_Rate = sampleRate;
        for (int side = 0; side < 2; ++side)
        {
            const unsigned spread = side == 0 ? 0 : kStereoSpread;
            for (int i = 0; i < 8; ++i)
                m_Sides[side].combs[i].data.assign(Scaled(kCombTunings[i] + spread, sampleRate), 0.0f);
            for (int i = 0; i < 4; ++i)
                m_Sides[side].allPasses[i].data.assign(Scaled(kAllPassTunings[i] + spread, sampleRate), 0.0f);
        }
        // One slot more than the longest delay, as a sample is written before the delayed one is
        // read: 0.4 s at 48000 Hz needs 19201.
        m_PreDelay.assign(size_t(std::ceil(kMaxPreDelay * float(sampleRate))) + 1, 0.0f);
        // The old positions could lie beyond the new, shorter lines.
        Reset();
    }
    m_Settings.decayTime = Finite(settings.decayTime, 0.1f, 20.0f, 1.0f);
    m_Settings.decayHFRatio = Finite(settings.decayHFRatio, 0.1f, 2.0f, 1.0f);
    m_Settings.preDelay = Finite(settings.preDelay, 0.0f, kMaxPreDelay, 0.0f);
    m_Settings.diffusion = Finite(settings.diffusion, 0.0f, 100.0f, 100.0f);
    m_Settings.level = Finite(settings.level, 0.0f, 100.0f, 0.0f);
    // A ratio of 0.5 gives 0.4 x 0.5 / 0.9 = 0.22, and 0.1 gives the full 0.4.
    m_Damp = std::clamp(0.4f * (1.0f - m_Settings.decayHFRatio) / 0.9f, 0.0f, 0.4f);
    m_AllPassGain = 0.5f * m_Settings.diffusion / 100.0f;
    m_PreDelayFrames =
        std::min(unsigned(std::lround(m_Settings.preDelay * float(sampleRate))), unsigned(m_PreDelay.size()) - 1);
    for (Side& side : m_Sides)
    {
        double energy = 0.0;
        for (Line& comb : side.combs)
        {
            // For 1116 samples at 44100 Hz and 1 second, g is about 0.84. It stays below 1, so the
            // energy term below is finite.
            const double g =
                std::pow(10.0, -3.0 * double(comb.data.size()) / (double(m_Settings.decayTime) * double(sampleRate)));
            comb.feedback = float(g);
            // The energy of a comb's echoes, 1 + g^2 + g^4 and so on: about 3.4 for g = 0.84.
            energy += 1.0 / (1.0 - g * g);
        }
        side.inputGain = float(1.0 / std::sqrt(energy));
    }
}

void ZoneReverb::Reset()
{
    for (Side& side : m_Sides)
    {
        for (Line& line : side.combs)
        {
            std::fill(line.data.begin(), line.data.end(), 0.0f);
            line.at = 0;
            line.store = 0.0f;
        }
        for (Line& line : side.allPasses)
        {
            std::fill(line.data.begin(), line.data.end(), 0.0f);
            line.at = 0;
        }
    }
    std::fill(m_PreDelay.begin(), m_PreDelay.end(), 0.0f);
    m_PreDelayAt = 0;
    // The next block fades in from silence. Settings, gains and buffer sizes stay, so no new
    // Configure is needed.
    m_Level = 0.0f;
    m_TailFrames = 0;
}

void ZoneReverb::Process(const float* in, float* out, unsigned frames, int channels)
{
    // Zero frames would also divide by zero in the ramp step.
    if (m_Rate <= 0 || frames == 0 || channels <= 0)
        return;
    const float from = m_Level, to = m_Settings.level;
    const float step = (to - from) / float(frames);
    // Renewed while the level is above zero, even if the input is silent. With 1 second at 44100
    // Hz and no pre-delay it is 88200 + 1640; the right side's last comb is the longest line.
    if (from > 0.0f || to > 0.0f)
        m_TailFrames = m_PreDelayFrames + unsigned(2.0f * m_Settings.decayTime * float(m_Rate)) +
                       unsigned(m_Sides[1].combs[7].data.size());
    const size_t ring = m_PreDelay.size();
    const float damp = m_Damp, keep = 1.0f - m_Damp, a = m_AllPassGain;
    float level = from;
    for (unsigned n = 0; n < frames; ++n)
    {
        // The pre-delay: written now, read back m_PreDelayFrames later.
        m_PreDelay[m_PreDelayAt] = in[n] * level;
        level += step;
        // Adding the ring size first keeps the unsigned difference from wrapping: ring 5, position
        // 1 and delay 3 read slot 3.
        const size_t readAt = (m_PreDelayAt + ring - m_PreDelayFrames) % ring;
        const float x = m_PreDelay[readAt];
        m_PreDelayAt = unsigned((m_PreDelayAt + 1) % ring);
        float sides[2];
        for (int s = 0; s < 2; ++s)
        {
            Side& side = m_Sides[s];
            const float input = x * side.inputGain;
            float sum = 0.0f;
            for (Line& comb : side.combs)
            {
                float& slot = comb.data[comb.at];
                const float delayed = slot;
                // Only the fed-back signal is damped; the sum takes the delayed sample as it was.
                comb.store = delayed * keep + comb.store * damp;
                slot = input + comb.store * comb.feedback;
                sum += delayed;
                if (++comb.at == comb.data.size())
                    comb.at = 0;
            }
            for (Line& pass : side.allPasses)
            {
                float& slot = pass.data[pass.at];
                const float delayed = slot;
                // With a = 0.5, an impulse of 1 gives -0.5 at once and 0.75 one line length later.
                const float v = sum + a * delayed;
                slot = v;
                sum = delayed - a * v;
                if (++pass.at == pass.data.size())
                    pass.at = 0;
            }
            sides[s] = sum;
        }
        float* o = out + size_t(n) * size_t(channels);
        if (channels == 1)
            o[0] += 0.5f * (sides[0] + sides[1]);
        else
        {
            o[0] += sides[0];
            o[1] += sides[1];
        }
    }
    // Stores the exact target, so rounding in the ramp does not carry over.
    m_Level = to;
    // The minimum stops the unsigned count at zero: 300 frames left after a block of 512 become 0.
    if (from <= 0.0f && to <= 0.0f)
        m_TailFrames -= std::min(m_TailFrames, frames);
}
} // namespace AudioKit
