/*
 * Lists the native functions behind two managed classes: the larger group works on a procedural
 * material, the group at the end on a procedural texture. A function that concerns a single object
 * takes its managed wrapper first, and a named property is then picked by a managed string, so a
 * typed getter and its setter share the same self and name. Booleans, numbers and enum indices
 * cross by value, vectors and colours through pointers, and textures as wrappers. The functions
 * without a self are not tied to one material.
 */
#pragma once
// The internal calls of "QueltEngine.ProceduralMaterial" and
// "QueltEngine.ProceduralTexture": named properties, presets and settings,
// after the self check. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

// Declarations are enough for these two, since the signatures below use them through pointers;
// code that reads or writes the values needs the full types.
struct ColorRGBAf;
struct Vector4f;

namespace ProceduralMaterialICalls
{
ScriptingArrayPtr ProceduralMaterial_GetProceduralPropertyDescriptions(ScriptingObjectPtr self);
bool ProceduralMaterial_HasProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name);
bool ProceduralMaterial_GetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name);
bool ProceduralMaterial_IsProceduralPropertyVisible(ScriptingObjectPtr self, ScriptingStringPtr name);
void ProceduralMaterial_SetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name, bool value);
float ProceduralMaterial_GetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name);
void ProceduralMaterial_SetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value);
// The result comes back through out, so the caller provides the storage; the matching setter takes
// a const pointer and hands nothing back.
void ProceduralMaterial_INTERNAL_CALL_GetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                          Vector4f* out);
void ProceduralMaterial_INTERNAL_CALL_SetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                          const Vector4f* value);
void ProceduralMaterial_INTERNAL_CALL_GetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                         ColorRGBAf* out);
void ProceduralMaterial_INTERNAL_CALL_SetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                         const ColorRGBAf* value);
int ProceduralMaterial_GetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name);
// The choice is given as an int index, the same kind of value that the getter returns, and not as
// the text of an option.
void ProceduralMaterial_SetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name, int index);
ScriptingObjectPtr ProceduralMaterial_GetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name);
void ProceduralMaterial_SetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name,
                                             ScriptingObjectPtr texture);
ScriptingStringPtr ProceduralMaterial_get_preset(ScriptingObjectPtr self);
void ProceduralMaterial_set_preset(ScriptingObjectPtr self, ScriptingStringPtr text);
bool ProceduralMaterial_get_isLoadTimeGenerated(ScriptingObjectPtr self);
void ProceduralMaterial_set_isLoadTimeGenerated(ScriptingObjectPtr self, bool value);
// Read through this getter alone, while the load-time flag above has a setter as well.
int ProceduralMaterial_get_loadingBehavior(ScriptingObjectPtr self);
bool ProceduralMaterial_get_isReadable(ScriptingObjectPtr self);
void ProceduralMaterial_set_isReadable(ScriptingObjectPtr self, bool value);
bool ProceduralMaterial_IsProceduralPropertyCached(ScriptingObjectPtr self, ScriptingStringPtr name);
void ProceduralMaterial_CacheProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name, bool value);
void ProceduralMaterial_ClearCache(ScriptingObjectPtr self);
int ProceduralMaterial_get_cacheSize(ScriptingObjectPtr self);
void ProceduralMaterial_set_cacheSize(ScriptingObjectPtr self, int value);
int ProceduralMaterial_get_animationUpdateRate(ScriptingObjectPtr self);
void ProceduralMaterial_set_animationUpdateRate(ScriptingObjectPtr self, int value);
void ProceduralMaterial_RebuildTextures(ScriptingObjectPtr self);
void ProceduralMaterial_RebuildTexturesImmediately(ScriptingObjectPtr self);
bool ProceduralMaterial_get_isProcessing(ScriptingObjectPtr self);
// Takes no self, so a call cannot be limited to one material.
void ProceduralMaterial_StopRebuilds();
bool ProceduralMaterial_get_isSupported();
int ProceduralMaterial_get_substanceProcessorUsage();
void ProceduralMaterial_set_substanceProcessorUsage(int value);
ScriptingArrayPtr ProceduralMaterial_GetGeneratedTextures(ScriptingObjectPtr self);
ScriptingObjectPtr ProceduralMaterial_GetGeneratedTexture(ScriptingObjectPtr self, ScriptingStringPtr name);
bool ProceduralMaterial_get_isCachedDataAvailable(ScriptingObjectPtr self);
// From here on self is the wrapper of a procedural texture and not of a material; the next call
// leads from the texture to its material.
int ProceduralTexture_GetProceduralOutputType(ScriptingObjectPtr self);
ScriptingObjectPtr ProceduralTexture_GetProceduralMaterial(ScriptingObjectPtr self);
bool ProceduralTexture_HasBeenGenerated(ScriptingObjectPtr self);
int ProceduralTexture_get_format(ScriptingObjectPtr self);
// The block is given by a corner and a size, and the pixels come back in a managed array.
ScriptingArrayPtr ProceduralTexture_GetPixels32(ScriptingObjectPtr self, int x, int y, int width, int height);
bool ProceduralTexture_get_hasAlpha(ScriptingObjectPtr self);
} // namespace ProceduralMaterialICalls
