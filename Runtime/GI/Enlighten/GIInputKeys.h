#pragma once
// What tells the GI runtime manager that the solver's inputs changed: 128-bit
// keys of the environment, of each light and of a material, which change
// whenever an input that matters to the solver does; the ambient colours
// scaled for the solver; the lights that take part in realtime GI; and one
// light's description as the kit's light command carries it. Keys append
// values with SpookyHash, the key so far as the seeds. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/Hash128.h"

#include <cstdint>
#include <vector>

class Light;
class RenderSettings;
namespace Enlighten
{
class MultithreadCpuUpdateManager;
}
namespace Quelt
{
class Material;
}

// A float as keys take it: (int)(v * 1000 + 0.5), held within the 32-bit
// range; not a number gives the lowest value.
int32_t QuantiseForKey(float value);
Hash128 AppendToKey(const Hash128& key, const void* bytes, size_t size);
template <class T> Hash128 AppendValueToKey(const Hash128& key, const T& value)
{
    return AppendToKey(key, &value, sizeof(value));
}

Hash128 ComputeDirectionKey(const Vector3f& direction);
Hash128 ComputeMatrixKey(const Matrix4x4f& matrix);
// Zero without a material; independent of the order of its properties.
Hash128 ComputeMaterialKey(const Quelt::Material* material);
Hash128 ComputeSkyboxKey(const Quelt::Material* skybox, const RenderSettings& settings);
Hash128 ComputeSkyboxAmbientKey(const RenderSettings& settings);
Hash128 ComputeFlatAmbientKey(const RenderSettings& settings);
Hash128 ComputeTrilightAmbientKey(const RenderSettings& settings);
// Zero for an ambient intensity of 0 or less.
Hash128 ComputeEnvironmentKey(const RenderSettings& settings);
Hash128 ComputeLightKey(const Light& light);

ColorRGBAf GetScaledAmbientSkyColorLinear(const RenderSettings& settings);
ColorRGBAf GetScaledAmbientSkyColor(const RenderSettings& settings);
ColorRGBAf GetScaledAmbientEquatorColor(const RenderSettings& settings);
ColorRGBAf GetScaledAmbientGroundColor(const RenderSettings& settings);

// The enabled, active, not persistent lights of the light manager whose
// lightmapping value v (2 for area lights) satisfies (mask & v) == v.
size_t CollectRealtimeGILights(std::vector<Light*>& out, int mask);

// The solver's light falloff: a leading 0, then 13 values.
struct GILightFalloffTable
{
    int32_t leading = 0;
    float values[13];
};
const GILightFalloffTable& GetLightFalloffTable();

// A light as the kit's light command describes it.
struct GILightDescription
{
    int32_t kind = 0; // 0 spot, 1 point, 2 directional
    Vector4f position;
    Vector4f direction;
    ColorRGBAf colour;
    float range = 0.0f;
    float spotAngle = 0.0f;
    float cone = 0.0f;
    const GILightFalloffTable* falloff = nullptr;
    bool flags[2] = {false, false};
    int32_t values[2] = {0, 1};
};
// Whether the values the solver takes from the light (colour, intensity,
// bounce intensity, range, spot angle, place and turn) are all finite.
bool IsLightFinite(const Light& light);
// False for area and unknown lights and for lights without bounce intensity.
bool DescribeLight(const Light& light, GILightDescription& out);
// The spot's cone value: 2 atan(0.71875 tan(angle / 2)), angle in degrees.
float SpotConeValue(float spotAngleDegrees);

// Hands the light to the solver under its key; false without an update
// manager or for a light that DescribeLight refuses.
bool EnqueueLightCommand(const Hash128& lightKey, const Light& light, Enlighten::MultithreadCpuUpdateManager* manager);

// The environment cube: 6 faces of resolution x resolution texels of four
// floats (r, g, b, 1), faces +X, -X, +Y, -Y, +Z, -Z.
// One 8-bit face (channel bytes 1, 2, 3 red, green, blue) into the buffer's
// face, times the intensity, gamma to linear.
void ConvertByteFaceToEnvironment(int face, const uint8_t* texels, int resolution, float* buffer, float intensity);
// The skybox (ambient mode 0 with a skybox material) drawn into the cube,
// trilight faces, or the flat ambient colour; false without a buffer or when
// the skybox could not be drawn.
bool RenderEnvironment(const RenderSettings& settings, int resolution, float* buffer);
