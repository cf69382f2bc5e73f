#pragma once
// The internal calls of five small classes: "QueltEngine.Gradient" (a
// gradient value owned by a managed handle), "QueltEngine.Gizmos" (editor
// drawing, inert in the player: bound to the shared trivial bodies except
// its two getters), "QueltEngine.LayerMask" and "QueltEngine.SortingLayer"
// (names and IDs of the tag manager) and
// "QueltEngine.Rendering.SphericalHarmonicsL2" (arithmetic on a value passed
// by reference). Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

struct ColorRGBAf;
struct Vector3f;
class Matrix4x4f;
class SphericalHarmonicsL2;

namespace SmallClassICalls
{
void Gradient_INTERNAL_CALL_Evaluate(ScriptingObjectPtr self, float time, ColorRGBAf* out);
ScriptingArrayPtr Gradient_get_colorKeys(ScriptingObjectPtr self);
ScriptingArrayPtr Gradient_get_alphaKeys(ScriptingObjectPtr self);
void Gradient_set_colorKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void Gradient_set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void Gradient_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr colorKeys, ScriptingArrayPtr alphaKeys);

void Gizmos_INTERNAL_get_color(ColorRGBAf* out);
void Gizmos_INTERNAL_get_matrix(Matrix4x4f* out);

ScriptingStringPtr LayerMask_LayerToName(int layer);
int LayerMask_NameToLayer(ScriptingStringPtr name);

ScriptingArrayPtr SortingLayer_GetSortingLayerIDsInternal();
ScriptingStringPtr SortingLayer_IDToName(int id);
int SortingLayer_NameToID(ScriptingStringPtr name);
int SortingLayer_GetLayerValueFromID(int id);
int SortingLayer_GetLayerValueFromName(ScriptingStringPtr name);
bool SortingLayer_IsValid(int id);

void SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh);
void SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh);
void SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color,
                                                                    SphericalHarmonicsL2* sh);
} // namespace SmallClassICalls
