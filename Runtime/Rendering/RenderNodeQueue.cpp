#include "Runtime/Rendering/RenderNodeQueue.h"

#include <algorithm>

uint32_t RenderNodeQueue::AddNode()
{
    m_Nodes.emplace_back();
    RenderNode& node = m_Nodes.back();
    node.firstMaterial = uint32_t(m_Materials.size());
    return uint32_t(m_Nodes.size() - 1);
}

void RenderNodeQueue::AddMaterial(uint32_t nodeIndex, SharedMaterialData* data, int overrideTag)
{
    RenderNode& node = m_Nodes[nodeIndex];
    // A node's entries are contiguous: a list that is not the last one is
    // moved to the end first.
    if (node.materialCount != 0 && node.firstMaterial + node.materialCount != m_Materials.size())
    {
        const uint32_t first = uint32_t(m_Materials.size());
        for (uint32_t i = 0; i < node.materialCount; ++i)
        {
            // The moved entry owns the reference now.
            m_Materials.push_back(m_Materials[node.firstMaterial + i]);
            m_Materials[node.firstMaterial + i].data = nullptr;
        }
        node.firstMaterial = first;
    }
    else if (node.materialCount == 0)
        node.firstMaterial = uint32_t(m_Materials.size());
    RenderNodeMaterial entry;
    entry.data = data;
    entry.overrideTag = overrideTag;
    m_Materials.push_back(entry);
    ++node.materialCount;
}

void RenderNodeQueue::ReleaseMaterials(uint32_t nodeIndex)
{
    RenderNode& node = m_Nodes[nodeIndex];
    for (uint32_t i = 0; i < node.materialCount; ++i)
    {
        ReleaseMaterialData(m_Materials[node.firstMaterial + i].data);
        m_Materials[node.firstMaterial + i].data = nullptr;
    }
    node.materialCount = 0;
}

uint32_t RenderNodeQueue::ReserveNodeData(uint32_t nodeIndex, size_t bytes)
{
    const size_t offset = m_Data.size();
    const size_t needed = offset + bytes;
    if (needed > m_Data.capacity())
        m_Data.reserve(std::max(needed, m_Data.capacity() * 2));
    m_Data.resize_uninitialized(needed);
    m_Nodes[nodeIndex].dataOffset = uint32_t(offset);
    return uint32_t(offset);
}

void RenderNodeQueue::Cleanup()
{
    for (uint32_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Nodes[i].cleanup != nullptr)
            m_Nodes[i].cleanup(*this, i);
    }
    for (RenderNodeMaterial& entry : m_Materials)
        ReleaseMaterialData(entry.data);
    m_Nodes.clear();
    m_Materials.clear();
    m_Data.clear();
}
