#pragma once
// The Direct3D 9 back-end's texture choices that need no device: the engine
// texture format to Direct3D format table with its fallbacks, the 16-bit
// luminance fallback and its conversion, the levels a texture gets, the
// sampler states of a texture's parameters and the cube face a render target
// binds. Pure functions over the capabilities; any thread.

#include "Compat/D3D9/D3D9Caps.h"
// D3DTEXTUREADDRESS and D3DTEXTUREFILTERTYPE values.
#include "Compat/D3D9/D3D9DeviceTypes.h"

#include <cstdint>
#include <vector>

struct GraphicsCapsD3D9;

// A Direct3D format and the engine layout written into its locked levels (0:
// the data as it is).
struct D3D9TextureFormatEntry
{
    D3DFORMAT format;
    int layout;
};

// The entry of an engine texture format: the default entry (A8R8G8B8,
// layout 14) when forced to 32 bits, Alpha8 on A8L8 (layout 9) where A8 is
// refused, DXT on 32 bits without DXT, the table where the format is
// supported, else the default entry.
D3D9TextureFormatEntry GetD3D9TextureFormatEntry(int format, bool force32Bit, const GraphicsCapsD3D9& caps,
                                                 bool hasDXT);
// The same against the back-end's record and the shared one.
D3D9TextureFormatEntry GetD3D9TextureFormatEntry(int format, bool force32Bit);

// Where 16-bit luminance (engine format 9) goes: L16, else L8, else
// A8R8G8B8.
D3DFORMAT D3D9LuminanceFormat(const GraphicsCapsD3D9& caps);
// One row of 16-bit luminance into a level of that format: copied, the high
// byte, or grey with alpha 255 (bytes B, G, R, A). False for another format.
bool ConvertD3D9LuminanceRow(const uint16_t* source, int width, D3DFORMAT destinationFormat, uint8_t* destination);

struct D3D9LevelSize
{
    int width;
    int height;
};
// The levels an upload writes: the mip count (at least 1) when the texture
// kind has mip-maps, else 1; each halves, never below 1.
std::vector<D3D9LevelSize> D3D9MipLevelSizes(int width, int height, int mipCount, bool hasMipMaps);

// What a texture's record holds for its samplers.
struct D3D9SamplerParams
{
    DWORD address = D3DTADDRESS_CLAMP;
    DWORD minFilter = D3DTEXF_POINT;
    DWORD magFilter = D3DTEXF_POINT;
    DWORD mipFilter = D3DTEXF_POINT;
    int maxAnisotropy = 1;
    float mipBias = 0.0f;
    bool sRGB = false;
};
// The record's states for a dimension (3: volume), filter mode (0 point, 1
// bilinear, 2 trilinear), wrap mode (0 repeat, 1 clamp), anisotropy, mip
// bias, whether the texture has mip-maps and its colour space, on a device
// with these caps.
D3D9SamplerParams ComputeD3D9SamplerParams(int dimension, int filterMode, int wrapMode, int anisotropy, float mipBias,
                                           bool hasMipMaps, int colorSpace, const D3DCAPS9& caps);

// The face a cube render target binds: clamped to 0..5.
int D3D9CubeFaceOfTarget(int face);

// One source level of an upload: its pixels in the engine format, the bytes
// that follow `data`, its size, and the texture's usage mode (as the
// compressed-format rules settled it) and colour space.
struct D3D9LevelSource
{
    const uint8_t* data;
    size_t size;
    int width;
    int height;
    int format;
    int usageMode = 0;
    int colorSpace = 0;
};
// A locked level: its bits, pitch (bytes per row, or per row of 4 x 4 blocks
// for DXT), the rows the lock holds (block rows for DXT), its Direct3D format
// and the engine layout the table writes.
struct D3D9LockedLevel
{
    uint8_t* bits;
    int pitch;
    int rows;
    D3DFORMAT format;
    int layout;
};
// Writes the level by the rules that need no decompression: 16-bit
// luminance (copied, high byte or grey), half and float rows as they are,
// DXT block rows, else the conversion shared with the other back-ends (it
// applies the usage mode, such as the RGBM decode) or, where that declines,
// the general image blit from the source format into the layout. Refuses
// (false, one error, nothing written) a source shorter than its level or a
// lock narrower or shorter than what the level needs.
bool WriteD3D9TextureLevel(const D3D9LevelSource& source, const D3D9LockedLevel& locked);
