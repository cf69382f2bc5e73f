/*
 * Answers whether two fixtures may form a contact, in a fixed order: body types, enabled
 * colliders, then an effector's verdict or else the layer matrix. Both of these paths end with the
 * ignored pairs.
 */
#include "Runtime/Physics2D/ContactFilter2D.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"

bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // Static and kinematic bodies meet each other only through triggers.
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    // The collider is kept in the fixture's user data; a fixture without one collides with
    // nothing.
    Collider2D* a = reinterpret_cast<Collider2D*>(fixtureA->GetUserData().pointer);
    Collider2D* b = reinterpret_cast<Collider2D*>(fixtureB->GetUserData().pointer);
    if (a == nullptr || b == nullptr || !a->GetEnabled() || !b->GetEnabled())
        return false;
    bool collide = false;
    // An effector's verdict replaces the layer test, but an ignored pair still overrules it.
    if (Effector2D::DecidesPair(a, b, collide))
        return collide && !(GetPhysicsManager2D() != nullptr && GetPhysicsManager2D()->IsPairIgnored(a, b));
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings, game objects or a matrix of full size, the layer test is passed over and
    // does not reject the pair.
    if (settings != nullptr && a->GetGameObjectPtr() != nullptr && b->GetGameObjectPtr() != nullptr &&
        settings->GetLayerCollisionMatrix().size() == size_t(Physics2DSettings::kLayerCount) &&
        !settings->LayersCollide(a->GetGameObject().GetLayer(), b->GetGameObject().GetLayer()))
        return false;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager == nullptr || !manager->IsPairIgnored(a, b);
}
