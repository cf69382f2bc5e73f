#pragma once
// The records of the Direct3D 12 device's textures, kept in a chain of
// blocks of 255. A block keeps the index of its first free record and its
// count of free ones; a free record's first byte holds the index of the next
// free one. Taking uses the block of the last operation when it has a free
// record, else the first in the chain with one, else a new block at the
// end; returning makes the record its block's first free one. Thread that
// owns the device; not locked.

#include "Runtime/GfxDevice/D3D12/D3D12Textures.h"

#include <cstddef>
#include <cstdint>

class D3D12TexturePool
{
public:
    static constexpr int kRecordsPerBlock = 255;

    D3D12TexturePool() = default;
    // Frees the blocks; records still taken are not destroyed.
    ~D3D12TexturePool();
    D3D12TexturePool(const D3D12TexturePool&) = delete;
    D3D12TexturePool& operator=(const D3D12TexturePool&) = delete;

    // A record in its defaults.
    D3D12TextureRecord* Take();
    // Destroys the record and frees its place. A record of another pool
    // (or none) is left alone.
    void Return(D3D12TextureRecord* record);

    size_t BlockCount() const;
    size_t TakenCount() const;
    // The place of a taken record: its block's position in the chain and
    // its index there; false for a record of another pool.
    bool Locate(const D3D12TextureRecord* record, size_t* block, int* index) const;

private:
    struct Block
    {
        alignas(D3D12TextureRecord) unsigned char records[kRecordsPerBlock][sizeof(D3D12TextureRecord)];
        Block* next = nullptr;
        uint8_t firstFree = 0;
        uint8_t freeCount = kRecordsPerBlock;
    };
    static bool Holds(const Block* block, const D3D12TextureRecord* record);
    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    // The block of the last operation.
    Block* m_Recent = nullptr;
};

// The process-wide pool of the device's texture records.
D3D12TexturePool& GetD3D12TexturePool();
