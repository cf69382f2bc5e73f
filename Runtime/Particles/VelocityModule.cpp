/*
 * Evaluates three axis curves at a particle's age and accumulates the result in the particle
 * arrays. Update covers a range and picks one of four evaluation paths by the curves' modes; the
 * procedural pass covers the whole array and also moves positions, and the bounds method gives the
 * extent of that movement. Both passes draw their random numbers from the particle's seed in the
 * same way, so they agree on its blend. Results are added, so old animated velocities must be
 * cleared beforehand.
 */
#include "Runtime/Particles/VelocityModule.h"

#include "Runtime/Particles/ForceModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"

namespace
{
bool IsRandom(const MinMaxCurve& c)
{
    return c.minMaxState == kMMCTwoCurves || c.minMaxState == kMMCTwoConstants;
}

// The curve's value with the general evaluation (mode 3 by its first keys).
float General(const MinMaxCurve& c, float t, float r)
{
    return c.Evaluate(t, r);
}

// valueOf gets the particle's index in the whole array, not its offset from first, because callers
// index age and seed with it.
template <class ValueOf>
void AddVelocities(ParticleArrays& particles, size_t first, size_t end, const std::pair<Matrix4x4f, bool>& conversion,
                   ValueOf valueOf)
{
    Vector3f* v = particles.animatedVelocity.data();
    if (conversion.second)
    {
        const Matrix4x4f m = conversion.first;
        for (size_t q = first; q < end; ++q)
            v[q] += m.MultiplyVector3(valueOf(q));
        return;
    }
    for (size_t q = first; q < end; ++q)
        v[q] += valueOf(q);
}

// One axis integrated once, fast form or multi-segment form.
struct IntegratedVelocityAxis
{
    bool optimized = false;
    OptimizedPolynomialCurve fastMin, fastMax;
    PolynomialCurve polyMin, polyMax;

    void Build(const MinMaxCurve& curve, bool useFast)
    {
        optimized = useFast;
        if (useFast)
        {
            // Integrate works in place, so it runs on copies and the module's own curves stay as
            // they were.
            fastMin = curve.polyCurves.min;
            fastMax = curve.polyCurves.max;
            fastMin.Integrate();
            fastMax.Integrate();
            return;
        }
        curve.BuildCurves(polyMax, polyMin);
        polyMin.Integrate();
        polyMax.Integrate();
    }
    // r is fixed for a particle, so blending the two integrals equals integrating the blend:
    // constants 1 and 3 with r = 0.25 at t = 0.5 give 0.75 * 0.5 + 0.25 * 1.5 = 0.75, which is 1.5
    // * 0.5.
    float Integrated(float t, float r) const
    {
        if (optimized)
            return (1.0f - r) * fastMin.EvaluateIntegrated(t) + r * fastMax.EvaluateIntegrated(t);
        return (1.0f - r) * polyMin.EvaluateIntegrated(t) + r * polyMax.EvaluateIntegrated(t);
    }
};
} // namespace

void VelocityModule::Update(const ParticleMainSettings& settings, const ParticleSystemState& state,
                            ParticleArrays& particles, size_t first, size_t end) const
{
    // The flag is false when the curves and the simulation share a space; velocities are then
    // added unconverted.
    const std::pair<Matrix4x4f, bool> conversion =
        SelectConversionMatrix(!settings.moveWithTransform, inWorldSpace, state.localToWorld, state.worldToLocal);
    const float* age = particles.agePercent.data();
    const uint32_t* seed = particles.seed.data();
    if (x.minMaxState == kMMCScalar && y.minMaxState == kMMCScalar && z.minMaxState == kMMCScalar)
    {
        const Vector3f c(x.scalar, y.scalar, z.scalar);
        AddVelocities(particles, first, end, conversion, [&](size_t) { return c; });
        return;
    }
    // A single axis without the optimized form sends all three through the general evaluation.
    if (!(x.isOptimized && y.isOptimized && z.isOptimized))
    {
        AddVelocities(particles, first, end, conversion,
                      [&](size_t q)
                      {
                          float r[3];
                          GetParticleRandomFloat3(seed[q], kParticleRandomVelocity, r);
                          const float t = age[q] * 0.01f;
                          return Vector3f(General(x, t, r[0]), General(y, t, r[1]), General(z, t, r[2]));
                      });
        return;
    }
    // All optimized: each axis keeps its own randomness whatever the other
    // axes' modes (a random axis beside a plain curve still blends).
    const bool rx = IsRandom(x), ry = IsRandom(y), rz = IsRandom(z);
    // With no random axis the maximum curve alone gives the value, so no random numbers are drawn.
    if (!rx && !ry && !rz)
    {
        AddVelocities(particles, first, end, conversion,
                      [&](size_t q)
                      {
                          const float t = age[q] * 0.01f;
                          return Vector3f(x.EvaluateMaxOptimized(t), y.EvaluateMaxOptimized(t),
                                          z.EvaluateMaxOptimized(t));
                      });
        return;
    }
    AddVelocities(particles, first, end, conversion,
                  [&](size_t q)
                  {
                      float r[3];
                      GetParticleRandomFloat3(seed[q], kParticleRandomVelocity, r);
                      const float t = age[q] * 0.01f;
                      return Vector3f(x.EvaluateOptimized(t, r[0]), y.EvaluateOptimized(t, r[1]),
                                      z.EvaluateOptimized(t, r[2]));
                  });
}

// Adds the whole offset since birth, not one step's, so position must hold the starting place on
// entry; a second call would add the offset again.
void VelocityModule::UpdateProcedural(const ParticleMainSettings& settings, const ParticleSystemState& state,
                                      ParticleArrays& particles) const
{
    const bool useFast = x.isOptimized && y.isOptimized && z.isOptimized;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    IntegratedVelocityAxis axes[3];
    for (int a = 0; a < 3; ++a)
        axes[a].Build(*curves[a], useFast);
    const std::pair<Matrix4x4f, bool> conversion =
        SelectConversionMatrix(!settings.moveWithTransform, inWorldSpace, state.localToWorld, state.worldToLocal);
    for (size_t q = 0; q < particles.array_size(); ++q)
    {
        const float t = particles.agePercent[q] * 0.01f;
        float r[3];
        GetParticleRandomFloat3(particles.seed[q], kParticleRandomVelocity, r);
        Vector3f dp, dv;
        for (int a = 0; a < 3; ++a)
        {
            // The integral runs over normalized age, so dividing by the inverse lifetime scales it
            // to seconds: a constant 6 at t = 0.25 with lifetime 4 gives 1.5 / 0.25 = 6.
            dp[a] = axes[a].Integrated(t, r[a]) / particles.invStartLifetime[q];
            dv[a] = curves[a]->Evaluate(t, r[a]);
        }
        if (conversion.second)
        {
            dp = conversion.first.MultiplyVector3(dp);
            dv = conversion.first.MultiplyVector3(dv);
        }
        particles.position[q] += dp;
        particles.animatedVelocity[q] += dv;
    }
}

// Offsets grow with lifetime, so the longest one, L, scales the extremes of the integrals. The box
// holds displacements from the birth place, in the system's local space.
void VelocityModule::CalculateProceduralBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float L) const
{
    const std::pair<float, float> rx = x.FindMinMaxIntegrated();
    const std::pair<float, float> ry = y.FindMinMaxIntegrated();
    const std::pair<float, float> rz = z.FindMinMaxIntegrated();
    box = MinMaxAABB(Vector3f(rx.first, ry.first, rz.first) * L, Vector3f(rx.second, ry.second, rz.second) * L);
    if (inWorldSpace)
    {
        Matrix4x4f m = worldToLocal;
        // Displacements must turn and scale but not shift: a system standing 10 units from the
        // origin would otherwise move the box by its own position.
        m.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        box = TransformMinMaxAABB(box, m);
    }
}
