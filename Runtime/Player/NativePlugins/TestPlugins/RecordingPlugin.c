/* A plug-in with every entry point the player looks up; each records its
   call, under the plug-in's name, in the shared recorder. */
#include <unistd.h>

#ifndef PLUGIN_NAME
#error PLUGIN_NAME names the plug-in in its records
#endif

void PluginRecord(const char* format, ...);

static void* gEffects[2];

void QueltPluginLoad(void* interfaces)
{
    /* A slow load widens the window in which other threads race it. */
    usleep(2000);
    PluginRecord("%s Load %p", PLUGIN_NAME, interfaces);
}

void QueltPluginUnload(void)
{
    PluginRecord("%s Unload", PLUGIN_NAME);
}

void QueltSetGraphicsDevice(void* device, int deviceType, int eventType)
{
    PluginRecord("%s SetGraphicsDevice %p %d %d", PLUGIN_NAME, device, deviceType, eventType);
}

void QueltRenderEvent(int eventID)
{
    PluginRecord("%s RenderEvent %d", PLUGIN_NAME, eventID);
}

int QueltGetAudioEffectDefinitions(void*** definitions)
{
    PluginRecord("%s GetAudioEffectDefinitions %p", PLUGIN_NAME, (void*)definitions);
    *definitions = gEffects;
    return 2;
}

void QueltSetEventQueue(void* queue)
{
    PluginRecord("%s SetEventQueue %p", PLUGIN_NAME, queue);
}
