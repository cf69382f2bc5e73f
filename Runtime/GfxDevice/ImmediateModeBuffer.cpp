/*
 * Collects vertices one call at a time and draws them in batches. Begin picks the storage and maps
 * it, Vertex copies the current vertex into the mapped memory, and a full batch or End goes
 * through Flush, which ends the mapping, draws and closes. A batch is open exactly while m_Write
 * is non-null, so a failed mapping leaves the buffer closed and the Vertex and End calls after it
 * do nothing. GfxDevice makes its buffer on first use, forwards its immediate calls to it and
 * builds the debug shapes from those same calls.
 */
#include "Runtime/GfxDevice/ImmediateModeBuffer.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/GfxDevice/PrimitiveCount.h"

#include <cstring>

namespace
{
// 768 vertices of 88 bytes, 67584 bytes in all. The own vertex buffer has this size and is mapped
// whole for each batch.
const size_t kImmediateBufferBytes = size_t(kImmediateMaxVertices) * sizeof(ImmediateVertex);
// 192 quads of 6 indices make 1152. 192 quads use 768 vertices, so the indices cover a full batch.
const uint32_t kImmediateQuadIndexCount = kImmediateQuadIndexQuads * 6;
// The id the immediate-mode layout's format carries; it is made outside
// the manager.
const int kImmediateVertexFormatId = 1;

// Describes ImmediateVertex to the vertex format. The offsets must follow the struct's field
// order, and the loop relies on the first seven shader channels being numbered in that order too;
// a change to the struct has to be repeated here.
void BuildImmediateVertexChannels(ChannelInfo* channels)
{
    // Channels after the seventh keep a dimension of 0, which marks them as absent.
    std::memset(channels, 0, sizeof(ChannelInfo) * kShaderChannelCount);
    // Position, normal, colour and four texture coordinates. The colour takes 16 bytes and the
    // others 12, so 24 + 16 = 40 starts the first coordinate and 76 + 12 = 88 is the vertex size.
    const uint8_t offsets[7] = {0, 12, 24, 40, 52, 64, 76};
    for (int channel = 0; channel < 7; ++channel)
    {
        channels[channel].stream = 0;
        channels[channel].offset = offsets[channel];
        channels[channel].format = kChannelFormatFloat;
        channels[channel].dimension = channel == kShaderChannelColor ? 4 : 3;
    }
}
} // namespace

// Leftover vertices do not count: 232 vertices in triangles make 77. A quad counts as one
// primitive, so 8 vertices make 2. Flush skips the draw when the result is 0.
uint32_t GetImmediatePrimitiveCount(GfxPrimitiveType topology, uint32_t count)
{
    return PrimitiveCountFromIndices(topology, count, kQuadAsOnePrimitive);
}

// Makes no device buffers; those wait for the first batch that needs them. The capabilities must
// be filled in by now, because the default channels are chosen from them once and do not follow
// later changes.
ImmediateModeBuffer::ImmediateModeBuffer(GfxDevice& device) : m_Device(device)
{
    ResetVertex();
    m_StripVertex = m_Current;
    BuildDefaults();
}

// The vertex and index buffers came from the device and go back through it, so the device must
// still be able to delete buffers at this point.
ImmediateModeBuffer::~ImmediateModeBuffer()
{
    if (m_Format != nullptr)
        QUELT_DELETE(m_Format, kMemGfxDevice);
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteBuffer(m_VertexBuffer);
    if (m_QuadIndexBuffer != nullptr)
        m_Device.DeleteBuffer(m_QuadIndexBuffer);
}

void ImmediateModeBuffer::BuildDefaults()
{
    m_DefaultChannels = ChannelAssigns();
    if (GetGraphicsCaps().usesGenericVertexAttributes)
    {
        // Generic attributes are bound by position: channel 0 goes to attribute 0, channel 6 to
        // attribute 6.
        for (int channel = 0; channel < 7; ++channel)
            m_DefaultChannels.Bind(ShaderChannel(channel), VertexInputSlot(kVertexInputAttribute0 + channel));
    }
    else
    {
        m_DefaultChannels.Bind(kShaderChannelVertex, kVertexInputVertex);
        m_DefaultChannels.Bind(kShaderChannelColor, kVertexInputColor);
        m_DefaultChannels.Bind(kShaderChannelNormal, kVertexInputNormal);
        for (int set = 0; set < 4; ++set)
            m_DefaultChannels.Bind(ShaderChannel(kShaderChannelTexCoord0 + set),
                                   VertexInputSlot(kVertexInputTexCoord0 + set));
    }
    ChannelInfo channels[kShaderChannelCount];
    BuildImmediateVertexChannels(channels);
    m_Format = QUELT_NEW(MeshVertexFormat, kMemGfxDevice)(kImmediateVertexFormatId, channels, true);
}

void ImmediateModeBuffer::ResetVertex()
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    for (float& c : m_Current.color)
        c = 1.0f;
}

// Covers three states: a live buffer is kept, a lost one keeps its object and gets new storage,
// and a missing one is created first. Returns false when the device gives no buffer, and Begin
// then opens nothing.
bool ImmediateModeBuffer::CreateVertexBuffer()
{
    if (m_VertexBuffer != nullptr && !m_VertexBuffer->IsLost())
        return true;
    if (m_VertexBuffer == nullptr)
        m_VertexBuffer = m_Device.CreateVertexBuffer();
    if (m_VertexBuffer == nullptr)
        return false;
    // No data is passed, since the contents are written later through the mapping.
    m_Device.UpdateBuffer(m_VertexBuffer, kGfxBufferUsageDynamic, 1, kImmediateBufferBytes, nullptr, 0);
    return true;
}

// Makes or restores the indices that turn quads into triangles. The pattern does not depend on the
// vertices, so it is filled once and reused until the buffer is lost.
bool ImmediateModeBuffer::CreateQuadIndexBuffer()
{
    if (m_QuadIndexBuffer != nullptr && !m_QuadIndexBuffer->IsLost())
        return true;
    if (m_QuadIndexBuffer == nullptr)
        m_QuadIndexBuffer = m_Device.CreateIndexBuffer();
    if (m_QuadIndexBuffer == nullptr)
        return false;
    uint16_t indices[kImmediateQuadIndexCount];
    for (uint32_t q = 0; q < kImmediateQuadIndexQuads; ++q)
    {
        // The last quad has base 4 * 191 = 764 and highest index 767, well within 16 bits.
        const uint16_t base = uint16_t(4 * q);
        uint16_t* out = indices + 6 * q;
        // Quad 0 becomes 1, 2, 0 and 2, 3, 0; quad 1 becomes 5, 6, 4 and 6, 7, 4. Both triangles
        // keep the winding of the quad and share its diagonal from the first to the third corner.
        out[0] = uint16_t(base + 1);
        out[1] = uint16_t(base + 2);
        out[2] = base;
        out[3] = uint16_t(base + 2);
        out[4] = uint16_t(base + 3);
        out[5] = base;
    }
    m_Device.UpdateBuffer(m_QuadIndexBuffer, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
    return true;
}

// The storage choice, channels and topology must be set before MapVertices, which reads the first
// and last of them. Attributes set before this call are lost, because the current vertex is reset
// at the end; callers set them between Begin and Vertex.
void ImmediateModeBuffer::Begin(GfxPrimitiveType topology, const ChannelAssigns* channels)
{
    if (IsOpen())
        return;
    // Read once per Begin, so that Flush ends a batch in the same storage in which it was mapped,
    // even if the capability changes in between.
    m_UseDynamicGeometry = GetGraphicsCaps().usesDynamicGeometryBatching;
    if (!m_UseDynamicGeometry && !CreateVertexBuffer())
        return;
    // Kept as a copy, so the caller's object may go away before End.
    m_Channels = channels != nullptr ? *channels : m_DefaultChannels;
    m_Topology = topology;
    MapVertices();
    ResetVertex();
}

// Opens an empty batch in the storage Begin chose. It leaves the current vertex alone, which lets
// Vertex call it in the middle of a primitive without losing the caller's colour or normal.
void ImmediateModeBuffer::MapVertices()
{
    m_Count = 0;
    if (m_UseDynamicGeometry)
    {
        m_Chunk = DynamicGeometryChunkHandle();
        DynamicGeometryBuffer* buffer = m_Device.GetDynamicGeometryBuffer();
        // Room for a full batch is requested, since the final count is not known yet. Without a
        // buffer or a chunk, m_Write stays null and the batch counts as closed.
        if (buffer != nullptr &&
            buffer->GetChunk(sizeof(ImmediateVertex), kImmediateMaxVertices, 0, m_Topology, m_Chunk))
            m_Write = static_cast<ImmediateVertex*>(m_Chunk.vertexData);
        else
            m_Write = nullptr;
    }
    else
        m_Write = static_cast<ImmediateVertex*>(m_Device.BeginBufferWrite(m_VertexBuffer, 0, kImmediateBufferBytes));
}

// Sets the position, then appends the whole current vertex, so attributes not set again repeat
// from the vertex before. The call that fills the batch also draws it and opens the next.
void ImmediateModeBuffer::Vertex(float x, float y, float z)
{
    if (!IsOpen())
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    std::memcpy(m_Write, &m_Current, sizeof(ImmediateVertex));
    ++m_Write;
    ++m_Count;
    // Vertex 767 is the last but one of a full batch. It is saved here because the mapped memory
    // is gone once the batch is flushed.
    if (m_Count == kImmediateStripSaveVertex && m_Topology == kPrimitiveTriangleStrip)
        m_StripVertex = m_Current;
    // 768 divides by 2, 3 and 4, so separate lines, triangles and quads are never cut by the
    // break.
    if (m_Count < kImmediateMaxVertices)
        return;

    // A full batch is drawn and the next one opened with the same topology
    // and channels; the current vertex stays as the caller left it.
    Flush();
    // This mapping can fail. The buffer then stays closed, and the remaining vertices of the
    // primitive are ignored until the next Begin.
    MapVertices();
    if (IsOpen() && m_Topology == kPrimitiveTriangleStrip)
    {
        // The strip goes on from its last two vertices.
        std::memcpy(m_Write, &m_StripVertex, sizeof(ImmediateVertex));
        // The current vertex is still number 768. A full batch holds 766 strip triangles, an even
        // number, so the alternating winding goes on correctly from the first triangle of the new
        // batch.
        std::memcpy(m_Write + 1, &m_Current, sizeof(ImmediateVertex));
        m_Write += 2;
        // The two repeated vertices count towards the new batch: a strip of 1000 is drawn as 768
        // and then 2 + 232 = 234.
        m_Count = 2;
    }
}

void ImmediateModeBuffer::SetNormal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeBuffer::SetColor(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeBuffer::SetTexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < 4; ++unit)
        SetTexCoord(unit, x, y, z);
}

void ImmediateModeBuffer::SetTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void ImmediateModeBuffer::End()
{
    if (IsOpen())
        Flush();
}

// Needs an open batch. The mapping or chunk is ended even if there is nothing to draw, as when End
// follows Begin directly or a strip stops at vertex 768 and leaves just the two repeated ones.
void ImmediateModeBuffer::Flush()
{
    const uint32_t primitives = GetImmediatePrimitiveCount(m_Topology, m_Count);
    // Built from the channels that the assignments read, so the declaration can differ between
    // batches while the vertex layout stays the same.
    VertexDeclaration* declaration = m_Format->GetVertexDeclaration(m_Channels.GetSourceMap());
    if (m_UseDynamicGeometry)
    {
        // The batch was open, so the device made its buffer.
        DynamicGeometryBuffer* buffer = m_Device.GetDynamicGeometryBuffer();
        // The chunk was reserved for 768 vertices; the count written is reported before the draw
        // uses it.
        buffer->ReleaseChunk(m_Chunk, m_Count, 0);
        if (primitives > 0)
            buffer->DrawChunk(m_Chunk, m_Channels, m_Format->GetChannelMask(), declaration);
        m_Chunk = DynamicGeometryChunkHandle();
    }
    else
    {
        // Passes the bytes really written, for example 234 * 88 = 20592, not the size that was
        // mapped.
        m_Device.EndBufferWrite(m_VertexBuffer, size_t(m_Count) * sizeof(ImmediateVertex));
        if (primitives > 0)
        {
            VertexStreamSource stream;
            stream.buffer = m_VertexBuffer;
            stream.stride = sizeof(ImmediateVertex);
            DrawBuffersRange range;
            range.topology = m_Topology;
            range.firstVertex = 0;
            range.vertexCount = m_Count;
            GfxBuffer* indices = nullptr;
            if (m_Topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
            {
                if (CreateQuadIndexBuffer())
                {
                    indices = m_QuadIndexBuffer;
                    range.topology = kPrimitiveTriangles;
                    // The division comes first and drops an unfinished quad: 10 vertices give 2 *
                    // 6 = 12 indices.
                    range.indexCount = m_Count / 4 * 6;
                }
            }
            // The topology is still quads here if the index buffer could not be made. A device
            // without native quads then gets no draw at all.
            if (range.topology != kPrimitiveQuads || GetGraphicsCaps().hasNativeQuads)
            {
                if (IsDrawListRecording())
                    NoteDrawListDraw(nullptr);
                m_Device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, m_Channels);
            }
        }
    }
    // Closes the batch. Vertex has to map again before it can continue.
    m_Write = nullptr;
    m_Count = 0;
}

// Pairs with the QUELT_NEW in GetImmediateModeBuffer; both use the same memory label.
void GfxDevice::ImmediateModeBufferDeleter::operator()(ImmediateModeBuffer* buffer) const
{
    QUELT_DELETE(buffer, kMemGfxDevice);
}

// Made on first use, by attribute setters as well as Begin, so the capabilities are read at that
// moment.
ImmediateModeBuffer& GfxDevice::GetImmediateModeBuffer()
{
    if (!m_ImmediateMode)
        m_ImmediateMode.reset(QUELT_NEW(ImmediateModeBuffer, kMemGfxDevice)(*this));
    return *m_ImmediateMode;
}

// Must run while the device can still delete buffers, since the destructor hands them back to it.
// A later immediate call would make a new buffer.
void GfxDevice::DestroyImmediateModeBuffer()
{
    m_ImmediateMode.reset();
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    GetImmediateModeBuffer().Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    GetImmediateModeBuffer().SetNormal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    GetImmediateModeBuffer().SetColor(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    GetImmediateModeBuffer().SetTexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    GetImmediateModeBuffer().SetTexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    GetImmediateModeBuffer().Begin(type, channels);
}

void GfxDevice::ImmediateEnd()
{
    GetImmediateModeBuffer().End();
}

// Shapes for debug drawing, through the device's own immediate-mode calls.
namespace
{
// A regular dodecahedron of circumradius 1, in four rings of five vertices.
const float kDodecahedronVertices[20][3] = {
    {0.607f, 0.0f, 0.795f},     {0.188f, 0.577f, 0.795f},    {-0.491f, 0.357f, 0.795f},   {-0.491f, -0.357f, 0.795f},
    {0.188f, -0.577f, 0.795f},  {0.982f, 0.0f, 0.188f},      {0.304f, 0.934f, 0.188f},    {-0.795f, 0.577f, 0.188f},
    {-0.795f, -0.577f, 0.188f}, {0.304f, -0.934f, 0.188f},   {0.795f, 0.577f, -0.188f},   {-0.304f, 0.934f, -0.188f},
    {-0.982f, 0.0f, -0.188f},   {-0.304f, -0.934f, -0.188f}, {0.795f, -0.577f, -0.188f},  {0.491f, 0.357f, -0.795f},
    {-0.188f, 0.577f, -0.795f}, {-0.607f, 0.0f, -0.795f},    {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
};
// Counter-clockwise as seen from outside.
const uint8_t kDodecahedronFaces[12][5] = {
    {0, 1, 2, 3, 4},     {19, 18, 17, 16, 15}, {0, 5, 10, 6, 1},    {1, 6, 11, 7, 2},
    {2, 7, 12, 8, 3},    {3, 8, 13, 9, 4},     {4, 9, 14, 5, 0},    {15, 16, 11, 6, 10},
    {16, 17, 12, 7, 11}, {17, 18, 13, 8, 12},  {18, 19, 14, 9, 13}, {19, 15, 10, 5, 14},
};
// The table has radius 1, so this factor times the size is the real radius: size 2 gives 2.516816.
const float kDodecahedronRadiusPerSize = 1.258408f;

// Corner offsets of each cube face in the two axes the face spans.
const float kCubeFaceCorners[6][4][2] = {
    {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}},
    {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}},
};
} // namespace

// Shape 0 is a cube whose half edge is size, shape 1 a dodecahedron around the same centre;
// another value logs an error before anything is opened. The shapes go through the device's own
// immediate calls, so a device that overrides those receives them.
void GfxDevice::ImmediateShape(float x, float y, float z, float size, int shape)
{
    if (shape == 0)
    {
        ImmediateBegin(kPrimitiveQuads, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (int face = 0; face < 6; ++face)
        {
            // Faces at z - s, z + s, x - s, x + s, y - s, y + s.
            const int axis = face < 2 ? 2 : (face < 4 ? 0 : 1);
            // Odd faces lie on the positive side of their axis.
            const float side = (face & 1) ? size : -size;
            for (int corner = 0; corner < 4; ++corner)
            {
                // For centre (10, 20, 30) and size 0.5, the first corner of face 0 has offsets 1
                // and -1, so u = 0.5, v = -0.5 and side = -0.5, which gives (10.5, 19.5, 29.5).
                const float u = kCubeFaceCorners[face][corner][0] * size;
                const float v = kCubeFaceCorners[face][corner][1] * size;
                if (axis == 2)
                    ImmediateVertex(x + u, y + v, z + side);
                else if (axis == 0)
                    ImmediateVertex(x + side, y + u, z + v);
                else
                    ImmediateVertex(x + u, y + side, z + v);
            }
        }
        ImmediateEnd();
    }
    else if (shape == 1)
    {
        const float r = kDodecahedronRadiusPerSize * size;
        ImmediateBegin(kPrimitiveTriangles, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const uint8_t* face : kDodecahedronFaces)
        {
            // Splits each pentagon into the triangles 0-1-2, 0-2-3 and 0-3-4, which keep its
            // winding. Twelve faces make 36 triangles or 108 vertices, which fit in one batch.
            for (int fan = 1; fan <= 3; ++fan)
            {
                const int corners[3] = {face[0], face[fan], face[fan + 1]};
                for (int corner : corners)
                {
                    const float* p = kDodecahedronVertices[corner];
                    ImmediateVertex(x + p[0] * r, y + p[1] * r, z + p[2] * r);
                }
            }
        }
        ImmediateEnd();
    }
    else
        ErrorString("Unknown ImmediateShape");
}
