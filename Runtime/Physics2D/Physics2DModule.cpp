// The 2D physics module's entry: its classes, its script calls and the
// manager behind IPhysics2D.
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DScripting.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"

namespace
{
// Hands over each class with its ID, its RegisterClass function and its optional hooks, where
// nullptr means the class has no such hook. A base class comes before the classes derived from it,
// and a new class should keep to that. The settings are the only class here with a cleanup hook.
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
    // The abstract base of the four collider shapes that follow. Its InitializeClass is the only
    // one behind the circle and the box, which pass none of their own.
    RegisterInitializeClassCallback(ClassID(Collider2D), &Collider2D::RegisterClass, &Collider2D::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(CircleCollider2D), &CircleCollider2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(BoxCollider2D), &BoxCollider2D::RegisterClass, nullptr, nullptr, nullptr);
    // Unlike the circle and the box, the edge and polygon colliders each bring an InitializeClass
    // in addition to the one of Collider2D.
    RegisterInitializeClassCallback(ClassID(EdgeCollider2D), &EdgeCollider2D::RegisterClass,
                                    &EdgeCollider2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(PolygonCollider2D), &PolygonCollider2D::RegisterClass,
                                    &PolygonCollider2D::InitializeClass, nullptr, nullptr);
    // Abstract, and registered because ConstantForce2D on the next row has it as its base.
    RegisterInitializeClassCallback(ClassID(PhysicsUpdateBehaviour2D), &PhysicsUpdateBehaviour2D::RegisterClass,
                                    nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(ConstantForce2D), &ConstantForce2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    // The root of all the joints and the only one of them with an InitializeClass, so set-up
    // shared by the joints belongs there.
    RegisterInitializeClassCallback(ClassID(Joint2D), &Joint2D::RegisterClass, &Joint2D::InitializeClass, nullptr,
                                    nullptr);
    // The second abstract level: the joints from DistanceJoint2D to FrictionJoint2D derive from
    // this class, while RelativeJoint2D and TargetJoint2D further down derive straight from
    // Joint2D.
    RegisterInitializeClassCallback(ClassID(AnchoredJoint2D), &AnchoredJoint2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(DistanceJoint2D), &DistanceJoint2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(SpringJoint2D), &SpringJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(FixedJoint2D), &FixedJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(HingeJoint2D), &HingeJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(SliderJoint2D), &SliderJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(WheelJoint2D), &WheelJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(FrictionJoint2D), &FrictionJoint2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(RelativeJoint2D), &RelativeJoint2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(TargetJoint2D), &TargetJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    // The abstract base of the five effectors below. It has no InitializeClass itself; only the
    // area and platform effectors bring one.
    RegisterInitializeClassCallback(ClassID(Effector2D), &Effector2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AreaEffector2D), &AreaEffector2D::RegisterClass,
                                    &AreaEffector2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(PointEffector2D), &PointEffector2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(PlatformEffector2D), &PlatformEffector2D::RegisterClass,
                                    &PlatformEffector2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(SurfaceEffector2D), &SurfaceEffector2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(BuoyancyEffector2D), &BuoyancyEffector2D::RegisterClass, nullptr, nullptr,
                                    nullptr);
}
} // namespace

// Only hands callbacks to the module manager; no class is registered and no physics manager is
// created during this call. A function added to the module's start-up belongs in the callback of
// its phase, not directly in here.
void RegisterModule_Physics2D()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterPhysics2DClasses);
    // This callback also empties the cache of managed classes, so they are looked up again after
    // each registration of the script calls.
    manager.AddRegisterICallsCallback(&RegisterPhysics2DInternalCalls);
    // Creating the manager also installs it as the IPhysics2D that other modules call; before this
    // callback has run, that interface is not provided by this module.
    manager.AddSetupCallback(&CreatePhysicsManager2D);
    // The counterpart of the setup callback: it destroys the manager and clears the IPhysics2D
    // pointer, so callers that run after it must expect null.
    manager.AddCleanupAllModulesCallback(&DestroyPhysicsManager2D);
}
