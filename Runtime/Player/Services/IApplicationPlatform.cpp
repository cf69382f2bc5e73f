#include "Runtime/Player/Services/IApplicationPlatform.h"

namespace
{
IApplicationPlatform gDefaultPlatform;
IApplicationPlatform* gPlatform = nullptr;
} // namespace

IApplicationPlatform& GetApplicationPlatform()
{
    return gPlatform != nullptr ? *gPlatform : gDefaultPlatform;
}

void SetApplicationPlatform(IApplicationPlatform* platform)
{
    gPlatform = platform;
}
