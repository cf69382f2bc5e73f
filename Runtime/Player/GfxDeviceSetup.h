#pragma once
// The graphics device as start-up and shut-down see it: the type asked for
// (by the command line or batch mode) and the one device this player can
// make so far, the null device (type 4), which draws nothing and is always
// valid. The device itself and its global access are the device layer's.
// Main thread.

#include "Runtime/GfxDevice/GfxDeviceStub.h"

// Batch mode asks for the null device; so may the command line later.
void RequestGfxDeviceType(GfxDeviceRenderer renderer);
GfxDeviceRenderer GetRequestedGfxDeviceType();
// The requested device; null when it is one this player cannot make.
GfxDevice* CreateGfxDevice();
// Tells the plug-ins the device goes away, then destroys it.
void ShutdownGfxDevice();
// Installs a device the caller owns in place of the created one (null for
// none); returns the previous one. Tests only.
GfxDevice* SetGfxDeviceForTests(GfxDevice* device);

// The registry of interfaces handed to a native plug-in's load entry; the
// device layer fills it. Its address is stable for the process.
struct PluginInterfaces;
PluginInterfaces* GetPluginInterfaces();
