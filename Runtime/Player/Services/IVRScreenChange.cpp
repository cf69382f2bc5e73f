/*
 * Stores the hook as given, so callers must test for null.
 */
#include "Runtime/Player/Services/IVRScreenChange.h"

namespace
{
IVRScreenChange* gVRScreenChange = nullptr;
}

IVRScreenChange* GetVRScreenChange()
{
    return gVRScreenChange;
}

void SetVRScreenChange(IVRScreenChange* hook)
{
    gVRScreenChange = hook;
}
