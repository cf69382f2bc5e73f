#pragma once
// What the 2D joint kinds share: the bounds and value checks of their
// setters, and the base classes' transfer, which each kind's transfer runs
// first. Main thread only.

#include "Runtime/Physics2D/Joints2D.h"

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <box2d/box2d.h>
#include <cmath>

namespace joints2d
{
inline constexpr float kLimit = 1000000.0f;
// The awake after animated values were written.
inline constexpr int kAwakeAnimationProperties = 16;

// Setters and checks: a non-finite value keeps the old one (NaN never
// reaches Box2D), others are clamped.
inline float ClampOrKeep(float value, float low, float high, float old)
{
    if (!std::isfinite(value))
        return std::isfinite(old) ? (old < low ? low : (old > high ? high : old)) : low;
    return value < low ? low : (value > high ? high : value);
}
inline float Clamped(float value, float low, float high)
{
    return ClampOrKeep(value, low, high, low);
}
inline bool IsFiniteVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
inline b2Vec2 Scaled(const Vector3f& scale, const Vector2f& v)
{
    return b2Vec2(scale.x * v.x, scale.y * v.y);
}
inline Vector3f LossyScaleOf(const Quelt::Component& component)
{
    const Transform* t = component.GetGameObjectPtr() != nullptr ? component.QueryComponent<Transform>() : nullptr;
    return t != nullptr ? t->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
}

// Box2D 2.4 keeps no limit state: derive it as 2.3 did (0 free, 1 at the
// lower limit, 2 at the upper, 3 both equal), read after the step, when the
// position solver may have left the value within its slop.
inline int LimitStateWithinSlop(float value, float lower, float upper, float slop)
{
    if (std::fabs(upper - lower) < 2.0f * slop)
        return 3;
    if (value <= lower + slop)
        return 1;
    if (value >= upper - slop)
        return 2;
    return 0;
}
} // namespace joints2d

template <class TransferFunction> void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    const int connectedFlag = SupportsConnectedBody() ? 2048 : 1;
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connectedFlag);
        return;
    }
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", connectedFlag);
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connectedFlag);
    transfer.Transfer(m_BreakForce, "m_BreakForce", 1);
    transfer.Transfer(m_BreakTorque, "m_BreakTorque", 1);
}

template <class TransferFunction> void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureConnectedAnchor = false;
}
