/*
 * Limits particle speed, either by the length of the velocity or separately on each axis, and lets
 * dampen decide how much of the excess goes in one step. Update works on the sum of a particle's
 * own and animated velocity, then takes the animated part off again, so that the stored velocity
 * plus the animated one gives the limited total. Length limiting runs four particles at a time
 * where SSE is present and finishes with a scalar loop. CheckConsistency brings the settings into
 * range and refreshes the curve flags that Update reads.
 */
#include "Runtime/Particles/ClampVelocityModule.h"

#include "Runtime/Particles/ParticleRandom.h"

#include <algorithm>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
#if defined(__SSE__)
// Four Vector3f (x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3) as x, y and z lanes.
struct Lanes3
{
    __m128 x, y, z;
};

// Reads twelve floats in a row, so Vector3f must be three packed floats and four vectors must be
// readable at v. The loads need no alignment.
Lanes3 LoadLanes(const Vector3f* v)
{
    const float* f = &v->x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 bc21 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));
    const __m128 bc32 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));
    const __m128 cc03 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
    const __m128 x = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 3, 0)), bc21, _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), bc32, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), cc03, _MM_SHUFFLE(2, 0, 2, 0));
    return Lanes3{x, y, z};
}

// The inverse of LoadLanes: the three stores write x0 y0 z0 x1, y1 z1 x2 y2 and z2 x3 y3 z3.
void StoreLanes(Vector3f* v, const Lanes3& l)
{
    float* f = &v->x;
    const __m128 a = _mm_shuffle_ps(_mm_shuffle_ps(l.x, l.y, _MM_SHUFFLE(1, 0, 1, 0)),
                                    _mm_shuffle_ps(l.z, l.x, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(_mm_shuffle_ps(l.y, l.z, _MM_SHUFFLE(1, 1, 1, 1)),
                                    _mm_shuffle_ps(l.x, l.y, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 c = _mm_shuffle_ps(_mm_shuffle_ps(l.z, l.x, _MM_SHUFFLE(3, 3, 2, 2)),
                                    _mm_shuffle_ps(l.y, l.z, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_ps(f, a);
    _mm_storeu_ps(f + 4, b);
    _mm_storeu_ps(f + 8, c);
}

// ClampVelocityModule::Limit in four lanes, operation for operation, so
// that each lane's result has the same bits as the scalar one.
__m128 LimitLanes(__m128 m, __m128 c, float k)
{
    // Only the sign bit is set in this constant: andnot clears it to get the absolute value, and
    // the last xor puts it back for negative lanes.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(sign, m);
    // With m = -10, c = 4 and k = 0.25 this is 7.5 + 1 = 8.5, and the result is -8.5. Rearranging
    // the sum could round differently from the scalar path.
    const __m128 reduced = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - k), a), _mm_mul_ps(_mm_set1_ps(k), c));
    const __m128 over = _mm_cmplt_ps(c, a);
    const __m128 limited = _mm_or_ps(_mm_and_ps(over, reduced), _mm_andnot_ps(over, a));
    return _mm_xor_ps(limited, _mm_and_ps(_mm_cmplt_ps(m, _mm_setzero_ps()), sign));
}
#endif
} // namespace

void ClampVelocityModule::CheckConsistency()
{
    // Written so that NaN fails the comparison and becomes 0: 1.7 gives 1, -0.2 gives 0. The curve
    // scalars below are treated the same way, without an upper bound.
    dampen = dampen > 0.0f ? std::min(dampen, 1.0f) : 0.0f;
    for (MinMaxCurve* c : {&magnitude, &x, &y, &z})
    {
        c->scalar = c->scalar > 0.0f ? c->scalar : 0.0f;
        // Update chooses between the polynomial pair and EvaluateSlow by this stored flag, so it
        // has to be rebuilt after a curve changes.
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
        // limitOf maps a particle index to its speed limit. Passing it as a template argument
        // gives each kind of curve its own loop, with no choice of mode per particle.
        auto limitAll = [&](auto limitOf)
        {
            size_t q = first;
#if defined(__SSE__)
            // The scalar loop spends its time in the square root and the
            // divisions' latency; four particles at once hide it.
            for (; q + 4 <= end; q += 4)
            {
                const Lanes3 v = LoadLanes(velocity + q), a = LoadLanes(animated + q);
                const __m128 tx = _mm_add_ps(v.x, a.x), ty = _mm_add_ps(v.y, a.y), tz = _mm_add_ps(v.z, a.z);
                const __m128 m =
                    _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, tx), _mm_mul_ps(ty, ty)), _mm_mul_ps(tz, tz)));
                // A lane at rest divides by zero or nearly so; the mask turns its quotient, even
                // NaN, into 0.
                const __m128 moving = _mm_cmpgt_ps(m, _mm_set1_ps(1e-5f));
                const __m128 limited =
                    LimitLanes(m, _mm_setr_ps(limitOf(q), limitOf(q + 1), limitOf(q + 2), limitOf(q + 3)), k);
                auto axis = [&](__m128 t, __m128 animatedAxis)
                { return _mm_sub_ps(_mm_mul_ps(_mm_and_ps(moving, _mm_div_ps(t, m)), limited), animatedAxis); };
                StoreLanes(velocity + q, Lanes3{axis(tx, a.x), axis(ty, a.y), axis(tz, a.z)});
            }
#endif
            for (; q < end; ++q)
            {
                const Vector3f total = velocity[q] + animated[q];
                const float m = Magnitude(total);
                // At or below 1e-5 the direction is zero, so the total becomes zero and the
                // velocity becomes minus the animated part.
                const Vector3f direction = m > 1e-5f ? total / m : Vector3f(0.0f, 0.0f, 0.0f);
                const float limited = Limit(m, limitOf(q), k);
                // Own velocity 6 and animated 4 along x give m = 10; with limit 4 and k = 0.25,
                // limited is 8.5 and 4.5 is stored.
                velocity[q] = direction * limited - animated[q];
            }
        };
        // Depends only on the seed and a fixed constant, so a particle keeps its place between the
        // two curves from step to step.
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
                    // With min 2, max 6 and rq 0.25 the limit is 1.5 + 1.5 = 3.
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
        // One random number per axis, so the three limits vary independently between their curves.
        float r[3];
        GetParticleRandomFloat3(particles.seed[q], kParticleRandomClampVelocity, r);
        const float t = particles.agePercent[q] * 0.01f;
        // Limit keeps the sign, so one curve bounds both directions: with limit 4 and k = 1, -10
        // becomes -4.
        total.x = Limit(total.x, x.Evaluate(t, r[0]), k);
        total.y = Limit(total.y, y.Evaluate(t, r[1]), k);
        total.z = Limit(total.z, z.Evaluate(t, r[2]), k);
        if (c.converted)
            total = c.back.MultiplyVector3(total);
        // The animated velocity is in simulation space, so it is subtracted only after the total
        // has been converted back.
        particles.velocity[q] = total - particles.animatedVelocity[q];
    }
}
