/*
 * Turns the points of lines and trails into triangle strips, once per camera.
 * ScheduleStripGeometryJobs packs each stale source into a heap block, hands the blocks to the
 * device in batches and notes in each StripRenderState where its vertices will lie.
 * StripGeometryJob runs on such a block, calls BuildLineStrip and frees the block. DrawStrip later
 * reads the state back and draws that range, so scheduling for a camera has to come before drawing
 * with it. The vertices are in camera space, which is why drawing uses the camera-to-world matrix
 * as the world matrix.
 */
#include "Runtime/Lighting/LineTrail/LineStrip.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// Upper limit of jobs per device call and the size of the two scratch arrays; each batch shares
// one fence and one chunk.
const size_t kStripBatch = 128;

// The device keeps no fence allocator of its own yet: strips use one slot of
// its fence table, with a running version above the index bits, and settle
// each fence before the next is taken.
const uint32_t kStripFenceIndex = 0x100;
uint32_t gStripFenceVersion = 0;
uint32_t AllocateStripFence()
{
    // The version runs within eight bits and wraps from 255 to 0. The first fence is 0x01000100,
    // the second 0x02000100.
    gStripFenceVersion = (gStripFenceVersion + 1) & 0xFF;
    return (gStripFenceVersion << 24) | kStripFenceIndex;
}

uint8_t UnitToByte(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 128.0 and so 128, while 0.6 gives 153.5 and
    // so 153.
    return uint8_t(v * 255.0f + 0.5f);
}

// a + (b - a) * f / 256 per byte, two channels at a time.
uint32_t BlendKeys(uint32_t a, uint32_t b, uint32_t f)
{
    // Each channel gets 16 bits of room. The largest sum is 255 * 256 = 65280, so nothing carries
    // into the neighbouring channel.
    const uint32_t aLow = a & 0x00FF00FFu, bLow = b & 0x00FF00FFu;
    const uint32_t aHigh = (a & 0xFF00FF00u) >> 8, bHigh = (b & 0xFF00FF00u) >> 8;
    const uint32_t low = ((aLow * (256 - f) + bLow * f) >> 8) & 0x00FF00FFu;
    // Not shifted down, since the products already stand in the high bytes; the mask drops the
    // fractions. From 100 to 200 with f = 128 the sum is 38400, whose high byte is 150.
    const uint32_t high = ((aHigh * (256 - f) + bHigh * f)) & 0xFF00FF00u;
    return low | high;
}

// The job's private block: header, then the points.
struct StripJobData
{
    // Must stay the first member: the device is given its address, and the job casts that address
    // back to the whole block.
    GeometryJobData output;
    LineParameters parameters;
    Matrix4x4f localToWorld;
    bool transformPoints;
    uint32_t pointCount;
    // The points follow the header directly, so the block must be allocated with room for
    // pointCount of them.
    Vector3f* Points() { return reinterpret_cast<Vector3f*>(this + 1); }
};

void StripGeometryJob(void* data)
{
    StripJobData* job = static_cast<StripJobData*>(data);
    if (job->output.vertices != nullptr && job->pointCount >= 2)
    {
        // The points are the job's own copy, so they can be transformed in place without touching
        // the renderer.
        Vector3f* points = job->Points();
        if (job->transformPoints)
            for (uint32_t i = 0; i < job->pointCount; ++i)
                points[i] = job->localToWorld.MultiplyPoint3(points[i]);
        job->parameters.outputVertices = job->output.vertices;
        BuildLineStrip(job->parameters, points, job->pointCount);
    }
    // Freed on every path, also when there was nothing to build; the scheduling relies on this to
    // release jobs that the device did not take.
    QUELT_FREE(kMemTempJobAlloc, job);
}
} // namespace

void BuildLineStrip(const LineParameters& p, const Vector3f* points, size_t count)
{
    if (count < 2 || p.outputVertices == nullptr)
        return;
    StripVertex* out = static_cast<StripVertex*>(p.outputVertices);
    // t runs over the point index, not over the length, so unevenly spaced points still get evenly
    // stepped widths, colours and u. The early return above keeps the divisor at 1 or more.
    const float inverseLast = 1.0f / float(count - 1);
    Vector3f current = p.worldToCamera.MultiplyPoint3(points[0]);
    Vector3f next = p.worldToCamera.MultiplyPoint3(points[1]);
    Vector3f direction = current - next;
    const ColorRGBAf start(p.startColor), end(p.endColor);
    for (size_t i = 0; i < count; ++i)
    {
        // Each point uses the segment that leaves it. The last point has none, so it moves to the
        // final position and keeps the direction of the segment before. Carrying next over saves
        // transforming each point twice.
        if (i + 1 < count)
        {
            if (i > 0)
            {
                current = next;
                next = p.worldToCamera.MultiplyPoint3(points[i + 1]);
            }
            direction = current - next;
        }
        else if (i > 0)
            current = next;
        const float t = float(i) * inverseLast;
        // The x and y of the cross product of the point's camera-space position and the direction:
        // at right angles to both, so the ribbon faces the camera. For (0,0,-5) to (4,0,-5) the
        // direction is (-4,0,0) and the side (0,20), normalised to (0,1).
        float sx = direction.z * current.y - direction.y * current.z;
        float sy = direction.x * current.z - direction.z * current.x;
        const float q = sx * sx + sy * sy;
        // Zero when the segment points straight at the camera or two points coincide. Skipping the
        // division avoids NaN, and both vertices then fall on the point.
        if (q != 0.0f)
        {
            const float inv = 1.0f / std::sqrt(q);
            sx *= inv;
            sy *= inv;
        }
        const float h = ((1.0f - t) * p.startWidth + t * p.endWidth) * 0.5f;
        const float ox = sx * h, oy = sy * h;
        ColorRGBA32 color;
        if (p.useColorKeys)
        {
            // Maps t to 18 bits: the top two choose one of four key intervals and the next eight
            // are the blend factor. t = 1 gives 262143, so index 3 and factor 255; index + 1 thus
            // stays within the five keys.
            const uint32_t k = uint32_t(t * 262143.0f);
            const uint32_t index = k >> 16;
            const uint32_t f = (k >> 8) & 0xFF;
            color = ColorRGBA32(BlendKeys(p.colorKeys[index].GetUInt32(), p.colorKeys[index + 1].GetUInt32(), f));
        }
        else
            color =
                ColorRGBA32(UnitToByte((1.0f - t) * start.r + t * end.r), UnitToByte((1.0f - t) * start.g + t * end.g),
                            UnitToByte((1.0f - t) * start.b + t * end.b), UnitToByte((1.0f - t) * start.a + t * end.a));
        // Done after blending, so it covers the key colours and the start and end colours alike.
        if (p.swapRedBlue)
            std::swap(color.r, color.b);
        StripVertex& a = out[2 * i];
        StripVertex& b = out[2 * i + 1];
        a.position = Vector3f(current.x - ox, current.y - oy, current.z);
        a.color = color;
        a.uv[0] = t;
        a.uv[1] = 1.0f;
        b.position = Vector3f(current.x + ox, current.y + oy, current.z);
        b.color = color;
        b.uv[0] = t;
        b.uv[1] = 0.0f;
    }
}

void ScheduleStripGeometryJobs(IStripSource* const* sources, size_t count, const Matrix4x4f& worldToCamera,
                               int cameraInstanceID)
{
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    GeometryJobInstruction* instructions = static_cast<GeometryJobInstruction*>(
        QUELT_MALLOC_ALIGNED(kMemTempAlloc, sizeof(GeometryJobInstruction) * kStripBatch, 16));
    StripRenderState** destinations =
        static_cast<StripRenderState**>(QUELT_MALLOC(kMemTempAlloc, sizeof(StripRenderState*) * kStripBatch));
    for (size_t first = 0; first < count; first += kStripBatch)
    {
        const uint32_t fence = AllocateStripFence();
        const size_t end = std::min(count, first + kStripBatch);
        int jobs = 0;
        uint32_t byteOffset = 0;
        for (size_t r = first; r < end; ++r)
        {
            IStripSource& source = *sources[r];
            StripRenderState& state = source.GetStripState();
            // Only the chunk and the camera are compared; a strip already built for this camera in
            // a valid chunk is kept.
            const bool stale =
                buffer == nullptr || !buffer->IsChunkValid(state.chunk) || state.cameraInstanceID != cameraInstanceID;
            const size_t points = source.GetStripPointCount();
            if (!stale || points < 2)
                continue;
            StripJobData* job = static_cast<StripJobData*>(
                QUELT_MALLOC(kMemTempJobAlloc, sizeof(StripJobData) + sizeof(Vector3f) * points));
            new (job) StripJobData();
            // Must come before the next two assignments, because the source may overwrite the
            // whole struct.
            source.GetStripParameters(job->parameters);
            job->parameters.worldToCamera = worldToCamera;
            job->parameters.swapRedBlue = GetGraphicsCaps().reversedVertexColorByteOrder;
            job->transformPoints = source.GetStripLocalToWorld(job->localToWorld);
            job->pointCount = uint32_t(points);
            source.CopyStripPoints(job->Points());
            GeometryJobInstruction& instruction = *new (&instructions[jobs]) GeometryJobInstruction();
            instruction.fence = fence;
            instruction.jobData = &job->output;
            instruction.vertexStride = sizeof(StripVertex);
            instruction.vertexSize = sizeof(StripVertex) * 2 * points;
            // Offsets count from the start of the batch's chunk. A two-point strip takes 4 * 24 =
            // 96 bytes, so the strip after it starts at 96.
            state.byteOffset = byteOffset;
            state.cameraInstanceID = cameraInstanceID;
            state.vertexCount = uint32_t(2 * points);
            byteOffset += uint32_t(sizeof(StripVertex) * 2 * points);
            destinations[jobs++] = &state;
        }
        if (jobs == 0)
            continue;
        DynamicGeometryChunkHandle chunk;
        device.ScheduleDynamicGeometryJobs(&StripGeometryJob, instructions, jobs, fence, &chunk,
                                           kPrimitiveTriangleStrip);
        // Without a chunk no job ran: their blocks are still ours to free.
        if (chunk.vertexData == nullptr)
            for (int j = 0; j < jobs; ++j)
                StripGeometryJob(instructions[j].jobData);
        // The handle exists only after the device call, hence the list of states to fill in
        // afterwards.
        for (int j = 0; j < jobs; ++j)
            destinations[j]->chunk = chunk;
        device.PutGeometryJobFence(fence);
    }
    QUELT_FREE(kMemTempAlloc, destinations);
    QUELT_FREE(kMemTempAlloc, instructions);
}

void DrawStrip(IStripSource& source, const Matrix4x4f& cameraToWorld, const ShaderPropertySheet* properties,
               const ChannelAssigns& channels)
{
    if (source.GetStripPointCount() < 2)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    StripRenderState& state = source.GetStripState();
    if (buffer == nullptr || !buffer->IsChunkValid(state.chunk) || state.vertexCount == 0)
        return;
    device.SetWorldMatrix(cameraToWorld);
    if (properties != nullptr)
        device.SetShaderPropertiesShared(*properties);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(kStripChannelMask);
    DynamicGeometrySubRange range;
    range.stride = sizeof(StripVertex);
    // Exact, since every strip in the chunk has the same stride: offset 96 is vertex 4.
    range.firstVertex = state.byteOffset / sizeof(StripVertex);
    range.vertexCount = state.vertexCount;
    buffer->DrawChunk(state.chunk, channels, format->GetChannelMask(), format->GetVertexDeclaration(kStripChannelMask),
                      &range);
}
