#pragma once
// The device's clean-up callback list: every entry runs when the device
// drops its dynamic resources (the base of GfxDevice::ResetDynamicResources),
// so that what the layers above keep for the frame goes with them. At most
// 64 entries; registering into a full list logs and adds nothing. Main thread.

#include "Runtime/Core/Utilities/CallbackArray.h"

CallbackArray& GetGfxDeviceCleanupCallbacks();
