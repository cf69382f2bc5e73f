#include "Runtime/Particles/ClampVelocityModule.h"

#include "Runtime/Particles/ParticleRandom.h"

#include <algorithm>

void ClampVelocityModule::CheckConsistency()
{
    dampen = dampen > 0.0f ? std::min(dampen, 1.0f) : 0.0f;
    for (MinMaxCurve* c : {&magnitude, &x, &y, &z})
    {
        c->scalar = c->scalar > 0.0f ? c->scalar : 0.0f;
        c->isOptimized = c->BuildOptimized();
    }
}

void ClampVelocityModule::Update(const ParticleMainSettings& settings, const ParticleSystemState& state,
                                 ParticleArrays& particles, size_t first, size_t end, float dt) const
{
    const float k = DampenFactor(dampen, dt);
    if (!separateAxis)
    {
        Vector3f* velocity = particles.velocity.data();
        const Vector3f* animated = particles.animatedVelocity.data();
        const uint32_t* seed = particles.seed.data();
        const float* age = particles.agePercent.data();
        auto limitAll = [&](auto limitOf)
        {
            for (size_t q = first; q < end; ++q)
            {
                const Vector3f total = velocity[q] + animated[q];
                const float m = Magnitude(total);
                const Vector3f direction = m > 1e-5f ? total / m : Vector3f(0.0f, 0.0f, 0.0f);
                const float limited = Limit(m, limitOf(q), k);
                velocity[q] = direction * limited - animated[q];
            }
        };
        auto r = [seed](size_t q) { return GetParticleRandomFloat(seed[q], kParticleRandomClampVelocity); };
        auto t = [age](size_t q) { return age[q] * 0.01f; };
        const MinMaxCurve& c = magnitude;
        // Local copies: the velocity stores could alias the module's floats.
        const MinMaxCurve::OptimizedPair fast = c.polyCurves;
        const float scalar = c.scalar;
        if (c.minMaxState == kMMCScalar)
            limitAll([scalar](size_t) { return scalar; });
        else if (c.isOptimized && c.UsesMinCurve())
            limitAll(
                [&](size_t q)
                {
                    const float rq = r(q), tq = t(q);
                    return (1.0f - rq) * fast.min.Evaluate(tq) + rq * fast.max.Evaluate(tq);
                });
        else if (c.isOptimized)
            limitAll([&](size_t q) { return fast.max.Evaluate(t(q)); });
        else
            limitAll([&](size_t q) { return c.EvaluateSlow(t(q), r(q)); });
        return;
    }

    // a: the system simulates in world space; converts into the limits'
    // space and back.
    const ConversionMatrices c =
        SelectConversionMatrices(!settings.moveWithTransform, inWorldSpace, state.worldToLocal, state.localToWorld);
    for (size_t q = first; q < end; ++q)
    {
        Vector3f total = particles.velocity[q] + particles.animatedVelocity[q];
        if (c.converted)
            total = c.there.MultiplyVector3(total);
        float r[3];
        GetParticleRandomFloat3(particles.seed[q], kParticleRandomClampVelocity, r);
        const float t = particles.agePercent[q] * 0.01f;
        total.x = Limit(total.x, x.Evaluate(t, r[0]), k);
        total.y = Limit(total.y, y.Evaluate(t, r[1]), k);
        total.z = Limit(total.z, z.Evaluate(t, r[2]), k);
        if (c.converted)
            total = c.back.MultiplyVector3(total);
        particles.velocity[q] = total - particles.animatedVelocity[q];
    }
}
