#pragma once
// SubModule: up to two sub-emitter systems each for particle birth,
// collision and death. Holds the references only; the system resolves them
// before each update (main thread).

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Particles/ParticleSystemState.h"

class ParticleArrays;
class ParticleSystem;

// After a step moved and aged particles [first, end): each particle whose
// time since birth, less a birth sub-emitter's delay, lies within that
// sub-emitter's duration emits from it, carrying the fraction in its emit
// accumulator of that entry.
void EmitFromBirthSubEmitters(const ParticleMainSettings& settings, ParticleSystemState& state,
                              ParticleArrays& particles, size_t first, size_t end, float dt);

class SubModule : public ParticleModule
{
public:
    static constexpr int kSlots = 6; // birth, birth1, collision, collision1, death, death1
    SubModule() : ParticleModule(false) {}
    void CheckConsistency() {}

    // The resolvable references of one kind (0 birth, 1 collision, 2
    // death), packed to the front of out; their count. Other kinds give 0.
    int GetSubEmitters(int kind, ParticleSystem* out[2]) const;
    int GetAllSubEmitters(ParticleSystem* out[kSlots]) const;
    int CountSubEmitters(int kind) const
    {
        ParticleSystem* out[2];
        return GetSubEmitters(kind, out);
    }

    static const char* GetTypeString() { return "SubModule"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(subEmitters[0], "subEmitterBirth");
        transfer.Transfer(subEmitters[1], "subEmitterBirth1");
        transfer.Transfer(subEmitters[2], "subEmitterCollision");
        transfer.Transfer(subEmitters[3], "subEmitterCollision1");
        transfer.Transfer(subEmitters[4], "subEmitterDeath");
        transfer.Transfer(subEmitters[5], "subEmitterDeath1");
    }

    PPtr<ParticleSystem> subEmitters[kSlots];
};
