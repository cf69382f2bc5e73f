#pragma once
// Rigidbody (class 54): makes its game object a simulated body. Owns one
// dynamic kit actor from its first awake to its clean-up (also while
// inactive, then outside the scene) and keeps it in step with its settings,
// its transform and the scripts' calls. Holds no geometry: the colliders on
// its game object and below put their shapes on its actor. Files itself in
// the physics manager's depth lists and interpolation records. Main thread
// only, between steps.

#include "Compat/PhysicsKit/PhysicsKit.h"
#include "Compat/PhysicsKit/VehicleKit.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Physics/PhysicsBody.h"

#include <vector>

class Collider;
class Transform;

// Frozen axes of m_Constraints.
enum RigidbodyConstraints : int
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112,
};

// Script force modes, and their kit modes.
enum ScriptForceMode : int
{
    kScriptForce = 0,
    kScriptImpulse = 1,
    kScriptVelocityChange = 2,
    kScriptAcceleration = 5,
};
PhysicsKit::ForceMode ToKitForceMode(int scriptMode);

constexpr float kMinimumMass = 1e-7f;
constexpr float kMaximumMass = 1e9f;
constexpr float kMinimumInertia = 1.1920929e-7f;

// Refuses (with the message) a rotation that is not finite or not of unit
// length within 0.01.
bool CheckUnitRotation(const Quaternionf& q, int instanceID);

struct RootMotionRecord;

class Rigidbody : public Quelt::Component, public PhysicsBody
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(Rigidbody, Quelt::Component, ClassID(Rigidbody), "Rigidbody")
public:
    enum BodyFlags : uint32_t
    {
        kPoseFromTransform = 1,
    };

    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesDidChange(int mask) override;
    void Deactivate(Quelt::DeactivateOperation operation) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Actor life.
    void Create(bool active);
    void ReleaseActor(bool reattach);
    void UpdateMassDistribution();
    void SyncPoseFromTransform();
    void WakeUp();
    static void WakeUpKitActor(PhysicsKit::Actor* actor);
    void TransformChanged(int flags);
    void SetKinematicTargetPosition(const Vector3f& p);
    void SetKinematicTargetRotation(const Quaternionf& q);
    void UpdateInterpolation();
    PhysicsKit::Actor* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }

    // Settings.
    float GetMass() const;
    void SetMass(float mass);
    float GetStoredMass() const { return m_Mass; }
    void SetDensity(float density);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    bool GetUseGravity() const;
    void SetUseGravity(bool value);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool value);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    void SetFreezeRotation(bool value);
    int GetConstraints() const override { return m_Constraints; }
    void SetConstraints(int value);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool value);
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& center);
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& tensor);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& q);
    void ResetCenterOfMass();
    void ResetInertiaTensor();
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    bool IsSleeping() const;
    // The body's shapes swept along a unit direction, on the layers its own
    // layer collides with; its own shapes are never hit.
    bool SweepTest(const Vector3f& direction, float distance, int qti, RaycastHit& hit) const;
    // At most 128 hits, valid until the next sweep of all hits.
    const std::vector<RaycastHit>& SweepTestAll(const Vector3f& direction, float distance, int qti) const;
    // The layers the game object's layer collides with (-5 past layer 31).
    uint32_t QueryLayerMask() const;
    void Sleep();
    bool GetImplicitTensor() const { return m_ImplicitTensor; }
    // Kit values that the body does not store.
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float value);
    int GetSolverIterationCount() const;
    void SetSolverIterationCount(int value);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float value);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    // Kept for old scripts: always false or 0, setting does nothing.
    bool GetUseConeFriction() const { return false; }
    void SetUseConeFriction(bool) {}
    float GetSleepVelocity() const { return 0.0f; }
    void SetSleepVelocity(float) {}
    float GetSleepAngularVelocity() const { return 0.0f; }
    void SetSleepAngularVelocity(float) {}
    uint32_t GetBodyFlagsInternal() const { return m_BodyFlags; }

    // Forces and motion.
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& v);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& v);
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& p);
    void SetRotation(const Quaternionf& q);
    void MovePosition(const Vector3f& p);
    void MoveRotation(const Quaternionf& q);
    // An animator's root motion: kinematic bodies are placed, others get the
    // velocity that covers the motion, gravity kept by the record's weight.
    void ApplyRootMotion(RootMotionRecord& record);
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    Vector3f ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const;
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& relativePoint) const;

    // The vehicle of the wheel colliders on the body or below it, with one
    // wheel result per wheel slot, and its number in the vehicle registry.
    PhysicsKit::VehicleNoDrive* GetVehicle() const { return m_Vehicle; }
    std::vector<PhysicsKit::WheelQueryResult>& GetWheelQueryResults() { return m_WheelQueryResults; }
    int GetVehicleIndex() const { return m_VehicleIndex; }
    void SetVehicle(PhysicsKit::VehicleNoDrive* vehicle, int index) { m_Vehicle = vehicle, m_VehicleIndex = index; }
    void SetVehicleIndex(int index) { m_VehicleIndex = index; }
    // The registry released the vehicle.
    void ForgetVehicle();

    // PhysicsBody.
    PhysicsKit::Actor* GetKitActor() const override { return m_InScene ? m_Actor : nullptr; }
    int GetInterpolationMode() const override { return m_Interpolate; }
    void ApplyConstraints() override;
    bool GetPoseFromTransform() const override { return (m_BodyFlags & kPoseFromTransform) != 0; }
    void SetTransformPose(const Vector3f& position, const Quaternionf& rotation, bool notify) override;
    void SendVelocityChange(const Vector3f& velocity) override;

private:
    static void OnTransformChanged(Object* receiver, int, MessageData& data);
    Transform& GetOwnTransform() const;
    void ApplyKinematicSwitch(bool value, bool force);
    void BroadcastRecreateColliders();
    void GatherShapes(std::vector<PhysicsKit::Shape*>& shapes) const;
    bool ForceAllowed(const Vector3f& v) const;
    void ConvertForce(Vector3f& force, int mode, PhysicsKit::ForceMode& kitMode) const;
    void PushSettings();
    void SanitizeStoredValues();
    void RefileDepth();
    bool HasInterpolationRecord() const;
    void SetInterpolationSkip();

    PhysicsKit::Actor* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InScene;
    bool m_ImplicitTensor;
    bool m_ImplicitCenterOfMass;
    bool m_UseGravity;
    bool m_IsKinematic;
    int m_Constraints;
    int m_CollisionDetection;
    int m_AppliedCollisionDetection;
    bool m_DetectCollisions;
    bool m_AppliedDetectCollisions;
    uint8_t m_Interpolate;
    uint32_t m_BodyFlags;
    PhysicsKit::VehicleNoDrive* m_Vehicle = nullptr;
    std::vector<PhysicsKit::WheelQueryResult> m_WheelQueryResults;
    int m_VehicleIndex = -1;

    void UpdateVehicleMass();
};
