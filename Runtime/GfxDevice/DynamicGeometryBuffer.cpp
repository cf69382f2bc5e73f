/*
 * Hands out short-lived chunks of vertex and index memory, and draws them once they are filled. A
 * chunk goes through GetChunk, writing, ReleaseChunk with the counts really written, then
 * DrawChunk; its handle holds an id and a frame that lead to a record in shared lists. The base
 * class keeps ids, records, quad conversion and draw ranges, while ChunkedDynamicGeometryBuffer
 * places the data in device buffers. A list tracks one open write and one write offset, so a chunk
 * has to be released before the next is requested from the same buffer. NewFrame starts ids and
 * offsets over, after which earlier handles no longer stand for their data.
 */
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <atomic>

namespace
{
// The current main-thread frame and the next id within it. Both are atomic, and the id counter
// restarts at 0 with each frame.
std::atomic<uint32_t> gDynamicGeometryFrame{0};
std::atomic<uint32_t> gFrameChunkIds{0};
// Plain counter for buffers created off the main thread. ResetRenderThreadIds takes it back to 0,
// not the frame advance.
uint32_t gRenderThreadChunkIds = 0;

// Records of render-thread handles, then the two main-thread lists chosen by
// the parity of the handle's frame.
struct DynamicGeometryChunkLists
{
    dynamic_array<DynamicGeometryChunkInfo> renderThread{kMemRenderer};
    dynamic_array<DynamicGeometryChunkInfo> frames[2] = {dynamic_array<DynamicGeometryChunkInfo>(kMemRenderer),
                                                         dynamic_array<DynamicGeometryChunkInfo>(kMemRenderer)};
};

// Inlined: every chunk looks its record up several times.
[[gnu::always_inline]] inline DynamicGeometryChunkLists& ChunkLists()
{
    // Constructed on first use and shared by all dynamic geometry buffers, which is why ids are
    // counted globally rather than per buffer.
    static DynamicGeometryChunkLists lists;
    return lists;
}

[[gnu::always_inline]] inline dynamic_array<DynamicGeometryChunkInfo>&
ChunkListOf(const DynamicGeometryChunkHandle& handle)
{
    DynamicGeometryChunkLists& lists = ChunkLists();
    if (handle.frame == kRenderThreadChunkFrame)
        return lists.renderThread;
    // Two lists let one frame's records be cleared while its neighbour's stay: frame 6 uses list 0
    // and frame 7 list 1.
    return lists.frames[handle.frame & 1];
}

// The record of a handle, or null; looked up several times per chunk.
[[gnu::always_inline]] inline DynamicGeometryChunkInfo*
FindDynamicGeometryChunk(const DynamicGeometryChunkHandle& handle)
{
    // An id past the end of the list is one whose record was not made yet or has been cleared, and
    // gives null like the no-chunk id.
    if (handle.chunkId == kNoDynamicGeometryChunk)
        return nullptr;
    dynamic_array<DynamicGeometryChunkInfo>& list = ChunkListOf(handle);
    return handle.chunkId < list.size() ? &list[handle.chunkId] : nullptr;
}

// Rounds up to the next multiple: 40 for a 12-byte stride becomes 48, and 48 stays. Any alignment
// works, not just powers of two, and 0 means none, which also avoids dividing by it.
size_t AlignChunkOffset(size_t value, size_t alignment)
{
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// The smallest power of two that is not below the value: 5000 gives 8192, 4096 stays, and 0 gives
// 1.
size_t ChunkBufferPowerOfTwo(size_t value)
{
    size_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}
} // namespace

// Ends the main-thread frame and returns its number. Ids restart at 0, which makes handles of the
// ended frame invalid through their frame number.
uint32_t AdvanceDynamicGeometryFrame()
{
    const uint32_t ending = gDynamicGeometryFrame.load(std::memory_order_relaxed);
    gFrameChunkIds.store(0, std::memory_order_relaxed);
    // Bit 31 marks render-thread handles, so main-thread frames wrap below it.
    gDynamicGeometryFrame.store((ending + 1) & ~kRenderThreadChunkFrame, std::memory_order_relaxed);
    return ending;
}

uint32_t GetDynamicGeometryFrame()
{
    return gDynamicGeometryFrame.load(std::memory_order_relaxed);
}

DynamicGeometryBuffer::DynamicGeometryBuffer() : m_QuadIndices(kMemTempAlloc), m_Caps(&GetGraphicsCaps())
{
    // Decided once, by the thread that constructs the buffer, and it selects the kind of id and
    // record list from then on. The buffer therefore has to be constructed on the thread that will
    // use it.
    m_RenderThread = !Thread::CurrentThreadIsMainThread();
}

DynamicGeometryBuffer::~DynamicGeometryBuffer() {}

// Main-thread handles expire when the frame advances. Render-thread handles carry a marker instead
// of a frame number, so having an id is enough for them.
bool DynamicGeometryBuffer::IsChunkValid(const DynamicGeometryChunkHandle& handle) const
{
    if (handle.chunkId == kNoDynamicGeometryChunk)
        return false;
    if (m_RenderThread)
        return true;
    return handle.frame == GetDynamicGeometryFrame();
}

// Gives the handle a new identity and clears its pointers, which would otherwise still refer to
// the memory of an earlier chunk.
void DynamicGeometryBuffer::AssignChunkId(DynamicGeometryChunkHandle& handle)
{
    if (m_RenderThread)
    {
        handle.chunkId = gRenderThreadChunkIds++;
        handle.frame = kRenderThreadChunkFrame;
    }
    else
    {
        handle.chunkId = gFrameChunkIds.fetch_add(1, std::memory_order_relaxed);
        handle.frame = GetDynamicGeometryFrame();
    }
    handle.vertexData = nullptr;
    handle.indexData = nullptr;
}

void DynamicGeometryBuffer::ResetRenderThreadIds()
{
    gRenderThreadChunkIds = 0;
}

// Returns the handle's record, growing the list when needed. The reference points into the array,
// so it is good only until the list next grows or is cleared.
DynamicGeometryChunkInfo& DynamicGeometryBuffer::ChunkRecordFor(const DynamicGeometryChunkHandle& handle)
{
    dynamic_array<DynamicGeometryChunkInfo>& list = ChunkListOf(handle);
    if (handle.chunkId == list.size())
    {
        // Ids run in order, so the next record is nearly always the new one.
        list.push_back(DynamicGeometryChunkInfo());
    }
    else if (handle.chunkId > list.size())
    {
        // Ids may skip ahead, for instance when an id was assigned but its record not yet made.
        // Capacity at least doubles: from 64, id 100 reserves 128, while id 200 reserves the 201
        // it needs.
        const size_t wanted = size_t(handle.chunkId) + 1;
        if (wanted > list.capacity())
            list.reserve(wanted > 2 * list.capacity() ? wanted : 2 * list.capacity());
        list.resize_initialized(wanted, DynamicGeometryChunkInfo());
    }
    return list[handle.chunkId];
}

DynamicGeometryChunkInfo* DynamicGeometryBuffer::FindChunkRecord(const DynamicGeometryChunkHandle& handle)
{
    return FindDynamicGeometryChunk(handle);
}

// Clears the render-thread records and the main-thread list with this frame's parity. The other
// list stays, so chunks of the neighbouring frame can still be drawn.
void DynamicGeometryBuffer::ClearChunkRecords(uint32_t frameNumber)
{
    DynamicGeometryChunkLists& lists = ChunkLists();
    lists.renderThread.clear();
    lists.frames[frameNumber & 1].clear();
}

void DynamicGeometryBuffer::ReserveChunkRecords()
{
    DynamicGeometryChunkLists& lists = ChunkLists();
    lists.renderThread.reserve(64);
    lists.frames[0].reserve(64);
    lists.frames[1].reserve(64);
}

// Reserves memory for a chunk and puts the write pointers in the handle. On failure it returns
// false with both pointers null and leaves a record that DrawChunk skips. A request for zero
// vertices or zero indices succeeds with the matching pointer null.
bool DynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                     GfxPrimitiveType topology, DynamicGeometryChunkHandle& handle)
{
    // A handle that still belongs to this frame keeps its id, and its record is overwritten. A
    // main-thread handle from an earlier frame gets a new id.
    if (handle.chunkId == kNoDynamicGeometryChunk || (!m_RenderThread && handle.frame != GetDynamicGeometryFrame()))
        AssignChunkId(handle);
    handle.vertexData = nullptr;
    handle.indexData = nullptr;

    DynamicGeometryChunkInfo& chunk = ChunkRecordFor(handle);
    // A reused id starts over: nothing of the earlier chunk may be ended or
    // drawn through this one.
    chunk = DynamicGeometryChunkInfo();
    chunk.stride = stride;
    chunk.topology = topology;
    chunk.vertexCount = vertexCount;
    chunk.indexCount = indexCount;
    // Remembers that indices were asked for. If none are written in the end, DrawChunk draws
    // nothing instead of falling back to an unindexed draw.
    chunk.indexed = indexCount != 0;

    bool ok = true;
    size_t indexBytes = size_t(indexCount) * 2;
    if (topology == kPrimitiveQuads && !m_Caps->hasNativeQuads)
    {
        // Quads become triangles at release; until then the indices wait here.
        m_QuadIndices.resize_uninitialized(indexCount);
        handle.indexData = m_QuadIndices.data();
        ok = indexCount == 0 || handle.indexData != nullptr;
        // No index memory is taken from the device yet, because the size after conversion depends
        // on how many indices are really written.
        indexBytes = 0;
    }

    // Widened before multiplying, so a large chunk does not wrap at 32 bits.
    const size_t vertexBytes = size_t(stride) * vertexCount;
    if (ok && vertexBytes != 0)
    {
        handle.vertexData = AllocateVertexMemory(chunk, vertexBytes);
        ok = handle.vertexData != nullptr;
    }
    if (ok && indexBytes != 0)
    {
        handle.indexData = static_cast<uint16_t*>(AllocateIndexMemory(chunk, indexBytes));
        ok = handle.indexData != nullptr;
    }
    if (!ok)
    {
        // Vertex memory may already be open when index memory fails. Releasing with zero counts
        // ends that write without moving the offsets, and the zero counts below keep the chunk
        // from being drawn.
        ReleaseChunkImpl(handle, 0, 0);
        chunk.vertexCount = 0;
        chunk.indexCount = 0;
        handle.vertexData = nullptr;
        handle.indexData = nullptr;
    }
    m_LastChunkSucceeded = ok;
    return ok;
}

// Closes the chunk's writes and fixes the counts to draw. It must run before DrawChunk, since it
// also stores where in the device buffers the data lies.
void DynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten,
                                         uint32_t indicesWritten)
{
    DynamicGeometryChunkInfo* chunk = FindDynamicGeometryChunk(handle);
    if (chunk == nullptr)
        return;
    // Never more than was reserved: the rest is not ours to end or draw.
    chunk->vertexCount = verticesWritten < chunk->vertexCount ? verticesWritten : chunk->vertexCount;
    chunk->indexCount = indicesWritten < chunk->indexCount ? indicesWritten : chunk->indexCount;
    if (chunk->topology == kPrimitiveQuads && !m_Caps->hasNativeQuads)
    {
        // Has to come before ReleaseChunkImpl, which ends the index write that the conversion
        // opens and needs the converted index count.
        ConvertQuadChunkToTriangles(*chunk);
        // Quads without indices never filled the scratch.
        if (m_QuadIndices.capacity() != 0)
            m_QuadIndices.clear_dealloc();
        else
            m_QuadIndices.clear();
    }
    ReleaseChunkImpl(handle, chunk->vertexCount, chunk->indexCount);
}

// Turns the written quads into triangles in newly allocated index memory. Eight vertices without
// indices are 2 quads, so 24 bytes are allocated and 12 indices written. A remainder is dropped:
// 10 indices still make 2 quads.
void DynamicGeometryBuffer::ConvertQuadChunkToTriangles(DynamicGeometryChunkInfo& chunk)
{
    const bool fromIndices = chunk.indexed;
    const uint32_t n = fromIndices ? chunk.indexCount : chunk.vertexCount;
    if (n == 0)
        return;
    const uint32_t quads = n / 4;
    uint16_t* out = nullptr;
    if (quads != 0)
        out = static_cast<uint16_t*>(AllocateIndexMemory(chunk, size_t(quads) * 12));
    // Set before the memory check, so that a chunk left without indices counts as an indexed one
    // with nothing in it, which DrawChunk skips.
    chunk.indexed = true;
    chunk.topology = kPrimitiveTriangles;
    if (out == nullptr)
    {
        // Fewer than one quad, or no index memory: nothing to draw.
        chunk.indexCount = 0;
        return;
    }
    // The scratch holds at least the written count: release never raises it.
    const uint16_t* source = fromIndices ? m_QuadIndices.data() : nullptr;
    for (uint32_t q = 0; q < quads; ++q, out += 6)
    {
        uint16_t a, b, c, d;
        if (source != nullptr)
        {
            a = source[4 * q];
            b = source[4 * q + 1];
            c = source[4 * q + 2];
            d = source[4 * q + 3];
        }
        else
        {
            a = uint16_t(4 * q);
            b = uint16_t(4 * q + 1);
            c = uint16_t(4 * q + 2);
            d = uint16_t(4 * q + 3);
        }
        // Splits the quad along its a-c diagonal into a, b, c and a, c, d. Both triangles keep the
        // quad's winding, so culling treats them alike.
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = a;
        out[4] = c;
        out[5] = d;
    }
    chunk.indexCount = quads * 6;
}

// Builds the draw range for a released chunk, or for a part of it, and passes it to the
// device-specific DrawChunkImpl. A chunk without vertices, or an indexed one without indices,
// draws nothing.
void DynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunkHandle& handle, const ChannelAssigns& channels,
                                      uint32_t channelMask, VertexDeclaration* declaration,
                                      const DynamicGeometrySubRange* subRange)
{
    const DynamicGeometryChunkInfo* chunk = GetChunkInfo(handle);
    if (chunk == nullptr || chunk->topology < 0)
        return;
    if ((chunk->indexed && chunk->indexCount == 0) || chunk->vertexCount == 0)
        return;

    uint32_t firstVertex = 0;
    uint32_t stride = chunk->stride;
    uint32_t vertexCount = chunk->vertexCount;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = chunk->indexCount;
    if (subRange != nullptr)
    {
        // The sub-range replaces the chunk's full extent, including its stride. Its offsets count
        // from the start of the chunk, because DrawChunkImpl adds the chunk's own place in the
        // buffer.
        firstVertex = subRange->firstVertex;
        vertexCount = subRange->vertexCount;
        firstIndexByte = subRange->firstIndexByte;
        indexCount = subRange->indexCount;
        stride = subRange->stride;
    }
    // An indexed draw takes the first vertex as its base vertex, an unindexed one as its start.
    // The other field stays 0, which DrawChunkImpl relies on when it adds the two.
    const DrawBuffersRange range{
        GfxPrimitiveType(chunk->topology), firstIndexByte, indexCount, chunk->indexed ? firstVertex : 0u,
        chunk->indexed ? 0u : firstVertex, vertexCount};
    // Recorded here, above each device's own way of drawing the chunk; a
    // threaded device's worker replaying a draw the client recorded records
    // nothing.
    if (IsDrawListRecording() && Thread::CurrentThreadIsMainThread())
        NoteDrawListDraw(nullptr);
    DrawChunkImpl(*chunk, channels, channelMask, declaration, range, stride);
}

void DynamicGeometryBuffer::NewFrame(uint32_t)
{
    ResetRenderThreadIds();
}

ChunkedDynamicGeometryBuffer::ChunkedDynamicGeometryBuffer(GfxDevice& device, int bufferMode, size_t minVertexChunkSize,
                                                           size_t minIndexChunkSize)
    : m_Device(device), m_BufferMode(bufferMode), m_Vertices(minVertexChunkSize), m_Indices(minIndexChunkSize)
{
    m_Vertices.buffers.reserve(8);
    m_Indices.buffers.reserve(8);
    ReserveChunkRecords();
}

// The buffers belong to this object but are deleted through the device, so the device has to
// outlive it.
ChunkedDynamicGeometryBuffer::~ChunkedDynamicGeometryBuffer()
{
    for (GfxBuffer* buffer : m_Vertices.buffers)
        m_Device.DeleteBuffer(buffer);
    for (GfxBuffer* buffer : m_Indices.buffers)
        m_Device.DeleteBuffer(buffer);
}

DynamicGeometryChunkInfo* ChunkedDynamicGeometryBuffer::GetChunkInfo(const DynamicGeometryChunkHandle& handle)
{
    return FindDynamicGeometryChunk(handle);
}

// Modes 1 and 4 want exactly the requested size, so a buffer that is too large is resized as well.
// Other modes only grow, to a power of two: a request for 5000 bytes gives 8192. Success is read
// from the size the buffer reports afterwards.
bool ChunkedDynamicGeometryBuffer::EnsureBufferSize(GfxBuffer* buffer, size_t size)
{
    const size_t current = buffer->GetBufferSize();
    size_t wanted = size;
    if (m_BufferMode == 1 || m_BufferMode == 4)
    {
        if (current == size)
            return true;
    }
    else
    {
        if (current >= size)
            return true;
        wanted = ChunkBufferPowerOfTwo(size);
    }
    m_Device.UpdateBuffer(buffer, m_BufferMode, 1, wanted, nullptr, 0);
    return buffer->GetBufferSize() >= size;
}

// Picks a buffer and an offset for the chunk, sizes the buffer and opens a write on it. In mode 2
// chunks follow one another in a buffer while they fit; in other modes each chunk moves on to
// another buffer at offset 0. Returns null on failure, with outBuffer null as well if no usable
// buffer was found.
void* ChunkedDynamicGeometryBuffer::AllocateMemory(BufferList& list, bool indexBuffer, size_t alignment, size_t bytes,
                                                   GfxBuffer*& outBuffer)
{
    outBuffer = nullptr;
    list.mapped = nullptr;
    if (m_BufferMode == 2)
    {
        if (list.current == -1)
        {
            list.current = 0;
            list.writeOffset = 0;
            list.alignedTo = kAnyAlignment;
        }
        else
        {
            // A change of stride leaves the offset between vertices of the new size: after two
            // 20-byte vertices, a 12-byte one has to start at 48 rather than 40.
            if (list.alignedTo != alignment && list.alignedTo != kAnyAlignment)
            {
                list.writeOffset = AlignChunkOffset(list.writeOffset, alignment);
                list.alignedTo = alignment == 0 ? kUnknownAlignment : alignment;
            }
            // The current index can lie past the list after a failed creation. Taking its size as
            // 0 forces a move to another buffer.
            const size_t current =
                size_t(list.current) < list.buffers.size() ? list.buffers[list.current]->GetBufferSize() : 0;
            // A chunk that would fill the buffer to its last byte moves on too: 24 bytes at offset
            // 1000 of 1024 go to the next buffer.
            if (list.writeOffset + bytes >= current)
            {
                ++list.current;
                list.writeOffset = 0;
                list.alignedTo = kAnyAlignment;
            }
        }
    }
    else
    {
        ++list.current;
        list.writeOffset = 0;
        list.alignedTo = kAnyAlignment;
    }

    // A loop, because current moves on even when creation fails, so more than one buffer may have
    // to be added later.
    while (size_t(list.current) >= list.buffers.size())
    {
        GfxBuffer* created = indexBuffer ? m_Device.CreateIndexBuffer() : m_Device.CreateVertexBuffer();
        if (created == nullptr)
            return nullptr;
        list.buffers.push_back(created);
    }
    GfxBuffer* buffer = list.buffers[list.current];
    const size_t size = bytes > list.minChunkSize ? bytes : list.minChunkSize;
    const size_t held = buffer->GetBufferSize();
    const bool exactSizes = m_BufferMode == 1 || m_BufferMode == 4;
    if ((exactSizes ? held != size : held < size) && !EnsureBufferSize(buffer, size))
        return nullptr;
    outBuffer = buffer;
    void* memory = m_Device.BeginBufferWrite(buffer, list.writeOffset, bytes);
    // Noted only once the write has begun. ReleaseChunkImpl compares against this to decide
    // whether there is a write to end.
    if (memory != nullptr)
        list.mapped = buffer;
    return memory;
}

void* ChunkedDynamicGeometryBuffer::AllocateVertexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes)
{
    // Aligned to the stride, so that the chunk's offset is a whole number of vertices and can be
    // used as a first vertex.
    return AllocateMemory(m_Vertices, false, chunk.stride, bytes, chunk.vertexBuffer);
}

void* ChunkedDynamicGeometryBuffer::AllocateIndexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes)
{
    // 16-bit indices need even offsets, whatever the vertex stride.
    return AllocateMemory(m_Indices, true, 2, bytes, chunk.indexBuffer);
}

void ChunkedDynamicGeometryBuffer::AdvanceWriteOffset(BufferList& list, size_t bytes, size_t unit)
{
    if (bytes == 0)
        return;
    list.writeOffset += bytes;
    // From a multiple of unit (or 0) by a multiple of unit stays one; from
    // anything else the next placing has to align.
    list.alignedTo = (list.alignedTo == unit || list.alignedTo == kAnyAlignment) ? unit : kUnknownAlignment;
}

// Stores where the chunk's data lies, moves the offsets past it and ends the open writes. The
// offset is read before it is advanced, and it is this chunk's only while no other has been
// allocated since.
void ChunkedDynamicGeometryBuffer::ReleaseChunkImpl(const DynamicGeometryChunkHandle& handle, uint32_t vertices,
                                                    uint32_t indices)
{
    DynamicGeometryChunkInfo* chunk = FindDynamicGeometryChunk(handle);
    if (chunk == nullptr)
        return;
    const size_t vertexBytes = size_t(vertices) * chunk->stride;
    const size_t indexBytes = size_t(indices) * 2;
    chunk->vertexByteOffset = m_Vertices.writeOffset;
    // Advances by what was written, not by what was reserved. With 100 vertices of 20 bytes
    // reserved and 10 written, the next chunk in a shared buffer can follow 200 bytes on.
    AdvanceWriteOffset(m_Vertices, vertexBytes, chunk->stride);
    chunk->indexByteOffset = m_Indices.writeOffset;
    AdvanceWriteOffset(m_Indices, indexBytes, 2);
    // Only writes that began end: a failed mapping left nothing open.
    if (chunk->vertexBuffer != nullptr && chunk->vertexBuffer == m_Vertices.mapped)
    {
        m_Device.EndBufferWrite(chunk->vertexBuffer, vertexBytes);
        m_Vertices.mapped = nullptr;
    }
    if (chunk->indexBuffer != nullptr && chunk->indexBuffer == m_Indices.mapped)
    {
        m_Device.EndBufferWrite(chunk->indexBuffer, indexBytes);
        m_Indices.mapped = nullptr;
    }
}

void ChunkedDynamicGeometryBuffer::DrawChunkImpl(const DynamicGeometryChunkInfo& chunk, const ChannelAssigns& channels,
                                                 uint32_t channelMask, VertexDeclaration* declaration,
                                                 const DrawBuffersRange& range, uint32_t stride)
{
    // Without a vertex buffer there is nothing to bind, and a stride of 0 would divide by zero
    // below.
    if (chunk.vertexBuffer == nullptr || stride == 0)
        return;
    // Field by field: the caller stored the range a field at a time, and one
    // wide load of it waits for all those stores to drain. Read through a
    // volatile view, since the compiler otherwise joins the field copies into
    // one 16-byte load (perf: 44% of this function, 6% of a quad frame).
    const volatile DrawBuffersRange& fields = range;
    DrawBuffersRange draw;
    draw.topology = fields.topology;
    draw.firstIndexByte = fields.firstIndexByte;
    draw.indexCount = fields.indexCount;
    draw.baseVertex = fields.baseVertex;
    draw.firstVertex = fields.firstVertex;
    draw.vertexCount = fields.vertexCount;
    // The chunk's place in the shared buffer, in whole vertices, comes before
    // the caller's own first vertex. Offsets below 4 GiB divide in 32 bits.
    const size_t vertexByteOffset = chunk.vertexByteOffset;
    // With a stride of 24, a chunk at byte 240 starts at vertex 10, so a sub-range beginning at
    // vertex 4 is drawn from vertex 14.
    const uint32_t chunkFirstVertex =
        vertexByteOffset <= 0xFFFFFFFFu ? uint32_t(vertexByteOffset) / stride : uint32_t(vertexByteOffset / stride);
    if (chunk.indexed)
    {
        if (chunk.indexBuffer == nullptr)
            return;
        // Index positions are kept in bytes, so the chunk's byte offset is added as it is, without
        // dividing by the index size.
        draw.firstIndexByte += uint32_t(chunk.indexByteOffset);
        draw.baseVertex += chunkFirstVertex;
    }
    else
        draw.firstVertex += chunkFirstVertex;

    // Room for the chunk's own stream and at most one default stream of each of the two kinds.
    VertexStreamSource streams[3];
    int streamCount = 0;
    streams[streamCount].buffer = chunk.vertexBuffer;
    streams[streamCount].stride = stride;
    ++streamCount;

    // Channels the shader reads that the chunk lacks, from the device's
    // default streams, numbered in channel order as the declaration numbers
    // them: one stream for normal and tangent, one for the rest.
    const uint32_t missing = m_Caps->GetDefaultStreamChannels(channels.GetSourceMap(), channelMask);
    if (missing != 0)
    {
        // The default stream is read at the same vertex numbers as the chunk, so it has to reach
        // the end of the range and not just its length: 4 vertices from base vertex 10 need 14.
        const uint32_t vertexCount = draw.firstVertex + draw.baseVertex + draw.vertexCount;
        bool added[2] = {false, false};
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if ((missing & (1u << channel)) == 0)
                continue;
            const int kind = (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? 1 : 0;
            // A second missing channel of the same kind reads from the stream already added.
            if (added[kind])
                continue;
            added[kind] = true;
            streams[streamCount] = m_Device.GetDefaultVertexBuffer(kind, vertexCount);
            ++streamCount;
        }
    }
    m_Device.DrawBuffers(chunk.indexed ? chunk.indexBuffer : nullptr, streams, streamCount, &draw, 1, declaration,
                         channels);
}

// Ids and records start over together, because an id is an index into the record list. The device
// buffers are kept and written again from offset 0.
void ChunkedDynamicGeometryBuffer::NewFrame(uint32_t frameNumber)
{
    ResetRenderThreadIds();
    ClearChunkRecords(frameNumber);
    m_Vertices.writeOffset = 0;
    m_Indices.writeOffset = 0;
    // Offset 0 is a multiple of any stride, so the first chunk of the frame needs no aligning.
    m_Vertices.alignedTo = kAnyAlignment;
    m_Indices.alignedTo = kAnyAlignment;
    // The value -1 means that nothing was allocated so far, and AllocateMemory's first call
    // depends on still seeing it.
    if (m_Vertices.current != -1)
        m_Vertices.current = 0;
    if (m_Indices.current != -1)
        m_Indices.current = 0;
}
