#pragma once
// The Direct3D 9 back-end's per-texture records and the pool they come
// from: blocks of 255 records (memory label GfxDevice), each block with a
// one-byte index of its first free record, a one-byte free count and a link
// to the next; a free record keeps the index of the next free one in its
// first byte. Blocks are released only with the pool. The thread that owns
// the graphics device.

#include "Runtime/GfxDevice/D3D/D3D9TextureFormats.h"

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
};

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
