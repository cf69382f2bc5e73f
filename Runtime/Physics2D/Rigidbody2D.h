#pragma once
// Rigidbody2D (class 50): makes its game object a simulated 2D body. Owns one
// dynamic or kinematic Box2D body (never static) and the wheel joints that
// freeze its position along X or Y; keeps the body in step with its settings
// and carries the per-body state the manager needs for write-back and moves.
// The body's mass is the engine's own mass reset (ResetBodyMassData2D). Main
// thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <box2d/box2d.h>

class Collider2D;
struct RootMotionRecord;
class Rigidbody2D;

// The poses and saved velocities of one body for write-back, interpolation
// and moves.
struct RigidbodyMotionState2D
{
    explicit RigidbodyMotionState2D(Rigidbody2D* owner) : interpolationNode(this), body(owner) {}
    ListNode<RigidbodyMotionState2D> interpolationNode;
    Rigidbody2D* body;
    Vector3f previousPosition = Vector3f(0, 0, 0);
    Quaternionf previousRotation = Quaternionf::identity();
    Vector3f lastPosition = Vector3f(0, 0, 0);
    Quaternionf lastRotation = Quaternionf::identity();
    Vector3f currentPosition = Vector3f(0, 0, 0);
    Quaternionf currentRotation = Quaternionf::identity();
    Vector2f savedVelocity = Vector2f(0, 0);
    float savedAngularVelocity = 0.0f;
    bool syncing = false;
    bool interpolationValid = false;
    bool movePositionPending = false;
    bool moveRotationPending = false;
};

enum RigidbodyConstraints2D
{
    kFreezePositionX = 1,
    kFreezePositionY = 2,
    kFreezeRotation = 4,
};

class Rigidbody2D : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(Rigidbody2D, Quelt::Component, ClassID(Rigidbody2D), "Rigidbody2D")
public:
    Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(Quelt::DeactivateOperation operation) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    b2Body* GetBody() const { return m_Body; }
    // The world is going and frees the body and its joints itself.
    void ForgetBody();
    RigidbodyMotionState2D& GetMotionState() { return m_MotionState; }
    ListNode<Rigidbody2D>& GetDepthNode() { return m_DepthNode; }

    bool GetUseAutoMass() const { return m_UseAutoMass; }
    void SetUseAutoMass(bool value);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    // Written by the mass reset with auto mass.
    void SetComputedMass(float mass) { m_Mass = mass; }
    bool HasInertia() const { return m_HasInertia; }
    float GetStoredInertia() const { return m_Inertia; }
    float GetInertia() const;
    void SetInertia(float inertia);
    bool HasCenterOfMass() const { return m_HasCenterOfMass; }
    const Vector2f& GetStoredCenterOfMass() const { return m_CenterOfMass; }
    Vector2f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector2f& center);
    Vector2f GetWorldCenterOfMass() const;
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) != 0; }
    void SetFreezeRotation(bool freeze);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    int GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    bool IsSimulated() const { return m_Body != nullptr && m_Body->IsEnabled(); }
    void SetSimulated(bool simulated);
    bool IsSleeping() const { return m_Body != nullptr && !m_Body->IsAwake(); }
    void SetSleeping(bool sleeping);

    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    float GetRotation() const;
    void SetRotation(float degrees);
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    void MovePosition(const Vector2f& position);
    void MoveRotation(float degrees);
    void ResolvePendingMovePosition();
    void ResolvePendingMoveRotation();

    // Mode 0 force, 1 impulse; only a dynamic body is affected.
    void AddForce(const Vector2f& force, int mode);
    void AddRelativeForce(const Vector2f& force, int mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode);
    void AddTorque(float torque, int mode);

    // Conversions with the body's current pose; (0, 0) without a body.
    Vector2f GetPoint(const Vector2f& worldPoint) const;
    Vector2f GetRelativePoint(const Vector2f& localPoint) const;
    Vector2f GetVector(const Vector2f& worldVector) const;
    Vector2f GetRelativeVector(const Vector2f& localVector) const;
    Vector2f GetPointVelocity(const Vector2f& worldPoint) const;
    Vector2f GetRelativePointVelocity(const Vector2f& localPoint) const;

    bool IsTouching(Collider2D* collider);
    bool IsTouchingLayers(uint32_t layerMask);
    // Appends the distinct attached colliders; their count.
    int GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const;

    void RefilterAttachedColliders();
    void RecreateColliders();
    void ResetInvalidPose();
    // The Joint2D components on the body's joints build theirs anew here.
    void RecreateAttachedJoints();
    void RebuildFreezeJoints();
    b2Joint* GetFreezeXJoint() const { return m_FreezeXJoint; }
    b2Joint* GetFreezeYJoint() const { return m_FreezeYJoint; }

    // The first Rigidbody2D on the game object or its ancestors whose game
    // object is active, skipping one.
    static Rigidbody2D* FindAttachedRigidbody(Quelt::GameObject* gameObject, Rigidbody2D* skip);

private:
    static void OnTransformChangedMessage(Object* receiver, int, MessageData& data);
    static void OnLayerChangedMessage(Object* receiver, int, MessageData& data);
    static void OnAnimatorMoveMessage(Object* receiver, int, MessageData& data);
    void OnTransformChanged(int flags);

public:
    // Root motion: the animator's move becomes the body's velocity (dynamic)
    // or position (kinematic).
    void OnAnimatorMove(RootMotionRecord& record);

private:
    void CreateBody();
    void DestroyBody(Quelt::DeactivateOperation operation);
    b2Joint* CreateFreezeJoint(const b2Vec2& axis);
    void DestroyFreezeJoints();
    void WakeBody();

    bool m_UseAutoMass;
    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    uint8_t m_SleepingMode;
    uint8_t m_CollisionDetection;
    int32_t m_Constraints;

    bool m_HasCenterOfMass;
    bool m_HasInertia;
    Vector2f m_CenterOfMass;
    float m_Inertia;
    b2Body* m_Body;
    b2Joint* m_FreezeXJoint;
    b2Joint* m_FreezeYJoint;
    ListNode<Rigidbody2D> m_DepthNode;
    RigidbodyMotionState2D m_MotionState;
};
