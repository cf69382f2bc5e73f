/*
 * Exposes navigation to managed scripts as a table of named native functions.
 * RegisterNavMeshInternalCalls walks kRows and registers each name with the scripting runtime,
 * after which a script call lands in the matching function. Most of these are thin: they resolve
 * the managed object to its native one, convert flags and masks, and forward the call. The NavMesh
 * functions go to the global manager or area table instead, and give fixed results when there is
 * none. A path object carries a native NavMeshPathRecord in its handle, made by its constructor
 * and deleted by the destroy call.
 */
#include "Runtime/Navigation/NavMeshBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// The managed object a script method was called on. It is not the native object and has to be
// resolved, through Agent, Obstacle, Link or the native handle, before native code can use it.
typedef MonoObject* Self;

// Script booleans arrive in a 32-bit int of which only the low byte counts, because a managed bool
// is one byte wide and the upper bits may hold leftovers. So 0x100 reads as false and 0x101 as
// true.
bool Flag(int value)
{
    return (value & 0xFF) != 0;
}

// Builds the filter for a single query. The cast keeps the bits of the mask, so -1 becomes
// 0xFFFFFFFF. Costs are copied from the area table only on request and only if the table exists;
// otherwise the filter keeps the costs it was constructed with.
QueryFilter FilterWithMask(int areaMask, bool withAreaCosts)
{
    QueryFilter filter;
    filter.areaMask = uint32_t(areaMask);
    if (withAreaCosts)
        if (const NavMeshAreas* areas = GetNavMeshAreasPtr())
            areas->GetCosts(filter.areaCost);
    return filter;
}

// Raises a script exception for a null path object. A path that is not null can still give a null
// record, once DestroyNavMeshPath has cleared its handle, so callers test the result too.
NavMeshPathRecord* PathRecordOf(MonoObject* path)
{
    Scripting::RaiseIfNull(path);
    return static_cast<NavMeshPathRecord*>(Scripting::GetNativeHandlePtr(path));
}

// Element class for arrays of Vector3f. The managed struct must have the same layout as Vector3f,
// because NewVector3Array copies raw bytes into it.
ScriptingClassPtr Vector3Class()
{
    return Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "Vector3");
}

// Copies the values into a new managed array in one block and returns null if the array could not
// be made. With a count of 0 the copy is skipped, so values may then be null, as the data pointer
// of an empty vector can be.
ScriptingArrayPtr NewVector3Array(const Vector3f* values, size_t count)
{
    ScriptingArrayPtr array = Scripting::NewManagedArray(Vector3Class(), int(sizeof(Vector3f)), count);
    // A plain memcpy is enough because the elements hold no object references; an array of
    // references would need the write barrier that StoreReference uses.
    if (array != nullptr && count > 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(Vector3f)), values, count * sizeof(Vector3f));
    return array;
}

ScriptingArrayPtr NewIntArray(const int32_t* values, size_t count)
{
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().int32, int(sizeof(int32_t)), count);
    if (array != nullptr && count > 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(int32_t)), values, count * sizeof(int32_t));
    return array;
}

// Sets a reference field found by name. The store goes through the collector's write barrier,
// since a plain write could hide the new reference from a generational collection. A field that is
// not found is skipped without an error, so renaming it on the managed side would silently leave
// it unset.
void StoreReference(MonoObject* object, ScriptingClassPtr klass, const char* field, void* value)
{
    MonoClassField* f = Scripting::FindFieldByName(klass, field);
    if (f != nullptr)
        gMono.mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + Scripting::GetFieldOffset(f),
                                             static_cast<MonoObject*>(value));
}

// --- NavMesh -------------------------------------------------------------------------

bool NavMesh_INTERNAL_CALL_Raycast(const Vector3f* source, const Vector3f* target, NavQueryHit* hit, int areaMask)
{
    // The hit record is optional in this call: the local one stands in when the script passes
    // none, so the code below can write to out without a check.
    NavQueryHit local;
    NavQueryHit& out = hit ? *hit : local;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
    {
        // The record is cleared even though no query ran, so the script does not read values left
        // over from an earlier one.
        out.SetEmpty();
        return false;
    }
    return manager->Raycast(out, *source, *target, FilterWithMask(areaMask, false));
}

bool NavMesh_INTERNAL_CALL_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int areaMask,
                                                 MonoObject* path)
{
    // A null path is the caller's fault: say so rather than crash.
    NavMeshPathRecord* record = PathRecordOf(path);
    NavMeshManager* manager = GetNavMeshManager();
    // A null record here means a path object that was already destroyed, and it is answered like a
    // missing manager: false, with no exception.
    if (manager == nullptr || record == nullptr)
        return false;
    // Only a positive result counts as success. This is the one query here that asks for the area
    // costs, as they decide which of several routes is cheapest; the other three pass false.
    return manager->CalculatePath(*record, *source, *target, FilterWithMask(areaMask, true)) > 0;
}

// The hit record is written with or without a manager, so the caller must supply one.
bool NavMesh_INTERNAL_CALL_FindClosestEdge(const Vector3f* source, NavQueryHit* hit, int areaMask)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
    {
        hit->SetEmpty();
        return false;
    }
    return manager->FindClosestEdge(*hit, *source, FilterWithMask(areaMask, false));
}

bool NavMesh_INTERNAL_CALL_SamplePosition(const Vector3f* source, NavQueryHit* hit, float maxDistance, int areaMask)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
    {
        hit->SetEmpty();
        return false;
    }
    // The manager takes the filter before the distance, the reverse of the order in the script
    // call.
    return manager->SamplePosition(*hit, *source, FilterWithMask(areaMask, false), maxDistance);
}

// Has no effect while there is no area table, and NavMesh_GetAreaCost then answers 0, so a cost
// set that early is not kept.
void NavMesh_SetAreaCost(int area, float cost)
{
    if (NavMeshAreas* areas = GetNavMeshAreasPtr())
        areas->SetAreaCost(area, cost);
}

float NavMesh_GetAreaCost(int area)
{
    const NavMeshAreas* areas = GetNavMeshAreasPtr();
    return areas ? areas->GetAreaCost(area) : 0.0f;
}

int NavMesh_GetAreaFromName(MonoString* name)
{
    const NavMeshAreas* areas = GetNavMeshAreasPtr();
    // Gives -1 when there is no area table; 0 would not do, since it could be taken for an area
    // index.
    return areas ? areas->GetAreaFromName(scripting_cpp_string_for(name)) : -1;
}

// Fills a native result first, then creates the managed object and hangs the three arrays on it.
// Without a manager the native result stays as constructed and an object is still returned. Null
// comes back only if the class is not found or the object cannot be created.
MonoObject* NavMesh_TriangulateInternal()
{
    NavMeshTriangulationResult result;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(result);
    ScriptingClassPtr klass = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "NavMeshTriangulation");
    if (klass == nullptr)
        return nullptr;
    MonoObject* object = Scripting::NewManagedObject(klass);
    if (object == nullptr)
        return nullptr;
    // Each array allocation may start a collection while the new object is held only by this local
    // variable, so the code relies on Mono scanning the native stack for references.
    StoreReference(object, klass, "vertices", NewVector3Array(result.vertices.data(), result.vertices.size()));
    StoreReference(object, klass, "indices", NewIntArray(result.indices.data(), result.indices.size()));
    StoreReference(object, klass, "areas", NewIntArray(result.areas.data(), result.areas.size()));
    return object;
}

// The two-array form of the call above: it leaves out the areas and writes through out parameters
// instead of building an object.
void NavMesh_Triangulate(ScriptingArrayPtr* vertices, ScriptingArrayPtr* indices)
{
    NavMeshTriangulationResult result;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(result);
    // Either output may be omitted. The write barrier is used because the slot that receives the
    // array may itself lie in the managed heap.
    if (vertices)
        gMono.mono_gc_wbarrier_generic_store(
            vertices, reinterpret_cast<MonoObject*>(NewVector3Array(result.vertices.data(), result.vertices.size())));
    if (indices)
        gMono.mono_gc_wbarrier_generic_store(
            indices, reinterpret_cast<MonoObject*>(NewIntArray(result.indices.data(), result.indices.size())));
}

// Shared target of AddOffMeshLinks and RestoreNavMesh: scripts that call those names still find a
// function, but nothing happens.
void NavMesh_Nothing() {}

void NavMesh_SetAvoidancePredictionTime(float t)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAvoidancePredictionTime(t);
}
float NavMesh_GetAvoidancePredictionTime()
{
    NavMeshManager* manager = GetNavMeshManager();
    // With no manager the getter answers 2.0 whatever was set before, since the setter above drops
    // its value in that state.
    return manager ? manager->GetAvoidancePredictionTime() : 2.0f;
}
void NavMesh_SetPathfindingIterationsPerFrame(int n)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetPathfindingIterationsPerFrame(n);
}
int NavMesh_GetPathfindingIterationsPerFrame()
{
    NavMeshManager* manager = GetNavMeshManager();
    // Works like the prediction time: a fixed 100 without a manager, and a value set in that state
    // is dropped.
    return manager ? manager->GetPathfindingIterationsPerFrame() : 100;
}

// --- NavMeshPath ---------------------------------------------------------------------

void NavMeshPath_ctor(Self self)
{
    if (self == nullptr)
        return;
    // From here the managed object owns the record through its handle, until DestroyNavMeshPath
    // deletes it. Both places must use the same memory label, kMemAI.
    Scripting::SetNativeHandlePtr(self, QUELT_NEW(NavMeshPathRecord, kMemAI)());
    ScriptingClassPtr klass = Scripting::GetObjectClass(self);
    // The constructor itself is registered as a native call, so no managed constructor body runs
    // and the field gets its starting value here.
    StoreReference(self, klass, "m_corners", nullptr);
}

// May be called more than once: the handle is cleared after the delete, so a second call finds
// null and deletes nothing. Unlike the other path functions it ignores a null object instead of
// raising.
void NavMeshPath_DestroyNavMeshPath(Self self)
{
    if (self == nullptr)
        return;
    NavMeshPathRecord* record = static_cast<NavMeshPathRecord*>(Scripting::GetNativeHandlePtr(self));
    if (record != nullptr)
        QUELT_DELETE(record, kMemAI);
    Scripting::SetNativeHandlePtr(self, nullptr);
}

// Writes the corners straight into the script's array, so no new array is made, and returns the
// manager's count. An array of fewer than two elements has no room for both a start and an end, so
// it gives 0 without any calculation.
int NavMeshPath_GetCornersNonAlloc(Self self, ScriptingArrayPtr corners)
{
    NavMeshPathRecord* record = PathRecordOf(self);
    NavMeshManager* manager = GetNavMeshManager();
    const int64_t length = Scripting::GetArrayLengthSafe(corners);
    if (record == nullptr || manager == nullptr || length < 2)
        return 0;
    Vector3f* out = static_cast<Vector3f*>(Scripting::GetArrayElementPtr(corners, 0, sizeof(Vector3f)));
    // The length is 64 bits wide but the manager takes an int. The cap of 1 << 30, or
    // 1,073,741,824, fits an int, so a huge length cannot turn negative in the cast.
    return manager->CalculatePathCorners(out, int(std::min<int64_t>(length, 1 << 30)), *record);
}

ScriptingArrayPtr NavMeshPath_CalculateCornersInternal(Self self)
{
    NavMeshPathRecord* record = PathRecordOf(self);
    NavMeshManager* manager = GetNavMeshManager();
    // Room for one corner per polygon plus the two end points: a path of 5 polygons gets space for
    // 7.
    const size_t capacity = record ? record->polygons.size() + 2 : 0;
    // Short paths on the stack, long ones from the temporary allocator.
    Vector3f local[2000 / sizeof(Vector3f)];
    // The stack buffer holds 2000 / 12 = 166 corners. A path of 164 polygons needs exactly 166 and
    // stays on the stack, while one of 165 needs 167 and goes to the allocator.
    Vector3f* corners = local;
    if (capacity > std::size(local))
        corners = static_cast<Vector3f*>(NavMeshAllocTemp(capacity * sizeof(Vector3f)));
    // Stays 0 when the record, the manager or the temporary memory is missing. NewVector3Array
    // then copies nothing, so a null corners pointer does no harm there.
    int count = 0;
    if (corners != nullptr && record != nullptr && manager != nullptr)
        count = manager->CalculatePathCorners(corners, int(std::min<size_t>(capacity, 1 << 30)), *record);
    ScriptingArrayPtr array = NewVector3Array(corners, size_t(count));
    // Only allocated memory may be freed, and comparing with local tells the two cases apart. This
    // has to come after the array has been filled, because the values are copied out of the
    // buffer.
    if (corners != local)
        NavMeshFreeTemp(corners);
    return array;
}

// Empties the polygon list and nothing else; the status keeps its former value, so get_status
// still reports it.
void NavMeshPath_ClearCornersInternal(Self self)
{
    if (NavMeshPathRecord* record = PathRecordOf(self))
        record->polygons.clear();
}

int NavMeshPath_get_status(Self self)
{
    NavMeshPathRecord* record = PathRecordOf(self);
    // A path whose record is gone reports 2, the same number NavMeshAgent_CopyPathTo returns in
    // that case.
    return record ? record->status : 2;
}

// --- NavMeshAgent --------------------------------------------------------------------

NavMeshAgent& Agent(Self self)
{
    // Raises in the script when there is no usable agent behind the wrapper, so the functions
    // below can use the reference without a check of their own.
    return ObjectFromWrapperOrRaise<NavMeshAgent>(self);
}

// Defines a getter that resolves the agent first and then evaluates Expr. The expression refers to
// the agent as a, a name that exists only inside the macro, so it cannot be renamed in one place
// alone.
#define AGENT_GET(Name, Type, Expr)                                                                                    \
    Type NavMeshAgent_##Name(Self self)                                                                                \
    {                                                                                                                  \
        NavMeshAgent& a = Agent(self);                                                                                 \
        return Expr;                                                                                                   \
    }
// Stmt can use both a and value. Boolean properties are declared with int as their Type and pass
// value through Flag, while their getters return a plain bool.
#define AGENT_SET(Name, Type, Stmt)                                                                                    \
    void NavMeshAgent_##Name(Self self, Type value)                                                                    \
    {                                                                                                                  \
        NavMeshAgent& a = Agent(self);                                                                                 \
        Stmt;                                                                                                          \
    }
// Vectors go back through a pointer supplied by the caller, so no struct has to be returned by
// value across the script boundary.
#define AGENT_GETV(Name, Expr)                                                                                         \
    void NavMeshAgent_##Name(Self self, Vector3f* out)                                                                 \
    {                                                                                                                  \
        NavMeshAgent& a = Agent(self);                                                                                 \
        *out = Expr;                                                                                                   \
    }

bool NavMeshAgent_INTERNAL_CALL_SetDestination(Self self, const Vector3f* target)
{
    return Agent(self).SetDestination(*target);
}
AGENT_GETV(INTERNAL_get_destination, a.GetDestination())
void NavMeshAgent_INTERNAL_set_destination(Self self, const Vector3f* target)
{
    // Same native call as INTERNAL_CALL_SetDestination, but a property setter has no return value,
    // so the success flag is lost here.
    Agent(self).SetDestination(*target);
}
AGENT_GET(get_stoppingDistance, float, a.GetStoppingDistance())
AGENT_SET(set_stoppingDistance, float, a.SetStoppingDistance(value))
AGENT_GETV(INTERNAL_get_velocity, a.GetVelocity())
void NavMeshAgent_INTERNAL_set_velocity(Self self, const Vector3f* v)
{
    Agent(self).SetVelocity(*v);
}
AGENT_GETV(INTERNAL_get_nextPosition, a.GetNextPosition())
void NavMeshAgent_INTERNAL_set_nextPosition(Self self, const Vector3f* v)
{
    Agent(self).SetNextPosition(*v);
}
AGENT_GETV(INTERNAL_get_steeringTarget, a.GetSteeringTarget())
AGENT_GETV(INTERNAL_get_desiredVelocity, a.GetDesiredVelocity())
AGENT_GET(get_remainingDistance, float, a.GetRemainingDistance())
AGENT_GET(get_baseOffset, float, a.GetBaseOffset())
AGENT_SET(set_baseOffset, float, a.SetBaseOffset(value))
AGENT_GET(get_isOnOffMeshLink, bool, a.IsOnOffMeshLink())
AGENT_SET(ActivateCurrentOffMeshLink, int, a.ActivateCurrentOffMeshLink(Flag(value)))
void NavMeshAgent_GetCurrentOffMeshLinkDataInternal(Self self, OffMeshLinkData* out)
{
    // The returned flag is dropped. The script's struct is filled in place, which works only while
    // its layout matches OffMeshLinkData.
    Agent(self).GetCurrentOffMeshLinkData(*out);
}
void NavMeshAgent_GetNextOffMeshLinkDataInternal(Self self, OffMeshLinkData* out)
{
    Agent(self).GetNextOffMeshLinkData(*out);
}
void NavMeshAgent_CompleteOffMeshLink(Self self)
{
    Agent(self).CompleteOffMeshLink();
}
AGENT_GET(get_autoTraverseOffMeshLink, bool, a.GetAutoTraverseOffMeshLink())
AGENT_SET(set_autoTraverseOffMeshLink, int, a.SetAutoTraverseOffMeshLink(Flag(value)))
AGENT_GET(get_autoBraking, bool, a.GetAutoBraking())
AGENT_SET(set_autoBraking, int, a.SetAutoBraking(Flag(value)))
AGENT_GET(get_autoRepath, bool, a.GetAutoRepath())
AGENT_SET(set_autoRepath, int, a.SetAutoRepath(Flag(value)))
AGENT_GET(get_hasPath, bool, a.HasPath())
AGENT_GET(get_pathPending, bool, a.PathPending())
AGENT_GET(get_isPathStale, bool, a.IsPathStale())
AGENT_GET(get_pathStatus, int, a.GetPathStatus())
AGENT_GETV(INTERNAL_get_pathEndPosition, a.GetPathEndPosition())
bool NavMeshAgent_INTERNAL_CALL_Warp(Self self, const Vector3f* position)
{
    return Agent(self).Warp(*position);
}
void NavMeshAgent_INTERNAL_CALL_Move(Self self, const Vector3f* offset)
{
    Agent(self).Move(*offset);
}
void NavMeshAgent_StopInternal(Self self)
{
    Agent(self).Stop();
}
void NavMeshAgent_Resume(Self self)
{
    Agent(self).Resume();
}
void NavMeshAgent_ResetPath(Self self)
{
    Agent(self).ResetPath();
}
bool NavMeshAgent_SetPath(Self self, MonoObject* path)
{
    // The agent is resolved before the path, so if both are unusable the exception is about the
    // agent.
    NavMeshAgent& a = Agent(self);
    NavMeshPathRecord* record = PathRecordOf(path);
    // The test on the left stops the call for a destroyed path, so the agent keeps the path it had
    // and the script gets false.
    return record != nullptr && a.SetPath(*record);
}
int NavMeshAgent_CopyPathTo(Self self, MonoObject* path)
{
    NavMeshAgent& a = Agent(self);
    NavMeshPathRecord* record = PathRecordOf(path);
    // With no record to copy into, the answer is 2, as in NavMeshPath_get_status.
    return record != nullptr ? a.CopyPathTo(*record) : 2;
}
bool NavMeshAgent_FindClosestEdge(Self self, NavQueryHit* hit)
{
    return Agent(self).FindClosestEdge(*hit);
}
bool NavMeshAgent_INTERNAL_CALL_Raycast(Self self, const Vector3f* target, NavQueryHit* hit)
{
    return Agent(self).Raycast(*target, *hit);
}
bool NavMeshAgent_INTERNAL_CALL_CalculatePathInternal(Self self, const Vector3f* target, MonoObject* path)
{
    NavMeshAgent& a = Agent(self);
    NavMeshPathRecord* record = PathRecordOf(path);
    // A destroyed path gives false before the agent is asked to calculate anything.
    return record != nullptr && a.CalculatePolygonPath(*target, *record);
}
bool NavMeshAgent_SamplePathPosition(Self self, int areaMask, float maxDistance, NavQueryHit* hit)
{
    return Agent(self).SamplePathPosition(uint32_t(areaMask), maxDistance, *hit);
}
void NavMeshAgent_SetAreaCost(Self self, int area, float cost)
{
    // Goes to this agent, whereas NavMesh_SetAreaCost goes to the shared area table.
    Agent(self).SetAreaCost(area, cost);
}
float NavMeshAgent_GetAreaCost(Self self, int area)
{
    return Agent(self).GetAreaCost(area);
}
// The mask crosses as a signed int with its bits unchanged, so a mask with all bits set reads as
// -1 in scripts. The table offers this pair under two names, walkableMask and areaMask.
AGENT_GET(get_walkableMask, int, int(a.GetWalkableMask()))
AGENT_SET(set_walkableMask, int, a.SetWalkableMask(uint32_t(value)))
AGENT_GET(get_speed, float, a.GetSpeed())
AGENT_SET(set_speed, float, a.SetSpeed(value))
AGENT_GET(get_angularSpeed, float, a.GetAngularSpeed())
AGENT_SET(set_angularSpeed, float, a.SetAngularSpeed(value))
AGENT_GET(get_acceleration, float, a.GetAcceleration())
AGENT_SET(set_acceleration, float, a.SetAcceleration(value))
AGENT_GET(get_radius, float, a.GetRadius())
AGENT_SET(set_radius, float, a.SetRadius(value))
AGENT_GET(get_height, float, a.GetHeight())
AGENT_SET(set_height, float, a.SetHeight(value))
AGENT_GET(get_avoidancePriority, int, a.GetAvoidancePriority())
AGENT_SET(set_avoidancePriority, int, a.SetAvoidancePriority(value))
AGENT_GET(get_obstacleAvoidanceType, int, a.GetObstacleAvoidanceType())
AGENT_SET(set_obstacleAvoidanceType, int, a.SetObstacleAvoidanceType(value))
AGENT_GET(get_updatePosition, bool, a.GetUpdatePosition())
AGENT_SET(set_updatePosition, int, a.SetUpdatePosition(Flag(value)))
AGENT_GET(get_updateRotation, bool, a.GetUpdateRotation())
AGENT_SET(set_updateRotation, int, a.SetUpdateRotation(Flag(value)))
AGENT_GET(get_isOnNavMesh, bool, a.IsOnNavMesh())

// --- NavMeshObstacle -----------------------------------------------------------------

NavMeshObstacle& Obstacle(Self self)
{
    // Works as Agent does, for obstacles: an unusable wrapper raises in the script, and the
    // accessors below rely on that.
    return ObjectFromWrapperOrRaise<NavMeshObstacle>(self);
}
float NavMeshObstacle_get_height(Self self)
{
    return Obstacle(self).GetHeight();
}
void NavMeshObstacle_set_height(Self self, float v)
{
    Obstacle(self).SetHeight(v);
}
float NavMeshObstacle_get_radius(Self self)
{
    return Obstacle(self).GetRadius();
}
void NavMeshObstacle_set_radius(Self self, float v)
{
    Obstacle(self).SetRadius(v);
}
void NavMeshObstacle_INTERNAL_get_velocity(Self self, Vector3f* out)
{
    *out = Obstacle(self).GetVelocity();
}
void NavMeshObstacle_INTERNAL_set_velocity(Self self, const Vector3f* v)
{
    Obstacle(self).SetVelocity(*v);
}
bool NavMeshObstacle_get_carving(Self self)
{
    return Obstacle(self).GetCarving();
}
void NavMeshObstacle_set_carving(Self self, int v)
{
    // The setter takes an int where the getter returns bool, so Flag is needed to ignore whatever
    // lies above the low byte.
    Obstacle(self).SetCarving(Flag(v));
}
bool NavMeshObstacle_get_carveOnlyStationary(Self self)
{
    return Obstacle(self).GetCarveOnlyStationary();
}
void NavMeshObstacle_set_carveOnlyStationary(Self self, int v)
{
    Obstacle(self).SetCarveOnlyStationary(Flag(v));
}
float NavMeshObstacle_get_carvingMoveThreshold(Self self)
{
    // The script names carry a carving prefix that the native accessors lack; this pair and the
    // next map to MoveThreshold and TimeToStationary.
    return Obstacle(self).GetMoveThreshold();
}
void NavMeshObstacle_set_carvingMoveThreshold(Self self, float v)
{
    Obstacle(self).SetMoveThreshold(v);
}
float NavMeshObstacle_get_carvingTimeToStationary(Self self)
{
    return Obstacle(self).GetTimeToStationary();
}
void NavMeshObstacle_set_carvingTimeToStationary(Self self, float v)
{
    Obstacle(self).SetTimeToStationary(v);
}
int NavMeshObstacle_get_shape(Self self)
{
    return Obstacle(self).GetShape();
}
void NavMeshObstacle_set_shape(Self self, int v)
{
    // The number is passed on as it came, with no range check at this level.
    Obstacle(self).SetShape(v);
}
void NavMeshObstacle_INTERNAL_get_center(Self self, Vector3f* out)
{
    *out = Obstacle(self).GetCenter();
}
void NavMeshObstacle_INTERNAL_set_center(Self self, const Vector3f* v)
{
    Obstacle(self).SetCenter(*v);
}
void NavMeshObstacle_INTERNAL_get_size(Self self, Vector3f* out)
{
    *out = Obstacle(self).GetSize();
}
void NavMeshObstacle_INTERNAL_set_size(Self self, const Vector3f* v)
{
    Obstacle(self).SetSize(*v);
}
void NavMeshObstacle_FitExtents(Self self)
{
    Obstacle(self).FitExtents();
}

// --- OffMeshLink ---------------------------------------------------------------------

MonoObject* OffMeshLinkData_GetOffMeshLinkInternal(int instanceID)
{
    // The ID is a plain number kept in a script struct and can outlive its link, so the lookup may
    // find nothing. The class test covers an ID that belongs to some other kind of object, which
    // must not be handed out as a link.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(ClassID(OffMeshLink)))
        return nullptr;
    return Scripting::ScriptingWrapperFor(object);
}

OffMeshLink& Link(Self self)
{
    // The same contract again, for links: the accessors below get a valid reference or the script
    // gets an exception.
    return ObjectFromWrapperOrRaise<OffMeshLink>(self);
}
bool OffMeshLink_get_activated(Self self)
{
    return Link(self).GetActivated();
}
void OffMeshLink_set_activated(Self self, int v)
{
    Link(self).SetActivated(Flag(v));
}
// The table has no setter for this one, so scripts can read the state but not change it.
bool OffMeshLink_get_occupied(Self self)
{
    return Link(self).GetOccupied();
}
float OffMeshLink_get_costOverride(Self self)
{
    return Link(self).GetCostOverride();
}
void OffMeshLink_set_costOverride(Self self, float v)
{
    Link(self).SetCostOverride(v);
}
bool OffMeshLink_get_biDirectional(Self self)
{
    return Link(self).GetBiDirectional();
}
void OffMeshLink_set_biDirectional(Self self, int v)
{
    Link(self).SetBiDirectional(Flag(v));
}
void OffMeshLink_UpdatePositions(Self self)
{
    Link(self).UpdatePositions();
}
int OffMeshLink_get_area(Self self)
{
    return int(Link(self).GetArea());
}
void OffMeshLink_set_area(Self self, int v)
{
    // The area is unsigned on the native side, so a negative number wraps in the cast: -1 reaches
    // SetArea as 4294967295. The layer names in the table lead to this same function.
    Link(self).SetArea(uint32_t(v));
}
bool OffMeshLink_get_autoUpdatePositions(Self self)
{
    return Link(self).GetAutoUpdatePositions();
}
void OffMeshLink_set_autoUpdatePositions(Self self, int v)
{
    Link(self).SetAutoUpdatePositions(Flag(v));
}
// Turns a missing transform into a null reference, so a link end that is not set reads as null in
// scripts.
MonoObject* WrapperOfTransform(Transform* t)
{
    return t ? Scripting::ScriptingWrapperFor(t) : nullptr;
}
MonoObject* OffMeshLink_get_startTransform(Self self)
{
    return WrapperOfTransform(Link(self).GetStartTransform());
}
void OffMeshLink_set_startTransform(Self self, MonoObject* t)
{
    // The link has to be usable, or this line raises. The transform goes through the variant that
    // does not raise, so a script can pass null for it.
    OffMeshLink& link = Link(self);
    link.SetStartTransform(ObjectFromWrapper<Transform>(t));
}
MonoObject* OffMeshLink_get_endTransform(Self self)
{
    return WrapperOfTransform(Link(self).GetEndTransform());
}
void OffMeshLink_set_endTransform(Self self, MonoObject* t)
{
    OffMeshLink& link = Link(self);
    link.SetEndTransform(ObjectFromWrapper<Transform>(t));
}

// Adjacent string literals are joined into the full name, so the class NavMesh with the method
// SetAreaCost becomes QueltEngine.NavMesh::SetAreaCost. The cast drops the function's type, so the
// compiler cannot compare its signature with the managed declaration; the two have to be kept in
// step by hand.
#define ROW(Class, Method, Function)                                                                                   \
    {                                                                                                                  \
        "QueltEngine." #Class "::" Method, reinterpret_cast<const void*>(&Function)                                    \
    }
// Short form for agent methods whose native function is NavMeshAgent_ plus the method name: Resume
// is bound to NavMeshAgent_Resume. A method that shares another's function, such as get_areaMask,
// needs ROW with both names written out.
#define AROW(Method) ROW(NavMeshAgent, #Method, NavMeshAgent_##Method)

// Some functions appear twice, under a layer name and an area name or as walkableMask and
// areaMask, so a change to one of them shows under both names. The final row of nulls marks the
// end, and new rows have to go above it.
const NavMeshInternalCallRow kRows[] = {
    ROW(NavMesh, "INTERNAL_CALL_Raycast", NavMesh_INTERNAL_CALL_Raycast),
    ROW(NavMesh, "INTERNAL_CALL_CalculatePathInternal", NavMesh_INTERNAL_CALL_CalculatePathInternal),
    ROW(NavMesh, "INTERNAL_CALL_FindClosestEdge", NavMesh_INTERNAL_CALL_FindClosestEdge),
    ROW(NavMesh, "INTERNAL_CALL_SamplePosition", NavMesh_INTERNAL_CALL_SamplePosition),
    ROW(NavMesh, "SetLayerCost", NavMesh_SetAreaCost),
    ROW(NavMesh, "SetAreaCost", NavMesh_SetAreaCost),
    ROW(NavMesh, "GetLayerCost", NavMesh_GetAreaCost),
    ROW(NavMesh, "GetAreaCost", NavMesh_GetAreaCost),
    ROW(NavMesh, "GetNavMeshLayerFromName", NavMesh_GetAreaFromName),
    ROW(NavMesh, "GetAreaFromName", NavMesh_GetAreaFromName),
    ROW(NavMesh, "TriangulateInternal", NavMesh_TriangulateInternal),
    ROW(NavMesh, "Triangulate", NavMesh_Triangulate),
    ROW(NavMesh, "AddOffMeshLinks", NavMesh_Nothing),
    ROW(NavMesh, "RestoreNavMesh", NavMesh_Nothing),
    ROW(NavMesh, "SetAvoidancePredictionTime", NavMesh_SetAvoidancePredictionTime),
    ROW(NavMesh, "GetAvoidancePredictionTime", NavMesh_GetAvoidancePredictionTime),
    ROW(NavMesh, "SetPathfindingIterationsPerFrame", NavMesh_SetPathfindingIterationsPerFrame),
    ROW(NavMesh, "GetPathfindingIterationsPerFrame", NavMesh_GetPathfindingIterationsPerFrame),
    ROW(NavMeshPath, ".ctor", NavMeshPath_ctor),
    ROW(NavMeshPath, "DestroyNavMeshPath", NavMeshPath_DestroyNavMeshPath),
    ROW(NavMeshPath, "GetCornersNonAlloc", NavMeshPath_GetCornersNonAlloc),
    ROW(NavMeshPath, "CalculateCornersInternal", NavMeshPath_CalculateCornersInternal),
    ROW(NavMeshPath, "ClearCornersInternal", NavMeshPath_ClearCornersInternal),
    ROW(NavMeshPath, "get_status", NavMeshPath_get_status),
    AROW(INTERNAL_CALL_SetDestination),
    AROW(INTERNAL_get_destination),
    AROW(INTERNAL_set_destination),
    AROW(get_stoppingDistance),
    AROW(set_stoppingDistance),
    AROW(INTERNAL_get_velocity),
    AROW(INTERNAL_set_velocity),
    AROW(INTERNAL_get_nextPosition),
    AROW(INTERNAL_set_nextPosition),
    AROW(INTERNAL_get_steeringTarget),
    AROW(INTERNAL_get_desiredVelocity),
    AROW(get_remainingDistance),
    AROW(get_baseOffset),
    AROW(set_baseOffset),
    AROW(get_isOnOffMeshLink),
    AROW(ActivateCurrentOffMeshLink),
    AROW(GetCurrentOffMeshLinkDataInternal),
    AROW(GetNextOffMeshLinkDataInternal),
    AROW(CompleteOffMeshLink),
    AROW(get_autoTraverseOffMeshLink),
    AROW(set_autoTraverseOffMeshLink),
    AROW(get_autoBraking),
    AROW(set_autoBraking),
    AROW(get_autoRepath),
    AROW(set_autoRepath),
    AROW(get_hasPath),
    AROW(get_pathPending),
    AROW(get_isPathStale),
    AROW(get_pathStatus),
    AROW(INTERNAL_get_pathEndPosition),
    AROW(INTERNAL_CALL_Warp),
    AROW(INTERNAL_CALL_Move),
    AROW(StopInternal),
    AROW(Resume),
    AROW(ResetPath),
    AROW(SetPath),
    AROW(CopyPathTo),
    AROW(FindClosestEdge),
    AROW(INTERNAL_CALL_Raycast),
    AROW(INTERNAL_CALL_CalculatePathInternal),
    AROW(SamplePathPosition),
    ROW(NavMeshAgent, "SetLayerCost", NavMeshAgent_SetAreaCost),
    AROW(SetAreaCost),
    ROW(NavMeshAgent, "GetLayerCost", NavMeshAgent_GetAreaCost),
    AROW(GetAreaCost),
    AROW(get_walkableMask),
    ROW(NavMeshAgent, "get_areaMask", NavMeshAgent_get_walkableMask),
    AROW(set_walkableMask),
    ROW(NavMeshAgent, "set_areaMask", NavMeshAgent_set_walkableMask),
    AROW(get_speed),
    AROW(set_speed),
    AROW(get_angularSpeed),
    AROW(set_angularSpeed),
    AROW(get_acceleration),
    AROW(set_acceleration),
    AROW(get_radius),
    AROW(set_radius),
    AROW(get_height),
    AROW(set_height),
    AROW(get_avoidancePriority),
    AROW(set_avoidancePriority),
    AROW(get_obstacleAvoidanceType),
    AROW(set_obstacleAvoidanceType),
    AROW(get_updatePosition),
    AROW(set_updatePosition),
    AROW(get_updateRotation),
    AROW(set_updateRotation),
    AROW(get_isOnNavMesh),
    ROW(NavMeshObstacle, "get_height", NavMeshObstacle_get_height),
    ROW(NavMeshObstacle, "set_height", NavMeshObstacle_set_height),
    ROW(NavMeshObstacle, "get_radius", NavMeshObstacle_get_radius),
    ROW(NavMeshObstacle, "set_radius", NavMeshObstacle_set_radius),
    ROW(NavMeshObstacle, "INTERNAL_get_velocity", NavMeshObstacle_INTERNAL_get_velocity),
    ROW(NavMeshObstacle, "INTERNAL_set_velocity", NavMeshObstacle_INTERNAL_set_velocity),
    ROW(NavMeshObstacle, "get_carving", NavMeshObstacle_get_carving),
    ROW(NavMeshObstacle, "set_carving", NavMeshObstacle_set_carving),
    ROW(NavMeshObstacle, "get_carveOnlyStationary", NavMeshObstacle_get_carveOnlyStationary),
    ROW(NavMeshObstacle, "set_carveOnlyStationary", NavMeshObstacle_set_carveOnlyStationary),
    ROW(NavMeshObstacle, "get_carvingMoveThreshold", NavMeshObstacle_get_carvingMoveThreshold),
    ROW(NavMeshObstacle, "set_carvingMoveThreshold", NavMeshObstacle_set_carvingMoveThreshold),
    ROW(NavMeshObstacle, "get_carvingTimeToStationary", NavMeshObstacle_get_carvingTimeToStationary),
    ROW(NavMeshObstacle, "set_carvingTimeToStationary", NavMeshObstacle_set_carvingTimeToStationary),
    ROW(NavMeshObstacle, "get_shape", NavMeshObstacle_get_shape),
    ROW(NavMeshObstacle, "set_shape", NavMeshObstacle_set_shape),
    ROW(NavMeshObstacle, "INTERNAL_get_center", NavMeshObstacle_INTERNAL_get_center),
    ROW(NavMeshObstacle, "INTERNAL_set_center", NavMeshObstacle_INTERNAL_set_center),
    ROW(NavMeshObstacle, "INTERNAL_get_size", NavMeshObstacle_INTERNAL_get_size),
    ROW(NavMeshObstacle, "INTERNAL_set_size", NavMeshObstacle_INTERNAL_set_size),
    ROW(NavMeshObstacle, "FitExtents", NavMeshObstacle_FitExtents),
    ROW(OffMeshLinkData, "GetOffMeshLinkInternal", OffMeshLinkData_GetOffMeshLinkInternal),
    ROW(OffMeshLink, "get_activated", OffMeshLink_get_activated),
    ROW(OffMeshLink, "set_activated", OffMeshLink_set_activated),
    ROW(OffMeshLink, "get_occupied", OffMeshLink_get_occupied),
    ROW(OffMeshLink, "get_costOverride", OffMeshLink_get_costOverride),
    ROW(OffMeshLink, "set_costOverride", OffMeshLink_set_costOverride),
    ROW(OffMeshLink, "get_biDirectional", OffMeshLink_get_biDirectional),
    ROW(OffMeshLink, "set_biDirectional", OffMeshLink_set_biDirectional),
    ROW(OffMeshLink, "UpdatePositions", OffMeshLink_UpdatePositions),
    ROW(OffMeshLink, "get_navMeshLayer", OffMeshLink_get_area),
    ROW(OffMeshLink, "set_navMeshLayer", OffMeshLink_set_area),
    ROW(OffMeshLink, "get_area", OffMeshLink_get_area),
    ROW(OffMeshLink, "set_area", OffMeshLink_set_area),
    ROW(OffMeshLink, "get_autoUpdatePositions", OffMeshLink_get_autoUpdatePositions),
    ROW(OffMeshLink, "set_autoUpdatePositions", OffMeshLink_set_autoUpdatePositions),
    ROW(OffMeshLink, "get_startTransform", OffMeshLink_get_startTransform),
    ROW(OffMeshLink, "set_startTransform", OffMeshLink_set_startTransform),
    ROW(OffMeshLink, "get_endTransform", OffMeshLink_get_endTransform),
    ROW(OffMeshLink, "set_endTransform", OffMeshLink_set_endTransform),
    {nullptr, nullptr},
};
#undef ROW
#undef AROW
} // namespace

// Returns the static table itself, not a copy. No count comes with it: a reader has to stop at the
// row whose name is null.
const NavMeshInternalCallRow* GetNavMeshInternalCalls()
{
    return kRows;
}

// Stops at the first null name, so an empty row in the middle would leave the rest unregistered.
// The names are string literals and the targets plain functions, so both stay valid for as long as
// this module is loaded.
void RegisterNavMeshInternalCalls()
{
    for (const NavMeshInternalCallRow* row = kRows; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}
