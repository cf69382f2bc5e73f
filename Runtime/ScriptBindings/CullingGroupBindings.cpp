/*
 * Ties a managed culling group object to a native CullingGroup whose address the managed object
 * stores. Init creates the native side and a GC handle leading back to the object; Dispose and
 * FinalizerFailure clear the stored address before they hand the group over for deletion. The
 * calls in between resolve the address through GroupOf, which raises when it is null, and then
 * forward to the group. In the other direction, the hooks set by Init carry state changes to the
 * script and free GC handles.
 */
#include "Runtime/ScriptBindings/CullingGroupBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingGroup.h"

#include <algorithm>
#include <cstring>

namespace CullingGroupICalls
{
namespace
{
// Drops the events when the scripting classes are not loaded, the handle no longer leads to an
// object, or the managed method was not found.
void SendEventsToScript(uint64_t objectHandle, const CullingStateChange* records, int count)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    ScriptingObjectPtr object = scripting_gchandle_get_target(objectHandle);
    if (core == nullptr || object == nullptr || !core->CullingGroup_SendEvents.IsValid())
        return;
    ScriptingMethodInvoker invoker(core->CullingGroup_SendEvents);
    invoker.Arguments().AddObject(object);
    // Only the address crosses over, with the count beside it, so the managed side reads the
    // records in place.
    invoker.Arguments().AddIntPtr(const_cast<CullingStateChange*>(records));
    invoker.Arguments().AddInt(count);
    // The invoker logs what the handler throws; culling goes on.
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
}

void FreeScriptHandle(uint64_t handle)
{
    scripting_gchandle_free(handle);
}

// Runs at each Init rather than once, so a group created after the hooks were cleared, as the
// tests do between cases, gets them again.
void InstallHooks()
{
    CullingGroupScriptingHooks hooks;
    hooks.sendEvents = SendEventsToScript;
    hooks.freeHandle = FreeScriptHandle;
    SetCullingGroupScriptingHooks(&hooks);
}

// Raising unwinds past the native frames, so the return below is reached only with a group and
// callers need no null test of their own.
CullingGroup& GroupOf(ScriptingObjectPtr self)
{
    CullingGroup* group = static_cast<CullingGroup*>(Scripting::GetNativeHandlePtr(self));
    if (group == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *group;
}

// With three spheres, 0 to 2 pass, while 3 and -1 raise. The sign is tested first because the cast
// would turn -1 into 4294967295.
void CheckSphereIndex(const CullingGroup& group, int index)
{
    if (index < 0 || uint32_t(index) >= group.GetSphereCount())
        Scripting::RaiseOutOfRangeException("Sphere index is out of range.");
}
} // namespace

void Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    InstallHooks();
    CullingGroup* group = QUELT_NEW(CullingGroup, kMemCulling)();
    Scripting::SetNativeHandlePtr(self, group);
    // This handle is what SendEventsToScript later resolves to find the object the events belong
    // to.
    group->SetManagedObjectHandle(scripting_gchandle_new(self));
}

void Dispose(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    CullingGroup* group = static_cast<CullingGroup*>(Scripting::GetNativeHandlePtr(self));
    // Cleared before the group goes, so a later call on this object raises in GroupOf instead of
    // reaching a deleted group.
    Scripting::SetNativeHandlePtr(self, nullptr);
    // A handler that disposes a group mid-walk gets it deleted after the walk.
    GetCullingGroupManager().DestroyGroup(group);
}

void FinalizerFailure(ScriptingObjectPtr self)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This "
                "will likely result in a crash.");
    if (self == nullptr)
        return;
    CullingGroup* group = static_cast<CullingGroup*>(Scripting::GetNativeHandlePtr(self));
    // Cleared now and not when the group is deleted, so calls on the object raise even while the
    // group still waits in the queue.
    Scripting::SetNativeHandlePtr(self, nullptr);
    // This runs on the finalizer thread: the manager's list and the group
    // belong to the main thread, which deletes it at its next cull.
    GetCullingGroupManager().QueueDestroyFromAnyThread(group);
}

bool get_enabled(ScriptingObjectPtr self)
{
    return GroupOf(self).IsEnabled();
}

void set_enabled(ScriptingObjectPtr self, bool value)
{
    GroupOf(self).SetEnabled(value);
}

ScriptingObjectPtr get_targetCamera(ScriptingObjectPtr self)
{
    // The group keeps an instance ID, not a pointer; 0 means no camera and reads back as null.
    const int id = GroupOf(self).GetTargetCamera();
    return id != 0 ? Scripting::ScriptingWrapperForInstanceID(id) : nullptr;
}

void set_targetCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    CullingGroup& group = GroupOf(self);
    Camera* native = ObjectFromWrapper<Camera>(camera);
    group.SetTargetCamera(native != nullptr ? native->GetInstanceID() : 0);
}

void SetBoundingSpheres(ScriptingObjectPtr self, ScriptingArrayPtr spheres)
{
    CullingGroup& group = GroupOf(self);
    const int64_t length = Scripting::GetArrayLengthSafe(spheres);
    CullingSphere* data =
        spheres != nullptr && length > 0
            ? static_cast<CullingSphere*>(Scripting::GetArrayElementPtr(spheres, 0, sizeof(CullingSphere)))
            : nullptr;
    // The jobs read the array through this pointer while the collector may
    // run on another thread: the handle pins it so that it never moves.
    uint64_t handle = 0;
    // An array the group already reads from gets no second pin. The handle then stays 0, as it
    // does for a null or empty array.
    if (data != nullptr && data != group.GetSpheres())
        handle = scripting_gchandle_pinned_new(reinterpret_cast<ScriptingObjectPtr>(spheres));
    // Clamped before narrowing: a length of 0x100000000 would otherwise wrap to 0.
    group.SetBoundingSpheres(data, uint32_t(std::min<int64_t>(length, 0xFFFFFFFF)), handle);
}

void SetBoundingSphereCount(ScriptingObjectPtr self, int count)
{
    // Compared unsigned: a negative count is refused as too large.
    GroupOf(self).SetBoundingSphereCount(uint32_t(count));
}

void EraseSwapBack(ScriptingObjectPtr self, int index)
{
    // There is no CheckSphereIndex here, so nothing is raised for a bad index; -1 reaches the
    // group as 4294967295.
    GroupOf(self).EraseSwapBack(uint32_t(index));
}

int QueryIndices(ScriptingObjectPtr self, bool visible, int distanceIndex, int options, ScriptingArrayPtr result,
                 int firstIndex)
{
    const CullingGroup& group = GroupOf(self);
    if (firstIndex < 0)
        Scripting::RaiseOutOfRangeException("firstIndex must not be negative.");
    int* out = nullptr;
    int length = 0;
    // A null array and an empty one must stay apart: null goes on to the group with no buffer and
    // length 0, while an empty array returns 0 here. Past this block a null buffer can only mean
    // that no array was given.
    if (result != nullptr)
    {
        length = int(std::min<int64_t>(Scripting::GetArrayLength(result), 0x7FFFFFFF));
        out = length > 0 ? static_cast<int*>(Scripting::GetArrayElementPtr(result, 0, sizeof(int))) : nullptr;
        if (out == nullptr)
            return 0;
    }
    return group.QueryIndices(visible, distanceIndex, options, out, length, firstIndex);
}

bool IsVisible(ScriptingObjectPtr self, int index)
{
    const CullingGroup& group = GroupOf(self);
    // The group is resolved first, so a disposed object raises the null exception whatever the
    // index is.
    CheckSphereIndex(group, index);
    return group.IsVisible(uint32_t(index));
}

int GetDistance(ScriptingObjectPtr self, int index)
{
    const CullingGroup& group = GroupOf(self);
    CheckSphereIndex(group, index);
    return group.GetDistance(uint32_t(index));
}

void SetBoundingDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances)
{
    CullingGroup& group = GroupOf(self);
    const int64_t length = Scripting::GetArrayLengthSafe(distances);
    // A null or empty array becomes a null pointer with a count of 0.
    const float* values =
        length > 0 ? static_cast<const float*>(Scripting::GetArrayElementPtr(distances, 0, sizeof(float))) : nullptr;
    // Above the limit the group refuses the count before it reads a value.
    group.SetBoundingDistances(values, int(std::min<int64_t>(length, 0x7FFFFFFF)));
}

void INTERNAL_CALL_SetDistanceReferencePoint(ScriptingObjectPtr self, const Vector3f* point)
{
    // Resolved before the point is tested, so a disposed object raises even when the point is
    // null.
    CullingGroup& group = GroupOf(self);
    if (point != nullptr)
        group.SetDistanceReferencePoint(*point);
}

void SetDistanceReferencePoint(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    CullingGroup& group = GroupOf(self);
    Transform* native = ObjectFromWrapper<Transform>(transform);
    // Without a native transform the group gets ID 0, in the same way as set_targetCamera.
    group.SetDistanceReferenceTransform(native != nullptr ? native->GetInstanceID() : 0);
}
} // namespace CullingGroupICalls
