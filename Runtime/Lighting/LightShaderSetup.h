#pragma once
// Lights into shader inputs: the light type keywords, the forward base and
// add pass lights, the vertex light parameters of the device's built-in
// block (view-space positions, spot directions and attenuations of up to
// eight lights) and the light scissor rectangles. Main thread, inside the
// render loops.

#include "Runtime/Core/Math/Rect.h"

#include <cstddef>

class GfxDevice;
class Light;
class SharedLightData;
struct ActiveLight;
struct ForwardLightBlock;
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

// The forward base pass: up to four packed vertex lights (with the block's
// fades) and "VERTEXLIGHT_ON", then the main light or a black "_LightColor0".
void SetupForwardBaseLights(const ForwardLightBlock& block, ShaderPassContext& context);
// One forward add pass: the light's position, matrix, keywords, colour × fade
// and texture.
void SetupForwardAddLight(const SharedLightData& light, float fade, ShaderPassContext& context);
// "_LightColor0" = the shader record's colour × scale, and "_LightTexture0"
// the cookie, the default spot cookie or the attenuation texture by type.
void SetupLightColorAndCookie(const SharedLightData& light, float scale, ShaderPassContext& context);

// The light's rectangle (viewport units) in pixels of the viewport, the
// viewport's origin left out when asked, set as the scissor rectangle.
void SetupLightScissorRect(const Rectf& lightRect, const Rectf& viewport, bool ignoreOrigin, GfxDevice& device);
// The scissor on at that rectangle, or off.
void SetLightScissorEnabled(bool enabled, const RectInt& rect, GfxDevice& device);
