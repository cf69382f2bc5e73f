/*
 * Turns a wheel's stored settings into one slot of the PhysicsKit vehicle on the nearest
 * Rigidbody, and reads the wheel's state back for scripts. Create finds the body, takes a disabled
 * slot or has the vehicle rebuilt one slot larger, and SetupWheel fills the slot; Cleanup disables
 * it and frees the vehicle along with its last wheel. m_AttachedBody and m_WheelIndex link the two
 * sides. Setters of stored settings keep the value even without a vehicle, so that the next Create
 * picks it up, while torques and steering live in the vehicle alone. Contact data comes from the
 * body's query results, at the slot's index.
 */
#include "Runtime/Physics/WheelCollider.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformType.h"
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(WheelCollider)

namespace
{
// Down, in the body's own axes and of unit length. The geometry code multiplies it by distances,
// so another length would scale the offsets.
const PhysicsKit::Vec3 kTravelDirection{0, -1, 0};

// The four numbers describe a peak and a plateau; stiffness starts at 1, which leaves the force as
// the curve gives it.
WheelFrictionCurve Curve(float extremumSlip, float extremumValue, float asymptoteSlip, float asymptoteValue)
{
    WheelFrictionCurve c;
    c.m_ExtremumSlip = extremumSlip;
    c.m_ExtremumValue = extremumValue;
    c.m_AsymptoteSlip = asymptoteSlip;
    c.m_AsymptoteValue = asymptoteValue;
    c.m_Stiffness = 1.0f;
    return c;
}
const WheelFrictionCurve kForwardDefault = Curve(0.4f, 1.0f, 0.8f, 0.5f);
const WheelFrictionCurve kSidewaysDefault = Curve(0.2f, 1.0f, 0.5f, 0.75f);

// The axis must be of unit length and the angle in radians, or the quaternion is not a pure
// rotation.
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}
} // namespace

// Grip as a fraction of tire load for a signed slip: a rise to the extremum, a fall to the
// asymptote, then flat. The curve is odd, so slip -s gives the negated value of slip s.
float WheelFrictionCurve::Evaluate(float slip) const
{
    const float sign = slip >= 0.0f ? 1.0f : -1.0f;
    const float x = std::fabs(slip);
    // With an extremum slip of 0 this branch is not entered, so the division below never sees 0.
    if (x < m_ExtremumSlip)
    {
        const float t = x / m_ExtremumSlip;
        // The cubic reaches the extremum at t = 1 with slope 1 + 2 - 3 = 0, so it joins the next
        // piece without a kink. With the forward defaults, slip 0.2 gives t = 0.5 and 0.5 + 0.25 -
        // 0.125 = 0.625.
        return (t + t * t - t * t * t) * m_ExtremumValue * sign;
    }
    // Here x is at least the extremum slip, so the branch is entered only if the asymptote slip is
    // the larger, and the divisor below is positive.
    if (x < m_AsymptoteSlip)
    {
        const float t = (x - m_ExtremumSlip) / (m_AsymptoteSlip - m_ExtremumSlip);
        const float d = m_AsymptoteValue - m_ExtremumValue;
        // A smooth step between the two values, flat at both ends. With the forward defaults, slip
        // 0.6 gives t = 0.5 and d = -0.5, so -0.375 + 0.125 + 1 = 0.75, halfway from 1 to 0.5.
        return (3.0f * d * t * t - 2.0f * d * t * t * t + m_ExtremumValue) * sign;
    }
    return m_AsymptoteValue * sign;
}

// The tire force callback that AddWheelToVehicle sets on the vehicle. shaderData is the wheel's
// m_Friction array, forward curve first. Both directions share one budget of grip, so a tire that
// brakes at its peak has less left for cornering.
void ComputeWheelTireForce(const void* shaderData, float, float longSlip, float latSlip, float, float,
                           float wheelRadius, float, float, float, float tireLoad, float, float, float& wheelTorque,
                           float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment)
{
    const WheelFrictionCurve* curves = static_cast<const WheelFrictionCurve*>(shaderData);
    // Outputs are cleared before the null test, so a wheel without curves yields no force. The
    // align moment stays 0 in the other case too.
    wheelTorque = tireLongForceMag = tireLatForceMag = tireAlignMoment = 0.0f;
    if (curves == nullptr)
        return;
    const WheelFrictionCurve& forward = curves[0];
    const WheelFrictionCurve& sideways = curves[1];
    const float f = forward.Evaluate(longSlip);
    const float g = sideways.Evaluate(latSlip);
    float longForce = f * tireLoad;
    // The lateral force opposes the sideways slip, hence the minus; the longitudinal one has the
    // sign of its slip.
    float latForce = -g * tireLoad;
    // A curve whose extremum is 0 has no grip to share out: its term would
    // divide by 0.
    float k = 0.0f;
    if (forward.m_ExtremumValue != 0.0f)
        k += (f / forward.m_ExtremumValue) * (f / forward.m_ExtremumValue);
    if (sideways.m_ExtremumValue != 0.0f)
        k += (g / sideways.m_ExtremumValue) * (g / sideways.m_ExtremumValue);
    // k is the squared length of the demand, each part measured against its own peak. With both
    // default curves at their peak, k = 2 and each force shrinks by 1.414: a load of 1000 gives
    // about 707 each way instead of 1000. At k of 1 or less nothing is cut.
    if (k > 1.0f)
    {
        const float root = std::sqrt(k);
        longForce /= root;
        latForce /= root;
    }
    // Stiffness is applied after the limit, so a stiffness of 2 doubles the force that is left
    // rather than being cut back by it.
    tireLongForceMag = longForce * forward.m_Stiffness;
    tireLatForceMag = latForce * sideways.m_Stiffness;
    // The ground's reaction on the wheel: it turns against the longitudinal force, with the radius
    // as the lever. It must use the final force, after the limit and the stiffness.
    wheelTorque = -wheelRadius * tireLongForceMag;
}

// These defaults are repeated in Reset and SmartReset; a change to one has to be made in all
// three.
WheelCollider::WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0, 0, 0), m_Radius(0.5f), m_SuspensionDistance(0.3f),
      m_ForceAppPointDistance(0.0f), m_Mass(20.0f), m_WheelDampingRate(0.25f)
{
    m_Friction[0] = kForwardDefault;
    m_Friction[1] = kSidewaysDefault;
}

WheelCollider::~WheelCollider() = default;

void WheelCollider::InitializeClass()
{
    // The layer is copied into the slot's query filter, so a layer change must be passed on, or
    // the suspension ray would go on using the old one.
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(WheelCollider), kLayerChanged,
        [](Object* receiver, int, MessageData&) { static_cast<WheelCollider*>(receiver)->UpdateQueryLayer(); }, 0);
}

template <class TransferFunction> void WheelCollider::Transfer(TransferFunction& transfer)
{
    // The wheel writes none of the collider's own fields but m_Enabled, last.
    Quelt::Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius", kSettingFieldFlag);
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring", kSettingFieldFlag);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", kSettingFieldFlag);
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance", kSettingFieldFlag);
    transfer.Transfer(m_Mass, "m_Mass", kSettingFieldFlag);
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate", kSettingFieldFlag);
    // Index 0 is forward and 1 is sideways here, in the setters and in ComputeWheelTireForce;
    // swapping them in one place would exchange the two grips.
    transfer.Transfer(m_Friction[0], "m_ForwardFriction");
    transfer.Transfer(m_Friction[1], "m_SidewaysFriction");
    transfer.Transfer(m_Enabled, "m_Enabled", kEditAsToggleFlag | kHideInEditorMask);
    transfer.Align();
}

// Writes the fields directly and touches no vehicle; SmartReset gives the same values through the
// setters, which also update a live one.
void WheelCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Radius = 0.5f;
    m_SuspensionSpring.spring = 35000.0f;
    m_SuspensionSpring.damper = 4500.0f;
    m_SuspensionSpring.targetPosition = 0.5f;
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_Friction[0] = kForwardDefault;
    m_Friction[1] = kSidewaysDefault;
}

void WheelCollider::SmartReset()
{
    Super::SmartReset();
    SetCenter(Vector3f(0, 0, 0));
    SetRadius(0.5f);
    JointSpring spring;
    spring.spring = 35000.0f;
    spring.damper = 4500.0f;
    spring.targetPosition = 0.5f;
    SetSuspensionSpring(spring);
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(kForwardDefault);
    SetSidewaysFriction(kSidewaysDefault);
}

void WheelCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // Within 0 to 1 the target splits the travel into two parts, compression and droop, neither of
    // which is negative.
    m_SuspensionSpring.targetPosition = std::clamp(m_SuspensionSpring.targetPosition, 0.0f, 1.0f);
}

// Stored values a vehicle can use: numbers, sizes within the kit's reach.
bool WheelCollider::SettingsUsable() const
{
    // The finite test comes first and rejects NaN and infinities.
    auto within = [](float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; };
    bool usable = within(m_Radius, 1e5f) && within(m_SuspensionDistance, 1e5f) &&
                  within(m_ForceAppPointDistance, 1e5f) && within(m_Center.x, 1e5f) && within(m_Center.y, 1e5f) &&
                  within(m_Center.z, 1e5f) && within(m_SuspensionSpring.spring, 1e12f) &&
                  within(m_SuspensionSpring.damper, 1e12f) && within(m_SuspensionSpring.targetPosition, 1.0f) &&
                  within(m_Mass, 1e9f) && within(m_WheelDampingRate, 1e9f);
    for (const WheelFrictionCurve& c : m_Friction)
        usable = usable && within(c.m_ExtremumSlip, 1e9f) && within(c.m_ExtremumValue, 1e9f) &&
                 within(c.m_AsymptoteSlip, 1e9f) && within(c.m_AsymptoteValue, 1e9f) && within(c.m_Stiffness, 1e9f);
    return usable;
}

void WheelCollider::MainThreadCleanup()
{
    // The vehicle's user data points at this wheel, so the slot must be given up while the object
    // still exists.
    Cleanup();
    Super::MainThreadCleanup();
}

void WheelCollider::Deactivate(Quelt::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup();
}

// Loading or editing can change the fields without going through the setters, so for a wheel
// already in a vehicle everything derived from them is pushed again. A wheel without one has
// nothing to update here.
void WheelCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (IsInVehicle())
    {
        ApplyTravel();
        PhysicsKit::VehicleWheelsSimData& data = Vehicle()->mWheelsSimData;
        PhysicsKit::VehicleWheelData wheel = data.getWheelData(uint32_t(m_WheelIndex));
        const float r = ScaledRadius();
        // The same floors as in SetMass and SetWheelDampingRate, applied to the stored values
        // since those setters were bypassed.
        m_Mass = std::max(0.00001f, m_Mass);
        m_WheelDampingRate = std::max(0.001f, m_WheelDampingRate);
        wheel.radius = r;
        wheel.mass = m_Mass;
        wheel.moi = 0.5f * m_Mass * r * r;
        wheel.dampingRate = m_WheelDampingRate;
        data.setWheelData(uint32_t(m_WheelIndex), wheel);
        // ApplyTravel has already placed the wheel centre; the force points are worked out from
        // that centre and the radius.
        ApplyForcePoints();
        WakeBody();
    }
    Super::AwakeFromLoad(mode);
}

// Only the vertical world scale counts. A scale of -2 with radius 0.5 gives 1. The floor keeps a
// zero scale or radius from producing a wheel of no size, and as the first argument of std::max it
// also wins over a NaN.
float WheelCollider::ScaledRadius() const
{
    const float s = GetGameObjectPtr() != nullptr ? GetOwnTransform().GetWorldScaleLossy().y : 1.0f;
    return std::max(0.00001f, std::fabs(s * m_Radius));
}

// Scaled like the radius; a distance of 0 becomes 0.00001, so the total travel is never 0.
float WheelCollider::ScaledSuspensionDistance() const
{
    const float s = GetGameObjectPtr() != nullptr ? GetOwnTransform().GetWorldScaleLossy().y : 1.0f;
    return std::max(0.00001f, std::fabs(s * m_SuspensionDistance));
}

// Answers null without a body or when the body has no vehicle; it does not check the slot, which
// is left to IsInVehicle.
PhysicsKit::VehicleNoDrive* WheelCollider::Vehicle() const
{
    return m_AttachedBody != nullptr ? m_AttachedBody->GetVehicle() : nullptr;
}

// The gate before each use of the slot from the setters and getters: after it, Vehicle() is not
// null and m_WheelIndex is a valid slot number, so they dereference and cast without further
// tests.
bool WheelCollider::IsInVehicle() const
{
    return m_WheelIndex != -1 && m_AttachedBody != nullptr && m_AttachedBody->GetActor() != nullptr &&
           m_AttachedBody->GetVehicle() != nullptr &&
           uint32_t(m_WheelIndex) < m_AttachedBody->GetVehicle()->getNbWheels();
}

// A sleeping body is not simulated, so a changed setting would show no effect until something else
// woke it.
void WheelCollider::WakeBody() const
{
    if (m_AttachedBody != nullptr)
        Rigidbody::WakeUpKitActor(m_AttachedBody->GetActor());
}

// The body on the wheel's own object wins, then the nearest one up the parents. ignoredBody is
// passed over wherever it is met, which lets a caller ask for the next body beyond it. Answers
// null if there is none.
Rigidbody* WheelCollider::FindWheelBody(const Rigidbody* ignoredBody) const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    Rigidbody* own = GetGameObject().QueryComponentExactType<Rigidbody>();
    if (own != nullptr && own != ignoredBody)
        return own;
    const Transform* transform = GetGameObject().QueryComponentTransform<Transform>();
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        Rigidbody* body = parent->GetGameObject().QueryComponentExactType<Rigidbody>();
        if (body != nullptr && body != ignoredBody)
            return body;
    }
    return nullptr;
}

void WheelCollider::CreateIfNeeded()
{
    if (m_WheelIndex == -1 && IsActive() && m_Enabled)
        Create(nullptr);
}

// Safe to call on a wheel that already has a slot: the old one is given up first. On each early
// return m_WheelIndex is -1, so IsInVehicle stays false and CreateIfNeeded may try again.
void WheelCollider::Create(const Rigidbody* ignoredBody)
{
    if (m_WheelIndex != -1)
        Cleanup();
    if (GetPhysicsSDK() == nullptr)
        return;
    if (!SettingsUsable())
    {
        ErrorStringObject("WheelCollider settings must be finite numbers, sizes below 100000: no wheel is made.",
                          GetInstanceID());
        return;
    }
    Rigidbody* body = FindWheelBody(ignoredBody);
    if (body == nullptr)
    {
        WarningStringObject("WheelCollider requires an attached Rigidbody to function.", GetInstanceID());
        return;
    }
    // The vehicle is set up on the body's actor, so the actor has to be made before anything
    // below.
    body->Create(true);
    m_AttachedBody = body;
    if (body->GetActor() == nullptr)
    {
        ErrorStringObject(
            "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?",
            GetInstanceID());
        return;
    }
    // A slot left by a removed wheel is used again, which avoids building a new vehicle. If wheel
    // 2 of 4 was removed, the new wheel gets slot 2 and the others keep their numbers.
    if (PhysicsKit::VehicleNoDrive* vehicle = body->GetVehicle())
        for (uint32_t i = 0; i < vehicle->getNbWheels(); ++i)
            if (vehicle->mWheelsSimData.getIsWheelDisabled(i))
            {
                SetupWheel(*body, *vehicle, int(i));
                // Marked dirty so that the vehicle's query tags are written again at the step.
                MarkVehicleDirty(body->GetVehicleIndex());
                return;
            }
    AddWheelToVehicle(*body);
}

// A vehicle's wheel count is fixed when it is allocated, so a wheel is added by building a vehicle
// of n + 1 slots, copying the old slots across and then dropping the old vehicle. Old wheels keep
// their slot numbers, so their m_WheelIndex stays right without being told.
void WheelCollider::AddWheelToVehicle(Rigidbody& body)
{
    PhysicsKit::VehicleNoDrive* old = body.GetVehicle();
    const uint32_t n = old != nullptr ? old->getNbWheels() : 0u;
    if (n == PhysicsKit::kMaxVehicleWheels)
    {
        ErrorStringObject("Could not create wheel collider.  Maximum number of wheels per actor is 20.",
                          GetInstanceID());
        return;
    }
    const int oldNumber = body.GetVehicleIndex();
    PhysicsKit::VehicleNoDrive* vehicle = PhysicsKit::VehicleNoDrive::allocate(n + 1);
    std::vector<PhysicsKit::WheelQueryResult> results(n + 1);
    std::vector<PhysicsKit::WheelQueryResult>& current = body.GetWheelQueryResults();
    std::copy(current.begin(), current.begin() + std::min<size_t>(current.size(), n), results.begin());
    // After the swap the old buffer lives in the local vector until the function ends. The old
    // vehicle, registered with that buffer, is still registered until the end of the function, so
    // its pointer stays valid that long. The new buffer must not be resized while the new vehicle
    // is registered with it.
    current.swap(results);
    const int number = RegisterVehicle(vehicle, n + 1, current.data());
    // The body and the slot number must be set before SetupWheel, which reaches the vehicle
    // through the body and takes the query tag from its number.
    body.SetVehicle(vehicle, number);
    m_WheelIndex = int(n);

    PhysicsKit::VehicleWheelsSimData& data = vehicle->mWheelsSimData;
    data.setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
    {
        data.mTireLoadFilterMinNormalisedLoad = old->mWheelsSimData.mTireLoadFilterMinNormalisedLoad;
        data.mTireLoadFilterMaxNormalisedLoad = old->mWheelsSimData.mTireLoadFilterMaxNormalisedLoad;
        for (uint32_t i = 0; i < n; ++i)
        {
            data.copy(old->mWheelsSimData, i, i);
            // The user data has to be in place before SetupWheel, because
            // UpdateVehicleSprungMasses skips slots that have none.
            vehicle->setUserData(i, old->getUserData(i));
            PhysicsKit::FilterData filter = old->mWheelsSimData.getSceneQueryFilterData(i);
            // Copied slots still carry the old vehicle's tag. The low 16 bits are kept and the
            // high ones replaced: number 2 gives 3 << 16 = 0x30000. The + 1 keeps vehicle 0 apart
            // from an untagged 0.
            filter.word2 = (filter.word2 & 0xFFFFu) | (uint32_t(number + 1) << 16);
            data.setSceneQueryFilterData(i, filter);
        }
    }
    SetupWheel(body, *vehicle, int(n));
    // Setup takes the finished wheel data, so it comes after both the copied slots and the new one
    // are filled.
    vehicle->setup(GetPhysicsSDK(), body.GetActor(), data);
    vehicle->setToRestState();
    // Spin and tire data of the old wheels are put back after the rest state is set, so that
    // wheels already turning go on turning when another is added.
    if (old != nullptr)
        for (uint32_t i = 0; i < n; ++i)
        {
            vehicle->setWheelRotationSpeed(i, old->getWheelRotationSpeed(i));
            vehicle->setWheelRotationAngle(i, old->getWheelRotationAngle(i));
            vehicle->setTireForceShaderData(i, old->getTireForceShaderData(i));
        }
    vehicle->setTireForceShaderData(n, m_Friction);
    vehicle->setTireForceShaderFunction(&ComputeWheelTireForce);
    if (old != nullptr)
    {
        // The new vehicle was appended last, so it now moves into the freed number. With vehicles
        // 0 to 2 and old number 1, the new one is registered as 3 and ends as 1. The old vehicle
        // leaves the registry before it is released, or the registry would hold a dangling
        // pointer.
        UnregisterVehicle(oldNumber);
        old->release();
    }
}

// Fills a slot from the stored settings, for a new slot and for a reused one alike. The vehicle
// must already be set on the body, since the helpers called here find it there.
void WheelCollider::SetupWheel(Rigidbody& body, PhysicsKit::VehicleNoDrive& vehicle, int slot)
{
    PhysicsKit::VehicleWheelsSimData& data = vehicle.mWheelsSimData;
    const uint32_t id = uint32_t(slot);
    data.enableWheel(id);
    // This setting belongs to the whole vehicle, so each wheel that joins puts back what
    // ConfigureVehicleSubsteps may have set.
    data.setSubStepCount(5.0f, 5, 1);
    m_WheelIndex = slot;
    const float d = ScaledSuspensionDistance();
    const float r = ScaledRadius();
    PhysicsKit::VehicleSuspensionData suspension;
    suspension.springStrength = m_SuspensionSpring.spring;
    suspension.springDamperRate = m_SuspensionSpring.damper;
    // Compression and droop add up to the full distance. With d = 0.3, a target of 0.5 gives 0.15
    // each, and a target of 0.25 gives 0.225 of compression and 0.075 of droop.
    suspension.maxCompression = (1.0f - m_SuspensionSpring.targetPosition) * d;
    suspension.maxDroop = m_SuspensionSpring.targetPosition * d;
    // A first value only: UpdateVehicleSprungMasses below replaces it with this wheel's share.
    suspension.sprungMass = body.GetMass();
    data.setSuspensionData(id, suspension);
    PhysicsKit::VehicleWheelData wheel;
    wheel.radius = r;
    wheel.width = 0.1f;
    wheel.mass = std::max(0.00001f, m_Mass);
    // The inertia of a solid cylinder about its axle: mass 20 and radius 0.5 give 0.5 * 20 * 0.25
    // = 2.5. It must be worked out again whenever mass or radius changes.
    wheel.moi = 0.5f * wheel.mass * r * r;
    wheel.dampingRate = m_WheelDampingRate;
    wheel.maxBrakeTorque = 1500.0f;
    data.setWheelData(id, wheel);
    PhysicsKit::VehicleTireData tire;
    tire.latStiffX = 2.0f;
    tire.latStiffY = 17.90493f;
    tire.longitudinalStiffnessPerUnitGravity = 1000.0f;
    tire.camberStiffnessPerUnitGravity = 5.7295775f;
    data.setTireData(id, tire);
    data.setSuspTravelDirection(id, kTravelDirection);
    UpdateWheelGeometry();
    // Set before the sprung masses are shared out, or this wheel would be left out of the count.
    vehicle.setUserData(id, this);
    data.setWheelShapeMapping(id, -1);
    PhysicsKit::FilterData filter;
    filter.word0 = GetGameObjectPtr() != nullptr ? uint32_t(GetGameObject().GetLayer()) : 0u;
    filter = FilterDataWithCollider(filter, this);
    // The tag is written after FilterDataWithCollider, so whatever that call puts in the filter
    // cannot replace it.
    filter.word2 = uint32_t(body.GetVehicleIndex() + 1) << 16;
    data.setSceneQueryFilterData(id, filter);
    UpdateVehicleSprungMasses(body, vehicle, body.GetMass());
    // The vehicle is handed the address of the member array, not a curve of its own, which is why
    // the friction setters have nothing to push.
    vehicle.setTireForceShaderData(id, m_Friction);
}

// Places the wheel centre in the body's axes, measured from the centre of mass and in world units.
// Returns without a change if there is no valid slot, so callers need not check.
void WheelCollider::UpdateWheelGeometry()
{
    PhysicsKit::VehicleNoDrive* vehicle = Vehicle();
    if (vehicle == nullptr || m_WheelIndex < 0 || m_AttachedBody->GetActor() == nullptr ||
        uint32_t(m_WheelIndex) >= vehicle->getNbWheels())
        return;
    const uint32_t id = uint32_t(m_WheelIndex);
    const Transform& bodyTransform = m_AttachedBody->GetGameObject().GetComponent<Transform>();
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    const Vector3f w = GetOwnTransform().TransformPoint(m_Center);
    const Vector3f c = FromKitVec(m_AttachedBody->GetActor()->getCMassLocalPose().p);
    // The actor's centre of mass is local to the body; it is turned and moved into the world so
    // that it can be subtracted from the wheel's world point.
    const Vector3f cw = bodyPosition + RotateVectorByQuat(bodyRotation, c);
    const Vector3f p = RotateVectorByQuat(Inverse(bodyRotation), w - cw);
    const Vector3f direction = FromKitVec(kTravelDirection);
    // m_Center marks the wheel at full compression, so the rest position lies lower by the
    // compression travel. For an unrotated body at the origin with its centre of mass at (0, 0.5,
    // 0), a wheel point (1, 0.4, 2) gives p = (1, -0.1, 2); with target 0.5 and distance 0.3 the
    // offset is (1, -0.25, 2).
    const Vector3f offset = p + direction * ((1.0f - m_SuspensionSpring.targetPosition) * ScaledSuspensionDistance());
    vehicle->mWheelsSimData.setWheelCentreOffset(id, ToKitVec(offset));
    ApplyForcePoints();
}

// Builds on the wheel centre already stored in the slot, so it must run after the centre or the
// radius changes.
void WheelCollider::ApplyForcePoints()
{
    PhysicsKit::VehicleNoDrive* vehicle = Vehicle();
    if (vehicle == nullptr || m_WheelIndex < 0 || uint32_t(m_WheelIndex) >= vehicle->getNbWheels())
        return;
    const uint32_t id = uint32_t(m_WheelIndex);
    const float sy = std::fabs(GetOwnTransform().GetWorldScaleLossy().y);
    const Vector3f offset = FromKitVec(vehicle->mWheelsSimData.getWheelCentreOffset(id));
    // At distance 0 the forces act at the bottom of the wheel; a larger distance raises the point.
    // Radius 0.5 and distance 0.1 at scale 1 put it 0.4 below the centre.
    const Vector3f point = offset + FromKitVec(kTravelDirection) * (ScaledRadius() - sy * m_ForceAppPointDistance);
    vehicle->mWheelsSimData.setSuspForceAppPointOffset(id, ToKitVec(point));
    vehicle->mWheelsSimData.setTireForceAppPointOffset(id, ToKitVec(point));
}

// Compression and droop from the target position and the scaled distance.
void WheelCollider::ApplyTravel()
{
    PhysicsKit::VehicleNoDrive* vehicle = Vehicle();
    if (vehicle == nullptr)
        return;
    // The centre depends on the target and the distance too, so it moves along with the limits.
    // Callers check IsInVehicle first, as the slot number is used below without a test.
    UpdateWheelGeometry();
    const uint32_t id = uint32_t(m_WheelIndex);
    // Read, changed and written back, so that the sprung mass worked out earlier is kept.
    PhysicsKit::VehicleSuspensionData s = vehicle->mWheelsSimData.getSuspensionData(id);
    const float d = ScaledSuspensionDistance();
    s.springStrength = m_SuspensionSpring.spring;
    s.springDamperRate = m_SuspensionSpring.damper;
    s.maxCompression = (1.0f - m_SuspensionSpring.targetPosition) * d;
    s.maxDroop = m_SuspensionSpring.targetPosition * d;
    vehicle->mWheelsSimData.setSuspensionData(id, s);
}

// Gives up the slot without shrinking the vehicle; the disabled slot waits for a later Create. A
// second call does nothing more, since the links are cleared at the end.
void WheelCollider::Cleanup()
{
    if (m_WheelIndex != -1 && m_AttachedBody != nullptr && m_AttachedBody->GetVehicle() != nullptr)
    {
        PhysicsKit::VehicleNoDrive* vehicle = m_AttachedBody->GetVehicle();
        const uint32_t id = uint32_t(m_WheelIndex);
        if (id < vehicle->getNbWheels())
        {
            // The vehicle must not keep a pointer to a wheel that may be about to be destroyed.
            vehicle->setUserData(id, nullptr);
            vehicle->mWheelsSimData.disableWheel(id);
            vehicle->mWheelsSimData.setSceneQueryFilterData(id, PhysicsKit::FilterData());
        }
        bool allDisabled = true;
        for (uint32_t i = 0; i < vehicle->getNbWheels(); ++i)
            allDisabled = allDisabled && vehicle->mWheelsSimData.getIsWheelDisabled(i);
        if (allDisabled)
        {
            // Order matters: the registry lets go of the vehicle while it still exists, then it is
            // released, then the body drops its pointer.
            UnregisterVehicle(m_AttachedBody->GetVehicleIndex());
            vehicle->release();
            m_AttachedBody->ForgetVehicle();
        }
    }
    m_AttachedBody = nullptr;
    m_WheelIndex = -1;
}

// Drops the links without touching the vehicle, for when it is freed from elsewhere. Cleanup would
// instead reach into it.
void WheelCollider::ForgetVehicle()
{
    m_AttachedBody = nullptr;
    m_WheelIndex = -1;
}

void WheelCollider::TransformChanged(int flags)
{
    // A new parent can mean another body. The wheel is made anew only if the search now finds a
    // different one; Create gives up the old slot itself.
    if ((flags & kParentChanged) != 0)
    {
        if (FindWheelBody(nullptr) != m_AttachedBody && IsActive() && m_Enabled)
            Create(nullptr);
        return;
    }
    if (!IsInVehicle())
        return;
    UpdateWheelGeometry();
    // Moving one wheel changes the load on the others, so the shares of the whole vehicle are
    // worked out again.
    UpdateVehicleSprungMasses(*m_AttachedBody, *Vehicle(), m_AttachedBody->GetMass());
    // Radius, inertia and travel are stored in world units, so they go stale when the scale
    // changes.
    if ((flags & kScaleChanged) != 0)
    {
        PhysicsKit::VehicleWheelsSimData& data = Vehicle()->mWheelsSimData;
        PhysicsKit::VehicleWheelData wheel = data.getWheelData(uint32_t(m_WheelIndex));
        const float r = ScaledRadius();
        wheel.radius = r;
        wheel.moi = 0.5f * wheel.mass * r * r;
        data.setWheelData(uint32_t(m_WheelIndex), wheel);
        ApplyTravel();
    }
    WakeBody();
}

void WheelCollider::UpdateQueryLayer()
{
    if (!IsInVehicle())
        return;
    PhysicsKit::VehicleWheelsSimData& data = Vehicle()->mWheelsSimData;
    PhysicsKit::FilterData filter = data.getSceneQueryFilterData(uint32_t(m_WheelIndex));
    // Only the layer word is replaced; the vehicle tag in word 2 has to survive, or the ray would
    // hit the vehicle's own shapes.
    filter.word0 = uint32_t(GetGameObject().GetLayer());
    data.setSceneQueryFilterData(uint32_t(m_WheelIndex), filter);
}

void WheelCollider::SetCenter(const Vector3f& value)
{
    if (value == m_Center)
        return;
    m_Center = value;
    if (!IsInVehicle())
        return;
    // Goes through TransformChanged because a moved centre, like a moved transform, also shifts
    // the sprung masses of the other wheels.
    TransformChanged(3);
    WakeBody();
}

void WheelCollider::SetRadius(float value)
{
    if (value == m_Radius)
        return;
    m_Radius = value;
    if (!IsInVehicle())
        return;
    PhysicsKit::VehicleWheelsSimData& data = Vehicle()->mWheelsSimData;
    PhysicsKit::VehicleWheelData wheel = data.getWheelData(uint32_t(m_WheelIndex));
    const float r = ScaledRadius();
    wheel.radius = r;
    wheel.moi = 0.5f * wheel.mass * r * r;
    data.setWheelData(uint32_t(m_WheelIndex), wheel);
    // The force points lie a radius below the centre, so they follow the new radius; the centre
    // itself does not depend on it.
    ApplyForcePoints();
    WakeBody();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& value)
{
    // Compared field by field, so that setting equal values does not wake the body.
    if (value.spring == m_SuspensionSpring.spring && value.damper == m_SuspensionSpring.damper &&
        value.targetPosition == m_SuspensionSpring.targetPosition)
        return;
    m_SuspensionSpring = value;
    if (!IsInVehicle())
        return;
    ApplyTravel();
    WakeBody();
}

void WheelCollider::SetSuspensionDistance(float value)
{
    if (value == m_SuspensionDistance)
        return;
    m_SuspensionDistance = value;
    if (!IsInVehicle())
        return;
    ApplyTravel();
    WakeBody();
}

void WheelCollider::SetForceAppPointDistance(float value)
{
    if (value == m_ForceAppPointDistance)
        return;
    m_ForceAppPointDistance = value;
    if (!IsInVehicle())
        return;
    ApplyForcePoints();
    WakeBody();
}

void WheelCollider::SetMass(float value)
{
    // The floor is applied before the comparison, so setting 0 twice changes something only the
    // first time. A NaN also becomes the floor, because std::max answers its first argument when
    // the comparison fails.
    value = std::max(0.00001f, value);
    if (value == m_Mass)
        return;
    m_Mass = value;
    if (!IsInVehicle())
        return;
    PhysicsKit::VehicleWheelsSimData& data = Vehicle()->mWheelsSimData;
    PhysicsKit::VehicleWheelData wheel = data.getWheelData(uint32_t(m_WheelIndex));
    wheel.mass = m_Mass;
    // Uses the radius already in the slot, which is the scaled one.
    wheel.moi = 0.5f * m_Mass * wheel.radius * wheel.radius;
    data.setWheelData(uint32_t(m_WheelIndex), wheel);
    WakeBody();
}

void WheelCollider::SetWheelDampingRate(float value)
{
    value = std::max(0.001f, value);
    if (value == m_WheelDampingRate)
        return;
    m_WheelDampingRate = value;
    if (!IsInVehicle())
        return;
    PhysicsKit::VehicleWheelsSimData& data = Vehicle()->mWheelsSimData;
    PhysicsKit::VehicleWheelData wheel = data.getWheelData(uint32_t(m_WheelIndex));
    wheel.dampingRate = m_WheelDampingRate;
    data.setWheelData(uint32_t(m_WheelIndex), wheel);
    WakeBody();
}

// The callback reads m_Friction through the pointer held by the vehicle, so storing the curve is
// enough; only the wake-up is left to do.
void WheelCollider::SetForwardFriction(const WheelFrictionCurve& value)
{
    if (value == m_Friction[0])
        return;
    m_Friction[0] = value;
    if (IsInVehicle())
        WakeBody();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& value)
{
    if (value == m_Friction[1])
        return;
    m_Friction[1] = value;
    if (IsInVehicle())
        WakeBody();
}

float WheelCollider::GetMotorTorque() const
{
    return IsInVehicle() ? Vehicle()->getDriveTorque(uint32_t(m_WheelIndex)) : 0.0f;
}

// The torque is kept only in the vehicle: without one the value is dropped, and the getter answers
// 0. The brake torque and the steering angle behave the same way.
void WheelCollider::SetMotorTorque(float value)
{
    if (!IsInVehicle())
        return;
    Vehicle()->setDriveTorque(uint32_t(m_WheelIndex), value);
    WakeBody();
}

float WheelCollider::GetBrakeTorque() const
{
    return IsInVehicle() ? Vehicle()->getBrakeTorque(uint32_t(m_WheelIndex)) : 0.0f;
}

void WheelCollider::SetBrakeTorque(float value)
{
    if (!IsInVehicle())
        return;
    Vehicle()->setBrakeTorque(uint32_t(m_WheelIndex), value);
    WakeBody();
}

float WheelCollider::GetSteerAngle() const
{
    // The vehicle keeps radians; scripts see degrees.
    return IsInVehicle() ? Vehicle()->getSteerAngle(uint32_t(m_WheelIndex)) * 360.0f / kTwoPI : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    if (!IsInVehicle())
        return;
    float value = std::clamp(degrees, -360.0f, 360.0f);
    // The test looks at the argument, not the clamped value, so an infinity becomes 0 and not 360.
    // Tiny angles become exactly 0. An angle of 90 is stored as about 1.5708.
    if (!std::isfinite(degrees) || std::fabs(value) < 0.00001f)
        value = 0.0f;
    Vehicle()->setSteerAngle(uint32_t(m_WheelIndex), value * kTwoPI / 360.0f);
    WakeBody();
}

bool WheelCollider::IsGrounded() const
{
    if (!IsInVehicle())
        return false;
    const auto& results = m_AttachedBody->GetWheelQueryResults();
    // The size test covers a result array shorter than the slot number; such a wheel counts as in
    // the air.
    return size_t(m_WheelIndex) < results.size() && !results[size_t(m_WheelIndex)].isInAir;
}

// Goes by the contact shape, where IsGrounded goes by the in-air flag. On false, hit is left as it
// was.
bool WheelCollider::GetGroundHit(WheelGroundHit& hit) const
{
    if (!IsInVehicle())
        return false;
    const auto& results = m_AttachedBody->GetWheelQueryResults();
    if (size_t(m_WheelIndex) >= results.size())
        return false;
    const PhysicsKit::WheelQueryResult& r = results[size_t(m_WheelIndex)];
    if (r.tireContactShape == nullptr)
        return false;
    hit.point = FromKitVec(r.tireContactPoint);
    hit.normal = FromKitVec(r.tireContactNormal);
    hit.forwardDir = FromKitVec(r.tireLongitudinalDir);
    hit.sidewaysDir = FromKitVec(r.tireLateralDir);
    hit.force = r.suspSpringForce;
    hit.forwardSlip = r.longitudinalSlip;
    hit.sidewaysSlip = r.lateralSlip;
    // Relies on the user data of a kit shape being its Collider; the cast does not check it.
    hit.collider = static_cast<Collider*>(r.tireContactShape->userData);
    return true;
}

// Leaves both outputs untouched if the wheel is in no vehicle, so callers should give them a value
// first.
void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    if (m_AttachedBody == nullptr || !IsInVehicle())
        return;
    const uint32_t id = uint32_t(m_WheelIndex);
    const PhysicsKit::VehicleNoDrive& vehicle = *Vehicle();
    const auto& results = m_AttachedBody->GetWheelQueryResults();
    const float jounce = id < results.size() ? results[id].suspJounce : 0.0f;
    const float steer = id < results.size() ? results[id].steerAngle : 0.0f;
    // Undoes UpdateWheelGeometry: the stored offset is measured from the centre of mass, so that
    // is added back, and the jounce lifts the wheel against the travel direction. Offset (1,
    // -0.25, 2), jounce 0.05 and centre of mass (0, 0.5, 0) give (1, 0.3, 2).
    const Vector3f local = FromKitVec(vehicle.mWheelsSimData.getWheelCentreOffset(id)) -
                           FromKitVec(kTravelDirection) * jounce +
                           FromKitVec(m_AttachedBody->GetActor()->getCMassLocalPose().p);
    // The right factor acts first: the wheel spins about its axle, then the axle is steered. The
    // other order would tilt the steering axis with the spin.
    const Quaternionf localRotation =
        AxisAngle(Vector3f(0, 1, 0), steer) * AxisAngle(Vector3f(1, 0, 0), vehicle.getWheelRotationAngle(id));
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    m_AttachedBody->GetGameObject().GetComponent<Transform>().GetPositionAndRotation(bodyPosition, bodyRotation);
    position = bodyPosition + RotateVectorByQuat(bodyRotation, local);
    rotation = bodyRotation * localRotation;
}

float WheelCollider::GetRpm() const
{
    // From radians per second to turns per minute: 10 / 6.2832 * 60 is about 95.5.
    return IsInVehicle() ? Vehicle()->getWheelRotationSpeed(uint32_t(m_WheelIndex)) / kTwoPI * 60.0f : 0.0f;
}

float WheelCollider::GetSprungMass() const
{
    return IsInVehicle() ? Vehicle()->mWheelsSimData.getSuspensionData(uint32_t(m_WheelIndex)).sprungMass : 0.0f;
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold)
{
    if (!IsInVehicle())
        return;
    // Zero, negative and NaN thresholds fail this test, and so do step counts below 1, which would
    // turn into huge numbers in the unsigned casts. The old setting then stays.
    if (speedThreshold > 0.0f && stepsBelowThreshold > 0 && stepsAboveThreshold > 0)
    {
        Vehicle()->mWheelsSimData.setSubStepCount(speedThreshold, uint32_t(stepsBelowThreshold),
                                                  uint32_t(stepsAboveThreshold));
        return;
    }
    ErrorStringObject("Invalid configuration of vehicle substeps.", GetInstanceID());
}

// Shares totalMass among the enabled wheels by their position around the centre of mass. Needed
// whenever a wheel or the mass changes, as each spring carries its own share.
void UpdateVehicleSprungMasses(Rigidbody& body, PhysicsKit::VehicleNoDrive& vehicle, float totalMass)
{
    (void)body;
    uint32_t ids[PhysicsKit::kMaxVehicleWheels];
    PhysicsKit::Vec3 points[PhysicsKit::kMaxVehicleWheels];
    float masses[PhysicsKit::kMaxVehicleWheels];
    uint32_t count = 0;
    for (uint32_t i = 0; i < vehicle.getNbWheels() && i < PhysicsKit::kMaxVehicleWheels; ++i)
    {
        if (vehicle.mWheelsSimData.getIsWheelDisabled(i))
            continue;
        WheelCollider* wheel = static_cast<WheelCollider*>(vehicle.getUserData(i));
        if (wheel == nullptr)
            continue;
        // Brings the offset up to date before it is read; the centre of mass may have moved since
        // it was stored.
        wheel->UpdateWheelGeometry();
        // Disabled slots leave gaps, so the kit gets a packed list and ids leads back to the
        // slots: with slot 1 disabled, ids holds 0, 2, 3.
        ids[count] = i;
        points[count] = vehicle.mWheelsSimData.getWheelCentreOffset(i);
        ++count;
    }
    if (count == 0)
        return;
    // The points are already relative to the centre of mass, which is why the centre passed here
    // is the origin.
    PhysicsKit::VehicleComputeSprungMasses(count, points, PhysicsKit::Vec3{0, 0, 0}, totalMass, 1, masses);
    // Some layouts have no usable split, for example when the centre of mass lies outside the
    // wheels. The mass is then divided evenly: 1500 over 4 wheels gives 375 each.
    if (std::any_of(masses, masses + count, [](float m) { return m < 0.0f || !std::isfinite(m); }))
        std::fill(masses, masses + count, totalMass / float(count));
    for (uint32_t k = 0; k < count; ++k)
    {
        PhysicsKit::VehicleSuspensionData s = vehicle.mWheelsSimData.getSuspensionData(ids[k]);
        // The floor keeps a wheel that carries nothing from getting a sprung mass of 0.
        s.sprungMass = std::max(0.00001f, masses[k]);
        vehicle.mWheelsSimData.setSuspensionData(ids[k], s);
    }
}

namespace
{
using ScriptBindings::Self;
using ScriptBindings::WrapperFor;

void WheelCollider_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<WheelCollider>(self).GetCenter();
}
void WheelCollider_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<WheelCollider>(self).SetCenter(*value);
}
// Makes a getter and setter pair for one float property. The name becomes part of the function
// names, which QUELT_ROW below uses again for the script side.
#define QUELT_WHEEL_FLOAT(name, Getter, Setter)                                                                        \
    float WheelCollider_get_##name(ScriptingObjectPtr self)                                                            \
    {                                                                                                                  \
        return Self<WheelCollider>(self).Getter();                                                                     \
    }                                                                                                                  \
    void WheelCollider_set_##name(ScriptingObjectPtr self, float value)                                                \
    {                                                                                                                  \
        Self<WheelCollider>(self).Setter(value);                                                                       \
    }
QUELT_WHEEL_FLOAT(radius, GetRadius, SetRadius)
QUELT_WHEEL_FLOAT(suspensionDistance, GetSuspensionDistance, SetSuspensionDistance)
QUELT_WHEEL_FLOAT(forceAppPointDistance, GetForceAppPointDistance, SetForceAppPointDistance)
QUELT_WHEEL_FLOAT(mass, GetMass, SetMass)
QUELT_WHEEL_FLOAT(wheelDampingRate, GetWheelDampingRate, SetWheelDampingRate)
QUELT_WHEEL_FLOAT(motorTorque, GetMotorTorque, SetMotorTorque)
QUELT_WHEEL_FLOAT(brakeTorque, GetBrakeTorque, SetBrakeTorque)
QUELT_WHEEL_FLOAT(steerAngle, GetSteerAngle, SetSteerAngle)
#undef QUELT_WHEEL_FLOAT

void WheelCollider_INTERNAL_get_suspensionSpring(ScriptingObjectPtr self, JointSpring* value)
{
    *value = Self<WheelCollider>(self).GetSuspensionSpring();
}
void WheelCollider_INTERNAL_set_suspensionSpring(ScriptingObjectPtr self, const JointSpring* value)
{
    Self<WheelCollider>(self).SetSuspensionSpring(*value);
}
void WheelCollider_INTERNAL_get_forwardFriction(ScriptingObjectPtr self, WheelFrictionCurve* value)
{
    *value = Self<WheelCollider>(self).GetForwardFriction();
}
void WheelCollider_INTERNAL_set_forwardFriction(ScriptingObjectPtr self, const WheelFrictionCurve* value)
{
    Self<WheelCollider>(self).SetForwardFriction(*value);
}
void WheelCollider_INTERNAL_get_sidewaysFriction(ScriptingObjectPtr self, WheelFrictionCurve* value)
{
    *value = Self<WheelCollider>(self).GetSidewaysFriction();
}
void WheelCollider_INTERNAL_set_sidewaysFriction(ScriptingObjectPtr self, const WheelFrictionCurve* value)
{
    Self<WheelCollider>(self).SetSidewaysFriction(*value);
}
bool WheelCollider_get_isGrounded(ScriptingObjectPtr self)
{
    return Self<WheelCollider>(self).IsGrounded();
}
void WheelCollider_ConfigureVehicleSubsteps(ScriptingObjectPtr self, float speedThreshold, int below, int above)
{
    Self<WheelCollider>(self).ConfigureVehicleSubsteps(speedThreshold, below, above);
}
float WheelCollider_get_sprungMass(ScriptingObjectPtr self)
{
    return Self<WheelCollider>(self).GetSprungMass();
}
float WheelCollider_get_rpm(ScriptingObjectPtr self)
{
    return Self<WheelCollider>(self).GetRpm();
}

// The managed ground hit: fifteen floats, 4 bytes of padding, the collider.
struct ManagedWheelHit
{
    // The size adds up as 15 * 4 = 60, plus 4 of padding to bring the reference to offset 64, plus
    // 8 for the reference. This holds only with 8-byte references.
    float values[15];
    uint32_t padding;
    ScriptingObjectPtr collider;
};
static_assert(sizeof(ManagedWheelHit) == 72, "the managed ground hit is 72 bytes");

bool WheelCollider_GetGroundHit(ScriptingObjectPtr self, ManagedWheelHit* out)
{
    WheelGroundHit hit;
    // On a miss the managed struct is not written at all.
    if (!Self<WheelCollider>(self).GetGroundHit(hit))
        return false;
    // The order is part of the layout shared with the managed struct: four vectors, then force,
    // forward slip and sideways slip. Reordering would hand scripts the wrong fields without any
    // error.
    const float values[15] = {hit.point.x,      hit.point.y,       hit.point.z,       hit.normal.x,
                              hit.normal.y,     hit.normal.z,      hit.forwardDir.x,  hit.forwardDir.y,
                              hit.forwardDir.z, hit.sidewaysDir.x, hit.sidewaysDir.y, hit.sidewaysDir.z,
                              hit.force,        hit.forwardSlip,   hit.sidewaysSlip};
    std::copy(values, values + 15, out->values);
    // The hit may be a field of a heap object: stored through the barrier.
    Scripting::StoreObjectReference(&out->collider, WrapperFor(hit.collider));
    return true;
}
void WheelCollider_GetWorldPose(ScriptingObjectPtr self, Vector3f* position, Quaternionf* rotation)
{
    Self<WheelCollider>(self).GetWorldPose(*position, *rotation);
}

// Builds the managed name and the function address from one token, so the two cannot drift apart.
// The cast drops the signature, so the compiler cannot check it against the managed declaration.
#define QUELT_ROW(name)                                                                                                \
    {                                                                                                                  \
        "QueltEngine.WheelCollider::" #name, reinterpret_cast<const void*>(&WheelCollider_##name)                      \
    }
// A binding can be found by name only through its row here. The row of null pointers marks the end
// and has to stay last.
const PhysicsInternalCallRow kWheelColliderInternalCalls[] = {
    QUELT_ROW(INTERNAL_get_center),
    QUELT_ROW(INTERNAL_set_center),
    QUELT_ROW(get_radius),
    QUELT_ROW(set_radius),
    QUELT_ROW(get_suspensionDistance),
    QUELT_ROW(set_suspensionDistance),
    QUELT_ROW(INTERNAL_get_suspensionSpring),
    QUELT_ROW(INTERNAL_set_suspensionSpring),
    QUELT_ROW(get_forceAppPointDistance),
    QUELT_ROW(set_forceAppPointDistance),
    QUELT_ROW(get_mass),
    QUELT_ROW(set_mass),
    QUELT_ROW(get_wheelDampingRate),
    QUELT_ROW(set_wheelDampingRate),
    QUELT_ROW(INTERNAL_get_forwardFriction),
    QUELT_ROW(INTERNAL_set_forwardFriction),
    QUELT_ROW(INTERNAL_get_sidewaysFriction),
    QUELT_ROW(INTERNAL_set_sidewaysFriction),
    QUELT_ROW(get_motorTorque),
    QUELT_ROW(set_motorTorque),
    QUELT_ROW(get_brakeTorque),
    QUELT_ROW(set_brakeTorque),
    QUELT_ROW(get_steerAngle),
    QUELT_ROW(set_steerAngle),
    QUELT_ROW(get_isGrounded),
    QUELT_ROW(ConfigureVehicleSubsteps),
    QUELT_ROW(get_sprungMass),
    QUELT_ROW(GetGroundHit),
    QUELT_ROW(GetWorldPose),
    QUELT_ROW(get_rpm),
    {nullptr, nullptr},
};
#undef QUELT_ROW
} // namespace

// The table has static lifetime, so the pointer stays valid and must not be freed.
const PhysicsInternalCallRow* GetWheelColliderInternalCalls()
{
    return kWheelColliderInternalCalls;
}
