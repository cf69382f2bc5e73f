/*
 * Implements the kit's filter, echo, distortion, chorus and reverb units, together with the tables
 * that describe their parameters. The table supplies a unit's starting values at construction, and
 * a row's position is the index under which SetParameter stores a value and Process reads it.
 * Process works on blocks of interleaved frames; except for the distortion, a unit carries
 * integrator states or delay lines from one call to the next, so the blocks of a signal must reach
 * the same object in order. Derived data is refreshed at the start of a block: the filter and the
 * reverb look at m_Dirty, the echo and the chorus compare their line's size.
 */
#include "Compat/AudioKit/BuiltinEffects.h"

#include <algorithm>
#include <cmath>

namespace AudioKit
{
namespace
{
// Rows start with minimum, maximum and default. Their order is part of the interface: Tune
// receives row 0 as the cutoff and row 1 as the resonance, so a row moved here changes what a
// caller's index means.
const DSPParameterDesc kLowPass[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", nullptr},
    {1.0f, 10.0f, 1.0f, "Resonance", "", nullptr},
};
const DSPParameterDesc kHighPass[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", nullptr},
    {1.0f, 10.0f, 1.0f, "Resonance", "", nullptr},
};
const DSPParameterDesc kEcho[] = {
    {1.0f, 5000.0f, 500.0f, "Delay", "ms", nullptr},  {0.0f, 1.0f, 0.5f, "Decay", "", nullptr},
    {0.0f, 16.0f, 0.0f, "Max channels", "", nullptr}, {0.0f, 1.0f, 1.0f, "Drymix", "", nullptr},
    {0.0f, 1.0f, 1.0f, "Wetmix", "", nullptr},
};
const DSPParameterDesc kDistortion[] = {
    {0.0f, 1.0f, 0.5f, "Level", "", nullptr},
};
const DSPParameterDesc kChorus[] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "", nullptr},       {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", nullptr},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "", nullptr}, {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "", nullptr},
    {0.0f, 100.0f, 40.0f, "Delay", "ms", nullptr},    {0.0f, 20.0f, 0.8f, "Rate", "hz", nullptr},
    {0.0f, 1.0f, 0.03f, "Depth", "", nullptr},        {-1.0f, 1.0f, 0.0f, "Feedback", "", nullptr},
};
// Indices run left to right, two to a line: Decay Time is 3 and Reverb is 7, the numbers by which
// SfxReverb::Process reads them.
const DSPParameterDesc kReverb[] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", nullptr}, {-10000.0f, 0.0f, -10000.0f, "Room", "mB", nullptr},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", nullptr},   {0.1f, 20.0f, 1.0f, "Decay Time", "s", nullptr},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", nullptr},   {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", nullptr},
    {0.0f, 0.3f, 0.02f, "Reflect Delay", "s", nullptr},  {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", nullptr},
    {0.0f, 0.1f, 0.04f, "Reverb Delay", "s", nullptr},   {0.0f, 100.0f, 100.0f, "Diffusion", "%", nullptr},
    {0.0f, 100.0f, 100.0f, "Density", "%", nullptr},     {20.0f, 20000.0f, 5000.0f, "HF Reference", "hz", nullptr},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", nullptr},   {20.0f, 1000.0f, 250.0f, "LF Reference", "hz", nullptr},
};

// Sizes the filter's fixed state arrays, two floats per channel. Channels past this count are
// copied through unfiltered.
constexpr int kMaxChannels = 8;

// The section as a state-variable filter of two trapezoidal integrators:
// the transfer function of the direct form's coefficients, but its state is
// what the integrators hold, which stays meaningful when the coefficients
// change a little (a cutoff that follows the distance frame by frame). The
// direct form's history, carried into new coefficients (a cutoff dropped
// from 5000 to 10 Hz), rang at many times the input. A change of more than
// an octave of cutoff or a factor of two of resonance would still leave the
// integrators far from the new filter's (the low-pass state of a 5000 Hz
// section follows the signal; at 10 Hz it should hold its mean): then the
// new section starts at rest and the old one, running on with its own
// state, fades into it over the block.
class Biquad : public BuiltinEffect
{
public:
    Biquad(int type) : BuiltinEffect(type) {}
    // Process also calls this to start a new section at rest, so it must clear the integrators and
    // leave the tuning and the rate alone.
    void Reset() override { std::fill(std::begin(m_State), std::end(m_State), 0.0f); }
    void Process(const float* in, float* out, unsigned frames, int channels, int rate) override
    {
        bool fade = false;
        // Taken before m_Section is replaced, because a fade runs the old section for one more
        // block.
        Section old = m_Section;
        float oldState[kMaxChannels * 2];
        if (m_Dirty || rate != m_Rate)
        {
            const Section next = Tune(m_Values[0], m_Values[1], rate);
            // m_Rate is 0 until the first block, when there is no earlier sound to fade from. At
            // 48 kHz a cutoff going from 5000 to 3000 Hz takes g from about 0.34 to 0.20, less
            // than a factor of two, so the state is simply kept; going to 10 Hz takes g to about
            // 0.00065 and fades.
            fade = m_Rate != 0 && (Apart(next.g, old.g) || Apart(next.k, old.k));
            if (fade)
            {
                // The copy must come before Reset, which zeroes m_State for the new section.
                // oldState is filled only on this path and read only when fade is set.
                std::copy(std::begin(m_State), std::end(m_State), oldState);
                Reset();
            }
            m_Section = next;
            m_Rate = rate;
            m_Dirty = false;
        }
        // The filter kind is chosen once per block as a template argument, so the sample loop has
        // no branch on it.
        const bool high = m_Type == DSP_TYPE_HIGHPASS;
        (high ? Run<true> : Run<false>)(m_Section, m_State, in, out, frames, channels);
        if (!fade || frames == 0)
            return;
        // Both sections filter the same input. The old one's final state stays in the local
        // oldState and is dropped, as the fade ends with this block.
        m_Faded.resize(size_t(frames) * size_t(channels));
        (high ? Run<true> : Run<false>)(old, oldState, in, m_Faded.data(), frames, channels);
        for (unsigned n = 0; n < frames; ++n)
        {
            // Runs from 1 / frames up to exactly 1, so the last frame is wholly the new section's
            // and the next block carries on from it without a step. With 256 frames the first
            // weight is 1/256.
            const float t = float(n + 1) / float(frames);
            for (int ch = 0; ch < channels; ++ch)
            {
                const size_t i = size_t(n) * size_t(channels) + size_t(ch);
                out[i] = m_Faded[i] + (out[i] - m_Faded[i]) * t;
            }
        }
    }

private:
    struct Section
    {
        float g = 0.0f, k = 1.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    };

    // Works in double and rounds only the results. For a cutoff of 12000 Hz at 48 kHz and q = 1, g
    // = tan(pi / 4) = 1 and k = 1, so a1 = a2 = a3 = 1/3.
    static Section Tune(float cutoff, float q, int rate)
    {
        const double fs = rate > 0 ? double(rate) : 48000.0;
        // Keeps the angle below pi / 2, where the tangent has its pole. At 44100 Hz a cutoff of
        // 22000 Hz becomes 21609 Hz.
        const double f = std::min(double(cutoff), 0.49 * fs);
        const double g = std::tan(3.14159265358979323846 * f / fs);
        const double k = 1.0 / double(q);
        const double a1 = 1.0 / (1.0 + g * (g + k));
        Section s;
        s.g = float(g);
        s.k = float(k);
        s.a1 = float(a1);
        s.a2 = float(g * a1);
        s.a3 = float(g * g * a1);
        return s;
    }

    // More than a factor of two between two positive values.
    static bool Apart(float a, float b) { return a > 2.0f * b || b > 2.0f * a; }

    // One step of the integrators, regrouped so that the chain from one
    // sample to the next stays short; each integrator still adds its
    // increment to its own state (s2 is the low-pass output's, whose small
    // steps at low cutoffs a product with 1 - a3 would round away):
    //   s1' = (2 a1 - 1) s1 + 2 a2 (v0 - s2)
    //   s2' = s2 + 2 a2 s1 + 2 a3 (v0 - s2)
    // The outputs are the integrators' means: low = (s2 + s2') / 2, high =
    // v0 - k (s1 + s1') / 2 - (s2 + s2') / 2.
    template <bool kHigh> static float Step(float v0, float& s1, float& s2, float m1, float n1, float n3, float k)
    {
        // Both new states and the output need the old s1 and s2, hence the temporaries; the states
        // are overwritten last. From rest with g = k = 1 and v0 = 1, t1 = t2 = 2/3, and the low
        // and high outputs are both 1/3.
        const float d = v0 - s2;
        const float t1 = m1 * s1 + n1 * d;
        // The brackets matter: the two small increments are summed before they meet the larger s2.
        // At 10 Hz and 48 kHz n3 is only about 8.6e-7.
        const float t2 = s2 + (n1 * s1 + n3 * d);
        const float low = 0.5f * (s2 + t2);
        const float y = kHigh ? v0 - 0.5f * (k * (s1 + t1)) - low : low;
        s1 = t1;
        s2 = t2;
        return y;
    }

    template <bool kHigh>
    static void Run(const Section& section, float* state, const float* in, float* out, unsigned frames, int channels)
    {
        const float k = section.k, m1 = 2.0f * section.a1 - 1.0f, n1 = 2.0f * section.a2, n3 = 2.0f * section.a3;
        const int used = std::min(channels, kMaxChannels);
        int ch = 0;
        // Two channels at once: their chains run side by side.
        for (; ch + 1 < used; ch += 2)
        {
            // The states live in locals during the loop and are written back after it, so the next
            // block resumes where this one stopped.
            float s1a = state[ch * 2], s2a = state[ch * 2 + 1];
            float s1b = state[ch * 2 + 2], s2b = state[ch * 2 + 3];
            // The restrict qualifiers promise that in and out do not overlap; a caller filtering
            // in place would break that promise.
            const float* __restrict x = in + ch;
            float* __restrict y = out + ch;
            for (unsigned n = 0; n < frames; ++n, x += channels, y += channels)
            {
                y[0] = Step<kHigh>(x[0], s1a, s2a, m1, n1, n3, k);
                y[1] = Step<kHigh>(x[1], s1b, s2b, m1, n1, n3, k);
            }
            state[ch * 2] = s1a, state[ch * 2 + 1] = s2a;
            state[ch * 2 + 2] = s1b, state[ch * 2 + 3] = s2b;
        }
        // Takes the channel left over when the count is odd: with three channels the pair loop
        // handles 0 and 1, and this one handles 2.
        for (; ch < used; ++ch)
        {
            float s1 = state[ch * 2], s2 = state[ch * 2 + 1];
            const float* __restrict x = in + ch;
            float* __restrict y = out + ch;
            for (unsigned n = 0; n < frames; ++n, x += channels, y += channels)
                *y = Step<kHigh>(*x, s1, s2, m1, n1, n3, k);
            state[ch * 2] = s1, state[ch * 2 + 1] = s2;
        }
        // These channels have no state. During a fade both runs copy the same input here, so the
        // mix gives the input back.
        for (ch = used; ch < channels; ++ch)
            for (unsigned n = 0; n < frames; ++n)
                out[size_t(n) * channels + ch] = in[size_t(n) * channels + ch];
    }

    // Kept between blocks both to filter with and to measure how far a new tuning lies from it.
    Section m_Section;
    // The two integrators' states per channel.
    float m_State[kMaxChannels * 2] = {};
    // The old section's output over a block that fades it out.
    std::vector<float> m_Faded;
};

// A circular line of frames x channels, read back by whole frames.
struct DelayLine
{
    std::vector<float> data;
    size_t frames = 0;
    // The frame to be overwritten next, which is also the oldest one held. Sample ch of it is at
    // data[at * channels + ch].
    size_t at = 0;
    void Resize(size_t n, int channels)
    {
        // At least one frame, so that indexing at position 0 stays valid for a requested length of
        // zero.
        frames = std::max<size_t>(n, 1);
        data.assign(frames * size_t(channels), 0.0f);
        at = 0;
    }
};

// The line is exactly one delay long, so the slot about to be overwritten holds the frame from one
// delay ago and no separate read position is needed.
class Echo : public BuiltinEffect
{
public:
    Echo() : BuiltinEffect(DSP_TYPE_ECHO) {}
    // The position may stay where it is: in a line of zeros every starting point is equivalent.
    void Reset() override { std::fill(m_Line.data.begin(), m_Line.data.end(), 0.0f); }
    void Process(const float* in, float* out, unsigned frames, int channels, int rate) override
    {
        const size_t d = size_t(std::lround(double(m_Values[0]) * rate / 1000.0));
        // Only a new length or channel count reallocates, which drops the echoes still in the
        // line. New decay or mix values act on the existing contents.
        if (d != m_Line.frames || channels != m_Channels)
        {
            m_Line.Resize(d, channels);
            m_Channels = channels;
        }
        const float decay = m_Values[1], dry = m_Values[3], wet = m_Values[4];
        for (unsigned n = 0; n < frames; ++n)
        {
            float* line = &m_Line.data[m_Line.at * size_t(channels)];
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = in[size_t(n) * channels + ch];
                // Must be read before the slot is overwritten below. With decay 0.5 an impulse of
                // 1 comes back as 1, then 0.5, then 0.25, each scaled by wet.
                const float delayed = line[ch];
                out[size_t(n) * channels + ch] = dry * x + wet * delayed;
                line[ch] = x + decay * delayed;
            }
            if (++m_Line.at == m_Line.frames)
                m_Line.at = 0;
        }
    }

private:
    DelayLine m_Line;
    int m_Channels = 0;
};

// Has no memory: each output sample depends only on its own input sample, so block size, channel
// layout and rate make no difference.
class Distortion : public BuiltinEffect
{
public:
    Distortion() : BuiltinEffect(DSP_TYPE_DISTORTION) {}
    void Reset() override {}
    void Process(const float* in, float* out, unsigned frames, int channels, int) override
    {
        // The cap keeps the divisor below from reaching zero and limits k to about 198. Level 0
        // gives k = 0 and passes the input; level 0.5 gives k = 2, which turns 0.5 into 1.5 / 2 =
        // 0.75, while 1 stays 1.
        const float l = std::min(m_Values[0], 0.99f);
        const float k = 2.0f * l / (1.0f - l);
        const size_t n = size_t(frames) * channels;
        for (size_t i = 0; i < n; ++i)
            out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
    }
};

class Chorus : public BuiltinEffect
{
public:
    Chorus() : BuiltinEffect(DSP_TYPE_CHORUS) {}
    void Reset() override
    {
        std::fill(m_Line.data.begin(), m_Line.data.end(), 0.0f);
        // Restarts the modulation from its initial phase, so a reset unit repeats its output for
        // the same input.
        m_Time = 0;
    }
    void Process(const float* in, float* out, unsigned frames, int channels, int rate) override
    {
        // Room for the longest delay the parameters allow: 200 ms.
        const size_t capacity = size_t(rate) / 5 + 2;
        if (capacity != m_Line.frames || channels != m_Channels)
        {
            m_Line.Resize(capacity, channels);
            m_Channels = channels;
        }
        const double pi = 3.14159265358979323846;
        for (unsigned n = 0; n < frames; ++n, ++m_Time)
        {
            // The current frame is stored before the taps read, so a delay of 0 returns the
            // present input and not the oldest frame.
            float* slot = &m_Line.data[m_Line.at * size_t(channels)];
            for (int ch = 0; ch < channels; ++ch)
                slot[ch] = in[size_t(n) * channels + ch];
            const double t = double(m_Time) / rate;
            // One set per frame, shared by all channels. The taps are a quarter cycle apart: with
            // the defaults at t = 0 they sit at 40, 41.2 and 40 ms, which at 48 kHz is 1920,
            // 1977.6 and 1920 frames.
            double delays[3];
            for (int i = 0; i < 3; ++i)
                delays[i] = double(m_Values[4]) *
                            (1.0 + double(m_Values[6]) * std::sin(2.0 * pi * m_Values[5] * t + i * pi / 2.0)) * rate /
                            1000.0;
            for (int ch = 0; ch < channels; ++ch)
            {
                float y = m_Values[0] * in[size_t(n) * channels + ch];
                for (int i = 0; i < 3; ++i)
                    y += m_Values[1 + i] * Read(delays[i], ch, channels);
                out[size_t(n) * channels + ch] = y;
            }
            if (++m_Line.at == m_Line.frames)
                m_Line.at = 0;
        }
    }

private:
    float Read(double delay, int ch, int channels) const
    {
        // Interpolation also reads one frame further back, so the limit is two below the size. At
        // 48 kHz the line has 9602 frames: 200 ms is 9600, and its neighbour 9601 is the oldest
        // frame held.
        delay = std::clamp(delay, 0.0, double(m_Line.frames - 2));
        const size_t whole = size_t(delay);
        const float frac = float(delay - double(whole));
        auto at = [&](size_t back)
        {
            // Adding the size first keeps the unsigned subtraction from wrapping below zero. With
            // 10 frames and at = 3, five frames back is (3 + 10 - 5) % 10 = 8.
            const size_t index = (m_Line.at + m_Line.frames - back) % m_Line.frames;
            return m_Line.data[index * size_t(channels) + ch];
        };
        // A delay of 1977.6 takes 0.4 of the frame 1977 back and 0.6 of the one before it.
        return at(whole) + (at(whole + 1) - at(whole)) * frac;
    }
    DelayLine m_Line;
    int m_Channels = 0;
    // Frames processed since construction or the last Reset; it carries the modulation phase
    // across blocks.
    uint64_t m_Time = 0;
};

class SfxReverb : public BuiltinEffect
{
public:
    SfxReverb() : BuiltinEffect(DSP_TYPE_SFXREVERB) {}
    void Reset() override
    {
        for (DelayLine& line : m_Combs)
            std::fill(line.data.begin(), line.data.end(), 0.0f);
        for (DelayLine& line : m_AllPasses)
            std::fill(line.data.begin(), line.data.end(), 0.0f);
    }
    void Process(const float* in, float* out, unsigned frames, int channels, int rate) override
    {
        static const double kCombMs[4] = {29.7, 37.1, 41.1, 43.7};
        static const double kAllPassMs[2] = {5.0, 1.7};
        // SetParameter marks the unit dirty whatever the index, and Resize silences the lines, so
        // a new value for any parameter starts the reverb from silence.
        if (m_Dirty || rate != m_Rate || channels != m_Channels)
        {
            for (int i = 0; i < 4; ++i)
            {
                // Lengths are cut to whole frames: 29.7 ms at 48 kHz is 1425.6, giving 1425.
                m_Combs[i].Resize(size_t(kCombMs[i] * rate / 1000.0), channels);
                // Chosen so that a comb's recirculating sound falls to a thousandth (60 dB) over
                // the decay time, whatever the comb's length. For 29.7 ms and 1 s the factor is
                // about 0.81.
                m_Feedback[i] = float(std::pow(10.0, -3.0 * kCombMs[i] / 1000.0 / m_Values[3]));
            }
            for (int i = 0; i < 2; ++i)
                m_AllPasses[i].Resize(size_t(kAllPassMs[i] * rate / 1000.0), channels);
            m_Rate = rate;
            m_Channels = channels;
            m_Dirty = false;
        }
        // Levels are in hundredths of a decibel, so 2000 is a factor of ten in amplitude: 0 gives
        // 1 and -10000 gives 0.00001.
        const float dry = float(std::pow(10.0, m_Values[0] / 2000.0));
        const float wet = float(std::pow(10.0, std::min(0.0, (double(m_Values[1]) + m_Values[7]) / 2000.0)));
        for (unsigned n = 0; n < frames; ++n)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = in[size_t(n) * channels + ch];
                float r = 0.0f;
                for (int i = 0; i < 4; ++i)
                {
                    float& slot = m_Combs[i].data[m_Combs[i].at * size_t(channels) + ch];
                    const float delayed = slot;
                    slot = x + m_Feedback[i] * delayed;
                    // A quarter each, so the sum is the mean of the four combs.
                    r += delayed * 0.25f;
                }
                for (DelayLine& line : m_AllPasses)
                {
                    float& slot = line.data[line.at * size_t(channels) + ch];
                    const float delayed = slot;
                    // The output below uses the slot's new value, so this store has to come first.
                    // An impulse of 1 leaves at once as -0.7, then one line length later as 1 -
                    // 0.7 * 0.7 = 0.51.
                    slot = r + 0.7f * delayed;
                    r = delayed - 0.7f * slot;
                }
                out[size_t(n) * channels + ch] = dry * x + wet * r;
            }
            // Positions advance once per frame, after every channel has used them, because the
            // channels share a line's position.
            for (DelayLine& line : m_Combs)
                if (++line.at == line.frames)
                    line.at = 0;
            for (DelayLine& line : m_AllPasses)
                if (++line.at == line.frames)
                    line.at = 0;
        }
    }

private:
    DelayLine m_Combs[4];
    DelayLine m_AllPasses[2];
    float m_Feedback[4] = {};
    int m_Channels = 0;
};
} // namespace

// The count comes from the array itself, so adding a row also lengthens the m_Values of that type.
// A caller that needs only the table may pass null for count.
const DSPParameterDesc* GetBuiltinEffectParameters(int type, int* count)
{
    const DSPParameterDesc* table = nullptr;
    int n = 0;
    switch (type)
    {
    case DSP_TYPE_LOWPASS:
        table = kLowPass, n = int(std::size(kLowPass));
        break;
    case DSP_TYPE_HIGHPASS:
        table = kHighPass, n = int(std::size(kHighPass));
        break;
    case DSP_TYPE_ECHO:
        table = kEcho, n = int(std::size(kEcho));
        break;
    case DSP_TYPE_DISTORTION:
        table = kDistortion, n = int(std::size(kDistortion));
        break;
    case DSP_TYPE_CHORUS:
        table = kChorus, n = int(std::size(kChorus));
        break;
    case DSP_TYPE_SFXREVERB:
        table = kReverb, n = int(std::size(kReverb));
        break;
    default:
        break;
    }
    if (count != nullptr)
        *count = n;
    return table;
}

BuiltinEffect::BuiltinEffect(int type) : m_Type(type)
{
    int count = 0;
    const DSPParameterDesc* table = GetBuiltinEffectParameters(type, &count);
    // Gives m_Values one entry per table row; a type without a table would leave it empty.
    for (int i = 0; i < count; ++i)
        m_Values.push_back(table[i].defaultval);
}

void BuiltinEffect::SetParameter(int index, float value)
{
    // The index must lie within the type's table. The unit is not recalculated here: several
    // changes between two blocks cost one update, at the next Process.
    m_Values[size_t(index)] = value;
    m_Dirty = true;
}

// Must accept the same types as GetBuiltinEffectParameters. One class serves both filter kinds and
// is told which by the type; any other type yields null.
std::unique_ptr<BuiltinEffect> CreateBuiltinEffect(int type)
{
    switch (type)
    {
    case DSP_TYPE_LOWPASS:
    case DSP_TYPE_HIGHPASS:
        return std::make_unique<Biquad>(type);
    case DSP_TYPE_ECHO:
        return std::make_unique<Echo>();
    case DSP_TYPE_DISTORTION:
        return std::make_unique<Distortion>();
    case DSP_TYPE_CHORUS:
        return std::make_unique<Chorus>();
    case DSP_TYPE_SFXREVERB:
        return std::make_unique<SfxReverb>();
    default:
        return nullptr;
    }
}

// Applies the same fallback rate and cutoff limit as Biquad::Tune; changing one alone would make
// these coefficients describe a different filter from the one that runs. A low-pass at 12000 Hz,
// 48 kHz and q = 1 has a = 0.5 and a0 = 1.5, giving about 1/3, 2/3, 1/3, 0, 1/3.
void BiquadCoefficients(bool highPass, float cutoff, float q, int sampleRate, float coefficients[5])
{
    const double fs = sampleRate > 0 ? double(sampleRate) : 48000.0;
    const double f = std::min(double(cutoff), 0.49 * fs);
    const double w = 2.0 * 3.14159265358979323846 * f / fs;
    const double c = std::cos(w);
    const double a = std::sin(w) / (2.0 * double(q));
    const double a0 = 1.0 + a;
    const double b0 = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    const double b1 = highPass ? -(1.0 + c) : 1.0 - c;
    coefficients[0] = float(b0 / a0);
    coefficients[1] = float(b1 / a0);
    coefficients[2] = float(b0 / a0);
    coefficients[3] = float(-2.0 * c / a0);
    coefficients[4] = float((1.0 - a) / a0);
}
} // namespace AudioKit
