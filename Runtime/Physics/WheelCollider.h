#pragma once
// WheelCollider (class 146): one wheel of a vehicle. Every Rigidbody that
// carries wheel colliders on its game object or below owns one kit vehicle
// without a drive train (VehicleKit.h), one wheel slot per wheel collider, at
// most 20. The wheel has no kit shape: its suspension is a ray cast down from
// its centre (in the registry's batch, Vehicles.h), its tire forces follow
// the component's two friction curves, read in place by the kit during the
// vehicle step. Motor torque, brake torque and steer angle live in the kit
// vehicle only. Main thread only.

#include "Compat/PhysicsKit/VehicleKit.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/JointValues.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

struct WheelFrictionCurve
{
    float m_ExtremumSlip = 0.4f;
    float m_ExtremumValue = 1.0f;
    float m_AsymptoteSlip = 0.8f;
    float m_AsymptoteValue = 0.5f;
    float m_Stiffness = 1.0f;

    float Evaluate(float slip) const;
    bool operator==(const WheelFrictionCurve& o) const
    {
        return m_ExtremumSlip == o.m_ExtremumSlip && m_ExtremumValue == o.m_ExtremumValue &&
               m_AsymptoteSlip == o.m_AsymptoteSlip && m_AsymptoteValue == o.m_AsymptoteValue &&
               m_Stiffness == o.m_Stiffness;
    }
    static const char* GetTypeString() { return "WheelFrictionCurve"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ExtremumSlip, "m_ExtremumSlip", kSettingFieldFlag);
        transfer.Transfer(m_ExtremumValue, "m_ExtremumValue", kSettingFieldFlag);
        transfer.Transfer(m_AsymptoteSlip, "m_AsymptoteSlip", kSettingFieldFlag);
        transfer.Transfer(m_AsymptoteValue, "m_AsymptoteValue", kSettingFieldFlag);
        transfer.Transfer(m_Stiffness, "m_Stiffness", kSettingFieldFlag);
    }
};

// The kit vehicle's tire function: shader data = the wheel's two curves,
// forward then sideways (two consecutive WheelFrictionCurve records).
void ComputeWheelTireForce(const void* shaderData, float friction, float longSlip, float latSlip, float camber,
                           float wheelOmega, float wheelRadius, float recipWheelRadius, float restTireLoad,
                           float normalisedTireLoad, float tireLoad, float gravity, float recipGravity,
                           float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment);

struct WheelGroundHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force = 0;
    float forwardSlip = 0;
    float sidewaysSlip = 0;
    Collider* collider = nullptr;
};

class WheelCollider : public Collider
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(WheelCollider, Collider, ClassID(WheelCollider), "WheelCollider")
public:
    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WheelCollider() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Deactivate(Quelt::DeactivateOperation operation) override;
    bool SupportsMaterial() const override { return false; }
    Rigidbody* GetRigidbody() const override { return m_AttachedBody; }
    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void CreateIfNeeded() override;
    void TransformChanged(int flags) override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& value);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& value);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float value);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float value);
    float GetMass() const { return m_Mass; }
    void SetMass(float value);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float value);
    const WheelFrictionCurve& GetForwardFriction() const { return m_Friction[0]; }
    void SetForwardFriction(const WheelFrictionCurve& value);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_Friction[1]; }
    void SetSidewaysFriction(const WheelFrictionCurve& value);

    float GetMotorTorque() const;
    void SetMotorTorque(float value);
    float GetBrakeTorque() const;
    void SetBrakeTorque(float value);
    float GetSteerAngle() const;
    void SetSteerAngle(float degrees);
    bool IsGrounded() const;
    bool GetGroundHit(WheelGroundHit& hit) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    float GetRpm() const;
    float GetSprungMass() const;
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);

    int GetWheelIndex() const { return m_WheelIndex; }
    bool IsInVehicle() const;
    void UpdateQueryLayer();
    // The vehicle went away with the scene.
    void ForgetVehicle();
    // The wheel's centre and force points in its vehicle from the transforms.
    void UpdateWheelGeometry();

    // False for stored values no vehicle can use (no number, huge sizes).
    bool SettingsUsable() const;

private:
    float ScaledRadius() const;
    float ScaledSuspensionDistance() const;
    Rigidbody* FindWheelBody(const Rigidbody* ignoredBody) const;
    void AddWheelToVehicle(Rigidbody& body);
    void SetupWheel(Rigidbody& body, PhysicsKit::VehicleNoDrive& vehicle, int slot);
    void ApplyTravel();
    void ApplyForcePoints();
    void WakeBody() const;
    PhysicsKit::VehicleNoDrive* Vehicle() const;

    Vector3f m_Center;
    float m_Radius;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance;
    float m_ForceAppPointDistance;
    float m_Mass;
    float m_WheelDampingRate;
    // Forward then sideways, side by side: the tire function's shader data.
    WheelFrictionCurve m_Friction[2];

    Rigidbody* m_AttachedBody = nullptr;
    int m_WheelIndex = -1;
};

// Sprung masses of every enabled wheel of the vehicle around its centre of
// mass for the total mass; an equal share each when any would be negative.
void UpdateVehicleSprungMasses(Rigidbody& body, PhysicsKit::VehicleNoDrive& vehicle, float totalMass);

struct PhysicsInternalCallRow;
// The thirty script calls of the wheel.
const PhysicsInternalCallRow* GetWheelColliderInternalCalls();
