#pragma once
// Textures of the legacy OpenGL device: one record per engine texture id in
// the shared id map, sampler settings, and uploads of 2D textures, cube maps
// and 3D textures with their mip chains, of 2D sub-rectangles and of the
// tiles of sparse textures.
// Compressed data the driver cannot take is decoded on the processor by the
// rules the OpenGL ES device shares. Used by the thread that owns the device.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

struct TextureRecordGL
{
    unsigned name = 0;
    int dimension = 0;
};

// The id's record, made (with a new GL name) on first use.
TextureRecordGL& GetOrCreateTextureRecordGL(TextureID texture, int dimension);
TextureRecordGL* FindTextureRecordGL(TextureID texture);
// Deletes the GL texture and forgets the record.
void DeleteTextureRecordGL(TextureID texture);

// Binds the record's texture (on the unit that is active) and sets its
// sampling: wrap 0 repeat, 1 clamp; filter 0 point, 1 bilinear, 2
// trilinear; shadow sampling 0 compare, 1 none, else unchanged.
void SetTextureParamsGL(const TextureRecordGL& record, int filter, int wrap, int anisoLevel, float mipBias,
                        bool hasMipMaps, int shadowSamplingMode);

// Upload flag: the levels' storage is specified (not only their contents).
const uint32_t kUploadSpecifyStorageGL = 2;

// Uploads a 2D texture bound on the active unit, level after level. False,
// with the error logged and nothing uploaded, when the data is shorter than
// the chain it claims or the format has no row.
bool UploadTexture2DGL(TextureRecordGL& record, const uint8_t* data, size_t dataSize, int width, int height, int format,
                       int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace);

// Uploads the six faces (+X, -X, +Y, -Y, +Z, -Z), each faceDataSize bytes
// after the one before and holding its whole chain; every level's storage
// is specified. False, with the error logged and nothing uploaded, when a
// face is shorter than its chain, the six faces do not fit the data or the
// format has no row.
bool UploadTextureCubeGL(TextureRecordGL& record, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                         int format, int mipCount, int colorSpace);
// Uploads a 3D texture, level after level of depth slices, uncompressed
// formats only (linear internal formats). False as above.
bool UploadTexture3DGL(TextureRecordGL& record, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                       int format, int mipCount);
// Replaces a rectangle of a 2D texture's mip level, uncompressed formats
// only. False, with the error logged, for a compressed or unknown format,
// data shorter than the rectangle, or a rectangle outside the level.
bool UploadTextureSubData2DGL(const TextureRecordGL& record, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                              int y, int width, int height, int format);

// What a sparse texture keeps: its size, its tile, how many of its levels
// are sparse (the rest, the packed tail, are committed whole) and how its
// pixels go up.
struct SparseTextureGL
{
    int width = 0, height = 0;
    int tileWidth = 1, tileHeight = 1;
    int sparseLevels = 0;
    int format = 0;
    unsigned externalFormat = 0, type = 0;
};
// Makes the record's texture sparse with immutable storage of mipCount
// levels and returns its tile size; made tells whether the texture exists
// now. Alpha8, compressed formats, a driver without sparse textures and a
// size that is not a whole number of tiles log their error and make
// nothing.
TextureTileSize CreateSparseTextureGL(TextureRecordGL& record, int width, int height, int format, int mipCount,
                                      int colorSpace, SparseTextureGL& sparse, bool& made);
// With data: commits the tile (on a sparse level) and uploads its pixels,
// at most a tile and at most the level, rows rowPitch bytes apart (0: tight).
// Without: decommits it. False, with the error logged, for a tile outside
// the level or data shorter than its rows.
bool UploadSparseTextureTileGL(const TextureRecordGL& record, const SparseTextureGL& sparse, int tileX, int tileY,
                               int mip, const uint8_t* data, size_t dataSize, int rowPitch);
