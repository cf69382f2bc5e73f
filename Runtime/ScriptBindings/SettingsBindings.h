/*
 * Flat, free functions through which scripts read and write scene, quality, lightmap and graphics
 * settings. Flags, numbers and enum-like choices cross as plain values, objects and arrays as
 * scripting handles, and colours, vectors and probes through pointers. Since choices arrive as
 * bare ints, nothing in a signature limits their range: the tests expect quality values to be
 * clamped, while a wrong lightmaps mode raises an exception. A set can therefore read back
 * differently from what was passed.
 */
#pragma once
// The internal calls of "QueltEngine.RenderSettings",
// "QueltEngine.QualitySettings", "QueltEngine.LightmapSettings" and
// "QueltEngine.Rendering.GraphicsSettings": static calls on the scene's and
// the game's settings managers. Without its manager a getter gives the
// default value and a setter does nothing. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

// Forward declarations are enough because these types appear below only behind pointers. Code that
// creates one needs its full header, as the tests do for SphericalHarmonicsL2.
struct ColorRGBAf;
struct Vector3f;
class SphericalHarmonicsL2;

namespace SettingsICalls
{
bool RenderSettings_get_fog();
void RenderSettings_set_fog(bool value);
int RenderSettings_get_fogMode();
void RenderSettings_set_fogMode(int value);
void RenderSettings_INTERNAL_get_fogColor(ColorRGBAf* out);
void RenderSettings_INTERNAL_set_fogColor(const ColorRGBAf* value);
float RenderSettings_get_fogDensity();
void RenderSettings_set_fogDensity(float value);
float RenderSettings_get_fogStartDistance();
void RenderSettings_set_fogStartDistance(float value);
float RenderSettings_get_fogEndDistance();
void RenderSettings_set_fogEndDistance(float value);
int RenderSettings_get_ambientMode();
void RenderSettings_set_ambientMode(int value);
void RenderSettings_INTERNAL_get_ambientSkyColor(ColorRGBAf* out);
void RenderSettings_INTERNAL_set_ambientSkyColor(const ColorRGBAf* value);
void RenderSettings_INTERNAL_get_ambientEquatorColor(ColorRGBAf* out);
void RenderSettings_INTERNAL_set_ambientEquatorColor(const ColorRGBAf* value);
void RenderSettings_INTERNAL_get_ambientGroundColor(ColorRGBAf* out);
void RenderSettings_INTERNAL_set_ambientGroundColor(const ColorRGBAf* value);
float RenderSettings_get_ambientIntensity();
void RenderSettings_set_ambientIntensity(float value);
void RenderSettings_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* out);
// A probe that differs from the stored one by no more than a small tolerance is dropped. Adding
// 0.000005 to a coefficient of 0.5 leaves 0.5, while adding 0.25 gives 0.75.
void RenderSettings_INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* value);
float RenderSettings_get_reflectionIntensity();
void RenderSettings_set_reflectionIntensity(float value);
int RenderSettings_get_reflectionBounces();
void RenderSettings_set_reflectionBounces(int value);
float RenderSettings_get_haloStrength();
void RenderSettings_set_haloStrength(float value);
float RenderSettings_get_flareStrength();
void RenderSettings_set_flareStrength(float value);
float RenderSettings_get_flareFadeSpeed();
void RenderSettings_set_flareFadeSpeed(float value);
int RenderSettings_get_defaultReflectionMode();
void RenderSettings_set_defaultReflectionMode(int value);
int RenderSettings_get_defaultReflectionResolution();
void RenderSettings_set_defaultReflectionResolution(int value);
ScriptingObjectPtr RenderSettings_get_skybox();
void RenderSettings_set_skybox(ScriptingObjectPtr material);
ScriptingObjectPtr RenderSettings_get_customReflection();
void RenderSettings_set_customReflection(ScriptingObjectPtr cubemap);
ScriptingObjectPtr RenderSettings_GetRenderSettings();
void RenderSettings_Reset();

int QualitySettings_GetQualityLevel();
// The index is clamped to the list, and the clamped value is what the preferences keep. With six
// levels, 100 selects 5 and -3 selects 0.
void QualitySettings_SetQualityLevel(int index, bool applyExpensiveChanges);
void QualitySettings_set_currentLevel(int index);
void QualitySettings_IncreaseLevel(bool applyExpensiveChanges);
// At level 0 the level stays 0 but is applied again, so its texture limit and anisotropic
// filtering are set a second time.
void QualitySettings_DecreaseLevel(bool applyExpensiveChanges);
ScriptingArrayPtr QualitySettings_get_names();
int QualitySettings_get_pixelLightCount();
void QualitySettings_set_pixelLightCount(int value);
int QualitySettings_get_shadowProjection();
void QualitySettings_set_shadowProjection(int value);
int QualitySettings_get_shadowCascades();
// Ends up as 1, 2 or 4 in the tested cases: 0 becomes 1, 3 becomes 2 and 8 becomes 4.
void QualitySettings_set_shadowCascades(int value);
float QualitySettings_get_shadowDistance();
void QualitySettings_set_shadowDistance(float value);
float QualitySettings_get_shadowNearPlaneOffset();
void QualitySettings_set_shadowNearPlaneOffset(float value);
float QualitySettings_get_shadowCascade2Split();
void QualitySettings_set_shadowCascade2Split(float value);
void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* out);
// Each component is clamped to 0..1 in the stored copy only, so -1, 0.5, 3 is kept as 0, 0.5, 1
// and the caller's vector stays as it was.
void QualitySettings_INTERNAL_set_shadowCascade4Split(const Vector3f* value);
int QualitySettings_get_masterTextureLimit();
void QualitySettings_set_masterTextureLimit(int value);
int QualitySettings_get_anisotropicFiltering();
void QualitySettings_set_anisotropicFiltering(int value);
float QualitySettings_get_lodBias();
void QualitySettings_set_lodBias(float value);
int QualitySettings_get_maximumLODLevel();
void QualitySettings_set_maximumLODLevel(int value);
int QualitySettings_get_particleRaycastBudget();
void QualitySettings_set_particleRaycastBudget(int value);
int QualitySettings_get_blendWeights();
void QualitySettings_set_blendWeights(int value);
bool QualitySettings_get_softVegetation();
void QualitySettings_set_softVegetation(bool value);
bool QualitySettings_get_realtimeReflectionProbes();
void QualitySettings_set_realtimeReflectionProbes(bool value);
bool QualitySettings_get_billboardsFaceCameraPosition();
void QualitySettings_set_billboardsFaceCameraPosition(bool value);
int QualitySettings_get_vSyncCount();
void QualitySettings_set_vSyncCount(int value);
int QualitySettings_get_antiAliasing();
// Only a value that differs from the current one asks for the screen mode again.
void QualitySettings_set_antiAliasing(int value);
int QualitySettings_get_asyncUploadTimeSlice();
// Clamped to 1..33.
void QualitySettings_set_asyncUploadTimeSlice(int value);
int QualitySettings_get_asyncUploadBufferSize();
// Clamped to 2..512.
void QualitySettings_set_asyncUploadBufferSize(int value);
int QualitySettings_get_maxQueuedFrames();
// Clamped to -1..10 before the graphics device receives it, so 20 arrives as 10 and -5 as -1.
void QualitySettings_set_maxQueuedFrames(int value);
int QualitySettings_get_desiredColorSpace();
// Equals the desired colour space only where the device supports sRGB. With linear (1) desired and
// no sRGB this gives 0.
int QualitySettings_get_activeColorSpace();

ScriptingArrayPtr LightmapSettings_get_lightmaps();
// A null array empties the list. A null element raises an exception naming its index, and the list
// set before stays whole.
void LightmapSettings_set_lightmaps(ScriptingArrayPtr lightmaps);
int LightmapSettings_get_lightmapsMode();
// Accepts 0 to 2. Other values raise an argument exception and leave the current mode in place.
void LightmapSettings_set_lightmapsMode(int mode);
ScriptingObjectPtr LightmapSettings_get_lightProbes();
void LightmapSettings_set_lightProbes(ScriptingObjectPtr probes);
void LightmapSettings_Reset();

void GraphicsSettings_SetShaderMode(int type, int mode);
// An unknown type does not fail: 7, for example, reads the deferred shading record.
int GraphicsSettings_GetShaderMode(int type);
void GraphicsSettings_SetCustomShader(int type, ScriptingObjectPtr shader);
ScriptingObjectPtr GraphicsSettings_GetCustomShader(int type);
} // namespace SettingsICalls
