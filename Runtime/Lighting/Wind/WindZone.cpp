/*
 * Computes the wind that zones exert on a box. A zone links its own node into one global manager
 * list when it is added and unlinks it when removed or destroyed. The manager reads the level time
 * once per query, hands it to each listed zone and adds up the results. Tree wind is a separate
 * query on a single zone that takes no time, so it neither pulses nor fades.
 */
#include "Runtime/Lighting/Wind/WindZone.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Lighting/SceneComponentTime.h"
#include "Runtime/Meshes/BoundsUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>

QUELT_REGISTER_CORE_CLASS(WindZone, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(WindZone)

namespace
{
WindManager* gWindManager = nullptr;

void CreateWindManager(void*)
{
    if (gWindManager == nullptr)
        gWindManager = QUELT_NEW(WindManager, kMemDefault)();
}

// Unlinks every zone still listed (the list's own destructor does so).
void DestroyWindManager(void*)
{
    QUELT_DELETE(gWindManager, kMemDefault);
    // The null lets a later GetWindManager build a new manager instead of returning the deleted
    // one.
    gWindManager = nullptr;
}

StaticInitCleanupRegistrar gWindManagerRegistrar(CreateWindManager, DestroyWindManager, 0);

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A sample point on the zone's position has no direction: no force.
    return length > 0.0f ? v * (1.0f / length) : Vector3f(0, 0, 0);
}
} // namespace

WindManager& GetWindManager()
{
    // Covers a call that comes before the registrar has run; when the manager exists this does
    // nothing.
    CreateWindManager(nullptr);
    return *gWindManager;
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds)
{
    Vector4f sum(0, 0, 0, 0);
    const float t = float(GetSceneComponentTimeSinceLevelLoad());
    for (WindZoneListNode& node : m_Zones)
    {
        const Vector4f f = node.GetData()->ComputeWindForce(bounds, t);
        sum = Vector4f(sum.x + f.x, sum.y + f.y, sum.z + f.z, sum.w + f.w);
    }
    return sum;
}

WindZone::WindZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}

WindZone::~WindZone()
{
    // The list links to a node stored inside this object, so the node has to leave before the
    // object goes.
    m_Node.RemoveFromList();
}

void WindZone::AddToManager()
{
    GetWindManager().GetZones().push_front(m_Node);
}

void WindZone::RemoveFromManager()
{
    m_Node.RemoveFromList();
}

Vector4f WindZone::ComputeWindForce(const AABB& bounds, float time) const
{
    const Vector3f centre = bounds.GetCenter();
    // The centre's x and z shift the phase, so boxes in different places do not pulse in step: 10
    // units along x shift it by 1 radian. Height has no effect.
    const float phase = time * float(M_PI) * m_WindPulseFrequency + 0.1f * centre.x + 0.1f * centre.z;
    // The three cosines sum to between -3 and 3, so the pulse stays within 1 +/- 0.999 *
    // magnitude; a magnitude of 0.5 gives 0.5005 to 1.4995.
    float pulse =
        (std::cos(0.375f * phase) + std::cos(phase) + std::cos(0.05f * phase)) * 0.333f * m_WindPulseMagnitude + 1.0f;
    const Transform* transform = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    Vector3f direction;
    if (m_Mode == kWindZoneModeDirectional)
        direction =
            Normalized(transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1));
    else
    {
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        // The fade follows the squared distance: at half the radius 0.75 of the wind is left, not
        // 0.5.
        const float attenuation = 1.0f - CalculateSqrDistancePointAABB(position, bounds) / (m_Radius * m_Radius);
        // Written as a negation so that NaN is turned away too: radius 0 with the position inside
        // the box gives 0 / 0.
        if (!(attenuation > 0.0f))
            return Vector4f(0, 0, 0, 0);
        const Vector3f sample(centre.x, centre.y + 0.5f * bounds.GetExtent().y, centre.z);
        direction = Normalized(sample - position);
        // Scaling the pulse fades force and turbulence together, since both are multiplied by it
        // below.
        pulse *= attenuation;
    }
    const float strength = pulse * m_WindMain;
    return Vector4f(direction.x * strength, direction.y * strength, direction.z * strength, pulse * m_WindTurbulence);
}

bool WindZone::ComputeSpeedTreeWind(const AABB& bounds, Vector4f& out) const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    if (m_Mode == kWindZoneModeDirectional)
    {
        const Vector3f direction =
            Normalized(transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1));
        out = Vector4f(direction.x, direction.y, direction.z, m_WindMain);
        return true;
    }
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    // Out of reach, out keeps whatever the caller had in it.
    if (!(1.0f - CalculateSqrDistancePointAABB(position, bounds) / (m_Radius * m_Radius) > 0.0f))
        return false;
    const Vector3f centre = bounds.GetCenter();
    const Vector3f sample(centre.x, centre.y + 0.5f * bounds.GetExtent().y, centre.z);
    const Vector3f direction = Normalized(sample - position);
    out = Vector4f(direction.x, direction.y, direction.z, m_WindMain);
    // Here out has been written even when the answer is false: a zero direction with the main
    // strength in w.
    return direction != Vector3f(0, 0, 0);
}
