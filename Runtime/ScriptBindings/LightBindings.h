/*
 * Declares one free function per script accessor or call, named after the script class and the
 * member it serves, so that native code can call them directly as well. Functions that act on an
 * object take its wrapper first; small values are returned, structs go through pointers, and lists
 * come back as new managed arrays. Getters and setters come in pairs unless the value is fixed,
 * derived or a query.
 */
#pragma once
// The internal calls of "QueltEngine.Light", the rest of
// "QueltEngine.ReflectionProbe", "QueltEngine.LightProbeGroup" and
// "QueltEngine.LightProbes": thin calls on the components and the probes
// asset after the self check. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

// Declarations are enough, as these types appear below only behind pointers. Code that calls the
// struct accessors must include the full definitions itself.
struct ColorRGBAf;
struct AABB;
class SphericalHarmonicsL2;
struct Vector3f;

namespace LightICalls
{
int Light_get_type(ScriptingObjectPtr self);
void Light_set_type(ScriptingObjectPtr self, int type);
void Light_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out);
// value is read during the call and must not be null.
void Light_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value);
float Light_get_intensity(ScriptingObjectPtr self);
void Light_set_intensity(ScriptingObjectPtr self, float value);
float Light_get_bounceIntensity(ScriptingObjectPtr self);
void Light_set_bounceIntensity(ScriptingObjectPtr self, float value);
int Light_get_shadows(ScriptingObjectPtr self);
// Accepts 0, 1 and 2; anything else raises an argument exception, even when self is destroyed.
void Light_set_shadows(ScriptingObjectPtr self, int value);
float Light_get_shadowStrength(ScriptingObjectPtr self);
void Light_set_shadowStrength(ScriptingObjectPtr self, float value);
float Light_get_shadowBias(ScriptingObjectPtr self);
void Light_set_shadowBias(ScriptingObjectPtr self, float value);
float Light_get_shadowNormalBias(ScriptingObjectPtr self);
void Light_set_shadowNormalBias(ScriptingObjectPtr self, float value);
float Light_get_shadowNearPlane(ScriptingObjectPtr self);
void Light_set_shadowNearPlane(ScriptingObjectPtr self, float value);
// This and the fade getter below answer with constants, 4 and 1, but still raise for a null or
// destroyed light.
float Light_get_shadowSoftness(ScriptingObjectPtr self);
float Light_get_shadowSoftnessFade(ScriptingObjectPtr self);
float Light_get_range(ScriptingObjectPtr self);
void Light_set_range(ScriptingObjectPtr self, float value);
float Light_get_spotAngle(ScriptingObjectPtr self);
void Light_set_spotAngle(ScriptingObjectPtr self, float value);
float Light_get_cookieSize(ScriptingObjectPtr self);
void Light_set_cookieSize(ScriptingObjectPtr self, float value);
ScriptingObjectPtr Light_get_cookie(ScriptingObjectPtr self);
// A null or destroyed texture means no cookie; the same rule holds for the flare and the two probe
// textures that can be set.
void Light_set_cookie(ScriptingObjectPtr self, ScriptingObjectPtr texture);
ScriptingObjectPtr Light_get_flare(ScriptingObjectPtr self);
void Light_set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare);
int Light_get_renderMode(ScriptingObjectPtr self);
// Has the same range of 0 to 2 as the shadows, and the same order of checks.
void Light_set_renderMode(ScriptingObjectPtr self, int value);
bool Light_get_alreadyLightmapped(ScriptingObjectPtr self);
void Light_set_alreadyLightmapped(ScriptingObjectPtr self, bool value);
int Light_get_cullingMask(ScriptingObjectPtr self);
// The int carries 32 layer bits, so negative values are valid masks.
void Light_set_cullingMask(ScriptingObjectPtr self, int value);
// Gives an empty array when no light fits. The layer is an index, not a mask: 3 matches lights
// whose mask contains 1 << 3.
ScriptingArrayPtr Light_GetLights(int type, int layer);

int ReflectionProbe_get_type(ScriptingObjectPtr self);
void ReflectionProbe_set_type(ScriptingObjectPtr self, int value);
int ReflectionProbe_get_mode(ScriptingObjectPtr self);
void ReflectionProbe_set_mode(ScriptingObjectPtr self, int value);
int ReflectionProbe_get_refreshMode(ScriptingObjectPtr self);
void ReflectionProbe_set_refreshMode(ScriptingObjectPtr self, int value);
int ReflectionProbe_get_timeSlicingMode(ScriptingObjectPtr self);
void ReflectionProbe_set_timeSlicingMode(ScriptingObjectPtr self, int value);
int ReflectionProbe_get_resolution(ScriptingObjectPtr self);
void ReflectionProbe_set_resolution(ScriptingObjectPtr self, int value);
int ReflectionProbe_get_importance(ScriptingObjectPtr self);
void ReflectionProbe_set_importance(ScriptingObjectPtr self, int value);
float ReflectionProbe_get_nearClipPlane(ScriptingObjectPtr self);
void ReflectionProbe_set_nearClipPlane(ScriptingObjectPtr self, float value);
float ReflectionProbe_get_farClipPlane(ScriptingObjectPtr self);
void ReflectionProbe_set_farClipPlane(ScriptingObjectPtr self, float value);
float ReflectionProbe_get_shadowDistance(ScriptingObjectPtr self);
void ReflectionProbe_set_shadowDistance(ScriptingObjectPtr self, float value);
int ReflectionProbe_get_cullingMask(ScriptingObjectPtr self);
void ReflectionProbe_set_cullingMask(ScriptingObjectPtr self, int value);
int ReflectionProbe_get_clearFlags(ScriptingObjectPtr self);
// The flags are passed on as raw bits, with no check in the binding.
void ReflectionProbe_set_clearFlags(ScriptingObjectPtr self, int value);
float ReflectionProbe_get_intensity(ScriptingObjectPtr self);
void ReflectionProbe_set_intensity(ScriptingObjectPtr self, float value);
float ReflectionProbe_get_blendDistance(ScriptingObjectPtr self);
void ReflectionProbe_set_blendDistance(ScriptingObjectPtr self, float value);
bool ReflectionProbe_get_hdr(ScriptingObjectPtr self);
void ReflectionProbe_set_hdr(ScriptingObjectPtr self, bool value);
bool ReflectionProbe_get_boxProjection(ScriptingObjectPtr self);
void ReflectionProbe_set_boxProjection(ScriptingObjectPtr self, bool value);
void ReflectionProbe_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* out);
void ReflectionProbe_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value);
// An offset from the probe rather than a world position; the world-space centre is part of the
// bounds.
void ReflectionProbe_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* out);
void ReflectionProbe_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value);
void ReflectionProbe_INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* out);
void ReflectionProbe_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value);
ScriptingObjectPtr ReflectionProbe_get_bakedTexture(ScriptingObjectPtr self);
void ReflectionProbe_set_bakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
ScriptingObjectPtr ReflectionProbe_get_customBakedTexture(ScriptingObjectPtr self);
void ReflectionProbe_set_customBakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
// Has no setter, since scripts assign the baked and the custom texture separately.
ScriptingObjectPtr ReflectionProbe_get_texture(ScriptingObjectPtr self);
// Overwrites *out with the world-space box, which has no setter of its own.
void ReflectionProbe_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out);

// Yields an empty array for any group and does not check self.
ScriptingArrayPtr LightProbeGroup_get_probePositions(ScriptingObjectPtr self);

// Writes *out only when light probes are available, so the caller should start from a defined
// value. The renderer has no influence on the result.
void LightProbes_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, ScriptingObjectPtr renderer,
                                                    SphericalHarmonicsL2* out);
// Returns a snapshot: later changes to the array or to the asset do not show up in the other.
ScriptingArrayPtr LightProbes_get_positions(ScriptingObjectPtr self);
ScriptingArrayPtr LightProbes_get_bakedProbes(ScriptingObjectPtr self);
// Replaces the coefficients of all probes at once; the array needs exactly as many elements as
// LightProbes_get_count reports.
void LightProbes_set_bakedProbes(ScriptingObjectPtr self, ScriptingArrayPtr probes);
int LightProbes_get_count(ScriptingObjectPtr self);
int LightProbes_get_cellCount(ScriptingObjectPtr self);
} // namespace LightICalls
