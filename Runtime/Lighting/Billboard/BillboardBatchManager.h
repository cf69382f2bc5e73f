#pragma once
// Billboards drawn without meshes of their own: every draw writes one copy
// of the asset's outline per billboard into the device's dynamic geometry
// buffer, batches doing so in geometry jobs on workers, one draw per
// geometry record. Also the camera billboard state (a keyword and three
// built-in vectors). Main thread, except the jobs.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Lighting/Billboard/BillboardAsset.h"

#include <atomic>
#include <cstddef>

class ChannelAssigns;
class ShaderKeywordSet;
struct BuiltinShaderParamValues;

struct BillboardInstance
{
    BillboardData* data = nullptr;
    Vector3f position;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    float extra = 0.0f;
};

struct BillboardVertex
{
    Vector3f position;
    float outline[2];
    float params[4];
};
static_assert(sizeof(BillboardVertex) == 36, "billboard vertices are 36 bytes");

const uint32_t kBillboardChannelMask = 0x19;

struct BillboardBatch
{
    BillboardBatch() : instances(kMemTempJobAlloc) {}
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    std::atomic<int> refCount{1};
    dynamic_array<BillboardInstance> instances;
};

class BillboardBatchManager
{
public:
    static void Initialize();
    static void Cleanup();

    void DrawSingle(const ChannelAssigns& channels, BillboardData& data, float widthScale, float heightScale,
                    float rotation, float extra);
    void BeginBatch(size_t count);
    bool AddInstance(BillboardData& data, const Vector3f& position, float widthScale, float heightScale, float rotation,
                     float extra);
    void EndBatch(const ChannelAssigns& channels);
    bool HasBatch() const { return m_Batch != nullptr; }

private:
    BillboardBatch* m_Batch = nullptr;
};

BillboardBatchManager& GetBillboardBatchManager();

// Jobs for a group of g instances: g div 512, at least 1.
int CountBillboardJobs(size_t groupSize);
// The largest group a chunk of 16-bit indices can address.
size_t MaxBillboardGroupSize(size_t verticesPerBillboard);
// Moves instances with the same record as instances[first] right behind it;
// returns the group's end (at most first + maxGroup).
size_t FormBillboardGroup(BillboardInstance* instances, size_t first, size_t count, size_t maxGroup);
void WriteBillboardGeometry(BillboardVertex* vertices, uint16_t* indices, const BillboardData& data,
                            const BillboardInstance* instances, size_t first, size_t end, size_t groupFirst);

void SetBillboardCameraState(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                             const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

class BillboardCameraStateScope
{
public:
    BillboardCameraStateScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values);
    void Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
    void Restore();

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Values;
    bool m_Keyword;
    Vector4f m_Saved[3];
    bool m_Changed = false;
};
