/*
 * Creates the solver's manager and its systems with GeoNew and hands the manager back through
 * GeoDelete in Release, leaving flushing to the base class.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Runtime/GI/Enlighten/AtlasedSystem.h"

HLRTManager::HLRTManager(const Enlighten::UpdateManagerProperties& properties)
    : Enlighten::MultithreadCpuUpdateManager(properties)
{
}

void HLRTManager::Release()
{
    // The object is gone after this call, and a plain delete would not match the GeoNew in
    // CreateHLRTManager.
    Geo::GeoDelete(this);
}

HLRTManager::~HLRTManager() = default;

void HLRTManager::FlushCommands()
{
    Enlighten::MultithreadCpuUpdateManager::FlushCommands();
}

Enlighten::CpuSystem* HLRTManager::CreateCpuSystem(const Enlighten::RadSystemCore* core,
                                                   const Enlighten::InputWorkspace* input, const void* visibility,
                                                   int flags)
{
    return Geo::GeoNew<AtlasedSystem>(core, input, visibility, flags);
}

HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties)
{
    return Geo::GeoNew<HLRTManager>(properties);
}
