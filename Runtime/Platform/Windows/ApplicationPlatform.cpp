/*
 * Forwards the engine's platform questions to the system information and application path
 * functions. One static object holds no data of its own; installing hands its address to
 * SetApplicationPlatform, and uninstalling puts null there.
 */
#include "Runtime/Platform/Windows/ApplicationPlatform.h"

#include "Runtime/Platform/Windows/ApplicationPaths.h"
#include "Runtime/Platform/Windows/SystemInfo.h"
#include "Runtime/Player/Services/IApplicationPlatform.h"

namespace
{
class ShellApplicationPlatform : public IApplicationPlatform
{
public:
    QueltStr GetOperatingSystem() override { return systeminfo::GetOperatingSystem(); }
    QueltStr GetProcessorType() override { return systeminfo::GetProcessorType(); }
    int GetProcessorFrequencyMHz() override { return systeminfo::GetProcessorFrequencyMHz(); }
    int GetPhysicalMemoryMB() override { return systeminfo::GetPhysicalMemoryMB(); }
    QueltStr GetDeviceUniqueIdentifier() override { return systeminfo::GetDeviceUniqueIdentifier(); }
    QueltStr GetDeviceName() override { return systeminfo::GetDeviceName(); }
    QueltStr GetDeviceModel() override { return systeminfo::GetDeviceModel(); }
    int GetSystemLanguage() override { return systeminfo::GetSystemLanguage(); }
    QueltStr GetDataPath() override { return GetApplicationDataPath(); }
    // The leading "::" picks the free function. Without it the name would find this member, which
    // would call itself without end; the same goes for the two members below.
    QueltStr GetPersistentDataPath() override { return ::GetPersistentDataPath(); }
    QueltStr GetTemporaryCachePath() override { return ::GetTemporaryCachePath(); }
    void OpenURL(const QueltStr& url) override { ::OpenURL(url); }
};

// Static, so the pointer handed out stays valid for as long as the player is installed.
ShellApplicationPlatform gShellPlatform;
} // namespace

void InstallApplicationPlatform()
{
    SetApplicationPlatform(&gShellPlatform);
}

void UninstallApplicationPlatform()
{
    SetApplicationPlatform(nullptr);
}
