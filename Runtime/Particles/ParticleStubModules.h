#pragma once
// The modules whose behaviour is not built yet: each stores its "enabled"
// flag in its place of the system's stream. The collision and sub-emitter
// records carry the settings the frame driver reads (their stored fields
// join with the modules); the collision module's pass is a settable hook.

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cstddef>

#define QUELT_PARTICLE_STUB_MODULE(Name)                                                                               \
    class Name : public ParticleModule                                                                                 \
    {                                                                                                                  \
    public:                                                                                                            \
        Name() : ParticleModule(false) {}                                                                              \
        void CheckConsistency() {}                                                                                     \
        static const char* GetTypeString() { return #Name; }                                                           \
        static bool MightContainPPtr() { return false; }                                                               \
        static bool AllowTransferOptimization() { return false; }                                                      \
        template <class TransferFunction> void Transfer(TransferFunction& transfer)                                    \
        {                                                                                                              \
            ParticleModule::Transfer(transfer);                                                                        \
        }                                                                                                              \
    };

QUELT_PARTICLE_STUB_MODULE(ShapeModule)
QUELT_PARTICLE_STUB_MODULE(SizeModule)
QUELT_PARTICLE_STUB_MODULE(UVModule)
QUELT_PARTICLE_STUB_MODULE(VelocityModule)
QUELT_PARTICLE_STUB_MODULE(SizeBySpeedModule)

#undef QUELT_PARTICLE_STUB_MODULE

class ParticleArrays;
class ParticleSystem;

class CollisionModule : public ParticleModule
{
public:
    enum
    {
        kTypePlanes = 0,
        kTypeWorld = 1,
    };
    CollisionModule() : ParticleModule(false) {}
    void CheckConsistency() {}
    static const char* GetTypeString() { return "CollisionModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
    }

    // The collision pass over particles first..count-1 of one step; it
    // records events and may kill particles. Null: no collisions.
    typedef void (*CollidePass)(ParticleSystem& system, ParticleArrays& particles, size_t first, float dt);

    int type = kTypePlanes;
    int quality = 0;
    bool collisionMessages = false;
    CollidePass collide = nullptr;
};

class SubModule : public ParticleModule
{
public:
    static constexpr int kSlots = 6; // birth, birth1, collision, collision1, death, death1
    SubModule() : ParticleModule(false) {}
    void CheckConsistency() {}
    static const char* GetTypeString() { return "SubModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
    }

    PPtr<ParticleSystem> subEmitters[kSlots];
};
