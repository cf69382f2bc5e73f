// The collider calls scripts need: density, trigger, offset, bounds,
// material and touching, the attached body, the error state and shape
// count, the circle's radius, the box's size, the edge's points and the
// polygon's paths. Main thread.
#include "Runtime/Physics2D/Physics2DScripting.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"

#include <cstring>

namespace collider2d_bindings
{
// Turns a native object into what a script sees. A null object becomes a managed null instead of
// reaching ScriptingWrapperFor, so a collider without a material or a body reads as null in the
// script.
MonoObject* Wrap(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// A copy of a managed Vector2 array (null counts as empty).
dynamic_array<Vector2f> PointsOf(MonoArray* array)
{
    // The array comes from the temp allocator and is returned by value. The callers here keep it
    // as a local for one setter call, and it should not be stored beyond that.
    dynamic_array<Vector2f> points(kMemTempAlloc);
    const int64_t length = Scripting::GetArrayLengthSafe(array);
    // Leaving here also avoids asking for the address of element 0, which an empty array does not
    // have.
    if (length <= 0)
        return points;
    // The elements can stay uninitialized because the copy that follows writes every one of them.
    points.resize_uninitialized(size_t(length));
    // A raw byte copy, so the managed Vector2 must have the same size and layout as the native
    // Vector2f. NewPointArray relies on the same match in the other direction.
    std::memcpy(points.data(), Scripting::GetArrayElementPtr(array, 0, sizeof(Vector2f)),
                size_t(length) * sizeof(Vector2f));
    return points;
}

// Builds a fresh managed array on each call. Scripts get a copy, so changing its elements does
// nothing to the collider until the array is assigned back through a setter.
MonoArray* NewPointArray(const Vector2f* points, size_t count)
{
    MonoArray* array = Scripting::NewManagedArray(GetCoreScriptingClasses().Vector2, int(sizeof(Vector2f)), count);
    // With a count of 0 the pointer may be null, as PolygonCollider2D_get_points passes for a
    // polygon without paths. The test keeps memcpy from seeing a null source and keeps element 0
    // of an empty array from being addressed.
    if (count > 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

float Collider2D_get_density(MonoObject* self)
{
    // The cast either yields a live reference or raises a managed exception, so no null test
    // follows it. The other accessors resolve self in the same way.
    const Collider2D& o = ObjectFromWrapperOrRaise<Collider2D>(self);
    return o.GetDensity();
}

void Collider2D_set_density(MonoObject* self, float v)
{
    Collider2D& o = ObjectFromWrapperOrRaise<Collider2D>(self);
    o.SetDensity(v);
}

bool Collider2D_get_isTrigger(MonoObject* self)
{
    const Collider2D& o = ObjectFromWrapperOrRaise<Collider2D>(self);
    return o.GetIsTrigger();
}

// The managed bool arrives as a byte. Comparing it with zero maps any nonzero value, 2 for
// instance, to true, whereas a C++ bool parameter holding a byte other than 0 or 1 would be
// undefined.
void Collider2D_set_isTrigger(MonoObject* self, uint8_t value)
{
    Collider2D& o = ObjectFromWrapperOrRaise<Collider2D>(self);
    const bool v = value != 0;
    o.SetIsTrigger(v);
}

bool Collider2D_get_usedByEffector(MonoObject* self)
{
    const Collider2D& o = ObjectFromWrapperOrRaise<Collider2D>(self);
    return o.GetUsedByEffector();
}

void Collider2D_set_usedByEffector(MonoObject* self, uint8_t value)
{
    Collider2D& o = ObjectFromWrapperOrRaise<Collider2D>(self);
    const bool v = value != 0;
    // Only stores the flag: the setter in the class touches no fixtures, so nothing is rebuilt by
    // this call.
    o.SetUsedByEffector(v);
}

// Structs cross the boundary by pointer, with the result written into the caller's storage, while
// plain floats, ints and bools are passed and returned by value.
void Collider2D_INTERNAL_get_offset(MonoObject* self, Vector2f* value)
{
    const Collider2D& o = ObjectFromWrapperOrRaise<Collider2D>(self);
    *value = o.GetOffset();
}

void Collider2D_INTERNAL_set_offset(MonoObject* self, const Vector2f* value)
{
    Collider2D& o = ObjectFromWrapperOrRaise<Collider2D>(self);
    // SetOffset takes a reference. The local copy makes that reference point at this frame and not
    // at the caller's memory while the setter runs.
    const Vector2f v = *value;
    o.SetOffset(v);
}

void Collider2D_INTERNAL_get_bounds(MonoObject* self, AABB* value)
{
    *value = ObjectFromWrapperOrRaise<Collider2D>(self).GetBounds();
}

MonoObject* Collider2D_get_sharedMaterial(MonoObject* self)
{
    // GetMaterial returns a PPtr, which Get resolves to an object pointer. An unresolved one comes
    // back as null, and Wrap passes that on as a managed null.
    return Wrap(ObjectFromWrapperOrRaise<Collider2D>(self).GetMaterial().Get());
}

void Collider2D_set_sharedMaterial(MonoObject* self, MonoObject* value)
{
    PPtr<PhysicsMaterial2D> material;
    // The material is handed over by instance ID, so the native material object is not looked up
    // here. The ID is taken from the wrapper before self is resolved.
    material.SetInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(value));
    ObjectFromWrapperOrRaise<Collider2D>(self).SetMaterial(material);
}

bool Collider2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    // Only self goes through the raising cast. The other collider is passed as a pointer from the
    // plain cast, so it is IsTouching that has to deal with a null one.
    return ObjectFromWrapperOrRaise<Collider2D>(self).IsTouching(ObjectFromWrapper<Collider2D>(collider));
}

bool Collider2D_IsTouchingLayers(MonoObject* self, int layerMask)
{
    // The conversion keeps the bit pattern: a script's mask of -1 becomes 0xFFFFFFFF, with all 32
    // layer bits set.
    return ObjectFromWrapperOrRaise<Collider2D>(self).IsTouchingLayers(uint32_t(layerMask));
}

float CircleCollider2D_get_radius(MonoObject* self)
{
    const CircleCollider2D& o = ObjectFromWrapperOrRaise<CircleCollider2D>(self);
    return o.GetRadius();
}

void CircleCollider2D_set_radius(MonoObject* self, float v)
{
    CircleCollider2D& o = ObjectFromWrapperOrRaise<CircleCollider2D>(self);
    o.SetRadius(v);
}

void BoxCollider2D_INTERNAL_get_size(MonoObject* self, Vector2f* value)
{
    const BoxCollider2D& o = ObjectFromWrapperOrRaise<BoxCollider2D>(self);
    *value = o.GetSize();
}

void BoxCollider2D_INTERNAL_set_size(MonoObject* self, const Vector2f* value)
{
    BoxCollider2D& o = ObjectFromWrapperOrRaise<BoxCollider2D>(self);
    // Copied for the same reason as the offset: SetSize also takes its argument by reference.
    const Vector2f v = *value;
    o.SetSize(v);
}

void EdgeCollider2D_Reset(MonoObject* self)
{
    ObjectFromWrapperOrRaise<EdgeCollider2D>(self).Reset();
}

MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self)
{
    // A collider that has no Rigidbody2D of its own or on an ancestor sits on the world's ground
    // body, which has no component to wrap, so the script reads null.
    return Wrap(ObjectFromWrapperOrRaise<Collider2D>(self).GetAttachedRigidbody(true));
}
int Collider2D_get_errorState(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Collider2D>(self).GetErrorState();
}
int Collider2D_get_shapeCount(MonoObject* self)
{
    // Counts the Box2D fixtures that exist now, not the shapes that are configured. An inactive or
    // disabled collider has none and reports 0.
    return ObjectFromWrapperOrRaise<Collider2D>(self).GetShapeCount();
}
bool Collider2D_INTERNAL_CALL_OverlapPoint(MonoObject* self, const Vector2f* point)
{
    return ObjectFromWrapperOrRaise<Collider2D>(self).OverlapPoint(*point);
}

MonoArray* EdgeCollider2D_get_points(MonoObject* self)
{
    const EdgeCollider2D& edge = ObjectFromWrapperOrRaise<EdgeCollider2D>(self);
    return NewPointArray(edge.GetPoints().data(), edge.GetPoints().size());
}
void EdgeCollider2D_set_points(MonoObject* self, MonoArray* value)
{
    EdgeCollider2D& edge = ObjectFromWrapperOrRaise<EdgeCollider2D>(self);
    const dynamic_array<Vector2f> points = PointsOf(value);
    // A refusal by SetPoints is reported as a logged error and not as an exception, so the script
    // carries on after the assignment. A null array arrives here as zero points.
    if (!edge.SetPoints(points.data(), points.size()))
        ErrorString("Invalid points assigned to 2D edge collider.");
}
int EdgeCollider2D_get_pointCount(MonoObject* self)
{
    // Reads the count straight from the native points, without allocating the managed array that
    // get_points would.
    return int(ObjectFromWrapperOrRaise<EdgeCollider2D>(self).GetPoints().size());
}
int EdgeCollider2D_get_edgeCount(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<EdgeCollider2D>(self).GetEdgeCount();
}

MonoArray* PolygonCollider2D_get_points(MonoObject* self)
{
    const PolygonCollider2D& polygon = ObjectFromWrapperOrRaise<PolygonCollider2D>(self);
    // Only path 0 is exposed as the points, so a polygon with no paths has to be answered before
    // GetPath(0) is asked for. Further paths are reached through GetPath with an index.
    if (polygon.GetPathCount() == 0)
        return NewPointArray(nullptr, 0);
    const SpritePath& path = polygon.GetPolygon().GetPath(0);
    return NewPointArray(path.data(), path.size());
}
void PolygonCollider2D_set_points(MonoObject* self, MonoArray* value)
{
    PolygonCollider2D& polygon = ObjectFromWrapperOrRaise<PolygonCollider2D>(self);
    const dynamic_array<Vector2f> points = PointsOf(value);
    polygon.SetPoints(points.data(), points.size());
}
int PolygonCollider2D_get_pathCount(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<PolygonCollider2D>(self).GetPathCount();
}
void PolygonCollider2D_set_pathCount(MonoObject* self, int count)
{
    ObjectFromWrapperOrRaise<PolygonCollider2D>(self).SetPathCount(count);
}
int PolygonCollider2D_GetTotalPointCount(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<PolygonCollider2D>(self).GetTotalPointCount();
}
MonoArray* PolygonCollider2D_GetPath(MonoObject* self, int index)
{
    const PolygonCollider2D& polygon = ObjectFromWrapperOrRaise<PolygonCollider2D>(self);
    // No return follows either raise, so the code depends on RaiseArgumentException not coming
    // back. An index of -1 would otherwise pass the upper test and turn into a huge size_t below.
    // With three paths, 0 to 2 are accepted and 3 raises the second message.
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    if (index >= polygon.GetPathCount())
        Scripting::RaiseArgumentException("Path %d does not exist.", index);
    const SpritePath& path = polygon.GetPolygon().GetPath(size_t(index));
    return NewPointArray(path.data(), path.size());
}
void PolygonCollider2D_SetPath(MonoObject* self, int index, MonoArray* points)
{
    // The index is checked before the collider.
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    // The collider is resolved before the points are copied, so a raise for a bad self happens
    // while there is no temporary array to release.
    PolygonCollider2D& polygon = ObjectFromWrapperOrRaise<PolygonCollider2D>(self);
    const dynamic_array<Vector2f> copy = PointsOf(points);
    polygon.SetPath(index, copy.data(), copy.size());
}
void PolygonCollider2D_INTERNAL_CALL_CreatePrimitive(MonoObject* self, int sides, const Vector2f* scale,
                                                     const Vector2f* offset)
{
    // The argument checks come before the collider's.
    if (sides < 3)
    {
        ErrorString("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, while a plain
    // test for <= 0 would let it through. Either axis failing is enough, so a scale of (1, 0) is
    // refused.
    if (!(scale->x > 0.0f) || !(scale->y > 0.0f))
    {
        ErrorString("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    // Reached only with accepted arguments. A call with a bad side count or scale logs its error
    // and returns even when self would have made the cast raise.
    ObjectFromWrapperOrRaise<PolygonCollider2D>(self).CreatePrimitive(sides, *scale, *offset, true);
}

// Makes one table row. Adjacent string literals are joined by the compiler, giving for example
// "QueltEngine.Collider2D::get_density", so klass and method must be literals. The cast drops the
// function's type, so nothing checks its signature against the managed declaration: the two must
// be changed together.
#define QUELT_COLLIDER2D_CALL(klass, method, function)                                                                 \
    {                                                                                                                  \
        "QueltEngine." klass "::" method, reinterpret_cast<const void*>(&function)                                     \
    }

// The name list keeps these rows after the body's.
const Physics2DInternalCallRow kColliderPropertyCalls[] = {
    QUELT_COLLIDER2D_CALL("Collider2D", "get_density", Collider2D_get_density),
    QUELT_COLLIDER2D_CALL("Collider2D", "set_density", Collider2D_set_density),
    QUELT_COLLIDER2D_CALL("Collider2D", "get_isTrigger", Collider2D_get_isTrigger),
    QUELT_COLLIDER2D_CALL("Collider2D", "set_isTrigger", Collider2D_set_isTrigger),
    QUELT_COLLIDER2D_CALL("Collider2D", "get_usedByEffector", Collider2D_get_usedByEffector),
    QUELT_COLLIDER2D_CALL("Collider2D", "set_usedByEffector", Collider2D_set_usedByEffector),
    QUELT_COLLIDER2D_CALL("Collider2D", "INTERNAL_get_offset", Collider2D_INTERNAL_get_offset),
    QUELT_COLLIDER2D_CALL("Collider2D", "INTERNAL_set_offset", Collider2D_INTERNAL_set_offset),
    QUELT_COLLIDER2D_CALL("Collider2D", "INTERNAL_get_bounds", Collider2D_INTERNAL_get_bounds),
    QUELT_COLLIDER2D_CALL("Collider2D", "get_sharedMaterial", Collider2D_get_sharedMaterial),
    QUELT_COLLIDER2D_CALL("Collider2D", "set_sharedMaterial", Collider2D_set_sharedMaterial),
    QUELT_COLLIDER2D_CALL("Collider2D", "IsTouching", Collider2D_IsTouching),
    QUELT_COLLIDER2D_CALL("Collider2D", "IsTouchingLayers", Collider2D_IsTouchingLayers),
    QUELT_COLLIDER2D_CALL("CircleCollider2D", "get_radius", CircleCollider2D_get_radius),
    QUELT_COLLIDER2D_CALL("CircleCollider2D", "set_radius", CircleCollider2D_set_radius),
    QUELT_COLLIDER2D_CALL("BoxCollider2D", "INTERNAL_get_size", BoxCollider2D_INTERNAL_get_size),
    QUELT_COLLIDER2D_CALL("BoxCollider2D", "INTERNAL_set_size", BoxCollider2D_INTERNAL_set_size),
    QUELT_COLLIDER2D_CALL("EdgeCollider2D", "Reset", EdgeCollider2D_Reset),
    {nullptr, nullptr},
};

// The table is handed out as a bare pointer without a length, so the closing null row is what
// marks its end. New rows go above it.
const Physics2DInternalCallRow kColliderCalls[] = {
    QUELT_COLLIDER2D_CALL("Collider2D", "get_attachedRigidbody", Collider2D_get_attachedRigidbody),
    QUELT_COLLIDER2D_CALL("Collider2D", "get_errorState", Collider2D_get_errorState),
    QUELT_COLLIDER2D_CALL("Collider2D", "get_shapeCount", Collider2D_get_shapeCount),
    QUELT_COLLIDER2D_CALL("Collider2D", "INTERNAL_CALL_OverlapPoint", Collider2D_INTERNAL_CALL_OverlapPoint),
    QUELT_COLLIDER2D_CALL("EdgeCollider2D", "get_edgeCount", EdgeCollider2D_get_edgeCount),
    QUELT_COLLIDER2D_CALL("EdgeCollider2D", "get_pointCount", EdgeCollider2D_get_pointCount),
    QUELT_COLLIDER2D_CALL("EdgeCollider2D", "get_points", EdgeCollider2D_get_points),
    QUELT_COLLIDER2D_CALL("EdgeCollider2D", "set_points", EdgeCollider2D_set_points),
    QUELT_COLLIDER2D_CALL("PolygonCollider2D", "get_points", PolygonCollider2D_get_points),
    QUELT_COLLIDER2D_CALL("PolygonCollider2D", "set_points", PolygonCollider2D_set_points),
    QUELT_COLLIDER2D_CALL("PolygonCollider2D", "get_pathCount", PolygonCollider2D_get_pathCount),
    QUELT_COLLIDER2D_CALL("PolygonCollider2D", "set_pathCount", PolygonCollider2D_set_pathCount),
    QUELT_COLLIDER2D_CALL("PolygonCollider2D", "GetTotalPointCount", PolygonCollider2D_GetTotalPointCount),
    QUELT_COLLIDER2D_CALL("PolygonCollider2D", "GetPath", PolygonCollider2D_GetPath),
    QUELT_COLLIDER2D_CALL("PolygonCollider2D", "SetPath", PolygonCollider2D_SetPath),
    QUELT_COLLIDER2D_CALL("PolygonCollider2D", "INTERNAL_CALL_CreatePrimitive",
                          PolygonCollider2D_INTERNAL_CALL_CreatePrimitive),
    {nullptr, nullptr},
};
} // namespace collider2d_bindings

// Returns the rows for the attached body, error state, shape count, point test, edge points and
// polygon paths. The table is static, so the caller must not free it.
const Physics2DInternalCallRow* GetCollider2DInternalCalls()
{
    return collider2d_bindings::kColliderCalls;
}

// The companion table, with density, trigger, effector flag, offset, bounds, material, touching,
// circle radius, box size and edge reset. A function missing from both tables is not offered to
// scripts by either getter.
const Physics2DInternalCallRow* GetCollider2DPropertyInternalCalls()
{
    return collider2d_bindings::kColliderPropertyCalls;
}
