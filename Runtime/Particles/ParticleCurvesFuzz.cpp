// Feeds arbitrary bytes to the readers of the particle value types and
// module nodes: the first byte picks the reader (0 native, 1 byte-swapping,
// 2 tolerant over the node's own type tree), the second the node (the curve,
// the gradient, or one of the modules), the rest is the node. What was read
// is then used as a particle system uses it: evaluated, its ranges and
// integrals taken, its module step run over a few particles, and written
// back.
#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/ColorModule.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ForceModule.h"
#include "Runtime/Particles/InheritVelocityModule.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/RotationModule.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <cstdint>
#include <limits>

namespace
{
using namespace TransferTesting;

// Whether the last input was read without running out of bounds or being found corrupt. It is
// written by ReadAndUse and read by the harness through QueltFuzzLastInputOpened.
bool g_LastOpened = false;

void Use(MinMaxCurve& c)
{
    // Besides the normal range 0 to 1, the times include values on both sides of it and a NaN, for
    // which every ordered comparison is false, so that a clamp or a key search may let it through.
    for (float t : {0.0f, 0.3f, 1.0f, -2.0f, 7.0f, std::numeric_limits<float>::quiet_NaN()})
        for (float r : {0.0f, 0.5f, 1.0f})
            (void)c.Evaluate(t, r);
    (void)c.FindMinMax();
    (void)c.FindMinMaxIntegrated();
    (void)c.FindMinMaxDoubleIntegrated();
    (void)c.IsValidCurves();
    PolynomialCurve a, b;
    c.BuildCurves(a, b);
    a.DoubleIntegrate();
    (void)a.EvaluateDoubleIntegrated(0.5f);
}

void Use(MinMaxGradient& g)
{
    OptimizedGradient a, b;
    g.BuildOptimized(a, b);
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        (void)g.Evaluate(t, 128);
        (void)EvaluateOptimizedGradient(a, t);
    }
}

// Eight particles with varied values for a module step. The modules' Use functions build their own
// scene, so what one input writes does not reach the next.
struct Scene
{
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays particles;
    ColorRGBA32 colours[8];

    Scene()
    {
        // The optional columns have to exist before the loop, which writes their rows by index.
        particles.EnableAngularVelocity();
        particles.Enable3DRotation();
        particles.EnableEmitterVelocity();
        particles.Resize(8);
        for (size_t i = 0; i < 8; ++i)
        {
            particles.position[i] = Vector3f(float(i), 0.0f, 0.0f);
            // Speeds run from 1 to about 7.07, the length of (1, 7, 0), which gives the modules
            // driven by speed a spread of inputs.
            particles.velocity[i] = Vector3f(1.0f, float(i), 0.0f);
            particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.emitterVelocity[i] = Vector3f(0.0f, 1.0f, 0.0f);
            particles.rotationX[i] = particles.rotationY[i] = particles.rotationZ[i] = 0.0f;
            particles.angularVelocityX[i] = particles.angularVelocityY[i] = particles.angularVelocityZ[i] = 0.0f;
            particles.size[i] = 1.0f;
            particles.color[i] = colours[i] = ColorRGBA32(0xFFFFFFFFu);
            particles.seed[i] = uint32_t(i * 7919u);
            // Ages run from 0 to 7 * 14 = 98 percent, all still alive, with a start lifetime of 1
            // / 0.5 = 2 seconds.
            particles.agePercent[i] = float(i) * 14.0f;
            particles.invStartLifetime[i] = 0.5f;
        }
        settings.moveWithTransform = false;
    }
};

void Use(EmissionModule& m)
{
    // The timing state and the random generator outlive the loop, so what one of the four steps
    // carries over feeds the next.
    ParticleEmissionTiming carry;
    Rand rand;
    for (int i = 0; i < 4; ++i)
        (void)m.CalculateEmission(carry, rand, Vector3f(1, 0, 0), 4.9f, 0.05f, 0.15f, 5.0f);
}
void Use(InitialModule& m)
{
    Scene s;
    Matrix4x4f identity;
    identity.SetIdentity();
    m.Start(s.settings, s.state, s.particles, identity, 4, 1.0f);
    m.StartProcedural(s.settings, s.state, s.particles, ParticleEmissionBatch{0.5f, 0.1f, 0.0f, 0.1f, 6, 3});
    m.Update(s.settings, s.state, s.particles, 0, s.particles.array_size(), 0.02f, true);
}
void Use(ForceModule& m)
{
    Scene s;
    m.Update(s.settings, s.state, s.particles, 0, 8, 0.02f);
    m.UpdateProcedural(s.settings, s.state, s.particles);
    MinMaxAABB box;
    Matrix4x4f identity;
    identity.SetIdentity();
    m.GetBounds(box, identity, 1.0f);
}
void Use(ClampVelocityModule& m)
{
    Scene s;
    m.Update(s.settings, s.state, s.particles, 0, 8, 0.02f);
}
void Use(InheritVelocityModule& m)
{
    Scene s;
    m.Update(s.settings, s.state, s.particles, 0, 8);
    m.ApplyAtBirth(s.settings, s.particles, 0, 8, 0.5f, Vector3f(1, 1, 1));
}
void Use(ExternalForcesModule& m)
{
    Scene s;
    // A fresh scene has no zone added to it; this one gives the module something to act on.
    s.state.windZones.push_back(ParticleWindZoneRecord{{0, 0, 0}, {0, 0, 1}, 1, 10.0f, 1.0f});
    m.Update(s.settings, s.state, s.particles, 0, 8, 0.02f);
}
void Use(ColorModule& m)
{
    Scene s;
    m.Apply(s.particles, s.colours, 0, 8);
}
void Use(ColorBySpeedModule& m)
{
    Scene s;
    m.Apply(s.particles, s.colours, 0, 8);
}
void Use(RotationModule& m)
{
    Scene s;
    m.Update(s.settings, s.state, s.particles, 0.5f, 0, 8);
    m.UpdateProcedural(s.state, s.particles, 0.5f);
}
void Use(RotationBySpeedModule& m)
{
    Scene s;
    m.Update(s.settings, s.state, s.particles, 0.5f, 0, 8);
}

// Reads the bytes as a T with the chosen reader, then uses and writes back the value whether or
// not the read succeeded, so a partly read value must be usable too.
template <class T> void ReadAndUse(int reader, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(data, data + size);
    T value;
    ReadOutcome outcome;
    if (reader == 0)
        outcome = ReadField<false>(bytes, value);
    else if (reader == 1)
        outcome = ReadField<true>(bytes, value);
    else
    {
        // The type tree comes from a default-constructed T, so the tolerant reader walks the
        // type's own layout while the bytes stay arbitrary.
        T model;
        TypeTree tree;
        BuildFieldTree(tree, model);
        outcome = SafeReadField(tree, bytes, value);
    }
    g_LastOpened = !outcome.outOfBounds && !outcome.corrupted;
    Use(value);
    (void)WriteField<false>(value);
}
} // namespace

extern "C" int QueltFuzzLastInputOpened()
{
    return g_LastOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Cleared before the length check; otherwise an input too short to name a reader and a node
    // would report the previous input's result.
    g_LastOpened = false;
    if (size < 2)
        return 0;
    // The remainder makes any byte valid: 5 picks reader 2, and a second byte of 23 picks case 11,
    // the default.
    const int reader = data[0] % 3;
    const uint8_t* body = data + 2;
    const size_t n = size - 2;
    switch (data[1] % 12)
    {
    case 0:
        ReadAndUse<MinMaxCurve>(reader, body, n);
        break;
    case 1:
        ReadAndUse<MinMaxGradient>(reader, body, n);
        break;
    case 2:
        ReadAndUse<EmissionModule>(reader, body, n);
        break;
    case 3:
        ReadAndUse<InitialModule>(reader, body, n);
        break;
    case 4:
        ReadAndUse<ForceModule>(reader, body, n);
        break;
    case 5:
        ReadAndUse<ClampVelocityModule>(reader, body, n);
        break;
    case 6:
        ReadAndUse<InheritVelocityModule>(reader, body, n);
        break;
    case 7:
        ReadAndUse<ExternalForcesModule>(reader, body, n);
        break;
    case 8:
        ReadAndUse<ColorModule>(reader, body, n);
        break;
    case 9:
        ReadAndUse<ColorBySpeedModule>(reader, body, n);
        break;
    case 10:
        ReadAndUse<RotationModule>(reader, body, n);
        break;
    // Reached by remainder 11 alone. A further node needs its own case and a larger divisor in the
    // switch.
    default:
        ReadAndUse<RotationBySpeedModule>(reader, body, n);
        break;
    }
    return 0;
}
