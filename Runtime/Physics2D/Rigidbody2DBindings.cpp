// The Rigidbody2D calls for scripts: its pose, motion, mass and settings,
// forces and point conversions. Main thread.
#include "Runtime/Physics2D/Physics2DScripting.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace rigidbody2d_bindings
{
// The managed side hands vectors over by address, while scalars such as the rotation travel by
// value. self is the script object's wrapper and comes first, as Mono passes the instance to an
// internal call. The lookup yields a reference, so the setter can be called on it with no null
// test; when the lookup raises, SetPosition is not reached and the body keeps its state.
void Rigidbody2D_INTERNAL_set_position(MonoObject* self, const Vector2f* value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetPosition(*value);
}

// The parameter list equals that of INTERNAL_set_position, so the compiler cannot tell the two
// apart once kRigidbodyCalls has cast them. Pairing the wrong function with a name there would
// still build, and scripts would then move the body instead of changing its velocity.
void Rigidbody2D_INTERNAL_set_velocity(MonoObject* self, const Vector2f* value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetVelocity(*value);
}

// A vector result goes out through the value pointer instead of the return value, so the managed
// declaration needs a matching out parameter. The right-hand side runs before the store: when the
// lookup raises, *value still holds what the caller put there.
void Rigidbody2D_INTERNAL_get_centerOfMass(MonoObject* self, Vector2f* value)
{
    *value = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetCenterOfMass();
}

// The vector is read through the pointer during this call and the pointer itself is not kept here,
// so the caller's variable need not outlive the call.
void Rigidbody2D_INTERNAL_set_centerOfMass(MonoObject* self, const Vector2f* value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetCenterOfMass(*value);
}

// The world-space centre has a getter but no setter in this table; scripts change the centre
// through INTERNAL_set_centerOfMass.
void Rigidbody2D_INTERNAL_get_worldCenterOfMass(MonoObject* self, Vector2f* value)
{
    *value = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetWorldCenterOfMass();
}

// Scalars come back as the plain return value, so unlike the vector getters this one has no out
// pointer and its registered name has no INTERNAL_ prefix.
float Rigidbody2D_get_rotation(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetRotation();
}

// The value goes on exactly as the script gave it. This layer does not wrap the angle or test it
// for NaN, so such handling belongs in Rigidbody2D::SetRotation, where native callers get it too.
void Rigidbody2D_set_rotation(MonoObject* self, float value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetRotation(value);
}

float Rigidbody2D_get_angularVelocity(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetAngularVelocity();
}

// Takes one float, in contrast to the linear velocity, which is a Vector2f read through a pointer.
// Changing the width or kind of this parameter means changing the managed declaration along with
// it.
void Rigidbody2D_set_angularVelocity(MonoObject* self, float value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetAngularVelocity(value);
}

// Reads the flag from the native body on each call; nothing is cached in this layer, so scripts
// see changes made by native code as well.
bool Rigidbody2D_get_useAutoMass(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetUseAutoMass();
}

// Hands over the flag alone. No mass is passed or recomputed in this layer, so any effect on the
// value that get_mass returns comes from SetUseAutoMass itself.
void Rigidbody2D_set_useAutoMass(MonoObject* self, bool value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetUseAutoMass(value);
}

float Rigidbody2D_get_mass(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetMass();
}

// No range test happens here: zero, negative and non-finite masses reach SetMass as given, and
// whatever limits apply are set there. The flag behind useAutoMass is not consulted in this
// function either.
void Rigidbody2D_set_mass(MonoObject* self, float value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetMass(value);
}

float Rigidbody2D_get_inertia(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetInertia();
}

// Like set_mass, passes the number through untouched, so a limit added here would bind scripts but
// not native callers of SetInertia.
void Rigidbody2D_set_inertia(MonoObject* self, float value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetInertia(value);
}

float Rigidbody2D_get_drag(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetDrag();
}

// Linear drag and angular drag are separate native settings with identical binding signatures.
// Keep each setter paired with its own native call, since a mix-up compiles without complaint.
void Rigidbody2D_set_drag(MonoObject* self, float value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetDrag(value);
}

float Rigidbody2D_get_angularDrag(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetAngularDrag();
}

void Rigidbody2D_set_angularDrag(MonoObject* self, float value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetAngularDrag(value);
}

float Rigidbody2D_get_gravityScale(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetGravityScale();
}

// A signed factor is possible, because the float is forwarded without a sign check in this layer.
void Rigidbody2D_set_gravityScale(MonoObject* self, float value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetGravityScale(value);
}

bool Rigidbody2D_get_isKinematic(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetIsKinematic();
}

// Any follow-up work of switching the body's kind, such as updating its fixtures, has to live in
// SetIsKinematic, as nothing is done here after the call.
void Rigidbody2D_set_isKinematic(MonoObject* self, bool value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetIsKinematic(value);
}

bool Rigidbody2D_get_freezeRotation(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetFreezeRotation();
}

void Rigidbody2D_set_freezeRotation(MonoObject* self, bool value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetFreezeRotation(value);
}

// A second script name for the freezeRotation flag: both getters read GetFreezeRotation, so the
// two properties cannot disagree.
bool Rigidbody2D_get_fixedAngle(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetFreezeRotation();
}

// Writes the same native flag as set_freezeRotation. After fixedAngle is set to true, a read of
// either property goes to the one state, so the two bindings have to be changed together.
void Rigidbody2D_set_fixedAngle(MonoObject* self, bool value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetFreezeRotation(value);
}

// The constraint value crosses as a plain int, so the numbers of the managed type must agree with
// the native ones; no table translates them on the way.
int Rigidbody2D_get_constraints(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetConstraints();
}

// All bits are forwarded without masking, so an undefined bit set by a script arrives in
// SetConstraints too.
void Rigidbody2D_set_constraints(MonoObject* self, int value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetConstraints(value);
}

bool Rigidbody2D_get_simulated(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).IsSimulated();
}

// The getter's native counterpart is named IsSimulated and not GetSimulated, but the two bindings
// still form one script property.
void Rigidbody2D_set_simulated(MonoObject* self, bool value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetSimulated(value);
}

int Rigidbody2D_get_interpolation(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetInterpolation();
}

// Interpolation, sleep mode and collision detection mode all cross as raw ints with no range check
// in this layer. A script can cast any int to an enum, so the native setters receive values
// outside the defined set as well.
void Rigidbody2D_set_interpolation(MonoObject* self, int value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetInterpolation(value);
}

int Rigidbody2D_get_sleepMode(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetSleepMode();
}

// Sets how the body may sleep, not whether it sleeps now; the current state is changed through
// Sleep and WakeUp.
void Rigidbody2D_set_sleepMode(MonoObject* self, int value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetSleepMode(value);
}

int Rigidbody2D_get_collisionDetectionMode(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetCollisionDetectionMode();
}

// Shares its signature with set_interpolation and set_sleepMode, so the name in the table row is
// what ties the int to the right setting.
void Rigidbody2D_set_collisionDetectionMode(MonoObject* self, int value)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetCollisionDetectionMode(value);
}

bool Rigidbody2D_IsSleeping(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).IsSleeping();
}

// Computed as the negation of the query behind IsSleeping, so for one unchanged body exactly one
// of the two returns true. There is no separate awake state to keep in step.
bool Rigidbody2D_IsAwake(MonoObject* self)
{
    return !ObjectFromWrapperOrRaise<Rigidbody2D>(self).IsSleeping();
}

// Sleep and WakeUp are two script names for one native call with opposite arguments, so a change
// to SetSleeping affects both.
void Rigidbody2D_Sleep(MonoObject* self)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetSleeping(true);
}

void Rigidbody2D_WakeUp(MonoObject* self)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).SetSleeping(false);
}

// The two wrappers are resolved differently. self goes through the raising lookup, while the
// collider goes through ObjectFromWrapper, whose result is handed straight to the native
// IsTouching. The answer for a collider argument with no native object is therefore decided there,
// not here.
bool Rigidbody2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).IsTouching(ObjectFromWrapper<Collider2D>(collider));
}

// Scripts hold the mask as a signed int, and the cast keeps its bit pattern. A mask of -1 becomes
// 0xFFFFFFFF, so all 32 layer bits are set, and a mask using just the top bit stays that one bit
// instead of a negative number.
bool Rigidbody2D_IsTouchingLayers(MonoObject* self, int layerMask)
{
    return ObjectFromWrapperOrRaise<Rigidbody2D>(self).IsTouchingLayers(uint32_t(layerMask));
}

// Torque is a single float in 2D, so it needs no pointer and its name has no INTERNAL_CALL_ part,
// unlike the force calls below. mode is passed on as a raw int.
void Rigidbody2D_AddTorque(MonoObject* self, float torque, int mode)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).AddTorque(torque, mode);
}

// Takes the same arguments as INTERNAL_set_position but ends in MovePosition instead of
// SetPosition. The two are distinct native operations, so one binding cannot stand in for the
// other.
void Rigidbody2D_INTERNAL_CALL_MovePosition(MonoObject* self, const Vector2f* position)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).MovePosition(*position);
}

// The angle comes by value even though the name has the INTERNAL_CALL_ prefix. The prefix is part
// of the name scripts bind to and says nothing certain about how the arguments are passed.
void Rigidbody2D_INTERNAL_CALL_MoveRotation(MonoObject* self, float angle)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).MoveRotation(angle);
}

// The vector is read through the pointer and the mode goes on as an int, with no check of either
// in this layer.
void Rigidbody2D_INTERNAL_CALL_AddForce(MonoObject* self, const Vector2f* force, int mode)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).AddForce(*force, mode);
}

// Its signature is identical to that of AddForce. The difference lies wholly in which native
// method runs, so swapping the two table rows would build and then apply forces in the wrong
// frame.
void Rigidbody2D_INTERNAL_CALL_AddRelativeForce(MonoObject* self, const Vector2f* force, int mode)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).AddRelativeForce(*force, mode);
}

// force and position are both const Vector2f pointers, so exchanging them would compile unnoticed.
// Their order here has to follow the managed declaration: force first, then the point it acts at.
void Rigidbody2D_INTERNAL_CALL_AddForceAtPosition(MonoObject* self, const Vector2f* force, const Vector2f* position,
                                                  int mode)
{
    ObjectFromWrapperOrRaise<Rigidbody2D>(self).AddForceAtPosition(*force, *position, mode);
}

// First of six conversions that share one shape: read *value, call the native method, store into
// *result. The long name is the registered one with Rigidbody2D_ put in front, which is why that
// part appears twice.
void Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(MonoObject* self, const Vector2f* value,
                                                                    Vector2f* result)
{
    *result = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetPoint(*value);
}

// GetPoint and GetRelativePoint are a pair with opposite directions between the body's space and
// the world, so check which one is meant before reusing either.
void Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(MonoObject* self, const Vector2f* value,
                                                                            Vector2f* result)
{
    *result = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetRelativePoint(*value);
}

// Vectors have their own calls because a direction is turned by the body's rotation but not
// shifted by its position, whereas a point is subject to both.
void Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(MonoObject* self, const Vector2f* value,
                                                                     Vector2f* result)
{
    *result = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetVector(*value);
}

void Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(MonoObject* self, const Vector2f* value,
                                                                             Vector2f* result)
{
    *result = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetRelativeVector(*value);
}

// The input is a point and the output a velocity, though both are Vector2f and the compiler cannot
// tell them apart.
void Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(MonoObject* self, const Vector2f* value,
                                                                            Vector2f* result)
{
    *result = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetPointVelocity(*value);
}

// Differs from GetPointVelocity in the space in which the input point is given.
void Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(MonoObject* self,
                                                                                    const Vector2f* value,
                                                                                    Vector2f* result)
{
    *result = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetRelativePointVelocity(*value);
}

// Pairs each managed method name with its native function. In every row the C++ name is
// Rigidbody2D_ followed by the text after the double colon, so a mismatch can be spotted by eye.
// The cast to const void* discards the signature: the compiler will not notice when a function's
// parameters no longer fit the managed declaration. The row of two nulls marks the end, as the
// rows travel as a bare pointer with no count, so new rows go above it.
const Physics2DInternalCallRow kRigidbodyCalls[] = {
    {"QueltEngine.Rigidbody2D::INTERNAL_set_position",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_set_position)},
    {"QueltEngine.Rigidbody2D::INTERNAL_set_velocity",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_set_velocity)},
    {"QueltEngine.Rigidbody2D::INTERNAL_get_centerOfMass",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_get_centerOfMass)},
    {"QueltEngine.Rigidbody2D::INTERNAL_set_centerOfMass",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_set_centerOfMass)},
    {"QueltEngine.Rigidbody2D::INTERNAL_get_worldCenterOfMass",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_get_worldCenterOfMass)},
    {"QueltEngine.Rigidbody2D::get_rotation", reinterpret_cast<const void*>(&Rigidbody2D_get_rotation)},
    {"QueltEngine.Rigidbody2D::set_rotation", reinterpret_cast<const void*>(&Rigidbody2D_set_rotation)},
    {"QueltEngine.Rigidbody2D::get_angularVelocity", reinterpret_cast<const void*>(&Rigidbody2D_get_angularVelocity)},
    {"QueltEngine.Rigidbody2D::set_angularVelocity", reinterpret_cast<const void*>(&Rigidbody2D_set_angularVelocity)},
    {"QueltEngine.Rigidbody2D::get_useAutoMass", reinterpret_cast<const void*>(&Rigidbody2D_get_useAutoMass)},
    {"QueltEngine.Rigidbody2D::set_useAutoMass", reinterpret_cast<const void*>(&Rigidbody2D_set_useAutoMass)},
    {"QueltEngine.Rigidbody2D::get_mass", reinterpret_cast<const void*>(&Rigidbody2D_get_mass)},
    {"QueltEngine.Rigidbody2D::set_mass", reinterpret_cast<const void*>(&Rigidbody2D_set_mass)},
    {"QueltEngine.Rigidbody2D::get_inertia", reinterpret_cast<const void*>(&Rigidbody2D_get_inertia)},
    {"QueltEngine.Rigidbody2D::set_inertia", reinterpret_cast<const void*>(&Rigidbody2D_set_inertia)},
    {"QueltEngine.Rigidbody2D::get_drag", reinterpret_cast<const void*>(&Rigidbody2D_get_drag)},
    {"QueltEngine.Rigidbody2D::set_drag", reinterpret_cast<const void*>(&Rigidbody2D_set_drag)},
    {"QueltEngine.Rigidbody2D::get_angularDrag", reinterpret_cast<const void*>(&Rigidbody2D_get_angularDrag)},
    {"QueltEngine.Rigidbody2D::set_angularDrag", reinterpret_cast<const void*>(&Rigidbody2D_set_angularDrag)},
    {"QueltEngine.Rigidbody2D::get_gravityScale", reinterpret_cast<const void*>(&Rigidbody2D_get_gravityScale)},
    {"QueltEngine.Rigidbody2D::set_gravityScale", reinterpret_cast<const void*>(&Rigidbody2D_set_gravityScale)},
    {"QueltEngine.Rigidbody2D::get_isKinematic", reinterpret_cast<const void*>(&Rigidbody2D_get_isKinematic)},
    {"QueltEngine.Rigidbody2D::set_isKinematic", reinterpret_cast<const void*>(&Rigidbody2D_set_isKinematic)},
    {"QueltEngine.Rigidbody2D::get_freezeRotation", reinterpret_cast<const void*>(&Rigidbody2D_get_freezeRotation)},
    {"QueltEngine.Rigidbody2D::set_freezeRotation", reinterpret_cast<const void*>(&Rigidbody2D_set_freezeRotation)},
    {"QueltEngine.Rigidbody2D::get_fixedAngle", reinterpret_cast<const void*>(&Rigidbody2D_get_fixedAngle)},
    {"QueltEngine.Rigidbody2D::set_fixedAngle", reinterpret_cast<const void*>(&Rigidbody2D_set_fixedAngle)},
    {"QueltEngine.Rigidbody2D::get_constraints", reinterpret_cast<const void*>(&Rigidbody2D_get_constraints)},
    {"QueltEngine.Rigidbody2D::set_constraints", reinterpret_cast<const void*>(&Rigidbody2D_set_constraints)},
    {"QueltEngine.Rigidbody2D::get_simulated", reinterpret_cast<const void*>(&Rigidbody2D_get_simulated)},
    {"QueltEngine.Rigidbody2D::set_simulated", reinterpret_cast<const void*>(&Rigidbody2D_set_simulated)},
    {"QueltEngine.Rigidbody2D::get_interpolation", reinterpret_cast<const void*>(&Rigidbody2D_get_interpolation)},
    {"QueltEngine.Rigidbody2D::set_interpolation", reinterpret_cast<const void*>(&Rigidbody2D_set_interpolation)},
    {"QueltEngine.Rigidbody2D::get_sleepMode", reinterpret_cast<const void*>(&Rigidbody2D_get_sleepMode)},
    {"QueltEngine.Rigidbody2D::set_sleepMode", reinterpret_cast<const void*>(&Rigidbody2D_set_sleepMode)},
    {"QueltEngine.Rigidbody2D::get_collisionDetectionMode",
     reinterpret_cast<const void*>(&Rigidbody2D_get_collisionDetectionMode)},
    {"QueltEngine.Rigidbody2D::set_collisionDetectionMode",
     reinterpret_cast<const void*>(&Rigidbody2D_set_collisionDetectionMode)},
    {"QueltEngine.Rigidbody2D::IsSleeping", reinterpret_cast<const void*>(&Rigidbody2D_IsSleeping)},
    {"QueltEngine.Rigidbody2D::IsAwake", reinterpret_cast<const void*>(&Rigidbody2D_IsAwake)},
    {"QueltEngine.Rigidbody2D::Sleep", reinterpret_cast<const void*>(&Rigidbody2D_Sleep)},
    {"QueltEngine.Rigidbody2D::WakeUp", reinterpret_cast<const void*>(&Rigidbody2D_WakeUp)},
    {"QueltEngine.Rigidbody2D::IsTouching", reinterpret_cast<const void*>(&Rigidbody2D_IsTouching)},
    {"QueltEngine.Rigidbody2D::IsTouchingLayers", reinterpret_cast<const void*>(&Rigidbody2D_IsTouchingLayers)},
    {"QueltEngine.Rigidbody2D::AddTorque", reinterpret_cast<const void*>(&Rigidbody2D_AddTorque)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_MovePosition",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_MovePosition)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_MoveRotation",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_MoveRotation)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_AddForce",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_AddForce)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_AddRelativeForce",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_AddRelativeForce)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_AddForceAtPosition",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_AddForceAtPosition)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity)},
    {"QueltEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity)},
    {nullptr, nullptr},
};
} // namespace rigidbody2d_bindings

// The const array has internal linkage, so other source files reach it through this function. It
// has static storage, so the pointer stays valid for the whole run and the caller must not free
// it.
const Physics2DInternalCallRow* GetRigidbody2DInternalCalls()
{
    return rigidbody2d_bindings::kRigidbodyCalls;
}
