/*
 * Puts Box2D joints behind serialized components that hold their settings whether or not a live
 * joint exists. Joint2D keeps the joint pointer, the connected body and the break limits, and each
 * concrete kind supplies CreateJoint to turn its stored settings into a Box2D joint. Setters check
 * a value, store it, then write it to the live joint or rebuild it, so a setter called on an
 * inactive object takes effect at the next creation. Values marked as auto-configured are measured
 * at creation from the current poses and overwrite the stored ones. Since rebuilding replaces the
 * pointer, callers fetch GetJoint again after a setter.
 */
#pragma once
// The 2D joints. Joint2D (class 230, abstract) owns at most one Box2D joint
// between the Rigidbody2D of its game object and a connected body (or the
// world's ground body): built when it becomes active and enabled, destroyed
// when it stops, rebuilt when a setting only construction can apply
// changes, otherwise written live. A joint with a finite break force or
// torque is checked after every world step and destroyed when it breaks.
// AnchoredJoint2D (229) adds the two anchors and their auto-configuration.
// Angles are degrees here, radians in Box2D. Main thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <box2d/box2d.h>

class Rigidbody2D;
class Joint2D;

// Joint2D embeds this node by value while still incomplete, so ListNode has to compile with only
// the forward declaration above.
typedef ListNode<Joint2D> Joint2DBreakNode;

// Shared by hinge, slider and wheel, so the units depend on the owner: 90 on a hinge is degrees
// per second (1.5708 rad/s in Box2D), 2 on a slider is two world units per second. The maximum is
// a torque on hinge and wheel.
struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;
    static const char* GetTypeString() { return "JointMotor2D"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Stored data is matched by these names, so renaming one makes existing data lose the
        // value.
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};

// The pair may be stored in reverse: 30 and -30 stay as given here, and the hinge hands Box2D the
// minimum and the maximum.
struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
    static const char* GetTypeString() { return "JointAngleLimits2D"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
};

// Unlike the angle limits, a reversed pair is corrected by the slider's setter: lower 2 with upper
// 1 becomes 2 and 2. The default pair of zeros leaves no travel once limits are in use.
struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
};

// The angle is the direction of the suspension axis in degrees; the default 90 gives the local
// axis (0, 1).
struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;
    static const char* GetTypeString() { return "JointSuspension2D"; }
    static bool MightContainPPtr() { return false; }
    // Older data holds an axis vector, m_LocalAxis, in place of the angle, and reading converts
    // it: (0, 1) becomes 90 and (-1, 0) becomes 180.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Joint2D : public Behaviour
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Joint2D, Behaviour, ClassID(Joint2D), "Joint2D")
public:
    Joint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint2D() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Repairs values that a read brought in unchecked: a break force of -4 becomes 0, and a NaN
    // break torque becomes infinity, which means unbreakable.
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(Quelt::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The base class fields come first, and the flag bytes are followed by an alignment, so the
    // order of the calls is the stored layout. A pass that only remaps references handles the
    // connected body and skips the rest.
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // May leave the joint null, for example when a body would connect to itself, so a call to it
    // is no proof that a joint exists.
    virtual void CreateJoint() = 0;
    // The flag tells kinds with a captured reference angle whether to drop it. Disabling keeps the
    // angle, while setting the connected body makes the next creation measure it again.
    virtual void DestroyJoint(bool connectedBodyChanged);
    // With false the own body is Box2D's body A, which fixes the sign of angles and translations
    // read from the joint.
    virtual bool IsBodyOrderSwapped() const { return false; }
    // When false, the connected body and the collision flag are refused by their setters with a
    // logged message, and both are transferred with flag 1 in place of 2048.
    virtual bool SupportsConnectedBody() const { return true; }

    // Null while the component is disabled or creation was refused.
    b2Joint* GetJoint() const { return m_Joint; }
    // The world is going and frees the joint itself.
    void ForgetJoint() { m_Joint = nullptr; }
    const PPtr<Rigidbody2D>& GetConnectedRigidBody() const { return m_ConnectedRigidBody; }
    // An ID of 0 means the world. Setting the body that is already connected still counts as a
    // change, so reference angles are measured anew.
    void SetConnectedRigidBody(int instanceID);
    bool GetEnableCollision() const { return m_EnableCollision; }
    // Box2D takes this flag only from the joint definition, so a live joint cannot be switched in
    // place.
    void SetEnableCollision(bool enable);
    float GetBreakForce() const { return m_BreakForce; }
    // Negative values become 0, NaN keeps the old limit, and infinity is accepted as no limit.
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    // Box2D wants the inverse of the time step, so a step below a small floor, such as 0.00005,
    // returns zero rather than a huge force.
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;
    void RecreateJoint(bool connectedBodyChanged);
    bool GetCreatedSinceActivation() const { return m_CreatedSinceActivation; }

    b2Body* GetOwnB2Body();
    b2Body* GetConnectedB2Body();
    // Links the break node while at least one limit is finite. Force infinite with torque 0 stays
    // linked; only both infinite unlinks it.
    void UpdateBreakRegistration();
    Joint2DBreakNode& GetBreakNode() { return m_BreakNode; }

protected:
    // Active game object, and a named connected body on an active one.
    bool PassesCreationGate() const;
    // After an animation wrote the properties (an awake with
    // kAwakeAnimationProperties): set them again through their setters.
    virtual void ApplyAnimatedProperties() {}
    Rigidbody2D* ResolveConnectedBody() const;
    bool IsActiveAndEnabled() const;
    // Takes the base definition so that every kind can share the call; Box2D picks the concrete
    // joint from the definition's type field and copies the values, so the definition may live on
    // the stack.
    void CreateJointFromDef(b2JointDef& def);
    // Reads: a non-finite or negative value is refused, the old one kept.
    static bool Refuse(float value) { return !std::isfinite(value); }

    bool m_EnableCollision;
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    float m_BreakForce;
    float m_BreakTorque;
    // The memory belongs to the Box2D world, which also frees a body's joints together with the
    // body. The pointer must be cleared on each of those paths or it dangles.
    b2Joint* m_Joint;
    // Kept as an ID, which can still be compared after the body itself is gone.
    int m_PreviousConnectedRigidBody;
    // Tells the first creation after an activation, which measures auto-configured values, from
    // later rebuilds, which must keep them.
    bool m_CreatedSinceActivation;
    Joint2DBreakNode m_BreakNode;
};

// The own anchor is in the own body's space. The connected one is in the connected body's space,
// or in world space when there is none: a body at (2, 0) with anchor (1, 0) gets (3, 0).
class AnchoredJoint2D : public Joint2D
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(AnchoredJoint2D, Joint2D, ClassID(AnchoredJoint2D), "AnchoredJoint2D")
public:
    AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool value);

    // Box2D bodies have no scale, so the lossy scale is multiplied in here: anchor (1, 1) under
    // scale (2, 3) gives (2, 3).
    void CalculateLocalAnchors(b2Vec2& localA, b2Vec2& localB);
    float GetWorldAnchorDistance(const b2Vec2& localA, const b2Vec2& localB);

protected:
    // What every anchored joint's creation starts with: the gate, then the
    // local anchors. False when no joint is to be made.
    bool PassesGateWithLocalAnchors(b2Vec2& localA, b2Vec2& localB);
    // Reading data of version 3 or lower turns this off whatever the object held before, so the
    // stored connected anchor is not overwritten at creation.
    bool m_AutoConfigureConnectedAnchor;
    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
};

// Backed by one of two Box2D types: a distance joint, or a rope joint when only the maximum
// counts.
class DistanceJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(DistanceJoint2D, AnchoredJoint2D, ClassID(DistanceJoint2D), "DistanceJoint2D")
public:
    DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void ApplyAnimatedProperties() override;
    void CreateJoint() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDistance() const { return m_Distance; }
    // Clamped to 0.005 through 1000000; NaN keeps the old length. A live joint takes the new
    // length without a rebuild.
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    // A change swaps the Box2D joint type and needs a new joint; setting the present value leaves
    // the live joint alone.
    void SetMaxDistanceOnly(bool value);
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    // Only stores the flag: the current distance stays until a later creation measures it.
    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }

private:
    bool m_AutoConfigureDistance;
    float m_Distance;
    bool m_MaxDistanceOnly;
};

class SpringJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(SpringJoint2D, AnchoredJoint2D, ClassID(SpringJoint2D), "SpringJoint2D")
public:
    SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void ApplyAnimatedProperties() override;
    void CreateJoint() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    // Negative values become 0, and a non-finite one keeps the old frequency rather than being
    // clamped to the top.
    void SetFrequency(float frequency);
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }

private:
    bool m_AutoConfigureDistance;
    float m_Distance;
    float m_DampingRatio;
    float m_Frequency;
};

class FixedJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(FixedJoint2D, AnchoredJoint2D, ClassID(FixedJoint2D), "FixedJoint2D")
public:
    FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void ApplyAnimatedProperties() override;
    void CreateJoint() override;
    void DestroyJoint(bool connectedBodyChanged) override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);
    // Returns 0 without a live joint, even while a captured angle is being kept for the next one.
    float GetReferenceAngle() const;

private:
    float m_DampingRatio;
    float m_Frequency;
    // A separate flag is needed because 0 is a valid captured angle.
    bool m_ReferenceAngleCaptured;
    float m_CapturedReferenceAngle;
};

class HingeJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(HingeJoint2D, AnchoredJoint2D, ClassID(HingeJoint2D), "HingeJoint2D")
public:
    HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    // SetMotor switches the motor on as a side effect, so the use flags have to survive the
    // passage through the setters.
    void ApplyAnimatedProperties() override;
    void CreateJoint() override;
    void DestroyJoint(bool connectedBodyChanged) override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    // Also turns the motor on. To store a motor that is off, call SetUseMotor(false) afterwards.
    void SetMotor(const JointMotor2D& motor);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    void SetLimits(const JointAngleLimits2D& limits);
    int GetLimitState() const;
    float GetReferenceAngle() const;
    // Measured as body B relative to body A, and the own body is A: turning it by 20 degrees reads
    // as -20.
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    bool m_UseMotor;
    JointMotor2D m_Motor;
    bool m_UseLimits;
    JointAngleLimits2D m_AngleLimits;
    bool m_ReferenceAngleCaptured;
    float m_CapturedReferenceAngle;
};

class SliderJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(SliderJoint2D, AnchoredJoint2D, ClassID(SliderJoint2D), "SliderJoint2D")
public:
    SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void ApplyAnimatedProperties() override;
    void CreateJoint() override;
    void DestroyJoint(bool connectedBodyChanged) override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetAngle() const { return m_Angle; }
    // Box2D fixes the slide axis at construction, so a new angle rebuilds the joint.
    void SetAngle(float angle);
    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    void SetAutoConfigureAngle(bool value) { m_AutoConfigureAngle = value; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    void SetLimits(const JointTranslationLimits2D& limits);
    int GetLimitState() const;
    float GetReferenceAngle() const;
    // Movement of the connected anchor along the own body's axis, so the own body itself travels
    // the opposite way.
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

private:
    bool m_AutoConfigureAngle;
    float m_Angle;
    bool m_UseMotor;
    JointMotor2D m_Motor;
    bool m_UseLimits;
    JointTranslationLimits2D m_TranslationLimits;
    bool m_ReferenceAngleCaptured;
    float m_CapturedReferenceAngle;
};

// Makes no joint against the world: without a connected body GetJoint stays null and the readings
// are 0.
class WheelJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(WheelJoint2D, AnchoredJoint2D, ClassID(WheelJoint2D), "WheelJoint2D")
public:
    WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void ApplyAnimatedProperties() override;
    void CreateJoint() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    JointSuspension2D m_Suspension;
    bool m_UseMotor;
    JointMotor2D m_Motor;
};

class FrictionJoint2D : public AnchoredJoint2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(FrictionJoint2D, AnchoredJoint2D, ClassID(FrictionJoint2D), "FrictionJoint2D")
public:
    FrictionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void ApplyAnimatedProperties() override;
    void CreateJoint() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);

private:
    float m_MaxForce;
    float m_MaxTorque;
};

// Derives from Joint2D directly because it holds a relative pose and needs no anchors.
class RelativeJoint2D : public Joint2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(RelativeJoint2D, Joint2D, ClassID(RelativeJoint2D), "RelativeJoint2D")
public:
    RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void ApplyAnimatedProperties() override;
    void CreateJoint() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);
    float GetCorrectionScale() const { return m_CorrectionScale; }
    void SetCorrectionScale(float scale);
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    void SetAutoConfigureOffset(bool value) { m_AutoConfigureOffset = value; }
    // The connected body's position in the own body's frame: for an own body at the origin turned
    // by 90 degrees, a body at (1, 0) is at (0, -1).
    Vector2f GetLinearOffset() const;
    void SetLinearOffset(const Vector2f& offset);
    float GetAngularOffset() const;
    void SetAngularOffset(float degrees);
    // The world point the own body is driven to, or zero without a joint.
    Vector2f GetTarget() const;

private:
    float m_MaxForce;
    float m_MaxTorque;
    float m_CorrectionScale;
    bool m_AutoConfigureOffset;
    Vector2f m_LinearOffset;
    float m_AngularOffset;
};

// Pulls a point of its own body towards a world position, so it has no second body to choose.
class TargetJoint2D : public Joint2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(TargetJoint2D, Joint2D, ClassID(TargetJoint2D), "TargetJoint2D")
public:
    TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    void ApplyAnimatedProperties() override;
    void CreateJoint() override;
    bool IsBodyOrderSwapped() const override { return true; }
    bool SupportsConnectedBody() const override { return false; }
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetAnchor() const { return m_Anchor; }
    void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetTarget() const { return m_Target; }
    void SetTarget(const Vector2f& target);
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    void SetAutoConfigureTarget(bool value) { m_AutoConfigureTarget = value; }
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

private:
    Vector2f m_Anchor;
    Vector2f m_Target;
    // When set, creation puts the target at the anchor's present world position, so a new joint
    // starts without a pull.
    bool m_AutoConfigureTarget;
    float m_MaxForce;
    float m_DampingRatio;
    float m_Frequency;
};

// The fixed step's break test, after the write-back: breaking joints get
// "OnJointBreak2D" and are destroyed.
void CheckJointBreaks2D(List<Joint2DBreakNode>& joints, float timeStep);
