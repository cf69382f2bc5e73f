// Joints of the kit over Bullet.
#include "Compat/PhysicsKit/BulletKitInternal.h"

#include <algorithm>
#include <cmath>

namespace PhysicsKit
{
namespace BulletDetail
{
// --- Joints --------------------------------------------------------------------
// Every joint is one Bullet constraint, rebuilt from the joint's values
// before a step whenever they changed: fixed, revolute and D6 joints over
// btGeneric6DofSpring2Constraint (each axis locked, limited or free; the
// cone a limit on each swing axis; drives as its springs and motors), the
// distance joint over a one-row constraint of our own (hard limits) or
// forces (the spring outside the distance band). The constraint acts while
// its dynamic actors are in the same scene. Breaking compares the solver's
// feedback, turned into a force and a torque about the joint point, with the
// break values after each step; the report comes with the step's fetch.
// Simplifications: a D6 linear limit is a box of the limit's size on the
// limited axes, the swing cone a limit on each swing axis; limit springs,
// contact distances and bounce thresholds, projection, the response
// threshold, free spin and the distance tolerance are kept but not
// simulated; a velocity drive is a motor whose force is the damping times
// the target speed, within the force limit.

// The distance between two anchors kept at most max and at least min.
class DistanceConstraint : public btTypedConstraint
{
public:
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& anchorA, const btVector3& anchorB)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), m_AnchorA(anchorA), m_AnchorB(anchorB)
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        info->m_numConstraintRows = m_Row != 0 ? 1 : 0;
        info->nub = m_Row != 0 ? 5 : 6;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        if (m_Row == 0)
            return;
        const btVector3& n = m_Normal;
        const btVector3 ra = m_rbA.getCenterOfMassTransform().getBasis() * m_AnchorA;
        const btVector3 rb = m_rbB.getCenterOfMassTransform().getBasis() * m_AnchorB;
        const btVector3 a1 = ra.cross(-n), a2 = rb.cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = -n[i];
            info->m_J1angularAxis[i] = a1[i];
            info->m_J2linearAxis[i] = n[i];
            info->m_J2angularAxis[i] = a2[i];
        }
        const btScalar target = m_Row > 0 ? maxDistance : minDistance;
        info->m_constraintError[0] = info->fps * info->erp * (target - m_Distance);
        info->m_lowerLimit[0] = m_Row > 0 ? -SIMD_INFINITY : 0;
        info->m_upperLimit[0] = m_Row > 0 ? 0 : SIMD_INFINITY;
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

    float minDistance = 0, maxDistance = 0;
    bool useMin = false, useMax = true;

private:
    void Measure()
    {
        const btVector3 pa = m_rbA.getCenterOfMassTransform() * m_AnchorA;
        const btVector3 pb = m_rbB.getCenterOfMassTransform() * m_AnchorB;
        const btVector3 d = pb - pa;
        m_Distance = d.length();
        m_Normal = m_Distance > SIMD_EPSILON ? d / m_Distance : btVector3(0, 1, 0);
        m_Row = 0;
        if (useMax && m_Distance > maxDistance)
            m_Row = 1;
        else if (useMin && m_Distance < minDistance)
            m_Row = -1;
    }
    btVector3 m_AnchorA, m_AnchorB;
    btVector3 m_Normal{0, 1, 0};
    btScalar m_Distance = 0;
    int m_Row = 0;
};

class BJoint;
std::vector<BJoint*> gJoints;

class BJoint : public KitJoint
{
public:
    BJoint(JointType t, BActor* a0, const Pose& f0, BActor* a1, const Pose& f1) : type(t)
    {
        actors[0] = a0;
        actors[1] = a1;
        poses[0] = f0;
        poses[1] = f1;
        gJoints.push_back(this);
    }
    ~BJoint() override
    {
        Drop();
        gJoints.erase(std::remove(gJoints.begin(), gJoints.end(), this), gJoints.end());
    }
    void release() override { delete this; }
    JointType getConcreteType() const override { return type; }
    void setActors(Actor* a0, Actor* a1) override
    {
        actors[0] = static_cast<BActor*>(a0);
        actors[1] = static_cast<BActor*>(a1);
        orphaned = false;
        Changed();
    }
    void getActors(Actor*& a0, Actor*& a1) const override
    {
        a0 = actors[0];
        a1 = actors[1];
    }
    void setLocalPose(JointActorIndex actor, const Pose& pose) override
    {
        poses[actor == kJointActor1 ? 1 : 0] = pose;
        Changed();
    }
    Pose getLocalPose(JointActorIndex actor) const override { return poses[actor == kJointActor1 ? 1 : 0]; }
    void setBreakForce(float force, float torque) override
    {
        breakForce = force;
        breakTorque = torque;
        if (constraint)
            constraint->setJointFeedback(Breakable() ? &feedback : nullptr);
    }
    // The solver's feedback costs a little per step: only joints that can
    // break ask for it.
    bool Breakable() const { return breakForce < kLargestFloat || breakTorque < kLargestFloat; }
    void getBreakForce(float& force, float& torque) const override
    {
        force = breakForce;
        torque = breakTorque;
    }
    void setConstraintFlag(ConstraintFlag flag, bool value) override
    {
        const uint32_t old = flags;
        flags = value ? flags | flag : flags & ~uint32_t(flag);
        if ((old ^ flags) & kConstraintCollisionEnabled)
            Changed();
    }
    uint32_t getConstraintFlags() const override { return flags; }
    void setMinResponseThreshold(float t) override { minResponse = t; }
    float getMinResponseThreshold() const override { return minResponse; }
    void getForce(Vec3& l, Vec3& a) const override
    {
        l = lastForce;
        a = lastTorque;
    }
    void setLimit(const JointAngularLimitPair& l) override
    {
        limit = l;
        Changed();
    }
    JointAngularLimitPair getLimit() const override { return limit; }
    void setDriveVelocity(float v) override
    {
        driveVelocity = v;
        Changed();
    }
    float getDriveVelocity() const override { return driveVelocity; }
    void setDriveForceLimit(float l) override
    {
        driveForceLimit = l;
        Changed();
    }
    float getDriveForceLimit() const override { return driveForceLimit; }
    void setRevoluteJointFlag(RevoluteJointFlag flag, bool value) override
    {
        revoluteFlags = value ? revoluteFlags | flag : revoluteFlags & ~uint32_t(flag);
        Changed();
    }
    uint32_t getRevoluteJointFlags() const override { return revoluteFlags; }
    void setStiffness(float v) override
    {
        stiffness = v;
        Changed();
    }
    float getStiffness() const override { return stiffness; }
    void setDamping(float v) override { damping = v; }
    float getDamping() const override { return damping; }
    void setTolerance(float v) override { tolerance = v; }
    float getTolerance() const override { return tolerance; }
    void setMinDistance(float v) override
    {
        minDistance = v;
        Changed();
    }
    float getMinDistance() const override { return minDistance; }
    void setMaxDistance(float v) override
    {
        maxDistance = v;
        Changed();
    }
    float getMaxDistance() const override { return maxDistance; }
    void setDistanceJointFlags(uint32_t f) override
    {
        distanceFlags = f;
        Changed();
    }
    uint32_t getDistanceJointFlags() const override { return distanceFlags; }
    void setMotion(D6Axis axis, D6Motion motion) override
    {
        motions[axis] = motion;
        Changed();
    }
    D6Motion getMotion(D6Axis axis) const override { return motions[axis]; }
    void setLinearLimit(const JointLinearLimit& l) override
    {
        linearLimit = l;
        Changed();
    }
    JointLinearLimit getLinearLimit() const override { return linearLimit; }
    void setTwistLimit(const JointAngularLimitPair& l) override
    {
        twistLimit = l;
        Changed();
    }
    JointAngularLimitPair getTwistLimit() const override { return twistLimit; }
    void setSwingLimit(const JointLimitCone& l) override
    {
        swingLimit = l;
        Changed();
    }
    JointLimitCone getSwingLimit() const override { return swingLimit; }
    void setDrive(D6Drive drive, const D6JointDrive& value) override
    {
        drives[drive] = value;
        Changed();
    }
    D6JointDrive getDrive(D6Drive drive) const override { return drives[drive]; }
    void setDrivePosition(const Pose& pose) override
    {
        drivePosition = pose;
        Changed();
    }
    Pose getDrivePosition() const override { return drivePosition; }
    void setDriveVelocity(const Vec3& l, const Vec3& a) override
    {
        driveLinear = l;
        driveAngular = a;
        Changed();
    }
    void getDriveVelocity(Vec3& l, Vec3& a) const override
    {
        l = driveLinear;
        a = driveAngular;
    }
    void setProjectionLinearTolerance(float) override {}
    void setProjectionAngularTolerance(float) override {}

    // The scene the constraint belongs in: that of its dynamic actors, when
    // they share one.
    BScene* WantedScene() const
    {
        BScene* scene = nullptr;
        bool dynamic = false;
        for (BActor* a : actors)
        {
            if (a == nullptr || !a->body)
                continue;
            if (a->scene == nullptr || (scene != nullptr && scene != a->scene))
                return nullptr;
            scene = a->scene;
            dynamic = true;
        }
        return dynamic && !orphaned && (flags & kConstraintBroken) == 0 ? scene : nullptr;
    }
    void Changed() { dirty = true; }
    // Out of its world, and rebuilt before the next step.
    void Drop();
    void Sync(BScene& scene);
    // After a step: the force and torque on actor 0; a break beyond the
    // break values.
    bool MeasureAndBreak();
    // The spring of a distance joint, as forces before the step.
    void ApplySpring();

    JointType type;
    BActor* actors[2] = {nullptr, nullptr};
    Pose poses[2];
    float breakForce = kLargestFloat, breakTorque = kLargestFloat;
    uint32_t flags = 0;
    float minResponse = 0;
    Vec3 lastForce, lastTorque;
    JointAngularLimitPair limit;
    float driveVelocity = 0, driveForceLimit = kLargestFloat;
    uint32_t revoluteFlags = 0;
    float stiffness = 0, damping = 0, tolerance = 0.025f, minDistance = 0, maxDistance = 0;
    uint32_t distanceFlags = kDistanceMaxEnabled;
    D6Motion motions[6] = {kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked};
    JointLinearLimit linearLimit;
    JointAngularLimitPair twistLimit;
    JointLimitCone swingLimit;
    D6JointDrive drives[6];
    Pose drivePosition;
    Vec3 driveLinear, driveAngular;

    bool dirty = true;
    // An actor it named was released.
    bool orphaned = false;
    BScene* inScene = nullptr;
    // Declared before the constraint, which refers to it.
    std::unique_ptr<btRigidBody> fixedBody;
    std::unique_ptr<btTypedConstraint> constraint;
    btJointFeedback feedback;
    btVector3 springForce{0, 0, 0};
};

void ForgetActorInJoints(BActor* actor)
{
    // Its frame was in the released actor's space: the joint rests until it
    // is given actors again rather than hold to a wrong point of the world.
    for (BJoint* j : gJoints)
        for (BActor*& a : j->actors)
            if (a == actor)
            {
                j->Drop();
                a = nullptr;
                j->orphaned = true;
            }
}
void DropJointsOfActor(BActor* actor)
{
    for (BJoint* j : gJoints)
        if (j->actors[0] == actor || j->actors[1] == actor)
            j->Drop();
}
void DropJointsOfScene(BScene* scene)
{
    // Scenes go before the foundation, whose allocator made the fixed bodies.
    for (BJoint* j : gJoints)
        if (j->inScene == scene)
        {
            j->Drop();
            j->fixedBody.reset();
        }
}

void BJoint::Drop()
{
    if (constraint && inScene != nullptr)
        inScene->world->removeConstraint(constraint.get());
    constraint.reset();
    inScene = nullptr;
    dirty = true;
}

// A side of a constraint: the actor's body with the frame in its body
// (centre-of-mass) frame, or the joint's fixed body with the frame in world
// space. (Bullet's shared fixed body would keep allocations of the
// foundation's allocator past its release.)
btRigidBody& Side(BJoint& joint, BActor* actor, const Pose& frame, btTransform& out)
{
    if (actor != nullptr && actor->body)
    {
        out = actor->massPose.inverse() * B(frame);
        return *actor->body;
    }
    out = actor != nullptr ? actor->object->getWorldTransform() * B(frame) : B(frame);
    if (!joint.fixedBody)
    {
        joint.fixedBody = std::make_unique<btRigidBody>(0, nullptr, nullptr);
        joint.fixedBody->setMassProps(0, btVector3(0, 0, 0));
    }
    return *joint.fixedBody;
}

// Bullet's Y rotation of its XYZ order must stay inside a right angle.
constexpr btScalar kMaxSwingY = btScalar(1.5707964 * 0.999);

void BJoint::Sync(BScene& scene)
{
    BScene* wanted = WantedScene();
    if (wanted != &scene)
    {
        if (inScene == &scene)
            Drop();
        return;
    }
    if (!dirty && constraint)
        return;
    Drop();
    btTransform fa, fb;
    btRigidBody& a = Side(*this, actors[0], poses[0], fa);
    btRigidBody& b = Side(*this, actors[1], poses[1], fb);
    if (type == kJointDistance)
    {
        auto d = std::make_unique<DistanceConstraint>(a, b, fa.getOrigin(), fb.getOrigin());
        const bool spring = (distanceFlags & kDistanceSpringEnabled) != 0 && stiffness > 0;
        d->useMax = !spring && (distanceFlags & kDistanceMaxEnabled) != 0;
        d->useMin = !spring && (distanceFlags & kDistanceMinEnabled) != 0;
        d->minDistance = minDistance;
        d->maxDistance = maxDistance;
        constraint = std::move(d);
    }
    else
    {
        auto g = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, fa, fb, RO_XYZ);
        D6Motion motion[6] = {kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked};
        btScalar lower[6] = {0, 0, 0, 0, 0, 0}, upper[6] = {0, 0, 0, 0, 0, 0};
        if (type == kJointRevolute)
        {
            // Bullet measures its angles the other way round (actor 0
            // against actor 1): its limits are the kit's negated.
            motion[3] = (revoluteFlags & kRevoluteLimitEnabled) ? kD6Limited : kD6Free;
            lower[3] = -limit.upper;
            upper[3] = -limit.lower;
        }
        else if (type == kJointD6)
        {
            for (int i = 0; i < 6; ++i)
                motion[i] = motions[i];
            for (int i = 0; i < 3; ++i)
            {
                lower[i] = -linearLimit.value;
                upper[i] = linearLimit.value;
            }
            lower[3] = -twistLimit.upper;
            upper[3] = -twistLimit.lower;
            upper[4] = std::min(btScalar(swingLimit.yAngle), kMaxSwingY);
            lower[4] = -upper[4];
            upper[5] = swingLimit.zAngle;
            lower[5] = -upper[5];
        }
        btVector3 lin[2], ang[2];
        for (int i = 0; i < 6; ++i)
        {
            btScalar lo = 0, hi = 0;
            if (motion[i] == kD6Limited)
                lo = lower[i], hi = upper[i];
            else if (motion[i] == kD6Free)
                lo = 1, hi = -1;
            if (i == 4 && motion[i] == kD6Free)
                lo = -kMaxSwingY, hi = kMaxSwingY;
            (i < 3 ? lin : ang)[0][i % 3] = lo;
            (i < 3 ? lin : ang)[1][i % 3] = hi;
        }
        g->setLinearLowerLimit(lin[0]);
        g->setLinearUpperLimit(lin[1]);
        g->setAngularLowerLimit(ang[0]);
        g->setAngularUpperLimit(ang[1]);
        if (type == kJointRevolute)
        {
            g->setBounce(3, limit.restitution);
            if (revoluteFlags & kRevoluteDriveEnabled)
            {
                g->enableMotor(3, true);
                g->setTargetVelocity(3, -driveVelocity);
                g->setMaxMotorForce(3, driveForceLimit);
            }
        }
        else if (type == kJointD6)
        {
            g->setBounce(3, twistLimit.restitution);
            g->setBounce(4, swingLimit.restitution);
            g->setBounce(5, swingLimit.restitution);
            const btQuaternion q(drivePosition.q.x, drivePosition.q.y, drivePosition.q.z, drivePosition.q.w);
            const btScalar target[6] = {drivePosition.p.x,
                                        drivePosition.p.y,
                                        drivePosition.p.z,
                                        -2 * std::atan2(q.x(), q.w()),
                                        -2 * std::atan2(q.y(), q.w()),
                                        -2 * std::atan2(q.z(), q.w())};
            const btScalar velocity[6] = {driveLinear.x,  driveLinear.y,  driveLinear.z,
                                          driveAngular.x, driveAngular.y, driveAngular.z};
            for (int i = 0; i < 6; ++i)
            {
                const bool slerp = drives[kD6DriveSlerp].stiffness > 0 || drives[kD6DriveSlerp].damping > 0;
                const D6JointDrive& d = i < 3    ? drives[i]
                                        : slerp  ? drives[kD6DriveSlerp]
                                        : i == 3 ? drives[kD6DriveTwist]
                                                 : drives[kD6DriveSwing];
                if (d.stiffness > 0 || d.damping > 0)
                {
                    g->enableSpring(i, true);
                    g->setStiffness(i, d.stiffness);
                    g->setDamping(i, d.damping);
                    g->setEquilibriumPoint(i, target[i]);
                }
                if (velocity[i] != 0 && d.damping > 0)
                {
                    g->enableMotor(i, true);
                    g->setTargetVelocity(i, i < 3 ? velocity[i] : -velocity[i]);
                    g->setMaxMotorForce(i, std::min(d.forceLimit, d.damping * std::fabs(velocity[i])));
                }
            }
        }
        constraint = std::move(g);
    }
    feedback = btJointFeedback();
    constraint->setJointFeedback(Breakable() ? &feedback : nullptr);
    scene.world->addConstraint(constraint.get(), (flags & kConstraintCollisionEnabled) == 0);
    inScene = &scene;
    dirty = false;
}

void BJoint::ApplySpring()
{
    springForce = btVector3(0, 0, 0);
    if (type != kJointDistance || (distanceFlags & kDistanceSpringEnabled) == 0 || !(stiffness > 0) || !constraint)
        return;
    btTransform fa, fb;
    btRigidBody& a = Side(*this, actors[0], poses[0], fa);
    btRigidBody& b = Side(*this, actors[1], poses[1], fb);
    const btVector3 pa = a.getCenterOfMassTransform() * fa.getOrigin();
    const btVector3 pb = b.getCenterOfMassTransform() * fb.getOrigin();
    const btVector3 d = pb - pa;
    const btScalar length = d.length();
    btScalar stretch = 0;
    if ((distanceFlags & kDistanceMaxEnabled) && length > maxDistance)
        stretch = length - maxDistance;
    else if ((distanceFlags & kDistanceMinEnabled) && length < minDistance)
        stretch = length - minDistance;
    if (stretch == 0 || length <= SIMD_EPSILON)
        return;
    const btVector3 n = d / length;
    const btVector3 ra = pa - a.getCenterOfMassPosition(), rb = pb - b.getCenterOfMassPosition();
    const btScalar speed = n.dot(b.getVelocityInLocalPoint(rb) - a.getVelocityInLocalPoint(ra));
    // Pulls actor 0 towards actor 1 when stretched.
    springForce = n * (stiffness * stretch + damping * speed);
    a.applyForce(springForce, ra);
    b.applyForce(-springForce, rb);
    a.activate();
    b.activate();
}

bool BJoint::MeasureAndBreak()
{
    if (!constraint || inScene == nullptr || !Breakable())
        return false;
    btTransform fa, fb;
    btRigidBody& a = Side(*this, actors[0], poses[0], fa);
    btRigidBody& b = Side(*this, actors[1], poses[1], fb);
    btVector3 force, torque;
    if (actors[0] != nullptr && actors[0]->body)
    {
        const btVector3 point = a.getCenterOfMassTransform() * fa.getOrigin();
        force = feedback.m_appliedForceBodyA + springForce;
        torque = feedback.m_appliedTorqueBodyA - (point - a.getCenterOfMassPosition()).cross(force);
    }
    else
    {
        const btVector3 point = b.getCenterOfMassTransform() * fb.getOrigin();
        const btVector3 onB = feedback.m_appliedForceBodyB - springForce;
        force = -onB;
        torque = -(feedback.m_appliedTorqueBodyB - (point - b.getCenterOfMassPosition()).cross(onB));
    }
    lastForce = K(force);
    lastTorque = K(torque);
    feedback = btJointFeedback();
    if (force.length() > breakForce || torque.length() > breakTorque)
    {
        flags |= kConstraintBroken;
        Drop();
        return true;
    }
    return false;
}

void SyncJoints(BScene& scene)
{
    for (BJoint* j : gJoints)
    {
        j->Sync(scene);
        if (j->inScene == &scene)
            j->ApplySpring();
    }
}

void CollectBrokenJoints(BScene& scene, std::vector<ConstraintInfo>& broken)
{
    for (BJoint* j : gJoints)
        if (j->inScene == &scene && j->MeasureAndBreak())
        {
            ConstraintInfo info;
            info.constraint = static_cast<KitJoint*>(j);
            info.externalReference = j->userData;
            broken.push_back(info);
        }
}

KitJoint* CreateJoint(JointType type, BActor* a0, const Pose& f0, BActor* a1, const Pose& f1)
{
    return new BJoint(type, a0, f0, a1, f1);
}
} // namespace BulletDetail
} // namespace PhysicsKit
