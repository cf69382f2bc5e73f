// The script calls of the body and collider settings, forces and motion:
// each one the managed-object check, then the component's own operation.
#include "Runtime/Physics/PhysicsComponentBindings.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
using ScriptBindings::Self;

// Self turns the script wrapper into a native Rigidbody reference, and the getter is then read
// straight from the component. Nothing is cached at this layer, so a script sees the component's
// current value at each read. The plain accessors below repeat this shape.
float Rigidbody_get_drag(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetDrag();
}
// The float arrives by value and is passed on exactly as the script gave it, negative or
// non-finite values included. Any clamping a script can observe therefore comes from the
// component's setter.
void Rigidbody_set_drag(ScriptingObjectPtr self, float value)
{
    Self<Rigidbody>(self).SetDrag(value);
}
float Rigidbody_get_angularDrag(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetAngularDrag();
}
void Rigidbody_set_angularDrag(ScriptingObjectPtr self, float value)
{
    Self<Rigidbody>(self).SetAngularDrag(value);
}
float Rigidbody_get_maxDepenetrationVelocity(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetMaxDepenetrationVelocity();
}
void Rigidbody_set_maxDepenetrationVelocity(ScriptingObjectPtr self, float value)
{
    Self<Rigidbody>(self).SetMaxDepenetrationVelocity(value);
}
// This is the body's own threshold, read apart from the sleep velocities below. For scale, the
// benchmarks treat the manager's threshold as kinetic energy per mass, so 0.005 corresponds to a
// speed of sqrt(2 * 0.005), which is 0.1 m/s.
float Rigidbody_get_sleepThreshold(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetSleepThreshold();
}
void Rigidbody_set_sleepThreshold(ScriptingObjectPtr self, float value)
{
    Self<Rigidbody>(self).SetSleepThreshold(value);
}
float Rigidbody_get_maxAngularVelocity(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetMaxAngularVelocity();
}
void Rigidbody_set_maxAngularVelocity(ScriptingObjectPtr self, float value)
{
    Self<Rigidbody>(self).SetMaxAngularVelocity(value);
}
// Sleep velocity and sleep angular velocity go to their own accessors on the body. No conversion
// to or from the sleep threshold is done here, so a relation between them has to be looked for in
// Rigidbody.
float Rigidbody_get_sleepVelocity(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetSleepVelocity();
}
void Rigidbody_set_sleepVelocity(ScriptingObjectPtr self, float value)
{
    Self<Rigidbody>(self).SetSleepVelocity(value);
}
float Rigidbody_get_sleepAngularVelocity(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetSleepAngularVelocity();
}
void Rigidbody_set_sleepAngularVelocity(ScriptingObjectPtr self, float value)
{
    Self<Rigidbody>(self).SetSleepAngularVelocity(value);
}
// Freezing rotation and the constraints value further down are forwarded separately. This layer
// does not merge the two, so a change to how they interact belongs in Rigidbody and not in these
// calls.
bool Rigidbody_get_freezeRotation(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetFreezeRotation();
}
void Rigidbody_set_freezeRotation(ScriptingObjectPtr self, bool value)
{
    Self<Rigidbody>(self).SetFreezeRotation(value);
}
bool Rigidbody_get_detectCollisions(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetDetectCollisions();
}
void Rigidbody_set_detectCollisions(ScriptingObjectPtr self, bool value)
{
    Self<Rigidbody>(self).SetDetectCollisions(value);
}
bool Rigidbody_get_useConeFriction(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetUseConeFriction();
}
void Rigidbody_set_useConeFriction(ScriptingObjectPtr self, bool value)
{
    Self<Rigidbody>(self).SetUseConeFriction(value);
}
// The constraints cross the script boundary as a plain int, with no enum conversion on either the
// read or the write. The integer values therefore have to mean the same on the script side and in
// Rigidbody.
int Rigidbody_get_constraints(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetConstraints();
}
void Rigidbody_set_constraints(ScriptingObjectPtr self, int value)
{
    Self<Rigidbody>(self).SetConstraints(value);
}
int Rigidbody_get_collisionDetectionMode(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetCollisionDetectionMode();
}
// The mode is handed over as the raw integer. A value outside the script enum, made by a cast in a
// script, reaches SetCollisionDetectionMode unchanged.
void Rigidbody_set_collisionDetectionMode(ScriptingObjectPtr self, int value)
{
    Self<Rigidbody>(self).SetCollisionDetectionMode(value);
}
int Rigidbody_get_interpolation(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetInterpolation();
}
// The integer is forwarded without a check against RigidbodyInterpolation, which defines 0 for
// none, 1 for interpolate and 2 for extrapolate. Renumbering that enum would change the meaning of
// values that scripts already pass.
void Rigidbody_set_interpolation(ScriptingObjectPtr self, int value)
{
    Self<Rigidbody>(self).SetInterpolation(value);
}
int Rigidbody_get_solverIterationCount(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).GetSolverIterationCount();
}
void Rigidbody_set_solverIterationCount(ScriptingObjectPtr self, int value)
{
    Self<Rigidbody>(self).SetSolverIterationCount(value);
}
// Vectors are returned through a pointer the caller supplies instead of as a return value. The
// pointer must refer to writable storage for a whole Vector3f, and it is filled after the wrapper
// has been resolved and the getter has run.
void Rigidbody_INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<Rigidbody>(self).GetAngularVelocity();
}
// Struct arguments come in by pointer and are dereferenced without a null test, so the caller must
// pass a valid vector. The pointer itself is not kept here; the component receives the vector it
// refers to.
void Rigidbody_INTERNAL_set_angularVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<Rigidbody>(self).SetAngularVelocity(*value);
}
void Rigidbody_INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<Rigidbody>(self).GetCenterOfMass();
}
// The centre of mass set here can be given up again through ResetCenterOfMass below, which takes
// no value. The inertia tensor has the same pairing with ResetInertiaTensor.
void Rigidbody_INTERNAL_set_centerOfMass(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<Rigidbody>(self).SetCenterOfMass(*value);
}
void Rigidbody_INTERNAL_get_inertiaTensor(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<Rigidbody>(self).GetInertiaTensor();
}
void Rigidbody_INTERNAL_set_inertiaTensor(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<Rigidbody>(self).SetInertiaTensor(*value);
}
void Rigidbody_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<Rigidbody>(self).GetPosition();
}
// This goes to SetPosition, while the MovePosition call below goes to a different operation on the
// body. The two entry points must stay apart, because a script chooses between them by name.
void Rigidbody_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<Rigidbody>(self).SetPosition(*value);
}
// The world-space centre has a read call and no matching write in the table. Scripts move the
// centre through the centerOfMass setter above.
void Rigidbody_INTERNAL_get_worldCenterOfMass(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<Rigidbody>(self).GetWorldCenterOfMass();
}
// The rotation of the inertia tensor travels separately from the tensor's three values. Code that
// replaces both makes two calls, and between them the body holds one new part and one old part.
void Rigidbody_INTERNAL_get_inertiaTensorRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = Self<Rigidbody>(self).GetInertiaTensorRotation();
}
void Rigidbody_INTERNAL_set_inertiaTensorRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Self<Rigidbody>(self).SetInertiaTensorRotation(*value);
}
void Rigidbody_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = Self<Rigidbody>(self).GetRotation();
}
// The quaternion is forwarded as given; this layer does not normalise it. For example, (0, 0, 0,
// 2) arrives at SetRotation with its length of 2 intact.
void Rigidbody_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Self<Rigidbody>(self).SetRotation(*value);
}
// The vector and the force mode are passed on untouched. The relative and the world-space variants
// differ in which Rigidbody method they call, so the change of frame is made there and not here.
void Rigidbody_INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector3f* value, int mode)
{
    Self<Rigidbody>(self).AddRelativeForce(*value, mode);
}
void Rigidbody_INTERNAL_CALL_AddTorque(ScriptingObjectPtr self, const Vector3f* value, int mode)
{
    Self<Rigidbody>(self).AddTorque(*value, mode);
}
void Rigidbody_INTERNAL_CALL_AddRelativeTorque(ScriptingObjectPtr self, const Vector3f* value, int mode)
{
    Self<Rigidbody>(self).AddRelativeTorque(*value, mode);
}
// The force comes first and the position second. Both are pointers to Vector3f, so swapping them
// would still compile and would silently apply the wrong vector at the wrong point.
void Rigidbody_INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f* force,
                                                const Vector3f* position, int mode)
{
    Self<Rigidbody>(self).AddForceAtPosition(*force, *position, mode);
}
// The argument order is force, position, radius, upwards, mode, with the position as the sole
// pointer among numbers. The script declaration has to list them in the same order, since three of
// them are floats and a mix-up would not be caught by type.
void Rigidbody_INTERNAL_CALL_AddExplosionForce(ScriptingObjectPtr self, float explosionForce, const Vector3f* position,
                                               float radius, float upwards, int mode)
{
    Self<Rigidbody>(self).AddExplosionForce(explosionForce, *position, radius, upwards, mode);
}
void Rigidbody_INTERNAL_CALL_SetDensity(ScriptingObjectPtr self, float density)
{
    Self<Rigidbody>(self).SetDensity(density);
}
void Rigidbody_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* closest)
{
    // ClosestPointOnBounds also reports a squared distance through its second parameter. The
    // script call has no place for it, so this local receives the value and is dropped; the point
    // alone goes back.
    float squared = 0;
    *closest = Self<Rigidbody>(self).ClosestPointOnBounds(*position, squared);
}
// The point is passed straight to GetPointVelocity, while the relative call below uses
// GetRelativePointVelocity. A caller must pick the one that matches the frame its point is
// expressed in, because neither call converts it.
void Rigidbody_INTERNAL_CALL_GetPointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self).GetPointVelocity(*point);
}
void Rigidbody_INTERNAL_CALL_GetRelativePointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self).GetRelativePointVelocity(*point);
}
// The target position is forwarded to the body's move operation. Whether and when the pose changes
// is decided by Rigidbody, so a caller should not assume from this call that a read of the
// position straight afterwards gives the target.
void Rigidbody_INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector3f* position)
{
    Self<Rigidbody>(self).MovePosition(*position);
}
void Rigidbody_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, const Quaternionf* rotation)
{
    Self<Rigidbody>(self).MoveRotation(*rotation);
}
void Rigidbody_INTERNAL_CALL_Sleep(ScriptingObjectPtr self)
{
    Self<Rigidbody>(self).Sleep();
}
void Rigidbody_INTERNAL_CALL_WakeUp(ScriptingObjectPtr self)
{
    Self<Rigidbody>(self).WakeUp();
}
void Rigidbody_INTERNAL_CALL_ResetCenterOfMass(ScriptingObjectPtr self)
{
    Self<Rigidbody>(self).ResetCenterOfMass();
}
void Rigidbody_INTERNAL_CALL_ResetInertiaTensor(ScriptingObjectPtr self)
{
    Self<Rigidbody>(self).ResetInertiaTensor();
}
// The sleep state is asked of the body at the moment of the call. A script that calls WakeUp or
// Sleep first therefore gets whatever the body reports after that change, not a value held by the
// bindings.
bool Rigidbody_INTERNAL_CALL_IsSleeping(ScriptingObjectPtr self)
{
    return Self<Rigidbody>(self).IsSleeping();
}
// From here Self resolves to the Collider base class, so one function serves the box, sphere and
// capsule colliders alike. Properties that belong to a particular shape use the concrete class
// further down.
float Collider_get_contactOffset(ScriptingObjectPtr self)
{
    return Self<Collider>(self).GetContactOffset();
}
void Collider_set_contactOffset(ScriptingObjectPtr self, float value)
{
    Self<Collider>(self).SetContactOffset(value);
}
// A whole AABB is written into the caller's memory. The script-side struct must match its size and
// field order, or the write would scramble the bounds or run past the end of the storage.
void Collider_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = Self<Collider>(self).GetBounds();
}
void Collider_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* closest)
{
    // As with the rigid body's version, the squared distance is required by the native signature
    // and discarded here.
    float squared = 0;
    *closest = Self<Collider>(self).ClosestPointOnBounds(*position, squared);
}
// The centre is read from the concrete collider class, which is why box, sphere and capsule each
// have their own pair of functions. Adding another shape with a centre means adding a pair here
// and two rows to the table.
void BoxCollider_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<BoxCollider>(self).GetCenter();
}
void BoxCollider_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<BoxCollider>(self).SetCenter(*value);
}
void SphereCollider_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<SphereCollider>(self).GetCenter();
}
void SphereCollider_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<SphereCollider>(self).SetCenter(*value);
}
void CapsuleCollider_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<CapsuleCollider>(self).GetCenter();
}
void CapsuleCollider_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<CapsuleCollider>(self).SetCenter(*value);
}

// The material a collider names, when the reference holds one.
PhysicMaterial* NamedMaterial(const Collider& collider)
{
    // The collider's typed reference is rebuilt as a reference to a plain Object from its instance
    // ID. That lets the real class be tested before the pointer is used as a material. An ID that
    // resolves to no object gives null.
    Object* object = PPtr<Object>(collider.GetMaterial().GetInstanceID()).Get();
    // The null test must come first, since IsDerivedFrom is called on the object. If the ID
    // belongs to some other class, the check fails and the answer is null, so the static_cast is
    // reached just for a PhysicMaterial or a class derived from it.
    return object != nullptr && object->IsDerivedFrom(ClassID(PhysicMaterial)) ? static_cast<PhysicMaterial*>(object)
                                                                               : nullptr;
}
// This read has no side effect on the collider: it wraps the material currently named and makes no
// copy. Changes made through the returned object therefore affect the other colliders that name
// the same material.
ScriptingObjectPtr Collider_get_sharedMaterial(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(NamedMaterial(Self<Collider>(self)));
}
// The first read gives the collider its own copy; later reads answer it.
ScriptingObjectPtr Collider_get_material(ScriptingObjectPtr self)
{
    Collider& collider = Self<Collider>(self);
    // The present material is taken before the copy is requested, because the comparison below
    // needs the old pointer to tell whether the collider's reference has to change. It is null
    // when the collider names no material.
    PhysicMaterial* current = NamedMaterial(collider);
    PhysicMaterial* instance = GetInstantiatedPhysicMaterial(current, collider);
    // The reference is rewritten just when a different material came back. If a collider names
    // material 40 and receives a copy with ID -12, the collider is set to -12; on the next read
    // NamedMaterial finds -12, and if the same object is returned, SetMaterial is skipped. A null
    // result is stored as ID 0.
    if (instance != current)
        collider.SetMaterial(PPtr<PhysicMaterial>(instance != nullptr ? instance->GetInstanceID() : 0));
    return ScriptBindings::WrapperFor(instance);
}
// The table registers this one function for both the material and the sharedMaterial setters, so
// assigning through either stores a reference and makes no copy. A copy is requested later, when a
// script reads the material property.
void Collider_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // The argument is reduced to its instance ID and does not pass through Self, which is applied
    // to the collider alone. The ID's class is not tested here; NamedMaterial does that when the
    // reference is read.
    const int id = Scripting::GetInstanceIDFromScriptingWrapper(material);
    Self<Collider>(self).SetMaterial(PPtr<PhysicMaterial>(id));
}

// The wrapper exists before its native material does, so this call cannot begin with Self as the
// others do. It builds the native object first and ties the two together at the end.
void PhysicMaterial_Internal_CreateDynamicsMaterial(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Produce returns a general object pointer. The cast holds because the class requested is
    // PhysicMaterial itself, so the class ID and the cast type must be changed together.
    PhysicMaterial* material =
        static_cast<PhysicMaterial*>(Object::Produce(ClassID(PhysicMaterial), 0, kMemBaseObject, kCreateObjectDefault));
    // The reset comes before the name is set and before the wrapper is bound, so a script never
    // reaches the material through this wrapper in its unreset state.
    SmartResetObject(*material);
    // The converted UTF-8 string is a temporary that lives until the end of this statement. Its
    // c_str pointer is valid for the duration of SetName and must not be stored for later use.
    material->SetName(ScriptBindings::Utf8(name).c_str());
    // Binding is the last step. The property calls below find the native material through this
    // link, so they depend on it having been made.
    Scripting::BindWrapperToObject(self, material);
}
float PhysicMaterial_get_dynamicFriction(ScriptingObjectPtr self)
{
    return Self<PhysicMaterial>(self).GetDynamicFriction();
}
void PhysicMaterial_set_dynamicFriction(ScriptingObjectPtr self, float value)
{
    Self<PhysicMaterial>(self).SetDynamicFriction(value);
}
float PhysicMaterial_get_staticFriction(ScriptingObjectPtr self)
{
    return Self<PhysicMaterial>(self).GetStaticFriction();
}
void PhysicMaterial_set_staticFriction(ScriptingObjectPtr self, float value)
{
    Self<PhysicMaterial>(self).SetStaticFriction(value);
}
float PhysicMaterial_get_bounciness(ScriptingObjectPtr self)
{
    return Self<PhysicMaterial>(self).GetBounciness();
}
void PhysicMaterial_set_bounciness(ScriptingObjectPtr self, float value)
{
    Self<PhysicMaterial>(self).SetBounciness(value);
}
// The combine modes cross as plain integers, like the body's modes above. The friction and bounce
// modes are stored separately, and setting one does not touch the other from here.
int PhysicMaterial_get_frictionCombine(ScriptingObjectPtr self)
{
    return Self<PhysicMaterial>(self).GetFrictionCombine();
}
void PhysicMaterial_set_frictionCombine(ScriptingObjectPtr self, int value)
{
    Self<PhysicMaterial>(self).SetFrictionCombine(value);
}
int PhysicMaterial_get_bounceCombine(ScriptingObjectPtr self)
{
    return Self<PhysicMaterial>(self).GetBounceCombine();
}
void PhysicMaterial_set_bounceCombine(ScriptingObjectPtr self, int value)
{
    Self<PhysicMaterial>(self).SetBounceCombine(value);
}
// The second friction pair is gone from the kit: read as 0, writes ignored.
float PhysicMaterial_get_unusedFloat(ScriptingObjectPtr)
{
    // The wrapper parameter is unnamed and never examined, so this answers 0 without the
    // managed-object check. It serves both dynamicFriction2 and staticFriction2: a script that
    // writes 0.5 to either reads back 0.
    return 0.0f;
}
// The empty body keeps the script property callable. The setter rows for both secondary friction
// values point here.
void PhysicMaterial_set_unusedFloat(ScriptingObjectPtr, float) {}

// Each row pairs a full script method name with a function address. The cast to const void* erases
// the signature, so the compiler cannot notice a function that disagrees with its script
// declaration; parameters and return type have to be matched by hand. A new binding needs its row
// before the closing pair of nulls, which marks the end because no count is supplied.
const PhysicsInternalCallRow kComponentCalls[] = {
    {"QueltEngine.Rigidbody::get_drag", reinterpret_cast<const void*>(&Rigidbody_get_drag)},
    {"QueltEngine.Rigidbody::set_drag", reinterpret_cast<const void*>(&Rigidbody_set_drag)},
    {"QueltEngine.Rigidbody::get_angularDrag", reinterpret_cast<const void*>(&Rigidbody_get_angularDrag)},
    {"QueltEngine.Rigidbody::set_angularDrag", reinterpret_cast<const void*>(&Rigidbody_set_angularDrag)},
    {"QueltEngine.Rigidbody::get_maxDepenetrationVelocity",
     reinterpret_cast<const void*>(&Rigidbody_get_maxDepenetrationVelocity)},
    {"QueltEngine.Rigidbody::set_maxDepenetrationVelocity",
     reinterpret_cast<const void*>(&Rigidbody_set_maxDepenetrationVelocity)},
    {"QueltEngine.Rigidbody::get_sleepThreshold", reinterpret_cast<const void*>(&Rigidbody_get_sleepThreshold)},
    {"QueltEngine.Rigidbody::set_sleepThreshold", reinterpret_cast<const void*>(&Rigidbody_set_sleepThreshold)},
    {"QueltEngine.Rigidbody::get_maxAngularVelocity", reinterpret_cast<const void*>(&Rigidbody_get_maxAngularVelocity)},
    {"QueltEngine.Rigidbody::set_maxAngularVelocity", reinterpret_cast<const void*>(&Rigidbody_set_maxAngularVelocity)},
    {"QueltEngine.Rigidbody::get_sleepVelocity", reinterpret_cast<const void*>(&Rigidbody_get_sleepVelocity)},
    {"QueltEngine.Rigidbody::set_sleepVelocity", reinterpret_cast<const void*>(&Rigidbody_set_sleepVelocity)},
    {"QueltEngine.Rigidbody::get_sleepAngularVelocity",
     reinterpret_cast<const void*>(&Rigidbody_get_sleepAngularVelocity)},
    {"QueltEngine.Rigidbody::set_sleepAngularVelocity",
     reinterpret_cast<const void*>(&Rigidbody_set_sleepAngularVelocity)},
    {"QueltEngine.Rigidbody::get_freezeRotation", reinterpret_cast<const void*>(&Rigidbody_get_freezeRotation)},
    {"QueltEngine.Rigidbody::set_freezeRotation", reinterpret_cast<const void*>(&Rigidbody_set_freezeRotation)},
    {"QueltEngine.Rigidbody::get_detectCollisions", reinterpret_cast<const void*>(&Rigidbody_get_detectCollisions)},
    {"QueltEngine.Rigidbody::set_detectCollisions", reinterpret_cast<const void*>(&Rigidbody_set_detectCollisions)},
    {"QueltEngine.Rigidbody::get_useConeFriction", reinterpret_cast<const void*>(&Rigidbody_get_useConeFriction)},
    {"QueltEngine.Rigidbody::set_useConeFriction", reinterpret_cast<const void*>(&Rigidbody_set_useConeFriction)},
    {"QueltEngine.Rigidbody::get_constraints", reinterpret_cast<const void*>(&Rigidbody_get_constraints)},
    {"QueltEngine.Rigidbody::set_constraints", reinterpret_cast<const void*>(&Rigidbody_set_constraints)},
    {"QueltEngine.Rigidbody::get_collisionDetectionMode",
     reinterpret_cast<const void*>(&Rigidbody_get_collisionDetectionMode)},
    {"QueltEngine.Rigidbody::set_collisionDetectionMode",
     reinterpret_cast<const void*>(&Rigidbody_set_collisionDetectionMode)},
    {"QueltEngine.Rigidbody::get_interpolation", reinterpret_cast<const void*>(&Rigidbody_get_interpolation)},
    {"QueltEngine.Rigidbody::set_interpolation", reinterpret_cast<const void*>(&Rigidbody_set_interpolation)},
    {"QueltEngine.Rigidbody::get_solverIterationCount",
     reinterpret_cast<const void*>(&Rigidbody_get_solverIterationCount)},
    {"QueltEngine.Rigidbody::set_solverIterationCount",
     reinterpret_cast<const void*>(&Rigidbody_set_solverIterationCount)},
    {"QueltEngine.Rigidbody::INTERNAL_get_angularVelocity",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_get_angularVelocity)},
    {"QueltEngine.Rigidbody::INTERNAL_set_angularVelocity",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_set_angularVelocity)},
    {"QueltEngine.Rigidbody::INTERNAL_get_centerOfMass",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_get_centerOfMass)},
    {"QueltEngine.Rigidbody::INTERNAL_set_centerOfMass",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_set_centerOfMass)},
    {"QueltEngine.Rigidbody::INTERNAL_get_inertiaTensor",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_get_inertiaTensor)},
    {"QueltEngine.Rigidbody::INTERNAL_set_inertiaTensor",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_set_inertiaTensor)},
    {"QueltEngine.Rigidbody::INTERNAL_get_position", reinterpret_cast<const void*>(&Rigidbody_INTERNAL_get_position)},
    {"QueltEngine.Rigidbody::INTERNAL_set_position", reinterpret_cast<const void*>(&Rigidbody_INTERNAL_set_position)},
    {"QueltEngine.Rigidbody::INTERNAL_get_worldCenterOfMass",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_get_worldCenterOfMass)},
    {"QueltEngine.Rigidbody::INTERNAL_get_inertiaTensorRotation",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_get_inertiaTensorRotation)},
    {"QueltEngine.Rigidbody::INTERNAL_set_inertiaTensorRotation",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_set_inertiaTensorRotation)},
    {"QueltEngine.Rigidbody::INTERNAL_get_rotation", reinterpret_cast<const void*>(&Rigidbody_INTERNAL_get_rotation)},
    {"QueltEngine.Rigidbody::INTERNAL_set_rotation", reinterpret_cast<const void*>(&Rigidbody_INTERNAL_set_rotation)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_AddRelativeForce)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_AddTorque",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_AddTorque)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_AddRelativeTorque)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_AddForceAtPosition)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_AddExplosionForce)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_SetDensity",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_SetDensity)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_ClosestPointOnBounds",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_ClosestPointOnBounds)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_GetPointVelocity)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_GetRelativePointVelocity)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_MovePosition",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_MovePosition)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_MoveRotation",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_MoveRotation)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_Sleep", reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_Sleep)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_WakeUp", reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_WakeUp)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_ResetCenterOfMass",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_ResetCenterOfMass)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_ResetInertiaTensor",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_ResetInertiaTensor)},
    {"QueltEngine.Rigidbody::INTERNAL_CALL_IsSleeping",
     reinterpret_cast<const void*>(&Rigidbody_INTERNAL_CALL_IsSleeping)},
    {"QueltEngine.Collider::get_contactOffset", reinterpret_cast<const void*>(&Collider_get_contactOffset)},
    {"QueltEngine.Collider::set_contactOffset", reinterpret_cast<const void*>(&Collider_set_contactOffset)},
    {"QueltEngine.Collider::INTERNAL_get_bounds", reinterpret_cast<const void*>(&Collider_INTERNAL_get_bounds)},
    {"QueltEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds",
     reinterpret_cast<const void*>(&Collider_INTERNAL_CALL_ClosestPointOnBounds)},
    {"QueltEngine.BoxCollider::INTERNAL_get_center", reinterpret_cast<const void*>(&BoxCollider_INTERNAL_get_center)},
    {"QueltEngine.BoxCollider::INTERNAL_set_center", reinterpret_cast<const void*>(&BoxCollider_INTERNAL_set_center)},
    {"QueltEngine.SphereCollider::INTERNAL_get_center",
     reinterpret_cast<const void*>(&SphereCollider_INTERNAL_get_center)},
    {"QueltEngine.SphereCollider::INTERNAL_set_center",
     reinterpret_cast<const void*>(&SphereCollider_INTERNAL_set_center)},
    {"QueltEngine.CapsuleCollider::INTERNAL_get_center",
     reinterpret_cast<const void*>(&CapsuleCollider_INTERNAL_get_center)},
    {"QueltEngine.CapsuleCollider::INTERNAL_set_center",
     reinterpret_cast<const void*>(&CapsuleCollider_INTERNAL_set_center)},
    {"QueltEngine.Collider::get_sharedMaterial", reinterpret_cast<const void*>(&Collider_get_sharedMaterial)},
    {"QueltEngine.Collider::get_material", reinterpret_cast<const void*>(&Collider_get_material)},
    {"QueltEngine.Collider::set_material", reinterpret_cast<const void*>(&Collider_set_material)},
    {"QueltEngine.Collider::set_sharedMaterial", reinterpret_cast<const void*>(&Collider_set_material)},
    {"QueltEngine.PhysicMaterial::Internal_CreateDynamicsMaterial",
     reinterpret_cast<const void*>(&PhysicMaterial_Internal_CreateDynamicsMaterial)},
    {"QueltEngine.PhysicMaterial::get_dynamicFriction",
     reinterpret_cast<const void*>(&PhysicMaterial_get_dynamicFriction)},
    {"QueltEngine.PhysicMaterial::set_dynamicFriction",
     reinterpret_cast<const void*>(&PhysicMaterial_set_dynamicFriction)},
    {"QueltEngine.PhysicMaterial::get_staticFriction",
     reinterpret_cast<const void*>(&PhysicMaterial_get_staticFriction)},
    {"QueltEngine.PhysicMaterial::set_staticFriction",
     reinterpret_cast<const void*>(&PhysicMaterial_set_staticFriction)},
    {"QueltEngine.PhysicMaterial::get_bounciness", reinterpret_cast<const void*>(&PhysicMaterial_get_bounciness)},
    {"QueltEngine.PhysicMaterial::set_bounciness", reinterpret_cast<const void*>(&PhysicMaterial_set_bounciness)},
    {"QueltEngine.PhysicMaterial::get_frictionCombine",
     reinterpret_cast<const void*>(&PhysicMaterial_get_frictionCombine)},
    {"QueltEngine.PhysicMaterial::set_frictionCombine",
     reinterpret_cast<const void*>(&PhysicMaterial_set_frictionCombine)},
    {"QueltEngine.PhysicMaterial::get_bounceCombine", reinterpret_cast<const void*>(&PhysicMaterial_get_bounceCombine)},
    {"QueltEngine.PhysicMaterial::set_bounceCombine", reinterpret_cast<const void*>(&PhysicMaterial_set_bounceCombine)},
    {"QueltEngine.PhysicMaterial::get_dynamicFriction2",
     reinterpret_cast<const void*>(&PhysicMaterial_get_unusedFloat)},
    {"QueltEngine.PhysicMaterial::set_dynamicFriction2",
     reinterpret_cast<const void*>(&PhysicMaterial_set_unusedFloat)},
    {"QueltEngine.PhysicMaterial::get_staticFriction2", reinterpret_cast<const void*>(&PhysicMaterial_get_unusedFloat)},
    {"QueltEngine.PhysicMaterial::set_staticFriction2", reinterpret_cast<const void*>(&PhysicMaterial_set_unusedFloat)},
    {nullptr, nullptr},
};
} // namespace

// The returned pointer refers to a constant table with static storage, so it stays valid for the
// life of the program and must not be freed. The caller walks the rows until it meets the null
// name.
const PhysicsInternalCallRow* GetPhysicsComponentInternalCalls()
{
    return kComponentCalls;
}
