#pragma once
// The graphics device as start-up and shut-down see it: the device layer
// chooses and creates it (GfxDeviceSelection) from the command line and the
// build settings; the player supplies what that choice reads of it and tells
// the native plug-ins. The device itself and its global access are the
// device layer's. Main thread.

#include "Runtime/GfxDevice/GfxDevice.h"

// Hands the device layer the build settings' graphics API list.
void InstallPlayerGfxDeviceHooks();
// Creates the main device with flags 0 unless one exists, and tells the
// plug-ins; null when no device could be made.
GfxDevice* CreatePlayerGfxDevice();
// Tells the plug-ins the device goes away, then destroys it.
void ShutdownGfxDevice();
// Installs a device the caller owns in place of the created one (null for
// none); returns the previous one. Tests only.
GfxDevice* SetGfxDeviceForTests(GfxDevice* device);

// The table of interfaces handed to a native plug-in's load entry; the
// device layer fills it. Its address is stable for the process.
struct PluginInterfaceTable;
PluginInterfaceTable* GetPluginInterfaces();
