/*
 * Adds the emitter's motion and the scene's wind to particles. Inherited velocity goes in once at
 * birth when its weight is constant, or in Update when the weight follows age or the emitter's
 * current velocity is used. Wind runs in stages: PrepareWindZones sizes the record array,
 * FillWindZones copies each zone into a plain record, Update applies the records, and
 * ReleaseWindZones frees them.
 */
#include "Runtime/Particles/InheritVelocityModule.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Lighting/SceneComponentTime.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
// Picks the cheapest evaluation the curve allows. Only states with a min side need r on the fast
// path; a curve without a fast form goes to EvaluateSlow.
float CurveShare(const MinMaxCurve& c, float t, float r)
{
    if (c.minMaxState == kMMCScalar)
        return c.scalar;
    if (c.isOptimized && c.UsesMinCurve())
        return c.EvaluateOptimized(t, r);
    if (c.isOptimized)
        return c.EvaluateMaxOptimized(t);
    return c.EvaluateSlow(t, r);
}
} // namespace

// Handles the constant weights of mode kModeInitial, and Update returns early for exactly those.
// The two conditions must stay opposite, or a particle would get its share twice or not at all.
void InheritVelocityModule::ApplyAtBirth(const ParticleMainSettings& settings, ParticleArrays& particles, size_t first,
                                         size_t end, float T, const Vector3f& emitterVelocity) const
{
    if (settings.moveWithTransform || !m_Enabled || m_Mode != kModeInitial)
        return;
    if (m_Curve.minMaxState != kMMCScalar && m_Curve.minMaxState != kMMCTwoConstants)
        return;
    for (size_t q = first; q < end; ++q)
    {
        // Update draws from the same seed and stream, so a particle's pick is the same in both
        // methods.
        const float k = m_Curve.Evaluate(T, GetParticleRandomFloat(particles.seed[q], kParticleRandomInheritVelocity));
        particles.velocity[q] += emitterVelocity * k;
    }
}

void InheritVelocityModule::Update(const ParticleMainSettings& settings, const ParticleSystemState& state,
                                   ParticleArrays& particles, size_t first, size_t end) const
{
    if (settings.moveWithTransform)
        return;
    if (m_Mode == kModeInitial && (m_Curve.minMaxState == kMMCScalar || m_Curve.minMaxState == kMMCTwoConstants))
        return;
    // Another mode from data, or a storage without the birth velocities,
    // has nothing to read: the column exists only for mode 0.
    if (m_Mode != kModeCurrent && (m_Mode != kModeInitial || !particles.usesEmitterVelocity))
        return;
    for (size_t q = first; q < end; ++q)
    {
        // The emitterVelocity column is read only in mode kModeInitial, which the check above
        // allows only when the column exists.
        const Vector3f source = m_Mode == kModeCurrent ? state.emitterVelocity : particles.emitterVelocity[q];
        const float r = GetParticleRandomFloat(particles.seed[q], kParticleRandomInheritVelocity);
        const float k = CurveShare(m_Curve, particles.agePercent[q] * 0.01f, r);
        particles.animatedVelocity[q] += source * k;
    }
}

// Three sines of different speed make an uneven pulse around windMain. Their sum lies within -3 to
// 3, so windMain 2 with pulseMagnitude 0.5 stays between about 1 and 3. At time 0 the result is
// windMain.
float WindZoneStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time)
{
    const float w = time * kPI * pulseFrequency;
    return ((std::sin(0.375f * w) + std::sin(w) + std::sin(0.05f * w)) * 0.333f * pulseMagnitude + 1.0f) * windMain;
}

ParticleWindZoneRecord ExternalForcesModule::MakeWindZoneRecord(const WindZone& zone, float time)
{
    ParticleWindZoneRecord record;
    // Without a game object or Transform the zone counts as sitting at the origin and facing along
    // z.
    const Transform* transform = zone.GetGameObjectPtr() != nullptr ? zone.QueryComponent<Transform>() : nullptr;
    if (transform != nullptr)
    {
        const Matrix4x4f m = transform->GetLocalToWorldMatrix();
        record.position = m.GetPosition();
        record.direction = m.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    }
    else
    {
        record.position = Vector3f(0.0f, 0.0f, 0.0f);
        record.direction = Vector3f(0.0f, 0.0f, 1.0f);
    }
    record.mode = zone.GetMode();
    record.radius = zone.GetRadius();
    record.strength =
        WindZoneStrength(zone.GetWindMain(), zone.GetWindPulseMagnitude(), zone.GetWindPulseFrequency(), time);
    return record;
}

// Only reserves room. The records hold no values until FillWindZones has run, so Update must not
// read them before that.
void ExternalForcesModule::PrepareWindZones(ParticleSystemState& state, WindManager& manager)
{
    size_t count = 0;
    for (auto it = manager.GetZones().begin(); it != manager.GetZones().end(); ++it)
        ++count;
    state.windZones.resize_uninitialized(count);
}

void ExternalForcesModule::FillWindZones(ParticleSystemState& state, WindManager& manager, float time)
{
    size_t i = 0;
    // Stops at the reserved size: zones beyond the prepared count are left out instead of written
    // past the end.
    for (auto it = manager.GetZones().begin(); it != manager.GetZones().end() && i < state.windZones.size(); ++it)
        state.windZones[i++] = MakeWindZoneRecord(*(*it).GetData(), time);
    // Drops unfilled records when there are fewer zones than prepared: 3 reserved and 2 found
    // leaves 2.
    state.windZones.resize_uninitialized(i);
}

void ExternalForcesModule::FillWindZones(ParticleSystemState& state, WindManager& manager)
{
    FillWindZones(state, manager, float(GetSceneComponentTimeSinceLevelLoad()));
}

void ExternalForcesModule::ReleaseWindZones(ParticleSystemState& state)
{
    state.windZones.clear_dealloc();
}

void ExternalForcesModule::Update(const ParticleMainSettings& settings, const ParticleSystemState& state,
                                  ParticleArrays& particles, size_t first, size_t end, float dt) const
{
    // Takes zone data from world space to the space the particles are simulated in.
    Matrix4x4f m;
    if (settings.moveWithTransform)
        m = state.worldToLocal;
    else
        m.SetIdentity();
    const Vector3f boxCenter = (state.minBounds + state.maxBounds) * 0.5f;
    const Vector3f boxExtent = (state.maxBounds - state.minBounds) * 0.5f;
    for (const ParticleWindZoneRecord& zone : state.windZones)
    {
        const Vector3f P = m.MultiplyPoint3(zone.position);
        const float S = zone.strength * multiplier;
        if (zone.mode == 1)
        {
            // Squared distance from P to the box.
            float d2 = 0.0f;
            for (int a = 0; a < 3; ++a)
            {
                // Positive only where P lies outside the box on this axis. With extent 1 around
                // the origin, P = (4, 0.5, 0) gives 3 on x and nothing on y or z, so d2 is 9.
                const float excess = std::fabs(P[a] - boxCenter[a]) - boxExtent[a];
                if (excess > 0.0f)
                    d2 += excess * excess;
            }
            // Skips the zone when it can't reach the box. A radius of 0 also ends here, so the
            // division by radius below never sees it, and the negated form skips NaN too.
            if (!(d2 < zone.radius * zone.radius))
                continue;
            for (size_t q = first; q < end; ++q)
            {
                // Points from the particle to the zone, so a positive S pulls inwards and a
                // negative one pushes away.
                const Vector3f v = P - particles.position[q];
                const float length = Magnitude(v);
                // Too close to the centre there is no usable direction, and the zero vector avoids
                // dividing by almost nothing.
                const Vector3f direction = length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
                // The clamp makes the falloff 0 at the radius and beyond, so particles out of
                // reach gain nothing even if the box passed. At half the radius the factor is 1 -
                // 0.25 = 0.75.
                const float f = std::clamp(length / zone.radius, 0.0f, 1.0f);
                particles.velocity[q] += direction * S * (1.0f - f * f) * dt;
            }
        }
        else if (zone.mode == 0)
        {
            // Position plays no part in this mode, so one velocity change serves the whole range.
            // Zones of other modes have no effect.
            const Vector3f dv = m.MultiplyVector3(zone.direction) * S * dt;
            for (size_t q = first; q < end; ++q)
                particles.velocity[q] += dv;
        }
    }
}
