#pragma once
// Services of higher subsystems that the preload manager calls: the
// scripting runtime, the quality settings' current level, the graphics device
// and the procedural-material system. Each has a getter/setter pair; the
// owning subsystem installs its implementation at start-up on the main
// thread. Until then a null service answers (or, for the procedural-material
// system, the getter answers null, meaning there is none).

#include "Runtime/Core/Containers/dynamic_array.h"

class IPreloadScripting
{
public:
    virtual ~IPreloadScripting() {}
    // The scripting domain of the calling thread; null without a runtime.
    virtual void* GetCurrentDomain() { return nullptr; }
    // Attaches the calling thread to the domain; returns the thread's handle.
    virtual void* AttachThread(void* /*domain*/) { return nullptr; }
    virtual void DetachThread(void* /*threadHandle*/) {}
};
IPreloadScripting& GetPreloadScripting();
// Null restores the null service.
void SetPreloadScripting(IPreloadScripting* scripting);

// The current quality level's asynchronous-upload settings.
class IAsyncUploadSettingsSource
{
public:
    virtual ~IAsyncUploadSettingsSource() {}
    // False when there are no quality settings to apply.
    virtual bool GetAsyncUploadSettings(int& /*timeSliceMilliseconds*/, int& /*bufferSizeMegabytes*/) { return false; }
};
IAsyncUploadSettingsSource& GetAsyncUploadSettingsSource();
void SetAsyncUploadSettingsSource(IAsyncUploadSettingsSource* source);

// The graphics device call that takes those settings.
class IAsyncUploadDevice
{
public:
    virtual ~IAsyncUploadDevice() {}
    virtual void SetAsyncUploadSettings(int /*timeSliceMilliseconds*/, int /*bufferSizeMegabytes*/) {}
};
IAsyncUploadDevice& GetAsyncUploadDevice();
void SetAsyncUploadDevice(IAsyncUploadDevice* device);

// The procedural-material system, when one exists.
class IProceduralMaterialSystem
{
public:
    virtual ~IProceduralMaterialSystem() {}
    // Queued, processing or finished outputs.
    virtual bool HasPendingWork() = 0;
    // Its main-thread update; stopping is true while the preload manager stops.
    virtual void Update(bool stopping) = 0;
    // Raised by one by each asset and scene load.
    virtual void IncrementLoadsInProgress() = 0;
    // Runs the update until nothing is pending (script loads wait for the
    // textures of what they loaded).
    virtual void WaitForAll() {}
};
IProceduralMaterialSystem* GetProceduralMaterialSystem();
void SetProceduralMaterialSystem(IProceduralMaterialSystem* system);

// Appends the name of every service still at its null default (the name its
// setter carries after "Set", e.g. "PreloadScripting"), in declaration order.
// Main thread.
void CollectPreloadServicesAtDefault(dynamic_array<const char*>& names);
