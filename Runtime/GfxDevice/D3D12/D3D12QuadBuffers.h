#pragma once
// The built-in quad of the blits: four vertices of position and texture
// coordinates and the six indices of its two triangles, in default-heap
// buffers filled through the current context. Thread that owns the device.

#include "Compat/D3D12/D3D12.h"

#include <memory>

class D3D12Buffer;
class D3D12DeviceCore;

class D3D12QuadBuffers
{
public:
    // Null, with the buffer's message, when either buffer cannot be made.
    static D3D12QuadBuffers* Create(D3D12DeviceCore& core);
    ~D3D12QuadBuffers();

    D3D12Buffer& Vertices() { return *m_Vertices; }
    D3D12Buffer& Indices() { return *m_Indices; }
    const D3D12_VERTEX_BUFFER_VIEW& VertexView() const { return m_VertexView; }
    const D3D12_INDEX_BUFFER_VIEW& IndexView() const { return m_IndexView; }

private:
    D3D12QuadBuffers() = default;
    std::unique_ptr<D3D12Buffer> m_Vertices;
    std::unique_ptr<D3D12Buffer> m_Indices;
    D3D12_VERTEX_BUFFER_VIEW m_VertexView = {};
    D3D12_INDEX_BUFFER_VIEW m_IndexView = {};
};
