#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Storage/Files/SystemFunctions.h"

#include <algorithm>
#include <cstdint>

namespace
{
GIDebugVisualisation* gGIDebugVisualisation = nullptr;

void CreateGIDebugVisualisation(void*)
{
    if (gGIDebugVisualisation == nullptr)
        gGIDebugVisualisation = QUELT_NEW(GIDebugVisualisation, kMemGI)();
}

void DestroyGIDebugVisualisation(void*)
{
    QUELT_DELETE(gGIDebugVisualisation, kMemGI);
    gGIDebugVisualisation = nullptr;
}

StaticInitCleanupRegistrar gGIDebugVisualisationRegistrar(&CreateGIDebugVisualisation, &DestroyGIDebugVisualisation, 0);
} // namespace

bool HasGIDebugVisualisation()
{
    return gGIDebugVisualisation != nullptr;
}

GIDebugVisualisation* GetGIDebugVisualisation()
{
    return gGIDebugVisualisation;
}

void GIDebugVisualisation::BuildInstanceList(const EnlightenSceneMapping& mapping, dynamic_array<Instance>& out)
{
    out.clear();
    const dynamic_array<EnlightenRendererInformation>& renderers = mapping.GetRenderers();
    const dynamic_array<EnlightenSystemInformation>& systems = mapping.GetSystems();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const EnlightenRendererInformation& record = renderers[i];
        const int id = record.renderer.GetInstanceID();
        Object* object = PPtrBase::Dereference(id);
        if (object != nullptr && object->IsDerivedFrom(ClassID(Terrain)))
        {
            // A terrain split into chunk systems is listed once: at the first
            // renderer of its first system.
            int first = 0, nx = 0, ny = 0;
            if (mapping.FindTerrainChunks(id, first, nx, ny) && first >= 0 && size_t(first) < systems.size() &&
                systems[size_t(first)].rendererIndex != i)
                continue;
        }
        Instance instance;
        instance.rendererID = object != nullptr ? id : 0;
        if (record.systemId >= 0 && size_t(record.systemId) < systems.size())
            instance.systemHash = systems[size_t(record.systemId)].inputSystemHash;
        out.push_back(instance);
    }
}

bool GIDebugVisualisation::CurrentInstances(dynamic_array<Instance>& out) const
{
    out.clear();
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings != nullptr)
        BuildInstanceList(settings->GetEnlightenSceneMapping(), out);
    return !out.empty();
}

void GIDebugVisualisation::Select(const dynamic_array<Instance>& list, int index)
{
    m_Index = index;
    m_Renderer = list[size_t(index)].rendererID;
    m_SystemHash = list[size_t(index)].systemHash;
}

void GIDebugVisualisation::SetCycleMode(bool on)
{
    if (on != m_CycleMode)
    {
        m_Index = 0;
        m_Renderer = 0;
        m_SystemHash = Hash128();
        ClearGIDebugTexture();
    }
    m_CycleMode = on;
    if (on)
    {
        m_NextCycleTime = GetTimeSinceStartup() + m_CycleInterval;
        CycleSkipInstances(0);
    }
}

void GIDebugVisualisation::CycleSkipInstances(int count)
{
    dynamic_array<Instance> list(kMemTempAlloc);
    if (!CurrentInstances(list))
        return;
    const int b = int(list.size());
    int index = count % b + m_Index;
    if (index >= b)
        index -= b;
    else if (index < 0)
        index += b;
    index = index < 0 ? 0 : (index > b - 1 ? b - 1 : index);
    Select(list, index);
}

void GIDebugVisualisation::CycleSkipSystems(int count)
{
    dynamic_array<Instance> list(kMemTempAlloc);
    if (!CurrentInstances(list) || count == 0)
        return;
    const int b = int(list.size());
    const int step = count > 0 ? 1 : -1;
    int index = m_Index < 0 || m_Index >= b ? 0 : m_Index;
    int lastSelected = index;
    int64_t steps = count < 0 ? -int64_t(count) : int64_t(count);
    // Each selection depends only on the one before, so the walk repeats
    // itself: a script's huge count is cut to what is left of the cycle.
    dynamic_array<int64_t> firstSeen(kMemTempAlloc);
    firstSeen.resize_initialized(size_t(b), -1);
    for (int64_t found = 0; found < steps;)
    {
        index = (index + step + b) % b;
        if (list[size_t(index)].systemHash != m_SystemHash)
        {
            Select(list, index);
            lastSelected = index;
            ++found;
            if (firstSeen[size_t(index)] >= 0)
            {
                const int64_t period = found - firstSeen[size_t(index)];
                steps = found + (steps - found) % period;
                std::fill(firstSeen.begin(), firstSeen.end(), int64_t(-1));
            }
            else
                firstSeen[size_t(index)] = found;
        }
        else if (index == lastSelected)
            break;
    }
}

void GIDebugVisualisation::ClearGIDebugTexture()
{
    m_TextureHash = Hash128();
    if (Object* texture = PPtrBase::Dereference(m_TextureID))
        DestroySingleObject(texture);
    m_TextureID = 0;
}

void GIDebugVisualisation::AdvanceCycle(double now)
{
    if (!m_CycleMode || m_Paused || !(now > m_NextCycleTime))
        return;
    m_NextCycleTime = now + m_CycleInterval;
    CycleSkipInstances(1);
}
