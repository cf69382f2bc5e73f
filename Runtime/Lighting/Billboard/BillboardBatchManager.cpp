/*
 * Draws billboards by expanding each instance into a copy of its record's outline in the device's
 * dynamic geometry buffer. DrawSingle writes one copy on the calling thread. A batch runs
 * BeginBatch, AddInstance and EndBatch in that order; EndBatch gathers instances that share a
 * record into groups, splits each group into jobs and issues one draw per group. Jobs hold counted
 * references to the batch and the record, so neither disappears while they write. Separate
 * functions set, save and restore the camera's keyword and built-in vectors.
 */
#include "Runtime/Lighting/Billboard/BillboardBatchManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// Slots in BuiltinShaderParamValues::vectors. SetBillboardCameraState and
// BillboardCameraStateScope must agree on them, or a restore would put values back in the wrong
// place.
const int kBillboardNormalParam = 115;
const int kBillboardTangentParam = 116;
const int kBillboardCameraParamsParam = 117;
// A divisor rather than a cap: 1000 instances still make one job, and 1300 make two of 650.
const size_t kInstancesPerJob = 512;
// Limits groups whose record has no vertices or just one, where the index range alone would not.
const size_t kMaxGroupInstances = 65535;

BillboardBatchManager* gBillboardManager = nullptr;
// Negative until the keyword is first looked up.
int gFaceCameraKeyword = -1;

// Billboard batches use their own slot of the device's fence table, settled
// before the next batch takes it.
const uint32_t kBillboardFenceIndex = 0x101;
// Kept to 8 bits, as it fills the top byte of the fence value.
uint32_t gFenceVersion = 0;

// One job's share of a group. Output must stay the first member: the device is handed its address,
// and that address is cast back to the whole job.
struct BillboardJob
{
    GeometryJobData output;
    BillboardData* data;
    BillboardBatch* batch;
    size_t first;
    size_t end;
    // Where the group starts in the instance array, so that each job numbers its vertices from the
    // same origin.
    size_t groupFirst;
};

// Consumes the job: whether or not there was memory to write to, it drops both references and
// frees the job. EndBatch relies on this when it calls the function directly to clean up.
void RunBillboardGeometryJob(void* argument)
{
    BillboardJob* job = static_cast<BillboardJob*>(argument);
    if (job->output.vertices != nullptr && job->output.indices != nullptr)
        WriteBillboardGeometry(static_cast<BillboardVertex*>(job->output.vertices),
                               static_cast<uint16_t*>(job->output.indices), *job->data, job->batch->instances.data(),
                               job->first, job->end, job->groupFirst);
    job->data->Release();
    job->batch->Release();
    QUELT_FREE(kMemTempJobAlloc, job);
}

void InitializeManager(void*)
{
    BillboardBatchManager::Initialize();
}

void CleanupManager(void*)
{
    BillboardBatchManager::Cleanup();
}

StaticInitCleanupRegistrar gBillboardRegistrar(InitializeManager, CleanupManager, 1);

// Looked up on the first draw and reused from then on.
MeshVertexFormat* BillboardFormat()
{
    static MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(kBillboardChannelMask);
    return format;
}

void SetSheetOnDevice(const BillboardData& data)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetBillboardShaderProperties(sheet, data);
    GetGfxDevice().SetShaderPropertiesCopied(sheet);
}
} // namespace

void BillboardBatch::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        BillboardBatch* self = this;
        QUELT_DELETE(self, kMemTempJobAlloc);
    }
}

void BillboardBatchManager::Initialize()
{
    if (gBillboardManager == nullptr)
        gBillboardManager = QUELT_NEW(BillboardBatchManager, kMemDefault)();
    gFaceCameraKeyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
}

// A batch that was begun but not ended is still owned by the manager, so it is released before the
// manager goes.
void BillboardBatchManager::Cleanup()
{
    if (gBillboardManager != nullptr && gBillboardManager->m_Batch != nullptr)
        gBillboardManager->m_Batch->Release();
    QUELT_DELETE(gBillboardManager, kMemDefault);
    gBillboardManager = nullptr;
}

// Creates the manager on demand if a caller gets here before the registered initializer.
BillboardBatchManager& GetBillboardBatchManager()
{
    if (gBillboardManager == nullptr)
        BillboardBatchManager::Initialize();
    return *gBillboardManager;
}

// Rounds down: 511 gives 1, 1024 gives 2 and 1535 still gives 2.
int CountBillboardJobs(size_t groupSize)
{
    return int(std::max<size_t>(groupSize / kInstancesPerJob, 1));
}

// With 4 vertices the limit is 16384 instances; the last one starts at vertex 65532 and ends at
// 65535, the highest 16-bit index. The minimum of 1 keeps the grouping loop moving even if a
// record has more than 65536 vertices and the division gives 0.
size_t MaxBillboardGroupSize(size_t verticesPerBillboard)
{
    if (verticesPerBillboard == 0)
        return kMaxGroupInstances;
    return std::max<size_t>(1, std::min(kMaxGroupInstances, size_t(65536) / verticesPerBillboard));
}

// Needs first < count and returns at least first + 1. For records A B A C A from 0, the swaps give
// A A B C A and then A A A C B, and the result is 3. The order of the instances behind the group
// is not kept.
size_t FormBillboardGroup(BillboardInstance* instances, size_t first, size_t count, size_t maxGroup)
{
    size_t end = first + 1;
    for (size_t i = end; i < count && end - first < maxGroup; ++i)
        if (instances[i].data == instances[first].data)
        {
            std::swap(instances[i], instances[end]);
            ++end;
        }
    return end;
}

// The output pointers address this job's own share, while index values count from the start of the
// group. With 4 vertices and a group starting at instance 10, instance 12 gets base 8, whichever
// job writes it.
void WriteBillboardGeometry(BillboardVertex* vertices, uint16_t* indices, const BillboardData& data,
                            const BillboardInstance* instances, size_t first, size_t end, size_t groupFirst)
{
    const size_t nv = data.vertices.size();
    const size_t ni = data.indices.size();
    for (size_t i = first; i < end; ++i)
    {
        const uint16_t base = uint16_t((i - groupFirst) * nv);
        for (size_t k = 0; k < ni; ++k)
            *indices++ = uint16_t(data.indices[k] + base);
    }
    for (size_t i = first; i < end; ++i)
    {
        const BillboardInstance& b = instances[i];
        for (size_t k = 0; k < nv; ++k)
        {
            BillboardVertex& v = *vertices++;
            // Position and parameters are repeated on each vertex of the billboard; only the
            // outline point differs.
            v.position = b.position;
            v.outline[0] = data.vertices[k].x;
            v.outline[1] = data.vertices[k].y;
            v.params[0] = b.widthScale;
            v.params[1] = b.heightScale;
            v.params[2] = b.rotation;
            v.params[3] = b.extra;
        }
    }
}

// Draws nothing for a scale that is zero or negative, for empty geometry or when no chunk can be
// had. The geometry is written before the call returns, so no reference to the record is taken.
void BillboardBatchManager::DrawSingle(const ChannelAssigns& channels, BillboardData& data, float widthScale,
                                       float heightScale, float rotation, float extra)
{
    if (widthScale <= 0.0f || heightScale <= 0.0f)
        return;
    const size_t nv = data.vertices.size(), ni = data.indices.size();
    DynamicGeometryBuffer* buffer = GetGfxDevice().GetDynamicGeometryBuffer();
    DynamicGeometryChunkHandle chunk;
    if (buffer == nullptr || nv == 0 || ni == 0 ||
        !buffer->GetChunk(sizeof(BillboardVertex), uint32_t(nv), uint32_t(ni), kPrimitiveTriangles, chunk) ||
        chunk.vertexData == nullptr || chunk.indexData == nullptr)
        return;
    BillboardInstance one;
    one.data = &data;
    // The position stays at the origin and no world matrix is set here, so the one already on the
    // device applies.
    one.position = Vector3f(0, 0, 0);
    one.widthScale = widthScale;
    one.heightScale = heightScale;
    one.rotation = rotation;
    one.extra = extra;
    WriteBillboardGeometry(static_cast<BillboardVertex*>(chunk.vertexData), chunk.indexData, data, &one, 0, 1, 0);
    // The chunk is handed back with the counts really written before it is drawn.
    buffer->ReleaseChunk(chunk, uint32_t(nv), uint32_t(ni));
    SetSheetOnDevice(data);
    MeshVertexFormat* format = BillboardFormat();
    buffer->DrawChunk(chunk, channels, format->GetChannelMask(), format->GetVertexDeclaration(kBillboardChannelMask));
}

// An earlier batch that was never ended is dropped with its instances. The count just reserves
// space; AddInstance can go beyond it.
void BillboardBatchManager::BeginBatch(size_t count)
{
    if (m_Batch != nullptr)
        m_Batch->Release();
    m_Batch = QUELT_NEW(BillboardBatch, kMemTempJobAlloc)();
    m_Batch->instances.reserve(count);
}

// Returns false when no batch is open or a scale is not positive. The record pointer is stored
// without a reference, so the caller must keep the record alive until EndBatch has taken
// references for the jobs.
bool BillboardBatchManager::AddInstance(BillboardData& data, const Vector3f& position, float widthScale,
                                        float heightScale, float rotation, float extra)
{
    if (m_Batch == nullptr || widthScale <= 0.0f || heightScale <= 0.0f)
        return false;
    BillboardInstance b;
    b.data = &data;
    b.position = position;
    b.widthScale = widthScale;
    b.heightScale = heightScale;
    b.rotation = rotation;
    b.extra = extra;
    m_Batch->instances.push_back(b);
    return true;
}

void BillboardBatchManager::EndBatch(const ChannelAssigns& channels)
{
    BillboardBatch* batch = m_Batch;
    // Detached at once, so the manager has no open batch whichever way this call ends.
    m_Batch = nullptr;
    if (batch == nullptr)
        return;
    const size_t count = batch->instances.size();
    if (count == 0)
    {
        batch->Release();
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Instances carry their own positions, so no further transform may be applied.
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    MeshVertexFormat* format = BillboardFormat();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    BillboardInstance* instances = batch->instances.data();
    for (size_t c = 0; c < count;)
    {
        BillboardData& data = *instances[c].data;
        const size_t nv = data.vertices.size(), ni = data.indices.size();
        // Reorders the instances from c on, leaving one group in [c, d). Jobs of earlier groups
        // read only entries before c, which these swaps do not touch.
        const size_t d = FormBillboardGroup(instances, c, count, MaxBillboardGroupSize(nv));
        const size_t g = d - c;
        // An empty record, or a missing buffer, skips the whole group.
        if (nv == 0 || ni == 0 || buffer == nullptr)
        {
            c = d;
            continue;
        }
        const int jobs = CountBillboardJobs(g);
        // The version goes from 255 back to 0. Version 1 gives the fence 0x01000101.
        gFenceVersion = (gFenceVersion + 1) & 0xFF;
        const uint32_t fence = (gFenceVersion << 24) | kBillboardFenceIndex;
        GeometryJobInstruction* instructions = static_cast<GeometryJobInstruction*>(
            QUELT_MALLOC(kMemTempAlloc, sizeof(GeometryJobInstruction) * size_t(jobs)));
        const size_t perJob = g / size_t(jobs);
        for (int j = 0; j < jobs; ++j)
        {
            const size_t first = c + size_t(j) * perJob;
            // The last job takes the remainder: 1537 instances make 3 jobs of 512, 512 and 513.
            const size_t end = j + 1 == jobs ? d : first + perJob;
            BillboardJob* job = static_cast<BillboardJob*>(QUELT_MALLOC(kMemTempJobAlloc, sizeof(BillboardJob)));
            new (job) BillboardJob{GeometryJobData(), &data, batch, first, end, c};
            // References are taken before scheduling, because a worker may finish and release them
            // before the scheduling call returns.
            data.AddRef();
            batch->AddRef();
            GeometryJobInstruction& instruction = *new (&instructions[j]) GeometryJobInstruction();
            instruction.fence = fence;
            instruction.jobData = &job->output;
            instruction.vertexStride = sizeof(BillboardVertex);
            // Sizes cover this job's instances alone; 512 instances of 4 vertices need 512 * 4 *
            // 36 = 73728 bytes.
            instruction.vertexSize = (end - first) * nv * sizeof(BillboardVertex);
            instruction.indexSize = (end - first) * ni * sizeof(uint16_t);
        }
        DynamicGeometryChunkHandle chunk;
        device.ScheduleDynamicGeometryJobs(&RunBillboardGeometryJob, instructions, jobs, fence, &chunk);
        // Without a chunk the device ran no job: they still hold their
        // references and memory. (With one, the jobs own themselves.)
        if (chunk.vertexData == nullptr)
            for (int j = 0; j < jobs; ++j)
                RunBillboardGeometryJob(reinterpret_cast<BillboardJob*>(instructions[j].jobData));
        device.PutGeometryJobFence(fence);
        SetSheetOnDevice(data);
        DynamicGeometrySubRange range;
        range.stride = sizeof(BillboardVertex);
        range.firstVertex = 0;
        // The draw spans the output of all the group's jobs, not one job's share.
        range.vertexCount = uint32_t(g * nv);
        range.firstIndexByte = 0;
        range.indexCount = uint32_t(g * ni);
        if (chunk.vertexData != nullptr)
            buffer->DrawChunk(chunk, channels, format->GetChannelMask(),
                              format->GetVertexDeclaration(kBillboardChannelMask), &range);
        QUELT_FREE(kMemTempAlloc, instructions);
        c = d;
    }
    // Gives up the manager's own reference; jobs still running keep the batch alive with theirs.
    batch->Release();
}

// Sets the keyword to match the flag, disabling it explicitly when false so that an earlier
// camera's choice does not linger. The angle travels in the w component beside the camera
// position.
void SetBillboardCameraState(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                             const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    // Covers a call made before the manager was initialized.
    if (gFaceCameraKeyword < 0)
        gFaceCameraKeyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
    if (faceCameraPosition)
        keywords.Enable(gFaceCameraKeyword);
    else
        keywords.Disable(gFaceCameraKeyword);
    Vector3f t, n;
    float angle;
    CalculateBillboardCameraVectors(worldToCamera, t, n, angle);
    values.vectors[kBillboardNormalParam] = Vector4f(n.x, n.y, n.z, 0);
    values.vectors[kBillboardTangentParam] = Vector4f(t.x, t.y, t.z, 0);
    values.vectors[kBillboardCameraParamsParam] = Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle);
}

// Takes its snapshot on construction, so however often Set is called, Restore returns to the state
// found here.
BillboardCameraStateScope::BillboardCameraStateScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values)
    : m_Keywords(keywords), m_Values(values)
{
    if (gFaceCameraKeyword < 0)
        gFaceCameraKeyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
    m_Keyword = keywords.IsEnabled(gFaceCameraKeyword);
    m_Saved[0] = values.vectors[kBillboardNormalParam];
    m_Saved[1] = values.vectors[kBillboardTangentParam];
    m_Saved[2] = values.vectors[kBillboardCameraParamsParam];
}

void BillboardCameraStateScope::Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                                    const Vector3f& cameraPosition)
{
    SetBillboardCameraState(m_Keywords, m_Values, faceCameraPosition, worldToCamera, cameraPosition);
    m_Changed = true;
}

// Does nothing unless Set was called. The class has no destructor to do this, so the owner must
// call it.
void BillboardCameraStateScope::Restore()
{
    if (!m_Changed)
        return;
    if (m_Keyword)
        m_Keywords.Enable(gFaceCameraKeyword);
    else
        m_Keywords.Disable(gFaceCameraKeyword);
    m_Values.vectors[kBillboardNormalParam] = m_Saved[0];
    m_Values.vectors[kBillboardTangentParam] = m_Saved[1];
    m_Values.vectors[kBillboardCameraParamsParam] = m_Saved[2];
}
