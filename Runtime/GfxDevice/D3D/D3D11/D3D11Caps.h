#pragma once
// The capabilities record of the Direct3D 11 device: the renderer
// description that the log and the scripts show, the limits of the device
// level and the formats and sample counts that work. Filled once on the main
// thread, between the device's creation and the device object's.

#include <cstdint>
#include <string>

struct GraphicsCaps;

namespace d3d11
{
// The device level of a Direct3D feature level: 0x9100 -> 0, 0x9200 -> 1,
// 0x9300 -> 2, 0xA000 -> 3, 0xA100 -> 4, 0xB000 -> 5. Levels above 11.0
// count as 5, unknown ones below as 0.
int D3D11DeviceLevelFromFeatureLevel(uint32_t featureLevel);
// "Direct3D 11.0 [level 10.1]": bits 12-15 and 8-11 of the feature level.
std::string D3D11VersionString(uint32_t featureLevel);
// The first row of the vendor table with the ID, else "Unknown (ID=%x)".
std::string D3D11VendorName(uint32_t vendorId);
// The adapter's memory sizes in bytes to megabytes: dedicated video memory,
// plus half the shared memory when that is below 512 MB; without dedicated
// video memory the dedicated system memory, then the shared memory; never
// below 128.
float D3D11VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem);
// The adapter's UTF-16 name (count units at most, up to a 0) as UTF-8 of
// at most 1024 bytes, whole characters; lone surrogates become U+FFFD.
std::string D3D11AdapterNameToUTF8(const char16_t* name, size_t count);

// Every field that follows the device level (0 to 5; others are taken as
// 5) or is constant for the back-end. windowsVersion is major x 100 +
// minor x 10; the renderer string must be set already (the Adreno 3xx
// rule reads it).
void SetD3D11LevelCaps(GraphicsCaps& caps, int level, int windowsVersion);

// Where FillGraphicsCapsD3D11 reads the Windows version (major x 100 +
// minor x 10); the Windows shell installs it. Without one: 0.
void SetD3D11WindowsVersionSource(int (*windowsVersion)());
int GetD3D11WindowsVersion();

// Fills the record from the device InitializeD3D11 made: the adapter's
// description, the "Direct3D:" block on the console, the level's limits,
// the texture formats the device samples and the sample counts its render
// texture and depth formats take. Never fails: what the device does not
// answer stays false or 0.
void FillGraphicsCapsD3D11(GraphicsCaps& caps);
} // namespace d3d11
