/*
 * Serves the managed calls on renderers, mesh renderers and mesh filters, mostly by resolving self
 * and forwarding to the native object. References go in as instance IDs or live pointers and come
 * out as wrappers, with null for an empty one. Reads of material and mesh ask for an instantiated
 * object, whereas the shared variants return what is referenced, so the two families must not be
 * swapped. Property blocks are exchanged through the native sheet that the managed block points
 * to. The reflection probe query collects native records and then writes them directly into the
 * fields of a managed list.
 */
#include "Runtime/ScriptBindings/RendererBindings.h"

#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <vector>

using Quelt::Material;
using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::WrapperFor;
using ScriptBindings::WriteOut;

namespace
{
// Tells NewMaterialArray which managed class its elements have.
const int kMaterialClassID = 21;

// Null gives 0, the ID of an empty reference. Unlike LiveInstanceIDOf, this does not look up the
// object, so it does not test whether it still exists.
int InstanceIDOf(ScriptingObjectPtr wrapper)
{
    return wrapper ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
}

// The instance ID of the wrapper's live object: 0 for null or destroyed.
int LiveInstanceIDOf(ScriptingObjectPtr wrapper)
{
    Object* object = ObjectArgument<Object>(wrapper);
    return object ? object->GetInstanceID() : 0;
}

// A property block's first field: its shared sheet, or null.
ShaderPropertySheet* SheetOf(ScriptingObjectPtr block)
{
    if (block == nullptr)
        return nullptr;
    // A Mono object starts with a header of two pointers, so on a 64-bit platform the first field
    // lies 16 bytes in. The field must stay first in the managed class, or this reads something
    // else.
    return *reinterpret_cast<ShaderPropertySheet**>(reinterpret_cast<char*>(block) + 2 * sizeof(void*));
}

// Elements are references, hence the pointer size. The caller fills the slots.
ScriptingArrayPtr NewMaterialArray(size_t length)
{
    return Scripting::NewManagedArray(Scripting::ClassForClassID(kMaterialClassID), sizeof(void*), length);
}

// An ID of 0 means an empty reference and returns null without a dereference. Any other ID is
// turned into an object pointer first and then into its wrapper.
template <class T> ScriptingObjectPtr DereferencedWrapper(PPtr<T> reference)
{
    return reference.GetInstanceID() != 0 ? WrapperFor(static_cast<T*>(reference)) : nullptr;
}

// A managed ReflectionProbeBlendInfo: the probe's wrapper, then the weight.
struct ScriptingReflectionProbeBlendInfo
{
    // Order and types must match the managed struct, since elements of a managed array are written
    // through this layout. On 64 bits the pointer takes 8 bytes, the float 4 and the padding 4,
    // which makes the 16 asserted below.
    ScriptingObjectPtr probe;
    float weight;
};
static_assert(sizeof(ScriptingReflectionProbeBlendInfo) == 16, "the managed blend record is 16 bytes");

void ReflectionProbeBlendInfoToScripting(const ReflectionProbeBlendInfo& info, void* element)
{
    auto* out = static_cast<ScriptingReflectionProbeBlendInfo*>(element);
    // A reference written into managed memory from native code must go through the write barrier,
    // or a generational collector can miss it. The weight is a plain number and needs no barrier.
    gMono.mono_gc_wbarrier_generic_store(&out->probe,
                                         info.probe ? Scripting::ScriptingWrapperFor(info.probe) : nullptr);
    out->weight = info.weight;
}
} // namespace

namespace RendererICalls
{
// ---- Materials ----

ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    // Asks for an instantiated material in slot 0 and assigns it to the renderer, so this read can
    // change the renderer. Use get_sharedMaterial to look without that effect.
    return WrapperFor(Self<Renderer>(self).GetAndAssignInstantiatedMaterial(0, false));
}
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Renderer& renderer = Self<Renderer>(self);
    // Makes sure that slot 0 exists without dropping others: a count of 0 becomes 1, and a count
    // of 3 stays 3, with slots 1 and 2 untouched.
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
    renderer.SetMaterial(PPtr<Material>(InstanceIDOf(material)), 0);
}
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = Self<Renderer>(self);
    // With no slots there is no slot 0 to read, so the answer is null.
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    return DereferencedWrapper(renderer.GetMaterialPPtr(0));
}
ScriptingArrayPtr get_materials(ScriptingObjectPtr self)
{
    Renderer& renderer = Self<Renderer>(self);
    const int count = renderer.GetMaterialCount();
    ScriptingArrayPtr array = NewMaterialArray(size_t(count));
    // Each slot is instantiated as in get_material, and its wrapper is stored through the write
    // barrier because the array is managed memory.
    for (int i = 0; i < count; ++i)
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetObjectArrayElementPtr(array, size_t(i)),
                                             WrapperFor(renderer.GetAndAssignInstantiatedMaterial(i, false)));
    return array;
}
void set_materials(ScriptingObjectPtr self, ScriptingArrayPtr materials)
{
    // Tested before the renderer is touched, so a null array changes nothing.
    if (materials == nullptr)
        Scripting::RaiseNullException("material array is null");
    Renderer& renderer = Self<Renderer>(self);
    const int count = int(Scripting::GetArrayLength(materials));
    // The count becomes exactly the array length. Two materials given to a renderer with five
    // slots leave two, and an empty array leaves none.
    renderer.SetMaterialCount(count);
    // A null or destroyed element yields ID 0, so its slot is kept and holds an empty reference;
    // later elements do not move up.
    for (int i = 0; i < count; ++i)
        renderer.SetMaterial(PPtr<Material>(LiveInstanceIDOf(Scripting::GetArrayElementObject(materials, size_t(i)))),
                             i);
}
ScriptingArrayPtr get_sharedMaterials(ScriptingObjectPtr self)
{
    Renderer& renderer = Self<Renderer>(self);
    // Reads the stored references as they are, without the instantiation that get_materials
    // performs.
    const auto& references = renderer.GetMaterialArray();
    ScriptingArrayPtr array = NewMaterialArray(references.size());
    FillScriptingArrayFromPPtrs(array, references, 0);
    return array;
}
void SetSubsetIndex(ScriptingObjectPtr self, int index, int subset)
{
    Renderer& renderer = Self<Renderer>(self);
    // Grows the material list so that the index is valid and does not shrink it: index 2 on a
    // renderer with one slot gives three slots, while one with four keeps four.
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), index + 1));
    renderer.SetSubsetIndex(index, subset);
}

// ---- State and settings ----

bool get_enabled(ScriptingObjectPtr self)
{
    return Self<Renderer>(self).GetEnabled();
}
void set_enabled(ScriptingObjectPtr self, bool enabled)
{
    Self<Renderer>(self).SetEnabled(enabled);
}
bool get_isVisible(ScriptingObjectPtr self)
{
    return Self<Renderer>(self).IsVisibleInScene();
}
int get_shadowCastingMode(ScriptingObjectPtr self)
{
    return Self<Renderer>(self).GetShadowCastingMode();
}
void set_shadowCastingMode(ScriptingObjectPtr self, int mode)
{
    Self<Renderer>(self).SetShadowCastingMode(mode);
}
bool get_castShadows(ScriptingObjectPtr self)
{
    // Any mode other than 0 counts as casting, so the flag tells less than the mode does.
    return Self<Renderer>(self).GetShadowCastingMode() != 0;
}
void set_castShadows(ScriptingObjectPtr self, bool cast)
{
    // True writes mode 1 whatever mode was set before, so writing back the value of
    // get_castShadows can replace another nonzero mode.
    Self<Renderer>(self).SetShadowCastingMode(cast ? 1 : 0);
}
bool get_receiveShadows(ScriptingObjectPtr self)
{
    return Self<Renderer>(self).GetReceiveShadows();
}
void set_receiveShadows(ScriptingObjectPtr self, bool receive)
{
    Self<Renderer>(self).SetReceiveShadows(receive);
}
bool get_useLightProbes(ScriptingObjectPtr self)
{
    // Compares with exactly 1, so any other usage value reads as false.
    return Self<Renderer>(self).GetLightProbeUsage() == 1;
}
void set_useLightProbes(ScriptingObjectPtr self, bool use)
{
    Self<Renderer>(self).SetUseLightProbes(use);
}
int get_reflectionProbeUsage(ScriptingObjectPtr self)
{
    return Self<Renderer>(self).GetReflectionProbeUsage();
}
void set_reflectionProbeUsage(ScriptingObjectPtr self, int usage)
{
    Self<Renderer>(self).SetReflectionProbeUsage(usage);
}
ScriptingObjectPtr get_probeAnchor(ScriptingObjectPtr self)
{
    return DereferencedWrapper(Self<Renderer>(self).GetProbeAnchor());
}
void set_probeAnchor(ScriptingObjectPtr self, ScriptingObjectPtr anchor)
{
    // The anchor is stored as a reference by ID; passing null gives ID 0 and clears it.
    Self<Renderer>(self).SetProbeAnchor(PPtr<Transform>(InstanceIDOf(anchor)));
}
ScriptingObjectPtr get_staticBatchRootTransform(ScriptingObjectPtr self)
{
    return DereferencedWrapper(Self<Renderer>(self).GetStaticBatchRoot());
}
void set_staticBatchRootTransform(ScriptingObjectPtr self, ScriptingObjectPtr root)
{
    Self<Renderer>(self).SetStaticBatchRoot(PPtr<Transform>(InstanceIDOf(root)));
}
int get_staticBatchIndex(ScriptingObjectPtr self)
{
    return Self<Renderer>(self).GetStaticBatchIndex();
}
bool get_isPartOfStaticBatch(ScriptingObjectPtr self)
{
    // Index 0 stands for a renderer outside a static batch.
    return Self<Renderer>(self).GetStaticBatchIndex() != 0;
}
int get_lightmapIndex(ScriptingObjectPtr self)
{
    // Static and realtime lightmaps go through the same native accessors, here and in the scale
    // and offset calls below; the last argument selects which of the two is meant.
    return Self<Renderer>(self).GetLightmapIndexInt(kStaticLightmap);
}
void set_lightmapIndex(ScriptingObjectPtr self, int index)
{
    Self<Renderer>(self).SetLightmapIndexInt(index, kStaticLightmap);
}
int get_realtimeLightmapIndex(ScriptingObjectPtr self)
{
    return Self<Renderer>(self).GetLightmapIndexInt(kDynamicLightmap);
}
void set_realtimeLightmapIndex(ScriptingObjectPtr self, int index)
{
    Self<Renderer>(self).SetLightmapIndexInt(index, kDynamicLightmap);
}
void INTERNAL_get_lightmapScaleOffset(ScriptingObjectPtr self, Vector4f* out)
{
    WriteOut(out, Self<Renderer>(self).GetLightmapST(kStaticLightmap));
}
void INTERNAL_set_lightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    Self<Renderer>(self).SetLightmapST(*value, kStaticLightmap);
}
void INTERNAL_get_realtimeLightmapScaleOffset(ScriptingObjectPtr self, Vector4f* out)
{
    WriteOut(out, Self<Renderer>(self).GetLightmapST(kDynamicLightmap));
}
void INTERNAL_set_realtimeLightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    Self<Renderer>(self).SetLightmapST(*value, kDynamicLightmap);
}
void INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    Transform* transform = Self<Renderer>(self).GetRenderingTransform();
    // A renderer without a rendering transform reports identity, so the matrix is defined in
    // either case.
    WriteOut(out, transform ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity);
}
void INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    Transform* transform = Self<Renderer>(self).GetRenderingTransform();
    WriteOut(out, transform ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity);
}
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out)
{
    Renderer& renderer = Self<Renderer>(self);
    // The box starts as zero, which is what a renderer without a game object reports.
    AABB box(Vector3f::zero, Vector3f::zero);
    if (Quelt::GameObject* gameObject = renderer.GetGameObjectPtr())
        GetRendererWorldBounds(box, *gameObject);
    WriteOut(out, box);
}
ScriptingStringPtr get_sortingLayerName(ScriptingObjectPtr self)
{
    return ScriptBindings::NewString(Self<Renderer>(self).GetSortingLayerName().c_str());
}
void set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Self is resolved before the name is converted, so a failed self check happens while no
    // temporary string exists.
    Renderer& renderer = Self<Renderer>(self);
    renderer.SetSortingLayerName(ScriptBindings::Utf8(name));
}
int get_sortingLayerID(ScriptingObjectPtr self)
{
    return Self<Renderer>(self).GetSortingLayerID();
}
void set_sortingLayerID(ScriptingObjectPtr self, int id)
{
    Self<Renderer>(self).SetSortingLayerID(id);
}
int get_sortingOrder(ScriptingObjectPtr self)
{
    return Self<Renderer>(self).GetSortingOrder();
}
// For example, 40000 is passed on as -25536, and 65536 as 0.
void set_sortingOrder(ScriptingObjectPtr self, int order)
{
    // The stored order is 16 bits: larger values wrap.
    Self<Renderer>(self).SetSortingOrder(int16_t(order));
}

// Gives the renderer the properties of a block. A null block, or one whose sheet is null, clears
// the renderer's own properties instead.
void SetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr block)
{
    if (ShaderPropertySheet* sheet = SheetOf(block))
    {
        // The hash is brought up to date before the renderer takes the properties, so that it does
        // not work with one from before the latest changes to the block.
        sheet->ComputeHash();
        Self<Renderer>(self).CopyCustomPropertiesFrom(*sheet);
        return;
    }
    Self<Renderer>(self).ClearCustomProperties();
}
void GetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr destination)
{
    // A null destination and a destination without a sheet end in the same exception, because
    // SheetOf returns null for both.
    ShaderPropertySheet* sheet = SheetOf(destination);
    if (sheet == nullptr)
        Scripting::RaiseNullException("dest property block is null");
    const Renderer& renderer = Self<Renderer>(self);
    // A renderer without properties of its own clears the destination, so values from an earlier
    // use of the block do not remain and pass for this renderer's.
    if (const ShaderPropertySheet* own = renderer.GetCustomProperties())
        sheet->CopyFrom(*own);
    else
        sheet->Clear(true);
}

// Gathers the world bounds, anchor and usage of this renderer and leaves the search and the list
// to FillClosestReflectionProbes. Without a game object the search runs with a zero box.
void GetClosestReflectionProbesInternal(ScriptingObjectPtr self, ScriptingObjectPtr result)
{
    Renderer& renderer = Self<Renderer>(self);
    AABB bounds(Vector3f::zero, Vector3f::zero);
    if (Quelt::GameObject* gameObject = renderer.GetGameObjectPtr())
        GetRendererWorldBounds(bounds, *gameObject);
    FillClosestReflectionProbes(result, bounds, renderer.GetProbeAnchor(), renderer.GetReflectionProbeUsage());
}
} // namespace RendererICalls

// Takes bounds, anchor and usage instead of a renderer, so it is not tied to one. It replaces the
// contents of the managed list by writing its internal fields, without calling managed code such
// as Add.
void FillClosestReflectionProbes(ScriptingObjectPtr result, const AABB& bounds, Transform* anchor, int usage)
{
    if (result == nullptr)
        Scripting::RaiseArgumentNullException("result");
    ScriptingClassPtr listClass = Scripting::GetObjectClass(result);
    // These are the private fields of the managed List class. All three are needed below, so a
    // result that lacks one is refused before anything in it has changed.
    MonoClassField* itemsField = Scripting::FindFieldByName(listClass, "_items");
    MonoClassField* sizeField = Scripting::FindFieldByName(listClass, "_size");
    MonoClassField* versionField = Scripting::FindFieldByName(listClass, "_version");
    if (!itemsField || !sizeField || !versionField)
        Scripting::RaiseArgumentException("The result list must be a List<ReflectionProbeBlendInfo>.");
    // Nothing below raises: the temporary list is freed on the way out.
    std::vector<ReflectionProbeBlendInfo> records;
    // Without a manager the records stay empty, and the list ends with size 0.
    if (const ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->GetClosestProbes(bounds, anchor, usage, records);
    ScriptingArrayPtr items = nullptr;
    gMono.mono_field_get_value(result, itemsField, &items);
    // The backing array is kept when it is long enough and otherwise replaced by one of exactly
    // the needed length. With an array of 4, three records reuse it and five records bring a new
    // array of 5. A missing array is replaced even for zero records.
    if (items == nullptr || size_t(Scripting::GetArrayLength(items)) < records.size())
    {
        items = Scripting::NewManagedArray(GetCoreScriptingClasses().ReflectionProbeBlendInfo,
                                           sizeof(ScriptingReflectionProbeBlendInfo), records.size());
        // For a reference field Mono takes the object itself here; the int fields below are passed
        // by address.
        gMono.mono_field_set_value(result, itemsField, items);
    }
    // Elements are written from index 0 on, over whatever the list held; _size, set last, decides
    // how many of them count.
    for (size_t i = 0; i < records.size(); ++i)
        ReflectionProbeBlendInfoToScripting(
            records[i], Scripting::GetArrayElementPtr(items, i, sizeof(ScriptingReflectionProbeBlendInfo)));
    // A managed list changes its version with each modification, and its enumerators compare it.
    // The increase makes a foreach that is still running over this list fail instead of mixing old
    // and new elements.
    int32_t version = 0;
    gMono.mono_field_get_value(result, versionField, &version);
    ++version;
    gMono.mono_field_set_value(result, versionField, &version);
    // The size is the number of records and not the array length, so a reused array of 4 with
    // three records gives a list of 3 with room for one more.
    int32_t size = int32_t(records.size());
    gMono.mono_field_set_value(result, sizeField, &size);
}

namespace RendererICalls
{
// ---- MeshRenderer ----

ScriptingObjectPtr MeshRenderer_get_additionalVertexStreams(ScriptingObjectPtr self)
{
    return WrapperFor(Self<MeshRenderer>(self).GetAdditionalVertexStreams());
}
void MeshRenderer_set_additionalVertexStreams(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // A null or destroyed mesh arrives as a null pointer, since ObjectArgument does not raise for
    // it.
    Self<MeshRenderer>(self).SetAdditionalVertexStreams(ObjectArgument<Mesh>(mesh));
}

// ---- MeshFilter ----

ScriptingObjectPtr MeshFilter_get_mesh(ScriptingObjectPtr self)
{
    // Asks for the instantiated mesh, as get_material does for materials;
    // MeshFilter_get_sharedMesh returns the referenced one.
    return WrapperFor(Self<MeshFilter>(self).GetInstantiatedMesh());
}
void MeshFilter_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // Passes a pointer to a live mesh, or null, whereas the shared setter below passes a reference
    // by ID.
    Self<MeshFilter>(self).SetInstantiatedMesh(ObjectArgument<Mesh>(mesh));
}
ScriptingObjectPtr MeshFilter_get_sharedMesh(ScriptingObjectPtr self)
{
    // An empty reference gives null without a lookup.
    return DereferencedWrapper(Self<MeshFilter>(self).GetSharedMesh());
}
void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // A null wrapper becomes ID 0, which leaves the filter with an empty mesh reference.
    Self<MeshFilter>(self).SetSharedMesh(PPtr<Mesh>(InstanceIDOf(mesh)));
}
} // namespace RendererICalls
