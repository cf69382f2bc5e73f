/*
 * Collects the sub-emitters that resolve, and emits from birth sub-emitters while their parent
 * particles live. The emitting loop takes its entries from the state's birthSubEmitters, not from
 * SubModule. An entry's index also selects its emit accumulator and goes into the request, so the
 * order of entries must match the accumulators.
 */
#include "Runtime/Particles/SubModule.h"

#include "Runtime/Particles/ParticleSystem.h"

#include <limits>

int SubModule::GetSubEmitters(int kind, ParticleSystem* out[2]) const
{
    out[0] = out[1] = nullptr;
    if (kind < 0 || kind > 2)
        return 0;
    int n = 0;
    // Each kind owns two neighbouring slots, so kind 2 reads slots 4 and 5. If only slot 5
    // resolves, it lands in out[0] and the count is 1.
    for (int i = 0; i < 2; ++i)
        if (ParticleSystem* s = subEmitters[kind * 2 + i])
            out[n++] = s;
    return n;
}

int SubModule::GetAllSubEmitters(ParticleSystem* out[kSlots]) const
{
    int n = 0;
    for (int i = 0; i < kSlots; ++i)
        out[i] = nullptr;
    // Packing loses the slot number, so a caller cannot tell the kind from the position in out.
    for (int i = 0; i < kSlots; ++i)
        if (ParticleSystem* s = subEmitters[i])
            out[n++] = s;
    return n;
}

void EmitFromBirthSubEmitters(const ParticleMainSettings& settings, ParticleSystemState& state,
                              ParticleArrays& particles, size_t first, size_t end, float dt)
{
    for (size_t e = 0; e < state.birthSubEmitters.size(); ++e)
    {
        const ParticleBirthSubEmitter& entry = state.birthSubEmitters[e];
        const ParticleDeathSubEmitter& sub = entry.target;
        if (!sub.emission || !sub.generator || int(e) >= particles.numEmitAccumulators)
            continue;
        float* accumulator = particles.emitAccumulator[e].data();
        for (size_t j = first; j < end && j < particles.array_size(); ++j)
        {
            // Age in seconds less the delay: 50 percent with an inverse lifetime of 0.25 is 0.5 /
            // 0.25 = 2, and a delay of 0.5 leaves 1.5.
            const float a = particles.agePercent[j] * 0.01f / particles.invStartLifetime[j] - entry.startDelay;
            // Written as a negation so that a NaN age is skipped as well.
            if (!(a >= 0.0f && a < entry.duration))
                continue;
            const std::pair<Vector3f, Vector3f> pv = GetWorldPositionAndVelocity(settings, state, particles, j);
            ParticleEmissionTiming carry;
            carry.fraction = accumulator[j];
            // Particles have already been aged, so the step just taken runs from a - dt to a.
            const std::pair<int, int> counts =
                sub.emission->CalculateEmission(carry, *sub.generator, pv.second, a - dt, a, dt, entry.duration);
            // Stored before the count is tested, so that steps too short to emit anything still
            // add up to a particle later.
            accumulator[j] = carry.fraction;
            if (counts.first <= 0)
                continue;
            ParticleEmitRequest request;
            request.emissionInterval = carry.interval;
            request.fractionCarried = carry.fraction;
            request.position = pv.first;
            request.velocity = pv.second;
            request.kind = kParticleSubEmitterBirth;
            request.subEmitterIndex = int(e);
            request.numToEmit = counts.first;
            request.numToEmitFromRate = counts.second;
            request.timeStep = dt;
            request.emissionTime = a;
            request.age = 0.0f;
            // In a prepared frame the request is queued, and only while the list is below its
            // capacity; otherwise the child emits at once through the callback.
            if (state.preparedThisFrame)
            {
                if (state.emitRequests && state.emitRequests->size() < state.emitRequestCapacity)
                    state.emitRequests->push_back(request);
            }
            else if (sub.emitFromEvent)
                sub.emitFromEvent(sub.child, request);
        }
    }
}
