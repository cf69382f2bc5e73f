#pragma once
// The Direct3D 9 back-end's per-texture records and the pool they come
// from: blocks of 255 records (memory label GfxDevice), each block with a
// one-byte index of its first free record, a one-byte free count and a link
// to the next; a free record keeps the index of the next free one in its
// first byte. Blocks are released only with the pool. The thread that owns
// the graphics device.

#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureFormats.h"

#include <cstddef>
#include <cstdint>

class IDirect3DBaseTexture9;

// What the back-end keeps under a texture ID: the texture (2D, cube or
// volume; null after a failed creation) and its sampler states. A new
// record clamps, samples by point, with anisotropy 1 and sRGB off.
struct TextureRecordD3D9
{
    IDirect3DBaseTexture9* texture = nullptr;
    D3D9SamplerParams sampler;
    // What the texture was created with (depth 1 but for volumes), so that
    // an upload of another shape makes a new texture instead of writing
    // into the old levels.
    int width = 0;
    int height = 0;
    int depth = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    int levels = 0;
};

// True when an upload of that shape cannot go into the record's texture:
// there is none yet, or its size, format or level count differ.
bool D3D9TextureNeedsRecreate(const TextureRecordD3D9& record, int width, int height, int depth, D3DFORMAT format,
                              int levels);

class TextureRecordPoolD3D9
{
public:
    static constexpr int kRecordsPerBlock = 255;

    TextureRecordPoolD3D9() = default;
    ~TextureRecordPoolD3D9();
    TextureRecordPoolD3D9(const TextureRecordPoolD3D9&) = delete;
    TextureRecordPoolD3D9& operator=(const TextureRecordPoolD3D9&) = delete;

    // A new record: the first free one of the block that served last, else
    // of the first block with room, else of a new block at the end.
    TextureRecordD3D9* Allocate();
    // Back onto its block's free list; a record of no block of the pool is
    // refused with an assert.
    void Free(TextureRecordD3D9* record);

    size_t GetBlockCount() const;
    size_t GetFreeCount() const;

private:
    struct Block;
    Block* NewBlock();
    static TextureRecordD3D9* Take(Block* block);
    static bool Holds(const Block* block, const TextureRecordD3D9* record);
    Block* m_Head = nullptr;
    Block* m_LastAllocated = nullptr;
    Block* m_LastFreed = nullptr;
};
