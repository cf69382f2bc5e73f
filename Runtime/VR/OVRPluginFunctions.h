#pragma once
// The headset's run-time plug-in: its entry points, resolved by name from a
// library that loads only from the data folder's plug-in folder, by its
// absolute path. One process-wide table; filled on the main thread before
// any other thread calls through it.

#include "Compat/Win32/Win32Types.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>

struct OVRPose
{
    float qx, qy, qz, qw;
    float px, py, pz;
};
struct OVRFrustum
{
    float values[4];
};

typedef void (*OVRLogCallback)(int level, const char* message);

struct OVRPluginFunctions
{
    int (*Initialize)(int api, OVRLogCallback log) = nullptr;
    int (*Shutdown)() = nullptr;
    int (*PreInitialize)() = nullptr;
    int (*SetupDistortionWindow)() = nullptr;
    int (*DestroyDistortionWindow)() = nullptr;
    int (*RecreateEyeTexture)(int eye, int buffer, void* texture, int width, int height, int samples, int sRGB,
                              void* value) = nullptr;
    int (*ReleaseEyeTexture)(int eye, int buffer) = nullptr;
    OVRPose (*GetEyePose)(int eye) = nullptr;
    OVRFrustum (*GetEyeFrustum)(int eye) = nullptr;
    uint64_t (*GetEyeTextureSize)(int eye) = nullptr;
    void* (*GetNativePointer)() = nullptr;
    int (*GetBufferCount)() = nullptr;
    int (*Update)(int frame) = nullptr;
    int (*BeginFrame)(int frame) = nullptr;
    int (*EndEye)(int eye) = nullptr;
    int (*EndFrame)(int frame) = nullptr;
    const char* (*GetString)(int id) = nullptr;
    float (*GetFloat)(int id) = nullptr;
    int (*SetFloat)(int id, float value) = nullptr;
    int (*SetCaps)(int caps) = nullptr;
    int (*GetCaps)() = nullptr;
    int (*RecenterPose)() = nullptr;
    void* (*GetAdapterId)() = nullptr;
    int (*GetStatus2)(int mask) = nullptr;
    int (*GetStatus)() = nullptr;
    // Whether the status query takes a mask (the newer call).
    bool statusTakesMask = false;
    HMODULE module = nullptr;
};

// Status masks the device relies on.
enum
{
    kOVRStatusInitialized = 32,
    kOVRStatusPresent = 64,
    kOVRStatusFocus = 256,
};

// Loads "<name>.dll" from "Plugins" (or its "x86_64") of the data folder and
// fills the table. Refused with an error, loading nothing: no such file, a
// name that leads out of the plug-in folder, a link (the file or the
// folder), anything but a regular file, a library the system cannot load.
// A missing entry point is a warning each (all are tried); a missing status
// call an error. True only when every entry point and a status call
// resolved.
bool LoadOVRPlugin(const QueltStr& dataFolder, const char* name, OVRPluginFunctions& out);
// The library path the loader accepts for the name, or empty with the reason
// in error. Nothing is loaded.
QueltStr FindOVRPluginPath(const QueltStr& dataFolder, const char* name, QueltStr& error);

// The table the device filled (empty before).
OVRPluginFunctions& GetOVRPluginFunctions();
// Whether every bit of the mask is set; through the old call, masks 32 and
// 64 read their own bits and 256 reads bit value 1.
bool OVRPluginHasStatus(const OVRPluginFunctions& functions, int mask);
