/*
 * Turns the stored settings of five joint components into calls on a PhysicsKit joint held in
 * m_Joint. A typical setter brings its value into range, stores it, and passes it on only if the
 * kit joint exists; Create sends the stored values in one go and ends in FinalizeCreate. The hinge
 * switches between two kit joint types, because its spring runs on a D6 drive and its motor on a
 * revolute one. The character and configurable joints use a D6 joint throughout and lock a limited
 * axis whose limits leave it no room. Stored angles are in degrees and become radians on the way
 * to the kit.
 */
#include "Runtime/Physics/Joints.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/VectorInterpolation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>
#include <utility>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)

using namespace PhysicsKit;

namespace
{
// A missing body or actor counts as the unmoving world, so a hinge joined to nothing still gets a
// usable rotation: the identity.
Quaternionf ActorRotation(const Rigidbody* body)
{
    const Actor* actor = body != nullptr ? body->GetActor() : nullptr;
    return actor != nullptr ? FromKitQuat(actor->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
}

// Zero when there is no body or actor, in line with the identity rotation used for the same case.
Vector3f ActorAngularVelocity(const Rigidbody* body)
{
    const Actor* actor = body != nullptr ? body->GetActor() : nullptr;
    return actor != nullptr ? FromKitVec(actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

// Fields of the kit record that are not set here keep the kit's own defaults.
D6JointDrive KitDrive(const JointDrive& d)
{
    D6JointDrive drive;
    drive.stiffness = d.positionSpring;
    drive.damping = d.positionDamper;
    drive.forceLimit = d.maximumForce;
    return drive;
}

// Through JointClamp a not-a-number component comes out as +kJointRangeMax, not as 0.
Vector3f ClampVector(const Vector3f& v)
{
    return Vector3f(JointClamp(v.x, -kJointRangeMax, kJointRangeMax), JointClamp(v.y, -kJointRangeMax, kJointRangeMax),
                    JointClamp(v.z, -kJointRangeMax, kJointRangeMax));
}

// Tests for finite components only. The length is not looked at, so a rotation that is not of unit
// length passes.
bool FiniteRotation(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The frame of the character and configurable joints: the axis, the second
// direction made perpendicular to it.
void AxisAndNormal(Vector3f axis, Vector3f normal, Vector3f& outAxis, Vector3f& outNormal)
{
    // Too short an axis has no dependable direction, so X stands in for it. The test is on the
    // squared length: 1e-5 means a length of about 0.0032.
    if (SqrMagnitude(axis) < 1e-5f)
        axis = Vector3f(1, 0, 0);
    // Works on the by-value copies, so the caller's stored axes keep what the user entered.
    OrthoNormalize(axis, normal);
    outAxis = axis;
    outNormal = normal;
}
} // namespace

// --- Shared clamps ------------------------------------------------------------

void ClampSoftJointLimitPair(SoftJointLimit& low, SoftJointLimit& high)
{
    // Both records are brought into range before the comparison below, so a not-a-number limit has
    // already become 177 and the ordering test is meaningful.
    for (SoftJointLimit* l : {&low, &high})
    {
        l->bounciness = JointClamp(l->bounciness, 0.0f, 1.0f);
        l->contactDistance = JointClamp(l->contactDistance, 0.0f, kJointRangeMax);
        l->limit = JointClamp(l->limit, -177.0f, 177.0f);
    }
    // Only the angles change places; bounciness and contact distance stay with their record. Low
    // 50 and high 20 become 20 and 50.
    if (low.limit > high.limit)
        std::swap(low.limit, high.limit);
}

// Zero passes through untouched because the joints read it as "no movement on this axis" and lock
// the axis instead of sending a limit of that size.
SoftJointLimit ClampSoftJointLimit(SoftJointLimit value, bool angular)
{
    value.bounciness = JointClamp(value.bounciness, 0.0f, 1.0f);
    value.contactDistance = JointClamp(value.contactDistance, 0.0f, kJointRangeMax);
    // Negative values go to the lower end and are not mirrored: an angular limit of -40 becomes 3,
    // and 1 becomes 3 as well. A linear -5 becomes 0.001.
    if (value.limit != 0.0f)
        value.limit = angular ? JointClamp(value.limit, 3.0f, 177.0f) : JointClamp(value.limit, 0.001f, kJointRangeMax);
    return value;
}

SoftJointLimitSpring ClampSoftJointLimitSpring(SoftJointLimitSpring value)
{
    value.spring = JointClamp(value.spring, 0.0f, kJointRangeMax);
    value.damper = JointClamp(value.damper, 0.0f, kJointRangeMax);
    return value;
}

// A negative spring, damper or force becomes 0. An infinite force becomes kJointRangeMax, so the
// kit gets a finite number.
JointDrive ClampJointDrive(JointDrive value)
{
    value.positionSpring = JointClamp(value.positionSpring, 0.0f, kJointRangeMax);
    value.positionDamper = JointClamp(value.positionDamper, 0.0f, kJointRangeMax);
    value.maximumForce = JointClamp(value.maximumForce, 0.0f, kJointRangeMax);
    return value;
}

// --- FixedJoint -----------------------------------------------------------------

void FixedJoint::Reset()
{
    Joint::Reset();
    m_Anchor = Vector3f(0, 0, 0);
}

// A kit joint that already exists is kept, so calling this again only repeats the finishing step.
void FixedJoint::Create()
{
    if (m_Joint == nullptr)
        m_Joint = CreateKitJoint(kJointFixed);
    FinalizeCreate(false);
}

// --- HingeJoint -----------------------------------------------------------------

HingeJoint::HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint(label, mode), m_UseSpring(false), m_UseMotor(false), m_UseLimits(false), m_UseSpringDrive(false),
      m_InitialRelativeRotation(0, 0, 0, 1)
{
}

// The ends are kept as entered apart from their order; the narrowing to 177 degrees happens only
// when they are sent to the kit. Reading the limits back therefore still gives 200 if 200 was set.
JointLimits HingeJoint::ClampLimits(JointLimits limits)
{
    limits.min = JointClamp(limits.min, -kJointRangeMax, kJointRangeMax);
    limits.max = JointClamp(limits.max, -kJointRangeMax, kJointRangeMax);
    // Afterwards min <= max holds, which ApplyLimits relies on when it uses the width of the range
    // as an upper bound. Min 30 and max -10 become -10 and 30.
    if (limits.min > limits.max)
        std::swap(limits.min, limits.max);
    limits.bounciness = JointClamp(limits.bounciness, 0.0f, kJointRangeMax);
    limits.bounceMinVelocity = JointClamp(limits.bounceMinVelocity, 0.0f, kJointRangeMax);
    limits.contactDistance = JointClamp(limits.contactDistance, 0.0f, kJointRangeMax);
    return limits;
}

// The target is held to half a turn either way, in degrees, while spring and damper are only kept
// from going negative.
JointSpring HingeJoint::ClampSpring(JointSpring spring)
{
    spring.spring = JointClamp(spring.spring, 0.0f, kJointRangeMax);
    spring.damper = JointClamp(spring.damper, 0.0f, kJointRangeMax);
    spring.targetPosition = JointClamp(spring.targetPosition, -180.0f, 180.0f);
    return spring;
}

// The velocity keeps its sign, which gives the direction of the turn; the force is a magnitude and
// cannot go below 0.
JointMotor HingeJoint::ClampMotor(JointMotor motor)
{
    motor.targetVelocity = JointClamp(motor.targetVelocity, -kJointRangeMax, kJointRangeMax);
    motor.force = JointClamp(motor.force, 0.0f, kJointRangeMax);
    return motor;
}

void HingeJoint::CheckConsistency()
{
    // The lines below change the stored records only. The kit sees the corrected values when they
    // are next applied.
    Joint::CheckConsistency();
    m_Motor = ClampMotor(m_Motor);
    m_Limits = ClampLimits(m_Limits);
    m_Spring = ClampSpring(m_Spring);
}

// Asks the kit joint itself and not m_UseSpringDrive, because the setters change that flag before
// the joint is rebuilt. Comparing the two is how they find out that the type no longer fits. Also
// false when there is no kit joint.
bool HingeJoint::IsD6() const
{
    return m_Joint != nullptr && m_Joint->getConcreteType() == kJointD6;
}

// The type is chosen when the kit joint is created, so changing it means releasing the old joint.
// Its local poses, limits and drives go with it; callers save the poses first and run
// ApplySettings afterwards.
void HingeJoint::BuildKitJoint()
{
    if (m_Joint != nullptr)
    {
        m_Joint->release();
        // Cleared before the new joint is requested, so a failed creation leaves null behind and
        // not a released pointer.
        m_Joint = nullptr;
    }
    m_Joint = CreateKitJoint(m_UseSpringDrive ? kJointD6 : kJointRevolute);
    if (m_Joint == nullptr)
        return;
    // With everything locked but the twist, the D6 joint behaves like a hinge about its X axis.
    if (m_UseSpringDrive)
    {
        m_Joint->setMotion(kD6X, kD6Locked);
        m_Joint->setMotion(kD6Y, kD6Locked);
        m_Joint->setMotion(kD6Z, kD6Locked);
        m_Joint->setMotion(kD6Twist, m_UseLimits ? kD6Limited : kD6Free);
        m_Joint->setMotion(kD6Swing1, kD6Locked);
        m_Joint->setMotion(kD6Swing2, kD6Locked);
    }
    // Sleeping actors would not react to the changed joint until something else woke them.
    WakeBothActors();
}

// Needs a D6 joint. The kit's angle runs opposite to the stored one, so the range is negated and
// its ends change places: min -20 and max 70 give -70 to 20 degrees.
void HingeJoint::ApplyTwistMotion()
{
    const float lower = JointRadians(JointClamp(-m_Limits.max, -177.0f, 177.0f));
    const float upper = JointRadians(JointClamp(-m_Limits.min, -177.0f, 177.0f));
    // The comparison comes after the clamp, so ranges that lie wholly beyond 177 degrees lock too:
    // min 180 and max 200 both end at -177.
    m_Joint->setMotion(kD6Twist, lower == upper ? kD6Locked : kD6Limited);
}

// The revolute joint has a flag for its limit, while on the D6 joint the same switch is the motion
// of the twist axis.
void HingeJoint::ApplyUseLimits()
{
    if (IsD6())
    {
        if (m_UseLimits)
            ApplyTwistMotion();
        else
            m_Joint->setMotion(kD6Twist, kD6Free);
    }
    else
        m_Joint->setRevoluteJointFlag(kRevoluteLimitEnabled, m_UseLimits);
    WakeBothActors();
}

// Needs a kit joint. Sends the range with the negation and exchange of ApplyTwistMotion, in the
// form that fits the joint's type.
void HingeJoint::ApplyLimits()
{
    JointAngularLimitPair pair;
    pair.lower = JointRadians(JointClamp(-m_Limits.max, -177.0f, 177.0f));
    pair.upper = JointRadians(JointClamp(-m_Limits.min, -177.0f, 177.0f));
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    pair.stiffness = 0;
    pair.damping = 0;
    // The distance is first held to the width of the range, then passed through the shared rule.
    // With no bounciness and a 90 degree range, 0 becomes 0.2 and 30 degrees becomes about 0.524
    // radians. With a bounciness above 0 the result is 1e-5 whatever distance was entered.
    pair.contactDistance = ComputeLimitContactDistance(
        JointClamp(JointRadians(m_Limits.contactDistance), 0.0f, pair.upper - pair.lower), m_Limits.bounciness);
    if (IsD6())
    {
        // This limits or locks the twist even while m_UseLimits is off. A caller that may run in
        // that state has to call ApplyUseLimits afterwards, as SetLimits does.
        ApplyTwistMotion();
        m_Joint->setTwistLimit(pair);
    }
    else
        m_Joint->setLimit(pair);
    WakeBothActors();
}

// Needs a D6 joint. With m_UseSpringDrive off it sends a default drive in place of the spring;
// that happens when the spring is switched off and no motor asks for a revolute joint.
void HingeJoint::ApplySpring()
{
    D6JointDrive drive;
    if (m_UseSpringDrive)
    {
        drive.stiffness = m_Spring.spring;
        drive.damping = m_Spring.damper;
        m_Joint->setDrive(kD6DriveTwist, drive);
        // The target becomes a rotation about X, the twist axis, built from the half angle and
        // negated like the limits. A target of 90 gives theta = -1.571 and h = -0.785, so the
        // quaternion is about (-0.707, 0, 0, 0.707).
        const float theta = JointNegatedRadians(m_Spring.targetPosition);
        const float h = theta * 0.5f;
        Pose pose;
        pose.q = Quat{std::sin(h), 0, 0, std::cos(h)};
        m_Joint->setDrivePosition(pose);
    }
    else
        m_Joint->setDrive(kD6DriveTwist, drive);
    WakeBothActors();
}

// Needs a revolute joint. The velocity is negated as the angles are: 90 degrees per second is sent
// as about -1.571 radians per second.
void HingeJoint::ApplyMotor()
{
    m_Joint->setDriveVelocity(JointNegatedRadians(m_Motor.targetVelocity));
    m_Joint->setDriveForceLimit(m_Motor.force);
    m_Joint->setRevoluteJointFlag(kRevoluteDriveFreeSpin, m_Motor.freeSpin != 0);
    WakeBothActors();
}

void HingeJoint::ApplyUseMotor()
{
    m_Joint->setRevoluteJointFlag(kRevoluteDriveEnabled, m_UseMotor);
    WakeBothActors();
}

// Brings a freshly built kit joint up to the stored state. The poses come from the caller, because
// the new joint knows nothing of the frames its predecessor had.
void HingeJoint::ApplySettings(const Pose& pose0, const Pose& pose1)
{
    ApplyUseLimits();
    // Skipped while limits are off, since on a D6 joint ApplyLimits would restrict the twist that
    // was just set free.
    if (m_UseLimits)
        ApplyLimits();
    if (m_UseSpringDrive)
        ApplySpring();
    if (m_UseMotor && !IsD6())
    {
        m_Joint->setRevoluteJointFlag(kRevoluteDriveEnabled, true);
        WakeBothActors();
    }
    // Sent even when the motor is off, so that SetUseMotor can later switch it on with the flag
    // alone.
    if (!IsD6())
        ApplyMotor();
    m_Joint->setLocalPose(kJointActor0, pose0);
    m_Joint->setLocalPose(kJointActor1, pose1);
    WakeBothActors();
}

// Takes the rotations from the kit's actors and not from the transforms, so both belong to the
// same simulation state.
void HingeJoint::KitRotations(Quaternionf& q0, Quaternionf& q1) const
{
    q0 = ActorRotation(OwnBody());
    q1 = ActorRotation(ConnectedBody());
}

void HingeJoint::Create()
{
    // The motor wins when both switches are on, and the joint is then revolute.
    m_UseSpringDrive = m_UseSpring && !m_UseMotor;
    Pose pose0, pose1;
    if (m_Joint != nullptr)
    {
        // Has to be read before BuildKitJoint, which releases the joint that holds these poses. On
        // a first creation there is nothing to read and default poses are used.
        pose0 = m_Joint->getLocalPose(kJointActor0);
        pose1 = m_Joint->getLocalPose(kJointActor1);
    }
    BuildKitJoint();
    if (m_Joint == nullptr)
        return;
    ApplySettings(pose0, pose1);
    FinalizeCreate(false);
    Quaternionf q0, q1;
    KitRotations(q0, q1);
    // Marks the present pose as angle zero. GetAngle forms q0 * Inverse(q1) * this value, which
    // right now is q0 * Inverse(q1) * q1 * Inverse(q0), the identity.
    m_InitialRelativeRotation = q1 * Inverse(q0);
}

// Changes the kit joint's type in the middle of its life. Needs an existing kit joint. Unlike
// Create it leaves m_InitialRelativeRotation alone, so the measured angle carries on and does not
// jump back to 0.
void HingeJoint::RebuildKeepingPoses()
{
    const Pose pose0 = m_Joint->getLocalPose(kJointActor0);
    const Pose pose1 = m_Joint->getLocalPose(kJointActor1);
    BuildKitJoint();
    if (m_Joint == nullptr)
        return;
    ApplySettings(pose0, pose1);
    // The new kit joint needs its break values, user data and flags like
    // any other, or a break report would find no joint.
    FinalizeCreate(false);
}

void HingeJoint::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        ApplyUseLimits();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = ClampLimits(limits);
    if (m_Joint != nullptr)
    {
        // The order matters on a D6 joint: ApplyLimits leaves the twist limited or locked, and
        // ApplyUseLimits then frees it again if limits are switched off.
        ApplyLimits();
        ApplyUseLimits();
    }
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = ClampSpring(spring);
    // On a revolute joint the spring is only stored; a later rebuild as D6 picks it up through
    // ApplySettings.
    if (IsD6())
        ApplySpring();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = ClampMotor(motor);
    // On a D6 joint the motor values are only stored, and reach the kit when the joint is rebuilt
    // as revolute.
    if (m_Joint != nullptr && !IsD6())
        ApplyMotor();
}

void HingeJoint::SetUseMotor(bool value)
{
    m_UseMotor = value;
    m_UseSpringDrive = m_UseSpring && !value;
    if (m_Joint == nullptr)
        return;
    // Rebuilds only if the type has to change. Switching the motor on turns a D6 joint into a
    // revolute one; switching it off goes back to D6 if the spring is wanted. With both off the
    // two flags are equal and the present joint stays, whatever its type.
    if (value != m_UseSpringDrive && m_UseSpringDrive != IsD6())
        RebuildKeepingPoses();
    else if (!IsD6())
        ApplyUseMotor();
}

void HingeJoint::SetUseSpring(bool value)
{
    m_UseSpring = value;
    m_UseSpringDrive = value && !m_UseMotor;
    if (m_Joint == nullptr)
        return;
    // Switching the spring off while the motor is off too keeps the D6 joint, and ApplySpring
    // takes its drive away. Switching it on again then needs no rebuild. Switching it on over a
    // revolute joint rebuilds, unless the motor is in use.
    if (m_UseMotor != m_UseSpringDrive && m_UseSpringDrive != IsD6())
        RebuildKeepingPoses();
    else if (IsD6())
        ApplySpring();
}

// Measures the turn of the own body against the connected one since Create, in degrees from above
// -180 up to 180. Positive is a turn of the own body about its axis. Returns 0 without a kit
// joint.
float HingeJoint::GetAngle() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    Quaternionf q0, q1;
    KitRotations(q0, q1);
    const Quaternionf q = q0 * Inverse(q1) * m_InitialRelativeRotation;
    const Vector3f v(q.x, q.y, q.z);
    float angle = 0.0f;
    Vector3f direction(1, 0, 0);
    // Below a length of 1e-8 the vector part gives no usable direction, so the angle stays 0 and
    // the division is avoided.
    if (SqrMagnitude(v) >= 1e-16f)
    {
        const float length = Magnitude(v);
        direction = v / length;
        // The length is not negative, so the angle lies between 0 and a full turn; its sign is
        // settled below.
        angle = std::fabs(q.w) < 1e-8f ? kPI : 2.0f * std::atan2(length, q.w);
    }
    float degrees = angle * 0.5f / kPI * 360.0f;
    if (Dot(RotateVectorByQuat(q0, m_Axis), direction) < 0.0f)
        degrees = 360.0f - degrees;
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

// Degrees per second about the own body's axis, with the sign used by GetAngle. If the own body
// turns at pi radians per second about a unit axis and the other is still, the result is 180.
float HingeJoint::GetVelocity() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    const Vector3f w0 = ActorAngularVelocity(OwnBody());
    const Vector3f w1 = ActorAngularVelocity(ConnectedBody());
    const Vector3f a = RotateVectorByQuat(ActorRotation(OwnBody()), m_Axis);
    return -Dot(w1 - w0, a) * 0.5f / kPI * 360.0f;
}

// --- SpringJoint ----------------------------------------------------------------

SpringJoint::SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint(label, mode), m_Spring(10.0f), m_Damper(0.2f), m_MinDistance(0.0f), m_MaxDistance(0.0f), m_Tolerance(0.025f)
{
}

// These values repeat the constructor's and have to be changed together with them.
void SpringJoint::Reset()
{
    Joint::Reset();
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Tolerance = 0.025f;
}

void SpringJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Spring = JointClamp(m_Spring, 0.0f, kJointRangeMax);
    m_Damper = JointClamp(m_Damper, 0.0f, kJointRangeMax);
    m_MinDistance = JointClamp(m_MinDistance, 0.0f, kJointRangeMax);
    m_MaxDistance = JointClamp(m_MaxDistance, 0.0f, kJointRangeMax);
    // The lower bound lies just above zero, so the tolerance sent to the kit is positive.
    m_Tolerance = JointClamp(m_Tolerance, 1e-20f, kJointRangeMax);
}

void SpringJoint::Create()
{
    if (m_Joint == nullptr)
        m_Joint = CreateKitJoint(kJointDistance);
    if (m_Joint == nullptr)
        return;
    // Sent again even when the kit joint already existed, so Create also serves to refresh it.
    m_Joint->setStiffness(m_Spring);
    m_Joint->setDamping(m_Damper);
    m_Joint->setTolerance(m_Tolerance);
    ApplyDistances();
    // Added to the flags already set, so others on the joint survive.
    m_Joint->setDistanceJointFlags(m_Joint->getDistanceJointFlags() | kDistanceMaxEnabled | kDistanceMinEnabled |
                                   kDistanceSpringEnabled);
    FinalizeCreate(false);
}

// Needs a kit joint. The branch depends on the minimum the kit holds at this moment, which may
// differ from the stored one. SetMinDistance and SetMaxDistance both come here, because neither
// end can be sent without regard to the other.
void SpringJoint::ApplyDistances()
{
    const float current = m_Joint->getMinDistance();
    if (m_MaxDistance > current)
    {
        m_Joint->setMinDistance(m_MinDistance);
        m_Joint->setMaxDistance(m_MaxDistance);
    }
    else
    {
        // A maximum at or below the kit's minimum: the band the two values
        // give, never a minimum above the maximum.
        m_Joint->setMinDistance(m_MinDistance < m_MaxDistance ? m_MinDistance : m_MaxDistance);
        // Comes second, so the maximum does not drop below an old minimum. With 2 and 3 stored and
        // 4 in the kit, the minimum first goes down to 2, then the maximum becomes 3.
        m_Joint->setMaxDistance(m_MaxDistance);
    }
}

void SpringJoint::SetSpring(float value)
{
    m_Spring = JointClamp(value, 0.0f, kJointRangeMax);
    if (m_Joint != nullptr)
        m_Joint->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float value)
{
    m_Damper = JointClamp(value, 0.0f, kJointRangeMax);
    if (m_Joint != nullptr)
        m_Joint->setDamping(m_Damper);
}

void SpringJoint::SetMinDistance(float value)
{
    m_MinDistance = JointClamp(value, 0.0f, kJointRangeMax);
    if (m_Joint != nullptr)
        ApplyDistances();
}

void SpringJoint::SetMaxDistance(float value)
{
    m_MaxDistance = JointClamp(value, 0.0f, kJointRangeMax);
    if (m_Joint != nullptr)
        ApplyDistances();
}

// Uses the same lower bound as CheckConsistency, so a tolerance of 0 or less is stored as 1e-20.
void SpringJoint::SetTolerance(float value)
{
    m_Tolerance = JointClamp(value, 1e-20f, kJointRangeMax);
    if (m_Joint != nullptr)
        m_Joint->setTolerance(m_Tolerance);
}

// --- CharacterJoint -------------------------------------------------------------

CharacterJoint::CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint(label, mode), m_SwingAxis(0, 1, 0), m_EnableProjection(false), m_ProjectionDistance(0.0f),
      m_ProjectionAngle(0.0f)
{
}

// The swing limits are set to real angles because a swing limit of 0 would lock its axis.
void CharacterJoint::Reset()
{
    Joint::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

void CharacterJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    // Runs the pair twice, as setting the low end and then the high end would. The first pass
    // keeps only the low record, the second compares it with the unchanged high one. Low 50 and
    // high 20 therefore end as 20 and 20.
    SoftJointLimit low = m_LowTwistLimit, high = m_HighTwistLimit;
    ClampSoftJointLimitPair(low, high);
    m_LowTwistLimit = low;
    low = m_LowTwistLimit;
    high = m_HighTwistLimit;
    ClampSoftJointLimitPair(low, high);
    m_HighTwistLimit = high;
    m_Swing1Limit = ClampSoftJointLimit(m_Swing1Limit, true);
    m_Swing2Limit = ClampSoftJointLimit(m_Swing2Limit, true);
    m_TwistLimitSpring = ClampSoftJointLimitSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampSoftJointLimitSpring(m_SwingLimitSpring);
    m_ProjectionDistance = JointClamp(m_ProjectionDistance, 0.0f, kJointRangeMax);
    m_ProjectionAngle = JointClamp(m_ProjectionAngle, 0.0f, 180.0f);
    if (!IsFinite(m_SwingAxis))
        m_SwingAxis = Vector3f(0, 1, 0);
}

// The two axes are made perpendicular in the object's own space and turned into world space
// afterwards. The anchor is a position, so it is transformed as a point.
void CharacterJoint::CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject().QueryComponentTransform<Transform>();
    Vector3f a, n;
    AxisAndNormal(m_Axis, m_SwingAxis, a, n);
    anchor = transform.TransformPoint(m_Anchor);
    axis = transform.TransformDirection(a);
    normal = transform.TransformDirection(n);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    // Stored as given; it is made perpendicular to the main axis when the frame is worked out.
    m_SwingAxis = axis;
    if (IsActiveJoint() && m_Joint != nullptr)
        UpdateFrames(kFrameAxes);
}

void CharacterJoint::Create()
{
    if (m_Joint == nullptr)
        m_Joint = CreateKitJoint(kJointD6);
    if (m_Joint == nullptr)
        return;
    m_Joint->setMotion(kD6X, kD6Locked);
    m_Joint->setMotion(kD6Y, kD6Locked);
    m_Joint->setMotion(kD6Z, kD6Locked);
    // The angular axes start out limited, and the limit setters below lock those with no room.
    m_Joint->setMotion(kD6Twist, kD6Limited);
    m_Joint->setMotion(kD6Swing1, kD6Limited);
    m_Joint->setMotion(kD6Swing2, kD6Limited);
    m_Joint->setProjectionLinearTolerance(m_ProjectionDistance);
    m_Joint->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    m_Joint->setConstraintFlag(kConstraintProjection, m_EnableProjection);
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    // The springs follow the limits because SetTwistLimitSpring reads the bounciness back from the
    // kit's record, where the limit setters have just put it.
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    FinalizeCreate(false);
}

// Changes one end of the kit's twist record. The record is read first, so the other end and the
// spring values are kept. Bounciness and contact distance exist once for both ends, so the end set
// last decides them.
void CharacterJoint::SetTwistEnd(bool high)
{
    if (m_Joint == nullptr)
        return;
    const SoftJointLimit& limit = high ? m_HighTwistLimit : m_LowTwistLimit;
    JointAngularLimitPair record = m_Joint->getTwistLimit();
    record.restitution = limit.bounciness;
    (high ? record.upper : record.lower) = JointRadians(limit.limit);
    record.contactDistance = ComputeLimitContactDistance(JointRadians(limit.contactDistance), limit.bounciness);
    m_Joint->setMotion(kD6Twist, kD6Limited);
    m_Joint->setTwistLimit(record);
    // Both ends come from the same conversion, so equal degrees give equal radians and the exact
    // comparison is reliable.
    if (record.upper == record.lower)
        m_Joint->setMotion(kD6Twist, kD6Locked);
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& value)
{
    // Only the low half of the ordered pair is stored. With the high end at 20, a value of 50
    // changes places with it and is stored as 20, so the low end cannot pass the high one.
    SoftJointLimit low = value, high = m_HighTwistLimit;
    ClampSoftJointLimitPair(low, high);
    m_LowTwistLimit = low;
    SetTwistEnd(false);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& value)
{
    // The mirror of the low setter: with the low end at -20, a value of -50 is stored as -20.
    SoftJointLimit low = m_LowTwistLimit, high = value;
    ClampSoftJointLimitPair(low, high);
    m_HighTwistLimit = high;
    SetTwistEnd(true);
}

// Both swing axes share one cone record. It is read first so that the other axis keeps its angle;
// swing 1 uses yAngle and swing 2 zAngle.
void CharacterJoint::SetSwing(bool second)
{
    if (m_Joint == nullptr)
        return;
    const SoftJointLimit& limit = second ? m_Swing2Limit : m_Swing1Limit;
    const D6Axis axis = second ? kD6Swing2 : kD6Swing1;
    JointLimitCone record = m_Joint->getSwingLimit();
    // Bounciness and the contact distance belong to the whole cone, so the swing axis set last
    // decides them. An angle of 0 is sent as a quarter turn, and the lock at the end does the
    // holding; 40 degrees is sent as about 0.698.
    record.restitution = limit.bounciness;
    (second ? record.zAngle : record.yAngle) = limit.limit == 0.0f ? kHalfPI : JointRadians(limit.limit);
    record.contactDistance = ComputeLimitContactDistance(JointRadians(limit.contactDistance), limit.bounciness);
    m_Joint->setMotion(axis, kD6Limited);
    m_Joint->setSwingLimit(record);
    if (limit.limit == 0.0f)
        m_Joint->setMotion(axis, kD6Locked);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& value)
{
    m_Swing1Limit = ClampSoftJointLimit(value, true);
    SetSwing(false);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& value)
{
    m_Swing2Limit = ClampSoftJointLimit(value, true);
    SetSwing(true);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& value)
{
    m_TwistLimitSpring = ClampSoftJointLimitSpring(value);
    if (m_Joint == nullptr)
        return;
    JointAngularLimitPair record = m_Joint->getTwistLimit();
    record.stiffness = m_TwistLimitSpring.spring;
    record.damping = m_TwistLimitSpring.damper;
    // The contact distance depends on the bounciness in the record, so it is worked out anew, with
    // the low end's distance standing for both ends.
    record.contactDistance =
        ComputeLimitContactDistance(JointRadians(m_LowTwistLimit.contactDistance), record.restitution);
    m_Joint->setTwistLimit(record);
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& value)
{
    m_SwingLimitSpring = ClampSoftJointLimitSpring(value);
    if (m_Joint == nullptr)
        return;
    // Read, changed and written back, so the cone's angles and bounciness stay as SetSwing left
    // them.
    JointLimitCone record = m_Joint->getSwingLimit();
    record.stiffness = m_SwingLimitSpring.spring;
    record.damping = m_SwingLimitSpring.damper;
    m_Joint->setSwingLimit(record);
}

void CharacterJoint::SetEnableProjection(bool value)
{
    m_EnableProjection = value;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(kConstraintProjection, value);
}

void CharacterJoint::SetProjectionDistance(float value)
{
    m_ProjectionDistance = JointClamp(value, 0.0f, kJointLargestFloat);
    if (m_Joint != nullptr)
        m_Joint->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float value)
{
    m_ProjectionAngle = JointClamp(value, 0.0f, 180.0f);
    if (m_Joint != nullptr)
        m_Joint->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
}

// --- ConfigurableJoint ----------------------------------------------------------

ConfigurableJoint::ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint(label, mode), m_SecondaryAxis(0, 1, 0), m_Motions{2, 2, 2, 2, 2, 2}, m_TargetPosition(0, 0, 0),
      m_TargetVelocity(0, 0, 0), m_TargetRotation(0, 0, 0, 1), m_TargetAngularVelocity(0, 0, 0), m_RotationDriveMode(0),
      m_ProjectionMode(0), m_ProjectionDistance(0.1f), m_ProjectionAngle(180.0f), m_ConfiguredInWorldSpace(false),
      m_SwapBodies(false)
{
}

// An axis motion of 2 differs from 1, the value ApplySettings treats as limited, so the zero
// limits set here do not lock anything.
void ConfigurableJoint::Reset()
{
    Joint::Reset();
    m_SecondaryAxis = Vector3f(0, 1, 0);
    for (int& m : m_Motions)
        m = 2;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0, 0, 0);
    for (JointDrive& d : m_Drives)
        d = JointDrive();
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_RotationDriveMode = 0;
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
}

// Works on stored values alone and makes no kit calls, so it can run before a kit joint exists.
void ConfigurableJoint::SanitizeStoredValues()
{
    m_LinearLimit = ClampSoftJointLimit(m_LinearLimit, false);
    // Settled in two passes like the character joint's twist pair: the low end first, then the
    // high end against the new low one. An inverted 50 and 20 become 20 and 20.
    SoftJointLimit low = m_LowAngularXLimit, high = m_HighAngularXLimit;
    ClampSoftJointLimitPair(low, high);
    m_LowAngularXLimit = low;
    low = m_LowAngularXLimit;
    high = m_HighAngularXLimit;
    ClampSoftJointLimitPair(low, high);
    m_HighAngularXLimit = high;
    m_AngularYLimit = ClampSoftJointLimit(m_AngularYLimit, true);
    m_AngularZLimit = ClampSoftJointLimit(m_AngularZLimit, true);
    m_LinearLimitSpring = ClampSoftJointLimitSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = ClampSoftJointLimitSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = ClampSoftJointLimitSpring(m_AngularYZLimitSpring);
    for (JointDrive& d : m_Drives)
        d = ClampJointDrive(d);
    m_ProjectionDistance = JointClamp(m_ProjectionDistance, 0.0f, kJointRangeMax);
    m_ProjectionAngle = JointClamp(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampVector(m_TargetPosition);
    m_TargetVelocity = ClampVector(m_TargetVelocity);
    m_TargetAngularVelocity = ClampVector(m_TargetAngularVelocity);
    // One bad component spoils the whole rotation, so it is replaced by the identity and not
    // clamped part by part.
    if (!FiniteRotation(m_TargetRotation))
        m_TargetRotation = Quaternionf(0, 0, 0, 1);
    if (!IsFinite(m_SecondaryAxis))
        m_SecondaryAxis = Vector3f(0, 1, 0);
}

void ConfigurableJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    SanitizeStoredValues();
}

void ConfigurableJoint::CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject().QueryComponentTransform<Transform>();
    Vector3f a, n;
    AxisAndNormal(m_Axis, m_SecondaryAxis, a, n);
    anchor = transform.TransformPoint(m_Anchor);
    // World space concerns the two axes only; the anchor is still read in the object's own space.
    if (m_ConfiguredInWorldSpace)
    {
        axis = a;
        normal = n;
    }
    else
    {
        axis = transform.TransformDirection(a);
        normal = transform.TransformDirection(n);
    }
}

// Sends the whole state each time, because motions, limits and locks depend on one another. The
// motions go first: they undo locks from an earlier call, and the limit blocks then lock again
// what has no room.
void ConfigurableJoint::ApplySettings()
{
    if (m_Joint == nullptr)
        return;
    PhysicsKit::KitJoint& joint = *m_Joint;
    // The stored numbers are cast straight to the kit's motion type. Indexes 0 to 2 are the linear
    // axes, 3 is the twist, 4 and 5 are the swings.
    joint.setMotion(kD6X, D6Motion(m_Motions[0]));
    joint.setMotion(kD6Y, D6Motion(m_Motions[1]));
    joint.setMotion(kD6Z, D6Motion(m_Motions[2]));
    joint.setMotion(kD6Swing1, D6Motion(m_Motions[4]));
    joint.setMotion(kD6Swing2, D6Motion(m_Motions[5]));
    joint.setMotion(kD6Twist, D6Motion(m_Motions[3]));

    // With no room to move, limited axes are locked and no limit record is sent. Axes with another
    // motion are left as they are. The cast in the loop relies on X, Y and Z being the kit's axes
    // 0, 1 and 2.
    if (m_LinearLimit.limit == 0.0f)
    {
        for (int i = 0; i < 3; ++i)
            if (m_Motions[i] == 1)
                joint.setMotion(D6Axis(i), kD6Locked);
    }
    else
    {
        JointLinearLimit limit;
        limit.restitution = m_LinearLimit.bounciness;
        limit.bounceThreshold = 0;
        limit.stiffness = m_LinearLimitSpring.spring;
        limit.damping = m_LinearLimitSpring.damper;
        // A length, so it is not converted to radians. Without bounciness 0 becomes 0.2 and 0.5
        // stays 0.5.
        limit.contactDistance = ComputeLimitContactDistance(m_LinearLimit.contactDistance, m_LinearLimit.bounciness);
        limit.value = m_LinearLimit.limit;
        joint.setLinearLimit(limit);
    }

    JointLimitCone cone;
    // A zero angle is replaced by a quarter turn so that the cone stays open; the locks after
    // setSwingLimit hold the axis in its place.
    cone.yAngle = m_AngularYLimit.limit == 0.0f ? kHalfPI : JointRadians(m_AngularYLimit.limit);
    cone.zAngle = m_AngularZLimit.limit == 0.0f ? kHalfPI : JointRadians(m_AngularZLimit.limit);
    // The cone has a single bounciness and contact distance, taken from the Y limit. The Z limit
    // contributes its angle alone.
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    cone.contactDistance =
        ComputeLimitContactDistance(JointRadians(m_AngularYLimit.contactDistance), m_AngularYLimit.bounciness);
    joint.setSwingLimit(cone);
    // Applies to a limited axis only; a free swing stays free although its limit is 0.
    if (m_AngularYLimit.limit == 0.0f && m_Motions[4] == 1)
        joint.setMotion(kD6Swing1, kD6Locked);
    if (m_AngularZLimit.limit == 0.0f && m_Motions[5] == 1)
        joint.setMotion(kD6Swing2, kD6Locked);

    JointAngularLimitPair twist;
    // Unlike the hinge's, these angles are sent without negation. Bounciness and contact distance
    // come from the low limit, the high one gives just its angle.
    twist.lower = JointRadians(m_LowAngularXLimit.limit);
    twist.upper = JointRadians(m_HighAngularXLimit.limit);
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = m_AngularXLimitSpring.spring;
    twist.damping = m_AngularXLimitSpring.damper;
    // The width used as the upper bound is not negative as long as low <= high, the order kept by
    // the setters and SanitizeStoredValues.
    twist.contactDistance = ComputeLimitContactDistance(
        JointClamp(JointRadians(m_LowAngularXLimit.contactDistance), 0.0f, twist.upper - twist.lower),
        m_LowAngularXLimit.bounciness);
    joint.setTwistLimit(twist);
    // Equal ends lock the twist at any angle, not only at 0, but only if its motion is limited.
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_Motions[3] == 1)
        joint.setMotion(kD6Twist, kD6Locked);

    joint.setDrive(kD6DriveX, KitDrive(m_Drives[0]));
    joint.setDrive(kD6DriveY, KitDrive(m_Drives[1]));
    joint.setDrive(kD6DriveZ, KitDrive(m_Drives[2]));
    // Mode 0 drives twist and swing separately from entries 3 and 4; any other mode uses the
    // single slerp drive from entry 5.
    if (m_RotationDriveMode != 0)
        joint.setDrive(kD6DriveSlerp, KitDrive(m_Drives[5]));
    else
    {
        joint.setDrive(kD6DriveTwist, KitDrive(m_Drives[3]));
        joint.setDrive(kD6DriveSwing, KitDrive(m_Drives[4]));
    }
    joint.setDrivePosition(ToKitPose(m_TargetPosition, m_TargetRotation));
    joint.setDriveVelocity(ToKitVec(m_TargetVelocity), ToKitVec(m_TargetAngularVelocity));
    joint.setProjectionLinearTolerance(m_ProjectionDistance);
    joint.setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    // Projection is on for mode 1 alone; other values switch it off.
    joint.setConstraintFlag(kConstraintProjection, m_ProjectionMode == 1);
}

void ConfigurableJoint::Create()
{
    if (m_Joint == nullptr)
        m_Joint = CreateKitJoint(kJointD6);
    if (m_Joint == nullptr)
        return;
    ApplySettings();
    // The exchange below undoes itself when done twice, so it depends on this result as well as on
    // m_SwapBodies.
    const bool computed = FinalizeCreate(m_SwapBodies);
    if (m_SwapBodies && computed)
    {
        // Each kit actor carries the frame of its own body.
        const Pose pose0 = m_Joint->getLocalPose(kJointActor0);
        const Pose pose1 = m_Joint->getLocalPose(kJointActor1);
        m_Joint->setLocalPose(kJointActor0, pose1);
        m_Joint->setLocalPose(kJointActor1, pose0);
    }
}

// Goes through FramesChanged and not straight to UpdateFrames, so that swapped bodies are taken
// into account.
void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    FramesChanged(kFrameAxes);
}

void ConfigurableJoint::FramesChanged(int flags)
{
    if (!IsActiveJoint() || m_Joint == nullptr)
        return;
    // With the bodies swapped the own frame sits in slot 1: the frame update
    // works on the unswapped order, then each actor gets its own frame back.
    auto exchange = [this]
    {
        // Both poses are read before either is written; otherwise the second slot would get its
        // own pose back.
        const Pose pose0 = m_Joint->getLocalPose(kJointActor0);
        const Pose pose1 = m_Joint->getLocalPose(kJointActor1);
        m_Joint->setLocalPose(kJointActor0, pose1);
        m_Joint->setLocalPose(kJointActor1, pose0);
    };
    if (m_SwapBodies)
        exchange();
    UpdateFrames(flags);
    if (m_SwapBodies)
        exchange();
}

// Resends everything, as one value can affect others. Raising the linear limit from 0 to 5 also
// has to turn locked axes back into limited ones.
void ConfigurableJoint::ApplyIfJoint()
{
    if (m_Joint != nullptr)
        ApplySettings();
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool value)
{
    m_ConfiguredInWorldSpace = value;
    // Only an active joint has a kit joint in the scene.
    if (IsActiveJoint())
        Create();
}

void ConfigurableJoint::SetSwapBodies(bool value)
{
    m_SwapBodies = value;
    if (IsActiveJoint())
        Create();
}

// An axis outside 0 to 5 is ignored without a message. The motion itself is stored unchecked.
void ConfigurableJoint::SetMotion(int axis, int motion)
{
    if (axis < 0 || axis >= 6)
        return;
    m_Motions[axis] = motion;
    ApplyIfJoint();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& value)
{
    m_LinearLimit = ClampSoftJointLimit(value, false);
    ApplyIfJoint();
}

void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& value)
{
    // Stores just the low end, held at or below the present high end as in the character joint's
    // setter.
    SoftJointLimit low = value, high = m_HighAngularXLimit;
    ClampSoftJointLimitPair(low, high);
    m_LowAngularXLimit = low;
    ApplyIfJoint();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& value)
{
    SoftJointLimit low = m_LowAngularXLimit, high = value;
    ClampSoftJointLimitPair(low, high);
    m_HighAngularXLimit = high;
    ApplyIfJoint();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& value)
{
    m_AngularYLimit = ClampSoftJointLimit(value, true);
    ApplyIfJoint();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& value)
{
    m_AngularZLimit = ClampSoftJointLimit(value, true);
    ApplyIfJoint();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& value)
{
    m_LinearLimitSpring = ClampSoftJointLimitSpring(value);
    ApplyIfJoint();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& value)
{
    m_AngularXLimitSpring = ClampSoftJointLimitSpring(value);
    ApplyIfJoint();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& value)
{
    m_AngularYZLimitSpring = ClampSoftJointLimitSpring(value);
    ApplyIfJoint();
}

// Indexes 0 to 2 are the linear drives, 3 twist, 4 swing and 5 slerp; others are ignored.
void ConfigurableJoint::SetDrive(int index, const JointDrive& drive)
{
    if (index < 0 || index >= 6)
        return;
    m_Drives[index] = ClampJointDrive(drive);
    ApplyIfJoint();
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& value)
{
    m_TargetPosition = ClampVector(value);
    if (m_Joint == nullptr)
        return;
    // The kit keeps position and rotation target in one pose, so the pose is read first and its
    // rotation handed back unchanged. This also avoids a full ApplySettings when a target is moved
    // often.
    Pose pose = m_Joint->getDrivePosition();
    pose.p = ToKitVec(m_TargetPosition);
    m_Joint->setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& value)
{
    // A rotation with an infinite or not-a-number component becomes the identity. Others are
    // stored as given, without being brought to unit length.
    m_TargetRotation = FiniteRotation(value) ? value : Quaternionf(0, 0, 0, 1);
    if (m_Joint == nullptr)
        return;
    Pose pose = m_Joint->getDrivePosition();
    pose.q = ToKitQuat(m_TargetRotation);
    m_Joint->setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& value)
{
    m_TargetVelocity = ClampVector(value);
    if (m_Joint == nullptr)
        return;
    // The kit sets both velocities in one call, so the angular one is fetched to be passed back as
    // it was.
    Vec3 linear, angular;
    m_Joint->getDriveVelocity(linear, angular);
    m_Joint->setDriveVelocity(ToKitVec(m_TargetVelocity), angular);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& value)
{
    m_TargetAngularVelocity = ClampVector(value);
    if (m_Joint == nullptr)
        return;
    // The counterpart of SetTargetVelocity: here the linear part is fetched and returned
    // unchanged.
    Vec3 linear, angular;
    m_Joint->getDriveVelocity(linear, angular);
    m_Joint->setDriveVelocity(linear, ToKitVec(m_TargetAngularVelocity));
}

void ConfigurableJoint::SetRotationDriveMode(int value)
{
    m_RotationDriveMode = value;
    ApplyIfJoint();
}

void ConfigurableJoint::SetProjectionMode(int value)
{
    m_ProjectionMode = value;
    ApplyIfJoint();
}

void ConfigurableJoint::SetProjectionDistance(float value)
{
    m_ProjectionDistance = JointClamp(value, 0.0f, kJointRangeMax);
    ApplyIfJoint();
}

void ConfigurableJoint::SetProjectionAngle(float value)
{
    m_ProjectionAngle = JointClamp(value, 0.0f, 180.0f);
    ApplyIfJoint();
}
