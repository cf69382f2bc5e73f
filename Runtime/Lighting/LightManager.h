#pragma once
// Stand-ins for the light list and the reflection probe manager until lights
// and reflection probes are built: the render settings create and free them
// with their class and hand them what they set. No light registers yet, so
// the list stays empty and there is no main directional light. Main thread.

#include "Runtime/Objects/PPtr.h"

#include <vector>

class Object;

class LightManager
{
public:
    // Lights in registration order (none until lights exist).
    const std::vector<Object*>& GetAllLights() const { return m_Lights; }
    // The main directional light, null when there is none.
    Object* FindMainDirectionalLight(bool filtered = false) const;

    static void InitializeList();
    static void CleanupList();

private:
    std::vector<Object*> m_Lights;
};

// Null outside InitializeList ... CleanupList.
LightManager* GetLightManagerPtr();

class ReflectionProbeManager
{
public:
    // Stores the reference (resolved or not) and the intensity.
    void SetDefaultReflection(const PPtrBase& texture, float intensity);
    int GetDefaultReflectionInstanceID() const { return m_DefaultReflection; }
    float GetDefaultReflectionIntensity() const { return m_DefaultIntensity; }
    int GetSetDefaultReflectionCount() const { return m_SetCount; }

    // Non-zero while a reflection probe renders.
    int renderingNesting = 0;

private:
    int m_DefaultReflection = 0;
    float m_DefaultIntensity = 1.0f;
    int m_SetCount = 0;
};

void CreateReflectionProbeManager();
void DestroyReflectionProbeManager();
// Null while none exists.
ReflectionProbeManager* GetReflectionProbeManagerPtr();
