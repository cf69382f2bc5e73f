/*
 * Sorts an object's lights into a main light, pixel lights, vertex lights and spherical harmonics,
 * and writes the result as one variable-length block. BuildForwardLightBlock gathers the choice in
 * a BlockBuilder, lets ComputeForwardLightFades adjust it once the loop has settled the counts,
 * and hands it to Append, which alone writes to the buffer. A vertex-lit object leaves early, with
 * neither main light nor harmonics. Blocks store addresses of elements of ActiveLights, so that
 * array must stay alive and in place while they are read.
 */
#include "Runtime/Lighting/ForwardLightBlock.h"

#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ObjectLightLists.h"
#include "Runtime/Lighting/SharedLightData.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// When the importances on either side of a light differ by this much or more, its fade stays at 1.
const float kFadeBiasLimit = 1000.0f;

// The block under construction: its header and its light pointers, the
// additional lights first, then the vertex lights.
struct BlockBuilder
{
    ForwardLightBlock header{};
    std::vector<const ActiveLight*> additional;
    // Holds at most four lights when finished, or eight for a vertex-lit object.
    std::vector<const ActiveLight*> vertex;
};

// Nearly 1 when the light matches the one before it, 0 when it has sunk to the one after, so a
// light is faded out by the time it loses its place. The 0.001 keeps the division finite when all
// three are equal.
float FadeBetween(float before, float at, float after)
{
    return std::clamp((at - after) / (before - after + 0.001f), 0.0f, 1.0f);
}

void ComputeForwardLightFades(const LightListPair* list, const ActiveLights& lights, size_t n, int lastPixel,
                              bool lightmapped, const ForwardLitObject& object, BlockBuilder& b)
{
    auto importance = [list](int i) { return list[i].importance; };
    // Counted before the faded pixel light is inserted below, so that light is not counted twice.
    int v = int(b.additional.size() + b.vertex.size()) - 1;
    b.header.lastPixelLightFade = 1.0f;
    // A fade needs a neighbour on both sides; lastPixel is -1 when no automatic light took the
    // last pixel slot.
    if (lastPixel > 0 && lastPixel < int(n) - 1 &&
        importance(lastPixel - 1) - importance(lastPixel + 1) < kFadeBiasLimit)
    {
        const float g = FadeBetween(importance(lastPixel - 1), importance(lastPixel), importance(lastPixel + 1));
        b.header.lastPixelLightFade = g;
        // The share the pixel pass loses, 1 - g, is made up per vertex or in the harmonics.
        // Lightmapped objects get the fade alone.
        if (!lightmapped)
        {
            const ActiveLight& r = lights.lights[size_t(list[lastPixel].lightIndex)];
            if (r.lightType == kLightDirectional)
                AddLightToSH(object, *r.lightData, b.header.sh, 1.0f - g);
            else
            {
                b.vertex.insert(b.vertex.begin(), &r);
                if (b.vertex.size() > 4)
                {
                    // The insertion pushed out the least important vertex light, so the fade moves
                    // one place up. With six point lights and two pixel slots, light 5 drops out
                    // and v goes from 5 to 4.
                    b.vertex.resize(4);
                    --v;
                }
            }
        }
    }
    if (!b.vertex.empty())
    {
        b.header.lastVertexLightFade = 1.0f;
        if (v > 0 && v < int(n) - 1 && importance(v - 1) - importance(v + 1) < kFadeBiasLimit)
            b.header.lastVertexLightFade = FadeBetween(importance(v - 1), importance(v), importance(v + 1));
    }
}

size_t Append(dynamic_array<uint8_t>& buffer, BlockBuilder& b)
{
    b.header.additionalLightCount = int32_t(b.additional.size());
    b.header.vertexLightCount = int32_t(b.vertex.size());
    // Callers keep this offset rather than a pointer, because a later resize may move the buffer.
    const size_t offset = buffer.size();
    const size_t bytes = sizeof(ForwardLightBlock) + (b.additional.size() + b.vertex.size()) * sizeof(void*);
    buffer.resize_uninitialized(offset + bytes);
    std::memcpy(buffer.data() + offset, &b.header, sizeof(ForwardLightBlock));
    uint8_t* p = buffer.data() + offset + sizeof(ForwardLightBlock);
    for (const ActiveLight* l : b.additional)
    {
        std::memcpy(p, &l, sizeof(void*));
        p += sizeof(void*);
    }
    for (const ActiveLight* l : b.vertex)
    {
        std::memcpy(p, &l, sizeof(void*));
        p += sizeof(void*);
    }
    return offset;
}
} // namespace

// GetLights reads the pointers directly behind the header, and the next block starts right after
// them, so both rely on this.
static_assert(sizeof(ForwardLightBlock) % alignof(void*) == 0, "light pointers follow the header aligned");

ColorRGBAf CalculateLightObjectColor(const SharedLightData& light, const Vector3f& center, const AABB& localAABB)
{
    if (light.m_Type == kLightDirectional)
        return light.m_FinalColor;
    // The squared extent is a floor for the squared distance, so a large object is not lit at full
    // strength just because its centre is near the light.
    const float e = Dot(localAABB.m_Extent, localAABB.m_Extent);
    const Vector3f delta = center - light.m_LocalToWorld.GetPosition();
    const float v = std::max(Dot(delta, delta), e);
    const float range2 = light.m_Range * light.m_Range;
    // With range 10 and distance 5 this is 1 / (1 + 0.25 * 25), about 0.138.
    float w = 1.0f / (1.0f + 25.0f / range2 * v);
    if (range2 < e)
        w = w * range2 / e;
    return light.m_FinalColor * w;
}

void AddLightToSH(const ForwardLitObject& object, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight)
{
    Vector3f direction;
    if (light.m_Type == kLightDirectional)
        direction = -light.m_LocalToWorld.GetAxisZ();
    else
    {
        const Vector3f delta = light.m_LocalToWorld.GetPosition() - object.worldAABB.m_Center;
        const float length = std::sqrt(Dot(delta, delta));
        // A light at the object's centre has no direction; the zero vector avoids dividing by
        // almost nothing.
        direction = length > 1e-5f ? delta / length : Vector3f(0, 0, 0);
    }
    const ColorRGBAf colour = CalculateLightObjectColor(light, object.worldAABB.m_Center, object.localAABB) * weight;
    sh.AddDirectionalLight(direction, colour);
}

size_t BuildForwardLightBlock(dynamic_array<uint8_t>& buffer, const LightListPair* list, size_t n,
                              const ActiveLights& lights, const ForwardLitObject& object,
                              const ForwardLightingInput& input)
{
    const uint32_t layerBit = 1u << (object.layer & 31);
    // Both 0xFFFE and 0xFFFF mean no lightmap.
    const bool unlitByLightmaps = object.staticLightmapIndex >= 0xFFFE && object.realtimeLightmapIndex >= 0xFFFE;
    const bool probes =
        unlitByLightmaps && ((object.lightProbeUsage == 1 && (input.flags & kForwardProbesHaveTetrahedra)) ||
                             (object.lightProbeUsage == 2 && (input.flags & kForwardProbesHavePositions)));
    const bool vertexLit = (input.flags & kForwardVertexLit) != 0;
    // Off-screen lights only light vertex-lit objects.
    std::vector<LightListPair> onScreen;
    if (!vertexLit && object.listHasOffScreenLights)
    {
        for (size_t i = 0; i < n; ++i)
            if (!lights.lights[size_t(list[i].lightIndex)].offScreen)
                onScreen.push_back(list[i]);
        // Everything below, the fade neighbours included, indexes the filtered list, so list and n
        // must change together.
        list = onScreen.data();
        n = onScreen.size();
    }
    BlockBuilder b;
    b.header.mainLight = nullptr;
    b.header.lastPixelLightFade = 1.0f;
    b.header.lastVertexLightFade = 1.0f;
    b.header.sh.SetZero();
    if (vertexLit)
    {
        for (size_t i = 0; i < std::min<size_t>(n, 8); ++i)
            b.vertex.push_back(&lights.lights[size_t(list[i].lightIndex)]);
        return Append(buffer, b);
    }
    if (lights.hasMainLight)
    {
        // The main light is taken from index 0, whether or not the object's list contains it.
        const ActiveLight& main = lights.lights[0];
        if ((main.cullingMask & layerBit) != 0 && !main.hasCookie && !(probes && main.lightmapMode == 1))
            b.header.mainLight = &main;
    }
    // With probes the harmonics start at zero, and the interpolated probe is added at the end in
    // place of the ambient.
    if (!probes)
        b.header.sh = input.ambient;
    const bool lightmapped = (input.flags & kForwardLightmapped) != 0;
    int lastPixel = -1;
    for (size_t i = 0; i < n; ++i)
    {
        const ActiveLight& r = lights.lights[size_t(list[i].lightIndex)];
        const int m = r.renderMode;
        const bool skipBaked = lightmapped && r.lightmapMode == 0;
        if (b.header.mainLight != nullptr && list[i].lightIndex == 0 && !skipBaked)
            continue;
        // Without a main light, the first suitable directional light in the list is promoted and
        // uses up no pixel slot.
        if (b.header.mainLight == nullptr && r.lightType == kLightDirectional && m != kLightRenderForceVertex &&
            !r.hasCookie && !skipBaked)
            b.header.mainLight = &r;
        else if ((m == kLightRenderForcePixel ||
                  (m != kLightRenderForceVertex && int(b.additional.size()) < input.pixelLightCount)) &&
                 (input.flags & kForwardNoAddPass) == 0)
        {
            b.additional.push_back(&r);
            // Only an automatic light that fills the last slot can fade; forced lights take slots
            // too, and may exceed the limit.
            if (int(b.additional.size()) == input.pixelLightCount && m != kLightRenderForcePixel)
                lastPixel = int(i);
        }
        else if (!lightmapped)
        {
            // The list runs from most to least important, so the first four non-directional lights
            // left over stay per vertex.
            if (r.lightType == kLightDirectional || b.vertex.size() >= 4)
                AddLightToSH(object, *r.lightData, b.header.sh, 1.0f);
            else
                b.vertex.push_back(&r);
        }
    }
    ComputeForwardLightFades(list, lights, n, lastPixel, lightmapped, object, b);
    if (probes && object.interpolatedProbe != nullptr)
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            b.header.sh[i] += object.interpolatedProbe[i];
    return Append(buffer, b);
}
