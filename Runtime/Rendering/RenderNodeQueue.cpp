/*
 * Grows the queue's two arrays and gives back what its nodes own. Material records and draw data
 * are carved from one byte buffer and found again by offset, so a node stays readable after the
 * buffer moves. Cleanup walks the nodes while that buffer is still alive and frees both arrays
 * last.
 */
#include "Runtime/Rendering/RenderNodeQueue.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

uint32_t RenderNodeQueue::AddNode()
{
    // Doubling growth, at least one.
    if (m_Nodes.size() == m_Nodes.capacity())
        m_Nodes.reserve(std::max<size_t>(1, m_Nodes.capacity() * 2));
    m_Nodes.emplace_back();
    return uint32_t(m_Nodes.size() - 1);
}

uint32_t RenderNodeQueue::GrowNodeData(size_t bytes)
{
    // Each block starts 16-aligned: records hold pointers, and draw data is
    // placement-constructed there.
    const size_t offset = (m_NodeData.size() + 15) & ~size_t(15);
    // With 20 bytes in use, a request for 8 starts at (20 + 15) & ~15 = 32 and ends at 40. The new
    // bytes are uninitialized, so the caller must fill them.
    const size_t needed = offset + bytes;
    if (needed > m_NodeData.capacity())
        m_NodeData.reserve(std::max(needed, m_NodeData.capacity() * 2));
    m_NodeData.resize_uninitialized(needed);
    return uint32_t(offset);
}

void* RenderNodeQueue::AddCustomData(uint32_t nodeIndex, size_t bytes)
{
    const uint32_t offset = GrowNodeData(bytes);
    m_Nodes[nodeIndex].customDataOffset = int32_t(offset);
    return GetNodeDataAt(offset);
}

void RenderNodeQueue::Cleanup()
{
    for (uint32_t i = 0; i < m_Nodes.size(); ++i)
    {
        RenderNode& node = m_Nodes[i];
        // The callback runs first, while the node's sheet and records are still held.
        if (node.cleanupCallback != nullptr)
            node.cleanupCallback(*this, i);
        if (node.customProperties != nullptr)
            const_cast<ShaderPropertySheet*>(node.customProperties)->Release();
        node.customProperties = nullptr;
        RenderNodeMaterialRecord* records = GetMaterials(node);
        for (int32_t m = 0; m < node.materialCount; ++m)
        {
            ReleaseMaterialData(records[m].sharedMaterialData);
            records[m].sharedMaterialData = nullptr;
        }
    }
    m_Nodes.clear_dealloc();
    m_NodeData.clear_dealloc();
}
