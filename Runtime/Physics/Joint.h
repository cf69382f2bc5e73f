#pragma once
// Joint (class 57): the abstract base of the 3D joints. Ties the Rigidbody
// of its own game object to a connected body or to the world through one kit
// joint, made by the concrete joint's Create while the game object is active
// and released on deactivation and clean-up. Owns the two local frames
// (from anchor and axis), the automatically configured connected anchor,
// the break values and the collision and preprocessing flags. Main thread
// only, between steps.

#include "Compat/PhysicsKit/PhysicsKit.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/JointValues.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <limits>

class Rigidbody;
class Transform;

class Joint : public Quelt::Component
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Joint, Quelt::Component, ClassID(Joint), "Joint")
public:
    enum FrameFlags
    {
        kFrameAxes = 1,
        kFrameAnchors = 2,
    };

    Joint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(Quelt::DeactivateOperation operation) override;

    // The joint's own slots.
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    virtual void SetEnableCollision(bool value);
    virtual void CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    virtual void Create() = 0;
    virtual void FramesChanged(int flags);

    void SetConnectedBody(PPtr<Rigidbody> body);
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    // The connected body when the reference resolves to one.
    Rigidbody* GetConnectedRigidbody() const { return ConnectedBody(); }
    static Rigidbody* ResolveBody(const PPtr<Rigidbody>& body);
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void SetEnablePreprocessing(bool enable);

    // The constraint force and torque of the kit joint; zero without one.
    void GetCurrentForces(Vector3f& linear, Vector3f& angular) const;
    void ReleaseJoint();
    // True when it computed the frames.
    bool FinalizeCreate(bool swapBodies);
    void UpdateFrames(int flags);
    PhysicsKit::KitJoint* GetKitJoint() const { return m_Joint; }

    // The live joint a kit joint's user data names, or null.
    static Joint* FromKitUserData(void* userData);

protected:
    // The component's fields, the type's version (0: none) and the leading
    // joint fields the joint stores.
    template <class TransferFunction>
    void TransferLeading(TransferFunction& transfer, bool axis, bool anchors, int version = 0);
    template <class TransferFunction> void TransferTrailing(TransferFunction& transfer);

    bool IsActiveJoint() const;
    Rigidbody* OwnBody() const;
    // The connected body when it resolves (its game object may be inactive).
    Rigidbody* ConnectedBody() const;
    // The connected body's transform when its game object is active.
    Transform* ConnectedTransform() const;
    // The kit's own and connected actors, as a new joint gets them.
    PhysicsKit::Actor* OwnActor() const;
    PhysicsKit::Actor* ConnectedActor() const;
    // A new kit joint of the type with identity frames; null without an own
    // body or a running kit.
    PhysicsKit::KitJoint* CreateKitJoint(PhysicsKit::JointType type);
    void WakeBothActors() const;

    PPtr<Rigidbody> m_ConnectedBody;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    bool m_AutoConfigureConnectedAnchor;
    Vector3f m_ConnectedAnchor;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;

    PhysicsKit::KitJoint* m_Joint;
    bool m_NeedsFrameUpdate;
};

template <class TransferFunction>
void Joint::TransferLeading(TransferFunction& transfer, bool axis, bool anchors, int version)
{
    Super::Transfer(transfer);
    if (version > 0)
        transfer.SetVersion(version);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kSettingFieldFlag);
    if (anchors)
        transfer.Transfer(m_Anchor, "m_Anchor", kSettingFieldFlag);
    if (axis)
        transfer.Transfer(m_Axis, "m_Axis", kSettingFieldFlag);
    if (anchors)
    {
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", kSettingFieldFlag);
        transfer.Align();
        transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kSettingFieldFlag);
    }
}

template <class TransferFunction> void Joint::TransferTrailing(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}
