#pragma once
// The adapter facts of the capabilities, in plain types: the feature-level
// index of the tables shared with the Direct3D 11 back-end, the version and
// vendor texts, the video memory in megabytes, and the "Direct3D:" summary
// the log shows at device start. Main thread (the device's creator).

#include <cstdint>
#include <string>

// 0xb100 gives 6, 0xc000 7, 0xc100 8, any other level 5 (11.0).
int D3D12FeatureLevelIndex(uint32_t level);
// "Direct3D 12 [level 11.0]" for 0xb000.
std::string D3D12VersionText(uint32_t level);
// The vendor table's name, or "Unknown (ID=%x)".
std::string D3D12VendorName(uint32_t vendor);
float D3D12VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem);

// Prints the summary of the loaded runtime's adapter; false (nothing
// printed) when no runtime is loaded.
bool PrintD3D12AdapterSummary();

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
