/*
 * Simulates vehicle suspension, tires and wheel spin on top of a rigid body, and hands the result
 * back as new linear and angular velocities, never as a new pose. Each frame
 * VehicleSuspensionRaycasts has to run before VehicleUpdates: it stores every enabled wheel's ray
 * and hit in the vehicle's m_Dynamic, and VehicleUpdates turns those hits into forces over several
 * sub-steps. The same m_Dynamic entries carry wheel spin and roll angle from one update to the
 * next, and hold the drive, brake and steer inputs. VehicleComputeSprungMasses stands apart from
 * that loop and splits a total mass over wheel positions.
 */
#include "Compat/PhysicsKit/VehicleKit.h"

#include <algorithm>
#include <cmath>

namespace PhysicsKit
{
namespace
{
Vec3 VAdd(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 VSub(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 VScale(const Vec3& a, float s)
{
    return Vec3{a.x * s, a.y * s, a.z * s};
}
float VDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 VCross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The fallback covers vectors too short to give a direction, and a NaN length as well, since the
// comparison is then false. It is returned as given, so callers pass one that is already of unit
// length.
Vec3 VNormalized(const Vec3& a, const Vec3& fallback)
{
    const float length = std::sqrt(VDot(a, a));
    return length > 1e-6f ? VScale(a, 1.0f / length) : fallback;
}
// Expands q * v * conjugate(q) into two cross products: v + 2w(u x v) + 2u x (u x v). This holds
// for unit quaternions only; any other length would scale the vector too.
Vec3 VRotate(const Quat& q, const Vec3& v)
{
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = VScale(VCross(u, v), 2.0f);
    return VAdd(VAdd(v, VScale(t, q.w)), VCross(u, t));
}
Vec3 VRotateInverse(const Quat& q, const Vec3& v)
{
    // For a unit quaternion the conjugate is the inverse, so negating the vector part is enough.
    return VRotate(Quat{-q.x, -q.y, -q.z, q.w}, v);
}
// Hamilton product: rotating by the result applies b first and then a, so the order of the
// arguments matters.
Quat VMultiply(const Quat& a, const Quat& b)
{
    return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
Quat VAxisAngle(const Vec3& unitAxis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quat{unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(angle * 0.5f)};
}
Vec3 VTransform(const Pose& pose, const Vec3& p)
{
    return VAdd(VRotate(pose.q, p), pose.p);
}
float VComponent(const Vec3& v, uint32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The wheel's rest centre and travel in the actor's frame.
struct VehicleWheelFrame
{
    // Both are in the actor's frame, not the mass frame; direction has unit length and points the
    // way the wheel droops.
    Vec3 restCentre, direction;
    float top = 0; // from the ray's start to the rest centre
};
VehicleWheelFrame VFrameOf(const VehicleWheelsSimData& data, uint32_t id, const Pose& massPose)
{
    VehicleWheelFrame f;
    // Wheel offsets are relative to the centre of mass, so its local position is added to reach
    // the actor's frame. The rotation of the mass pose is not applied.
    f.restCentre = VAdd(massPose.p, data.getWheelCentreOffset(id));
    f.direction = VNormalized(data.getSuspTravelDirection(id), Vec3{0, -1, 0});
    f.top = data.getSuspensionData(id).maxCompression + data.getWheelData(id).radius;
    return f;
}

// Wheel spin over one sub-step: drive, then the tire's torque (never
// turning the slip's sign), then brake (never turning the spin's sign),
// then damping, implicitly.
float VSpinWheel(float omega, float drive, float tireTorque, float brake, float damping, float moi, float dt,
                 float groundSpeed, float radius, bool grounded)
{
    // A wheel without inertia gets an inverse of zero, which turns the drive, tire, brake and
    // damping terms below into no-ops instead of dividing by zero.
    const float inverse = moi > 0.0f ? 1.0f / moi : 0.0f;
    omega += drive * inverse * dt;
    if (grounded && radius > 0.0f)
    {
        const float before = omega * radius - groundSpeed;
        const float after = (omega + tireTorque * inverse * dt) * radius - groundSpeed;
        // If the tire torque would carry the slip past zero within this step, the spin snaps to
        // pure rolling, which stops it from oscillating around the ground speed. With radius 0.5,
        // ground speed 4 and spin 10 the slip is +1; a torque step of -3 would make it -0.5, so
        // the spin becomes 4 / 0.5 = 8. A wheel with exactly zero slip takes the torque unclamped.
        omega = (before > 0.0f) != (after > 0.0f) && before != 0.0f ? groundSpeed / radius
                                                                    : omega + tireTorque * inverse * dt;
    }
    const float braking = std::fabs(brake) * inverse * dt;
    // A brake step larger than the remaining spin stops the wheel: spin 0.5 with a step of 0.8
    // gives 0, not -0.3.
    omega = std::fabs(omega) <= braking ? 0.0f : omega - std::copysign(braking, omega);
    // Dividing rather than subtracting keeps the spin's sign for any damping rate or step length.
    return omega / (1.0f + std::max(0.0f, damping) * inverse * dt);
}
} // namespace

// Too many wheels are cut down to the limit here, whereas VehicleNoDrive::allocate refuses them.
VehicleWheelsSimData::VehicleWheelsSimData(uint32_t wheels) : m_Wheels(std::min(wheels, kMaxVehicleWheels)) {}

void VehicleWheelsSimData::setSubStepCount(float threshold, uint32_t low, uint32_t high)
{
    mThresholdLongitudinalSpeed = threshold;
    mLowForwardSpeedSubStepCount = low;
    mHighForwardSpeedSubStepCount = high;
}

// Returns nullptr for zero wheels or more than the limit. The vehicle lives on the heap and is
// given back through release(), after which the pointer is dead.
VehicleNoDrive* VehicleNoDrive::allocate(uint32_t wheels)
{
    if (wheels == 0 || wheels > kMaxVehicleWheels)
        return nullptr;
    VehicleNoDrive* vehicle = new VehicleNoDrive;
    vehicle->mWheelsSimData = VehicleWheelsSimData(wheels);
    vehicle->m_Dynamic.resize(wheels);
    return vehicle;
}

void VehicleNoDrive::release()
{
    delete this;
}

void VehicleNoDrive::setup(Physics*, Actor* actor, const VehicleWheelsSimData& wheels)
{
    m_Actor = actor;
    mWheelsSimData = wheels;
    // m_Dynamic must stay as long as the wheel data, because the raycasts and the update index
    // both with the same wheel number.
    m_Dynamic.resize(wheels.getNbWheels());
}

// Clears inputs, spin and contact, but not the actor's own velocities. With hit false, an update
// that runs before the next raycasts treats the wheels as airborne.
void VehicleNoDrive::setToRestState()
{
    for (WheelState& w : m_Dynamic)
    {
        w.driveTorque = w.brakeTorque = w.steerAngle = 0;
        w.rotationSpeed = w.rotationAngle = 0;
        w.hit = false;
    }
}

bool VehicleBatchQuery::raycast(const Vec3& origin, const Vec3& unitDir, float distance, const FilterData& data,
                                VehicleRaycastResult& result) const
{
    // Adapts the plain function pointer to the scene's callback interface. Without a function
    // every shape blocks the ray; a query without a shape is ignored.
    class PreFilter : public QueryFilterCallback
    {
    public:
        explicit PreFilter(VehiclePreFilter f) : function(f) {}
        QueryHitType preFilter(const FilterData& query, const Shape* shape, const Actor*, uint32_t&) override
        {
            if (shape == nullptr)
                return kQueryHitNone;
            return function != nullptr ? QueryHitType(function(query, shape->getQueryFilterData())) : kQueryHitBlock;
        }
        QueryHitType postFilter(const FilterData&, const QueryHit&) override { return kQueryHitBlock; }
        VehiclePreFilter function;
    } filter(m_PreFilter);
    QueryFilterData filterData;
    filterData.data = data;
    // kQueryPrefilter is what asks the scene to call the filter; static and dynamic flags let
    // wheels rest on both kinds of actor.
    filterData.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    HitBuffer hits;
    result.hasBlock = false;
    m_Scene->raycast(origin, unitDir, distance, hits, kHitPosition | kHitNormal | kHitDistance, filterData, &filter);
    if (!hits.hasBlock)
        return false;
    result.block = hits.block;
    result.hasBlock = true;
    return true;
}

// Results are packed in the order the rays are cast: disabled wheels and skipped vehicles take no
// slot, so results[k] is not wheel k. Once the capacity or the query's own maximum is used up, the
// remaining wheels keep their ray but count as having no hit.
void VehicleSuspensionRaycasts(VehicleBatchQuery& query, uint32_t vehicleCount, VehicleNoDrive** vehicles,
                               uint32_t resultCapacity, VehicleRaycastResult* results)
{
    uint32_t used = 0;
    const uint32_t limit = std::min(resultCapacity, query.getMaxRaycasts());
    for (uint32_t v = 0; v < vehicleCount; ++v)
    {
        VehicleNoDrive* vehicle = vehicles[v];
        if (vehicle == nullptr || vehicle->getRigidDynamicActor() == nullptr)
            continue;
        Actor& actor = *vehicle->getRigidDynamicActor();
        const Pose pose = actor.getGlobalPose();
        const Pose massPose = actor.getCMassLocalPose();
        const VehicleWheelsSimData& data = vehicle->mWheelsSimData;
        for (uint32_t i = 0; i < data.getNbWheels(); ++i)
        {
            VehicleNoDrive::WheelState& w = vehicle->m_Dynamic[i];
            // The old hit is cleared before any early exit, so a wheel that casts no ray this time
            // cannot reuse last frame's contact.
            w.hit = false;
            w.hitActor = nullptr;
            w.hitShape = nullptr;
            if (data.getIsWheelDisabled(i))
                continue;
            const VehicleWheelFrame f = VFrameOf(data, i, massPose);
            const VehicleSuspensionData& s = data.getSuspensionData(i);
            const float radius = data.getWheelData(i).radius;
            // The ray starts at the top of the wheel at full compression and ends at its bottom at
            // full droop. With compression 0.1, droop 0.2 and radius 0.3 it starts 0.4 above the
            // rest centre and is 0.9 long.
            w.lineStart = VTransform(pose, VSub(f.restCentre, VScale(f.direction, f.top)));
            w.lineDir = VRotate(pose.q, f.direction);
            w.lineLength = s.maxCompression + s.maxDroop + 2.0f * radius;
            // Written as a negated comparison so that a NaN length is skipped as well.
            if (used >= limit || !(w.lineLength > 0.0f))
                continue;
            VehicleRaycastResult& r = results[used++];
            if (query.raycast(w.lineStart, w.lineDir, w.lineLength, data.getSceneQueryFilterData(i), r))
            {
                w.hit = true;
                w.hitActor = r.block.actor;
                w.hitShape = r.block.shape;
                w.hitPoint = r.block.position;
                // A degenerate normal is replaced by the direction opposite to the ray, so the
                // tire code always has a usable contact plane.
                w.hitNormal = VNormalized(r.block.normal, VScale(w.lineDir, -1.0f));
                w.hitDistance = r.block.distance;
            }
        }
    }
}

// The pose, ray hits and therefore the jounce stay fixed during the call; sub-steps refine only
// the velocities, damper and tire forces, and wheel spin. The results array, if given, is indexed
// by vehicle number, and entries of skipped vehicles are left untouched.
void VehicleUpdates(float dt, const Vec3& gravity, const VehicleFrictionTable& friction, uint32_t vehicleCount,
                    VehicleNoDrive** vehicles, VehicleWheelQueryResults* results)
{
    const float g = std::sqrt(VDot(gravity, gravity));
    for (uint32_t v = 0; v < vehicleCount; ++v)
    {
        VehicleNoDrive* vehicle = vehicles[v];
        if (vehicle == nullptr || vehicle->getRigidDynamicActor() == nullptr || !(dt > 0.0f))
            continue;
        Actor& actor = *vehicle->getRigidDynamicActor();
        const VehicleWheelsSimData& data = vehicle->mWheelsSimData;
        const uint32_t count = data.getNbWheels();
        const Pose pose = actor.getGlobalPose();
        const Pose massPose = actor.getCMassLocalPose();
        const Vec3 centre = VTransform(pose, massPose.p);
        // World orientation of the axes in which the inertia tensor is diagonal; torque is turned
        // into this frame before it is divided by the tensor.
        const Quat inertiaFrame = VMultiply(pose.q, massPose.q);
        const Vec3 tensor = actor.getMassSpaceInertiaTensor();
        const float mass = actor.getMass();
        // Kinematic or massless bodies still get wheel spin and query results, but their
        // velocities are neither integrated nor written.
        const bool moves = (actor.getBodyFlags() & kBodyKinematic) == 0 && mass > 0.0f;
        // Gravity acts inside the sub-steps, so the dampers see the motion it
        // causes; the scene's step adds it again, so it is taken back out.
        const bool gravityOn = (actor.getActorFlags() & kActorDisableGravity) == 0;
        const Vec3 bodyGravity = gravityOn ? gravity : Vec3{};
        Vec3 linear = actor.getLinearVelocity();
        Vec3 angular = actor.getAngularVelocity();

        const Vec3 forwardWorld = VRotate(pose.q, Vec3{0, 0, 1});
        // The sub-step count is picked once per call from the speed along the actor's local +Z, in
        // either direction. With a threshold of 5, a speed of -6 uses the high-speed count.
        const bool fast = std::fabs(VDot(linear, forwardWorld)) >= data.mThresholdLongitudinalSpeed;
        const uint32_t steps =
            std::max(1u, std::min(100u, fast ? data.mHighForwardSpeedSubStepCount : data.mLowForwardSpeedSubStepCount));
        const float h = dt / float(steps);

        WheelQueryResult* out = results != nullptr && v < vehicleCount ? results[v].wheelQueryResults : nullptr;
        // The caller's buffer may be shorter than the wheel count; extra wheels are simulated but
        // not reported.
        const uint32_t outCount = out != nullptr ? std::min(results[v].nbWheelQueryResults, count) : 0;

        for (uint32_t step = 0; step < steps; ++step)
        {
            Vec3 force, torque;
            for (uint32_t i = 0; i < count; ++i)
            {
                VehicleNoDrive::WheelState& w = vehicle->m_Dynamic[i];
                if (data.getIsWheelDisabled(i))
                    continue;
                const VehicleSuspensionData& s = data.getSuspensionData(i);
                const VehicleWheelData& wheel = data.getWheelData(i);
                const VehicleWheelFrame f = VFrameOf(data, i, massPose);
                const Vec3 up = VScale(w.lineDir, -1.0f);
                const Vec3 upLocal = VScale(f.direction, -1.0f);
                WheelQueryResult result;
                result.suspLineStart = w.lineStart;
                result.suspLineDir = w.lineDir;
                result.suspLineLength = w.lineLength;
                result.steerAngle = w.steerAngle;
                result.suspJounce = -s.maxDroop;
                float tireTorque = 0, groundSpeed = 0;
                // Rearranged from the ray layout: with compression 0.1, droop 0.2 and radius 0.3,
                // a hit at 0.7 gives 0 (rest), at 0.6 gives 0.1 (fully compressed) and at 0.9
                // gives -0.2 (full droop).
                const float jounce = w.hit ? s.maxCompression + 2.0f * wheel.radius - w.hitDistance : -s.maxDroop;
                if (w.hit && jounce >= -s.maxDroop)
                {
                    const float clamped = std::min(jounce, s.maxCompression);
                    const Vec3 wheelCentre = VTransform(pose, VSub(f.restCentre, VScale(f.direction, clamped)));
                    const Vec3 pointVelocity = VAdd(linear, VCross(angular, VSub(wheelCentre, centre)));
                    // Positive while the body moves down the ray, so the damper adds force in
                    // compression and removes it in rebound.
                    const float jounceSpeed = VDot(pointVelocity, w.lineDir);
                    // Jounce is measured from the rest position, where the
                    // spring carries the sprung mass: the wheel rests there
                    // whatever the spring's strength.
                    const float springForce = std::max(0.0f, s.sprungMass * g + s.springStrength * clamped +
                                                                 s.springDamperRate * jounceSpeed);

                    const Vec3 steeredForward =
                        VRotate(pose.q, VRotate(VAxisAngle(upLocal, w.steerAngle), Vec3{0, 0, 1}));
                    const Vec3 n = w.hitNormal;
                    // The steered heading is projected onto the contact plane, so tire forces
                    // follow the slope. On flat ground with +Z ahead, the cross product below
                    // gives +X as the lateral direction.
                    const Vec3 longDir =
                        VNormalized(VSub(steeredForward, VScale(n, VDot(steeredForward, n))), forwardWorld);
                    const Vec3 latDir = VNormalized(VCross(n, longDir), Vec3{1, 0, 0});
                    const Vec3 contactVelocity = VAdd(linear, VCross(angular, VSub(w.hitPoint, centre)));
                    const float vLong = VDot(contactVelocity, longDir);
                    const float vLat = VDot(contactVelocity, latDir);
                    // Positive when the tread outruns the ground: spin 22, radius 0.5 and ground
                    // speed 10 give (11 - 10) / 10 = 0.1. The floor under the denominator keeps
                    // the slip finite near standstill, even if the configured minimum is zero.
                    const float longSlip = (w.rotationSpeed * wheel.radius - vLong) /
                                           std::max(std::fabs(vLong), std::max(data.mMinLongSlipDenominator, 1e-3f));
                    // The 0.5 floor stops a tiny sideways drift at standstill from reading as a
                    // near 90 degree slip angle.
                    const float latSlip = std::atan2(vLat, std::max(std::fabs(vLong), 0.5f));
                    const float restLoad = s.sprungMass * g;
                    float wheelTorque = 0, longForce = 0, latForce = 0, align = 0;
                    if (vehicle->m_TireFunction != nullptr && springForce > 0.0f)
                        vehicle->m_TireFunction(w.shaderData, friction.friction, longSlip, latSlip, 0.0f,
                                                w.rotationSpeed, wheel.radius,
                                                wheel.radius > 0.0f ? 1.0f / wheel.radius : 0.0f, restLoad,
                                                restLoad > 0.0f ? springForce / restLoad : 0.0f, springForce, g,
                                                g > 0.0f ? 1.0f / g : 0.0f, wheelTorque, longForce, latForce, align);
                    // One bad value drops all three outputs, so a NaN from the tire function
                    // reaches neither the body nor the wheel spin.
                    if (!std::isfinite(longForce) || !std::isfinite(latForce) || !std::isfinite(wheelTorque))
                        longForce = latForce = wheelTorque = 0;
                    tireTorque = wheelTorque;
                    groundSpeed = vLong;

                    const Vec3 suspensionForce = VScale(up, springForce);
                    const Vec3 tireForce = VAdd(VScale(longDir, longForce), VScale(latDir, latForce));
                    const Vec3 suspensionPoint = VTransform(pose, VAdd(massPose.p, data.getSuspForceAppPointOffset(i)));
                    // Tire and suspension forces act at their configured points rather than at the
                    // contact point; the lever arms to the centre of mass decide how much the body
                    // rolls and pitches.
                    const Vec3 tirePoint = VTransform(pose, VAdd(massPose.p, data.getTireForceAppPointOffset(i)));
                    force = VAdd(force, VAdd(suspensionForce, tireForce));
                    torque = VAdd(torque, VAdd(VCross(VSub(suspensionPoint, centre), suspensionForce),
                                               VCross(VSub(tirePoint, centre), tireForce)));

                    result.isInAir = false;
                    result.tireContactActor = w.hitActor;
                    result.tireContactShape = w.hitShape;
                    result.tireSurfaceType = 0;
                    result.tireContactPoint = w.hitPoint;
                    result.tireContactNormal = n;
                    result.tireFriction = friction.friction;
                    result.suspJounce = clamped;
                    result.suspSpringForce = springForce;
                    result.tireLongitudinalDir = longDir;
                    result.tireLateralDir = latDir;
                    result.longitudinalSlip = longSlip;
                    result.lateralSlip = latSlip;
                }
                // Runs after the tire forces, which therefore used the spin from the previous
                // sub-step. Airborne wheels get here too, with zero tire torque, so drive, brake
                // and damping still act on them.
                w.rotationSpeed =
                    VSpinWheel(w.rotationSpeed, w.driveTorque, tireTorque, w.brakeTorque, wheel.dampingRate, wheel.moi,
                               h, groundSpeed, wheel.radius, !result.isInAir);
                // Wrapping keeps the angle small enough for float precision; fmod keeps the sign,
                // so a wheel rolling backwards holds a negative angle.
                w.rotationAngle = std::fmod(w.rotationAngle + w.rotationSpeed * h, 6.2831855f);
                result.localPose.p = VSub(f.restCentre, VScale(f.direction, result.suspJounce));
                // Roll about the axle is applied first and steering second, so the axle turns with
                // the steered wheel.
                result.localPose.q =
                    VMultiply(VAxisAngle(upLocal, w.steerAngle), VAxisAngle(Vec3{1, 0, 0}, w.rotationAngle));
                // Each sub-step overwrites the entry, so the caller sees the state of the last
                // one.
                if (i < outCount)
                    out[i] = result;
            }
            if (moves)
            {
                // Updated at the end of each sub-step, so the next one computes damping and slip
                // from the new velocities.
                linear = VAdd(linear, VAdd(VScale(force, h / mass), VScale(bodyGravity, h)));
                const Vec3 local = VRotateInverse(inertiaFrame, torque);
                // A zero tensor component means the body cannot be turned about that axis, so the
                // torque there is dropped.
                const Vec3 accel{tensor.x > 0 ? local.x / tensor.x : 0.0f, tensor.y > 0 ? local.y / tensor.y : 0.0f,
                                 tensor.z > 0 ? local.z / tensor.z : 0.0f};
                angular = VAdd(angular, VScale(VRotate(inertiaFrame, accel), h));
            }
        }
        // If the integration produced a non-finite value, nothing is written and the actor keeps
        // its earlier velocities.
        if (moves && std::isfinite(VDot(linear, linear)) && std::isfinite(VDot(angular, angular)))
        {
            // The sub-steps add up to dt, so exactly the gravity they put in is removed.
            actor.setLinearVelocity(VSub(linear, VScale(bodyGravity, dt)), true);
            actor.setAngularVelocity(angular, true);
        }
    }
}

// Finds masses that add up to totalMass and balance about the centre of mass in the plane across
// gravity. Writes count values, or nothing when count is zero.
void VehicleComputeSprungMasses(uint32_t count, const Vec3* points, const Vec3& centreOfMass, float totalMass,
                                uint32_t gravityAxis, float* sprungMasses)
{
    if (count == 0)
        return;
    // Picks the two axes other than gravity's: 0 gives 1 and 2, 1 gives 0 and 2, 2 gives 0 and 1.
    const uint32_t axisA = gravityAxis == 0 ? 1 : 0;
    const uint32_t axisB = gravityAxis == 2 ? 1 : 2;
    std::vector<float> a(count), b(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        a[i] = VComponent(points[i], axisA) - VComponent(centreOfMass, axisA);
        b[i] = VComponent(points[i], axisB) - VComponent(centreOfMass, axisB);
    }
    // Least norm: m = A^T (A A^T)^-1 (M, 0, 0) with rows 1, a, b.
    double s1 = count, sa = 0, sb = 0, saa = 0, sab = 0, sbb = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        sa += a[i], sb += b[i], saa += double(a[i]) * a[i], sab += double(a[i]) * b[i], sbb += double(b[i]) * b[i];
    }
    const double det = s1 * (saa * sbb - sab * sab) - sa * (sa * sbb - sab * sb) + sb * (sa * sab - saa * sb);
    const double scale = std::max(1e-12, saa * sbb + s1 * s1);
    // The determinant vanishes when the points lie on one line, and fewer than three always do.
    // The threshold is relative, so it scales with the size of the layout.
    if (count >= 3 && std::fabs(det) > 1e-9 * scale)
    {
        // First column of the inverse (the right side is (M, 0, 0)).
        const double c0 = (saa * sbb - sab * sab) / det;
        const double c1 = -(sa * sbb - sab * sb) / det;
        const double c2 = (sa * sab - saa * sb) / det;
        for (uint32_t i = 0; i < count; ++i)
            sprungMasses[i] = float(totalMass * (c0 + c1 * a[i] + c2 * b[i]));
        return;
    }
    // On a line (or one point): along the line of widest spread.
    const bool useA = saa - sa * sa / s1 >= sbb - sb * sb / s1;
    const std::vector<float>& d = useA ? a : b;
    const double sd = useA ? sa : sb, sdd = useA ? saa : sbb;
    const double det2 = s1 * sdd - sd * sd;
    for (uint32_t i = 0; i < count; ++i)
        sprungMasses[i] = det2 > 1e-12 * std::max(1.0, s1 * sdd) ? float(totalMass * (sdd - sd * d[i]) / det2)
                                                                 : totalMass / float(count);
}
} // namespace PhysicsKit
