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
