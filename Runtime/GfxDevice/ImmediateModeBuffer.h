#pragma once
// The device's immediate-mode geometry: a current vertex that attribute
// setters change, a copy of it appended at every Vertex, drawn in batches of
// at most 768 vertices through the dynamic geometry buffer or a vertex buffer
// of its own. One per device, used on the thread that owns the device.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxBuffer;
class GfxDevice;
class MeshVertexFormat;

struct ImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertex) == 88, "an immediate vertex is 88 bytes");

const uint32_t kImmediateMaxVertices = 768;
// Where a triangle strip saves the vertex it continues from.
const uint32_t kImmediateStripSaveVertex = 767;
const uint32_t kImmediateQuadIndexQuads = 192;

class ImmediateModeBuffer
{
public:
    explicit ImmediateModeBuffer(GfxDevice& device);
    ~ImmediateModeBuffer();
    ImmediateModeBuffer(const ImmediateModeBuffer&) = delete;
    ImmediateModeBuffer& operator=(const ImmediateModeBuffer&) = delete;

    // Opens a batch; ignored while one is open. Null channels take the
    // default assignments.
    void Begin(GfxPrimitiveType topology, const ChannelAssigns* channels);
    void Vertex(float x, float y, float z);
    void SetNormal(float x, float y, float z);
    void SetColor(float r, float g, float b, float a);
    void SetTexCoordAll(float x, float y, float z);
    // Units above 3 are ignored.
    void SetTexCoord(int unit, float x, float y, float z);
    // Draws and closes the open batch.
    void End();
    // Zeros with a white colour.
    void ResetVertex();

    bool IsOpen() const { return m_Write != nullptr; }
    uint32_t GetVertexCount() const { return m_Count; }
    const ImmediateVertex& GetCurrentVertex() const { return m_Current; }
    const ChannelAssigns& GetDefaultChannels() const { return m_DefaultChannels; }
    MeshVertexFormat* GetVertexFormat() const { return m_Format; }
    // Whether batches go through the device's dynamic geometry buffer.
    bool UsesDynamicGeometry() const { return m_UseDynamicGeometry; }

private:
    void BuildDefaults();
    bool CreateVertexBuffer();
    bool CreateQuadIndexBuffer();
    void MapVertices();
    void Flush();

    GfxDevice& m_Device;
    ChannelAssigns m_Channels;
    ChannelAssigns m_DefaultChannels;
    MeshVertexFormat* m_Format = nullptr;
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_QuadIndexBuffer = nullptr;
    ImmediateVertex* m_Write = nullptr;
    uint32_t m_Count = 0;
    DynamicGeometryChunkHandle m_Chunk;
    ImmediateVertex m_Current;
    ImmediateVertex m_StripVertex;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    bool m_UseDynamicGeometry = true;
};

// Primitives that count vertices make in the topology.
uint32_t GetImmediatePrimitiveCount(GfxPrimitiveType topology, uint32_t count);
