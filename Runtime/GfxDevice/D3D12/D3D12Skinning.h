#pragma once
// What GPU skinning needs on the Direct3D 12 device: the table of skinning
// vertex programs by skinned vertex layout and bones per vertex, and each
// skinned mesh's pose buffer of bone matrices (the GPU skinning info the
// device hands out). Thread that owns the device.

#include "Compat/D3D12/D3D12.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/D3D12/D3D12CpuDescriptorAllocator.h"

#include <cstddef>
#include <cstdint>

class D3D12Buffer;
class D3D12DeviceCore;

// A program blob (the 5-byte count prefix, then DXBC) and the stride of the
// skinned vertex it writes.
struct D3D12SkinningProgram
{
    const uint8_t* blob;
    size_t size;
    uint32_t stride;
};
// Entry i: layout i mod 4 (channel masks 1, 3, 131, 129), bones 1, 2, 4 for
// i div 4 = 0, 1, 2; assembled by the build
// (Tools/DxbcTables/WriteD3D12Programs.cpp).
extern const D3D12SkinningProgram kD3D12SkinningPrograms[12];

// The entry for the channel mask and bones per vertex; a mask of no layout
// logs "Unsupported vertex format for GPU skinning." and takes layout 0.
// -1 for a bone count other than 1, 2 or 4.
int D3D12SkinningProgramIndex(uint32_t channelMask, int bonesPerVertex);
// The channels entry `index` reads and writes.
uint32_t D3D12SkinningChannelMask(int index);

// The bone matrices as 3x4 row-major matrices (the first three rows of each
// bone's matrix, 48 bytes) in a default-heap buffer with a structured view.
class D3D12SkinPoseBuffer
{
public:
    explicit D3D12SkinPoseBuffer(D3D12DeviceCore& core) : m_Core(core) {}
    // The buffer retires through the release queue.
    ~D3D12SkinPoseBuffer();
    D3D12SkinPoseBuffer(const D3D12SkinPoseBuffer&) = delete;
    D3D12SkinPoseBuffer& operator=(const D3D12SkinPoseBuffer&) = delete;

    // Copied up through the current list's upload pages; a new bone count
    // makes a new buffer, the same count reuses it. False, with nothing
    // changed, for no bones.
    bool Update(const Matrix4x4f* bones, int count);

    ID3D12Resource* Resource() const;
    const D3D12CpuDescriptor& View() const { return m_View; }
    int BoneCount() const { return m_BoneCount; }

private:
    D3D12DeviceCore& m_Core;
    D3D12Buffer* m_Buffer = nullptr;
    D3D12CpuDescriptor m_View;
    int m_BoneCount = 0;
};
