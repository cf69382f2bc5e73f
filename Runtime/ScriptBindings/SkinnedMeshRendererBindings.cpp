/*
 * Turns script calls on skinned renderers and mesh combining into calls on the native objects.
 * Wrappers are resolved to native objects on the way in, and results are wrapped again on the way
 * out. The combine functions share one pattern: copy each managed struct out of its array, turn
 * its instance IDs into meshes, collect the records in a temporary list and hand that list to the
 * combiner. Those lists end with the call, so native code must not hold on to them.
 */
#include "Runtime/ScriptBindings/SkinnedMeshRendererBindings.h"

#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ScriptBindings/RendererBindings.h"

#include <cstring>

using namespace ScriptBindings;

namespace
{
// Selects the managed class that get_bones uses as the element type of its array.
const int kTransformClassID = 4;

// An ID of 0 means no object and gives null without a lookup. The callers here pass a null on
// instead of dropping the entry.
template <class T> T* Dereferenced(int instanceID)
{
    return instanceID != 0 ? static_cast<T*>(PPtr<T>(instanceID)) : nullptr;
}

// The pointer must lead to all 16 floats of a matrix, as no length is passed.
Matrix4x4f MatrixFrom(const float* values)
{
    return Matrix4x4f(values);
}
} // namespace

namespace SkinnedMeshRendererICalls
{
// Builds a new array on each call. Changing an element of it in a script does not alter the
// renderer until the array is given to set_bones.
ScriptingArrayPtr get_bones(ScriptingObjectPtr self)
{
    SkinnedMeshRenderer& renderer = Self<SkinnedMeshRenderer>(self);
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(Scripting::ClassForClassID(kTransformClassID), sizeof(void*), bones.size());
    FillScriptingArrayFromPPtrs(array, bones, 0);
    return array;
}

void set_bones(ScriptingObjectPtr self, ScriptingArrayPtr bones)
{
    SkinnedMeshRenderer& renderer = Self<SkinnedMeshRenderer>(self);
    dynamic_array<PPtr<Transform>> list(kMemTempAlloc);
    const int64_t count = Scripting::GetArrayLengthSafe(bones);
    list.reserve(size_t(count));
    // No element is skipped, so every bone keeps its index in the list. Dropping one would shift
    // those after it. The list holds object IDs, not native pointers.
    for (int64_t i = 0; i < count; ++i)
        list.push_back(PPtr<Transform>(
            Scripting::GetInstanceIDFromScriptingWrapper(Scripting::GetArrayElementObject(bones, size_t(i)))));
    renderer.SetBones(list);
}

ScriptingObjectPtr get_rootBone(ScriptingObjectPtr self)
{
    return WrapperFor(Self<SkinnedMeshRenderer>(self).GetRootBone());
}

void set_rootBone(ScriptingObjectPtr self, ScriptingObjectPtr bone)
{
    Self<SkinnedMeshRenderer>(self).SetRootBone(ObjectArgument<Transform>(bone));
}

int get_quality(ScriptingObjectPtr self)
{
    return Self<SkinnedMeshRenderer>(self).GetQuality();
}
void set_quality(ScriptingObjectPtr self, int quality)
{
    Self<SkinnedMeshRenderer>(self).SetQuality(quality);
}

ScriptingObjectPtr get_sharedMesh(ScriptingObjectPtr self)
{
    return WrapperFor(Self<SkinnedMeshRenderer>(self).GetSharedMesh());
}

void set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    Self<SkinnedMeshRenderer>(self).SetMesh(ObjectArgument<Mesh>(mesh));
}

int get_updateWhenOffscreen(ScriptingObjectPtr self)
{
    // Booleans cross this boundary as ints, in both directions. The setter below takes any nonzero
    // value as true.
    return Boolean(Self<SkinnedMeshRenderer>(self).GetUpdateWhenOffscreen());
}

void set_updateWhenOffscreen(ScriptingObjectPtr self, int update)
{
    Self<SkinnedMeshRenderer>(self).SetUpdateWhenOffscreen(update != 0);
}

void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* out)
{
    AABB box;
    Self<SkinnedMeshRenderer>(self).GetSkinnedMeshLocalAABB(box);
    WriteOut(out, box);
}

void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value)
{
    // The pointer is dereferenced unchecked, so the caller has to supply a box.
    Self<SkinnedMeshRenderer>(self).SetLocalAABB(*value);
}

void BakeMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    Mesh* target = ObjectArgument<Mesh>(mesh);
    // The raise has to leave this function, because the next statement dereferences the target.
    // The mesh is also checked before the renderer is resolved, so its error comes first if both
    // are bad.
    if (target == nullptr)
        Scripting::RaiseNullExceptionObject(nullptr);
    Self<SkinnedMeshRenderer>(self).BakeMesh(*target);
}

float GetBlendShapeWeight(ScriptingObjectPtr self, int index)
{
    // A negative index answers 0 without even resolving the renderer. The setter has no such
    // shortcut: there -1 is passed on as 4294967295.
    return index < 0 ? 0.0f : Self<SkinnedMeshRenderer>(self).GetBlendShapeWeight(uint32_t(index));
}

void SetBlendShapeWeight(ScriptingObjectPtr self, int index, float value)
{
    // A negative index reads as a huge one: out of bounds, with its message.
    Self<SkinnedMeshRenderer>(self).SetBlendShapeWeight(uint32_t(index), value);
}
} // namespace SkinnedMeshRendererICalls

namespace MeshCombineICalls
{
// The mesh the script calls this on is the target that receives the result. The records keep the
// order of the array.
void Mesh_CombineMeshes(ScriptingObjectPtr self, ScriptingArrayPtr instances, int mergeSubMeshes, int useMatrices)
{
    Mesh& target = Self<Mesh>(self);
    CombineInstances records(kMemTempAlloc);
    const int64_t count = Scripting::GetArrayLengthSafe(instances);
    records.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
    {
        ScriptingCombineInstance element;
        // Copies raw bytes, so ScriptingCombineInstance must match the managed struct in field
        // order, types and padding. Its size also tells where each element starts, so a mismatch
        // would misread every element after the first as well.
        std::memcpy(&element, Scripting::GetArrayElementPtr(instances, size_t(i), sizeof(element)), sizeof(element));
        CombineInstance record;
        // An unset mesh arrives as ID 0 and becomes a record with a null mesh, which CombineMeshes
        // receives like the others.
        record.mesh = Dereferenced<Mesh>(element.meshInstanceID);
        record.subMeshIndex = element.subMeshIndex;
        record.transform = MatrixFrom(element.transform);
        records.push_back(record);
    }
    CombineMeshes(records, target, mergeSubMeshes != 0, useMatrices != 0);
}

// The managed struct stores its mesh as an instance ID, and this turns that ID back into an object
// for scripts.
ScriptingObjectPtr CombineInstance_InternalGetMesh(int instanceID)
{
    return WrapperFor(Dereferenced<Mesh>(instanceID));
}

ScriptingObjectPtr StaticBatchingUtility_InternalCombineVertices(ScriptingArrayPtr entries, ScriptingStringPtr name)
{
    CombineInstances records(kMemTempAlloc);
    const int64_t count = Scripting::GetArrayLengthSafe(entries);
    records.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
    {
        ScriptingStaticBatchMeshEntry entry;
        std::memcpy(&entry, Scripting::GetArrayElementPtr(entries, size_t(i), sizeof(entry)), sizeof(entry));
        CombineInstance record;
        record.mesh = Dereferenced<Mesh>(entry.meshInstanceID);
        // Optional: an ID of 0 leaves the record without additional streams.
        record.additionalVertexStreams = Dereferenced<Mesh>(entry.vertexStreamsInstanceID);
        record.transform = MatrixFrom(entry.transform);
        // Each copy moves four floats from a plain array into a Vector4f, so the entry's arrays
        // must hold at least four.
        std::memcpy(&record.lightmapScaleOffset, entry.lightmapScaleOffset, sizeof(Vector4f));
        std::memcpy(&record.realtimeLightmapScaleOffset, entry.realtimeLightmapScaleOffset, sizeof(Vector4f));
        records.push_back(record);
    }
    // Owns the characters that c_str() points at, so it has to live until the combine call
    // returns.
    const QueltStr text = Utf8(name);
    return WrapperFor(StaticBatchingCombineVertices(records, text.c_str()));
}

void StaticBatchingUtility_InternalCombineIndices(ScriptingArrayPtr entries, ScriptingObjectPtr combinedMesh)
{
    // Not the receiver of a method but an ordinary argument, resolved like one because the indices
    // are written to a mesh that must already exist.
    Mesh& target = Self<Mesh>(combinedMesh);
    CombineInstances records(kMemTempAlloc);
    const int64_t count = Scripting::GetArrayLengthSafe(entries);
    records.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
    {
        ScriptingStaticBatchSubMeshEntry entry;
        std::memcpy(&entry, Scripting::GetArrayElementPtr(entries, size_t(i), sizeof(entry)), sizeof(entry));
        CombineInstance record;
        record.mesh = Dereferenced<Mesh>(entry.meshInstanceID);
        // Entries here describe sub-meshes, so one mesh may occur several times with different
        // sub-mesh indices, each with its own vertex offset.
        record.vertexOffset = entry.vertexOffset;
        record.subMeshIndex = entry.subMeshIndex;
        record.transform = MatrixFrom(entry.transform);
        records.push_back(record);
    }
    StaticBatchingCombineIndices(records, target);
}
} // namespace MeshCombineICalls
