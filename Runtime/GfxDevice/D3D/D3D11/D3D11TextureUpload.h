#pragma once
// Texture creation and upload of the Direct3D 11 back-end: the decisions
// the uploads of the texture store make (D3D11TextureStore.h), apart so
// that tests can state them.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"

#include <cstddef>
#include <cstdint>

struct GraphicsCaps;

struct D3D11UploadFormatPair
{
    uint32_t linear;
    uint32_t srgb; // 0 where there is none
};

// The DXGI formats a texture format goes up in on the device's level (the
// format tables' GetUploadFormat).
D3D11UploadFormatPair GetUploadFormatPairD3D11(int textureFormat);

// The staging cache key: width, height, DXGI format and level count in 16
// bits each.
uint64_t MakeStagingKeyD3D11(uint32_t width, uint32_t height, uint32_t format, uint32_t levels);

// The staging texture one mip goes through, and the level it is written in.
struct StagingShapeD3D11
{
    uint32_t width;
    uint32_t height;
    uint32_t levels;
};
StagingShapeD3D11 GetStagingShapeD3D11(int textureFormat, int width, int height, bool decompress);

// Whether 2D or cube data is decoded on the processor into RGBA32 before it
// goes up: the rule every back-end shares (ClassifyCompressedTextureFormat),
// which also settles the usage mode (anything but 2 becomes 0; cubes pass
// 0). False in canDecode when the data needs decoding that no decoder here
// does.
bool DecideDecompressionD3D11(int textureFormat, int& usageMode, int colorSpace, const GraphicsCaps& caps,
                              bool& canDecode);

// Bytes a chain of levels of the data takes, or -1 when the size, level
// count or format cannot describe texture data.
int64_t GetUploadDataSizeD3D11(int width, int height, int depth, int textureFormat, int mipCount);
