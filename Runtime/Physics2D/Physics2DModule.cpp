// The 2D physics module's entry: its classes, its script calls and the
// manager behind IPhysics2D.
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Physics2DScripting.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"

namespace
{
void RegisterPhysics2DClasses(ClassRegistrationContext&)
{
    // The module's order; the joints, the edge and polygon colliders and the
    // effectors join it as they are built.
    RegisterInitializeClassCallback(ClassID(Physics2DSettings), &Physics2DSettings::RegisterClass,
                                    &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
    RegisterInitializeClassCallback(ClassID(Rigidbody2D), &Rigidbody2D::RegisterClass, &Rigidbody2D::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(PhysicsMaterial2D), &PhysicsMaterial2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(Collider2D), &Collider2D::RegisterClass, &Collider2D::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(CircleCollider2D), &CircleCollider2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(BoxCollider2D), &BoxCollider2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(EdgeCollider2D), &EdgeCollider2D::RegisterClass,
                                    &EdgeCollider2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(PolygonCollider2D), &PolygonCollider2D::RegisterClass,
                                    &PolygonCollider2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(PhysicsUpdateBehaviour2D), &PhysicsUpdateBehaviour2D::RegisterClass,
                                    nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(ConstantForce2D), &ConstantForce2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
}
} // namespace

void RegisterModule_Physics2D()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterPhysics2DClasses);
    manager.AddRegisterICallsCallback(&RegisterPhysics2DInternalCalls);
    manager.AddSetupCallback(&CreatePhysicsManager2D);
    manager.AddCleanupAllModulesCallback(&DestroyPhysicsManager2D);
}
