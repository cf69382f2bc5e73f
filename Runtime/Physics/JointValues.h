#pragma once
// The value records of the 3D joints (and of the wheel's suspension), their
// stored forms with the old ones, and the clamps and conversions the joints
// share. Plain values; no thread rules of their own.

#include "Compat/PhysicsKit/PhysicsKit.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cmath>

// Upper bound of the joints' clamps: one step below the largest float.
constexpr float kJointRangeMax = 3.4028233e38f;
constexpr float kJointLargestFloat = 3.4028235e38f;

// Degrees to the kit's radians, in this order in single precision.
inline float JointRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * kPI;
}
// The hinge's negated angles.
inline float JointNegatedRadians(float degrees)
{
    return degrees / -360.0f * 2.0f * kPI;
}
// A not-a-number clamps to the upper end.
inline float JointClamp(float value, float low, float high)
{
    if (!(value >= low))
        return std::isnan(value) ? high : low;
    return value > high ? high : value;
}
// Infinity reaches the kit as the largest finite float.
inline float KitBreakValue(float value)
{
    return std::isinf(value) && value > 0 ? kJointLargestFloat : value;
}

struct JointSpring
{
    float spring = 0;
    float damper = 0;
    float targetPosition = 0;
    static const char* GetTypeString() { return "JointSpring"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", kSettingFieldFlag);
        transfer.Transfer(damper, "damper", kSettingFieldFlag);
        transfer.Transfer(targetPosition, "targetPosition", kSettingFieldFlag);
    }
};

struct JointMotor
{
    float targetVelocity = 0;
    float force = 0;
    int freeSpin = 0;
    static const char* GetTypeString() { return "JointMotor"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity", kSettingFieldFlag);
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", kEditAsToggleFlag);
    }
};

struct JointLimits
{
    float min = 0;
    float max = 0;
    float bounciness = 0;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0;
    static const char* GetTypeString() { return "JointLimits"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min", kSettingFieldFlag);
        transfer.Transfer(max, "max", kSettingFieldFlag);
        transfer.Transfer(bounciness, "bounciness", kSettingFieldFlag);
        if constexpr (requires { transfer.DidReadLastProperty(); })
            if (transfer.IsReadingBackwardsCompatible() && !transfer.DidReadLastProperty())
            {
                // Older data kept a bounce for each end.
                float minBounce = 0, maxBounce = 0;
                transfer.Transfer(minBounce, "minBounce", kSettingFieldFlag);
                if (!transfer.DidReadLastProperty())
                    minBounce = 0;
                transfer.Transfer(maxBounce, "maxBounce", kSettingFieldFlag);
                if (!transfer.DidReadLastProperty())
                    maxBounce = 0;
                bounciness = maxBounce > minBounce ? maxBounce : minBounce;
            }
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity", kSettingFieldFlag);
        transfer.Transfer(contactDistance, "contactDistance", kSettingFieldFlag);
    }
};

struct SoftJointLimit
{
    float limit = 0;
    float bounciness = 0;
    float contactDistance = 0;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit", kSettingFieldFlag);
        transfer.Transfer(bounciness, "bounciness", kSettingFieldFlag);
        transfer.Transfer(contactDistance, "contactDistance", kSettingFieldFlag);
    }
};

struct SoftJointLimitSpring
{
    float spring = 0;
    float damper = 0;
    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", kSettingFieldFlag);
        transfer.Transfer(damper, "damper", kSettingFieldFlag);
    }
};

struct JointDrive
{
    float positionSpring = 0;
    float positionDamper = 0;
    float maximumForce = kJointLargestFloat;
    static const char* GetTypeString() { return "JointDrive"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(positionSpring, "positionSpring", kSettingFieldFlag);
        transfer.Transfer(positionDamper, "positionDamper", kSettingFieldFlag);
        transfer.Transfer(maximumForce, "maximumForce", kSettingFieldFlag);
        if (transfer.IsOldVersion(1))
            maximumForce = kJointLargestFloat;
    }
};

// The limit record of old character and configurable joints: read only.
// Fields the data lacks stay 0.
struct SoftJointLimit_Quelt4
{
    float limit = 0;
    float bounciness = 0;
    float spring = 0;
    float damper = 0;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit", kSettingFieldFlag);
        transfer.Transfer(bounciness, "bounciness", kSettingFieldFlag);
        transfer.Transfer(spring, "spring", kSettingFieldFlag);
        transfer.Transfer(damper, "damper", kSettingFieldFlag);
    }
    SoftJointLimit ToLimit() const { return SoftJointLimit{limit, bounciness, 0.0f}; }
};

// A pair of old limits: the new limits and the spring they share.
inline SoftJointLimitSpring SharedSpring(const SoftJointLimit_Quelt4& a, const SoftJointLimit_Quelt4& b)
{
    return SoftJointLimitSpring{a.spring > b.spring ? a.spring : b.spring, a.damper > b.damper ? a.damper : b.damper};
}

// The kit's contact distance of a soft limit: c in kit units, r the
// restitution sent.
inline float ComputeLimitContactDistance(float c, float r)
{
    if (r > 0)
        return 1e-5f;
    if (c > 0)
        return c > 0.2f ? c : 0.2f;
    return 0.2f;
}

// Both records clamped, the limits exchanged when low exceeds high.
void ClampSoftJointLimitPair(SoftJointLimit& low, SoftJointLimit& high);
// The single clamp, angular (0 stays 0, others in [3, 177]) or linear (0
// stays 0, others in [0.001, M]).
SoftJointLimit ClampSoftJointLimit(SoftJointLimit value, bool angular);
SoftJointLimitSpring ClampSoftJointLimitSpring(SoftJointLimitSpring value);
JointDrive ClampJointDrive(JointDrive value);
