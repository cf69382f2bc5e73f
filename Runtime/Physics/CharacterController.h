#pragma once
// CharacterController (class 143): an upright capsule moved by scripts
// (Move, SimpleMove) that slides along obstacles, climbs steps up to its
// step offset and refuses slopes steeper than its limit, outside the
// rigid-body simulation. Owns one kit capsule controller (CharacterKit.h),
// whose shape is the collider's shape. Every shape or controller touched
// during a move reaches the game object's scripts as
// "OnControllerColliderHit" when something there handles it. The
// controller's position and the transform follow each other both ways.
// Main thread only.

#include "Compat/PhysicsKit/CharacterKit.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <vector>

class CharacterController;
struct RootMotionRecord;

// One shape or controller touched during a move.
struct ControllerHitRecord
{
    Collider* other = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0;
};

class CharacterController : public Collider
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(CharacterController, Collider, ClassID(CharacterController),
                                      "CharacterController")
public:
    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterController() override;

    // The root-motion handler.
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetIsTrigger(bool value) override;
    AABB GetBounds() const override;
    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int flags) override;

    int Move(const Vector3f& displacement);
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_CollisionFlags & PhysicsKit::kControllerCollisionDown) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    int GetCollisionFlags() const { return m_CollisionFlags; }

    float GetRadius() const { return m_Radius; }
    void SetRadius(float value);
    float GetHeight() const { return m_Height; }
    void SetHeight(float value);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& value);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float value);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float value);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float value);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool value);

    // (kit radius, kit cylinder height) from the lossy world scale.
    void GetScaledRadiusAndHeight(float& radius, float& height) const;
    // Logs every setting the kit would refuse; false when any.
    bool CheckSettings() const;
    PhysicsKit::Controller* GetKitController() const { return m_Controller; }
    // The kit manager went away with its controllers.
    void ForgetKitController();
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    // An animator's root motion, moved with gravity by its weight.
    void ApplyRootMotion(RootMotionRecord& record);

private:
    void ApplyScaledSize();

    float m_Height;
    float m_Radius;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_SkinWidth;
    float m_MinMoveDistance;
    Vector3f m_Center;

    PhysicsKit::Controller* m_Controller = nullptr;
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0;
    Vector3f m_Velocity;
    Vector3f m_LastGroundedSpeed;
    int m_CollisionFlags = 0;
    double m_LastMoveTime = 0;
};

// The controller manager of the physics scene: made with the scene,
// released before it goes (its controllers' components are told).
void CreateControllerManager();
void ReleaseControllerManager();
PhysicsKit::ControllerManager* GetControllerManager();

struct PhysicsInternalCallRow;
// The nineteen script calls of the controller.
const PhysicsInternalCallRow* GetCharacterControllerInternalCalls();
