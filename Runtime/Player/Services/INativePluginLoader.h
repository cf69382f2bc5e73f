#pragma once
// INativePluginLoader: the player's native plug-in loader, as the settings
// managers see it. The shell installs the real loader; until then a null
// loader that loads nothing is always there. Main thread.

class INativePluginLoader
{
public:
    virtual ~INativePluginLoader() = default;
    // Resolves and loads a plug-in by name; the resolved path (or the name).
    virtual const char* FindAndLoadNativePlugin(const char* name) = 0;
    // Passes a graphics device event to every loaded plug-in.
    virtual void NotifyPluginsGraphicsDeviceEvent(void* device, int deviceType, int eventType) = 0;
};

// Never null: the null loader when none is installed.
INativePluginLoader& GetNativePluginLoader();
// Null puts the null loader back.
void SetNativePluginLoader(INativePluginLoader* loader);
