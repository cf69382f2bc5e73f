/*
 * Connects script calls to billboards, GUI elements, line and trail renderers, LOD groups and wind
 * zones. Most functions resolve the managed self with Self and forward one value. The others
 * translate between managed and native data: they build meshes from a billboard outline, copy
 * borders into a RectOffset, hand over arrays of positions, or convert LOD arrays in both
 * directions. Where input can be refused, the checks come before the native object is changed.
 */
#include "Runtime/ScriptBindings/SceneElementBindings.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Lighting/Billboard/BillboardAsset.h"
#include "Runtime/Lighting/Billboard/BillboardRenderer.h"
#include "Runtime/Lighting/GUIElements/DrawGUITexture.h"
#include "Runtime/Lighting/GUIElements/GUILayer.h"
#include "Runtime/Lighting/GUIElements/GUITexture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Lighting/LineTrail/LineRenderer.h"
#include "Runtime/Lighting/LineTrail/TrailRenderer.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

using ScriptBindings::Self;

namespace SceneElementICalls
{
namespace
{
// With a camera its pixel rectangle on the screen, else the whole screen.
Rectf GUICameraRect(ScriptingObjectPtr camera)
{
    // Without a camera the rectangle starts at 0, 0 and spans the whole render screen. Both
    // GUIElement calls below use this helper, so hit tests and screen rectangles agree on the area
    // they are measured against.
    if (Camera* c = ScriptBindings::ObjectArgument<Camera>(camera))
        return c->GetCameraRect(false);
    const IRenderScreen& screen = GetRenderScreen();
    return Rectf(0, 0, float(screen.GetWidth()), float(screen.GetHeight()));
}
} // namespace

float BillboardAsset_get_width(ScriptingObjectPtr self)
{
    return Self<BillboardAsset>(self).GetWidth();
}
void BillboardAsset_set_width(ScriptingObjectPtr self, float value)
{
    Self<BillboardAsset>(self).SetWidth(value);
}
float BillboardAsset_get_height(ScriptingObjectPtr self)
{
    return Self<BillboardAsset>(self).GetHeight();
}
void BillboardAsset_set_height(ScriptingObjectPtr self, float value)
{
    Self<BillboardAsset>(self).SetHeight(value);
}
float BillboardAsset_get_bottom(ScriptingObjectPtr self)
{
    return Self<BillboardAsset>(self).GetBottom();
}
void BillboardAsset_set_bottom(ScriptingObjectPtr self, float value)
{
    Self<BillboardAsset>(self).SetBottom(value);
}
int BillboardAsset_get_imageCount(ScriptingObjectPtr self)
{
    return Self<BillboardAsset>(self).GetImageCount();
}
int BillboardAsset_get_vertexCount(ScriptingObjectPtr self)
{
    return Self<BillboardAsset>(self).GetVertexCount();
}
int BillboardAsset_get_indexCount(ScriptingObjectPtr self)
{
    return Self<BillboardAsset>(self).GetIndexCount();
}
ScriptingObjectPtr BillboardAsset_get_material(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(Self<BillboardAsset>(self).GetMaterial().Get());
}
void BillboardAsset_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    BillboardAsset& asset = Self<BillboardAsset>(self);
    Quelt::Material* m = ScriptBindings::ObjectArgument<Quelt::Material>(material);
    // Compares instance IDs, with a null material counting as 0, and skips SetMaterial when
    // nothing would change. Setting null on an asset that holds no material is therefore a no-op.
    if (asset.GetMaterial().GetInstanceID() != (m != nullptr ? m->GetInstanceID() : 0))
        asset.SetMaterial(PPtr<Quelt::Material>(m));
}
void BillboardAsset_MakeMaterialProperties(ScriptingObjectPtr self, ScriptingObjectPtr block, ScriptingObjectPtr camera)
{
    const BillboardAsset& asset = Self<BillboardAsset>(self);
    const Camera& c = Self<Camera>(camera);
    // The property block is a managed object that carries a pointer to a native
    // ShaderPropertySheet. A null block and a block whose pointer is null both end in the same
    // raise. The dereference further down relies on that raise not returning.
    void* sheet = block != nullptr ? Scripting::GetNativeHandlePtr(block) : nullptr;
    if (sheet == nullptr)
        Scripting::RaiseNullException("GetRef");
    asset.MakeMaterialProperties(*static_cast<ShaderPropertySheet*>(sheet), c.GetWorldToCameraMatrix(),
                                 c.GetPosition());
}
// Fills the mesh with a two-sided, flat version of the billboard outline, at the asset's real size
// and facing along z. Unlike MakeRenderMesh, the positions are final and need no further
// placement.
void BillboardAsset_MakePreviewMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    const BillboardData& data = Self<BillboardAsset>(self).GetData();
    // Checked before anything is allocated: a raise does not come back here.
    Mesh& target = Self<Mesh>(mesh);
    const size_t n = data.vertices.size();
    const size_t m = data.indices.size();
    // Each outline point is stored twice, front copies at 0 to n - 1 and back copies at n to 2n -
    // 1. The two sides cannot share vertices because their normals point in opposite directions.
    dynamic_array<Vector3f> positions(n * 2, Vector3f(0, 0, 0), kMemTempAlloc);
    dynamic_array<Vector3f> normals(n * 2, Vector3f(0, 0, 0), kMemTempAlloc);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& uv = data.vertices[i];
        // Maps the outline from 0..1 to asset units: x is centred on the origin and y starts at
        // the bottom offset. With width 4, height 10 and bottom -1, the point (1, 0.5) becomes (2,
        // 4, 0).
        positions[i] = positions[n + i] = Vector3f((uv.x - 0.5f) * data.width, uv.y * data.height + data.bottom, 0.0f);
        normals[i] = Vector3f(0, 0, 1);
        normals[n + i] = Vector3f(0, 0, -1);
    }
    // Back indices reach 2N - 1, past what 16 bits hold for large outlines.
    dynamic_array<uint32_t> indices(m * 2, 0u, kMemTempAlloc);
    // Walks whole triangles only. The test is written as t + 2 < m because m is unsigned: with no
    // indices, m - 2 would wrap to a huge number and the loop would run.
    for (size_t t = 0; t + 2 < m; t += 3)
        for (size_t k = 0; k < 3; ++k)
        {
            indices[t + k] = data.indices[t + k];
            // The back face takes the corners in reverse order, shifted by n to its own vertices,
            // so that its winding faces the other way. With n = 4, the front triangle 0, 1, 2
            // gives the back triangle 6, 5, 4.
            indices[m + t + k] = uint32_t(data.indices[t + 2 - k]) + uint32_t(n);
        }
    target.SetVertices(positions.data(), positions.size());
    target.SetNormals(normals.data(), normals.size());
    target.SetSubMeshCount(1, false);
    target.SetIndices(indices.data(), indices.size(), 0, 0);
}
// Fills the mesh with data that still has to be expanded: the positions are all zero, the first UV
// set holds the raw outline, and the second holds four floats per vertex with width scale, height
// scale, rotation and 0. The outline's own indices are used as they are, so there is one side
// only.
void BillboardAsset_MakeRenderMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, float widthScale,
                                   float heightScale, float rotation)
{
    const BillboardData& data = Self<BillboardAsset>(self).GetData();
    Mesh& target = Self<Mesh>(mesh);
    const size_t n = data.vertices.size();
    const dynamic_array<Vector3f> positions(n, Vector3f(0, 0, 0), kMemTempAlloc);
    const dynamic_array<ColorRGBA32> colours(n, ColorRGBA32(0, 0, 0, 0), kMemTempAlloc);
    const dynamic_array<Vector4f> placement(n, Vector4f(widthScale, heightScale, rotation, 0.0f), kMemTempAlloc);
    target.SetVertices(positions.data(), n);
    target.SetColors(colours.data(), n);
    target.SetUv(0, data.vertices.data(), n);
    // An empty outline has no element 0 to take the address of, so null is passed along with a
    // count of 0.
    target.SetUv(1, n != 0 ? &placement[0].x : nullptr, 4, n);
    target.SetSubMeshCount(1, false);
    target.SetIndices(data.indices.data(), data.indices.size(), 0, 0);
}
ScriptingObjectPtr BillboardRenderer_get_billboard(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(Self<BillboardRenderer>(self).GetBillboard().Get());
}
void BillboardRenderer_set_billboard(ScriptingObjectPtr self, ScriptingObjectPtr asset)
{
    BillboardRenderer& renderer = Self<BillboardRenderer>(self);
    BillboardAsset* a = ScriptBindings::ObjectArgument<BillboardAsset>(asset);
    // The renderer is given an instance ID rather than a pointer, with 0 meaning no billboard.
    renderer.SetBillboard(a != nullptr ? a->GetInstanceID() : 0);
}

bool GUIElement_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector2f* position, ScriptingObjectPtr camera)
{
    GUIElement& element = Self<GUIElement>(self);
    return element.HitTest(*position, GUICameraRect(camera));
}
void GUIElement_INTERNAL_CALL_GetScreenRect(ScriptingObjectPtr self, ScriptingObjectPtr camera, Rectf* out)
{
    GUIElement& element = Self<GUIElement>(self);
    *out = element.GetScreenRect(GUICameraRect(camera));
}
void GUITexture_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out)
{
    *out = Self<GUITexture>(self).GetColor();
}
void GUITexture_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    Self<GUITexture>(self).SetColor(*value);
}
ScriptingObjectPtr GUITexture_get_texture(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(Self<GUITexture>(self).GetTexture());
}
void GUITexture_set_texture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    Self<GUITexture>(self).SetTexture(ScriptBindings::ObjectArgument<Texture>(texture));
}
void GUITexture_INTERNAL_get_pixelInset(ScriptingObjectPtr self, Rectf* out)
{
    *out = Self<GUITexture>(self).GetPixelInset();
}
void GUITexture_INTERNAL_set_pixelInset(ScriptingObjectPtr self, const Rectf* value)
{
    Self<GUITexture>(self).SetPixelInset(*value);
}
// Returns a new RectOffset on each call, filled with a copy of the four borders. Changing it in a
// script does not affect the texture until it is passed back through GUITexture_set_border.
ScriptingObjectPtr GUITexture_get_border(ScriptingObjectPtr self)
{
    GUITexture& gui = Self<GUITexture>(self);
    ScriptingObjectPtr border = Scripting::NewManagedObject(GetCoreScriptingClasses().RectOffset);
    // If the managed object cannot be created, the script gets null and none of the RectOffset
    // calls below run on it.
    if (border == nullptr)
        return nullptr;
    // Init comes before the four setters because they write into the value that it prepares.
    NativeValueICalls::RectOffset_Init(border);
    NativeValueICalls::RectOffset_set_left(border, gui.GetLeftBorder());
    NativeValueICalls::RectOffset_set_right(border, gui.GetRightBorder());
    NativeValueICalls::RectOffset_set_top(border, gui.GetTopBorder());
    NativeValueICalls::RectOffset_set_bottom(border, gui.GetBottomBorder());
    return border;
}
void GUITexture_set_border(ScriptingObjectPtr self, ScriptingObjectPtr border)
{
    // The record first: a null one raises before the element is looked at.
    const int left = NativeValueICalls::RectOffset_get_left(border);
    const int right = NativeValueICalls::RectOffset_get_right(border);
    const int top = NativeValueICalls::RectOffset_get_top(border);
    const int bottom = NativeValueICalls::RectOffset_get_bottom(border);
    // The element is resolved only after all four numbers have been read, and they are applied in
    // one call, so a failure while reading the record leaves the old borders in place.
    Self<GUITexture>(self).SetBorders(left, right, top, bottom);
}
ScriptingObjectPtr GUILayer_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector2f* position)
{
    GUILayer& layer = Self<GUILayer>(self);
    // The screen position has only two components; the layer's test takes three, so z is filled
    // with 0.
    return ScriptBindings::WrapperFor(layer.HitTest(Vector3f(position->x, position->y, 0)));
}

// Unpacks one argument block into native types. The rectangles are given as x, y, width and
// height, and the colour as four channels in r, g, b, a order. Texture and material are resolved
// from their wrappers on the way.
void Graphics_DrawTexture(const InternalDrawTextureArguments* a)
{
    const Rectf screen(a->screenRect[0], a->screenRect[1], a->screenRect[2], a->screenRect[3]);
    const Rectf source(a->sourceRect[0], a->sourceRect[1], a->sourceRect[2], a->sourceRect[3]);
    DrawGUITexture(screen, ScriptBindings::ObjectArgument<Texture>(a->texture), source, a->leftBorder, a->rightBorder,
                   a->topBorder, a->bottomBorder, ColorRGBA32(a->color[0], a->color[1], a->color[2], a->color[3]),
                   ScriptBindings::ObjectArgument<Quelt::Material>(a->material));
}

void LineRenderer_INTERNAL_CALL_SetWidth(ScriptingObjectPtr self, float start, float end)
{
    Self<LineRenderer>(self).SetWidth(start, end);
}
void LineRenderer_INTERNAL_CALL_SetColors(ScriptingObjectPtr self, const ColorRGBAf* start, const ColorRGBAf* end)
{
    Self<LineRenderer>(self).SetColors(*start, *end);
}
void LineRenderer_INTERNAL_CALL_SetVertexCount(ScriptingObjectPtr self, int count)
{
    Self<LineRenderer>(self).SetVertexCount(count);
}
void LineRenderer_INTERNAL_CALL_SetPosition(ScriptingObjectPtr self, int index, const Vector3f* position)
{
    Self<LineRenderer>(self).SetPosition(index, *position);
}
// Hands the managed array's own storage to the line renderer without copying it element by
// element. That works only while a managed element has exactly the layout and size of Vector3f.
void LineRenderer_SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    // Checked before self is resolved, so a null array is reported as such whatever the state of
    // the renderer.
    if (positions == nullptr)
        Scripting::RaiseArgumentException("positions is null");
    LineRenderer& line = Self<LineRenderer>(self);
    const int64_t length = Scripting::GetArrayLength(positions);
    // Array lengths are 64-bit while the renderer takes an int. Capping at 1 << 30, which is
    // 1073741824, keeps the cast from overflowing: a length of 3000000000 would not fit and
    // becomes the cap.
    const int clamped = length > int64_t(1 << 30) ? (1 << 30) : int(length);
    // An empty array has no first element to point to, so the renderer gets null with a count of
    // 0.
    const Vector3f* data =
        clamped > 0 ? static_cast<const Vector3f*>(Scripting::GetArrayElementPtr(positions, 0, sizeof(Vector3f)))
                    : nullptr;
    line.SetPositions(data, clamped);
}
bool LineRenderer_get_useWorldSpace(ScriptingObjectPtr self)
{
    return Self<LineRenderer>(self).GetUseWorldSpace();
}
void LineRenderer_set_useWorldSpace(ScriptingObjectPtr self, bool value)
{
    Self<LineRenderer>(self).SetUseWorldSpace(value);
}

float TrailRenderer_get_time(ScriptingObjectPtr self)
{
    return Self<TrailRenderer>(self).GetTime();
}
void TrailRenderer_set_time(ScriptingObjectPtr self, float value)
{
    Self<TrailRenderer>(self).SetTime(value);
}
float TrailRenderer_get_startWidth(ScriptingObjectPtr self)
{
    return Self<TrailRenderer>(self).GetStartWidth();
}
void TrailRenderer_set_startWidth(ScriptingObjectPtr self, float value)
{
    Self<TrailRenderer>(self).SetStartWidth(value);
}
float TrailRenderer_get_endWidth(ScriptingObjectPtr self)
{
    return Self<TrailRenderer>(self).GetEndWidth();
}
void TrailRenderer_set_endWidth(ScriptingObjectPtr self, float value)
{
    Self<TrailRenderer>(self).SetEndWidth(value);
}
bool TrailRenderer_get_autodestruct(ScriptingObjectPtr self)
{
    return Self<TrailRenderer>(self).GetAutodestruct();
}
void TrailRenderer_set_autodestruct(ScriptingObjectPtr self, bool value)
{
    Self<TrailRenderer>(self).SetAutodestruct(value);
}
void TrailRenderer_Clear(ScriptingObjectPtr self)
{
    Self<TrailRenderer>(self).Clear();
}

// Takes no self, because the duration belongs to the global LOD group manager and is shared rather
// than set per group.
float LODGroup_get_crossFadeAnimationDuration()
{
    return GetGlobalLODGroupManager().GetCrossFadeAnimationDuration();
}
void LODGroup_set_crossFadeAnimationDuration(float value)
{
    // NaN is refused too: the fades divide by the duration.
    if (!(value > 0.0f))
        Scripting::RaiseArgumentException("Duration must be positive.");
    GetGlobalLODGroupManager().SetCrossFadeAnimationDuration(value);
}
void LODGroup_INTERNAL_get_localReferencePoint(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Self<LODGroup>(self).GetLocalReferencePoint();
}
void LODGroup_INTERNAL_set_localReferencePoint(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<LODGroup>(self).SetLocalReferencePoint(*value);
}
float LODGroup_get_size(ScriptingObjectPtr self)
{
    return Self<LODGroup>(self).GetSize();
}
void LODGroup_set_size(ScriptingObjectPtr self, float value)
{
    Self<LODGroup>(self).SetSize(value);
}
// The fade mode crosses as a plain int in both directions; no enum conversion or range check
// happens at this level.
int LODGroup_get_fadeMode(ScriptingObjectPtr self)
{
    return Self<LODGroup>(self).GetFadeMode();
}
void LODGroup_set_fadeMode(ScriptingObjectPtr self, int value)
{
    Self<LODGroup>(self).SetFadeMode(value);
}
bool LODGroup_get_animateCrossFading(ScriptingObjectPtr self)
{
    return Self<LODGroup>(self).GetAnimateCrossFading();
}
void LODGroup_set_animateCrossFading(ScriptingObjectPtr self, bool value)
{
    Self<LODGroup>(self).SetAnimateCrossFading(value);
}
bool LODGroup_get_enabled(ScriptingObjectPtr self)
{
    return Self<LODGroup>(self).GetEnabled();
}
void LODGroup_set_enabled(ScriptingObjectPtr self, bool value)
{
    Self<LODGroup>(self).SetEnabled(value);
}
int LODGroup_get_lodCount(ScriptingObjectPtr self)
{
    return Self<LODGroup>(self).GetLODCount();
}
void LODGroup_RecalculateBounds(ScriptingObjectPtr self)
{
    Self<LODGroup>(self).RecalculateBounds();
}
void LODGroup_ForceLOD(ScriptingObjectPtr self, int index)
{
    Self<LODGroup>(self).ForceLOD(index);
}

namespace
{
// The managed LOD value as arrays of it lay it out.
struct ManagedLOD
{
    // The order and types of these fields must follow the managed struct, since array elements are
    // read and written through this layout directly. Reordering one side alone would mix up
    // heights, widths and references.
    float screenRelativeTransitionHeight;
    float fadeTransitionWidth;
    ScriptingArrayPtr renderers;
};
// 4 + 4 + 8 bytes, which holds only where references are 8 bytes wide. A build with 4-byte
// references stops here instead of stepping through arrays with the wrong stride.
static_assert(sizeof(ManagedLOD) == 16, "two floats and a reference");

} // namespace

// Builds a managed copy of the group's levels: an outer array of LOD values, each with its own new
// array of renderer wrappers. Editing the result changes nothing in the group until it goes
// through LODGroup_SetLODs.
ScriptingArrayPtr LODGroup_GetLODs(ScriptingObjectPtr self)
{
    LODGroup& group = Self<LODGroup>(self);
    ScriptingClassPtr lodClass = GetCoreScriptingClasses().LOD;
    ScriptingClassPtr rendererClass = Scripting::ClassForClassID(int(ClassID(Renderer)));
    const int count = group.GetLODCount();
    ScriptingArrayPtr result = Scripting::NewManagedArray(lodClass, sizeof(ManagedLOD), size_t(count));
    if (result == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
    {
        const LOD& lod = group.GetLOD(i);
        ScriptingArrayPtr renderers =
            Scripting::NewManagedArray(rendererClass, sizeof(ScriptingObjectPtr), lod.renderers.size());
        // The null test is part of the loop condition, so if the inner array could not be created
        // the copying is skipped and the level is returned with a null renderer array. Slots keep
        // their native positions, even where a renderer no longer resolves.
        for (size_t k = 0; renderers != nullptr && k < lod.renderers.size(); ++k)
            Scripting::SetArrayElementObject(renderers, k, ScriptBindings::WrapperFor(lod.renderers[k].renderer.Get()));
        ManagedLOD* element =
            static_cast<ManagedLOD*>(Scripting::GetArrayElementPtr(result, size_t(i), sizeof(ManagedLOD)));
        element->screenRelativeTransitionHeight = lod.screenRelativeHeight;
        element->fadeTransitionWidth = lod.fadeTransitionWidth;
        // The array reference goes into managed memory through the runtime's store helper, whereas
        // the two floats above hold no reference and are assigned directly.
        Scripting::StoreObjectReference(&element->renderers, reinterpret_cast<ScriptingObjectPtr>(renderers));
    }
    return result;
}

// Converts and checks the whole managed array in a local buffer, and touches the group only when
// every level has passed. A refused list thus leaves the previous levels as they were.
void LODGroup_SetLODs(ScriptingObjectPtr self, ScriptingArrayPtr lods)
{
    int64_t count = Scripting::GetArrayLengthSafe(lods);
    // This must come before the loop, which writes into a buffer of exactly kMaximumLODLevels
    // entries. Surplus levels at the end are dropped with a warning, and the first ones are still
    // applied.
    if (count > kMaximumLODLevels)
    {
        WarningString(
            Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", kMaximumLODLevels)
                .c_str());
        count = kMaximumLODLevels;
    }
    LOD built[kMaximumLODLevels];
    for (int64_t i = 0; i < count; ++i)
    {
        const ManagedLOD& source =
            *static_cast<const ManagedLOD*>(Scripting::GetArrayElementPtr(lods, size_t(i), sizeof(ManagedLOD)));
        LOD& lod = built[i];
        // A NaN height or width counts as 0.
        const float h = source.screenRelativeTransitionHeight;
        // Limits the height to 0..1. NaN fails both comparisons and falls through to 0; 1.5
        // becomes 1 and -0.2 becomes 0.
        lod.screenRelativeHeight = h > 1.0f ? 1.0f : h > 0.0f ? h : 0.0f;
        // Heights must fall strictly from one level to the next, and the limited values are what
        // is compared. 0.6, 0.3, 0.3 is refused at the third level, and so is 1.5 followed by 1.2,
        // because both have become 1.
        if (i > 0 && lod.screenRelativeHeight >= built[i - 1].screenRelativeHeight)
        {
            ErrorString("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a "
                        "higher detail LOD level.");
            return;
        }
        const float w = source.fadeTransitionWidth;
        lod.fadeTransitionWidth = w > 1.0f ? 1.0f : w > 0.0f ? w : 0.0f;
        const int64_t renderers = Scripting::GetArrayLengthSafe(source.renderers);
        for (int64_t k = 0; k < renderers; ++k)
        {
            Renderer* r =
                ScriptBindings::ObjectArgument<Renderer>(Scripting::GetArrayElementObject(source.renderers, size_t(k)));
            LODRenderer entry;
            // A missing renderer is kept as an entry with ID 0 instead of being skipped, so the
            // native list has as many entries as the managed array.
            entry.renderer = PPtr<Renderer>(r != nullptr ? r->GetInstanceID() : 0);
            lod.renderers.push_back(entry);
        }
    }
    LODGroup& group = Self<LODGroup>(self);
    group.SetLODs(built, int(count));
    // The bounds are worked out after the new levels are in place, since they depend on the
    // renderers just assigned.
    group.RecalculateBounds();
}

// Generates a getter and setter pair for one wind zone property. The name is pasted into the
// function names, so radius yields WindZone_get_radius and WindZone_set_radius; a text search for
// those full names will not find a definition here. Type is used for both the return value and the
// parameter, which keeps the pair consistent.
#define QUELT_WIND_ACCESSORS(Type, Name, Getter, Setter)                                                               \
    Type WindZone_get_##Name(ScriptingObjectPtr self)                                                                  \
    {                                                                                                                  \
        return Self<WindZone>(self).Getter();                                                                          \
    }                                                                                                                  \
    void WindZone_set_##Name(ScriptingObjectPtr self, Type value)                                                      \
    {                                                                                                                  \
        Self<WindZone>(self).Setter(value);                                                                            \
    }
// The mode is exposed as an int, while the remaining wind properties are floats.
QUELT_WIND_ACCESSORS(int, mode, GetMode, SetMode)
QUELT_WIND_ACCESSORS(float, radius, GetRadius, SetRadius)
QUELT_WIND_ACCESSORS(float, windMain, GetWindMain, SetWindMain)
QUELT_WIND_ACCESSORS(float, windTurbulence, GetWindTurbulence, SetWindTurbulence)
QUELT_WIND_ACCESSORS(float, windPulseMagnitude, GetWindPulseMagnitude, SetWindPulseMagnitude)
QUELT_WIND_ACCESSORS(float, windPulseFrequency, GetWindPulseFrequency, SetWindPulseFrequency)
#undef QUELT_WIND_ACCESSORS
} // namespace SceneElementICalls
