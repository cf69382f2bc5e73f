#pragma once
// How much video memory the adapter has (DXGI, then the display drivers'
// registry entries, else 64 MB), and the rule that fits a requested
// antialiasing sample count to it. Main thread.

#include "Compat/DXGI/DXGI.h"

// source, when given: "DXGI", "registry" or "fallback".
int GetVideoMemoryMB(HMONITOR monitor, const char** source);
// S_OK when an adapter showing the monitor was found; E_FAIL (outputs 0)
// otherwise.
HRESULT GetDxgiAdapterMemory(HMONITOR monitor, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem,
                             uint64_t* sharedSystem);
// Megabytes, 0 when none found.
int GetVideoMemoryFromRegistry();
// The samples (0 for none) that fit the buffers into the graphics
// capabilities' video memory: at most 256 MB and half of it, less 16 MB.
int FitAntiAliasingToVideoMemory(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples);
// The same rule for a given amount of video memory (KB).
int FitAntiAliasingToVideoMemoryKB(int videoKB, int width, int height, int colorBytes, int frontBytes,
                                   int depthBytes, int samples);
