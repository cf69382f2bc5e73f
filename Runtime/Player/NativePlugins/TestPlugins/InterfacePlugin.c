/* A plug-in that uses the player's interfaces: it asks for the graphics
   interface by GUID, tries to replace it, listens to device events until
   the shutdown, and records its render events and its command-buffer
   callback with the thread they arrive on. */
#include "Runtime/GfxDevice/QueltPluginInterface.h"

#include <stddef.h>
#include <sys/syscall.h>
#include <unistd.h>

void PluginRecord(const char* format, ...);

static GraphicsPluginInterface* gGraphics;
static GraphicsPluginInterface gImpostor;

static long ThreadID(void)
{
    return (long)syscall(SYS_gettid);
}

static void OnDeviceEvent(int eventType)
{
    PluginRecord("Interface DeviceEvent %d renderer %d", eventType, gGraphics->GetRenderer());
    if (eventType == kQueltGfxDeviceEventShutdown)
        gGraphics->UnregisterDeviceEventCallback(OnDeviceEvent);
}

void QueltPluginLoad(PluginInterfaceTable* table)
{
    const QueltInterfaceGUID graphics = {QUELT_GRAPHICS_INTERFACE_GUID_HIGH, QUELT_GRAPHICS_INTERFACE_GUID_LOW};
    const QueltInterfaceGUID otherLow = {QUELT_GRAPHICS_INTERFACE_GUID_HIGH, QUELT_GRAPHICS_INTERFACE_GUID_LOW ^ 1};
    gGraphics = (GraphicsPluginInterface*)table->GetInterface(graphics);
    PluginRecord("Interface Load graphics %s, other low half %s", gGraphics ? "found" : "missing",
                 table->GetInterface(otherLow) ? "found" : "missing");
    table->RegisterInterface(graphics, &gImpostor);
    PluginRecord("Interface Kept %s", table->GetInterface(graphics) == gGraphics ? "player's" : "impostor");
    if (gGraphics != NULL)
    {
        PluginRecord("Interface Renderer %d", gGraphics->GetRenderer());
        gGraphics->RegisterDeviceEventCallback(OnDeviceEvent);
    }
}

void QueltRenderEvent(int eventID)
{
    PluginRecord("Interface RenderEvent %d thread %ld", eventID, ThreadID());
}

void InterfacePluginCallback(int eventID)
{
    PluginRecord("Interface Callback %d thread %ld", eventID, ThreadID());
}
