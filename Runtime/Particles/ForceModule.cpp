/*
 * Adds a curve-driven acceleration to particles, either step by step or in closed form. Update
 * picks one evaluation path for all three axes and, unless the force is constant, hands a
 * per-particle force function to AddForces, which converts the space and writes velocity.
 * UpdateProcedural integrates the same curves over the particle's age with IntegratedAxis and adds
 * velocity and displacement in one go; GetBounds takes the extremes of that displacement. Outside
 * the randomizePerFrame path, random picks come from the particle's seed, so a particle keeps its
 * pick from step to step.
 */
#include "Runtime/Particles/ForceModule.h"

#include "Runtime/Particles/ParticleRandom.h"

#include <limits>

namespace
{
// Both sides of one axis, integrated once and twice, as fast forms or as
// multi-segment forms.
struct IntegratedAxis
{
    // Tells which pair of arrays Build filled. The other pair is left unset, so both evaluators
    // must test this first.
    bool optimized;
    OptimizedPolynomialCurve fastMin[2], fastMax[2]; // [0] integrated, [1] double integrated
    PolynomialCurve polyMin[2], polyMax[2];

    void Build(const MinMaxCurve& curve, bool useFast)
    {
        optimized = useFast;
        if (useFast)
        {
            // Integration works in place, so the single and the double integral each need their
            // own copy of the source curve.
            fastMin[0] = fastMin[1] = curve.polyCurves.min;
            fastMax[0] = fastMax[1] = curve.polyCurves.max;
            fastMin[0].Integrate();
            fastMax[0].Integrate();
            fastMin[1].DoubleIntegrate();
            fastMax[1].DoubleIntegrate();
            return;
        }
        // BuildCurves takes the max side first. Slot 1 must be copied before slot 0 is integrated,
        // or it would be integrated three times in all.
        curve.BuildCurves(polyMax[0], polyMin[0]);
        polyMax[1] = polyMax[0];
        polyMin[1] = polyMin[0];
        polyMin[0].Integrate();
        polyMax[0].Integrate();
        polyMin[1].DoubleIntegrate();
        polyMax[1].DoubleIntegrate();
    }
    // t is normalized age from 0 to 1 and r the particle's pick: 0 gives the min side, 1 the max
    // side. The result is per unit of normalized age, so the caller still has to scale it by the
    // lifetime.
    float Integrated(float t, float r) const
    {
        if (optimized)
            return (1.0f - r) * fastMin[0].EvaluateIntegrated(t) + r * fastMax[0].EvaluateIntegrated(t);
        return (1.0f - r) * polyMin[0].EvaluateIntegrated(t) + r * polyMax[0].EvaluateIntegrated(t);
    }
    float DoubleIntegrated(float t, float r) const
    {
        if (optimized)
            return (1.0f - r) * fastMin[1].EvaluateDoubleIntegrated(t) + r * fastMax[1].EvaluateDoubleIntegrated(t);
        return (1.0f - r) * polyMin[1].EvaluateDoubleIntegrated(t) + r * polyMax[1].EvaluateDoubleIntegrated(t);
    }
};

// True for the two states whose value lies between a min and a max side; in the others r has no
// effect on the fast path.
bool UsesBlend(const MinMaxCurve& c)
{
    return c.minMaxState == kMMCTwoCurves || c.minMaxState == kMMCTwoConstants;
}
} // namespace

MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m)
{
    // Starts inside out, so the first corner sets both ends on every axis.
    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB out(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i pick the max side of x, y and z: i = 5 is max x, min y, max z.
        const Vector3f corner(i & 1 ? box.m_Max.x : box.m_Min.x, i & 2 ? box.m_Max.y : box.m_Min.y,
                              i & 4 ? box.m_Max.z : box.m_Min.z);
        out.Encapsulate(m.MultiplyPoint3(corner));
    }
    return out;
}

namespace
{
// velocity[first..end-1] += force(q) * dt, with the force converted when the
// spaces differ; the conversion is chosen once, outside the loop.
template <class ForceOf>
void AddForces(ParticleArrays& particles, size_t first, size_t end, float dt,
               const std::pair<Matrix4x4f, bool>& conversion, ForceOf forceOf)
{
    Vector3f* velocity = particles.velocity.data();
    // Forces are directions: a system that is neither rotated nor scaled
    // needs no conversion, whatever its position.
    const Matrix4x4f& c = conversion.first;
    // An exact comparison is enough: a matrix off by rounding just takes the converting loop,
    // which gives the right result at a higher cost.
    const bool rotatedOrScaled = c.Get(0, 0) != 1.0f || c.Get(1, 0) != 0.0f || c.Get(2, 0) != 0.0f ||
                                 c.Get(0, 1) != 0.0f || c.Get(1, 1) != 1.0f || c.Get(2, 1) != 0.0f ||
                                 c.Get(0, 2) != 0.0f || c.Get(1, 2) != 0.0f || c.Get(2, 2) != 1.0f;
    if (conversion.second && rotatedOrScaled)
    {
        const Matrix4x4f m = conversion.first;
        for (size_t q = first; q < end; ++q)
            velocity[q] += m.MultiplyVector3(forceOf(q)) * dt;
        return;
    }
    for (size_t q = first; q < end; ++q)
        velocity[q] += forceOf(q) * dt;
}
} // namespace

void ForceModule::Update(const ParticleMainSettings& settings, const ParticleSystemState& state,
                         ParticleArrays& particles, size_t first, size_t end, float dt)
{
    const std::pair<Matrix4x4f, bool> conversion =
        SelectConversionMatrix(!settings.moveWithTransform, inWorldSpace, state.localToWorld, state.worldToLocal);
    const float* age = particles.agePercent.data();
    const uint32_t* seed = particles.seed.data();

    // Tested before the constant case, so the generator moves on by three values per particle even
    // when the picks can't change the force.
    if (randomizePerFrame)
    {
        AddForces(particles, first, end, dt, conversion,
                  [&](size_t q)
                  {
                      // Drawn in separate statements because C++ leaves the evaluation order of
                      // the arguments below open, and the x, y, z order decides which axis gets
                      // which value.
                      const float rx = generator.GetFloat();
                      const float ry = generator.GetFloat();
                      const float rz = generator.GetFloat();
                      const float t = age[q] * 0.01f;
                      return Vector3f(x.Evaluate(t, rx), y.Evaluate(t, ry), z.Evaluate(t, rz));
                  });
        return;
    }

    // The force is the same for every particle, so it is converted and multiplied by dt once.
    if (x.minMaxState == kMMCScalar && y.minMaxState == kMMCScalar && z.minMaxState == kMMCScalar)
    {
        Vector3f force(x.scalar, y.scalar, z.scalar);
        if (conversion.second)
            force = conversion.first.MultiplyVector3(force);
        const Vector3f dv = force * dt;
        Vector3f* velocity = particles.velocity.data();
        for (size_t q = first; q < end; ++q)
            velocity[q] += dv;
        return;
    }
    // One axis without a fast form sends all three through EvaluateSlow, so changing one curve can
    // change how the other two are evaluated.
    if (!x.isOptimized || !y.isOptimized || !z.isOptimized)
    {
        AddForces(particles, first, end, dt, conversion,
                  [&](size_t q)
                  {
                      float r[3];
                      GetParticleRandomFloat3(seed[q], kParticleRandomForce, r);
                      const float t = age[q] * 0.01f;
                      return Vector3f(x.EvaluateSlow(t, r[0]), y.EvaluateSlow(t, r[1]), z.EvaluateSlow(t, r[2]));
                  });
        return;
    }
    // Local copies of the fast forms: the velocity stores can not alias them.
    const MinMaxCurve::OptimizedPair fx = x.polyCurves, fy = y.polyCurves, fz = z.polyCurves;
    // Blending needs all three axes to have two sides. Otherwise the last loop reads the max sides
    // alone: x between -5 and 3 beside single-curve y and z gives 3 for every particle.
    if (UsesBlend(x) && UsesBlend(y) && UsesBlend(z))
    {
        AddForces(particles, first, end, dt, conversion,
                  [&](size_t q)
                  {
                      float r[3];
                      GetParticleRandomFloat3(seed[q], kParticleRandomForce, r);
                      const float t = age[q] * 0.01f;
                      return Vector3f((1.0f - r[0]) * fx.min.Evaluate(t) + r[0] * fx.max.Evaluate(t),
                                      (1.0f - r[1]) * fy.min.Evaluate(t) + r[1] * fy.max.Evaluate(t),
                                      (1.0f - r[2]) * fz.min.Evaluate(t) + r[2] * fz.max.Evaluate(t));
                  });
        return;
    }
    AddForces(particles, first, end, dt, conversion,
              [&](size_t q)
              {
                  const float t = age[q] * 0.01f;
                  return Vector3f(fx.max.Evaluate(t), fy.max.Evaluate(t), fz.max.Evaluate(t));
              });
}

void ForceModule::UpdateProcedural(const ParticleMainSettings& settings, const ParticleSystemState& state,
                                   ParticleArrays& particles) const
{
    // A single choice for all axes, as in Update.
    const bool useFast = x.isOptimized && y.isOptimized && z.isOptimized;
    IntegratedAxis axes[3];
    axes[0].Build(x, useFast);
    axes[1].Build(y, useFast);
    axes[2].Build(z, useFast);
    const std::pair<Matrix4x4f, bool> conversion =
        SelectConversionMatrix(!settings.moveWithTransform, inWorldSpace, state.localToWorld, state.worldToLocal);
    for (size_t q = 0; q < particles.array_size(); ++q)
    {
        // Curves run over normalized age, so one integration brings in a factor L and two bring in
        // L * L. With invStartLifetime 0.5 and age 50%, L is 2 and t is 0.5; a constant 2
        // integrates to 1 and 0.25, giving dv = 2 and dp = 1.
        const float L = 1.0f / particles.invStartLifetime[q];
        const float t = particles.agePercent[q] * 0.01f;
        float r[3];
        GetParticleRandomFloat3(particles.seed[q], kParticleRandomForce, r);
        Vector3f dv, dp;
        for (int a = 0; a < 3; ++a)
        {
            dv[a] = L * axes[a].Integrated(t, r[a]);
            dp[a] = L * L * axes[a].DoubleIntegrated(t, r[a]);
        }
        // Both are differences, not points, so MultiplyVector3 leaves the system's position out.
        if (conversion.second)
        {
            dv = conversion.first.MultiplyVector3(dv);
            dp = conversion.first.MultiplyVector3(dp);
        }
        // Adds to what the arrays hold, so a second call on the same arrays would count the force
        // twice.
        particles.position[q] += dp;
        particles.velocity[q] += dv;
    }
}

void ForceModule::GetBounds(MinMaxAABB& box, const Matrix4x4f& matrix, float t) const
{
    const std::pair<float, float> rx = x.FindMinMaxDoubleIntegrated();
    const std::pair<float, float> ry = y.FindMinMaxDoubleIntegrated();
    const std::pair<float, float> rz = z.FindMinMaxDoubleIntegrated();
    // Displacement grows with the square of the duration. A constant 1 has a double integral from
    // 0 to 0.5, so t = 2 gives 0 to 2.
    const float t2 = t * t;
    box = MinMaxAABB(Vector3f(rx.first, ry.first, rz.first) * t2, Vector3f(rx.second, ry.second, rz.second) * t2);
    if (inWorldSpace)
    {
        Matrix4x4f m = matrix;
        // TransformMinMaxAABB moves corners as points. Without this the matrix's translation would
        // shift a box that holds only displacements.
        m.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        box = TransformMinMaxAABB(box, m);
    }
}
