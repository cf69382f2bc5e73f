/*
 * Turns Box2D contacts with an effector's colliders into forces on the touching bodies or into
 * changes of the contacts themselves. DecidesPair works first, at filtering, before a contact
 * exists; the static contact hooks then take the b2Contact, and the virtual functions give the
 * concrete class its say. The area, point and buoyancy effectors leave OnContactBegin empty and
 * work from the records in UpdateEffector. The platform effector does the reverse, with an empty
 * UpdateEffector and no tracking, and the surface effector uses both. The records hold raw Box2D
 * pointers, so they must be gone before the contacts and bodies they name are.
 */
#pragma once
// The 2D effectors. Effector2D (class 248, abstract) acts on the bodies whose
// shapes touch the colliders of its game object that are marked used by
// effector: it keeps a record per touching Box2D contact (the tracking
// types), is stepped once per fixed step before the world step, and can
// replace the layer matrix by its own collider mask for those colliders.
// Area (249), point (250), platform (251), surface (252) and buoyancy (253)
// effectors. Box2D's callbacks only record and decide here. Main thread.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

#include <box2d/box2d.h>

class Collider2D;

// One contact seen from the effector's side: self is the effector's collider, other is what
// touches it. Nothing here is owned, and the pointers are good only as long as Box2D keeps the
// contact. Two bodies touching through several fixtures have several contacts.
struct EffectorContact
{
    b2Body* selfBody;
    Collider2D* selfCollider;
    b2Fixture* selfFixture;
    // Matters for chain shapes, where one fixture has a contact per chain edge; circles, polygons
    // and single edges have just child 0.
    int32_t selfChildIndex;
    b2Body* otherBody;
    Collider2D* otherCollider;
    b2Fixture* otherFixture;
    int32_t otherChildIndex;
    b2Contact* contact;
    // Box2D chooses which fixture is A, and its world manifold normal points from A to B. When
    // this is false the normal has to be negated to point from self to other.
    bool selfIsA;
};

class Effector2D : public Behaviour
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Effector2D, Behaviour, ClassID(Effector2D), "Effector2D")
public:
    Effector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Effector2D() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    virtual void OnContactBegin(EffectorContact& contact) = 0;
    // Empty by default, so an effector that decides once at contact begin need not care. Box2D
    // raises its pre-solve callback for solid contacts, not for sensors, so trigger colliders do
    // not get here.
    virtual void OnContactPreSolve(EffectorContact&) {}
    virtual void UpdateEffector(float timeStep) = 0;
    // True for the effectors that act in UpdateEffector; the platform effector returns false, as
    // it has no work per step.
    virtual bool TracksContacts() const = 0;
    virtual bool RejectsAllContacts() const { return false; }
    virtual bool GetRequiresCollider() const { return true; }
    virtual bool GetDesignedForTrigger() const = 0;
    virtual bool GetDesignedForNonTrigger() const = 0;
    // Virtual because the base keeps records and the platform effector, which tracks no contacts,
    // needs its own way to reach the touching ones.
    virtual void RefreshContacts();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool value);
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    void SetColliderMask(uint32_t mask);
    size_t GetContactCount() const { return m_Contacts.size(); }
    // The live array, not a copy: contacts that begin or end during a world step change it, so
    // don't keep pointers to its elements across a step.
    const dynamic_array<EffectorContact>& GetContacts() const { return m_Contacts; }
    // The world is going and ends the contacts itself.
    void ForgetContacts() { m_Contacts.clear(); }

    // The contact listener's hooks.
    static void ContactBegin(b2Contact* contact);
    static void ContactPreSolve(b2Contact* contact);
    static void ContactEnd(b2Contact* contact);
    // The filter's collider-mask rule: true when it decides the pair (and
    // then collide holds the answer).
    static bool DecidesPair(Collider2D* a, Collider2D* b, bool& collide);

protected:
    void WakeRecordedBodies();
    static void ApplyDrag(b2Body* body, float drag, float angularDrag, float timeStep);
    // The world manifold's normal, from the effector's shape to the other.
    static bool OrientedManifold(const EffectorContact& record, b2WorldManifold& manifold, b2Vec2& normal);

    // Entries are per contact, not per body: a body touching with two fixtures stands here twice.
    dynamic_array<EffectorContact> m_Contacts;
    bool m_UseColliderMask;
    // One bit per layer, tested against the other object's layer. ~(1u << 8) lets every layer but
    // 8 through.
    BitField m_ColliderMask;
    // The link is embedded in the effector, so it can be in one list at a time.
    ListNode<Effector2D> m_StepNode;
};

// Pushes tracked bodies in one direction. The angle is turned by the game object's rotation unless
// the global angle is used: with angle 0 and an object rotated by 90 degrees the push goes along
// world up.
class AreaEffector2D : public Effector2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(AreaEffector2D, Effector2D, ClassID(AreaEffector2D), "AreaEffector2D")
public:
    AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    void Reset() override;
    // Reading stored data fills the fields without passing through the setters, so this has to run
    // afterwards: a stored NaN drag becomes 0 and a force target of 9 becomes 0.
    void CheckConsistency() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnContactBegin(EffectorContact&) override {}
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    // A plain store is enough, since the next UpdateEffector reads the flag afresh.
    void SetUseGlobalAngle(bool value) { m_UseGlobalAngle = value; }
    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float angle);
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float value);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float value);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float value);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float value);
    int GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int value) { m_ForceTarget = uint8_t(value); }

private:
    // Each effector draws from its own generator, so one effector's draws do not advance another's
    // sequence.
    Rand m_Rand;
    float m_ForceAngle;
    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_Drag;
    float m_AngularDrag;
    uint8_t m_ForceTarget;
    bool m_UseGlobalAngle;
};

// Pushes along the line from a source point to the body; a negative magnitude attracts. Mode 0
// ignores distance, 1 divides by it and 2 by its square, with a divisor not below 1. At distance 3
// and magnitude -10 the forces are -10, -3.33 and -1.11.
class PointEffector2D : public Effector2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(PointEffector2D, Effector2D, ClassID(PointEffector2D), "PointEffector2D")
public:
    PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnContactBegin(EffectorContact&) override {}
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float value);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float value);
    float GetDistanceScale() const { return m_DistanceScale; }
    // Has a floor of 0.0001: setting 0 stores that instead.
    void SetDistanceScale(float value);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float value);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float value);
    int GetForceSource() const { return m_ForceSource; }
    void SetForceSource(int value) { m_ForceSource = uint8_t(value); }
    int GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int value) { m_ForceTarget = uint8_t(value); }
    int GetForceMode() const { return m_ForceMode; }
    // An unlisted value is kept and read back as it is; it gives a unit push away from the source,
    // without the magnitude.
    void SetForceMode(int value) { m_ForceMode = uint8_t(value); }

private:
    Rand m_Rand;
    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_DistanceScale;
    float m_Drag;
    float m_AngularDrag;
    // 0 measures from the game object's origin, 1 from the centre of the collider's shape, which
    // differs when the collider has an offset.
    uint8_t m_ForceSource;
    uint8_t m_ForceTarget;
    uint8_t m_ForceMode;
};

// Decides at contact begin whether a body is let through, and that decision holds until the
// contact ends. A body that turns round inside the platform can therefore leave the way it came.
class PlatformEffector2D : public Effector2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(PlatformEffector2D, Effector2D, ClassID(PlatformEffector2D), "PlatformEffector2D")
public:
    PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    void Reset() override;
    void CheckConsistency() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnContactBegin(EffectorContact& contact) override;
    void UpdateEffector(float) override {}
    bool TracksContacts() const override { return false; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }
    void RefreshContacts() override;

    bool GetUseOneWay() const { return m_UseOneWay; }
    // The decision is made at contact begin, so a change has to be carried to contacts already
    // touching; a plain store would leave a resting body under the old rule.
    void SetUseOneWay(bool value);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool value);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool value);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool value);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float value);
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float value);

private:
    bool m_UseOneWay;
    // With this on, a body passing one collider of the platform also passes its others, even where
    // it would have hit their sides.
    bool m_UseOneWayGrouping;
    bool m_UseSideFriction;
    bool m_UseSideBounce;
    float m_SurfaceArc;
    float m_SideArc;
};

class SurfaceEffector2D : public Effector2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(SurfaceEffector2D, Effector2D, ClassID(SurfaceEffector2D), "SurfaceEffector2D")
public:
    SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnContactBegin(EffectorContact& contact) override;
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float value);
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float value);
    bool GetUseContactForce() const { return m_UseContactForce; }
    // Stored without touching the contacts, unlike friction and bounce, whose setters have to
    // reach existing ones.
    void SetUseContactForce(bool value) { m_UseContactForce = value; }
    bool GetUseFriction() const { return m_UseFriction; }
    void SetUseFriction(bool value);
    bool GetUseBounce() const { return m_UseBounce; }
    void SetUseBounce(bool value);

private:
    // A b2Contact keeps the friction and restitution mixed when it was made, so a changed flag
    // takes effect on touching bodies only when written into their contacts.
    void RewriteContacts();

    Rand m_Rand;
    float m_Speed;
    float m_SpeedVariation;
    // The share of the speed difference made up in one update, at most 1. At 1 a body moving at
    // 0.5 on a belt of speed 3 is at 3 after one call; setting 3 stores 1.
    float m_ForceScale;
    bool m_UseContactForce;
    bool m_UseFriction;
    bool m_UseBounce;
};

class BuoyancyEffector2D : public Effector2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(BuoyancyEffector2D, Effector2D, ClassID(BuoyancyEffector2D), "BuoyancyEffector2D")
public:
    BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnContactBegin(EffectorContact&) override {}
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    void SetSurfaceLevel(float value);
    float GetDensity() const { return m_Density; }
    void SetDensity(float value);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float value);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float value);
    float GetFlowAngle() const { return m_FlowAngle; }
    void SetFlowAngle(float value);
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    void SetFlowMagnitude(float value);
    float GetFlowVariation() const { return m_FlowVariation; }
    void SetFlowVariation(float value);

private:
    Rand m_Rand;
    // Measured from the game object's position: an object at y -5 with level 5 has its surface at
    // world y 0.
    float m_SurfaceLevel;
    // Mass per unit of area, as the world is flat: a body of mass 1 in density 2 floats with an
    // area of 0.5 under the surface.
    float m_Density;
    float m_LinearDrag;
    float m_AngularDrag;
    // In degrees, clamped and not wrapped: setting 400 gives just under 360, not 40.
    float m_FlowAngle;
    float m_FlowMagnitude;
    float m_FlowVariation;
};

// The submerged area of a shape below the line y = surface (world), and
// its centroid; 0 for edges and chains.
float SubmergedArea2D(const b2Shape& shape, const b2Transform& xf, float surface, b2Vec2& centroid);
