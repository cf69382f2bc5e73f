#pragma once
// Choosing and creating the one graphics device of the process: the
// command-line options that force a renderer, a threading mode or an OpenGL
// level, the order candidates are tried in (forced, then the build settings'
// list, then Direct3D 11 and 9), and the factory table that makes a device
// of one renderer. The back-end libraries register their factories in the
// table; tests may replace entries. Main thread, at start-up.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstdint>
#include <vector>

class GfxDevice;

// Renderer values the name table covers; above it "Unknown device type".
const int kGfxRendererTypeCount = 21;

// Creation flags, passed to the client creation and to the factory.
enum GfxCreateDeviceFlags : uint32_t
{
    // The client gets a worker thread that owns the real device.
    kGfxCreateThreaded = 1 << 0,
    // Direct3D 9 only.
    kGfxCreateReferenceRasterizer = 1 << 1,
    // No client: the factory's device itself is the result.
    kGfxCreateDirect = 1 << 2,
    kGfxCreateClientWithoutDevice = 1 << 3,
    kGfxCreateThreadedOnCallingThread = 1 << 4,
    // Not installed as the main device.
    kGfxCreateNotMainDevice = 1 << 5,
};

enum GfxThreadingRequest
{
    kGfxThreadingRequestDirect = 0,
    kGfxThreadingRequestMultiThreaded = 1,
    kGfxThreadingRequestSingleThreaded = 2,
    kGfxThreadingRequestAutomatic = 3,
};

// What the command line asked for; set by ParseGfxDeviceArgs.
struct GfxDeviceSelection
{
    // -1: none forced.
    int forcedRenderer = kGfxRendererUnset;
    GfxDeviceLevelGL forcedLevelGL = kGfxLevelUninitialized;
    GfxThreadingRequest threading = kGfxThreadingRequestAutomatic;
    bool referenceRasterizer = false;
};

void ParseGfxDeviceArgs();
// Forces the renderer as an option would, over what the options chose (the
// shell asks for the null device in batch mode). The OpenGL level stays.
void RequestGfxDeviceType(int renderer);
const GfxDeviceSelection& GetGfxDeviceSelection();
// Back to the start values (no options). Tests.
void ResetGfxDeviceSelection();
// Also read by the OpenGL back-end.
GfxDeviceLevelGL GetForcedGfxDeviceLevelGL();

const char* GetDeviceTypeName(int renderer);
// Whether the renderer can run behind the graphics worker thread; false for
// values no device uses.
bool CanRendererRunThreaded(int renderer);

// The new device (installed as the main one unless flag 32), or null after
// every candidate failed, with the reason in the fatal error details.
GfxDevice* CreateGfxDevice(uint32_t flags);
// Walks the build settings' graphics APIs; null without build settings.
GfxDevice* CreateGfxDeviceFromBuildSettings(uint32_t flags);
// The factory: a ready device of the renderer, or null. The flags are the
// ones the device is created under, for the back-end to see.
GfxDevice* CreateGfxDeviceOfType(int renderer, bool useReference, uint32_t flags = kGfxCreateDirect);

// One entry of the factory table. levelGL is the forced OpenGL level for
// the OpenGL renderers (Core 4.5 for OpenGL ES / Core when none was forced)
// and 0 for the others.
struct GfxDeviceFactoryRequest
{
    int renderer;
    GfxDeviceLevelGL levelGL;
    bool useReference;
    uint32_t flags;
};
typedef GfxDevice* (*GfxDeviceFactoryFunc)(const GfxDeviceFactoryRequest& request);
// Returns the previous entry; null makes the renderer one this player does
// not make. Renderers outside 0..20 have no entry.
GfxDeviceFactoryFunc SetGfxDeviceFactory(int renderer, GfxDeviceFactoryFunc factory);
GfxDeviceFactoryFunc GetGfxDeviceFactory(int renderer);

// Creates a device behind a client for the renderer with the flags (with
// kGfxCreateDirect, the real device alone); null when it cannot be made.
// Defined with the client, in Threaded/GfxDeviceClient.cpp.
GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags);

// What device creation reads of the layers above it, installed by them:
// the build settings' graphics API list (false when there are no build
// settings), the processor count and whether the session is interactive,
// and the render textures' steps after a device is made.
struct GfxDeviceCreationHooks
{
    bool (*getBuildSettingsGraphicsAPIs)(std::vector<int32_t>& apis) = nullptr;
    int (*getProcessorCount)() = nullptr;
    bool (*isInteractiveSession)() = nullptr;
    void (*createRenderTextureIdMap)() = nullptr;
    void (*setBackBufferActive)() = nullptr;
};
// Null members keep their defaults: no build settings, the system's
// processor count and session, and no render-texture steps.
void SetGfxDeviceCreationHooks(const GfxDeviceCreationHooks& hooks);
const GfxDeviceCreationHooks& GetGfxDeviceCreationHooks();

// The text added to the fatal error details when no device could be made.
extern const char kGfxDeviceCreationFailedMessage[];
