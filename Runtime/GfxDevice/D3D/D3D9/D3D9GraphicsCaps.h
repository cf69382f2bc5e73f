#pragma once
// The capabilities of the Direct3D 9 back-end: the process-wide GraphicsCaps
// filled from the chosen adapter's D3DCAPS9, its identifier and a series of
// format checks, corrected for known driver faults, and described on the
// console; beside it the back-end's own record (the whole D3DCAPS9 and the
// private format flags that uploads, render textures and device creation
// read). Filled once on the main thread after InitializeD3D, before the
// device object; read afterwards.

#include "Compat/D3D9/D3D9Caps.h"

#include <string>

struct GraphicsCaps;

// What the back-end keeps for itself.
struct GraphicsCapsD3D9
{
    D3DCAPS9 d3d = {};
    // Texture support of engine texture formats 0 to 21, as uploads see it.
    bool textureFormats[22] = {};
    bool hasA8 = false;
    bool hasL8 = false;
    bool hasA8L8 = false;
    bool hasL16 = false;
    bool hasDF16 = false;
    bool hasINTZ = false;
    bool hasNULL = false;
    bool hasRESZ = false;
    bool slowINTZ = false;
    // Vertex programs sample textures (the shared record has no field for
    // it yet).
    bool hasVertexTextureFetch = false;
    // Full-screen devices go without multisampling.
    bool brokenFullscreenAA = false;
};
GraphicsCapsD3D9& GetGraphicsCapsD3D9();

// The Direct3D format behind an engine texture format (0 to 21) and behind a
// render-texture format (0 to 21); D3DFMT_UNKNOWN where there is none.
D3DFORMAT D3D9FormatOfTextureFormat(int textureFormat);
D3DFORMAT D3D9FormatOfRenderTextureFormat(int renderTextureFormat);

// The first row of the vendor table, else "Unknown (ID=%x)".
std::string D3D9VendorName(uint32_t vendorId);
// "name a.b.c.d" from the 16-bit parts, most significant first.
std::string D3D9DriverString(const char* driver, int64_t version);

// The system's video memory for a monitor in MB, with the method in
// `source` (the shell's query; null: 64 MB "fallback").
typedef int (*D3D9VideoMemoryQuery)(HMONITOR monitor, const char** source);
void SetD3D9VideoMemoryQuery(D3D9VideoMemoryQuery query);

// Fills both records from the loaded adapter (InitializeD3D must have
// succeeded) and prints the "Direct3D:" block. Never fails: what the adapter
// does not answer stays false.
void FillGraphicsCapsD3D9(GraphicsCaps& caps);
// The driver workarounds alone, given the vendor and driver version; run by
// the fill after the table.
void ApplyD3D9DriverWorkarounds(GraphicsCaps& caps, GraphicsCapsD3D9& d3d9, uint32_t vendorId, int64_t driverVersion);
