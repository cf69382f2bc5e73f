#pragma once
// Textures of the Direct3D 12 device: the DXGI format each engine format
// goes up as, the record kept under each texture id, and the upload of mip
// levels through the open list's upload pages. Nothing is written to a
// texture by the CPU. Thread that owns the device.

#include "Compat/D3D12/D3D12.h"
#include "Runtime/GfxDevice/D3D12/D3D12CpuDescriptorAllocator.h"
#include "Runtime/GfxDevice/D3D12/D3D12Samplers.h"

#include <cstddef>
#include <cstdint>

class D3D12DeviceCore;

struct D3D12UploadFormat
{
    DXGI_FORMAT linear;
    DXGI_FORMAT srgb;
};
// By engine texture format; both UNKNOWN, with a message, for a format the
// table lacks.
D3D12UploadFormat GetD3D12UploadFormat(int textureFormat);
// Colour spaces 1 and 2 read the sRGB column.
DXGI_FORMAT ChooseD3D12UploadFormat(int textureFormat, int colorSpace);

struct D3D12TextureRecord
{
    ID3D12Resource* resource = nullptr;
    D3D12CpuDescriptor srv;
    // Its defaults until the texture's parameters are set.
    D3D12SamplerState sampler;
    // What the resource was made for: a new upload of another shape makes
    // another resource.
    int width = 0;
    int height = 0;
    int mipCount = 0;
    // Slices of a 3D texture, faces of a cube, 1 for 2D.
    int depth = 1;
    // Its view is a cube's.
    bool cube = false;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    // A render texture's record: the surface owns the resource.
    struct D3D12RenderSurface* renderSurface = nullptr;
    D3D12CpuDescriptor uav;
};

// Rows of one mip level as the copy works in them: 4 x 4 blocks for the
// block formats (a partial block row counts), pixels otherwise.
int D3D12TextureRowCount(int textureFormat, int height);
// Bytes of one source row of that level.
size_t D3D12TextureRowBytes(int textureFormat, int width);

// One mip level of a 2D texture or of a cube face, as its upload gives it.
struct D3D12TextureLevelSource
{
    const uint8_t* data = nullptr;
    // Bytes from `data` to the end of the texture's data: a decode reads no
    // further.
    size_t available = 0;
    int textureFormat = 0;
    int width = 0;
    int height = 0;
    // Block data the device cannot take, decoded on the processor into
    // 8-bit RGBA (RGBM-decoded with usage mode 2).
    bool decompress = false;
    // The linear upload format of the texture format (of RGBA32 when
    // decompressing): it picks the layout the rows go into, even for an sRGB
    // resource.
    DXGI_FORMAT linearFormat = DXGI_FORMAT_UNKNOWN;
    // Settled by the compressed-format classification: 2 is RGBM data.
    int usageMode = 0;
    int colorSpace = 0;
    // The resource holds B, G, R, A where the upload format is 8-bit RGBA.
    bool bgra = false;
};

// Records level `subresource` of `resource` from the source rows: copied as
// they are, blitted into the upload layout (8-bit RGBA or BGRA) with the
// usage mode's and colour space's conversions, or decoded from blocks
// first. False, with a message, when the level cannot be decoded (nothing
// is then recorded) or no upload space can be had.
bool UploadD3D12TextureLevel(D3D12DeviceCore& core, ID3D12Resource* resource, uint32_t subresource,
                             const D3D12TextureLevelSource& level);

// The same for uncompressed rows in `textureFormat` that hold the level, in
// a resource of `uploadFormat` (linear or sRGB).
bool UploadD3D12TextureSubresource(D3D12DeviceCore& core, ID3D12Resource* resource, uint32_t subresource,
                                   const uint8_t* data, int textureFormat, int width, int height,
                                   DXGI_FORMAT uploadFormat);

// Records a width x height x depth region at (x, y, z) of `subresource`
// from rows of `textureFormat` (depth slices one after another), converted
// to 8-bit RGBA where the upload format asks for it, at a row pitch of a
// multiple of 256. False, with a message, when no upload space can be had.
bool UploadD3D12TextureRegion(D3D12DeviceCore& core, ID3D12Resource* resource, uint32_t subresource, int x, int y,
                              int z, const uint8_t* data, int textureFormat, int width, int height, int depth,
                              DXGI_FORMAT uploadFormat);
