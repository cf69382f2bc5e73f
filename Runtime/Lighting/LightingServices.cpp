/*
 * Keeps one copy of the installed services and returns a reference to it.
 */
#include "Runtime/Lighting/LightingServices.h"

namespace
{
LightingServices gLightingServices;
}

void SetLightingServices(const LightingServices& services)
{
    gLightingServices = services;
}

const LightingServices& GetLightingServices()
{
    return gLightingServices;
}
