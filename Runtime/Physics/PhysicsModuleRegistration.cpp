// The physics module's entry: its classes, its script calls, its IPhysics
// object and the player-loop hooks that the kit start-up installs.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/Contacts.h"
#include "Runtime/Physics/JointBindings.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/PhysicsComponentBindings.h"
#include "Runtime/Physics/PhysicsQueryBindings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
// The physics functions that other engine modules reach through IPhysics, without including kit
// headers. Kit objects and descriptions therefore cross it as void pointers, and the caller must
// pass the right kind, because the casts below can't check it.
class PhysicsInterface : public IPhysics
{
public:
    // Writes three floats, so the caller's array must hold at least that many. Without a manager
    // the result is (0, -9.81, 0).
    void GetGravity(float* gravity) override
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        const Vector3f g = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
        gravity[0] = g.x;
        gravity[1] = g.y;
        gravity[2] = g.z;
    }
    // Takes only memory from the global operator new, not blocks from the kMemPhysics allocator.
    // Null is allowed.
    void FreeMemory(void* pointer) override { ::operator delete(pointer); }
    // The class ID has to match exactly; for an object of another class the call does nothing.
    void SetCapsuleColliderHeight(Object& capsuleCollider, float height) override
    {
        if (capsuleCollider.GetClassID() == ClassID(CapsuleCollider))
            static_cast<CapsuleCollider&>(capsuleCollider).SetHeight(height);
    }
    void* CreateNxMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformType) override
    {
        return CreateKitMeshFromMesh(mesh, convex, matrix, transformType);
    }
    // The caller owns the byte array. Bytes cooked here can be given to
    // CreateKitMeshFromCookedData later, with the same value for convex, since convex and triangle
    // meshes are cooked into different forms.
    void CookMeshToBuffer(Mesh& mesh, bool convex, bool targetPlatform,
                          dynamic_array<uint8_t, alignof(uint8_t)>& bytes) override
    {
        CookMeshToBytes(mesh, convex, targetPlatform, bytes);
    }
    // Kit objects handed out as handles are KitObject pointers.
    void ReleaseKitObject(void* kitObject) override
    {
        if (kitObject != nullptr)
            static_cast<PhysicsKit::KitObject*>(kitObject)->release();
    }
    // The description is a kit HeightFieldDesc; the result a kit HeightField.
    void* CreateHeightField(const void* description) override
    {
        // Returns null when the kit isn't running as well as when there is no description, so
        // callers must handle a null height field.
        PhysicsKit::Physics* sdk = GetPhysicsSDK();
        if (sdk == nullptr || description == nullptr)
            return nullptr;
        return sdk->createHeightField(*static_cast<const PhysicsKit::HeightFieldDesc*>(description));
    }
    void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size) override
    {
        return CreateKitMeshFromCookedBytes(convex, data, size);
    }
    void SetClothSkinningData(Object& cloth, const void* positions, const void* normals, const void* tangents,
                              int stride, bool update) override
    {
        // The class check comes before the cast, since the caller passes a plain Object. Other
        // classes are ignored.
        if (cloth.GetClassID() != ClassID(Cloth))
            return;
        Cloth& c = static_cast<Cloth&>(cloth);
        // The three streams share one stride. The new skinning data is set before the optional
        // read-back, so the particles are read after the cloth has received it.
        c.SetSkinningData(positions, normals, tangents, stride);
        if (update)
            c.ReadBackParticles();
    }
    MonoObject* CreateScriptCollision(void* collision) override
    {
        // The global qualifier is needed: this method has the same name and would hide the free
        // function that does the work. The pointer must refer to a CollisionRecord.
        return collision != nullptr ? ::CreateScriptCollision(*static_cast<const CollisionRecord*>(collision))
                                    : nullptr;
    }
};

// The player loop holds plain function pointers, so this and the next functions bridge to the
// manager's methods. Each looks the manager up on every call and keeps no pointer to it, so a
// manager that was destroyed or replaced is no problem, and without one the call does nothing.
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
        // The cloth is updated before its frame is finished; both belong to the same hook, so the
        // loop can't run one without the other.
        manager->UpdateCloth();
        manager->FinishClothFrame();
    }
}
// Runs from the unload callback instead of the frame loop. The manager itself decides whether the
// scene is empty enough to rebuild.
void CallRebuildSceneIfEmpty()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RebuildSceneIfEmpty();
}

// Script calls pass vectors through pointers, in both directions, while scalars travel by value.
// The fallback is the same default that PhysicsInterface reports.
void Physics_INTERNAL_get_gravity(Vector3f* value)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
}
void Physics_INTERNAL_set_gravity(const Vector3f* value)
{
    // Without a manager the new value is dropped, and a following read still gives (0, -9.81, 0).
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}

using ScriptBindings::Self;

// Here and in the functions below, Self turns the script object into a reference to its native
// component, and the native getter or setter does the actual work. Rules about values, such as
// limits on a mass or a radius, therefore belong in the component and not in these functions.
void Rigidbody_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<Rigidbody>(self).GetVelocity();
}
void Rigidbody_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<Rigidbody>(self).SetVelocity(*value);
}
float Rigidbody_get_mass(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetMass();
}
// The value is passed on as it came from script; nothing is clamped at this level.
void Rigidbody_set_mass(ScriptingObjectPtr self, float value)
{
    Self<Rigidbody>(self).SetMass(value);
}
bool Rigidbody_get_useGravity(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetUseGravity();
}
void Rigidbody_set_useGravity(ScriptingObjectPtr self, bool value)
{
    Self<Rigidbody>(self).SetUseGravity(value);
}
bool Rigidbody_get_isKinematic(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetIsKinematic();
}
void Rigidbody_set_isKinematic(ScriptingObjectPtr self, bool value)
{
    Self<Rigidbody>(self).SetIsKinematic(value);
}
// The mode arrives as a plain integer from the script side and goes to AddForce unchanged, so the
// script enumeration and the native meaning of the numbers must agree.
void Rigidbody_INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector3f* force, int mode)
{
    Self<Rigidbody>(self).AddForce(*force, mode);
}
// The enabled and trigger calls work on the Collider base, so the table below has no separate rows
// for them under the box, sphere or capsule.
bool Collider_get_enabled(ScriptingObjectPtr self)
{
    return Self<Collider>(self).GetEnabled();
}
void Collider_set_enabled(ScriptingObjectPtr self, bool value)
{
    Self<Collider>(self).SetEnabled(value);
}
bool Collider_get_isTrigger(ScriptingObjectPtr self)
{
    return Self<Collider>(self).GetIsTrigger();
}
void Collider_set_isTrigger(ScriptingObjectPtr self, bool value)
{
    Self<Collider>(self).SetIsTrigger(value);
}
// The opposite direction to Self: the native rigidbody is turned into the script object that
// stands for it, because script can't hold a native pointer.
ScriptingObjectPtr Collider_get_attachedRigidbody(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(Self<Collider>(self).GetRigidbody());
}
void BoxCollider_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<BoxCollider>(self).GetSize();
}
void BoxCollider_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    // Passes all three components in one call, so the collider sees the new size as a whole.
    Self<BoxCollider>(self).SetSize(*value);
}
float SphereCollider_get_radius(ScriptingObjectPtr self)
{
    return Self<SphereCollider>(self).GetRadius();
}
void SphereCollider_set_radius(ScriptingObjectPtr self, float value)
{
    Self<SphereCollider>(self).SetRadius(value);
}
float CapsuleCollider_get_radius(ScriptingObjectPtr self)
{
    return Self<CapsuleCollider>(self).GetRadius();
}
void CapsuleCollider_set_radius(ScriptingObjectPtr self, float value)
{
    Self<CapsuleCollider>(self).SetRadius(value);
}
// Radius and height are set by separate calls. A script that changes both passes through a state
// with one new and one old value.
float CapsuleCollider_get_height(ScriptingObjectPtr self)
{
    return Self<CapsuleCollider>(self).GetHeight();
}
void CapsuleCollider_set_height(ScriptingObjectPtr self, float value)
{
    Self<CapsuleCollider>(self).SetHeight(value);
}
int CapsuleCollider_get_direction(ScriptingObjectPtr self)
{
    return Self<CapsuleCollider>(self).GetDirection();
}
// The axis is a plain integer here, and a value outside the valid range is passed on to the
// collider without a check.
void CapsuleCollider_set_direction(ScriptingObjectPtr self, int value)
{
    Self<CapsuleCollider>(self).SetDirection(value);
}

// Pairs the full script name of each call with its native function. The cast to const void pointer
// erases the signature, so the compiler can't notice a mismatch: parameters and return type must
// be kept equal to the script declaration by hand. The row of nulls ends the table, and new rows
// must go before it, as the registration loop stops there.
const PhysicsInternalCallRow kPhysicsInternalCalls[] = {
    {"QueltEngine.Physics::INTERNAL_get_gravity", reinterpret_cast<const void*>(&Physics_INTERNAL_get_gravity)},
    {"QueltEngine.Physics::INTERNAL_set_gravity", reinterpret_cast<const void*>(&Physics_INTERNAL_set_gravity)},
    {"QueltEngine.Rigidbody::INTERNAL_get_velocity", reinterpret_cast<const void*>(&Rigidbody_INTERNAL_get_velocity)},
    {"QueltEngine.Rigidbody::INTERNAL_set_velocity", reinterpret_cast<const void*>(&Rigidbody_INTERNAL_set_velocity)},
    {"QueltEngine.Rigidbody::get_mass", reinterpret_cast<const void*>(&Rigidbody_get_mass)},
    {"QueltEngine.Rigidbody::set_mass", reinterpret_cast<const void*>(&Rigidbody_set_mass)},
    {"QueltEngine.Rigidbody::get_useGravity", reinterpret_cast<const void*>(&Rigidbody_get_useGravity)},
    {"QueltEngine.Rigidbody::set_useGravity", reinterpret_cast<const void*>(&Rigidbody_set_useGravity)},
    {"QueltEngine.Rigidbody::get_isKinematic", reinterpret_cast<const void*>(&Rigidbody_get_isKinematic)},
    {"QueltEngine.Rigidbody::set_isKinematic", reinterpret_cast<const void*>(&Rigidbody_set_isKinematic)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_AddForce", reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_AddForce)},
    {"QueltEngine.Collider::get_enabled", reinterpret_cast<const void*>(&Collider_get_enabled)},
    {"QueltEngine.Collider::set_enabled", reinterpret_cast<const void*>(&Collider_set_enabled)},
    {"QueltEngine.Collider::get_isTrigger", reinterpret_cast<const void*>(&Collider_get_isTrigger)},
    {"QueltEngine.Collider::set_isTrigger", reinterpret_cast<const void*>(&Collider_set_isTrigger)},
    {"QueltEngine.Collider::get_attachedRigidbody", reinterpret_cast<const void*>(&Collider_get_attachedRigidbody)},
    {"QueltEngine.BoxCollider::INTERNAL_get_size", reinterpret_cast<const void*>(&BoxCollider_INTERNAL_get_size)},
    {"QueltEngine.BoxCollider::INTERNAL_set_size", reinterpret_cast<const void*>(&BoxCollider_INTERNAL_set_size)},
    {"QueltEngine.SphereCollider::get_radius", reinterpret_cast<const void*>(&SphereCollider_get_radius)},
    {"QueltEngine.SphereCollider::set_radius", reinterpret_cast<const void*>(&SphereCollider_set_radius)},
    {"QueltEngine.CapsuleCollider::get_radius", reinterpret_cast<const void*>(&CapsuleCollider_get_radius)},
    {"QueltEngine.CapsuleCollider::set_radius", reinterpret_cast<const void*>(&CapsuleCollider_set_radius)},
    {"QueltEngine.CapsuleCollider::get_height", reinterpret_cast<const void*>(&CapsuleCollider_get_height)},
    {"QueltEngine.CapsuleCollider::set_height", reinterpret_cast<const void*>(&CapsuleCollider_set_height)},
    {"QueltEngine.CapsuleCollider::get_direction", reinterpret_cast<const void*>(&CapsuleCollider_get_direction)},
    {"QueltEngine.CapsuleCollider::set_direction", reinterpret_cast<const void*>(&CapsuleCollider_set_direction)},
    {nullptr, nullptr},
};
} // namespace

// Lets code outside the module get a cloth's bounds through a function pointer. On false the
// output is left untouched, so the caller must test the result before using it.
static bool GetClothWorldBounds(const Object& cloth, AABB& out)
{
    if (cloth.GetClassID() != ClassID(Cloth))
        return false;
    const Cloth& c = static_cast<const Cloth&>(cloth);
    // The box is given as centre and extent, not as minimum and maximum corners.
    out = AABB(c.GetBoundsCenter(), c.GetBoundsExtent());
    return true;
}

// Called at the end of the kit start-up, once the main scene has been made, so none of these hooks
// can fire into a half-built kit.
void InstallPhysicsPlayerLoopHooks()
{
    // This pointer and the player-loop slots hold one function each, so assigning them again is
    // harmless. The unload list below can hold several entries and needs the check.
    gClothWorldBoundsFunc = &GetClothWorldBounds;
    gPlayerLoopCallbacks.PhysicsFixedUpdate = &CallFixedStep;
    gPlayerLoopCallbacks.PhysicsResetInterpolatedTransforms = &CallResetInterpolatedPoses;
    gPlayerLoopCallbacks.PhysicsUpdate = &CallInterpolatePoses;
    gPlayerLoopCallbacks.PhysicsClothUpdate = &CallCloth;
    CallbackArray& unload = GlobalCallbacks::Get().unloadSceneObjects;
    // Without the check a second start-up would add the function again, and each unload would then
    // call it twice.
    if (!unload.IsRegistered(&CallRebuildSceneIfEmpty))
        unload.Register(&CallRebuildSceneIfEmpty);
}

// CleanupPhysics calls this even when start-up failed before the hooks were installed. Each slot
// is therefore cleared only if it still holds this module's function, and a function set by
// someone else stays in place.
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
    if (gClothWorldBoundsFunc == &GetClothWorldBounds)
        gClothWorldBoundsFunc = nullptr;
    // The rebuild must not be called after this point, since the physics object it would need is
    // about to be released.
    GlobalCallbacks::Get().unloadSceneObjects.Unregister(&CallRebuildSceneIfEmpty);
}

// The table carries no length; whoever walks it must stop at the row whose name is null.
const PhysicsInternalCallRow* GetPhysicsInternalCalls()
{
    return kPhysicsInternalCalls;
}

// Registers this table first and then those of the other physics sources. They share one format,
// so each loop runs until the null name; a table with only that row adds nothing. A new source
// needs its own loop here, or its script calls stay unknown to the runtime.
void RegisterPhysicsInternalCalls()
{
    for (const PhysicsInternalCallRow* row = kPhysicsInternalCalls; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
    // Without its closing null row a table would be read past its end, so each of the getters used
    // here must return a terminated one.
    for (const PhysicsInternalCallRow* row = GetPhysicsQueryInternalCalls(); row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
    for (const PhysicsInternalCallRow* row = GetPhysicsComponentInternalCalls(); row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
    for (const PhysicsInternalCallRow* row = GetJointInternalCalls(); row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
    for (const PhysicsInternalCallRow* row = GetConstantForceInternalCalls(); row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
    for (const PhysicsInternalCallRow* row = GetCharacterControllerInternalCalls(); row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
    for (const PhysicsInternalCallRow* row = GetWheelColliderInternalCalls(); row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
    for (const PhysicsInternalCallRow* row = GetClothInternalCalls(); row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}

void RegisterPhysicsClasses(ClassRegistrationContext&)
{
    // The other classes of the module join this list as they are built, in
    // class ID order: 54, 55, 56, 57, 59, 64, 65, 75, 134, 135, ...
    RegisterInitializeClassCallback(ClassID(Rigidbody), &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr,
                                    nullptr);
    // Ties the life of the whole kit to this class: its initialisation starts the kit and its
    // clean-up shuts it down. No other place in the module registration starts the kit, so leaving
    // this entry out would leave the scene and physics pointers null.
    RegisterInitializeClassCallback(ClassID(PhysicsManager), &PhysicsManager::RegisterClass, &InitializePhysics,
                                    nullptr, &CleanupPhysics);
    // The base classes Collider and Joint stand before the concrete colliders and joints in this
    // list; keep that order when adding one.
    RegisterInitializeClassCallback(ClassID(Collider), &Collider::RegisterClass, &Collider::InitializeClass, nullptr,
                                    &Collider::CleanupClass);
    RegisterInitializeClassCallback(ClassID(Joint), &Joint::RegisterClass, &Joint::InitializeClass, nullptr,
                                    &Joint::CleanupClass);
    // A null callback means the class has no work at that stage. This joint registers its type and
    // leaves the rest to the setup of Joint.
    RegisterInitializeClassCallback(ClassID(HingeJoint), &HingeJoint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(MeshCollider), &MeshCollider::RegisterClass, &MeshCollider::InitializeClass,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(BoxCollider), &BoxCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(ConstantForce), &ConstantForce::RegisterClass, nullptr, nullptr, nullptr);
    // PhysicsManager's entry stands before this one. A material needs the kit to make its kit
    // material, while CleanupPhysics collects the materials itself, so no clean-up callback is
    // given here.
    RegisterInitializeClassCallback(ClassID(PhysicMaterial), &PhysicMaterial::RegisterClass,
                                    &PhysicMaterial::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(SphereCollider), &SphereCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(CapsuleCollider), &CapsuleCollider::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(FixedJoint), &FixedJoint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(CharacterJoint), &CharacterJoint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(SpringJoint), &SpringJoint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(ConfigurableJoint), &ConfigurableJoint::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(CharacterController), &CharacterController::RegisterClass,
                                    &CharacterController::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(WheelCollider), &WheelCollider::RegisterClass,
                                    &WheelCollider::InitializeClass, nullptr, nullptr);
    // Cloth has its own set-up and clean-up, apart from the cloth scene, which is made on first
    // use and released with the main scene.
    RegisterInitializeClassCallback(ClassID(Cloth), &Cloth::RegisterClass, &Cloth::InitializeClass, nullptr,
                                    &Cloth::CleanupClass);
}

// Allocated under kMemPhysics, the label that DestroyIPhysics must use to free it. The object
// keeps no state, so it can exist before the kit runs; its methods look up the manager or the kit
// on each call.
void CreateIPhysics()
{
    SetIPhysics(QUELT_NEW(PhysicsInterface, kMemPhysics)());
}

void DestroyIPhysics()
{
    IPhysics* physics = GetIPhysics();
    // The global pointer is cleared before the object is deleted, so GetIPhysics can't return an
    // object that is being destroyed.
    SetIPhysics(nullptr);
    // The null check allows clean-up when the setup callback never ran.
    if (physics != nullptr)
        QUELT_DELETE(physics, kMemPhysics);
}

// Only hands callbacks to the module manager; no class is registered and no kit object made until
// the manager calls them. The kit start-up is not among them, as it hangs on the class
// initialisation of PhysicsManager.
void RegisterModule_Physics()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterPhysicsClasses);
    manager.AddRegisterICallsCallback(&RegisterPhysicsInternalCalls);
    manager.AddSetupCallback(&CreateIPhysics);
    manager.AddCleanupAllModulesCallback(&DestroyIPhysics);
}
