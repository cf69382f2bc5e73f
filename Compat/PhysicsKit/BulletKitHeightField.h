#pragma once
// The Bullet kit's height fields (BulletKitHeightField.cpp): the kit object
// and the collision shape a height field geometry is simulated and queried
// through. Main thread.

#include "Compat/PhysicsKit/PhysicsKit.h"

#include <memory>

class btCollisionShape;

namespace PhysicsKit
{
// Null for a description IsValidHeightFieldDesc refuses.
HeightField* CreateBulletHeightField(const HeightFieldDesc& desc);
// A shape over a copy of the field's samples, laid out as Geometry says;
// null without a field.
std::unique_ptr<btCollisionShape> MakeBulletHeightFieldShape(const Geometry& geometry);
} // namespace PhysicsKit
