#pragma once
// Collider (class 56): the abstract base of the 3D colliders. Owns one kit
// shape, placed on the actor of the nearest active Rigidbody on its game
// object or above it (a compound body), or on a static actor of its own.
// Keeps the shape's pose, material, trigger flag, contact offset and its two
// filter records in step with the component. The ignore list is read by the
// collision filter on the step's threads; it changes only on the main
// thread between steps. Everything else: main thread only.

#include "Compat/PhysicsKit/PhysicsKit.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/PhysicsCollider.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <vector>

class PhysicMaterial;
class Rigidbody;
class Transform;

// Report codes of simulation word 0 (bits 8 and up).
enum ColliderReportCode : uint32_t
{
    kReportNothing = 0,
    kReportEnterExit = 532,
    kReportStay = 540,
};
// Supported-messages bits that ask for reports.
constexpr uint32_t kSupportsCollisionStay = 1;
constexpr uint32_t kSupportsCollisionEnterExit = 2;
constexpr uint32_t kSupportsTriggerStay = 512;
// The transform-change bit the primitive colliders set when their own
// geometry or frame changed.
constexpr int kColliderGeometryChanged = int(0x80000000u);

uint32_t ReportCodeForMessages(uint32_t supportedMessages);
// The game object's supported-messages mask; 0 for none.
uint32_t SupportedMessagesOf(const Quelt::GameObject* go);

// A world frame without scale: where a shape sits.
struct ShapeFrame
{
    Vector3f position;
    Quaternionf rotation = Quaternionf::identity();
};

class Collider : public Quelt::Component, public PhysicsCollider
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Collider, Quelt::Component, ClassID(Collider), "Collider")
public:
    Collider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider() override;

    // Message handlers and the filter's reads of the colliders.
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SupportedMessagesDidChange(int mask) override;
    void Deactivate(Quelt::DeactivateOperation operation) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The virtual operations of the colliders, in slot order.
    virtual void SetEnabled(bool value);
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool value);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    virtual Rigidbody* GetRigidbody() const;
    virtual AABB GetBounds() const;
    virtual void Create(const Rigidbody* ignoredBody) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void Recreate();
    virtual void CreateIfNeeded();
    // The frame of the shape in the world (the base: the transform's pose).
    virtual ShapeFrame GetShapeWorldFrame(const Transform& transform) const;
    virtual void TransformChanged(int flags);
    virtual void UpdateStaticPose();

    bool GetEnabled() const { return m_Enabled; }
    PhysicsKit::Shape* GetShape() const { return m_Shape; }
    const PPtr<PhysicMaterial>& GetMaterial() const { return m_Material; }
    void SetMaterial(const PPtr<PhysicMaterial>& material);
    float GetContactOffset() const { return m_ContactOffset; }
    void SetContactOffset(float value);

    void FinishCreate(const PhysicsKit::Geometry& geometry, const Rigidbody* ignoredBody);
    void CreateShape(const PhysicsKit::Geometry& geometry, PhysicsKit::Actor& actor, int mode, bool noContacts);
    Rigidbody* FindAttachedRigidbody(const Rigidbody* ignoredBody) const;
    void CreateIfActive(const Rigidbody* ignoredBody);
    // False (with the message) when the pose relative to the body is not finite.
    bool CalculateLocalPose(const Transform& bodyTransform, ShapeFrame& local) const;
    void SetLocalPose(const ShapeFrame& local, bool wake = true);
    void UpdateBodyMass();
    void SetLayerFilterData();
    void SetNoContacts(bool value);
    void IgnoreCollision(Collider& other, bool ignore);
    bool IsIgnoring(const Collider& other) const;
    const std::vector<Collider*>& GetIgnoredColliders() const { return m_IgnoredColliders; }
    static AABB GetShapeWorldBounds(const PhysicsKit::Shape& shape);
    // The closest point of the bounds and its squared distance to the point.
    Vector3f ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const;
    // This collider's shape alone against the ray (unit direction): false
    // without a shape or from inside it (distance 0).
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const;

    // PhysicsCollider.
    PhysicsKit::Shape* GetKitShape() const override { return m_Shape; }
    bool IgnoresCollider(const PhysicsCollider& other) const override;
    void SetIgnoresCollider(PhysicsCollider& other, bool ignore) override;

protected:
    Transform& GetOwnTransform() const;
    PhysicsKit::Material* ChooseKitMaterial() const;
    uint32_t ComputeShapeFlags(uint32_t flags) const;

    PPtr<PhysicMaterial> m_Material;
    PhysicsKit::Shape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    std::vector<Collider*> m_IgnoredColliders;
    float m_ContactOffset;

private:
    static void OnLayerChanged(Object* receiver, int, MessageData&);
    static void OnForceRecreate(Object* receiver, int, MessageData&);
    static void OnTransformChanged(Object* receiver, int, MessageData& data);
};

// Kit conversions shared by the module's components.
inline PhysicsKit::Vec3 ToKitVec(const Vector3f& v)
{
    return PhysicsKit::Vec3{v.x, v.y, v.z};
}
inline Vector3f FromKitVec(const PhysicsKit::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline PhysicsKit::Quat ToKitQuat(const Quaternionf& q)
{
    return PhysicsKit::Quat{q.x, q.y, q.z, q.w};
}
inline Quaternionf FromKitQuat(const PhysicsKit::Quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
inline PhysicsKit::Pose ToKitPose(const Vector3f& p, const Quaternionf& q)
{
    PhysicsKit::Pose pose;
    pose.p = ToKitVec(p);
    pose.q = ToKitQuat(q);
    return pose;
}

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", kSettingFieldFlag);
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger", kSettingFieldFlag);
    transfer.Transfer(m_Enabled, "m_Enabled", kEditAsToggleFlag | kHideInEditorMask);
    transfer.Align();
}
