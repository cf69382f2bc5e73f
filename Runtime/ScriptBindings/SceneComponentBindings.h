/*
 * Declares one free function per script-visible accessor, with the managed component as the first
 * argument. Plain numbers, flags and object wrappers travel by value, while the functions marked
 * INTERNAL pass colours and vectors through pointers. A getter of that kind writes to storage the
 * caller provides, and a setter only reads from it.
 */
#pragma once
// The internal calls of the scene components "QueltEngine.LensFlare",
// "QueltEngine.Projector", "QueltEngine.Skybox", "QueltEngine.OcclusionArea"
// and "QueltEngine.OcclusionPortal": field accessors, the flare's setters
// that refresh its record, and object references. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

// Forward declarations are enough because these types appear here only behind pointers. A caller
// that creates or reads such a value must include the math header itself.
struct ColorRGBAf;
struct Vector3f;

namespace SceneComponentICalls
{
ScriptingObjectPtr LensFlare_get_flare(ScriptingObjectPtr self);
void LensFlare_set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare);
float LensFlare_get_brightness(ScriptingObjectPtr self);
void LensFlare_set_brightness(ScriptingObjectPtr self, float value);
float LensFlare_get_fadeSpeed(ScriptingObjectPtr self);
void LensFlare_set_fadeSpeed(ScriptingObjectPtr self, float value);
void LensFlare_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out);
void LensFlare_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value);

float Projector_get_nearClipPlane(ScriptingObjectPtr self);
void Projector_set_nearClipPlane(ScriptingObjectPtr self, float value);
float Projector_get_farClipPlane(ScriptingObjectPtr self);
void Projector_set_farClipPlane(ScriptingObjectPtr self, float value);
float Projector_get_fieldOfView(ScriptingObjectPtr self);
void Projector_set_fieldOfView(ScriptingObjectPtr self, float value);
float Projector_get_aspectRatio(ScriptingObjectPtr self);
void Projector_set_aspectRatio(ScriptingObjectPtr self, float value);
bool Projector_get_orthographic(ScriptingObjectPtr self);
void Projector_set_orthographic(ScriptingObjectPtr self, bool value);
float Projector_get_orthographicSize(ScriptingObjectPtr self);
void Projector_set_orthographicSize(ScriptingObjectPtr self, float value);
// A 32-bit layer mask carried in a signed int, so -1 means that all bits are set.
int Projector_get_ignoreLayers(ScriptingObjectPtr self);
void Projector_set_ignoreLayers(ScriptingObjectPtr self, int value);
// May return null even after a material was set, because the projector remembers an instance ID
// and that object can be destroyed later.
ScriptingObjectPtr Projector_get_material(ScriptingObjectPtr self);
void Projector_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);

ScriptingObjectPtr Skybox_get_material(ScriptingObjectPtr self);
// Null, a destroyed material or an object of another class all leave the skybox without a
// material.
void Skybox_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);

void OcclusionArea_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* out);
void OcclusionArea_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value);
void OcclusionArea_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* out);
void OcclusionArea_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value);

bool OcclusionPortal_get_open(ScriptingObjectPtr self);
void OcclusionPortal_set_open(ScriptingObjectPtr self, bool value);
} // namespace SceneComponentICalls
