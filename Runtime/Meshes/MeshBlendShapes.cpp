/*
 * Converts blend-shape frames between dense per-vertex delta arrays and sparse entries, and looks
 * channels up by name or by hash. A frame holds no deltas itself: it names a range in the shared
 * vertices array, which appending fills and expanding reads back. Both directions must be given
 * the same vertex numbering, because an entry is tied to its vertex only by the stored index.
 */
#include "Runtime/Meshes/MeshBlendShapes.h"

#include "Runtime/Core/Utilities/CRC32.h"

#include <cstring>

BlendShapeData::~BlendShapeData()
{
    Clear();
}

void BlendShapeData::Clear()
{
    fullWeights.clear_dealloc();
    // Swapping with a temporary frees the capacity too, which clear() would keep.
    std::vector<MeshBlendShapeChannel>().swap(channels);
    shapes.clear_dealloc();
    vertices.clear_dealloc();
}

int GetBlendShapeChannelIndex(const BlendShapeData& shapes, const char* name)
{
    for (size_t i = 0; i < shapes.channels.size(); ++i)
    {
        const char* channelName = shapes.channels[i].name.c_str();
        // A null channel name matches nothing; the name argument itself must not be null, since
        // strcmp reads it.
        if (channelName != nullptr && std::strcmp(channelName, name) == 0)
            return int(i);
    }
    return -1;
}

int GetBlendShapeChannelIndexByHash(const BlendShapeData& shapes, uint32_t nameHash)
{
    // When two names share a hash, the lower channel index wins.
    for (size_t i = 0; i < shapes.channels.size(); ++i)
        if (shapes.channels[i].nameHash == nameHash)
            return int(i);
    return -1;
}

const char* GetBlendShapeChannelName(const BlendShapeData& shapes, int index)
{
    if (index < 0 || size_t(index) >= shapes.channels.size())
        return "";
    const char* name = shapes.channels[index].name.c_str();
    return name != nullptr ? name : "";
}

void InitBlendShapeChannel(const char* name, int frameIndex, int frameCount, MeshBlendShapeChannel& outChannel)
{
    outChannel.name.SetText(name, kMemGeometry);
    // Set together with the name, so that lookups by name and by hash find the same channel.
    outChannel.nameHash = ComputeStringCRC32(name);
    outChannel.frameIndex = frameIndex;
    outChannel.frameCount = frameCount;
}

void GetBlendShapeFrameDeltas(Vector3f* deltaVertices, Vector3f* deltaNormals, Vector3f* deltaTangents,
                              const BlendShapeData& shapes, const MeshBlendShape& frame, uint32_t vertexCount)
{
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        deltaVertices[i] = Vector3f::zero;
        if (deltaNormals != nullptr)
            deltaNormals[i] = Vector3f::zero;
        if (deltaTangents != nullptr)
            deltaTangents[i] = Vector3f::zero;
    }
    // Widened before adding: in 32 bits, 4294967295 + 2 would wrap to 1 and pass the range check.
    const size_t end = size_t(frame.firstVertex) + frame.vertexCount;
    // A range that overruns the array leaves every delta zero, not partly filled.
    if (end > shapes.vertices.size())
        return;
    const bool normals = frame.hasNormals && deltaNormals != nullptr;
    const bool tangents = frame.hasTangents && deltaTangents != nullptr;
    for (size_t k = frame.firstVertex; k < end; ++k)
    {
        const BlendShapeVertex& entry = shapes.vertices[k];
        if (entry.index >= vertexCount)
            continue;
        // Assigned, not added: if a vertex is listed twice, the last entry wins.
        deltaVertices[entry.index] = entry.vertex;
        if (normals)
            deltaNormals[entry.index] = entry.normal;
        if (tangents)
            deltaTangents[entry.index] = entry.tangent;
    }
}

void AppendBlendShapeFrameVertices(const Vector3f* deltaVertices, const Vector3f* deltaNormals,
                                   const Vector3f* deltaTangents, dynamic_array<BlendShapeVertex>& vertices,
                                   MeshBlendShape& frame, uint32_t vertexCount)
{
    // With 10 entries present and 3 vertices kept, the frame gets firstVertex 10 and vertexCount
    // 3.
    frame.firstVertex = uint32_t(vertices.size());
    frame.hasNormals = false;
    frame.hasTangents = false;
    vertices.reserve(vertices.size() + vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const bool vertexSet = Magnitude(deltaVertices[i]) > kBlendShapeDeltaEpsilon;
        const bool normalSet = deltaNormals != nullptr && Magnitude(deltaNormals[i]) > kBlendShapeDeltaEpsilon;
        const bool tangentSet = deltaTangents != nullptr && Magnitude(deltaTangents[i]) > kBlendShapeDeltaEpsilon;
        frame.hasNormals |= normalSet;
        frame.hasTangents |= tangentSet;
        // One delta above the threshold keeps the entry with all three vectors, small ones
        // included.
        if (!vertexSet && !normalSet && !tangentSet)
            continue;
        BlendShapeVertex entry;
        entry.vertex = deltaVertices[i];
        entry.normal = deltaNormals != nullptr ? deltaNormals[i] : Vector3f::zero;
        entry.tangent = deltaTangents != nullptr ? deltaTangents[i] : Vector3f::zero;
        entry.index = i;
        vertices.push_back(entry);
    }
    frame.vertexCount = uint32_t(vertices.size()) - frame.firstVertex;
}
