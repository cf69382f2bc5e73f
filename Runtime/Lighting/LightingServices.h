#pragma once
// What the lighting settings need of parts that sit above the rendering core
// or are not built yet, installed by them; each call tests its pointer and
// does without it. Installed and used on the main thread.

#include "Runtime/Core/Math/ColorRGBA.h"

#include <cstdint>

class Object;

// A renderer's lightmap indices: the static index in the low 16 bits, the
// realtime index in the high 16 bits.
typedef void RendererLightmapIndicesVisitor(uint32_t& packedIndices, void* user);

struct LightingServices
{
    // The built-in resource of that class and name, or null.
    Object* (*findBuiltinResource)(int classID, const char* name) = nullptr;
    // Visits the lightmap indices of every loaded renderer, enabled or not.
    void (*forEachRendererLightmapIndices)(RendererLightmapIndicesVisitor* visit, void* user) = nullptr;
    // The lightmap indices of a loaded object that is a renderer, else null.
    uint32_t* (*rendererLightmapIndices)(Object& object) = nullptr;
    // The current quality level's shadow resolution (0 without the player).
    int (*qualityShadowResolution)() = nullptr;
};

void SetLightingServices(const LightingServices& services);
const LightingServices& GetLightingServices();
