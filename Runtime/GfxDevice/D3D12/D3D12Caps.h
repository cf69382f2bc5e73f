#pragma once
// The capabilities record of the Direct3D 12 device: the feature-level
// index of the tables shared with the Direct3D 11 back-end, the version and
// vendor texts, the video memory in megabytes, the "Direct3D:" summary the
// log shows at device start, and the record filled from the adapter and the
// device. Main thread (the device's creator).

#include "Compat/D3D12/D3D12.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct GraphicsCaps;

// 0xb100 gives 6, 0xc000 7, 0xc100 8, any other level 5 (11.0).
int D3D12FeatureLevelIndex(uint32_t level);
// "Direct3D 12 [level 11.0]" for 0xb000.
std::string D3D12VersionText(uint32_t level);
// The vendor table's name, or "Unknown (ID=%x)".
std::string D3D12VendorName(uint32_t vendor);
float D3D12VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem);

// The adapter's name (UTF-16 or wider code points, ending at the first 0 or
// after `count`) as UTF-8 of at most 1024 bytes; what is no code point reads
// as U+FFFD.
std::string D3D12AdapterNameToUTF8(const WCHAR* name, size_t count);

// The limits of the feature-level tables at `levelIndex` (0 to 8: levels 9.1
// to 12.1), the render-texture formats that level renders to, and the depth
// and shadow features that follow from them.
void SetD3D12FeatureLevelCaps(GraphicsCaps& caps, int levelIndex);

// Fills the record from the loaded runtime's adapter and device and prints
// the "Direct3D:" summary; false (nothing written or printed) when no
// runtime is loaded. A query that fails leaves its part at zero: not
// supported. Called once by device creation, before the device object.
bool InitD3D12GraphicsCaps(GraphicsCaps& caps);

// What a program's blob says it binds per stage (the bytes after its
// leading 1).
struct D3D12ProgramResourceCounts
{
    int shaderResourceViews;
    int constantBuffers;
    int samplers;
    int other;
};

// Tier 1: at most 14 constant buffers, 128 shader resource views and 16
// samplers, checked in that order, the first one over logged; tier 2: at
// most 14 constant buffers; other tiers: no limit. False when over (the
// program is used all the same).
bool CheckD3D12ResourceBindingLimits(const D3D12ProgramResourceCounts& counts, uint32_t tier);
