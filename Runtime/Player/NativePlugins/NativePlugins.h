#pragma once
// Native plug-ins: libraries in the data folder's "Plugins" folder that the
// player loads on demand (managed code's library lookups, the build
// settings' preloaded list, the VR module) and keeps told of the graphics
// device through their exported entry points. Libraries stay loaded until
// the process ends.
//
// Threads: plug-ins may load on any thread; the path map is locked, and the
// plug-in table is appended under a lock and read without one (a record is
// complete before any reader can see it). Device events come from the main
// thread, render events from the thread that owns the real device.

#include "Compat/Win32/Win32Types.h"
#include "Runtime/Core/Utilities/QueltStr.h"

struct PluginInterfaceTable;
class IGlobalEventQueue;

// "QueltSetGraphicsDevice", "QueltRenderEvent",
// "QueltGetAudioEffectDefinitions", "QueltPluginLoad", "QueltPluginUnload".
typedef void (*PluginSetGraphicsDeviceFunc)(void* device, int deviceType, int eventType);
typedef void (*PluginRenderEventFunc)(int eventID);
typedef int (*PluginGetAudioEffectDefinitionsFunc)(void* definitions);
typedef void (*PluginLoadFunc)(PluginInterfaceTable* interfaces);
typedef void (*PluginUnloadFunc)();
// "QueltSetEventQueue": looked up when the plug-in registers, not kept.
typedef void (*PluginSetEventQueueFunc)(IGlobalEventQueue* queue);

// A missing export leaves its entry null.
struct NativePluginEntryPoints
{
    PluginSetGraphicsDeviceFunc setGraphicsDevice = nullptr;
    PluginRenderEventFunc renderEvent = nullptr;
    PluginGetAudioEffectDefinitionsFunc getAudioEffectDefinitions = nullptr;
    PluginLoadFunc load = nullptr;
    // Stored, never called: the player never frees a plug-in.
    PluginUnloadFunc unload = nullptr;
};

// One per loaded library, in load order.
struct NativePlugin
{
    HMODULE module = nullptr;
    NativePluginEntryPoints entryPoints;
};

// Device event kinds, as plug-ins receive them.
enum GfxDeviceEventType
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
    kGfxDeviceEventBeforeReset = 2,
    kGfxDeviceEventAfterReset = 3,
};

// Resolves the name through the plug-in search (once per name; the answer is
// kept) and loads the library when the search found a file. Returns the
// resolved path, or the name itself when the search found nothing (then
// nothing is loaded); the text stays valid for the process. The module goes
// to *module when it is not null and the library loaded.
const char* FindAndLoadNativePlugin(const char* name, HMODULE* module = nullptr);
// UTF-8 path with "/" or "\" to LoadLibraryW; null when it does not load.
HMODULE LoadNativeLibrary(const char* path);
// Looks the entry points up by name and registers the library.
void AddNativePlugin(HMODULE module);
// Appends a record unless the module has one, then runs the plug-in's load
// entry, hands it the global event queue and, when a device exists, its
// initialise event.
void RegisterNativePlugin(HMODULE module, const NativePluginEntryPoints& entryPoints);

// A device event to every plug-in in load order (and to the graphics device
// event callbacks); eventType is a GfxDeviceEventType.
void NotifyPluginsGraphicsDeviceEvent(void* device, int deviceType, int eventType);
// A render event to every plug-in in load order; nothing without a device.
void SendRenderEventToPlugins(int eventID);

int GetNativePluginCount();
// Record index's audio-effect entry with out; 0 when the index is out of
// range or the plug-in has no such entry.
int GetPluginAudioEffectDefinitions(int index, void* out);
// The device type of the last initialise event; -1 before the first.
int GetLastPluginDeviceType();

// Whether the address lies in the code or data of a library that the
// player loaded as a native plug-in. Command buffers call back only such
// addresses.
bool IsAddressInLoadedNativePlugin(const void* address);

// The build settings' preloaded plug-ins, each followed by an initialise
// event with no device, of the null type.
void LoadPreloadedPlugins();

// The plug-in search: a name to the path of its library, or the name itself
// when there is none. Start-up installs it with the loader.
typedef QueltStr (*NativePluginSearchFunction)(const QueltStr& name);
// Makes these functions the player's native plug-in loader.
void InstallNativePluginLoader(NativePluginSearchFunction search);

// Static clean-up: forgets the table and the path map. The
// libraries stay loaded.
void ReleaseNativePlugins(void* = nullptr);
