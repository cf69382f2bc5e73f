#pragma once
// The registry of interfaces that native plug-ins ask for by GUID, and the
// four the graphics device layer registers: the generic graphics interface
// (renderer and device-event callbacks) and one per Direct3D version. Made
// by the static initialisation and freed by its clean-up; no lock: the
// player fills it before any plug-in loads, and plug-ins register while
// they are loaded.

#include "Runtime/GfxDevice/QueltPluginInterface.h"

void CreatePluginInterfaceRegistry(void* = nullptr);
void DestroyPluginInterfaceRegistry(void* = nullptr);
// The table passed to each plug-in's "QueltPluginLoad"; the registry is made
// on first use when the static initialisation has not run.
PluginInterfaceTable* GetPluginInterfaceTable();
// The four player interfaces (again, harmlessly, when already there).
void RegisterGraphicsPluginInterfaces();

// What GetRenderer answers: 4 (Null) until a device's initialise event.
void SetPluginVisibleRenderer(int renderer);
int GetPluginVisibleRenderer();

// What the Direct3D 12 interface's queue, fence and resource-state calls
// answer: the device's own, installed by the back-end while its device
// lives (null: none, the calls answer null and 0).
struct D3D12PluginHooks
{
    void* (*getCommandQueue)();
    void* (*getFrameFence)();
    uint64_t (*getNextFrameFenceValue)();
    int (*getResourceState)(void* resource, int* state);
    void (*setResourceState)(void* resource, int state);
};
void SetD3D12PluginHooks(const D3D12PluginHooks* hooks);
// What the Direct3D 9 interface's GetD3D answers: the back-end's IDirect3D9,
// installed by it while its device lives (null: none, GetD3D answers null).
void SetD3D9PluginObjectQuery(void* (*getD3D)());
