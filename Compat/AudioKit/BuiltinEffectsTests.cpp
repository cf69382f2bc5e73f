#include "Compat/AudioKit/BuiltinEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

using namespace AudioKit;

namespace
{
const double kPi = 3.14159265358979323846;

// Runs a mono signal through a unit in blocks of 256.
std::vector<float> Render(BuiltinEffect& effect, const std::vector<float>& in, int rate = 48000)
{
    std::vector<float> out(in.size());
    for (size_t at = 0; at < in.size(); at += 256)
    {
        const unsigned n = unsigned(std::min<size_t>(256, in.size() - at));
        effect.Process(in.data() + at, out.data() + at, n, 1, rate);
    }
    return out;
}

std::vector<float> Impulse(size_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}
} // namespace

TEST(BuiltinEffects, TheTablesHoldTheirUnitsParametersWithRangesAndDefaults)
{
    struct Row
    {
        int type, count, index;
        const char* name;
        float min, max, value;
    };
    const Row rows[] = {
        {DSP_TYPE_LOWPASS, 2, 0, "Cutoff freq", 10, 22000, 5000},
        {DSP_TYPE_LOWPASS, 2, 1, "Resonance", 1, 10, 1},
        {DSP_TYPE_HIGHPASS, 2, 0, "Cutoff freq", 10, 22000, 5000},
        {DSP_TYPE_ECHO, 5, 0, "Delay", 1, 5000, 500},
        {DSP_TYPE_ECHO, 5, 2, "Max channels", 0, 16, 0},
        {DSP_TYPE_ECHO, 5, 4, "Wetmix", 0, 1, 1},
        {DSP_TYPE_DISTORTION, 1, 0, "Level", 0, 1, 0.5f},
        {DSP_TYPE_CHORUS, 8, 4, "Delay", 0, 100, 40},
        {DSP_TYPE_CHORUS, 8, 7, "Feedback", -1, 1, 0},
        {DSP_TYPE_SFXREVERB, 14, 1, "Room", -10000, 0, -10000},
        {DSP_TYPE_SFXREVERB, 14, 6, "Reflect Delay", 0, 0.3f, 0.02f},
        {DSP_TYPE_SFXREVERB, 14, 13, "LF Reference", 20, 1000, 250},
    };
    for (const Row& r : rows)
    {
        int count = 0;
        const DSPParameterDesc* table = GetBuiltinEffectParameters(r.type, &count);
        ASSERT_NE(table, nullptr) << r.type;
        EXPECT_EQ(count, r.count) << r.type;
        EXPECT_STREQ(table[r.index].name, r.name);
        EXPECT_EQ(table[r.index].min, r.min);
        EXPECT_EQ(table[r.index].max, r.max);
        EXPECT_EQ(table[r.index].defaultval, r.value);
    }
    EXPECT_EQ(GetBuiltinEffectParameters(4, nullptr), nullptr);
}

TEST(BuiltinEffects, TheSectionsFollowTheirTransferFunctions)
{
    for (bool high : {false, true})
        for (const auto& [cutoff, q, f] :
             {std::tuple{1000.0, 1.0, 2000.0}, std::tuple{5000.0, 4.0, 5000.0}, std::tuple{300.0, 1.0, 100.0}})
        {
            auto effect = CreateBuiltinEffect(high ? DSP_TYPE_HIGHPASS : DSP_TYPE_LOWPASS);
            effect->SetParameter(0, float(cutoff));
            effect->SetParameter(1, float(q));
            const int n = 48000;
            std::vector<float> x(n);
            for (int i = 0; i < n; ++i)
                x[size_t(i)] = float(std::sin(2 * kPi * f * i / 48000.0));
            const std::vector<float> y = Render(*effect, x);
            // The steady state's amplitude over the last 4800 frames (whole
            // periods of every f here).
            double sum = 0;
            for (int i = n - 4800; i < n; ++i)
                sum += double(y[size_t(i)]) * y[size_t(i)];
            const double amplitude = std::sqrt(2 * sum / 4800);
            const double w0 = 2 * kPi * cutoff / 48000.0, c = std::cos(w0), a = std::sin(w0) / (2 * q);
            const double b0 = high ? (1 + c) / 2 : (1 - c) / 2, b1 = high ? -(1 + c) : 1 - c;
            const std::complex<double> z = std::polar(1.0, -2 * kPi * f / 48000.0);
            const double h = std::abs((b0 + b1 * z + b0 * z * z) / ((1 + a) - 2 * c * z + (1 - a) * z * z));
            EXPECT_NEAR(20 * std::log10(amplitude / h), 0.0, 0.05) << high << " " << cutoff << " " << f;
        }
}

TEST(BuiltinEffects, TheEchoRepeatsAfterItsDelayWithItsDecay)
{
    auto echo = CreateBuiltinEffect(DSP_TYPE_ECHO);
    echo->SetParameter(0, 10.0f); // 480 frames at 48 kHz
    echo->SetParameter(1, 0.5f);
    echo->SetParameter(3, 0.75f);
    echo->SetParameter(4, 0.25f);
    const std::vector<float> y = Render(*echo, Impulse(2000));
    EXPECT_FLOAT_EQ(y[0], 0.75f);
    EXPECT_FLOAT_EQ(y[480], 0.25f);
    EXPECT_FLOAT_EQ(y[960], 0.125f);
    EXPECT_FLOAT_EQ(y[1440], 0.0625f);
    double rest = 0;
    for (size_t i = 1; i < y.size(); ++i)
        if (i % 480 != 0)
            rest += std::fabs(y[i]);
    EXPECT_EQ(rest, 0.0);
}

TEST(BuiltinEffects, DistortionChorusAndReverbFollowTheirStatedForms)
{
    auto distortion = CreateBuiltinEffect(DSP_TYPE_DISTORTION);
    distortion->SetParameter(0, 0.5f);
    const std::vector<float> x = {0.5f, -0.25f, 1.0f};
    const std::vector<float> y = Render(*distortion, x);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_FLOAT_EQ(y[i], 3.0f * x[i] / (1.0f + 2.0f * std::fabs(x[i])));

    // Depth 0: three taps at the delay exactly, one period of silence first.
    auto chorus = CreateBuiltinEffect(DSP_TYPE_CHORUS);
    chorus->SetParameter(6, 0.0f);
    chorus->SetParameter(4, 1.0f); // 48 frames
    const std::vector<float> c = Render(*chorus, Impulse(100));
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    EXPECT_FLOAT_EQ(c[48], 1.5f);
    EXPECT_FLOAT_EQ(c[47], 0.0f);

    // Dry level 0 mB and the room at -10000: the input passes.
    auto reverb = CreateBuiltinEffect(DSP_TYPE_SFXREVERB);
    std::vector<float> noise(1000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = float(std::sin(double(i) * 0.37));
    const std::vector<float> r = Render(*reverb, noise);
    for (size_t i = 0; i < noise.size(); ++i)
        ASSERT_NEAR(r[i], noise[i], 1e-4f) << i;
}

TEST(BuiltinEffects, TheKitClampsParametersOfItsUnitsAndRunsThemInTheirGroup)
{
    SetSimulatedDriversForTests(0);
    SetBlockPerUpdateForTests(true);
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    ASSERT_EQ(system->setOutput(OUTPUT_NOSOUND), OK);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), OK);
    ASSERT_EQ(system->setSoftwareFormat(48000, FORMAT_PCMFLOAT, 0, 8, 1), OK);
    ASSERT_EQ(system->init(32, 0, nullptr), OK);
    DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSPByType(DSP_TYPE_LOWPASS, &dsp), OK);
    float value = 0;
    EXPECT_EQ(dsp->setParameter(0, 90000.0f), OK);
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 22000.0f);
    EXPECT_EQ(dsp->setParameter(1, -4.0f), OK);
    dsp->getParameter(1, &value, nullptr, 0);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(dsp->setParameter(0, std::nanf("")), ERR_INVALID_PARAM);
    EXPECT_EQ(dsp->setParameter(2, 1.0f), ERR_INVALID_PARAM);
    EXPECT_EQ(system->createDSPByType(4, &dsp), ERR_UNSUPPORTED);
    system->release();
    SetSimulatedDriversForTests(-1);
    SetBlockPerUpdateForTests(false);
}

namespace
{
// Two plays of a click through one unit, as a source plays it twice: the
// first with the unit's parameters as they were, the second after a script
// changed one of them. The click (0.9 for 1 ms) comes at the start of each
// play; the plays are `gap` frames apart. Returns the peak of the second
// play's output, in blocks of 256 frames.
float PeakOfTheSecondPlay(BuiltinEffect& effect, int index, float to, size_t gap)
{
    const size_t click = 48;
    std::vector<float> first(gap, 0.0f), second(48000, 0.0f);
    std::fill(first.begin(), first.begin() + long(std::min(click, gap)), 0.9f);
    std::fill(second.begin(), second.begin() + long(click), 0.9f);
    Render(effect, first);
    effect.SetParameter(index, to);
    float peak = 0.0f;
    for (float v : Render(effect, second))
        peak = std::max(peak, std::fabs(v));
    return peak;
}
} // namespace

// A parameter that a script changes between two plays never makes a unit
// ring beyond what it makes of the same two plays with the old value kept
// or with the new value all along, or of the second click alone (within
// 2%, where the first play still sounds), nor, for a high-pass cutoff,
// beyond the click's 0.9: what the unit kept from the first play is carried
// so that it stays bounded. The direct form rang at up to 5.5 times that.
TEST(BuiltinEffects, AParameterChangedBetweenTwoPlaysKeepsTheOutputBounded)
{
    struct Case
    {
        const char* name;
        int type, index;
        float from, to;
    };
    const Case cases[] = {
        {"high-pass cutoff 5000 to 10 Hz", DSP_TYPE_HIGHPASS, 0, 5000, 10},
        {"high-pass cutoff 22000 to 10 Hz", DSP_TYPE_HIGHPASS, 0, 22000, 10},
        {"high-pass cutoff 10 to 22000 Hz", DSP_TYPE_HIGHPASS, 0, 10, 22000},
        {"high-pass resonance 1 to 10", DSP_TYPE_HIGHPASS, 1, 1, 10},
        {"low-pass cutoff 22000 to 10 Hz", DSP_TYPE_LOWPASS, 0, 22000, 10},
        {"low-pass cutoff 10 to 22000 Hz", DSP_TYPE_LOWPASS, 0, 10, 22000},
        {"low-pass cutoff 5000 to 100 Hz", DSP_TYPE_LOWPASS, 0, 5000, 100},
        {"low-pass resonance 10 to 1", DSP_TYPE_LOWPASS, 1, 10, 1},
        {"echo delay 500 to 1 ms", DSP_TYPE_ECHO, 0, 500, 1},
        {"echo decay 0 to 1", DSP_TYPE_ECHO, 1, 0, 1},
        {"distortion level 0 to 0.99", DSP_TYPE_DISTORTION, 0, 0, 0.99f},
        {"chorus delay 100 to 0 ms", DSP_TYPE_CHORUS, 4, 100, 0},
        {"chorus depth 0 to 1", DSP_TYPE_CHORUS, 6, 0, 1},
        {"reverb decay time 0.1 to 20 s", DSP_TYPE_SFXREVERB, 3, 0.1f, 20},
        {"reverb room -10000 to 0 mB", DSP_TYPE_SFXREVERB, 1, -10000, 0},
    };
    for (const Case& c : cases)
        for (size_t gap : {size_t(24), size_t(256), size_t(1000), size_t(24000)})
        {
            SCOPED_TRACE(std::string(c.name) + ", plays " + std::to_string(gap) + " frames apart");
            const auto peakOf = [&](float from, float to)
            {
                auto effect = CreateBuiltinEffect(c.type);
                effect->SetParameter(c.index, from);
                return PeakOfTheSecondPlay(*effect, c.index, to, gap);
            };
            const float changed = peakOf(c.from, c.to);
            const float kept = peakOf(c.from, c.from), fresh = peakOf(c.to, c.to);
            auto single = CreateBuiltinEffect(c.type);
            single->SetParameter(c.index, c.to);
            const float alone = PeakOfTheSecondPlay(*single, c.index, c.to, 0);
            EXPECT_TRUE(std::isfinite(changed));
            EXPECT_LE(changed, 1.02f * std::max({0.9f, kept, fresh, alone}))
                << "kept " << kept << ", fresh " << fresh << ", alone " << alone;
            if (c.type == DSP_TYPE_HIGHPASS && c.index == 0)
            {
                EXPECT_LE(changed, 0.9f + 1e-3f);
            }
        }
}

// At the lowest cutoff the integrators' small steps still add up: a low-pass
// passes a constant whole and a high-pass removes it, after two seconds.
TEST(BuiltinEffects, AtTheLowestCutoffTheLowPassPassesAConstantWholeAndTheHighPassNone)
{
    for (bool high : {false, true})
        for (float q : {1.0f, 10.0f})
        {
            auto effect = CreateBuiltinEffect(high ? DSP_TYPE_HIGHPASS : DSP_TYPE_LOWPASS);
            effect->SetParameter(0, 10.0f);
            effect->SetParameter(1, q);
            const std::vector<float> y = Render(*effect, std::vector<float>(96000, 0.5f));
            EXPECT_NEAR(y.back(), high ? 0.0f : 0.5f, 1e-3f) << high << " " << q;
        }
}

// A 1000 Hz tone of 0.9 that runs on while a script retunes a section: the
// output after the change stays within 3% of the tone's steady amplitude
// through the old or the new section, or of what the new section makes of
// the tone started at the change, and ends at the new one's. The direct form
// peaked at many times the tone.
TEST(BuiltinEffects, ASectionRetunedWhileAToneRunsStaysWithinItsSteadyAmplitudes)
{
    struct Case
    {
        bool high;
        float fromCutoff, fromQ, toCutoff, toQ;
    };
    const Case cases[] = {
        {true, 5000, 1, 10, 1},    {true, 22000, 1, 10, 1},  {true, 10, 1, 22000, 1},  {true, 5000, 1, 5000, 10},
        {true, 1200, 1, 900, 1},   {false, 22000, 1, 10, 1}, {false, 10, 1, 22000, 1}, {false, 1000, 10, 1000, 1},
        {false, 5000, 1, 3000, 1}, {false, 900, 1, 1200, 1},
    };
    const auto gain = [](bool high, double cutoff, double q)
    {
        const double w0 = 2 * kPi * std::min(cutoff, 0.49 * 48000.0) / 48000.0, c = std::cos(w0),
                     a = std::sin(w0) / (2 * q);
        const double b0 = high ? (1 + c) / 2 : (1 - c) / 2, b1 = high ? -(1 + c) : 1 - c;
        const std::complex<double> z = std::polar(1.0, -2 * kPi * 1000.0 / 48000.0);
        return std::abs((b0 + b1 * z + b0 * z * z) / ((1 + a) - 2 * c * z + (1 - a) * z * z));
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.high ? "high-pass " : "low-pass ") + std::to_string(c.fromCutoff) + " Hz Q " +
                     std::to_string(c.fromQ) + " to " + std::to_string(c.toCutoff) + " Hz Q " + std::to_string(c.toQ));
        auto effect = CreateBuiltinEffect(c.high ? DSP_TYPE_HIGHPASS : DSP_TYPE_LOWPASS);
        effect->SetParameter(0, c.fromCutoff);
        effect->SetParameter(1, c.fromQ);
        std::vector<float> x(48000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(0.9 * std::sin(2 * kPi * 1000.0 * double(i) / 48000.0));
        std::vector<float> y(x.size());
        const size_t change = 24000 + 100; // mid-period, mid-block
        for (size_t at = 0; at < x.size(); at += 256)
        {
            if (at <= change && change < at + 256)
            {
                effect->SetParameter(0, c.toCutoff);
                effect->SetParameter(1, c.toQ);
            }
            effect->Process(x.data() + at, y.data() + at, unsigned(std::min<size_t>(256, x.size() - at)), 1, 48000);
        }
        const double from = 0.9 * gain(c.high, c.fromCutoff, c.fromQ), to = 0.9 * gain(c.high, c.toCutoff, c.toQ);
        float after = 0.0f, last = 0.0f;
        for (size_t i = change; i < y.size(); ++i)
            after = std::max(after, std::fabs(y[i]));
        for (size_t i = y.size() - 4800; i < y.size(); ++i)
            last = std::max(last, std::fabs(y[i]));
        auto started = CreateBuiltinEffect(c.high ? DSP_TYPE_HIGHPASS : DSP_TYPE_LOWPASS);
        started->SetParameter(0, c.toCutoff);
        started->SetParameter(1, c.toQ);
        float switchOn = 0.0f;
        for (float v : Render(*started, std::vector<float>(x.begin() + long(change), x.end())))
            switchOn = std::max(switchOn, std::fabs(v));
        EXPECT_LE(after, 1.03 * std::max({from, to, double(switchOn)}) + 1e-3)
            << "steady " << from << " before, " << to << " after, " << switchOn << " started at the change";
        EXPECT_NEAR(last, to, 0.01 * to + 1e-4);
    }
}
