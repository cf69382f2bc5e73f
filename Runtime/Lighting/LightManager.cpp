#include "Runtime/Lighting/LightManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace
{
LightManager* gLightManager = nullptr;
ReflectionProbeManager* gReflectionProbeManager = nullptr;
} // namespace

Object* LightManager::FindMainDirectionalLight(bool) const
{
    return nullptr;
}

void LightManager::InitializeList()
{
    if (gLightManager == nullptr)
        gLightManager = QUELT_NEW(LightManager, kMemRenderer)();
}

void LightManager::CleanupList()
{
    QUELT_DELETE(gLightManager, kMemRenderer);
    gLightManager = nullptr;
}

LightManager* GetLightManagerPtr()
{
    return gLightManager;
}

void ReflectionProbeManager::SetDefaultReflection(const PPtrBase& texture, float intensity)
{
    m_DefaultReflection = texture.GetInstanceID();
    m_DefaultIntensity = intensity;
    ++m_SetCount;
}

void CreateReflectionProbeManager()
{
    if (gReflectionProbeManager == nullptr)
        gReflectionProbeManager = QUELT_NEW(ReflectionProbeManager, kMemRenderer)();
}

void DestroyReflectionProbeManager()
{
    QUELT_DELETE(gReflectionProbeManager, kMemRenderer);
    gReflectionProbeManager = nullptr;
}

ReflectionProbeManager* GetReflectionProbeManagerPtr()
{
    return gReflectionProbeManager;
}
