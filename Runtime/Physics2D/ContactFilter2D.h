#pragma once
// ContactFilter2D: the world's contact filter. Replaces Box2D's category and
// group test with the engine's rules: a dynamic side or a trigger, both
// colliders enabled, the layer matrix (or an effector's collider mask), and
// no ignored pair. Box2D calls it inside the step. Main thread only.

#include <box2d/box2d.h>

class ContactFilter2D : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
