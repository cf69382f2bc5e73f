#pragma once
// What the physics manager needs of a collider to let two colliders ignore
// each other: its kit shape and its ignore list, which the collider component
// keeps and the collision filter reads (through SetColliderIgnoresFunction)
// on the step's threads. Main thread only, between steps.

namespace PhysicsKit
{
class Shape;
}

class PhysicsCollider
{
public:
    virtual ~PhysicsCollider() {}
    // Null while the collider has no kit shape.
    virtual PhysicsKit::Shape* GetKitShape() const = 0;
    virtual bool IgnoresCollider(const PhysicsCollider& other) const = 0;
    virtual void SetIgnoresCollider(PhysicsCollider& other, bool ignore) = 0;
};
