#include "Runtime/Player/Services/INativePluginLoader.h"

namespace
{
class NullNativePluginLoader : public INativePluginLoader
{
public:
    const char* FindAndLoadNativePlugin(const char* name) override { return name; }
    void NotifyPluginsGraphicsDeviceEvent(void*, int, int) override {}
};

NullNativePluginLoader gNullNativePluginLoader;
INativePluginLoader* gNativePluginLoader = &gNullNativePluginLoader;
} // namespace

INativePluginLoader& GetNativePluginLoader()
{
    return *gNativePluginLoader;
}

void SetNativePluginLoader(INativePluginLoader* loader)
{
    gNativePluginLoader = loader ? loader : &gNullNativePluginLoader;
}
