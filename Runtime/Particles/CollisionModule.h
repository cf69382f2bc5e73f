#pragma once
// CollisionModule: particles bounce off, slide along and die on up to six
// planes given by transforms, or on the physics world through the batched
// casts of the 3D raycast interface or of 2D physics, with a voxel cache of
// found planes at the lower qualities. Planes are gathered on the main
// thread before the update; the step runs in the system's update job and
// touches only that system's particles, state, cache and generator.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Core/Utilities/CollisionPlaneCache.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cstddef>
#include <cstdint>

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
    enum
    {
        kMode3D = 0,
        kMode2D = 1,
    };
    // High casts for every particle; medium and low share the frame's ray budget.
    enum
    {
        kQualityHigh = 0,
        kQualityMedium = 1,
        kQualityLow = 2,
    };
    static constexpr int kMaxPlanes = 6;

    CollisionModule();

    void CheckConsistency();
    void ResetSeed(const ParticleMainSettings& settings);
    // Main thread, before the update: the world planes of the resolvable
    // plane transforms, in order.
    void GatherPlanes(ParticleSystemState& state) const;
    static void TransformPlanesToLocal(const ParticleMainSettings& settings, ParticleSystemState& state);
    static void ReleasePlanes(ParticleSystemState& state) { state.collisionPlanes.clear(); }
    // The step over particles [first, count) after they moved by dt.
    void Update(const ParticleMainSettings& settings, ParticleSystemState& state, ParticleArrays& particles,
                size_t first, float dt);

    static const char* GetTypeString() { return "CollisionModule"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    // Version 2; a tolerant read of version 1 or older takes the three
    // plain floats into the curves' scalars.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        ParticleModule::Transfer(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        transfer.Transfer(planes[0], "plane0");
        transfer.Transfer(planes[1], "plane1");
        transfer.Transfer(planes[2], "plane2");
        transfer.Transfer(planes[3], "plane3");
        transfer.Transfer(planes[4], "plane4");
        transfer.Transfer(planes[5], "plane5");
        transfer.Transfer(m_Dampen, "m_Dampen");
        transfer.Transfer(m_Bounce, "m_Bounce");
        transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
        if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(1))
        {
            float dampen = m_Dampen.scalar, bounce = m_Bounce.scalar, loss = m_EnergyLossOnCollision.scalar;
            transfer.Transfer(dampen, "dampen");
            transfer.Transfer(bounce, "bounce");
            transfer.Transfer(loss, "energyLossOnCollision");
            m_Dampen.SetScalar(dampen);
            m_Bounce.SetScalar(bounce);
            m_EnergyLossOnCollision.SetScalar(loss);
        }
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(radiusScale, "radiusScale");
        transfer.Transfer(collidesWith, "collidesWith");
        transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
        transfer.Transfer(interiorCollisions, "interiorCollisions");
        transfer.Align();
        if (transfer.IsReading())
            CheckConsistency();
    }

    // A replacement of the step for tests that inject collisions; null runs
    // the module's own step.
    typedef void (*CollidePass)(ParticleSystem& system, ParticleArrays& particles, size_t first, float dt);

    int type;
    int collisionMode;
    PPtr<Transform> planes[kMaxPlanes];
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed;
    float radiusScale;
    BitField collidesWith;
    int maxCollisionShapes;
    int quality;
    float voxelSize;
    bool collisionMessages;
    bool collidesWithDynamic;
    bool interiorCollisions;
    CollidePass collide = nullptr;
    Rand generator;
    // Planes of earlier casts by cell and direction (qualities Medium and
    // Low); the payloads are the collider and body-or-collider IDs.
    CollisionPlaneCache cache;

private:
    struct Record;
    struct Counters;
    void FindPlaneCollisions(const ParticleSystemState& state, const ParticleArrays& particles, size_t first,
                             Record* records, Counters& counters) const;
    void FindWorldCollisions(const ParticleMainSettings& settings, const ParticleSystemState& state,
                             const ParticleArrays& particles, size_t first, size_t windowStart, uint64_t budget,
                             float dt, Record* records, Counters& counters);
    void LookupCachedCollisions(const ParticleMainSettings& settings, const ParticleSystemState& state,
                                const ParticleArrays& particles, size_t begin, size_t end, float dt, Record* records,
                                Counters& counters) const;
    void ResolveCollisions(const ParticleMainSettings& settings, ParticleSystemState& state, ParticleArrays& particles,
                           size_t first, float dt, Record* records);
    void RespondToCollision(const ParticleMainSettings& settings, ParticleSystemState& state, ParticleArrays& particles,
                            size_t i, const Vector3f& contact, const Vector3f& normal, const Vector3f& v,
                            int colliderID, int otherID);
};
