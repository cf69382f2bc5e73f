// The native side of the managed Canvas, CanvasGroup, CanvasRenderer and
// RectTransformUtility: thin adapters over the components, and the three
// vertex stream functions, which work on managed lists in place.
#include "Runtime/UI/UIBindings.h"

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Behaviours/TagManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/TextLayoutBuilder.h"
#include "Runtime/Text/TextRenderingScriptingClasses.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <cstring>
#include <vector>

namespace
{
// Turns the managed self into a native reference. The raising lookup means the bindings need no
// null test of their own before calling through the result. The two helpers below do the same for
// their types.
Canvas& CanvasOf(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<Canvas>(self);
}
CanvasGroup& GroupOf(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<CanvasGroup>(self);
}
CanvasRenderer& RendererOf(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<CanvasRenderer>(self);
}

// May be null when the context holds no tag manager, so the callers test the pointer before they
// use it.
const TagManager* Tags()
{
    return static_cast<const TagManager*>(GetManagerPtrFromContext(ManagerContext::kTagManager));
}

// ---- Canvas ----

ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial()
{
    // Also serves as the function behind GetDefaultCanvasTextMaterial, which has a row of its own
    // in kCanvasCalls, so a change here changes both managed calls.
    return Scripting::ScriptingWrapperFor(GetDefaultCanvasMaterial());
}
int Canvas_get_renderMode(ScriptingObjectPtr self)
{
    // The getter asks for the effective mode while the setter below stores a mode on this canvas,
    // so a value just set need not be the value read back. Several pairs below follow the same
    // pattern.
    return CanvasOf(self).GetEffectiveRenderMode();
}
void Canvas_set_renderMode(ScriptingObjectPtr self, int mode)
{
    CanvasOf(self).SetRenderMode(mode);
}
bool Canvas_get_isRootCanvas(ScriptingObjectPtr self)
{
    return CanvasOf(self).IsRootCanvas();
}
ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self)
{
    // Reads the camera through the root lookup, while the setter below writes to the canvas it was
    // given.
    return Scripting::ScriptingWrapperFor(CanvasOf(self).GetRootCameraObject());
}
void Canvas_set_worldCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    Canvas& canvas = CanvasOf(self);
    // The non-raising lookup is used because no camera is a legal value: a null result is passed
    // on as instance ID 0. The canvas was resolved first, so a bad self raises before the camera
    // is looked at.
    Camera* native = ObjectFromWrapper<Camera>(camera);
    canvas.SetWorldCamera(native != nullptr ? native->GetInstanceID() : 0);
}
void Canvas_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* out)
{
    *out = CanvasOf(self).GetPixelRect();
}
float Canvas_get_scaleFactor(ScriptingObjectPtr self)
{
    // Asks for the root's factor, whereas the setter writes to this canvas. The same holds for
    // referencePixelsPerUnit below.
    return CanvasOf(self).GetRootScaleFactor();
}
void Canvas_set_scaleFactor(ScriptingObjectPtr self, float value)
{
    CanvasOf(self).SetScaleFactor(value);
}
float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self)
{
    return CanvasOf(self).GetRootReferencePixelsPerUnit();
}
void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value)
{
    CanvasOf(self).SetReferencePixelsPerUnit(value);
}
bool Canvas_get_overridePixelPerfect(ScriptingObjectPtr self)
{
    return CanvasOf(self).GetOverridePixelPerfect();
}
void Canvas_set_overridePixelPerfect(ScriptingObjectPtr self, bool value)
{
    CanvasOf(self).SetOverridePixelPerfect(value);
}
bool Canvas_get_pixelPerfect(ScriptingObjectPtr self)
{
    // Returns the effective setting, which is a different query from the override flag above. The
    // setter stores only the canvas's own value.
    return CanvasOf(self).GetEffectivePixelPerfect();
}
void Canvas_set_pixelPerfect(ScriptingObjectPtr self, bool value)
{
    CanvasOf(self).SetPixelPerfect(value);
}
float Canvas_get_planeDistance(ScriptingObjectPtr self)
{
    return CanvasOf(self).GetPlaneDistance();
}
void Canvas_set_planeDistance(ScriptingObjectPtr self, float value)
{
    CanvasOf(self).SetPlaneDistance(value);
}
int Canvas_get_renderOrder(ScriptingObjectPtr self)
{
    // Resolved before the manager is fetched, so a bad self raises even when there is no canvas
    // manager. Without a manager the order reads as 0.
    Canvas& canvas = CanvasOf(self);
    CanvasManager* manager = GetCanvasManagerPtr();
    return manager != nullptr ? manager->GetRenderOrder(canvas) : 0;
}
bool Canvas_get_overrideSorting(ScriptingObjectPtr self)
{
    return CanvasOf(self).GetOverrideSorting();
}
void Canvas_set_overrideSorting(ScriptingObjectPtr self, bool value)
{
    CanvasOf(self).SetOverrideSorting(value);
}
int Canvas_get_sortingOrder(ScriptingObjectPtr self)
{
    Canvas& canvas = CanvasOf(self);
    // The order comes from the canvas that FindSortingRootCanvas picks, not necessarily from this
    // one. The cast keeps the result within -32768 to 32767: 40000 would come out as -25536.
    return int16_t(canvas.FindSortingRootCanvas()->GetSortingOrder());
}
void Canvas_set_sortingOrder(ScriptingObjectPtr self, int order)
{
    CanvasOf(self).SetSortingOrder(order);
}
int Canvas_get_targetDisplay(ScriptingObjectPtr self)
{
    return CanvasOf(self).GetEffectiveTargetDisplay();
}
void Canvas_set_targetDisplay(ScriptingObjectPtr self, int display)
{
    CanvasOf(self).SetTargetDisplay(display);
}
int Canvas_get_sortingLayerID(ScriptingObjectPtr self)
{
    return CanvasOf(self).GetEffectiveSortingLayerID();
}
void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int id)
{
    CanvasOf(self).SetSortingLayerID(id);
}
int Canvas_get_cachedSortingLayerValue(ScriptingObjectPtr self)
{
    // Narrowed to 16 bits in the same way as sortingOrder, with the sign kept when the value
    // widens back to int.
    return int16_t(CanvasOf(self).GetCachedSortingLayerValue());
}
ScriptingStringPtr Canvas_get_sortingLayerName(ScriptingObjectPtr self)
{
    Canvas& canvas = CanvasOf(self);
    const TagManager* tags = Tags();
    // Looks up the name of the stored layer ID, while get_sortingLayerID reports the effective
    // one, so the name and the ID a script reads can belong to different layers. The ID is signed
    // on the canvas and unsigned in the tag manager; the cast keeps the bits, so -1 is looked up
    // as 4294967295. Without a tag manager the name is empty.
    const QueltStr name = tags != nullptr
                              ? tags->GetSortingLayerNameFromUniqueID(uint32_t(canvas.GetStoredSortingLayerID()))
                              : QueltStr();
    return Scripting::NewManagedString(name.c_str());
}
void Canvas_set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Canvas& canvas = CanvasOf(self);
    const QueltStr utf8 = ICallString(name).AsUTF8();
    const TagManager* tags = Tags();
    // An empty name, or no tag manager, selects layer ID 0 without a lookup. Otherwise the
    // unsigned ID found is cast back to int, the reverse of the cast in the getter, so an ID
    // survives the round trip.
    canvas.SetSortingLayerID(tags != nullptr && !utf8.empty() ? int(tags->GetSortingLayerUniqueIDFromName(utf8)) : 0);
}

// ---- CanvasGroup ----

float CanvasGroup_get_alpha(ScriptingObjectPtr self)
{
    return GroupOf(self).GetAlpha();
}
void CanvasGroup_set_alpha(ScriptingObjectPtr self, float value)
{
    GroupOf(self).SetAlpha(value);
}
// Defines a getter and setter pair for one boolean. Two spellings are needed because the managed
// property starts in lower case and the native accessor in upper case: interactable and
// Interactable give CanvasGroup_get_interactable, which calls GetInteractable.
#define CANVAS_GROUP_FLAG(name, Name)                                                                                  \
    bool CanvasGroup_get_##name(ScriptingObjectPtr self)                                                               \
    {                                                                                                                  \
        return GroupOf(self).Get##Name();                                                                              \
    }                                                                                                                  \
    void CanvasGroup_set_##name(ScriptingObjectPtr self, bool value)                                                   \
    {                                                                                                                  \
        GroupOf(self).Set##Name(value);                                                                                \
    }
// These expansions are the sole definitions of the six flag functions named in kCanvasGroupCalls.
// A text search for the full function names will not find them.
CANVAS_GROUP_FLAG(interactable, Interactable)
CANVAS_GROUP_FLAG(blocksRaycasts, BlocksRaycasts)
CANVAS_GROUP_FLAG(ignoreParentGroups, IgnoreParentGroups)
#undef CANVAS_GROUP_FLAG

// ---- CanvasRenderer ----

void CanvasRenderer_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    RendererOf(self).SetColor(*color);
}
void CanvasRenderer_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, ColorRGBAf* out)
{
    *out = RendererOf(self).GetColor();
}
float CanvasRenderer_GetAlpha(ScriptingObjectPtr self)
{
    return RendererOf(self).GetColor().a;
}
void CanvasRenderer_SetAlpha(ScriptingObjectPtr self, float alpha)
{
    // The renderer is changed through its whole colour, so the current one is read, its alpha
    // replaced and the result written back. Red, green and blue stay as they were, and the value
    // is passed on without clamping here.
    CanvasRenderer& renderer = RendererOf(self);
    ColorRGBAf color = renderer.GetColor();
    color.a = alpha;
    renderer.SetColor(color);
}
void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(ScriptingObjectPtr self, const Rectf* rect)
{
    RendererOf(self).EnableRectClipping(*rect);
}
void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self)
{
    RendererOf(self).DisableRectClipping();
}
bool CanvasRenderer_get_hasRectClipping(ScriptingObjectPtr self)
{
    return RendererOf(self).GetClipEnabled();
}
bool CanvasRenderer_get_hasPopInstruction(ScriptingObjectPtr self)
{
    return RendererOf(self).GetHasPopInstruction();
}
void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, bool value)
{
    RendererOf(self).SetHasPopInstruction(value);
}
int CanvasRenderer_get_materialCount(ScriptingObjectPtr self)
{
    return RendererOf(self).GetMaterialCount();
}
void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int count)
{
    // Self is resolved before the count is checked, so a bad renderer is reported ahead of a bad
    // count.
    CanvasRenderer& renderer = RendererOf(self);
    // Zero is accepted. The call after the check relies on the raise not returning, or a negative
    // count would reach the renderer.
    if (count < 0)
        Scripting::RaiseArgumentOutOfRangeException("The material count can not be negative");
    renderer.SetMaterialCount(count);
}
void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int index)
{
    CanvasRenderer& renderer = RendererOf(self);
    // The material goes through the non-raising lookup, so a null pointer can reach the renderer
    // here, unlike self. The index is handed on as given, with no range check at this level.
    renderer.SetMaterial(ObjectFromWrapper<Quelt::Material>(material), index);
}
ScriptingObjectPtr CanvasRenderer_GetMaterial(ScriptingObjectPtr self, int index)
{
    return Scripting::ScriptingWrapperFor(RendererOf(self).GetMaterial(index));
}
int CanvasRenderer_get_popMaterialCount(ScriptingObjectPtr self)
{
    return RendererOf(self).GetPopMaterialCount();
}
void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int count)
{
    CanvasRenderer& renderer = RendererOf(self);
    // Applies the same rule as materialCount to the separate count of pop materials.
    if (count < 0)
        Scripting::RaiseArgumentOutOfRangeException("The material count can not be negative");
    renderer.SetPopMaterialCount(count);
}
void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int index)
{
    CanvasRenderer& renderer = RendererOf(self);
    renderer.SetPopMaterial(ObjectFromWrapper<Quelt::Material>(material), index);
}
ScriptingObjectPtr CanvasRenderer_GetPopMaterial(ScriptingObjectPtr self, int index)
{
    return Scripting::ScriptingWrapperFor(RendererOf(self).GetPopMaterial(index));
}
void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    CanvasRenderer& renderer = RendererOf(self);
    // As with materials, the texture lookup does not raise, so clearing it with null is left to
    // the renderer. SetMesh below works the same way.
    renderer.SetTexture(ObjectFromWrapper<Texture>(texture));
}
void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    CanvasRenderer& renderer = RendererOf(self);
    renderer.SetMesh(ObjectFromWrapper<Mesh>(mesh));
}
void CanvasRenderer_Clear(ScriptingObjectPtr self)
{
    RendererOf(self).Clear();
}
bool CanvasRenderer_get_cull(ScriptingObjectPtr self)
{
    return RendererOf(self).GetCull();
}
void CanvasRenderer_set_cull(ScriptingObjectPtr self, bool value)
{
    RendererOf(self).SetCull(value);
}
int CanvasRenderer_get_relativeDepth(ScriptingObjectPtr self)
{
    return RendererOf(self).GetRelativeDepth();
}
int CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self)
{
    return RendererOf(self).GetAbsoluteDepth();
}
bool CanvasRenderer_get_hasMoved(ScriptingObjectPtr self)
{
    return RendererOf(self).GetHasMoved();
}
bool CanvasRenderer_get_isMask(ScriptingObjectPtr self)
{
    // The returned reference is dropped: the lookup remains for its raise on a bad self. The
    // property reads false for every renderer, and the setter ignores its value.
    RendererOf(self);
    return false;
}
void CanvasRenderer_set_isMask(ScriptingObjectPtr self, bool)
{
    RendererOf(self);
}

// A List<T> as its item array, size and version fields.
struct ManagedList
{
    // Start of the managed list object, from which the three field addresses are worked out. These
    // are raw pointers into an object that this struct does not own or keep alive, so it should
    // not outlive the call that made it.
    char* base = nullptr;
    // Points at the list's field, not at the array. After SetListItems has swapped the array,
    // reading through this pointer gives the new one, and no ManagedList has to be rebuilt.
    ScriptingArrayPtr* items = nullptr;
    int32_t* size = nullptr;
    int32_t* version = nullptr;
};

// Finds the fields by name and changes nothing. An object passes when its class has all three
// fields, so the element type is not checked here; the caller states it later as T.
ManagedList ListFields(ScriptingObjectPtr list)
{
    ManagedList out;
    if (list == nullptr)
        Scripting::RaiseArgumentNullException("list");
    // The class is taken from the object itself, since List<int> and List<Vector3> are different
    // closed classes.
    ScriptingClassPtr listClass = Scripting::GetObjectClass(list);
    MonoClassField* itemsField = Scripting::FindFieldByName(listClass, "_items");
    MonoClassField* sizeField = Scripting::FindFieldByName(listClass, "_size");
    MonoClassField* versionField = Scripting::FindFieldByName(listClass, "_version");
    if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr)
        Scripting::RaiseArgumentException("Expected a List");
    out.base = reinterpret_cast<char*>(list);
    // Offsets are counted from the start of the object, so adding them to base gives the address
    // of the field itself.
    out.items = reinterpret_cast<ScriptingArrayPtr*>(out.base + Scripting::GetFieldOffset(itemsField));
    out.size = reinterpret_cast<int32_t*>(out.base + Scripting::GetFieldOffset(sizeField));
    out.version = reinterpret_cast<int32_t*>(out.base + Scripting::GetFieldOffset(versionField));
    return out;
}

// A new item array for the list, stored through the collector's barrier: the
// list may be older than the array.
void SetListItems(const ManagedList& list, ScriptingArrayPtr items)
{
    Scripting::StoreObjectReference(list.items, reinterpret_cast<ScriptingObjectPtr>(items));
}

// The first count elements of the list, within its backing array.
template <class T> const T* ListData(const ManagedList& list, int32_t& count)
{
    // The stored size is trusted only within the array's length, so the returned pointer is good
    // for count elements. A size of 5 over an array of 3 yields 3. T must have the same layout as
    // the managed element, because its size sets the stride.
    count = *list.size;
    const int64_t length = Scripting::GetArrayLengthSafe(*list.items);
    if (count < 0 || count > length)
        count = int32_t(length < 0 ? 0 : length);
    // An empty list gives null together with a count of 0. Callers must let the count bound their
    // loops and not read through the pointer otherwise.
    if (count == 0)
        return nullptr;
    return static_cast<const T*>(Scripting::GetArrayElementPtr(*list.items, 0, sizeof(T)));
}

// Writing n values: a new array of exactly n when the old one is short.
template <class T> T* PrepareListForWrite(const ManagedList& list, ScriptingClassPtr elementClass, int32_t n)
{
    // An array that is already long enough is reused: with length 8 and n of 3 the array stays,
    // the size becomes 3, and elements 3 to 7 keep their old contents. A replaced array does not
    // carry old elements over, so the caller has to fill all n. The version is raised in either
    // case, which is how managed enumerators notice that the list changed.
    if (*list.items == nullptr || Scripting::GetArrayLength(*list.items) < n)
    {
        // The class matters only when an array must be made. This raise comes before the list is
        // touched, so its size and version still agree with its items.
        if (elementClass == nullptr)
            Scripting::RaiseArgumentException("The list's element class is not loaded");
        SetListItems(list, Scripting::NewManagedArray(elementClass, int(sizeof(T)), size_t(n)));
    }
    *list.version += 1;
    *list.size = n;
    // With n of 0 there may be no element to take the address of. The items field is still
    // non-null by then, because a missing array was replaced by an empty one.
    return n == 0 ? nullptr : static_cast<T*>(Scripting::GetArrayElementPtr(*list.items, 0, sizeof(T)));
}

// Splits one list of whole vertices into six parallel lists, one per attribute. Each output ends
// with the same size as the input, so index i names the same vertex in all of them.
void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
                                                 ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                                 ScriptingObjectPtr uv1S, ScriptingObjectPtr normals,
                                                 ScriptingObjectPtr tangents)
{
    // All seven lists are resolved before the first write, so a null or unsuitable argument raises
    // while every output is still unchanged.
    const ManagedList source = ListFields(verts);
    const ManagedList p = ListFields(positions), c = ListFields(colors), u0 = ListFields(uv0S), u1 = ListFields(uv1S),
                      n = ListFields(normals), t = ListFields(tangents);
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    int32_t count = 0;
    // Called for the count alone; the pointer is fetched again once the outputs are ready.
    ListData<UIVertex>(source, count);
    // From here on each call may replace its list's array and sets its size. Positions and normals
    // share the Vector3 class, and both UV sets share Vector2.
    Vector3f* outP = PrepareListForWrite<Vector3f>(p, classes.Vector3, count);
    Vector3f* outN = PrepareListForWrite<Vector3f>(n, classes.Vector3, count);
    ColorRGBA32* outC = PrepareListForWrite<ColorRGBA32>(c, classes.Color32, count);
    Vector2f* outU0 = PrepareListForWrite<Vector2f>(u0, classes.Vector2, count);
    Vector2f* outU1 = PrepareListForWrite<Vector2f>(u1, classes.Vector2, count);
    Vector4f* outT = PrepareListForWrite<Vector4f>(t, classes.Vector4, count);
    // Read after the writes: a list given twice must not see a freed array.
    const UIVertex* v = ListData<UIVertex>(source, count);
    // The output pointers are null only when they were prepared for 0 elements, and then the loop
    // body does not run.
    for (int32_t i = 0; i < count && v != nullptr; ++i)
    {
        outP[i] = v[i].position;
        outN[i] = v[i].normal;
        outC[i] = v[i].color;
        outU0[i] = v[i].uv0;
        outU1[i] = v[i].uv1;
        outT[i] = v[i].tangent;
    }
}

// Only the length of verts matters; the vertices are not read. Four vertices give the indices 0,
// 1, 2, 3, which name each split vertex once and in order, so CreateUIVertexStreamInternal can
// rebuild the same sequence from them.
void CanvasRenderer_SplitIndiciesStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr indices)
{
    const ManagedList source = ListFields(verts);
    const ManagedList out = ListFields(indices);
    int32_t count = 0;
    ListData<UIVertex>(source, count);
    // The element class comes from the Mono runtime itself, since int is a built-in type. For an
    // empty input the result is null and the loop below does nothing.
    int32_t* written = PrepareListForWrite<int32_t>(out, gMono.mono_get_int32_class(), count);
    for (int32_t i = 0; i < count; ++i)
        written[i] = i;
}

// Joins the attribute lists back into whole vertices, one for each index rather than one for each
// position. Four positions with the indices 0, 1, 2, 2, 3, 0 make six vertices, with 0 and 2 each
// written twice.
void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
                                                 ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                                 ScriptingObjectPtr uv1S, ScriptingObjectPtr normals,
                                                 ScriptingObjectPtr tangents, ScriptingObjectPtr indicies)
{
    const ManagedList out = ListFields(verts);
    const ManagedList p = ListFields(positions), c = ListFields(colors), u0 = ListFields(uv0S), u1 = ListFields(uv1S),
                      n = ListFields(normals), t = ListFields(tangents), ix = ListFields(indicies);
    // Each stream has its own count, because the lists may differ in length as long as no index
    // reaches past the shortest.
    int32_t pc = 0, cc = 0, u0c = 0, u1c = 0, nc = 0, tc = 0, ic = 0;
    const Vector3f* ps = ListData<Vector3f>(p, pc);
    const ColorRGBA32* cs = ListData<ColorRGBA32>(c, cc);
    const Vector2f* u0s = ListData<Vector2f>(u0, u0c);
    const Vector2f* u1s = ListData<Vector2f>(u1, u1c);
    const Vector3f* ns = ListData<Vector3f>(n, nc);
    const Vector4f* ts = ListData<Vector4f>(t, tc);
    const int32_t* is = ListData<int32_t>(ix, ic);
    // Every index names an element of every list, checked before anything
    // is made (a raise would leave it behind).
    for (int32_t i = 0; i < ic; ++i)
    {
        // With four positions but three colours, index 3 is refused although its position exists.
        // This also covers empty streams: their pointer is null, but their count of 0 rejects
        // every index before the pointer could be read.
        const int32_t e = is[i];
        if (e < 0 || e >= pc || e >= cc || e >= u0c || e >= u1c || e >= nc || e >= tc)
            Scripting::RaiseArgumentOutOfRangeException("Index %d at position %d is outside the vertex streams", e, i);
    }
    // Vertices are gathered in native memory first, so every source has been read before the
    // output list is changed. From here until the vector is destroyed the function must not raise,
    // as its destructor would be skipped.
    std::vector<UIVertex> built(static_cast<size_t>(ic));
    for (int32_t i = 0; i < ic; ++i)
    {
        // The index needs no second test, since the loop above has already compared it with all
        // six counts.
        const int32_t e = is[i];
        UIVertex& v = built[size_t(i)];
        v.position = ps[e];
        v.normal = ns[e];
        v.color = cs[e];
        v.uv0 = u0s[e];
        v.uv1 = u1s[e];
        v.tangent = ts[e];
    }
    ScriptingClassPtr vertexClass = GetTextRenderingScriptingClasses().uiVertex;
    // Follows the same growth rule as PrepareListForWrite, but is written out because that helper
    // raises when the class is missing, which must not happen while the vector is alive.
    if (*out.items == nullptr || Scripting::GetArrayLength(*out.items) < ic)
    {
        // Returning lets the vector free its memory. The list keeps its old items, size and
        // version.
        if (vertexClass == nullptr)
            return;
        // The element size given here must equal that of the managed struct, as the vertices are
        // then copied across as one block of bytes.
        SetListItems(out, Scripting::NewManagedArray(vertexClass, int(sizeof(UIVertex)), size_t(ic)));
    }
    *out.version += 1;
    *out.size = ic;
    // An empty result has no element 0 to address. The copy can go around the collector's barrier
    // because the attributes filled in above are plain vectors and colours, not object references.
    if (ic != 0)
        std::memcpy(Scripting::GetArrayElementPtr(*out.items, 0, sizeof(UIVertex)), built.data(),
                    built.size() * sizeof(UIVertex));
}

// ---- RectTransformUtility ----

bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectPtr rect, const Vector2f* point,
                                                                     ScriptingObjectPtr camera)
{
    // The utility is static, so there is no self to raise on. Both objects go through the
    // non-raising lookup and the native function receives whatever pointers result, null included.
    // The two adapters below work likewise.
    return RectangleContainsScreenPoint(ObjectFromWrapper<RectTransform>(rect), *point,
                                        ObjectFromWrapper<Camera>(camera));
}
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectPtr elementTransform,
                                                         ScriptingObjectPtr canvas, Vector2f* out)
{
    *out = PixelAdjustPoint(*point, ObjectFromWrapper<Transform>(elementTransform), ObjectFromWrapper<Canvas>(canvas));
}
void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(ScriptingObjectPtr rect, ScriptingObjectPtr canvas, Rectf* out)
{
    *out = PixelAdjustRect(ObjectFromWrapper<RectTransform>(rect), ObjectFromWrapper<Canvas>(canvas));
}

// One managed method and the native function behind it. A table of these ends with a row whose
// name is null.
struct UICallRow
{
    // The full managed name in the form Namespace.Class::Method. It has to match the managed
    // declaration letter for letter for the runtime to find the function.
    const char* name;
    // The signature is lost in this type, so the compiler cannot compare it with the managed
    // declaration. When parameters change, both sides must be changed together.
    const void* function;
};

// Builds the name and the function from the same two tokens: CanvasGroup and get_alpha give
// "QueltEngine.CanvasGroup::get_alpha" and the address of CanvasGroup_get_alpha. A misspelt row
// therefore fails to compile unless such a function exists.
#define UI_CALL(klass, name)                                                                                           \
    {                                                                                                                  \
        "QueltEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)                               \
    }
// New rows belong above the null row, because registration stops there and would not see anything
// after it.
const UICallRow kCanvasGroupCalls[] = {
    UI_CALL(CanvasGroup, get_alpha),
    UI_CALL(CanvasGroup, set_alpha),
    UI_CALL(CanvasGroup, get_interactable),
    UI_CALL(CanvasGroup, set_interactable),
    UI_CALL(CanvasGroup, get_blocksRaycasts),
    UI_CALL(CanvasGroup, set_blocksRaycasts),
    UI_CALL(CanvasGroup, get_ignoreParentGroups),
    UI_CALL(CanvasGroup, set_ignoreParentGroups),
    {nullptr, nullptr},
};
// Names here are lookup keys, so the spelling in SplitIndiciesStreamsInternal has to stay unless
// the managed side changes with it.
const UICallRow kCanvasRendererCalls[] = {
    UI_CALL(CanvasRenderer, INTERNAL_CALL_SetColor),
    UI_CALL(CanvasRenderer, INTERNAL_CALL_GetColor),
    UI_CALL(CanvasRenderer, GetAlpha),
    UI_CALL(CanvasRenderer, SetAlpha),
    UI_CALL(CanvasRenderer, INTERNAL_CALL_EnableRectClipping),
    UI_CALL(CanvasRenderer, DisableRectClipping),
    UI_CALL(CanvasRenderer, get_hasRectClipping),
    UI_CALL(CanvasRenderer, get_hasPopInstruction),
    UI_CALL(CanvasRenderer, set_hasPopInstruction),
    UI_CALL(CanvasRenderer, get_materialCount),
    UI_CALL(CanvasRenderer, set_materialCount),
    UI_CALL(CanvasRenderer, SetMaterial),
    UI_CALL(CanvasRenderer, GetMaterial),
    UI_CALL(CanvasRenderer, get_popMaterialCount),
    UI_CALL(CanvasRenderer, set_popMaterialCount),
    UI_CALL(CanvasRenderer, SetPopMaterial),
    UI_CALL(CanvasRenderer, GetPopMaterial),
    UI_CALL(CanvasRenderer, SetTexture),
    UI_CALL(CanvasRenderer, SetMesh),
    UI_CALL(CanvasRenderer, Clear),
    UI_CALL(CanvasRenderer, get_cull),
    UI_CALL(CanvasRenderer, set_cull),
    UI_CALL(CanvasRenderer, get_relativeDepth),
    UI_CALL(CanvasRenderer, get_absoluteDepth),
    UI_CALL(CanvasRenderer, get_hasMoved),
    UI_CALL(CanvasRenderer, get_isMask),
    UI_CALL(CanvasRenderer, set_isMask),
    UI_CALL(CanvasRenderer, SplitUIVertexStreamsInternal),
    UI_CALL(CanvasRenderer, SplitIndiciesStreamsInternal),
    UI_CALL(CanvasRenderer, CreateUIVertexStreamInternal),
    {nullptr, nullptr},
};
// The text material row is written by hand because the macro would look for a function of that
// name, and the call shares Canvas_GetDefaultCanvasMaterial instead.
const UICallRow kCanvasCalls[] = {
    UI_CALL(Canvas, GetDefaultCanvasMaterial),
    {"QueltEngine.Canvas::GetDefaultCanvasTextMaterial",
     reinterpret_cast<const void*>(&Canvas_GetDefaultCanvasMaterial)},
    UI_CALL(Canvas, get_renderMode),
    UI_CALL(Canvas, set_renderMode),
    UI_CALL(Canvas, get_isRootCanvas),
    UI_CALL(Canvas, set_worldCamera),
    UI_CALL(Canvas, get_worldCamera),
    UI_CALL(Canvas, INTERNAL_get_pixelRect),
    UI_CALL(Canvas, get_scaleFactor),
    UI_CALL(Canvas, set_scaleFactor),
    UI_CALL(Canvas, get_referencePixelsPerUnit),
    UI_CALL(Canvas, set_referencePixelsPerUnit),
    UI_CALL(Canvas, get_overridePixelPerfect),
    UI_CALL(Canvas, set_overridePixelPerfect),
    UI_CALL(Canvas, get_pixelPerfect),
    UI_CALL(Canvas, set_pixelPerfect),
    UI_CALL(Canvas, get_planeDistance),
    UI_CALL(Canvas, set_planeDistance),
    UI_CALL(Canvas, get_renderOrder),
    UI_CALL(Canvas, get_overrideSorting),
    UI_CALL(Canvas, set_overrideSorting),
    UI_CALL(Canvas, get_sortingOrder),
    UI_CALL(Canvas, set_sortingOrder),
    UI_CALL(Canvas, get_targetDisplay),
    UI_CALL(Canvas, set_targetDisplay),
    UI_CALL(Canvas, get_sortingLayerID),
    UI_CALL(Canvas, set_sortingLayerID),
    UI_CALL(Canvas, get_cachedSortingLayerValue),
    UI_CALL(Canvas, get_sortingLayerName),
    UI_CALL(Canvas, set_sortingLayerName),
    {nullptr, nullptr},
};
const UICallRow kRectTransformUtilityCalls[] = {
    UI_CALL(RectTransformUtility, INTERNAL_CALL_RectangleContainsScreenPoint),
    UI_CALL(RectTransformUtility, INTERNAL_CALL_PixelAdjustPoint),
    UI_CALL(RectTransformUtility, INTERNAL_CALL_PixelAdjustRect),
    {nullptr, nullptr},
};
#undef UI_CALL
} // namespace

// The functions above have internal linkage, so the names registered here are how managed code
// reaches them. This has to run before a script makes its first call to any of them.
void RegisterUIInternalCalls()
{
    // The tables differ in length and decay to plain pointers in this list, which loses their
    // sizes; the null name in the last row is what ends the inner loop. A new table must be added
    // here as well, or its calls are not registered.
    for (const UICallRow* table : {kCanvasGroupCalls, kCanvasRendererCalls, kCanvasCalls, kRectTransformUtilityCalls})
        for (const UICallRow* row = table; row->name != nullptr; ++row)
            Scripting::RegisterInternalCall(row->name, row->function);
}
