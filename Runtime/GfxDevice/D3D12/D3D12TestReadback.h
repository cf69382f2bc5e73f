/*
 * Makes a buffer in the readback heap with the source's description, records a whole-resource copy
 * into it, finishes the rendering and returns the mapped bytes. The source ends in the generic
 * read state whatever state it came in, and the temporary buffer's state is entered with the core
 * before the copy and dropped before the release.
 */
#pragma once
// For tests only: a buffer's bytes, copied by the GPU into a readback
// buffer through the core's current context.

#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

inline std::vector<uint8_t> ReadD3D12BufferBack(D3D12DeviceCore& core, D3D12Buffer& buffer)
{
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    D3D12_RESOURCE_DESC desc = buffer.Resource()->GetDesc();
    // A readback heap takes no resource with flags such as unordered access, and CopyResource does
    // not need them to match.
    desc.Flags = D3D12_RESOURCE_FLAG_NONE;
    ID3D12Resource* readback = nullptr;
    EXPECT_EQ(core.Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                                     nullptr, IidOf<ID3D12Resource>(),
                                                     reinterpret_cast<void**>(&readback)),
              S_OK);
    core.SetResourceState(readback, kD3D12StateCopyDest);
    D3D12CommandListContext* context = core.CurrentContext();
    context->RequireResourceState(buffer.Resource(), kD3D12StateCopySource);
    context->RequireResourceState(readback, kD3D12StateCopyDest);
    context->GetCommandList()->CopyResource(readback, buffer.Resource());
    context->RequireResourceState(buffer.Resource(), kD3D12StateGenericRead);
    // Until here the copy is only recorded; mapping before it has run would read bytes the GPU has
    // not written.
    core.FinishRendering();
    std::vector<uint8_t> bytes(size_t(buffer.Size()));
    void* data = nullptr;
    const D3D12_RANGE all = {0, SIZE_T(buffer.Size())};
    EXPECT_EQ(readback->Map(0, &all, &data), S_OK);
    std::memcpy(bytes.data(), data, bytes.size());
    // An empty range tells Unmap that the CPU wrote nothing.
    const D3D12_RANGE none = {0, 0};
    readback->Unmap(0, &none);
    core.ForgetResourceState(readback);
    readback->Release();
    return bytes;
}
