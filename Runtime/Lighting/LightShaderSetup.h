#pragma once
// Lights into shader inputs: the light type keywords and the vertex light
// parameters of the device's built-in block (view-space positions, spot
// directions and attenuations of up to eight lights). Main thread, inside
// the render loops.

#include <cstddef>

class Light;
class SharedLightData;
struct ActiveLight;
struct LightShaderRecord;
struct ShaderPassContext;

// Clears keyword bits 0 to 4 and sets the one of the light's type (and cookie).
void SetLightTypeKeywords(const SharedLightData& light, ShaderPassContext& context);
// count <= 8 records; the remaining slots get black lights at (0, 0, 1, 0).
void SetupVertexLightParams(size_t count, const LightShaderRecord* records, ShaderPassContext& context);
// The first eight, colours scaled by each record's visibility fade.
void SetupVertexLightsFromActiveLights(size_t count, const ActiveLight* const* lights, ShaderPassContext& context);
// The scripting call: the non-null lights in order, at most eight, with the
// fixed-function ambient.
void SetupVertexLightsFromLights(const Light* const* lights, size_t count, ShaderPassContext& context);
