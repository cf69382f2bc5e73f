#pragma once
// What the physics manager needs of a rigid body: the body component
// implements it (the interface keeps the manager free of the body's class).
// The manager holds bodies in its 64 depth lists through their DepthEntry and
// interpolated ones through an InterpolationRecord. Main thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

namespace PhysicsKit
{
class Actor;
}

class PhysicsBody;
typedef ListNode<PhysicsBody> PhysicsBodyDepthEntry;

enum RigidbodyInterpolation
{
    kNoInterpolation = 0,
    kInterpolate = 1,
    kExtrapolate = 2,
};

class PhysicsBody
{
public:
    virtual ~PhysicsBody() {}
    // The body's dynamic kit actor; null when it has none.
    virtual PhysicsKit::Actor* GetKitActor() const = 0;
    virtual int GetInterpolationMode() const = 0;
    // m_Constraints, and their application after a step.
    virtual int GetConstraints() const = 0;
    virtual void ApplyConstraints() = 0;
    // The body's pose follows its transform this step (kPoseFromTransform).
    virtual bool GetPoseFromTransform() const = 0;
    // Sets the transform's world position and rotation, telling the
    // transform's listeners when notify is set.
    virtual void SetTransformPose(const Vector3f& position, const Quaternionf& rotation, bool notify) = 0;
    // Sends kDidVelocityChange when the game object's supported messages ask
    // for it (bit 32).
    virtual void SendVelocityChange(const Vector3f& velocity) = 0;

    PhysicsBodyDepthEntry& GetDepthEntry() { return m_DepthEntry; }

protected:
    PhysicsBody() : m_DepthEntry(this) {}

private:
    PhysicsBodyDepthEntry m_DepthEntry;
};

struct InterpolationRecord
{
    Vector3f previousPosition;
    Quaternionf previousRotation;
    // Nonzero: leave the body out of the next interpolation (teleported).
    int skip = 0;
    PhysicsBody* body = nullptr;
};
