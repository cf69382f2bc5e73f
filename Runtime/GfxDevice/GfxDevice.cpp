// The base bodies every back-end inherits: statistics, buffers and default
// vertex streams, draw and batch counts, render surfaces, texture and
// compute IDs (the geometry jobs are GeometryJobs.cpp's).
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCleanupCallbacks.h"

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeBuffer.h"
#include "Runtime/GfxDevice/PrimitiveCount.h"
#include "Runtime/GfxDevice/VertexWriters.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/SharedTempJobData.h"
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Textures/SharedTextureData.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Provides the state and fallback behaviour that device back-ends build on, and keeps track of the
// process's current devices. Buffers hang in one circular list per kind, the dynamic geometry
// buffer is made on first request, and a dynamic batch runs from BeginDynamicBatching through
// DynamicBatchMesh to EndDynamicBatching on the state in m_DynamicBatch. Teardown has two stages:
// CleanupBaseResources needs a living back-end to delete device objects, and CleanupBase in the
// destructor drops what remains. The free functions manage two pointers, the main device that
// callers get and the real device with its owning thread.
GfxDevice* gMainGfxDevice = nullptr;
GfxDevice* gRealGfxDevice = nullptr;
// Atomic because one thread may take ownership while another asks IsOnRealGfxDeviceThread.
std::atomic<Thread::ThreadID> gRealGfxDeviceOwner{0};
GfxThreadingMode gGfxThreadingMode = kGfxThreadingModeDirect;

// Ids are never reused; both counters are shared by every device.
std::atomic<uint32_t> gTextureIDCounter{0};
std::atomic<uint32_t> gComputeBufferIDCounter{0};

// A function-local static is built on first use, so a callback can be registered even from another
// file's static initialiser.
std::vector<GfxDeviceCleanupFunc>& GfxDeviceDestroyedCallbacks()
{
    static std::vector<GfxDeviceCleanupFunc> callbacks;
    return callbacks;
}
// These hooks and the upload queue are optional: each is tested for null before it is called.
PluginRenderEventsFunc gPluginRenderEvents = nullptr;
GfxResourcesReloadFunc gReloadTextures = nullptr;
GfxResourcesReloadFunc gReleaseRenderTextures = nullptr;
AsyncUploadQueue* gAsyncUploadQueue = nullptr;

// steady_clock never runs backwards, so a span between two readings is not upset by changes of the
// system time. A single reading has no meaning of its own.
double GfxDeviceSecondsNow()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Joins the node's neighbours and clears its own links, so IsLinked turns false and unlinking it a
// second time does nothing.
void UnlinkBufferNode(GfxBufferListNode* node)
{
    if (node->IsLinked())
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    node->prev = nullptr;
    node->next = nullptr;
}

} // namespace

GfxDeviceStats::GfxDeviceStats()
{
    std::memset(&counters, 0, sizeof(counters));
    screen = ScreenParams{0, 0, 0, 0, 0, 0};
    screenMemory = 0;
    renderTextureBytes = 0;
    timerStart = 0.0;
    accumulatedTime = 0.0f;
    m_TimerRunning = false;
    // Starts with a small default screen: (4 + 4) * 1 + 4 = 12 bytes per pixel, so 64 * 64 pixels
    // make a screenMemory of 49152.
    SetScreenParams(64, 64, 4, 4, 4, 0);
}

// A negative byte or sample count leaves the stored field as it was; width and height are stored
// as given.
void GfxDeviceStats::SetScreenParams(int width, int height, int colorBytes, int backBytes, int depthBytes, int samples)
{
    screen.width = width;
    screen.height = height;
    if (colorBytes >= 0)
        screen.colorBytes = colorBytes;
    if (backBytes >= 0)
        screen.backBufferBytes = backBytes;
    if (depthBytes >= 0)
        screen.depthBytes = depthBytes;
    if (samples >= 0)
        screen.samples = samples;
    // Computed from the arguments, as the caller passed them.
    const int64_t perPixel = int64_t(depthBytes + colorBytes) * std::max(samples, 1) + backBytes;
    // Colour and depth count once per sample, the back buffer once per pixel. At 1920 by 1080 with
    // 4 bytes each and 4 samples that is 36 bytes per pixel, or 74649600 in all.
    screenMemory = int32_t(int64_t(width) * perPixel * height);
}

// Clears the counters alone; the accumulated time, the timer and the screen figures carry on.
void GfxDeviceStats::ResetFrame()
{
    std::memset(&counters, 0, sizeof(counters));
}

void GfxDeviceStats::BeginTimer()
{
    m_TimerRunning = true;
    timerStart = GfxDeviceSecondsNow();
}

void GfxDeviceStats::EndTimer()
{
    m_TimerRunning = false;
    // Adds to the total, so several start and stop pairs sum up. The sum is formed in double and
    // rounded to float once.
    accumulatedTime = float(double(accumulatedTime) + (GfxDeviceSecondsNow() - timerStart));
}

// The screen figures and the timer's own state stay those of the target.
void GfxDeviceStats::CopyFrameFrom(const GfxDeviceStats& other)
{
    counters = other.counters;
    accumulatedTime = other.accumulatedTime;
}

GfxDevice::GfxDevice()
{
    m_BuiltinParamValues.Reset();
    InitBase();
}

void GfxDevice::InitBase()
{
    m_InsideFrame = false;
    m_IsRecording = false;
    m_IsThreadable = false;
    m_ActiveCubeFace = -1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_StencilRef = 0;
    m_InvertProjectionMatrix = false;
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    m_DepthFormat = 0;
    for (int stage = 0; stage < kGfxStageCount; ++stage)
    {
        // Each stage points at its own empty block, so code that follows m_CurrentStageParams
        // finds a valid object before any parameters are set.
        m_EmptyStageParams[stage] = StageParams();
        m_CurrentStageParams[stage] = &m_EmptyStageParams[stage];
    }
    m_DynamicGeometryBuffer = nullptr;
    m_DefaultVertexStreams[0] = nullptr;
    m_DefaultVertexStreams[1] = nullptr;
    for (GfxBufferListNode*& head : m_BufferLists)
    {
        if (head == nullptr)
            head = QUELT_NEW(GfxBufferListNode, kMemGfxDevice);
        // A head linked to itself is the empty list: inserting and removing need no null tests,
        // and a walk ends when it returns to the head.
        head->prev = head;
        head->next = head;
    }
}

// The derived part is already destroyed here, so virtual calls made from CleanupBase reach this
// class's bodies, where EndBufferWrite and DeleteBuffer do nothing. A back-end has to call
// CleanupBaseResources earlier, while its own versions still answer.
GfxDevice::~GfxDevice()
{
    CleanupBase();
}

void GfxDevice::CleanupBase()
{
    GfxDevice::EndGeometryJobFrame();
    DestroyDynamicGeometryBuffer();
    for (GfxBufferListNode*& head : m_BufferLists)
    {
        if (head == nullptr)
            continue;
        // Buffers that outlive the device keep no links into freed memory.
        while (head->next != head)
            UnlinkBufferNode(head->next);
        // The list is empty by now. Each survivor's links were cleared, so a later
        // UnregisterBuffer on it does nothing.
        QUELT_DELETE(head, kMemGfxDevice);
        head = nullptr;
    }
    // Swapping with an empty temporary gives the storage back, which clear() would not do.
    std::vector<GeometryJobEntry>().swap(m_GeometryJobs);
    std::vector<uint32_t>().swap(m_OpenGeometryJobFences);
}

void GfxDevice::CleanupBaseResources()
{
    // Open geometry jobs end their buffer writes, and the immediate-mode and
    // dynamic geometry buffers delete their device buffers through this
    // device, so all of them go while the back-end still exists.
    GfxDevice::EndGeometryJobFrame();
    DestroyImmediateModeBuffer();
    DestroyDynamicGeometryBuffer();
    for (GfxBuffer*& stream : m_DefaultVertexStreams)
    {
        if (stream != nullptr)
            DeleteBuffer(stream);
        // Lets a second call skip this stream and GetDefaultVertexBuffer create it anew.
        stream = nullptr;
    }
}

// Creation is tried again on each call while it yields null, so a caller that holds no chunk yet
// has to test the result.
DynamicGeometryBuffer* GfxDevice::GetDynamicGeometryBuffer()
{
    if (m_DynamicGeometryBuffer == nullptr)
        m_DynamicGeometryBuffer = CreateDynamicGeometryBuffer();
    return m_DynamicGeometryBuffer;
}

void GfxDevice::DestroyDynamicGeometryBuffer()
{
    if (m_DynamicGeometryBuffer == nullptr)
        return;
    DynamicGeometryBuffer* buffer = m_DynamicGeometryBuffer;
    // Cleared before the delete, so code reached from the buffer's destructor does not find a
    // half-destroyed buffer through the member.
    m_DynamicGeometryBuffer = nullptr;
    QUELT_DELETE(buffer, kMemGfxDevice);
}

// Puts the buffer at the front of the list for its kind. A buffer linked elsewhere is unlinked
// first, so it moves instead of being linked twice. After CleanupBase the heads are null and
// nothing is linked.
void GfxDevice::RegisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    GfxBufferListNode* head = m_BufferLists[buffer->GetKind()];
    if (head == nullptr || head->next == buffer)
        return;
    UnlinkBufferNode(buffer);
    // The old first node is reached through head->next, so that link has to change last.
    buffer->prev = head;
    buffer->next = head->next;
    head->next->prev = buffer;
    head->next = buffer;
}

void GfxDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    if (buffer != nullptr)
        UnlinkBufferNode(buffer);
}

// Frees device memory but keeps the buffer objects. The usage comes from the last UpdateBuffer, so
// a buffer that never had one counts as static and is passed over.
void GfxDevice::ReleaseDynamicBuffers()
{
    for (int kind = 0; kind < kGfxBufferKindCount; ++kind)
        ForEachBuffer(GfxBufferKind(kind),
                      [](GfxBuffer* buffer)
                      {
                          if (buffer->GetUsageMode() == kGfxBufferUsageDynamic ||
                              buffer->GetUsageMode() == kGfxBufferUsageStream)
                              buffer->ReleaseDeviceMemory();
                      });
}

// The same walk without the usage test, so static buffers give up their memory too.
void GfxDevice::ReleaseAllBuffers()
{
    for (int kind = 0; kind < kGfxBufferKindCount; ++kind)
        ForEachBuffer(GfxBufferKind(kind), [](GfxBuffer* buffer) { buffer->ReleaseDeviceMemory(); });
}

// Returns a stream of constant 8-byte elements with room for at least vertexCount vertices. A bad
// stream number, or a device that creates no vertex buffer, gives a source with a null buffer, so
// callers have to test it.
VertexStreamSource GfxDevice::GetDefaultVertexBuffer(int stream, int vertexCount)
{
    VertexStreamSource source;
    source.stride = 8;
    if (stream != 0 && stream != 1)
    {
        ErrorString("Default vertex streams are 0 and 1");
        return source;
    }
    GfxBuffer*& buffer = m_DefaultVertexStreams[stream];
    if (buffer == nullptr)
        buffer = CreateVertexBuffer();
    if (buffer == nullptr)
        return source;
    source.buffer = buffer;

    size_t count = size_t(std::max(vertexCount, 1));
    // The contents do not depend on the count, so a buffer that is large enough is used as it is.
    if (buffer->GetBufferSize() >= 8 * count)
        return source;
    // Rounding up to a power of two saves uploads as counts grow: 100 vertices get 128 elements,
    // 1024 bytes, and later calls for up to 128 reuse them.
    size_t elements = 1;
    while (elements < count)
        elements <<= 1;
    // The words of stream 0 read the same in either colour byte order, so only stream 1 has to ask
    // the caps.
    uint32_t first = 0xFFFFFFFFu;
    uint32_t second = 0;
    if (stream == 1)
    {
        // Read as colours the first word is blue and the second red on every
        // device, whichever byte order it keeps colours in.
        const bool swapped = GetGraphicsCaps().reversedVertexColorByteOrder;
        first = swapped ? 0xFFu : 0xFF0000u;
        second = swapped ? 0xFF0000u : 0xFFu;
    }
    std::vector<uint32_t> words(elements * 2);
    for (size_t i = 0; i < elements; ++i)
    {
        words[2 * i] = first;
        words[2 * i + 1] = second;
    }
    UpdateBuffer(buffer, kGfxBufferUsageStatic, 1, elements * 8, words.data(), 0);
    return source;
}

// Drops the cull overrides and resets the immediate-mode vertex. It runs before and after plugin
// code, which may change device state without the cached values noticing.
void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    if (m_ImmediateMode)
        m_ImmediateMode->ResetVertex();
}

void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

int GfxDevice::GetDeviceLevelGL() const
{
    return 0;
}

void GfxDevice::SetMaxBufferedFrames(int frameCount)
{
    m_MaxBufferedFrames = frameCount;
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The two matrix elements are negated in place, so repeating the same setting would undo the
    // flip; the early return prevents that.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    m_BuiltinParamValues.GetVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
    projection.m_Data[5] = -projection.m_Data[5];
    projection.m_Data[13] = -projection.m_Data[13];
}

void GfxDevice::BlendBarrier() {}

void GfxDevice::SetStencilRefWhenDisabled(int stencilRef)
{
    m_StencilRef = stencilRef;
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    // The bit with value 4 alone decides: type 5 sets the odd negative scale, type 3 clears it.
    SetOddNegativeScale((transformType & 4) != 0);
}

// Converts m in place. The depth step computes (z + w) / 2, so z = -w becomes 0 and z = w stays w.
// Applying it twice gives a different result, so a matrix must go through once.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool keepAsIs, bool invertY) const
{
    if (keepAsIs)
        return;
    if (invertY)
    {
        // In column-major storage these four elements form the row that yields y, so y changes
        // sign for every input.
        m.m_Data[1] = -m.m_Data[1];
        m.m_Data[5] = -m.m_Data[5];
        m.m_Data[9] = -m.m_Data[9];
        m.m_Data[13] = -m.m_Data[13];
    }
    // Clip depth from -w..w to 0..w.
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = 0.5f * m.Get(2, c) + 0.5f * m.Get(3, c);
}

void GfxDevice::SetLODFade(float fade)
{
    // Rounds down to sixteenths, with 15 as the top step: 0.7 gives 11 / 16 = 0.6875, and 1.0
    // gives 15 / 16 = 0.9375. The shader gets the unrounded fade as well, in x.
    const float steps = std::floor(16.0f * fade);
    const float quantized = (steps < 15.0f ? steps : 15.0f) / 16.0f;
    m_BuiltinParamValues.GetVectorParam(kShaderVecLODFade) = Vector4f(fade, quantized, 0.0f, 0.0f);
}

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    SetShaderPropertiesCopied(properties);
}

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output)
{
    return CreateGpuProgramOfType(programType, source, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        QUELT_DELETE(program, kMemGfxDevice);
}

void GfxDevice::RegisterConstantBuffer(int, int) {}
// The empty buffer bodies from here on describe a device without buffers; GetDefaultVertexBuffer
// passes this null on to its caller.
GfxBuffer* GfxDevice::CreateIndexBuffer()
{
    return nullptr;
}
GfxBuffer* GfxDevice::CreateVertexBuffer()
{
    return nullptr;
}
void GfxDevice::UpdateBuffer(GfxBuffer*, int, int, size_t, const void*, uint32_t) {}
// Null tells ScheduleGeometryJobs that nothing was mapped, and it then drops the job instead of
// letting it write.
void* GfxDevice::BeginBufferWrite(GfxBuffer*, size_t, size_t)
{
    return nullptr;
}
void GfxDevice::EndBufferWrite(GfxBuffer*, size_t) {}
void GfxDevice::DeleteBuffer(GfxBuffer*) {}
VertexDeclaration* GfxDevice::GetVertexDeclaration(const ChannelLayout&)
{
    return nullptr;
}
void GfxDevice::DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int,
                            VertexDeclaration*, const ChannelAssigns&)
{
}

// One call counts as one draw call, whatever number of batches it stands for. Draws made while the
// stats timer is stopped are not counted.
void GfxDevice::AddDrawCallStats(int primitives, int vertices, int batches)
{
    if (!m_Stats.IsTimerRunning())
        return;
    GfxDeviceStats::Counters& c = m_Stats.counters;
    c.drawCalls += 1;
    c.drawBatches += batches;
    c.drawPrimitives += primitives;
    c.drawVertices += vertices;
}

// Takes a chunk for the upper limits of a batch, which DynamicBatchMesh then fills mesh by mesh.
// If no chunk can be had, active stays false and the later calls return at once, so nothing of the
// batch is drawn.
void GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                     VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                     GfxPrimitiveType topology)
{
    DynamicBatch& batch = m_DynamicBatch;
    batch = DynamicBatch();
    batch.startTime = GfxDeviceSecondsNow();
    batch.channels = channels;
    batch.channelMask = channelMask;
    batch.stride = stride;
    batch.declaration = declaration;
    batch.topology = topology;
    batch.maxVertices = maxVertices;
    // Quads go in as two triangles each.
    batch.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    m_DynamicBatchChunk = DynamicGeometryChunkHandle();

    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    if (buffer == nullptr || maxVertices > 0xFFFFFFFFu || batch.maxIndices > 0xFFFFFFFFu)
        return;
    // The chunk holds the converted triangles, while batch.topology keeps saying quads so that
    // DynamicBatchMesh knows to convert.
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    if (!buffer->GetChunk(stride, uint32_t(maxVertices), uint32_t(batch.maxIndices), chunkTopology,
                          m_DynamicBatchChunk))
    {
        m_DynamicBatchChunk = DynamicGeometryChunkHandle();
        return;
    }
    // Set only with a chunk in hand: the later calls take it as proof that the buffer and the
    // write positions exist.
    batch.active = true;
    batch.vertexWrite = static_cast<uint8_t*>(m_DynamicBatchChunk.vertexData);
    batch.indexWrite = m_DynamicBatchChunk.indexData;
}

// Appends one mesh, with its vertices transformed by matrix on the CPU and its indices rebased
// onto the vertices before it. The room is checked before the first write, so a rejected mesh
// leaves the batch as it was.
void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, int transformFlags)
{
    DynamicBatch& batch = m_DynamicBatch;
    if (!batch.active || vertexData == nullptr)
        return;
    // vertexData has to point at a VertexBufferData description, not at raw vertices.
    const VertexBufferData& data = *static_cast<const VertexBufferData*>(vertexData);

    // Declared outside the quad branch because indices points into it until the copy below is
    // done.
    std::vector<uint16_t> expanded;
    if (batch.topology == kPrimitiveQuads)
    {
        expanded.reserve(size_t(indexCount) / 4 * 6);
        // A quad 0 1 2 3 becomes the triangles 0 1 2 and 0 2 3, both with the quad's winding. An
        // incomplete quad at the end is dropped: 10 indices make 2 quads and 12 triangle indices.
        for (uint32_t quad = 0; quad + 4 <= indexCount; quad += 4)
        {
            const uint16_t* q = indices + quad;
            const uint16_t triangles[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
            expanded.insert(expanded.end(), triangles, triangles + 6);
        }
        indices = expanded.data();
        indexCount = uint32_t(expanded.size());
    }
    const bool stitch = batch.topology == kPrimitiveTriangleStrip;
    // Joining a strip takes two indices more, and one to keep the winding.
    const size_t indexRoom = size_t(indexCount) + (stitch ? 3 : 0);
    // Widening to size_t keeps large 32-bit counts from wrapping on 64-bit platforms and passing
    // the test. Each strip, the first included, needs its three spare indices, so a strip of 4
    // asks for room for 7.
    if (batch.vertexCount + size_t(vertexCount) > batch.maxVertices || batch.indexCount + indexRoom > batch.maxIndices)
    {
        // Past its chunk the mesh would write outside mapped memory.
        ErrorString("Dynamic batch mesh does not fit into the batch's chunk");
        return;
    }
    // batch.vertexCount is still the number of vertices before this mesh, which is the base for
    // its indices; it may advance only after this copy.
    const uint32_t written =
        CopyRebasedIndices(batch.indexWrite, indices, 0, indexCount, firstVertex, batch.vertexCount, stitch);
    uint8_t* end = TransformMeshVertices(batch.vertexWrite, matrix, data, firstVertex, vertexCount, batch.channelMask,
                                         uint32_t(transformFlags));
    batch.indexWrite += written;
    batch.indexCount += written;
    batch.vertexWrite = end;
    batch.vertexCount += vertexCount;
    batch.meshCount += 1;
}

void GfxDevice::EndDynamicBatching(int transformType)
{
    DynamicBatch& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    // Releasing comes before drawing: it reports the counts really used, where the chunk was taken
    // for the upper limits.
    buffer->ReleaseChunk(m_DynamicBatchChunk, batch.vertexCount, batch.indexCount);
    // Each mesh's own matrix is already worked into its vertices, so the identity keeps them from
    // being transformed a second time.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    buffer->DrawChunk(m_DynamicBatchChunk, batch.channels, batch.channelMask, batch.declaration);
    m_DynamicBatchChunk = DynamicGeometryChunkHandle();

    // Quads were written as triangle indices.
    const GfxPrimitiveType drawn = batch.topology == kPrimitiveQuads ? kPrimitiveTriangles : batch.topology;
    // Four quads left 24 triangle indices, which count as 8 primitives.
    const int primitives = int(PrimitiveCountFromIndices(drawn, batch.indexCount));
    if (m_Stats.IsTimerRunning())
    {
        GfxDeviceStats::Counters& c = m_Stats.counters;
        c.dynamicBatches += 1;
        c.batchedMeshes += int(batch.meshCount);
        // Measured from BeginDynamicBatching, so it covers copying the meshes as well as the
        // release and the draw.
        c.dynamicBatchingNanoseconds += int64_t((GfxDeviceSecondsNow() - batch.startTime) * 1e9);
        c.batchedPrimitives += primitives;
        c.batchedVertices += int(batch.vertexCount);
    }
    batch.active = false;
}

// Adds one batch from figures the caller supplies. Unlike EndDynamicBatching it records no time.
void GfxDevice::AddDynamicBatchStats(int primitives, int vertices, int meshes)
{
    if (!m_Stats.IsTimerRunning())
        return;
    GfxDeviceStats::Counters& c = m_Stats.counters;
    c.dynamicBatches += 1;
    c.batchedMeshes += meshes;
    c.batchedPrimitives += primitives;
    c.batchedVertices += vertices;
}

// Counts whether or not the stats timer is running, unlike the draw and batch counters.
void GfxDevice::CountSetPassCall()
{
    ++m_Stats.counters.setPassCalls;
}

// Nothing is in flight on an unthreaded device: each reference goes now.
void GfxDevice::ReleaseSharedVertexData(SharedMeshData* data)
{
    if (data != nullptr)
        data->Release();
}
void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr)
        data->Release();
}
void GfxDevice::ReleaseSharedTempJobData(SharedTempJobData* data)
{
    if (data != nullptr)
        data->Release();
}

void SharedTempJobData::Release()
{
    // fetch_sub returns the count before the decrement, so the holder that reads 1 is the last.
    // Acquire-release order makes the other holders' writes visible before the delete. A holder
    // must not touch the object after this call.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QUELT_DELETE(this, kMemTempJobAlloc);
}

GpuSkinningInfo* GfxDevice::CreateGpuSkinningInfo()
{
    return nullptr;
}
void GfxDevice::DeleteGpuSkinningInfo(GpuSkinningInfo*) {}
void GfxDevice::UpdateSkinPoseBuffer(GpuSkinningInfo*, const Matrix4x4f*, int) {}
void GfxDevice::SkinOnGPU(GfxBuffer*, int, GfxBuffer*, GpuSkinningInfo*, GfxBuffer*, int, int, int, bool) {}

// Fails in two ways: without memory the handle's object is null, while a platform failure returns
// a valid handle whose flags carry kSurfaceCreateFailed. Callers have to look at both, and in the
// second case the surface still has to be destroyed.
RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                        int depth, int dim, uint32_t createFlags, uint32_t surfaceFlags)
{
    RenderSurfaceHandle handle = AllocRenderSurface(true);
    RenderSurfaceBase* surface = handle.object;
    if (surface == nullptr)
        return handle;
    // The description is complete before the platform call, so the back-end can read it from the
    // surface.
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->depth = depth;
    surface->dim = dim;
    surface->flags = surfaceFlags;
    surface->backBuffer = 0;
    if (!CreateColorSurfacePlatform(surface, createFlags))
        surface->flags |= kSurfaceCreateFailed;
    return handle;
}

// Follows the colour version and fails in the same two ways; the caller has no say over depth,
// which is fixed at 1.
RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dim,
                                                        uint32_t createFlags, uint32_t surfaceFlags)
{
    RenderSurfaceHandle handle = AllocRenderSurface(false);
    RenderSurfaceBase* surface = handle.object;
    if (surface == nullptr)
        return handle;
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->depth = 1;
    surface->dim = dim;
    surface->flags = surfaceFlags;
    surface->backBuffer = 0;
    if (!CreateDepthSurfacePlatform(surface, createFlags))
        surface->flags |= kSurfaceCreateFailed;
    return handle;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    // Back buffer surfaces are passed over, so handing one in by mistake leaves the device's
    // screen surface alone.
    if (!handle.IsValid() || handle.object->backBuffer)
        return;
    // The platform part goes first because it still reads the surface's memory, which the next
    // call frees.
    DestroyRenderSurfacePlatform(handle.object);
    DeallocRenderSurface(handle);
    // Clears the caller's handle only; other copies of it still point at the freed memory.
    handle.object = nullptr;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) {}
void GfxDevice::MarkActiveSurfacesRestoreExpected() {}
void GfxDevice::MarkSurfaceRestoreExpected(RenderSurfaceHandle) {}

int GfxDevice::GetCurrentTargetWidth() const
{
    // Colour target 0 stands for the whole target; with none active, width and height are 0.
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface.IsValid() ? surface.object->width : 0;
}

int GfxDevice::GetCurrentTargetHeight() const
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface.IsValid() ? surface.object->height : 0;
}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}

RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

// Overwrites the existing back buffer surfaces in place, so handles obtained from
// GetBackBufferColorSurface or GetBackBufferDepthSurface stay usable. Colour and depth are handled
// separately, each only when both of its handles are valid.
void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_BackBufferColor.IsValid() && color.IsValid())
    {
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // The copy replaced the whole structure, this mark included. Without it
        // DestroyRenderSurface would free the device's own back buffer.
        m_BackBufferColor.object->backBuffer = 1;
    }
    if (m_BackBufferDepth.IsValid() && depth.IsValid())
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth.object->backBuffer = 1;
    }
}

RenderSurfaceHandle GfxDevice::AllocRenderSurface(bool color)
{
    // The back-end names the size, since its surface type may add fields to RenderSurfaceBase. No
    // constructor runs, so those fields start as zero bytes.
    const size_t size = GetRenderSurfaceSize();
    void* memory = QUELT_MALLOC_ALIGNED(kMemGfxDevice, size, 16);
    if (memory == nullptr)
        return RenderSurfaceHandle();
    std::memset(memory, 0, size);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(memory);
    surface->colorSurface = color ? 1 : 0;
    surface->samples = 1;
    return RenderSurfaceHandle(surface);
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceHandle handle)
{
    if (handle.object != nullptr)
        QUELT_FREE(kMemGfxDevice, handle.object);
}

// Copies the back-end's own fields along with the base, so both surfaces must be of the same
// back-end type. Equal objects are skipped because memcpy must not get overlapping memory.
void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (destination.IsValid() && source.IsValid() && destination.object != source.object)
        std::memcpy(destination.object, source.object, GetRenderSurfaceSize());
}

bool GfxDevice::IsValidTextureSize(int, int width, int height) const
{
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    // The limit is inclusive: with a maximum of 4096, a width of 4096 passes and 4097 does not.
    return width <= maxSize && height <= maxSize;
}

TextureID GfxDevice::CreateTextureID()
{
    // fetch_add returns the old value, so the first id is 1. Relaxed order is enough, as threads
    // need distinct numbers here and no ordering of other memory.
    TextureID id = gTextureIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // After a wrap, skip 0 (none) and the two patterns the id map keeps for
    // empty and deleted buckets.
    while (id == 0 || id == 0xFFFFFFFFu || id == 0xFFFFFFFEu)
        id = gTextureIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

void GfxDevice::FreeTextureID(TextureID) {}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    TextureIdMap::UpdateTexture(texture, reinterpret_cast<void*>(nativeTexture));
}

void GfxDevice::UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    RegisterNativeTexture(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::RemoveTexture(texture);
}

TextureTileSize GfxDevice::CreateSparseTexture(TextureID, int, int, int, int, int)
{
    return TextureTileSize{1, 1};
}

void GfxDevice::UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, size_t, int) {}

void GfxDevice::PresentFrame(const ChannelAssigns*)
{
    PresentBuffers();
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}
// Asking through GetDynamicGeometryBuffer creates the buffer if there is none, so a frame's end
// may be what first brings it into being.
void GfxDevice::EndDynamicGeometryFrame(uint32_t frameNumber)
{
    if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
        buffer->NewFrame(frameNumber);
}

// One array for the whole process, built on first use; callbacks registered here run on
// ResetDynamicResources of any device that keeps this body.
CallbackArray& GetGfxDeviceCleanupCallbacks()
{
    static CallbackArray callbacks;
    return callbacks;
}

void GfxDevice::ResetDynamicResources()
{
    GetGfxDeviceCleanupCallbacks().Invoke();
}
uint32_t GfxDevice::InsertCPUFence()
{
    return 0;
}
uint32_t GfxDevice::GetNextCPUFence()
{
    return 0;
}
void GfxDevice::WaitOnCPUFence(uint32_t) {}
void GfxDevice::AcquireThreadOwnership() {}
void GfxDevice::ReleaseThreadOwnership() {}
bool GfxDevice::BeginRecording()
{
    return false;
}
// Leaves the display list pointer unwritten, so a caller must look at the result before using it.
bool GfxDevice::EndRecording(GfxDisplayList**, const ShaderPropertySheet*)
{
    return false;
}
void GfxDevice::ReservedNoOp() {}
void GfxDevice::SetActiveContext(void*) {}

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetFrame();
}

void GfxDevice::StartStatsTimer()
{
    m_Stats.BeginTimer();
}

void GfxDevice::StopStatsTimer()
{
    m_Stats.EndTimer();
}

// There is a single saved set: a second save overwrites the first, so pairs of save and restore do
// not nest.
void GfxDevice::SaveStats()
{
    m_SavedStats.CopyFrameFrom(m_Stats);
}

void GfxDevice::RestoreStats()
{
    m_Stats.CopyFrameFrom(m_SavedStats);
}

void GfxDevice::SynchronizeStats() {}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::SetTextureName(TextureID, const char*) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceHandle, const char*) {}
void GfxDevice::SetBufferName(GfxBuffer*, const char*) {}
void GfxDevice::SetGpuProgramName(GpuProgram*, const char*) {}
void GfxDevice::ResetContextBindings() {}
void GfxDevice::FlushCommands() {}
int GfxDevice::GetDefaultRTFormat() const
{
    return 0;
}
int GfxDevice::GetDefaultHDRRTFormat() const
{
    return 2;
}
void* GfxDevice::GetNativeGfxDevice()
{
    return nullptr;
}
intptr_t GfxDevice::GetNativeTexturePointer(TextureID)
{
    return 0;
}

void GfxDevice::IssuePluginEvent(int eventID)
{
    // Without an installed hook the event is dropped.
    if (gPluginRenderEvents != nullptr)
        gPluginRenderEvents(*this, eventID);
}

void GfxDevice::IssuePluginEventCallback(RenderPluginCallback callback, int eventID)
{
    // The cached state is invalidated on both sides of the callback, and also when callback is
    // null.
    BeforePluginRender();
    if (callback != nullptr)
        callback(eventID);
    AfterPluginRender();
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    ComputeBufferID id = gComputeBufferIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // When the 32-bit counter wraps, the sum is 0; that value is not handed out and the next one
    // is taken.
    while (id == 0)
        id = gComputeBufferIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID) {}
void GfxDevice::SetComputeBufferData(ComputeBufferID, const void*, size_t) {}
void GfxDevice::GetComputeBufferData(ComputeBufferID, void*, size_t) {}
void GfxDevice::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t) {}
void GfxDevice::SetRandomWriteTargetTexture(int, TextureID) {}
void GfxDevice::SetRandomWriteTargetBuffer(int, ComputeBufferID) {}
void GfxDevice::ClearRandomWriteTargets() {}
bool GfxDevice::HasActiveRandomWriteTarget() const
{
    return false;
}
ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t*, size_t)
{
    return ComputeProgramHandle();
}
void GfxDevice::DestroyComputeProgram(ComputeProgramHandle&) {}
void GfxDevice::ResolveComputeProgramResources(ComputeProgramHandle, ComputeProgramKernel&, void*, void*, bool) {}
void GfxDevice::CreateComputeConstantBuffers(int, const uint32_t*, ComputeConstantBufferID*) {}
void GfxDevice::DestroyComputeConstantBuffers(int, const ComputeConstantBufferID*) {}
void GfxDevice::CreateComputeBuffer(ComputeBufferID, size_t, size_t, uint32_t) {}
void GfxDevice::DestroyComputeBuffer(ComputeBufferID) {}
void GfxDevice::SetComputeUniform(ComputeProgramHandle, const ComputeParameter&, size_t, const void*) {}
void GfxDevice::UpdateComputeConstantBuffers(int, const ComputeConstantBufferID*, uint32_t, size_t, const uint8_t*,
                                             const uint32_t*, const uint32_t*, const int*)
{
}
void GfxDevice::UpdateComputeResources(int, const void*, int, const void*, int, const void*, int, const void*) {}
void GfxDevice::ComputeHandleHook(uint64_t&) {}
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, int, int, int) {}
void GfxDevice::DrawNullGeometry(GfxPrimitiveType, int, int) {}
void GfxDevice::DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t) {}
void GfxDevice::SetStereoTarget(int) {}

void GfxDevice::IssueVREvent(int eventID)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->RenderThreadEvent(eventID);
}

void GfxDevice::SubmitVRFrame(int frameIndex)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->RenderThreadEndFrame(frameIndex);
}

void* GfxDevice::QueryVRDevice(int value)
{
    // The end of one eye: the VR device answers nothing.
    if (IVRDevice* vr = GetIVRDevice())
        vr->RenderThreadEndEye(value);
    return nullptr;
}

int GfxDevice::GetActiveGPUCount() const
{
    return 1;
}
int GfxDevice::GetCurrentGPUIndex() const
{
    return 0;
}
bool GfxDevice::ActivateDisplay(uint32_t)
{
    return false;
}
bool GfxDevice::SetActiveDisplay(uint32_t)
{
    return false;
}

// Runs one time slice of uploads on the calling thread, or does nothing without a queue.
void GfxDevice::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB)
{
    if (AsyncUploadQueue* queue = gAsyncUploadQueue)
        queue->TimeSlicedUpload(*this, timeSliceMs, bufferSizeMB);
}

// Waits by doing the work: the caller uploads in slices of 2 ms until the fence is done. A fence
// that is already done returns at once.
void GfxDevice::SyncAsyncResourceUpload(const AsyncFence& fence, int bufferSizeMB)
{
    // Without a queue nothing was queued that the fence could wait for.
    while (gAsyncUploadQueue != nullptr && !gAsyncUploadQueue->IsFenceDone(fence))
    {
        AsyncResourceUpload(2, bufferSizeMB);
        // While the read thread works, give it the core.
        if (!gAsyncUploadQueue->IsFenceDone(fence))
            std::this_thread::yield();
    }
}

// Takes over the built-in shader parameters alone; buffers, statistics and other state are not
// copied.
void GfxDevice::CopyContextDataFrom(const GfxDevice& other)
{
    if (&other != this)
        m_BuiltinParamValues = other.m_BuiltinParamValues;
}

void GfxDevice::RunAfterJobFence(AfterJobFenceFunc func, void* userData, JobFence*)
{
    if (func != nullptr)
        func(userData);
}

void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                                               const ShaderPropertySheet*, const ShaderPropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxThreadableDevice::OnDeviceCreated(bool) {}

// Does not test the pointer, so SetGfxDevice must have been called with a device;
// IsGfxDeviceCreated tells whether one is set.
GfxDevice& GetGfxDevice()
{
    return *gMainGfxDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    gMainGfxDevice = device;
}

bool IsGfxDeviceCreated()
{
    return gMainGfxDevice != nullptr;
}

// Falls back to the main device when no separate real one is set, so at least one of the two must
// exist.
GfxDevice& GetRealGfxDevice()
{
    return gRealGfxDevice != nullptr ? *gRealGfxDevice : *gMainGfxDevice;
}

// Makes the calling thread the owner. If another thread is to use the device, it has to call
// SetRealGfxDeviceThreadOwnership itself.
void SetRealGfxDevice(GfxDevice* device)
{
    gRealGfxDevice = device;
    SetRealGfxDeviceThreadOwnership();
}

// Compares without the fallback of GetRealGfxDevice, so the main device does not count as real
// while none is set.
bool IsRealGfxDevice(const GfxDevice* device)
{
    return device != nullptr && device == gRealGfxDevice;
}

void DestroyRealGfxDevice()
{
    if (gRealGfxDevice == nullptr)
        return;
    QUELT_DELETE(gRealGfxDevice, kMemGfxDevice);
    // Cleared after the delete, so IsRealGfxDevice still recognises the device while its
    // destructor runs.
    gRealGfxDevice = nullptr;
}

void SetRealGfxDeviceThreadOwnership()
{
    gRealGfxDeviceOwner.store(Thread::GetCurrentThreadID());
}

// Without a real device there is no owner to compare with, and any thread passes.
bool IsOnRealGfxDeviceThread()
{
    return gRealGfxDevice == nullptr || Thread::GetCurrentThreadID() == gRealGfxDeviceOwner.load();
}

void SetGfxThreadingMode(GfxThreadingMode mode)
{
    gGfxThreadingMode = mode;
}

GfxThreadingMode GetGfxThreadingMode()
{
    return gGfxThreadingMode;
}

// True for the main device in threaded mode only; a separate real device behind it answers false.
bool GfxDevice::IsThreaded() const
{
    return gGfxThreadingMode == kGfxThreadingModeThreaded && IsGfxDeviceCreated() && &GetGfxDevice() == this;
}

void DestroyGfxDevice()
{
    if (gMainGfxDevice == nullptr)
        return;
    QUELT_DELETE(gMainGfxDevice, kMemGfxDevice);
    // The clean-up below runs with no main device set, so the registered callbacks must not call
    // GetGfxDevice. Their list is kept, and they run again when a later device is destroyed.
    gMainGfxDevice = nullptr;
    ReleaseGraphicsCapsTexts();
    DestroyTextureIdMap();
    // The render textures' id map goes through its registered clean-up.
    for (GfxDeviceCleanupFunc func : GfxDeviceDestroyedCallbacks())
        func();
}

// Functions run in the order they were added, and one added twice runs twice.
void AddGfxDeviceDestroyedCallback(GfxDeviceCleanupFunc func)
{
    GfxDeviceDestroyedCallbacks().push_back(func);
}

void SetPluginRenderEventsHook(PluginRenderEventsFunc func)
{
    gPluginRenderEvents = func;
}

// Replaces both hooks at once, so passing null for one switches it off; SetGfxTextureReloadHook
// changes the texture hook alone.
void SetGfxResourcesReloadHooks(GfxResourcesReloadFunc reloadTextures, GfxResourcesReloadFunc releaseRenderTextures)
{
    gReloadTextures = reloadTextures;
    gReleaseRenderTextures = releaseRenderTextures;
}

void SetGfxTextureReloadHook(GfxResourcesReloadFunc reloadTextures)
{
    gReloadTextures = reloadTextures;
}

// The flags are separate bits, so one call can ask for several kinds; textures are reloaded before
// the render textures are released.
void ReloadGfxResources(uint32_t flags)
{
    if ((flags & kReloadTextures) && gReloadTextures != nullptr)
        gReloadTextures();
    if (flags & kReloadShaders)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & kReloadRenderTextures) && gReleaseRenderTextures != nullptr)
        gReleaseRenderTextures();
}

RectT<int> FlipRectVertically(const RectT<int>& rect, int targetHeight)
{
    RectT<int> flipped = rect;
    // Measures y from the opposite edge: at a target height of 100, y 10 with height 20 becomes
    // 100 - 10 - 20 = 70.
    flipped.y = targetHeight - rect.y - rect.height;
    // With y 90 and height 20 the result is -10, so the height shrinks to 10 and y becomes 0.
    if (flipped.y < 0)
    {
        // What lies above the top edge is cut off.
        flipped.height += flipped.y;
        flipped.y = 0;
    }
    // A rectangle wholly past the edge, such as y 120 with height 10, would end with height -20;
    // it becomes empty instead.
    if (flipped.height < 0)
        flipped.height = 0;
    return flipped;
}

// Stores the pointer without taking ownership; whoever made the queue has to pass null here before
// deleting it, or the upload calls would use a dead object.
void SetAsyncUploadQueue(AsyncUploadQueue* queue)
{
    gAsyncUploadQueue = queue;
}

AsyncUploadQueue* GetAsyncUploadQueue()
{
    return gAsyncUploadQueue;
}
