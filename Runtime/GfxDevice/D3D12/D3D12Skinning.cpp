/*
 * Picks the GPU skinning program for a vertex layout and bone count, and keeps a mesh's bone
 * matrices in a GPU buffer with a structured view. Update recreates the buffer when the bone count
 * changes, then writes the matrices to upload memory and records a copy on the current command
 * list.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Skinning.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"

#include <cstring>

namespace
{
// The position in this array is the layout number; a mask must match exactly, not just contain the
// channels.
const uint32_t kSkinningLayoutMasks[4] = {1, 3, 131, 129};
} // namespace

int D3D12SkinningProgramIndex(uint32_t channelMask, int bonesPerVertex)
{
    const int boneClass = bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
    if (boneClass < 0)
        return -1;
    int layout = -1;
    for (int i = 0; i < 4; ++i)
        if (kSkinningLayoutMasks[i] == channelMask)
            layout = i;
    if (layout < 0)
    {
        DebugStringToFile("Unsupported vertex format for GPU skinning.", 0, __FILE__, __LINE__, kLogModeError | 16);
        layout = 0;
    }
    // Mask 131 with 4 bones is layout 2 and class 2, so entry 2 + 4 * 2 = 10.
    return layout + 4 * boneClass;
}

uint32_t D3D12SkinningChannelMask(int index)
{
    // The low two bits are the layout: 10 & 3 = 2 gives mask 131 again.
    return kSkinningLayoutMasks[index & 3];
}

D3D12SkinPoseBuffer::~D3D12SkinPoseBuffer()
{
    if (m_View.IsValid())
        m_Core.ViewDescriptors().Free(m_View);
    if (m_Buffer != nullptr)
        QUELT_DELETE(m_Buffer, kMemGfxDevice);
}

ID3D12Resource* D3D12SkinPoseBuffer::Resource() const
{
    return m_Buffer != nullptr ? m_Buffer->Resource() : nullptr;
}

bool D3D12SkinPoseBuffer::Update(const Matrix4x4f* bones, int count)
{
    // A bound on the buffer: 48 bytes a bone within one upload.
    if (bones == nullptr || count <= 0 || count > (1 << 20))
        return false;
    // Three rows of four 4-byte floats; the largest count, 1 << 20, gives 50331648 bytes, which
    // fits 32 bits.
    const uint32_t bytes = uint32_t(count) * 48u;
    if (m_Buffer == nullptr || count != m_BoneCount)
    {
        // The old buffer's resource retires through the release queue.
        if (m_Buffer != nullptr)
            QUELT_DELETE(m_Buffer, kMemGfxDevice);
        m_Buffer = QUELT_NEW(D3D12Buffer, kMemGfxDevice)(&m_Core, D3D12Buffer::kVertex);
        // Stays 0 until the view exists, so after a failure below the next Update builds the
        // buffer again even for the same count.
        m_BoneCount = 0;
        if (!m_Buffer->CreateResource(bytes))
            return false;
        // The descriptor slot is kept across buffers and only rewritten.
        if (!m_View.IsValid())
            m_View = m_Core.ViewDescriptors().Allocate();
        if (!m_View.IsValid())
            return false;
        D3D12_SHADER_RESOURCE_VIEW_DESC view;
        std::memset(&view, 0, sizeof(view));
        view.Format = DXGI_FORMAT_UNKNOWN;
        view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        view.Buffer.FirstElement = 0;
        view.Buffer.NumElements = UINT(count);
        view.Buffer.StructureByteStride = 48;
        m_Core.Device()->CreateShaderResourceView(m_Buffer->Resource(), &view, m_View.handle);
        m_BoneCount = count;
    }
    D3D12CommandListContext* context = m_Core.CurrentContext();
    D3D12UploadRange range;
    if (!context->AcquireUploadSpace(bytes, 48, true, &range))
        return false;
    // Written row by row; the fourth row of each matrix is left out.
    float* out = reinterpret_cast<float*>(range.cpu);
    for (int b = 0; b < count; ++b)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                *out++ = bones[b].Get(row, column);
    ID3D12Resource* resource = m_Buffer->Resource();
    // The buffer must be a copy destination for the copy, then readable again for the skinning
    // shader.
    context->RequireResourceState(resource, kD3D12StateCopyDest);
    context->GetCommandList()->CopyBufferRegion(resource, 0, range.page->resource, range.offset, bytes);
    context->RequireResourceState(resource, kD3D12StateGenericRead);
    return true;
}
