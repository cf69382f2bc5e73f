// The collider calls scripts need for queries and shapes: the attached body,
// the error state and shape count, the edge's points and the polygon's
// paths. Main thread.
#include "Runtime/Physics2D/Physics2DScripting.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"

#include <cstring>

namespace collider2d_bindings
{
MonoObject* Wrap(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// A copy of a managed Vector2 array (null counts as empty).
dynamic_array<Vector2f> PointsOf(MonoArray* array)
{
    dynamic_array<Vector2f> points(kMemTempAlloc);
    const int64_t length = Scripting::GetArrayLengthSafe(array);
    if (length <= 0)
        return points;
    points.resize_uninitialized(size_t(length));
    std::memcpy(points.data(), Scripting::GetArrayElementPtr(array, 0, sizeof(Vector2f)),
                size_t(length) * sizeof(Vector2f));
    return points;
}

MonoArray* NewPointArray(const Vector2f* points, size_t count)
{
    MonoArray* array = Scripting::NewManagedArray(GetCoreScriptingClasses().Vector2, int(sizeof(Vector2f)), count);
    if (count > 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self)
{
    return Wrap(ObjectFromWrapperOrRaise<Collider2D>(self).GetAttachedRigidbody(true));
}
int Collider2D_get_errorState(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<Collider2D>(self).GetErrorState();
}
int Collider2D_get_shapeCount(MonoObject* self)
{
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
    if (!edge.SetPoints(points.data(), points.size()))
        ErrorString("Invalid points assigned to 2D edge collider.");
}
int EdgeCollider2D_get_pointCount(MonoObject* self)
{
    return int(ObjectFromWrapperOrRaise<EdgeCollider2D>(self).GetPoints().size());
}
int EdgeCollider2D_get_edgeCount(MonoObject* self)
{
    return ObjectFromWrapperOrRaise<EdgeCollider2D>(self).GetEdgeCount();
}

MonoArray* PolygonCollider2D_get_points(MonoObject* self)
{
    const PolygonCollider2D& polygon = ObjectFromWrapperOrRaise<PolygonCollider2D>(self);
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
    if (!(scale->x > 0.0f) || !(scale->y > 0.0f))
    {
        ErrorString("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    ObjectFromWrapperOrRaise<PolygonCollider2D>(self).CreatePrimitive(sides, *scale, *offset, true);
}

#define QUELT_COLLIDER2D_CALL(klass, method, function)                                                                 \
    {                                                                                                                  \
        "QueltEngine." klass "::" method, reinterpret_cast<const void*>(&function)                                     \
    }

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

const Physics2DInternalCallRow* GetCollider2DInternalCalls()
{
    return collider2d_bindings::kColliderCalls;
}
