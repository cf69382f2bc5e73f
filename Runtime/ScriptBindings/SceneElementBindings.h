/*
 * Declares the native ends of script calls for GUI texture drawing, billboards, old-style GUI
 * elements, lines, trails, LOD groups and wind zones. Nearly every function takes the managed
 * wrapper as self and works on the component behind it; the cross-fade duration pair and the
 * texture draw have no self. Plain numbers and flags cross by value, while vectors, colours and
 * rectangles cross by pointer, with results written through an out pointer. The one argument
 * struct is shared memory with the managed side, so its field order and offsets are part of the
 * contract.
 */
#pragma once
// The internal calls of "QueltEngine.LineRenderer", "QueltEngine.TrailRenderer",
// "QueltEngine.LODGroup" and "QueltEngine.WindZone": thin calls on the
// components after the self check. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

struct ColorRGBAf;
struct Vector2f;
struct Vector3f;
template <class T> class RectT;

// Graphics.DrawTexture's arguments as the managed struct lays them out.
struct InternalDrawTextureArguments
{
    // With 8-byte object pointers the offsets run: screenRect at 0, texture at 16, sourceRect at
    // 24, the four borders from 40 to 56, color at 56 and material at 64. Adding, removing or
    // reordering a field here shifts what the managed caller has written, so both sides have to
    // change together.
    float screenRect[4];
    ScriptingObjectPtr texture;
    float sourceRect[4];
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    // Four single bytes, not floats. They end at 60, and the compiler pads to 64 so that the
    // material pointer is aligned.
    uint8_t color[4];
    ScriptingObjectPtr material;
};

namespace SceneElementICalls
{
// A null texture is logged as an error and the draw dropped; no exception reaches the script,
// which carries on after the call.
void Graphics_DrawTexture(const InternalDrawTextureArguments* arguments);

// Width, height and bottom place the unit outline: x is centred and scaled by the width, y is
// scaled by the height and then moved by bottom. With width 2, height 3 and bottom -0.5, the
// corner (1, 1) lands at (1, 2.5).
float BillboardAsset_get_width(ScriptingObjectPtr self);
void BillboardAsset_set_width(ScriptingObjectPtr self, float value);
float BillboardAsset_get_height(ScriptingObjectPtr self);
void BillboardAsset_set_height(ScriptingObjectPtr self, float value);
float BillboardAsset_get_bottom(ScriptingObjectPtr self);
void BillboardAsset_set_bottom(ScriptingObjectPtr self, float value);
int BillboardAsset_get_imageCount(ScriptingObjectPtr self);
int BillboardAsset_get_vertexCount(ScriptingObjectPtr self);
int BillboardAsset_get_indexCount(ScriptingObjectPtr self);
ScriptingObjectPtr BillboardAsset_get_material(ScriptingObjectPtr self);
void BillboardAsset_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);
// The asset's shader properties for the camera into the block; a null or
// destroyed camera raises the null reference, a block without its sheet "GetRef".
void BillboardAsset_MakeMaterialProperties(ScriptingObjectPtr self, ScriptingObjectPtr block,
                                           ScriptingObjectPtr camera);
// A two-sided flat mesh of the outline: front vertices 0..N-1 facing +z, back
// vertices N..2N-1 facing -z with the triangles reversed.
void BillboardAsset_MakePreviewMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
// The outline as the billboard shader places it: zero positions and colours,
// the outline in the first texture coordinates, (widthScale, heightScale,
// rotation, 0) in the second.
void BillboardAsset_MakeRenderMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, float widthScale,
                                   float heightScale, float rotation);
ScriptingObjectPtr BillboardRenderer_get_billboard(ScriptingObjectPtr self);
void BillboardRenderer_set_billboard(ScriptingObjectPtr self, ScriptingObjectPtr asset);

// The position is read through a pointer, and the camera is an object argument that may stand for
// none; an element is then measured against the whole screen.
bool GUIElement_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector2f* position, ScriptingObjectPtr camera);
void GUIElement_INTERNAL_CALL_GetScreenRect(ScriptingObjectPtr self, ScriptingObjectPtr camera, RectT<float>* out);
void GUITexture_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out);
void GUITexture_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value);
ScriptingObjectPtr GUITexture_get_texture(ScriptingObjectPtr self);
void GUITexture_set_texture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
void GUITexture_INTERNAL_get_pixelInset(ScriptingObjectPtr self, RectT<float>* out);
void GUITexture_INTERNAL_set_pixelInset(ScriptingObjectPtr self, const RectT<float>* value);
ScriptingObjectPtr GUITexture_get_border(ScriptingObjectPtr self);
void GUITexture_set_border(ScriptingObjectPtr self, ScriptingObjectPtr border);
ScriptingObjectPtr GUILayer_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector2f* position);

void LineRenderer_INTERNAL_CALL_SetWidth(ScriptingObjectPtr self, float start, float end);
void LineRenderer_INTERNAL_CALL_SetColors(ScriptingObjectPtr self, const ColorRGBAf* start, const ColorRGBAf* end);
void LineRenderer_INTERNAL_CALL_SetVertexCount(ScriptingObjectPtr self, int count);
// An index outside the current vertex count is reported in the log and not raised, so a script
// loop that runs one too far goes on.
void LineRenderer_INTERNAL_CALL_SetPosition(ScriptingObjectPtr self, int index, const Vector3f* position);
// A null array is refused with an ArgumentException, unlike the bad index of the single-position
// call.
void LineRenderer_SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions);
bool LineRenderer_get_useWorldSpace(ScriptingObjectPtr self);
void LineRenderer_set_useWorldSpace(ScriptingObjectPtr self, bool value);

float TrailRenderer_get_time(ScriptingObjectPtr self);
void TrailRenderer_set_time(ScriptingObjectPtr self, float value);
float TrailRenderer_get_startWidth(ScriptingObjectPtr self);
void TrailRenderer_set_startWidth(ScriptingObjectPtr self, float value);
float TrailRenderer_get_endWidth(ScriptingObjectPtr self);
void TrailRenderer_set_endWidth(ScriptingObjectPtr self, float value);
bool TrailRenderer_get_autodestruct(ScriptingObjectPtr self);
void TrailRenderer_set_autodestruct(ScriptingObjectPtr self, bool value);
void TrailRenderer_Clear(ScriptingObjectPtr self);

// No self here: the duration belongs to the global LOD group manager and is shared by all groups.
// The setter refuses zero, negative and NaN values with an ArgumentException and keeps the old
// duration.
float LODGroup_get_crossFadeAnimationDuration();
void LODGroup_set_crossFadeAnimationDuration(float value);
void LODGroup_INTERNAL_get_localReferencePoint(ScriptingObjectPtr self, Vector3f* out);
void LODGroup_INTERNAL_set_localReferencePoint(ScriptingObjectPtr self, const Vector3f* value);
float LODGroup_get_size(ScriptingObjectPtr self);
void LODGroup_set_size(ScriptingObjectPtr self, float value);
int LODGroup_get_fadeMode(ScriptingObjectPtr self);
void LODGroup_set_fadeMode(ScriptingObjectPtr self, int value);
bool LODGroup_get_animateCrossFading(ScriptingObjectPtr self);
void LODGroup_set_animateCrossFading(ScriptingObjectPtr self, bool value);
bool LODGroup_get_enabled(ScriptingObjectPtr self);
void LODGroup_set_enabled(ScriptingObjectPtr self, bool value);
int LODGroup_get_lodCount(ScriptingObjectPtr self);
void LODGroup_RecalculateBounds(ScriptingObjectPtr self);
void LODGroup_ForceLOD(ScriptingObjectPtr self, int index);
ScriptingArrayPtr LODGroup_GetLODs(ScriptingObjectPtr self);
// Levels are expected in falling order of screen size. One that is as large as or larger than the
// more detailed level before it is logged and clamped, so reading back with GetLODs can give other
// heights than were set. A null renderer keeps its slot.
void LODGroup_SetLODs(ScriptingObjectPtr self, ScriptingArrayPtr lods);

int WindZone_get_mode(ScriptingObjectPtr self);
void WindZone_set_mode(ScriptingObjectPtr self, int value);
// Matters to a spherical zone, whose strength falls off as 1 - d*d / (r*r): at distance 9 with
// radius 100 it is 0.9919 of the full wind.
float WindZone_get_radius(ScriptingObjectPtr self);
void WindZone_set_radius(ScriptingObjectPtr self, float value);
float WindZone_get_windMain(ScriptingObjectPtr self);
void WindZone_set_windMain(ScriptingObjectPtr self, float value);
float WindZone_get_windTurbulence(ScriptingObjectPtr self);
void WindZone_set_windTurbulence(ScriptingObjectPtr self, float value);
float WindZone_get_windPulseMagnitude(ScriptingObjectPtr self);
void WindZone_set_windPulseMagnitude(ScriptingObjectPtr self, float value);
float WindZone_get_windPulseFrequency(ScriptingObjectPtr self);
void WindZone_set_windPulseFrequency(ScriptingObjectPtr self, float value);
} // namespace SceneElementICalls

// Checking one field after each object pointer catches a wrong pointer size as well as a moved
// field: with 4-byte pointers leftBorder would sit at 36 and the build would stop here.
static_assert(offsetof(InternalDrawTextureArguments, leftBorder) == 40, "the managed layout");
static_assert(offsetof(InternalDrawTextureArguments, material) == 64, "the managed layout");
