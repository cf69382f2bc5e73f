#pragma once
// Whole copies of relocatable blocks: the block is written with the blob
// writer (the running player's layout, no copy reduction) and the bytes go
// into one allocation of the destination allocator, 16-byte aligned, so the
// copy refers only to itself. Used by the thread that owns the destination.

#include "Runtime/Serialization/Transfer/AnimationAllocator.h"
#include "Runtime/Serialization/Transfer/BlobWrite.h"

#include <cstring>

// The blob of a block; its size is the copy's size.
template <class T> void WriteBlockBlob(const T& block, BlobWrite::container& blob)
{
    blob.clear();
    BlobWrite writer(blob, 0, -2);
    writer.SetReduceCopy(false);
    writer.Transfer(const_cast<T&>(block), "Base");
}

// The copy, or null when the allocator has no room; *size gets its bytes.
template <class T> T* CopyBlob(const T& block, AnimationAllocator& allocator, size_t* size = nullptr)
{
    BlobWrite::container blob(kMemTempAlloc);
    WriteBlockBlob(block, blob);
    void* memory = allocator.Allocate(blob.size(), 16);
    if (memory == nullptr)
        return nullptr;
    std::memcpy(memory, blob.data(), blob.size());
    if (size != nullptr)
        *size = blob.size();
    return static_cast<T*>(memory);
}
