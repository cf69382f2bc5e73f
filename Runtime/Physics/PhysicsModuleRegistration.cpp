// The physics module's entry: its classes, its script calls, its IPhysics
// object and the player-loop hooks that the kit start-up installs.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Contacts.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
class PhysicsInterface : public IPhysics
{
public:
    void GetGravity(float* gravity) override
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        const Vector3f g = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
        gravity[0] = g.x;
        gravity[1] = g.y;
        gravity[2] = g.z;
    }
    void FreeMemory(void* pointer) override { ::operator delete(pointer); }
    void SetCapsuleColliderHeight(Object& capsuleCollider, float height) override
    {
        if (capsuleCollider.GetClassID() == ClassID(CapsuleCollider))
            static_cast<CapsuleCollider&>(capsuleCollider).SetHeight(height);
    }
    MonoObject* CreateScriptCollision(void* collision) override
    {
        return collision != nullptr ? ::CreateScriptCollision(*static_cast<const CollisionRecord*>(collision))
                                    : nullptr;
    }
};

void CallFixedStep()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->FixedStep();
}
void CallResetInterpolatedPoses()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ResetInterpolatedPoses();
}
void CallInterpolatePoses()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->InterpolatePoses();
}
void CallCloth()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        manager->UpdateCloth();
        manager->FinishClothFrame();
    }
}
void CallRebuildSceneIfEmpty()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RebuildSceneIfEmpty();
}

void Physics_INTERNAL_get_gravity(Vector3f* value)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
}
void Physics_INTERNAL_set_gravity(const Vector3f* value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}

const PhysicsInternalCallRow kPhysicsInternalCalls[] = {
    {"QueltEngine.Physics::INTERNAL_get_gravity", reinterpret_cast<const void*>(&Physics_INTERNAL_get_gravity)},
    {"QueltEngine.Physics::INTERNAL_set_gravity", reinterpret_cast<const void*>(&Physics_INTERNAL_set_gravity)},
    {nullptr, nullptr},
};
} // namespace

void InstallPhysicsPlayerLoopHooks()
{
    gPlayerLoopCallbacks.PhysicsFixedUpdate = &CallFixedStep;
    gPlayerLoopCallbacks.PhysicsResetInterpolatedTransforms = &CallResetInterpolatedPoses;
    gPlayerLoopCallbacks.PhysicsUpdate = &CallInterpolatePoses;
    gPlayerLoopCallbacks.PhysicsClothUpdate = &CallCloth;
    CallbackArray& unload = GlobalCallbacks::Get().unloadSceneObjects;
    if (!unload.IsRegistered(&CallRebuildSceneIfEmpty))
        unload.Register(&CallRebuildSceneIfEmpty);
}

void UninstallPhysicsPlayerLoopHooks()
{
    if (gPlayerLoopCallbacks.PhysicsFixedUpdate == &CallFixedStep)
        gPlayerLoopCallbacks.PhysicsFixedUpdate = nullptr;
    if (gPlayerLoopCallbacks.PhysicsResetInterpolatedTransforms == &CallResetInterpolatedPoses)
        gPlayerLoopCallbacks.PhysicsResetInterpolatedTransforms = nullptr;
    if (gPlayerLoopCallbacks.PhysicsUpdate == &CallInterpolatePoses)
        gPlayerLoopCallbacks.PhysicsUpdate = nullptr;
    if (gPlayerLoopCallbacks.PhysicsClothUpdate == &CallCloth)
        gPlayerLoopCallbacks.PhysicsClothUpdate = nullptr;
    GlobalCallbacks::Get().unloadSceneObjects.Unregister(&CallRebuildSceneIfEmpty);
}

const PhysicsInternalCallRow* GetPhysicsInternalCalls()
{
    return kPhysicsInternalCalls;
}

void RegisterPhysicsInternalCalls()
{
    for (const PhysicsInternalCallRow* row = kPhysicsInternalCalls; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}

void RegisterPhysicsClasses(ClassRegistrationContext&)
{
    // The other classes of the module join this list as they are built, in
    // class ID order: 54, 55, 56, 57, 59, 64, 65, 75, 134, 135, ...
    RegisterInitializeClassCallback(ClassID(Rigidbody), &Rigidbody::RegisterClass, &Rigidbody::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(PhysicsManager), &PhysicsManager::RegisterClass, &InitializePhysics,
                                    nullptr, &CleanupPhysics);
    RegisterInitializeClassCallback(ClassID(Collider), &Collider::RegisterClass, &Collider::InitializeClass, nullptr,
                                    &Collider::CleanupClass);
    RegisterInitializeClassCallback(ClassID(BoxCollider), &BoxCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(PhysicMaterial), &PhysicMaterial::RegisterClass,
                                    &PhysicMaterial::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(SphereCollider), &SphereCollider::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(CapsuleCollider), &CapsuleCollider::RegisterClass, nullptr, nullptr,
                                    nullptr);
}

void CreateIPhysics()
{
    SetIPhysics(QUELT_NEW(PhysicsInterface, kMemPhysics)());
}

void DestroyIPhysics()
{
    IPhysics* physics = GetIPhysics();
    SetIPhysics(nullptr);
    if (physics != nullptr)
        QUELT_DELETE(physics, kMemPhysics);
}

void RegisterModule_Physics()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterPhysicsClasses);
    manager.AddRegisterICallsCallback(&RegisterPhysicsInternalCalls);
    manager.AddSetupCallback(&CreateIPhysics);
    manager.AddCleanupAllModulesCallback(&DestroyIPhysics);
}
