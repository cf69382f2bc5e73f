// The static Physics2D calls: world settings, filtering and touching, and
// the scene queries with their three ways of returning results. Main thread.
#include "Runtime/Physics2D/Physics2DScripting.h"

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"

#include <cstddef>
#include <cstring>

namespace physics2d_bindings
{
// The managed hit record has the native one's layout; only the last field
// differs (a reference there, a native pointer here).
constexpr size_t kHitColliderOffset = offsetof(RaycastHit2D, collider);
// StoreHit copies everything before this offset byte for byte and treats the pointer-sized slot at
// it as a managed reference. A change that moves the collider away from byte 32 stops the build
// here. Swapping two fields within the first 32 bytes would still pass, so such a change has to be
// made in the managed struct as well.
static_assert(kHitColliderOffset == 32, "RaycastHit2D: six fields, the collider last");

Physics2DSettings* Settings()
{
    // Looked up afresh on each use and allowed to be null. The accessors below test it first and
    // fall back to a fixed answer, or drop the write.
    return GetPhysics2DSettingsPtr();
}

MonoObject* Wrap(Object* object)
{
    // Null maps to null, so a query that found nothing can pass its result straight through
    // without a test of its own.
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Fills one managed hit from a native record: the values first, then the
// wrapper, made only now and stored through the write barrier, so that a
// collection while it is made never sees a native pointer in the slot.
void StoreHit(void* managed, const RaycastHit2D& hit)
{
    // Copies bytes 0 to 31 only. Copying the whole record would put the native collider pointer
    // where the collector expects an object reference.
    std::memcpy(managed, &hit, kHitColliderOffset);
    // The slot starts 32 bytes into the managed record. In a reused results array it may still
    // hold the wrapper of an earlier query, which the next line clears.
    void* slot = static_cast<char*>(managed) + kHitColliderOffset;
    *static_cast<MonoObject**>(slot) = nullptr;
    // Wrap is evaluated before the barrier call is entered, so the slot holds null for as long as
    // the wrapper is being made. The barrier tells the generational collector about the new
    // reference; a plain store into an older array could leave a young wrapper unrecorded.
    gMono.mono_gc_wbarrier_generic_store(slot, Wrap(hit.collider));
}

// Copies as many hits as fit into the caller's array and returns that number, not the number
// found. With 3 hits and an array of 2, it writes elements 0 and 1 and returns 2; with 1 hit and
// an array of 4, elements 1 to 3 keep what they held before, so a caller must read only the
// returned count.
int StoreHits(MonoArray* results, const dynamic_array<RaycastHit2D>& hits)
{
    const int64_t length = Scripting::GetArrayLengthSafe(results);
    const size_t count = size_t(length) < hits.size() ? size_t(length) : hits.size();
    const MonoClass* klass = GetPhysics2DClassCache().raycastHit2D;
    // The stride between elements comes from the managed class when it is cached. Otherwise the
    // native size stands in, which relies on both records having the same layout.
    const size_t elementSize =
        klass != nullptr ? size_t(Scripting::GetArrayElementSize(const_cast<MonoClass*>(klass))) : sizeof(RaycastHit2D);
    for (size_t i = 0; i < count; ++i)
        StoreHit(Scripting::GetArrayElementPtr(results, i, elementSize), hits[i]);
    return int(count);
}

// Builds an array of exactly as many elements as there are hits, in the order the query gave them.
// The result is a null reference when the managed hit class is not in the cache.
MonoArray* NewHitArray(const dynamic_array<RaycastHit2D>& hits)
{
    MonoClass* klass = GetPhysics2DClassCache().raycastHit2D;
    // StoreHits can fall back to the native size because its array already exists; a new array
    // cannot be made without its class.
    if (klass == nullptr)
        return nullptr;
    const int elementSize = Scripting::GetArrayElementSize(klass);
    MonoArray* array = Scripting::NewManagedArray(klass, elementSize, hits.size());
    // Every element goes through StoreHit, since the array holds the structs themselves and each
    // one contains a reference.
    for (size_t i = 0; i < hits.size(); ++i)
        StoreHit(Scripting::GetArrayElementPtr(array, i, size_t(elementSize)), hits[i]);
    return array;
}

// The collider counterpart of StoreHits, with the same cut to the shorter of the two lengths: 5
// colliders and room for 3 give a return value of 3. Elements past the count are left as they
// were.
int StoreColliders(MonoArray* results, const dynamic_array<Collider2D*>& colliders)
{
    const int64_t length = Scripting::GetArrayLengthSafe(results);
    const size_t count = size_t(length) < colliders.size() ? size_t(length) : colliders.size();
    // The elements are plain references rather than structs, so each wrapper is stored through the
    // array setter and no raw copy is needed.
    for (size_t i = 0; i < count; ++i)
        Scripting::SetArrayElementObject(results, i, Wrap(colliders[i]));
    return int(count);
}

MonoArray* NewColliderArray(const dynamic_array<Collider2D*>& colliders)
{
    // The element type is the common Collider2D class, looked up by class ID, so box, circle and
    // polygon wrappers can share one array. An element is one reference, hence the pointer size.
    MonoArray* array = Scripting::NewManagedArray(Scripting::ClassForClassID(int(ClassID(Collider2D))),
                                                  int(sizeof(void*)), colliders.size());
    for (size_t i = 0; i < colliders.size(); ++i)
        Scripting::SetArrayElementObject(array, i, Wrap(colliders[i]));
    return array;
}

// The single-hit form: the caller's struct is left alone without a hit.
void StoreSingleHit(RaycastHit2D* managed, int written, const RaycastHit2D& hit)
{
    // The casts offer room for one record, so 1 means a hit. The struct is typed as the native
    // record, but its last field is a managed reference, so it must be filled through StoreHit and
    // never by plain assignment.
    if (written == 1 && managed != nullptr)
        StoreHit(managed, hit);
}

PhysicsManager2D* Manager()
{
    // May be null. Queries then report nothing found, commands do nothing and yes-or-no questions
    // answer false.
    return GetPhysicsManager2D();
}

Collider2D* ColliderArgument(MonoObject* wrapper)
{
    // Whatever the conversion gives goes straight to the manager; no test for a missing collider
    // is made at this level.
    return ObjectFromWrapper<Collider2D>(wrapper);
}

// Settings -------------------------------------------------------------------------------

int get_velocityIterations()
{
    // Without a settings object the getter answers 8, while the setter below silently drops its
    // value. A value assigned at that point is lost rather than applied later.
    return Settings() != nullptr ? Settings()->GetVelocityIterations() : 8;
}
void set_velocityIterations(int value)
{
    if (Settings() != nullptr)
        Settings()->SetVelocityIterations(value);
}
int get_positionIterations()
{
    // Works like the velocity count, with 3 as the answer when there are no settings.
    return Settings() != nullptr ? Settings()->GetPositionIterations() : 3;
}
void set_positionIterations(int value)
{
    if (Settings() != nullptr)
        Settings()->SetPositionIterations(value);
}
bool get_queriesHitTriggers()
{
    // The order of the two tests matters: the null test comes first and ends the expression, which
    // both protects the call and makes true the answer without settings.
    return Settings() == nullptr || Settings()->GetQueriesHitTriggers();
}
void set_queriesHitTriggers(bool value)
{
    if (Settings() != nullptr)
        Settings()->SetQueriesHitTriggers(value);
}
bool get_queriesStartInColliders()
{
    // Also true without settings, by the same short circuit.
    return Settings() == nullptr || Settings()->GetQueriesStartInColliders();
}
void set_queriesStartInColliders(bool value)
{
    if (Settings() != nullptr)
        Settings()->SetQueriesStartInColliders(value);
}
bool get_changeStopsCallbacks()
{
    // Here the test is joined with && instead, so the answer without settings is false, unlike the
    // two query switches above.
    return Settings() != nullptr && Settings()->GetChangeStopsCallbacks();
}
void set_changeStopsCallbacks(bool value)
{
    if (Settings() != nullptr)
        Settings()->SetChangeStopsCallbacks(value);
}

// The tuning value is a template argument, not a parameter, because a script property getter
// passes no argument that could select it. Each instantiation is a separate function with its own
// address for the call table. Without settings the answer is 0.
template <Physics2DSettings::TuningValue kWhich> float GetTuning()
{
    return Settings() != nullptr ? Settings()->GetTuningValue(kWhich) : 0.0f;
}
// The value is handed on unchanged; any limit on it has to be applied by SetTuningValue.
template <Physics2DSettings::TuningValue kWhich> void SetTuning(float value)
{
    if (Settings() != nullptr)
        Settings()->SetTuningValue(kWhich, value);
}

// Filtering and touching -------------------------------------------------------------------

void IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    // The write goes through the manager, whereas GetIgnoreLayerCollision reads the settings
    // directly. With settings but no manager, a read still answers and a write is dropped. Layer
    // numbers are passed on unchecked.
    if (Manager() != nullptr)
        Manager()->IgnoreLayerCollision(layer1, layer2, ignore);
}
bool GetIgnoreLayerCollision(int layer1, int layer2)
{
    return Settings() != nullptr && Settings()->GetIgnoreLayerCollision(layer1, layer2);
}
void IgnoreCollision(MonoObject* a, MonoObject* b, bool ignore)
{
    // Both wrappers are turned into native colliders only once a manager is known to exist.
    if (Manager() != nullptr)
        Manager()->IgnoreCollision(ColliderArgument(a), ColliderArgument(b), ignore);
}
bool GetIgnoreCollision(MonoObject* a, MonoObject* b)
{
    return Manager() != nullptr && Manager()->GetIgnoreCollision(ColliderArgument(a), ColliderArgument(b));
}
bool IsTouching(MonoObject* a, MonoObject* b)
{
    return Manager() != nullptr && Manager()->IsTouching(ColliderArgument(a), ColliderArgument(b));
}
bool IsTouchingLayers(MonoObject* collider, int layerMask)
{
    // Scripts have only a signed mask, and the cast keeps its bits: -1 becomes 0xFFFFFFFF, which
    // selects all 32 layers. The queries below convert their masks in the same way.
    return Manager() != nullptr && Manager()->IsTouchingLayers(ColliderArgument(collider), uint32_t(layerMask));
}

// Overlaps ------------------------------------------------------------------------------------

MonoObject* OverlapPoint(const Vector2f* point, int mask, float minDepth, float maxDepth)
{
    // Vectors arrive as pointers and are read without a null test, here and in the other queries,
    // so the script side has to pass them by reference. The single form needs no list: one
    // collider or null comes back and is wrapped directly.
    return Manager() != nullptr ? Wrap(Manager()->OverlapPoint(*point, uint32_t(mask), minDepth, maxDepth)) : nullptr;
}
int OverlapPointNonAlloc(const Vector2f* point, MonoArray* results, int mask, float minDepth, float maxDepth)
{
    // The matches are first gathered in temporary native memory, so this form spares the script a
    // new managed array but not the native list. The query runs even when the results array has
    // length 0; nothing is then stored and 0 is returned.
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->OverlapPointAll(*point, uint32_t(mask), minDepth, maxDepth, found);
    return StoreColliders(results, found);
}
MonoArray* OverlapPointAll(const Vector2f* point, int mask, float minDepth, float maxDepth)
{
    // Runs the same query as the NonAlloc form and differs only in the last step, where the list
    // becomes a new array sized to fit. Without a manager the list stays empty and an array of
    // length 0 is requested.
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->OverlapPointAll(*point, uint32_t(mask), minDepth, maxDepth, found);
    return NewColliderArray(found);
}
MonoObject* OverlapCircle(const Vector2f* point, float radius, int mask, float minDepth, float maxDepth)
{
    // The radius is passed on as given; nothing here rejects zero or a negative value.
    return Manager() != nullptr ? Wrap(Manager()->OverlapCircle(*point, radius, uint32_t(mask), minDepth, maxDepth))
                                : nullptr;
}
int OverlapCircleNonAlloc(const Vector2f* point, float radius, MonoArray* results, int mask, float minDepth,
                          float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->OverlapCircleAll(*point, radius, uint32_t(mask), minDepth, maxDepth, found);
    return StoreColliders(results, found);
}
MonoArray* OverlapCircleAll(const Vector2f* point, float radius, int mask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->OverlapCircleAll(*point, radius, uint32_t(mask), minDepth, maxDepth, found);
    return NewColliderArray(found);
}
MonoObject* OverlapArea(const Vector2f* a, const Vector2f* b, int mask, float minDepth, float maxDepth)
{
    // The two corners go on in the order the script gave them; they are not sorted into a minimum
    // and a maximum here.
    return Manager() != nullptr ? Wrap(Manager()->OverlapArea(*a, *b, uint32_t(mask), minDepth, maxDepth)) : nullptr;
}
int OverlapAreaNonAlloc(const Vector2f* a, const Vector2f* b, MonoArray* results, int mask, float minDepth,
                        float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->OverlapAreaAll(*a, *b, uint32_t(mask), minDepth, maxDepth, found);
    return StoreColliders(results, found);
}
MonoArray* OverlapAreaAll(const Vector2f* a, const Vector2f* b, int mask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->OverlapAreaAll(*a, *b, uint32_t(mask), minDepth, maxDepth, found);
    return NewColliderArray(found);
}

// Casts -----------------------------------------------------------------------------------------

void Internal_Linecast(const Vector2f* start, const Vector2f* end, int mask, float minDepth, float maxDepth,
                       RaycastHit2D* hit)
{
    // Receives the hit natively first, because the query writes a raw collider pointer that must
    // not land in the script's struct. The room of 1 passed below matches this single record.
    RaycastHit2D native = {};
    const int written = Manager() != nullptr
                            ? Manager()->Linecast(*start, *end, uint32_t(mask), minDepth, maxDepth, false, &native, 1)
                            : 0;
    StoreSingleHit(hit, written, native);
}
int LinecastNonAlloc(const Vector2f* start, const Vector2f* end, MonoArray* results, int mask, float minDepth,
                     float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Skips the query when the array has no room, as its hits would be thrown away. StoreHits then
    // sees an empty list and returns 0. The other NonAlloc casts begin with the same test.
    if (Manager() != nullptr && Scripting::GetArrayLengthSafe(results) > 0)
        Manager()->LinecastAll(*start, *end, uint32_t(mask), minDepth, maxDepth, false, hits);
    return StoreHits(results, hits);
}
MonoArray* LinecastAll(const Vector2f* start, const Vector2f* end, int mask, float minDepth, float maxDepth)
{
    // Lives only for this call. The hits hold raw collider pointers, so they are turned into
    // wrappers before the function returns.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->LinecastAll(*start, *end, uint32_t(mask), minDepth, maxDepth, false, hits);
    return NewHitArray(hits);
}
void Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance, int mask, float minDepth,
                      float maxDepth, RaycastHit2D* hit)
{
    RaycastHit2D native = {};
    // Direction and distance go on as the script gave them; the direction is not normalized at
    // this level.
    const int written = Manager() != nullptr ? Manager()->Raycast(*origin, *direction, distance, uint32_t(mask),
                                                                  minDepth, maxDepth, false, &native, 1)
                                             : 0;
    StoreSingleHit(hit, written, native);
}
int RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, MonoArray* results, float distance, int mask,
                    float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Manager() != nullptr && Scripting::GetArrayLengthSafe(results) > 0)
        Manager()->RaycastAll(*origin, *direction, distance, uint32_t(mask), minDepth, maxDepth, false, hits);
    return StoreHits(results, hits);
}
MonoArray* RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, int mask, float minDepth,
                      float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->RaycastAll(*origin, *direction, distance, uint32_t(mask), minDepth, maxDepth, false, hits);
    return NewHitArray(hits);
}
void Internal_CircleCast(const Vector2f* origin, float radius, const Vector2f* direction, float distance, int mask,
                         float minDepth, float maxDepth, RaycastHit2D* hit)
{
    // Follows the same steps as the ray form: one native record, a room of 1, and a copy to the
    // script only if something was written.
    RaycastHit2D native = {};
    const int written = Manager() != nullptr ? Manager()->CircleCast(*origin, radius, *direction, distance,
                                                                     uint32_t(mask), minDepth, maxDepth, &native, 1)
                                             : 0;
    StoreSingleHit(hit, written, native);
}
int CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction, MonoArray* results,
                       float distance, int mask, float minDepth, float maxDepth)
{
    // The native list can grow beyond the script's array; the cut to the array's length is made in
    // StoreHits and not in the query.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Manager() != nullptr && Scripting::GetArrayLengthSafe(results) > 0)
        Manager()->CircleCastAll(*origin, radius, *direction, distance, uint32_t(mask), minDepth, maxDepth, hits);
    return StoreHits(results, hits);
}
MonoArray* CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction, float distance, int mask,
                         float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->CircleCastAll(*origin, radius, *direction, distance, uint32_t(mask), minDepth, maxDepth, hits);
    return NewHitArray(hits);
}
void Internal_BoxCast(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                      float distance, int mask, float minDepth, float maxDepth, RaycastHit2D* hit)
{
    // Zeroed at the start, though StoreSingleHit reads it only when the query reports a written
    // record. The box angle is passed on without any conversion of units.
    RaycastHit2D native = {};
    const int written = Manager() != nullptr ? Manager()->BoxCast(*origin, *size, angle, *direction, distance,
                                                                  uint32_t(mask), minDepth, maxDepth, &native, 1)
                                             : 0;
    StoreSingleHit(hit, written, native);
}
int BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                    MonoArray* results, float distance, int mask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Manager() != nullptr && Scripting::GetArrayLengthSafe(results) > 0)
        Manager()->BoxCastAll(*origin, *size, angle, *direction, distance, uint32_t(mask), minDepth, maxDepth, hits);
    return StoreHits(results, hits);
}
MonoArray* BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                      float distance, int mask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->BoxCastAll(*origin, *size, angle, *direction, distance, uint32_t(mask), minDepth, maxDepth, hits);
    return NewHitArray(hits);
}
void Internal_GetRayIntersection(const Ray* ray, float distance, int mask, RaycastHit2D* hit)
{
    RaycastHit2D native = {};
    // The ray is taken apart into origin and direction for the manager. Unlike the other casts,
    // this family passes no depth range.
    const int written = Manager() != nullptr ? Manager()->GetRayIntersection(ray->m_Origin, ray->m_Direction, distance,
                                                                             uint32_t(mask), &native, 1)
                                             : 0;
    StoreSingleHit(hit, written, native);
}
int GetRayIntersectionNonAlloc(const Ray* ray, MonoArray* results, float distance, int mask)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Keeps the rule of the other NonAlloc casts: no room means no query and a result of 0.
    if (Manager() != nullptr && Scripting::GetArrayLengthSafe(results) > 0)
        Manager()->GetRayIntersectionAll(ray->m_Origin, ray->m_Direction, distance, uint32_t(mask), hits);
    return StoreHits(results, hits);
}
MonoArray* GetRayIntersectionAll(const Ray* ray, float distance, int mask)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Manager() != nullptr)
        Manager()->GetRayIntersectionAll(ray->m_Origin, ray->m_Direction, distance, uint32_t(mask), hits);
    return NewHitArray(hits);
}

// Makes one table row. Adjacent string literals join, so "get_timeToSleep" becomes
// "QueltEngine.Physics2D::get_timeToSleep". The cast drops the function's type, so the compiler
// cannot compare a signature with its script declaration; whoever changes parameters here has to
// change both sides together.
#define QUELT_PHYSICS2D_CALL(method, function)                                                                         \
    {                                                                                                                  \
        "QueltEngine.Physics2D::" method, reinterpret_cast<const void*>(&function)                                     \
    }
// Expands to two rows, getter and setter, with a comma between them but none at the end, so the
// table supplies the last comma as for a single row. The function names need only one template
// argument; a second would bring a comma that the preprocessor takes for a new macro argument.
#define QUELT_PHYSICS2D_TUNING(name, which)                                                                            \
    QUELT_PHYSICS2D_CALL("get_" name, GetTuning<Physics2DSettings::which>),                                            \
        QUELT_PHYSICS2D_CALL("set_" name, SetTuning<Physics2DSettings::which>)

// A row is needed for every function that scripts call by name. Names with INTERNAL_CALL_ belong
// to the functions that take vectors or rays by pointer; the others take plain values and object
// references. The pair of nulls marks the end, since the table is handed out without a length, so
// new rows must go before it.
const Physics2DInternalCallRow kPhysics2DCalls[] = {
    QUELT_PHYSICS2D_CALL("get_velocityIterations", get_velocityIterations),
    QUELT_PHYSICS2D_CALL("set_velocityIterations", set_velocityIterations),
    QUELT_PHYSICS2D_CALL("get_positionIterations", get_positionIterations),
    QUELT_PHYSICS2D_CALL("set_positionIterations", set_positionIterations),
    QUELT_PHYSICS2D_CALL("get_queriesHitTriggers", get_queriesHitTriggers),
    QUELT_PHYSICS2D_CALL("set_queriesHitTriggers", set_queriesHitTriggers),
    QUELT_PHYSICS2D_CALL("get_queriesStartInColliders", get_queriesStartInColliders),
    QUELT_PHYSICS2D_CALL("set_queriesStartInColliders", set_queriesStartInColliders),
    QUELT_PHYSICS2D_CALL("get_changeStopsCallbacks", get_changeStopsCallbacks),
    QUELT_PHYSICS2D_CALL("set_changeStopsCallbacks", set_changeStopsCallbacks),
    QUELT_PHYSICS2D_TUNING("velocityThreshold", kVelocityThreshold),
    QUELT_PHYSICS2D_TUNING("maxLinearCorrection", kMaxLinearCorrection),
    QUELT_PHYSICS2D_TUNING("maxAngularCorrection", kMaxAngularCorrection),
    QUELT_PHYSICS2D_TUNING("maxTranslationSpeed", kMaxTranslationSpeed),
    QUELT_PHYSICS2D_TUNING("maxRotationSpeed", kMaxRotationSpeed),
    QUELT_PHYSICS2D_TUNING("minPenetrationForPenalty", kMinPenetrationForPenalty),
    QUELT_PHYSICS2D_TUNING("baumgarteScale", kBaumgarteScale),
    QUELT_PHYSICS2D_TUNING("baumgarteTOIScale", kBaumgarteTimeOfImpactScale),
    QUELT_PHYSICS2D_TUNING("timeToSleep", kTimeToSleep),
    QUELT_PHYSICS2D_TUNING("linearSleepTolerance", kLinearSleepTolerance),
    QUELT_PHYSICS2D_TUNING("angularSleepTolerance", kAngularSleepTolerance),
    QUELT_PHYSICS2D_CALL("IgnoreLayerCollision", IgnoreLayerCollision),
    QUELT_PHYSICS2D_CALL("GetIgnoreLayerCollision", GetIgnoreLayerCollision),
    QUELT_PHYSICS2D_CALL("IgnoreCollision", IgnoreCollision),
    QUELT_PHYSICS2D_CALL("GetIgnoreCollision", GetIgnoreCollision),
    QUELT_PHYSICS2D_CALL("IsTouching", IsTouching),
    QUELT_PHYSICS2D_CALL("IsTouchingLayers", IsTouchingLayers),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_OverlapPoint", OverlapPoint),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_OverlapPointNonAlloc", OverlapPointNonAlloc),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_OverlapPointAll", OverlapPointAll),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_OverlapCircle", OverlapCircle),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_OverlapCircleNonAlloc", OverlapCircleNonAlloc),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_OverlapCircleAll", OverlapCircleAll),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_OverlapArea", OverlapArea),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_OverlapAreaNonAlloc", OverlapAreaNonAlloc),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_OverlapAreaAll", OverlapAreaAll),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_Internal_Linecast", Internal_Linecast),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_LinecastNonAlloc", LinecastNonAlloc),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_LinecastAll", LinecastAll),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_Internal_Raycast", Internal_Raycast),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_RaycastNonAlloc", RaycastNonAlloc),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_RaycastAll", RaycastAll),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_Internal_CircleCast", Internal_CircleCast),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_CircleCastNonAlloc", CircleCastNonAlloc),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_CircleCastAll", CircleCastAll),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_Internal_BoxCast", Internal_BoxCast),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_BoxCastNonAlloc", BoxCastNonAlloc),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_BoxCastAll", BoxCastAll),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_Internal_GetRayIntersection", Internal_GetRayIntersection),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_GetRayIntersectionNonAlloc", GetRayIntersectionNonAlloc),
    QUELT_PHYSICS2D_CALL("INTERNAL_CALL_GetRayIntersectionAll", GetRayIntersectionAll),
    {nullptr, nullptr},
};
} // namespace physics2d_bindings

const Physics2DInternalCallRow* GetPhysics2DQueryInternalCalls()
{
    // The table is constant and lives as long as the program, so the caller walks it up to the
    // null row and frees nothing.
    return physics2d_bindings::kPhysics2DCalls;
}
