/*
 * Builds the blits' quad by filling a vertex and an index buffer, then caching the views that
 * point at them.
 */
#include "Runtime/GfxDevice/D3D12/D3D12QuadBuffers.h"

#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"

namespace
{
// Position x, y, z and texture u, v.
const float kQuadVertices[4][5] = {{-1, -1, 0, 0, 1}, {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};
// Both triangles share the diagonal from vertex 0 to vertex 2 and run clockwise with y up.
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
} // namespace

D3D12QuadBuffers* D3D12QuadBuffers::Create(D3D12DeviceCore& core)
{
    std::unique_ptr<D3D12QuadBuffers> quad(new D3D12QuadBuffers());
    quad->m_Vertices.reset(new D3D12Buffer(&core, D3D12Buffer::kVertex));
    quad->m_Indices.reset(new D3D12Buffer(&core, D3D12Buffer::kIndex));
    quad->m_Vertices->Update(0, 0, sizeof(kQuadVertices), kQuadVertices);
    quad->m_Indices->Update(0, 0, sizeof(kQuadIndices), kQuadIndices);
    // A failed buffer shows only as a null resource, so this must come before the addresses are
    // taken. The unique_ptr frees both buffers on this return.
    if (quad->m_Vertices->Resource() == nullptr || quad->m_Indices->Resource() == nullptr)
        return nullptr;
    quad->m_VertexView = {quad->m_Vertices->Resource()->GetGPUVirtualAddress(), UINT(sizeof(kQuadVertices)), 20};
    quad->m_IndexView = {quad->m_Indices->Resource()->GetGPUVirtualAddress(), UINT(sizeof(kQuadIndices)),
                         DXGI_FORMAT_R16_UINT};
    return quad.release();
}

// Defined here because the unique_ptrs need D3D12Buffer complete to delete it.
D3D12QuadBuffers::~D3D12QuadBuffers() = default;
