/*
 * Declares the joints' stored settings and how those settings are saved and loaded. Each class has
 * one Transfer template that serves both directions and brackets its own fields between the base's
 * TransferLeading and TransferTrailing. The order of those calls is the layout of a binary stream,
 * so moving, adding or dropping a line changes which saved data can be read. Transfer works on the
 * fields directly and not through the setters, so the setters' clamping and pushing play no part
 * in it. CharacterJoint and ConfigurableJoint also accept an older layout, in which every limit
 * carried its own spring, and convert it while reading.
 */
#pragma once
// The five concrete 3D joints over the base of Joint.h: FixedJoint (138)
// holds the relative pose, HingeJoint (59) turns about one axis (a revolute
// kit joint, or a D6 one while its spring is in effect), SpringJoint (145)
// keeps the anchors within a distance band, CharacterJoint (144) is the
// limited ball-and-socket of ragdolls and ConfigurableJoint (153) exposes the
// six-axis joint. Setters clamp silently, store, and push to the kit joint
// when there is one. Main thread only.

#include "Runtime/Physics/Joint.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

// Adds no fields of its own, so its saved form is only the two base parts. Joint settings
// therefore come entirely from the base class.
class FixedJoint : public Joint
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(FixedJoint, Joint, ClassID(FixedJoint), "FixedJoint")
public:
    FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}
    void Reset() override;
    void Create() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The leading part has to come first and the trailing part last, as in the other joints,
        // because a binary reader takes the fields in the order of these calls.
        TransferLeading(transfer, false, false);
        TransferTrailing(transfer);
    }
};

// Spring, motor and limits each pair a switch with a struct of values. The struct is stored and
// saved whether or not its switch is on, so turning a feature off does not lose its settings.
class HingeJoint : public Joint
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(HingeJoint, Joint, ClassID(HingeJoint), "HingeJoint")
public:
    HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    void Create() override;
    void CheckConsistency() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferLeading(transfer, true, true);
        transfer.Transfer(m_UseSpring, "m_UseSpring");
        // A bool takes one byte in a binary stream, so padding follows before the struct after it.
        // Each of the three switches here is followed by a struct and therefore needs its own
        // Align; removing one would shift every later field of existing binary data.
        transfer.Align();
        transfer.Transfer(m_Spring, "m_Spring");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_Limits, "m_Limits");
        TransferTrailing(transfer);
    }

    bool GetUseSpring() const { return m_UseSpring; }
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseLimits() const { return m_UseLimits; }
    // Returns a reference to the stored struct, so a caller that keeps the reference sees later
    // changes made through SetSpring. Copy the struct when old and new values have to be compared.
    // The same goes for the motor and the limits.
    const JointSpring& GetSpring() const { return m_Spring; }
    const JointMotor& GetMotor() const { return m_Motor; }
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetUseLimits(bool value);
    // Because the setter clamps silently, GetLimits may return something other than what was
    // passed in. Read the value back when the effective one matters.
    void SetLimits(const JointLimits& limits);
    void SetSpring(const JointSpring& spring);
    void SetMotor(const JointMotor& motor);
    void SetUseMotor(bool value);
    // Reaches further than the other switches: the spring decides whether the hinge is a revolute
    // or a D6 kit joint, so the kind of joint underneath can change with it.
    void SetUseSpring(bool value);
    // Degrees in (-180, 180] and degrees per second.
    float GetAngle() const;
    float GetVelocity() const;
    // Tells which of the two kinds of kit joint is meant, which code that talks to the kit joint
    // has to know before it treats it as one or the other.
    bool IsD6() const;

private:
    // The three clamp helpers are static and take their argument by value: they depend on no joint
    // state, and the caller's struct stays as it was passed.
    static JointLimits ClampLimits(JointLimits limits);
    static JointSpring ClampSpring(JointSpring spring);
    static JointMotor ClampMotor(JointMotor motor);
    void BuildKitJoint();
    void RebuildKeepingPoses();
    void ApplyTwistMotion();
    void ApplyUseLimits();
    void ApplyLimits();
    void ApplySpring();
    void ApplyMotor();
    void ApplyUseMotor();
    void ApplySettings(const PhysicsKit::Pose& pose0, const PhysicsKit::Pose& pose1);
    void KitRotations(Quaternionf& q0, Quaternionf& q1) const;

    bool m_UseSpring;
    JointSpring m_Spring;
    bool m_UseMotor;
    JointMotor m_Motor;
    bool m_UseLimits;
    JointLimits m_Limits;
    // This flag and the rotation below are left out of Transfer, so neither is saved. Loading
    // restores the settings above but not these two, which have to be established at run time.
    bool m_UseSpringDrive;
    Quaternionf m_InitialRelativeRotation;
};

// The only joint here whose own saved fields are all plain floats, so no Align is needed between
// them.
class SpringJoint : public Joint
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(SpringJoint, Joint, ClassID(SpringJoint), "SpringJoint")
public:
    SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void Create() override;
    // Matters after a load, since Transfer puts file values into the fields without the setters'
    // clamping.
    void CheckConsistency() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferLeading(transfer, false, true, 2);
        transfer.Transfer(m_Spring, "m_Spring", kSettingFieldFlag);
        transfer.Transfer(m_Damper, "m_Damper", kSettingFieldFlag);
        transfer.Transfer(m_MinDistance, "m_MinDistance", kSettingFieldFlag);
        transfer.Transfer(m_MaxDistance, "m_MaxDistance", kSettingFieldFlag);
        transfer.Transfer(m_Tolerance, "m_Tolerance", kSettingFieldFlag);
        TransferTrailing(transfer);
    }

    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }
    void SetSpring(float value);
    void SetDamper(float value);
    void SetMinDistance(float value);
    void SetMaxDistance(float value);
    void SetTolerance(float value);

private:
    void ApplyDistances();
    float m_Spring;
    float m_Damper;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Tolerance;
};

class CharacterJoint : public Joint
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(CharacterJoint, Joint, ClassID(CharacterJoint), "CharacterJoint")
public:
    CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void Create() override;
    void CheckConsistency() override;
    void CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    virtual void SetSwingAxis(const Vector3f& axis);
    // The body stands below the class but must stay in this header, because a template has to be
    // visible where it is instantiated.
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    bool GetEnableProjection() const { return m_EnableProjection; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetLowTwistLimit(const SoftJointLimit& value);
    void SetHighTwistLimit(const SoftJointLimit& value);
    void SetSwing1Limit(const SoftJointLimit& value);
    void SetSwing2Limit(const SoftJointLimit& value);
    // Sets one spring for both twist ends. The low and high limits cannot be given different
    // springs, since only a single member holds it; the two swings share theirs in the same way.
    void SetTwistLimitSpring(const SoftJointLimitSpring& value);
    void SetSwingLimitSpring(const SoftJointLimitSpring& value);
    void SetEnableProjection(bool value);
    void SetProjectionDistance(float value);
    void SetProjectionAngle(float value);

private:
    void SetTwistEnd(bool high);
    void SetSwing(bool second);
    Vector3f m_SwingAxis;
    // Shared by m_LowTwistLimit and m_HighTwistLimit, which hold no spring themselves. Data in the
    // old layout has one spring per end, and Transfer merges the two into this member.
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
};

template <class TransferFunction> void CharacterJoint::Transfer(TransferFunction& transfer)
{
    TransferLeading(transfer, true, true, 2);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    // The field names are the same in both layouts but the limit type is not, so the version has
    // to be checked before the first limit is read. Fields outside this branch are common to both
    // layouts.
    if (transfer.IsOldVersion(1))
    {
        // Locals of the old limit type, which also carries spring and damper. They are needed
        // because the current members have no room for those values.
        SoftJointLimit_Quelt4 low, high, swing1, swing2;
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        // Runs only after both ends have been read, as it makes one spring out of two. Where the
        // ends had different springs, the result cannot preserve both.
        m_TwistLimitSpring = SharedSpring(low, high);
        m_LowTwistLimit = low.ToLimit();
        m_HighTwistLimit = high.ToLimit();
        m_SwingLimitSpring = SharedSpring(swing1, swing2);
        m_Swing1Limit = swing1.ToLimit();
        m_Swing2Limit = swing2.ToLimit();
    }
    else
    {
        // In the current layout each shared spring precedes the two limits it serves: twist
        // spring, low, high, then swing spring, swing 1, swing 2.
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferTrailing(transfer);
}

class ConfigurableJoint : public Joint
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(ConfigurableJoint, Joint, ClassID(ConfigurableJoint), "ConfigurableJoint")
public:
    ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void Create() override;
    void CheckConsistency() override;
    void CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    virtual void SetSecondaryAxis(const Vector3f& axis);
    // Of the five joints only this one overrides the notification; the others run the base version
    // when their frames change.
    void FramesChanged(int flags) override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    // Motions: linear X, Y, Z, then angular X, Y, Z.
    int GetMotion(int axis) const { return m_Motions[axis]; }
    // The axis is an index from 0 to 5 into m_Motions, so 1 is linear Y and 4 is angular Y.
    void SetMotion(int axis, int motion);
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    // Drives: X, Y, Z, angular X, angular YZ, slerp.
    const JointDrive& GetDrive(int index) const { return m_Drives[index]; }
    // The index runs from 0 to 5 but does not number the axes as SetMotion does once past 3.
    void SetDrive(int index, const JointDrive& drive);
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    int GetProjectionMode() const { return m_ProjectionMode; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    bool GetSwapBodies() const { return m_SwapBodies; }

    void SetConfiguredInWorldSpace(bool value);
    void SetSwapBodies(bool value);
    void SetLinearLimit(const SoftJointLimit& value);
    void SetLowAngularXLimit(const SoftJointLimit& value);
    void SetHighAngularXLimit(const SoftJointLimit& value);
    void SetAngularYLimit(const SoftJointLimit& value);
    void SetAngularZLimit(const SoftJointLimit& value);
    void SetLinearLimitSpring(const SoftJointLimitSpring& value);
    void SetAngularXLimitSpring(const SoftJointLimitSpring& value);
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& value);
    void SetTargetPosition(const Vector3f& value);
    void SetTargetVelocity(const Vector3f& value);
    void SetTargetAngularVelocity(const Vector3f& value);
    void SetTargetRotation(const Quaternionf& value);
    void SetRotationDriveMode(int value);
    void SetProjectionMode(int value);
    void SetProjectionDistance(float value);
    void SetProjectionAngle(float value);
    // Takes no poses, unlike the hinge's private function of the same name, and is callable from
    // outside the class.
    void ApplySettings();

private:
    void SanitizeStoredValues();
    void ApplyIfJoint();
    Vector3f m_SecondaryAxis;
    // One array in memory but six separately named fields in saved data: m_Motions[4], for
    // example, is stored as m_AngularYMotion. A change to the index order must be matched in
    // Transfer.
    int m_Motions[6];
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    Vector3f m_TargetPosition;
    Vector3f m_TargetVelocity;
    // Indices 0 to 3 agree with m_Motions, but 4 and 5 do not. Drive 4 covers angular Y and Z
    // together and drive 5 is the slerp drive, whereas motions 4 and 5 are angular Y and angular
    // Z. Do not use one index for both arrays there.
    JointDrive m_Drives[6];
    Quaternionf m_TargetRotation;
    Vector3f m_TargetAngularVelocity;
    int m_RotationDriveMode;
    int m_ProjectionMode;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
    bool m_ConfiguredInWorldSpace;
    bool m_SwapBodies;
};

template <class TransferFunction> void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    TransferLeading(transfer, true, true, 2);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    transfer.Transfer(m_Motions[0], "m_XMotion");
    transfer.Transfer(m_Motions[1], "m_YMotion");
    transfer.Transfer(m_Motions[2], "m_ZMotion");
    transfer.Transfer(m_Motions[3], "m_AngularXMotion");
    transfer.Transfer(m_Motions[4], "m_AngularYMotion");
    transfer.Transfer(m_Motions[5], "m_AngularZMotion");
    // As in CharacterJoint, old data keeps a spring inside each limit under unchanged field names,
    // so the two layouts need separate branches.
    if (transfer.IsOldVersion(1))
    {
        SoftJointLimit_Quelt4 linear, low, high, y, z;
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(low, "m_LowAngularXLimit");
        transfer.Transfer(high, "m_HighAngularXLimit");
        transfer.Transfer(y, "m_AngularYLimit");
        transfer.Transfer(z, "m_AngularZLimit");
        // The linear limit has no partner to share with, so its spring and damper are copied as
        // they are. The angular pairs below go through SharedSpring instead.
        m_LinearLimitSpring = SoftJointLimitSpring{linear.spring, linear.damper};
        m_LinearLimit = linear.ToLimit();
        m_AngularXLimitSpring = SharedSpring(low, high);
        m_LowAngularXLimit = low.ToLimit();
        m_HighAngularXLimit = high.ToLimit();
        m_AngularYZLimitSpring = SharedSpring(y, z);
        m_AngularYLimit = y.ToLimit();
        m_AngularZLimit = z.ToLimit();
    }
    else
    {
        transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    }
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_Drives[0], "m_XDrive");
    transfer.Transfer(m_Drives[1], "m_YDrive");
    transfer.Transfer(m_Drives[2], "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    // The angular drives come after the target rotation, the target angular velocity and the drive
    // mode, not directly after drives 0 to 2. Folding all six into a loop would change the binary
    // layout.
    transfer.Transfer(m_Drives[3], "m_AngularXDrive");
    transfer.Transfer(m_Drives[4], "m_AngularYZDrive");
    transfer.Transfer(m_Drives[5], "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // One Align serves both bools, which lie next to each other in the stream. Padding between
    // them, as the hinge does after each switch, would move m_SwapBodies and make existing binary
    // data read wrongly.
    transfer.Align();
    TransferTrailing(transfer);
}
