#pragma once
// What the platform shell tells the scripts about the machine and the game's
// folders, and its way to open a web address. The shell installs its answers
// at start-up; until then, and in tests, the defaults answer: empty texts,
// zeros, the unknown language, and no address is opened. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

class IApplicationPlatform
{
public:
    virtual ~IApplicationPlatform() {}
    virtual QueltStr GetOperatingSystem() { return QueltStr(); }
    virtual QueltStr GetProcessorType() { return QueltStr(); }
    virtual int GetProcessorFrequencyMHz() { return 0; }
    virtual int GetPhysicalMemoryMB() { return 0; }
    virtual QueltStr GetDeviceUniqueIdentifier() { return QueltStr(); }
    virtual QueltStr GetDeviceName() { return QueltStr(); }
    virtual QueltStr GetDeviceModel() { return QueltStr(); }
    // The system language code; 42 is unknown.
    virtual int GetSystemLanguage() { return 42; }
    virtual QueltStr GetDataPath() { return QueltStr(); }
    virtual QueltStr GetPersistentDataPath() { return QueltStr(); }
    virtual QueltStr GetTemporaryCachePath() { return QueltStr(); }
    // Hands an http, https or mailto address to the user's handler as one
    // argument; refuses anything else in the log.
    virtual void OpenURL(const QueltStr&) {}
};

// Never null: the defaults when nothing else is installed.
IApplicationPlatform& GetApplicationPlatform();
// Null puts the defaults back.
void SetApplicationPlatform(IApplicationPlatform* platform);
