#pragma once
// The internal calls of "QueltEngine.ProceduralMaterial" and
// "QueltEngine.ProceduralTexture": named properties, presets and settings,
// after the self check. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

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
void ProceduralMaterial_INTERNAL_CALL_GetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                          Vector4f* out);
void ProceduralMaterial_INTERNAL_CALL_SetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                          const Vector4f* value);
void ProceduralMaterial_INTERNAL_CALL_GetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                         ColorRGBAf* out);
void ProceduralMaterial_INTERNAL_CALL_SetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                         const ColorRGBAf* value);
int ProceduralMaterial_GetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name);
void ProceduralMaterial_SetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name, int index);
ScriptingObjectPtr ProceduralMaterial_GetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name);
void ProceduralMaterial_SetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name,
                                             ScriptingObjectPtr texture);
ScriptingStringPtr ProceduralMaterial_get_preset(ScriptingObjectPtr self);
void ProceduralMaterial_set_preset(ScriptingObjectPtr self, ScriptingStringPtr text);
bool ProceduralMaterial_get_isLoadTimeGenerated(ScriptingObjectPtr self);
void ProceduralMaterial_set_isLoadTimeGenerated(ScriptingObjectPtr self, bool value);
int ProceduralMaterial_get_loadingBehavior(ScriptingObjectPtr self);
bool ProceduralMaterial_get_isReadable(ScriptingObjectPtr self);
void ProceduralMaterial_set_isReadable(ScriptingObjectPtr self, bool value);
int ProceduralTexture_GetProceduralOutputType(ScriptingObjectPtr self);
bool ProceduralTexture_get_hasAlpha(ScriptingObjectPtr self);
} // namespace ProceduralMaterialICalls
