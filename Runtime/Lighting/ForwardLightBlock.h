#pragma once
// The forward light block of one object: which of its listed lights are
// drawn in the base pass, which in add passes, which per vertex, and the
// spherical harmonics the rest fold into, with the fades that keep the
// choice from popping. Blocks are appended to a byte buffer the forward
// loop owns. Main thread, inside the render loop.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

#include <cstdint>

class ActiveLights;
class SharedLightData;
struct ActiveLight;
struct LightListPair;

struct ForwardLightBlock
{
    SphericalHarmonicsL2 sh;
    const ActiveLight* mainLight;
    int32_t additionalLightCount;
    int32_t vertexLightCount;
    float lastPixelLightFade;
    float lastVertexLightFade;
    // Then additionalLightCount + vertexLightCount light pointers.
    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
};

enum ForwardLightingFlags
{
    kForwardLightmapped = 1,
    kForwardVertexLit = 2,
    kForwardNoAddPass = 4,
    kForwardProbesHaveTetrahedra = 8,
    kForwardProbesHavePositions = 16
};

struct ForwardLightingInput
{
    uint32_t flags = 0;
    int pixelLightCount = 4;
    SphericalHarmonicsL2 ambient;
};

// What the block needs of the object's renderer and node.
struct ForwardLitObject
{
    int layer = 0;
    int lightProbeUsage = 0;
    uint16_t staticLightmapIndex = 0xFFFF;
    uint16_t realtimeLightmapIndex = 0xFFFF;
    AABB worldAABB;
    AABB localAABB;
    bool listHasOffScreenLights = false;
    // The light probes blended at the renderer (27 coefficients), when it
    // is lit by probes and the blend succeeded; null otherwise.
    const float* interpolatedProbe = nullptr;
};

// Appends the object's block and returns its offset in the buffer.
size_t BuildForwardLightBlock(dynamic_array<uint8_t>& buffer, const LightListPair* list, size_t count,
                              const ActiveLights& lights, const ForwardLitObject& object,
                              const ForwardLightingInput& input);
inline const ForwardLightBlock& GetForwardLightBlock(const dynamic_array<uint8_t>& buffer, size_t offset)
{
    return *reinterpret_cast<const ForwardLightBlock*>(buffer.data() + offset);
}

ColorRGBAf CalculateLightObjectColor(const SharedLightData& light, const Vector3f& center, const AABB& localAABB);
void AddLightToSH(const ForwardLitObject& object, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight);
