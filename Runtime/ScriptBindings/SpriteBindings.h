/*
 * Sets out how scripts reach native sprites: every call takes a managed object first, structs
 * travel by pointer, and a pointer named out is filled by the call. Sprite queries depend on how
 * the sprite was packed, and some raise instead of answering, so get_packed is the one to ask
 * first. Renderer calls take the renderer as self and refer to its sprite as a separate object.
 */
#pragma once
// The internal calls of "QueltEngine.Sprite", "QueltEngine.SpriteRenderer"
// and "QueltEngine.Sprites.DataUtility": sprites made from a texture
// rectangle, their stored values and geometry, script-given geometry, and
// the sprite renderer's sprite, colour and flips. Main thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstdint>

namespace SpriteICalls
{
// Null for a null texture; raises when the rectangle runs past the texture's width or height.
ScriptingObjectPtr INTERNAL_CALL_Create(ScriptingObjectPtr texture, const Rectf* rect, const Vector2f* pivot,
                                        float pixelsPerUnit, uint32_t extrude, int meshType, const Vector4f* border);
void INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out);
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out);
float get_pixelsPerUnit(ScriptingObjectPtr self);
ScriptingObjectPtr get_texture(ScriptingObjectPtr self);
ScriptingObjectPtr get_associatedAlphaSplitTexture(ScriptingObjectPtr self);
bool get_packed(ScriptingObjectPtr self);
// 1 for rectangle packing, 0 for tight; raises when the sprite is not packed.
int get_packingMode(ScriptingObjectPtr self);
int get_packingRotation(ScriptingObjectPtr self);
void INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* out);
void Internal_GetTextureRectOffset(ScriptingObjectPtr self, Vector2f* out);
void Internal_GetPivot(ScriptingObjectPtr self, Vector2f* out);
void INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* out);
ScriptingArrayPtr get_vertices(ScriptingObjectPtr self);
ScriptingArrayPtr get_triangles(ScriptingObjectPtr self);
// As long as the get_vertices array and in the same order, so element i of both describes one
// vertex.
ScriptingArrayPtr get_uv(ScriptingObjectPtr self);
void OverrideGeometry(ScriptingObjectPtr self, ScriptingArrayPtr vertices, ScriptingArrayPtr triangles);

ScriptingObjectPtr GetSprite_INTERNAL(ScriptingObjectPtr self);
// A null sprite is allowed and leaves the renderer without one.
void SetSprite_INTERNAL(ScriptingObjectPtr self, ScriptingObjectPtr sprite);
void INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out);
void INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* color);
bool get_flipX(ScriptingObjectPtr self);
void set_flipX(ScriptingObjectPtr self, bool flip);
bool get_flipY(ScriptingObjectPtr self);
void set_flipY(ScriptingObjectPtr self, bool flip);

void DataUtility_INTERNAL_CALL_GetOuterUV(ScriptingObjectPtr sprite, Vector4f* out);
void DataUtility_INTERNAL_CALL_GetInnerUV(ScriptingObjectPtr sprite, Vector4f* out);
void DataUtility_INTERNAL_CALL_GetPadding(ScriptingObjectPtr sprite, Vector4f* out);
void DataUtility_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f* out);
} // namespace SpriteICalls
