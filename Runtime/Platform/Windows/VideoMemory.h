#pragma once
// How much video memory the adapter has (DXGI, then the display drivers'
// registry entries, else 64 MB), and the rule that fits a requested
// antialiasing sample count to it. Main thread.

#include "Compat/DXGI/DXGI.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <string>

// source, when given: "DXGI", "registry" or "fallback".
int GetVideoMemoryMB(HMONITOR monitor, const char** source);
// S_OK when an adapter showing the monitor was found; E_FAIL (outputs 0)
// otherwise.
HRESULT GetDxgiAdapterMemory(HMONITOR monitor, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem,
                             uint64_t* sharedSystem);
// Megabytes, 0 when none found.
int GetVideoMemoryFromRegistry();
// The first display device's driver: its registry key, its installed driver
// names (a multi-string keeps its separators) and the file version of the
// first one's ".dll", packed as (build << 16 | revision) << 32 | major << 16
// | minor. False when any of them is missing or the version's major or minor
// part is 0. Each out value may be null.
bool GetDisplayDriverInfo(QueltStr* registryKey, QueltStr* driverName, uint64_t* version);
// The driver line of the OpenGL device's banner: "name major.minor.build.revision".
bool FormatDisplayDriverInfo(std::string& line);
// The samples (0 for none) that fit the buffers into the graphics
// capabilities' video memory: at most 256 MB and half of it, less 16 MB.
int FitAntiAliasingToVideoMemory(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples);
// The same rule for a given amount of video memory (KB).
int FitAntiAliasingToVideoMemoryKB(int videoKB, int width, int height, int colorBytes, int frontBytes, int depthBytes,
                                   int samples);
