/* What native plug-ins see of the player: the two-function interface table
   handed to "QueltPluginLoad", interfaces keyed by 128-bit GUID, and the
   graphics interface with its device events. Plain C, so that plug-ins
   written in C include it as it is. */
#ifndef QUELT_PLUGIN_INTERFACE_H
#define QUELT_PLUGIN_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct QueltInterfaceGUID
    {
        uint64_t high;
        uint64_t low;
    } QueltInterfaceGUID;

    /* Handed to each plug-in's "QueltPluginLoad". GetInterface answers null for
       a GUID nobody registered; RegisterInterface keeps the first registration
       of a GUID. */
    typedef struct PluginInterfaceTable
    {
        void* (*GetInterface)(QueltInterfaceGUID guid);
        void (*RegisterInterface)(QueltInterfaceGUID guid, void* ptr);
    } PluginInterfaceTable;

    typedef enum QueltGfxDeviceEventType
    {
        kQueltGfxDeviceEventInitialize = 0,
        kQueltGfxDeviceEventShutdown = 1,
        kQueltGfxDeviceEventBeforeReset = 2,
        kQueltGfxDeviceEventAfterReset = 3
    } QueltGfxDeviceEventType;

    typedef void (*QueltGfxDeviceEventCallback)(int eventType);

#define QUELT_GRAPHICS_INTERFACE_GUID_HIGH 0x7CBA0A9CA4DDB544ULL
#define QUELT_GRAPHICS_INTERFACE_GUID_LOW 0x8C5AD4926EB17B11ULL
#define QUELT_D3D9_INTERFACE_GUID_HIGH 0xE90746A523D53C4CULL
#define QUELT_D3D9_INTERFACE_GUID_LOW 0xAC825B19B6F82AC3ULL
#define QUELT_D3D11_INTERFACE_GUID_HIGH 0xAAB37EF87A87D748ULL
#define QUELT_D3D11_INTERFACE_GUID_LOW 0xBF76967F07EFB177ULL
#define QUELT_D3D12_INTERFACE_GUID_HIGH 0xEF4CEC88A45F4C4CULL
#define QUELT_D3D12_INTERFACE_GUID_LOW 0xBD295B6F2A38D9DEULL

    typedef struct GraphicsPluginInterface
    {
        int (*GetRenderer)(void);
        void (*RegisterDeviceEventCallback)(QueltGfxDeviceEventCallback callback);
        void (*UnregisterDeviceEventCallback)(QueltGfxDeviceEventCallback callback);
    } GraphicsPluginInterface;

    typedef struct D3D9PluginInterface
    {
        void* (*GetD3D)(void);
        void* (*GetDevice)(void);
    } D3D9PluginInterface;

    typedef struct D3D11PluginInterface
    {
        void* (*GetDevice)(void);
    } D3D11PluginInterface;

    typedef struct D3D12PluginInterface
    {
        void* (*GetDevice)(void);
        void* (*GetCommandQueue)(void);
        void* (*GetFrameFence)(void);
        uint64_t (*GetNextFrameFenceValue)(void);
        int (*GetResourceState)(void* resource, int* outState);
        void (*SetResourceState)(void* resource, int state);
    } D3D12PluginInterface;

#ifdef __cplusplus
}
#endif

#endif
