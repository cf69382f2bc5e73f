/*
 * Connects script physics calls to the engine: a table of internal-call rows points at functions
 * that unpack script arguments, run a query on the shared PhysicsQuery, a Collider, a Rigidbody or
 * the PhysicsManager, and turn the answer into managed data. The scene casts and body sweeps first
 * reject a direction too short to normalise. Calls that produce hit records also need the managed
 * RaycastHit to have the same field offsets as the native one. That verdict is cached beside the
 * class pointers, and the hit helpers read it directly, so their callers go through QueriesUsable
 * first. Native Collider pointers are replaced by script wrappers on the way out.
 */
#include "Runtime/Physics/PhysicsQueryBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
// Filled by FillClasses and reset by ClearClasses. Other code gets at it through
// GetPhysicsScriptingClasses, which fills it on demand.
PhysicsScriptingClasses gClasses;
// Means that a lookup was made, not that it succeeded: a missing class stays null and is not
// searched for again until ClearClasses runs.
bool gClassesFilled = false;
// False until the first fill. HitArray, HitsIntoArray and HitIntoRecord test it without triggering
// that fill, so reading it before QueriesUsable would make a good layout look bad.
bool gLayoutGood = false;

void FillClasses()
{
    gClasses.collision = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "Collision");
    gClasses.contactPoint = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "ContactPoint");
    gClasses.raycastHit = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "RaycastHit");
    gClasses.controllerColliderHit =
        Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "ControllerColliderHit");
    gClasses.clothSphereColliderPair =
        Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "ClothSphereColliderPair");
    // The null test comes first because the layout check looks fields up in the class. A missing
    // RaycastHit therefore disables the record queries without the mismatch message.
    gLayoutGood = gClasses.raycastHit != nullptr && CheckRaycastHitLayout(gClasses.raycastHit);
    gClassesFilled = true;
}
// Resetting the flag along with the pointers makes the next GetPhysicsScriptingClasses call look
// the classes up and check the layout again, so no pointer from before the reset is reused.
void ClearClasses()
{
    gClasses = PhysicsScriptingClasses();
    gClassesFilled = false;
    gLayoutGood = false;
}

// The unit direction, or false when the direction is not longer than 1e-5
// (or not a number).
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated "greater than" because comparisons with NaN are false: "length <=
    // 1e-5f" would let NaN through. It also keeps zero out of the division below, and unit is left
    // unwritten on failure.
    if (!(length > 1e-5f))
        return false;
    // For example, (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8), while (0, 0, 0.000001) has
    // already been refused.
    unit = Vector3f(direction.x / length, direction.y / length, direction.z / length);
    return true;
}

// The call is made for its side effect: it fills the class cache if needed, which is what sets
// gLayoutGood. Call this before any helper that reads or writes hit records.
bool QueriesUsable()
{
    GetPhysicsScriptingClasses();
    return gLayoutGood;
}

// The element size is that of the native record, the same stride WriteManagedHits uses to step
// through the array. Gives null when the RaycastHit class was not found, so even the "no hits"
// answer can be null.
ScriptingArrayPtr NewHitArray(size_t count)
{
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    if (classes.raycastHit == nullptr)
        return nullptr;
    return Scripting::NewManagedArray(classes.raycastHit, int(sizeof(RaycastHit)), count);
}

// Copies the query's list into a new managed array. The list is scratch storage that a later query
// reuses, so it must be copied before another one runs. With a mismatched layout the array has
// length 0, whatever the list holds.
ScriptingArrayPtr HitArray(const std::vector<RaycastHit>& hits)
{
    ScriptingArrayPtr array = NewHitArray(gLayoutGood ? hits.size() : 0);
    // The empty case is skipped because an array of length 0 has no element 0 whose address could
    // be taken.
    if (array != nullptr && gLayoutGood && !hits.empty())
        WriteManagedHits(hits.data(), hits.size(), Scripting::GetArrayElementPtr(array, 0, sizeof(RaycastHit)));
    return array;
}

// A hit NonAlloc call: the query fills native records, then the managed
// elements receive them; elements past the count keep their contents.
template <class Query> int HitsIntoArray(ScriptingArrayPtr results, const Query& query)
{
    const int length = results != nullptr ? int(Scripting::GetArrayLength(results)) : 0;
    // A null or empty array returns here without running the query.
    if (length <= 0 || !gLayoutGood)
        return 0;
    // The query writes raw Collider pointers, which must not land in managed memory where a
    // wrapper reference is expected, so it fills this native buffer first. With 8 elements and 3
    // hits, elements 0 to 2 are rewritten and 3 to 7 stay as they were.
    std::vector<RaycastHit> hits(static_cast<size_t>(length));
    const int count = query(hits.data(), length);
    if (count > 0)
        WriteManagedHits(hits.data(), size_t(count), Scripting::GetArrayElementPtr(results, 0, sizeof(RaycastHit)));
    return count;
}

// Builds a managed Collider array holding one wrapper reference per collider, in list order; an
// empty list asks for an array of length 0. Like HitArray, it has to finish with the list before
// the next overlap query reuses it.
ScriptingArrayPtr ColliderArray(const std::vector<Collider*>& colliders)
{
    ScriptingClassPtr klass = GetScriptingManager().ScriptingClassForClassID(ClassID(Collider));
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(void*)), colliders.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < colliders.size(); ++i)
        Scripting::SetArrayElementObject(array, i, ScriptBindings::WrapperFor(colliders[i]));
    return array;
}

// Fills the front of the script's array with wrappers and leaves the rest alone. The query must
// return no more than the length it is given, since the count is used to index both the buffer and
// the array.
template <class Query> int CollidersIntoArray(ScriptingArrayPtr results, const Query& query)
{
    const int length = results != nullptr ? int(Scripting::GetArrayLength(results)) : 0;
    std::vector<Collider*> colliders(size_t(length > 0 ? length : 0));
    // Unlike in HitsIntoArray, a length of 0 still reaches the query, and the data pointer of the
    // empty vector may then be null.
    const int count = query(colliders.data(), length);
    for (int i = 0; i < count; ++i)
        Scripting::SetArrayElementObject(results, size_t(i), ScriptBindings::WrapperFor(colliders[size_t(i)]));
    return count;
}

// A single-hit call: the managed record's collider is cleared first; on a
// hit the whole record is written with the wrapper.
template <class Query> bool HitIntoRecord(RaycastHit* managed, const Query& query)
{
    // The layout test has to come before the first store, because m_Collider is addressed at its
    // native offset inside a managed record.
    if (managed == nullptr || !gLayoutGood)
        return false;
    // After a miss the script therefore sees a null collider and not the one from an earlier hit.
    // The slot holds a managed reference, so it is written through the collector's barrier and not
    // by plain assignment.
    gMono.mono_gc_wbarrier_generic_store(&managed->m_Collider, nullptr);
    RaycastHit hit;
    // Starts the native copy from the script's own values, so a field that the query leaves unset
    // goes back unchanged when the whole record is written.
    std::memcpy(static_cast<void*>(&hit), managed, sizeof(hit));
    // In the native record this slot is a Collider pointer, in the managed one a wrapper
    // reference. The two must not be mixed, so the query starts from null and WriteManagedHits
    // does the translation.
    hit.m_Collider = nullptr;
    if (!query(hit))
        return false;
    WriteManagedHits(&hit, 1, managed);
    return true;
}

PhysicsQuery& Q()
{
    return GetPhysicsQuery();
}
// Keeps the bit pattern: a script mask of -1 becomes 0xFFFFFFFF, with all 32 layer bits set.
uint32_t Mask(int layerMask)
{
    return uint32_t(layerMask);
}

// The direction is normalised here, so its length does not scale the reach: (0, 0, 10) with a
// maxDistance of 5 is passed on as (0, 0, 1) and 5. When the direction or the layout is refused,
// the function returns before HitIntoRecord and the script's record is not touched at all.
bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit,
                                            float maxDistance, int layerMask, int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit) || !QueriesUsable())
        return false;
    const Ray ray{*origin, unit};
    return HitIntoRecord(hit, [&](RaycastHit& h) { return Q().Raycast(ray, maxDistance, h, Mask(layerMask), qti); });
}
// Needs no QueriesUsable, because no hit record crosses to the script; it works even when the
// managed RaycastHit layout does not match.
bool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance,
                                                int layerMask, int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return false;
    return Q().RaycastTest(Ray{*origin, unit}, maxDistance, Mask(layerMask), qti);
}
ScriptingArrayPtr Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance,
                                                   int layerMask, int qti)
{
    Vector3f unit;
    // A refused direction yields an empty array, the same answer as a cast that hits nothing, so
    // scripts can read its length without a special case.
    if (!UnitDirection(*direction, unit) || !QueriesUsable())
        return NewHitArray(0);
    return HitArray(Q().RaycastAll(Ray{*origin, unit}, maxDistance, Mask(layerMask), qti));
}
int Physics_INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, ScriptingArrayPtr results,
                                          float maxDistance, int layerMask, int qti)
{
    Vector3f unit;
    // Returning 0 tells the script that no element was written; the contents of results stay as
    // they were.
    if (!UnitDirection(*direction, unit) || !QueriesUsable())
        return 0;
    const Ray ray{*origin, unit};
    return HitsIntoArray(results, [&](RaycastHit* hits, int length)
                         { return Q().RaycastNonAlloc(ray, hits, length, maxDistance, Mask(layerMask), qti); });
}
// The managed order has the direction before the hit record and the distance, while the engine's
// CapsuleCast takes the distance before the hit, so the arguments are reordered in the call.
bool Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius,
                                                const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                                int layerMask, int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit) || !QueriesUsable())
        return false;
    return HitIntoRecord(
        hit, [&](RaycastHit& h)
        { return Q().CapsuleCast(*point1, *point2, radius, unit, maxDistance, h, Mask(layerMask), qti); });
}
ScriptingArrayPtr Physics_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
                                                       const Vector3f* direction, float maxDistance, int layerMask,
                                                       int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit) || !QueriesUsable())
        return NewHitArray(0);
    return HitArray(Q().CapsuleCastAll(*point1, *point2, radius, unit, maxDistance, Mask(layerMask), qti));
}
int Physics_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius,
                                              const Vector3f* direction, ScriptingArrayPtr results, float maxDistance,
                                              int layerMask, int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit) || !QueriesUsable())
        return 0;
    return HitsIntoArray(results,
                         [&](RaycastHit* hits, int length) {
                             return Q().CapsuleCastNonAlloc(*point1, *point2, radius, unit, hits, length, maxDistance,
                                                            Mask(layerMask), qti);
                         });
}
// The three box casts place orientation differently: here it precedes the direction, in BoxCastAll
// it follows it, and in BoxCastNonAlloc it comes after results. Each order has to match its
// managed declaration, since the call table drops the types and the compiler cannot notice a swap.
bool Physics_INTERNAL_CALL_Internal_BoxCast(const Vector3f* center, const Vector3f* halfExtents,
                                            const Quaternionf* orientation, const Vector3f* direction, RaycastHit* hit,
                                            float maxDistance, int layerMask, int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit) || !QueriesUsable())
        return false;
    return HitIntoRecord(
        hit, [&](RaycastHit& h)
        { return Q().BoxCast(*center, *halfExtents, unit, *orientation, maxDistance, h, Mask(layerMask), qti); });
}
ScriptingArrayPtr Physics_INTERNAL_CALL_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents,
                                                   const Vector3f* direction, const Quaternionf* orientation,
                                                   float maxDistance, int layerMask, int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit) || !QueriesUsable())
        return NewHitArray(0);
    return HitArray(Q().BoxCastAll(*center, *halfExtents, unit, *orientation, maxDistance, Mask(layerMask), qti));
}
int Physics_INTERNAL_CALL_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents,
                                          const Vector3f* direction, ScriptingArrayPtr results,
                                          const Quaternionf* orientation, float maxDistance, int layerMask, int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit) || !QueriesUsable())
        return 0;
    return HitsIntoArray(results,
                         [&](RaycastHit* hits, int length)
                         {
                             return Q().BoxCastNonAlloc(*center, *halfExtents, unit, hits, length, *orientation,
                                                        maxDistance, Mask(layerMask), qti);
                         });
}
// The check and overlap calls have no direction to normalise and return no hit records, so neither
// guard of the casts applies to them.
bool Physics_INTERNAL_CALL_CheckSphere(const Vector3f* position, float radius, int layerMask, int qti)
{
    return Q().CheckSphere(*position, radius, Mask(layerMask), qti);
}
bool Physics_INTERNAL_CALL_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int layerMask,
                                        int qti)
{
    return Q().CheckCapsule(*start, *end, radius, Mask(layerMask), qti);
}
bool Physics_INTERNAL_CALL_CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                                    int layerMask, int qti)
{
    return Q().CheckBox(*center, *halfExtents, *orientation, Mask(layerMask), qti);
}
ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* position, float radius, int layerMask, int qti)
{
    return ColliderArray(Q().OverlapSphere(*position, radius, Mask(layerMask), qti));
}
int Physics_INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* position, float radius, ScriptingArrayPtr results,
                                                int layerMask, int qti)
{
    // A null array ends the call before the query runs, so CollidersIntoArray gets a real array
    // from here.
    if (results == nullptr)
        return 0;
    return CollidersIntoArray(
        results, [&](Collider** colliders, int length)
        { return Q().OverlapSphereNonAlloc(*position, radius, colliders, length, Mask(layerMask), qti); });
}
ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapBox(const Vector3f* center, const Vector3f* halfExtents,
                                                   const Quaternionf* orientation, int layerMask, int qti)
{
    return ColliderArray(Q().OverlapBox(*center, *halfExtents, *orientation, Mask(layerMask), qti));
}
int Physics_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents,
                                             ScriptingArrayPtr results, const Quaternionf* orientation, int layerMask,
                                             int qti)
{
    if (results == nullptr)
        return 0;
    return CollidersIntoArray(results,
                              [&](Collider** colliders, int length) {
                                  return Q().OverlapBoxNonAlloc(*center, *halfExtents, *orientation, colliders, length,
                                                                Mask(layerMask), qti);
                              });
}
bool Physics_get_queriesHitTriggers()
{
    return GetPhysicsManager().GetQueriesHitTriggers();
}
void Physics_set_queriesHitTriggers(bool value)
{
    GetPhysicsManager().SetQueriesHitTriggers(value);
}
void Physics_IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, bool ignore)
{
    Collider& second = ScriptBindings::Self<Collider>(collider2);
    Collider& first = ScriptBindings::Self<Collider>(collider1);
    GetPhysicsManager().IgnoreCollision(first, second, ignore);
}
void Physics_IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    GetPhysicsManager().IgnoreLayerCollision(layer1, layer2, ignore);
}
bool Physics_GetIgnoreLayerCollision(int layer1, int layer2)
{
    return GetPhysicsManager().GetIgnoreLayerCollision(layer1, layer2);
}

// Tests one given collider, not the scene, so there is no layer mask or trigger choice. The ray is
// passed on as received, without the UnitDirection step of the scene casts.
bool Collider_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Ray* ray, RaycastHit* hit,
                                             float maxDistance)
{
    // Done before self is resolved, so the old collider is already gone if resolving does not come
    // back normally. HitIntoRecord later repeats the store.
    if (hit != nullptr)
        gMono.mono_gc_wbarrier_generic_store(&hit->m_Collider, nullptr);
    Collider& collider = ScriptBindings::Self<Collider>(self);
    if (!QueriesUsable())
        return false;
    return HitIntoRecord(hit, [&](RaycastHit& h) { return collider.Raycast(*ray, maxDistance, h); });
}

// The script supplies a trigger choice but no layer mask; which layers count is left to
// Rigidbody::SweepTest. The direction is tested before self is resolved, so a direction that is
// too short answers false without looking at the body.
bool Rigidbody_INTERNAL_CALL_SweepTest(ScriptingObjectPtr self, const Vector3f* direction, RaycastHit* hit,
                                       float maxDistance, int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return false;
    Rigidbody& body = ScriptBindings::Self<Rigidbody>(self);
    if (!QueriesUsable())
        return false;
    return HitIntoRecord(hit, [&](RaycastHit& h) { return body.SweepTest(unit, maxDistance, qti, h); });
}
ScriptingArrayPtr Rigidbody_INTERNAL_CALL_SweepTestAll(ScriptingObjectPtr self, const Vector3f* direction,
                                                       float maxDistance, int qti)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return NewHitArray(0);
    Rigidbody& body = ScriptBindings::Self<Rigidbody>(self);
    if (!QueriesUsable())
        return NewHitArray(0);
    // The body's list is turned into a managed array at once, under the same rule as the scene
    // queries: copy before the next query.
    return HitArray(body.SweepTestAll(unit, maxDistance, qti));
}

ScriptingObjectPtr MeshCollider_get_sharedMesh(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(static_cast<Mesh*>(ScriptBindings::Self<MeshCollider>(self).GetSharedMesh()));
}
void MeshCollider_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // A null mesh becomes instance ID 0, the ID for "no object", so assigning null in a script
    // takes the mesh off the collider. Other meshes are handed over by ID inside a PPtr, not as a
    // pointer.
    const int meshID = mesh != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(mesh) : 0;
    ScriptBindings::Self<MeshCollider>(self).SetSharedMesh(PPtr<Mesh>(meshID));
}
bool MeshCollider_get_convex(ScriptingObjectPtr self)
{
    return ScriptBindings::Self<MeshCollider>(self).GetConvex();
}
void MeshCollider_set_convex(ScriptingObjectPtr self, bool value)
{
    ScriptBindings::Self<MeshCollider>(self).SetConvex(value);
}

// This and the following settings pass values straight through. Nothing is clamped or checked
// here, so any range rule has to be kept by the PhysicsManager setters.
float Physics_get_defaultContactOffset()
{
    return GetPhysicsManager().GetDefaultContactOffset();
}
void Physics_set_defaultContactOffset(float value)
{
    GetPhysicsManager().SetDefaultContactOffset(value);
}
float Physics_get_bounceThreshold()
{
    return GetPhysicsManager().GetBounceThreshold();
}
void Physics_set_bounceThreshold(float value)
{
    GetPhysicsManager().SetBounceThreshold(value);
}
int Physics_get_solverIterationCount()
{
    return GetPhysicsManager().GetSolverIterationCount();
}
void Physics_set_solverIterationCount(int value)
{
    GetPhysicsManager().SetSolverIterationCount(value);
}
float Physics_get_sleepThreshold()
{
    return GetPhysicsManager().GetSleepThreshold();
}
void Physics_set_sleepThreshold(float value)
{
    GetPhysicsManager().SetSleepThreshold(value);
}
// Settings the kit no longer has: stubs.
float Physics_Stub()
{
    // The answer does not depend on earlier calls: a script that sets one of these properties to 2
    // still reads back 0, since Physics_StubSet discards its argument.
    return 0.0f;
}
void Physics_StubSet(float) {}

// The result goes through the out pointer because the managed side passes these vectors by
// address. The signed face index is reinterpreted as unsigned, so -1 arrives as 0xFFFFFFFF.
void RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord(Vector2f* out, ScriptingObjectPtr collider, const Vector2f* uv,
                                                       const Vector3f* point, int faceIndex, int textureCoordSet)
{
    *out = CalculateRaycastTexCoord(ScriptBindings::ObjectArgument<Collider>(collider), *uv, *point,
                                    uint32_t(faceIndex), textureCoordSet);
}

// Contact points carry their colliders as instance IDs, and this turns one back into a script
// object. ID 0, an ID that resolves to nothing and an object that is not a Collider all give null.
ScriptingObjectPtr ContactPoint_ColliderFromInstanceId(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = PPtr<Object>(instanceID);
    // The ID may belong to any kind of object, so the class is tested before a wrapper is handed
    // to a script that expects a Collider.
    if (object == nullptr || !object->IsDerivedFrom(ClassID(Collider)))
        return nullptr;
    return ScriptBindings::WrapperFor(object);
}

// Builds the managed name and the function name from the same two words: QUERY_ROW(Physics,
// IgnoreCollision) gives "QueltEngine.Physics::IgnoreCollision" and the address of
// Physics_IgnoreCollision. A function using this macro must therefore be named class, underscore,
// method. The stub rows are spelled out because many names share one function.
#define QUERY_ROW(cls, name)                                                                                           \
    {                                                                                                                  \
        "QueltEngine." #cls "::" #name, reinterpret_cast<const void*>(&cls##_##name)                                   \
    }
// The row of two nulls marks the end, so new rows go before it. The casts to const void* remove
// the signatures: a change to a function's parameters or return type must be made in the managed
// declaration too, as nothing here would report a difference.
const PhysicsInternalCallRow kQueryCalls[] = {
    QUERY_ROW(Physics, get_queriesHitTriggers),
    QUERY_ROW(Physics, set_queriesHitTriggers),
    QUERY_ROW(Physics, INTERNAL_CALL_Internal_Raycast),
    QUERY_ROW(Physics, INTERNAL_CALL_Internal_RaycastTest),
    QUERY_ROW(Physics, INTERNAL_CALL_RaycastAll),
    QUERY_ROW(Physics, INTERNAL_CALL_RaycastNonAlloc),
    QUERY_ROW(Physics, INTERNAL_CALL_Internal_CapsuleCast),
    QUERY_ROW(Physics, INTERNAL_CALL_CapsuleCastAll),
    QUERY_ROW(Physics, INTERNAL_CALL_CapsuleCastNonAlloc),
    QUERY_ROW(Physics, INTERNAL_CALL_Internal_BoxCast),
    QUERY_ROW(Physics, INTERNAL_CALL_BoxCastAll),
    QUERY_ROW(Physics, INTERNAL_CALL_BoxCastNonAlloc),
    QUERY_ROW(Physics, INTERNAL_CALL_CheckSphere),
    QUERY_ROW(Physics, INTERNAL_CALL_CheckCapsule),
    QUERY_ROW(Physics, INTERNAL_CALL_CheckBox),
    QUERY_ROW(Physics, INTERNAL_CALL_OverlapSphere),
    QUERY_ROW(Physics, INTERNAL_CALL_OverlapSphereNonAlloc),
    QUERY_ROW(Physics, INTERNAL_CALL_OverlapBox),
    QUERY_ROW(Physics, INTERNAL_CALL_OverlapBoxNonAlloc),
    QUERY_ROW(Physics, IgnoreCollision),
    QUERY_ROW(Physics, IgnoreLayerCollision),
    QUERY_ROW(Physics, GetIgnoreLayerCollision),
    QUERY_ROW(Rigidbody, INTERNAL_CALL_SweepTest),
    QUERY_ROW(Rigidbody, INTERNAL_CALL_SweepTestAll),
    QUERY_ROW(Collider, INTERNAL_CALL_Internal_Raycast),
    QUERY_ROW(MeshCollider, get_sharedMesh),
    QUERY_ROW(MeshCollider, set_sharedMesh),
    QUERY_ROW(MeshCollider, get_convex),
    QUERY_ROW(MeshCollider, set_convex),
    QUERY_ROW(Physics, get_defaultContactOffset),
    QUERY_ROW(Physics, set_defaultContactOffset),
    QUERY_ROW(Physics, get_bounceThreshold),
    QUERY_ROW(Physics, set_bounceThreshold),
    QUERY_ROW(Physics, get_solverIterationCount),
    QUERY_ROW(Physics, set_solverIterationCount),
    QUERY_ROW(Physics, get_sleepThreshold),
    QUERY_ROW(Physics, set_sleepThreshold),
    {"QueltEngine.Physics::get_sleepVelocity", reinterpret_cast<const void*>(&Physics_Stub)},
    {"QueltEngine.Physics::set_sleepVelocity", reinterpret_cast<const void*>(&Physics_StubSet)},
    {"QueltEngine.Physics::get_sleepAngularVelocity", reinterpret_cast<const void*>(&Physics_Stub)},
    {"QueltEngine.Physics::set_sleepAngularVelocity", reinterpret_cast<const void*>(&Physics_StubSet)},
    {"QueltEngine.Physics::get_minPenetrationForPenalty", reinterpret_cast<const void*>(&Physics_Stub)},
    {"QueltEngine.Physics::set_minPenetrationForPenalty", reinterpret_cast<const void*>(&Physics_StubSet)},
    {"QueltEngine.Physics::get_maxAngularVelocity", reinterpret_cast<const void*>(&Physics_Stub)},
    {"QueltEngine.Physics::set_maxAngularVelocity", reinterpret_cast<const void*>(&Physics_StubSet)},
    {"QueltEngine.Physics::get_penetrationPenaltyForce", reinterpret_cast<const void*>(&Physics_Stub)},
    {"QueltEngine.Physics::set_penetrationPenaltyForce", reinterpret_cast<const void*>(&Physics_StubSet)},
    QUERY_ROW(RaycastHit, INTERNAL_CALL_CalculateRaycastTexCoord),
    QUERY_ROW(ContactPoint, ColliderFromInstanceId),
    {nullptr, nullptr},
};
#undef QUERY_ROW
} // namespace

// The table is constant and lives as long as the program, so the caller neither frees it nor needs
// to copy it.
const PhysicsInternalCallRow* GetPhysicsQueryInternalCalls()
{
    return kQueryCalls;
}

// Returns a reference to the shared cache, not a copy. After ClearClasses the same reference shows
// null classes, so fetch it again through this function instead of keeping it.
const PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    static bool registered = false;
    if (!registered)
    {
        // Set before registering, so that a call back into this function during registration would
        // not register the callbacks twice.
        registered = true;
        RegisterScriptingClassCacheCallbacks(&FillClasses, &ClearClasses);
    }
    // Covers the first use as well as the first use after a ClearClasses.
    if (!gClassesFilled)
        FillClasses();
    return gClasses;
}

// Compares the offset of each listed field in the managed struct with the native one, and stops at
// the first that is missing or misplaced. Only names and offsets are compared, not field types. A
// field added to RaycastHit needs a row here, or a mismatch in it would go unnoticed.
bool CheckRaycastHitLayout(ScriptingClassPtr raycastHit)
{
    struct Field
    {
        const char* name;
        size_t offset;
    };
    const Field fields[] = {
        {"m_Point", offsetof(RaycastHit, m_Point)},   {"m_Normal", offsetof(RaycastHit, m_Normal)},
        {"m_FaceID", offsetof(RaycastHit, m_FaceID)}, {"m_Distance", offsetof(RaycastHit, m_Distance)},
        {"m_UV", offsetof(RaycastHit, m_UV)},         {"m_Collider", offsetof(RaycastHit, m_Collider)}};
    // Value-type field offsets count the object header.
    const int header = int(2 * sizeof(void*));
    for (const Field& f : fields)
    {
        MonoClassField* field = Scripting::FindFieldByName(raycastHit, f.name);
        // The header is two pointers, 16 bytes on a 64-bit platform, so a field at native offset
        // 12 must be reported at 28: 28 - 16 = 12.
        if (field == nullptr || Scripting::GetFieldOffset(field) - header != int(f.offset))
        {
            // FillClasses keeps the result, so the message appears once per fill and not with each
            // query.
            ErrorString(Format("The managed RaycastHit does not match the engine's record at %s", f.name).c_str());
            return false;
        }
    }
    return true;
}

// Expects room for count records and a layout that CheckRaycastHitLayout has accepted. The block
// copy ends where m_Collider begins, so m_Collider has to remain the last field: a plain field
// placed after it would not reach the script.
void WriteManagedHits(const RaycastHit* hits, size_t count, void* managed)
{
    RaycastHit* out = static_cast<RaycastHit*>(managed);
    for (size_t i = 0; i < count; ++i)
    {
        // The plain fields first, then the reference through the barrier.
        std::memcpy(static_cast<void*>(&out[i]), &hits[i], offsetof(RaycastHit, m_Collider));
        // Stores the collider's wrapper, not the native pointer. Copying the slot with memcpy
        // would put a native address where the collector expects an object, and would hide the new
        // reference from it.
        gMono.mono_gc_wbarrier_generic_store(&out[i].m_Collider, ScriptBindings::WrapperFor(hits[i].m_Collider));
    }
}
