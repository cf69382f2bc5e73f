#pragma once
// The internal calls of "QueltEngine.Renderer", "QueltEngine.MeshRenderer"
// and "QueltEngine.MeshFilter": materials and their instancing, renderer
// settings read and written in place, sorting, property blocks, bounds and
// the mesh of a filter, each on the component behind the wrapper. Main
// thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstddef>

class Transform;

// Stores the wrapper of each referenced object (null for instance ID 0;
// one not in memory is loaded) at firstIndex onwards, then null up to the
// array's end; never past it. Returns the number of references.
template <class References>
int FillScriptingArrayFromPPtrs(ScriptingArrayPtr array, const References& references, int firstIndex)
{
    const size_t length = size_t(Scripting::GetArrayLengthSafe(array));
    size_t index = firstIndex > 0 ? size_t(firstIndex) : 0;
    for (const auto& reference : references)
    {
        if (index >= length)
            break;
        Object* object = reference.GetInstanceID() != 0 ? static_cast<Object*>(reference) : nullptr;
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetObjectArrayElementPtr(array, index++),
                                             object ? Scripting::ScriptingWrapperFor(object) : nullptr);
    }
    for (; index < length; ++index)
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetObjectArrayElementPtr(array, index), nullptr);
    return int(references.size());
}

namespace RendererICalls
{
ScriptingObjectPtr get_material(ScriptingObjectPtr self);
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self);
ScriptingArrayPtr get_materials(ScriptingObjectPtr self);
void set_materials(ScriptingObjectPtr self, ScriptingArrayPtr materials);
ScriptingArrayPtr get_sharedMaterials(ScriptingObjectPtr self);
void SetSubsetIndex(ScriptingObjectPtr self, int index, int subset);

bool get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, bool enabled);
bool get_isVisible(ScriptingObjectPtr self);
int get_shadowCastingMode(ScriptingObjectPtr self);
void set_shadowCastingMode(ScriptingObjectPtr self, int mode);
bool get_castShadows(ScriptingObjectPtr self);
void set_castShadows(ScriptingObjectPtr self, bool cast);
bool get_receiveShadows(ScriptingObjectPtr self);
void set_receiveShadows(ScriptingObjectPtr self, bool receive);
bool get_useLightProbes(ScriptingObjectPtr self);
void set_useLightProbes(ScriptingObjectPtr self, bool use);
int get_reflectionProbeUsage(ScriptingObjectPtr self);
void set_reflectionProbeUsage(ScriptingObjectPtr self, int usage);
ScriptingObjectPtr get_probeAnchor(ScriptingObjectPtr self);
void set_probeAnchor(ScriptingObjectPtr self, ScriptingObjectPtr anchor);
ScriptingObjectPtr get_staticBatchRootTransform(ScriptingObjectPtr self);
void set_staticBatchRootTransform(ScriptingObjectPtr self, ScriptingObjectPtr root);
int get_staticBatchIndex(ScriptingObjectPtr self);
bool get_isPartOfStaticBatch(ScriptingObjectPtr self);
int get_lightmapIndex(ScriptingObjectPtr self);
void set_lightmapIndex(ScriptingObjectPtr self, int index);
int get_realtimeLightmapIndex(ScriptingObjectPtr self);
void set_realtimeLightmapIndex(ScriptingObjectPtr self, int index);
void INTERNAL_get_lightmapScaleOffset(ScriptingObjectPtr self, Vector4f* out);
void INTERNAL_set_lightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value);
void INTERNAL_get_realtimeLightmapScaleOffset(ScriptingObjectPtr self, Vector4f* out);
void INTERNAL_set_realtimeLightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value);
void INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out);
ScriptingStringPtr get_sortingLayerName(ScriptingObjectPtr self);
void set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr name);
int get_sortingLayerID(ScriptingObjectPtr self);
void set_sortingLayerID(ScriptingObjectPtr self, int id);
int get_sortingOrder(ScriptingObjectPtr self);
void set_sortingOrder(ScriptingObjectPtr self, int order);
void SetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr block);
void GetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr destination);
void GetClosestReflectionProbesInternal(ScriptingObjectPtr self, ScriptingObjectPtr result);

ScriptingObjectPtr MeshRenderer_get_additionalVertexStreams(ScriptingObjectPtr self);
void MeshRenderer_set_additionalVertexStreams(ScriptingObjectPtr self, ScriptingObjectPtr mesh);

ScriptingObjectPtr MeshFilter_get_mesh(ScriptingObjectPtr self);
void MeshFilter_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
ScriptingObjectPtr MeshFilter_get_sharedMesh(ScriptingObjectPtr self);
void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
} // namespace RendererICalls

// Fills a managed List<ReflectionProbeBlendInfo> with the probes that light
// the box under the usage (anchor may be null); the list's count and
// version follow. Raises for a null or foreign list.
void FillClosestReflectionProbes(ScriptingObjectPtr result, const AABB& bounds, Transform* anchor, int usage);
