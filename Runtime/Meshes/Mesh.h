#pragma once
// Mesh: the triangle-mesh asset. Its CPU data lives in a SharedMeshData
// record and its device buffers in a SharedMeshRenderingData record; both
// are reference counted, so render nodes, jobs and the device keep reading
// the record they acquired while the mesh changes: every change first makes
// the CPU record private (copy on write). The mesh tells the objects that
// use it about changes (kDidModifyMesh, kDidModifyBounds, kDidDeleteMesh).
// Only the main thread changes a mesh; other threads read acquired records.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Meshes/MeshBlendShapes.h"
#include "Runtime/Meshes/StrideIterator.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MeshVertexStore.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <atomic>
#include <cstdint>

class GfxBuffer;
class IntermediateRenderer;
class Mesh;
class SharedMeshRenderingData;
struct MessageIdentifier;

enum MeshFlags : uint32_t
{
    kVertexDataDirty = 1,
    kIndexDataDirty = 2,
    kDynamicBuffers = 4,
    kHideFromRuntimeStats = 8,
    kVertexColorsSwizzled = 16,
};

// Meshes index their vertices with 16 bits.
inline constexpr uint32_t kMaxMeshVertexCount = 65000;

struct SubMesh
{
    uint32_t topology = 0; // GfxPrimitiveType
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved = 0;
    // The triangle list made at upload for a strip or quad sub-mesh.
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
    AABB localAABB;

    // Stored as version 2: firstByte, indexCount, topology, firstVertex,
    // vertexCount, localAABB (44 bytes); version 1 held "isTriStrip".
    static const char* GetTypeString() { return "SubMesh"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

typedef BoneWeights4 BoneInfluence;

// The first two weights of a BoneInfluence, normalised to sum 1.
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};
static_assert(sizeof(BoneInfluence2) == 16, "a 2-bone skin record is 16 bytes");

// The CPU data of a mesh. Made under the VertexData label (QUELT_NEW); the
// last Release destroys it, on whichever thread that happens.
class SharedMeshData
{
public:
    explicit SharedMeshData(MemLabelIdentifier label);
    // A deep copy with a count of 1.
    SharedMeshData(const SharedMeshData& other);
    SharedMeshData& operator=(const SharedMeshData&) = delete;
    virtual ~SharedMeshData();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // count references at once (count > 0, at most the references held).
    void Release(int count);
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_RefCount{1};

public:
    VertexData m_VertexData;
    // 16-bit indices as bytes.
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_CachedSkin2;
    dynamic_array<int32_t> m_CachedSkin1;
};

// The physics meshes cooked from a mesh, shared by every collider that uses
// the mesh unscaled: one triangle mesh and one convex mesh, made through the
// physics module (GetIPhysics) and released through it. Cooking at load
// time runs on the loading thread; everything else on the main thread.
class CollisionMeshData
{
public:
    CollisionMeshData() = default;
    // Copies the handles as they are: no new reference is taken.
    CollisionMeshData(const CollisionMeshData&) = default;
    CollisionMeshData& operator=(const CollisionMeshData&) = default;
    ~CollisionMeshData() { Cleanup(); }

    // Cooked on first request (null when cooking fails; the next asks again).
    void* GetSharedNxMesh(Mesh& mesh);
    void* GetSharedNxConvexMesh(Mesh& mesh);
    // Cooks what the mesh's usage flags ask for (4 triangle, 2 convex).
    void AwakeFromLoadThreaded(Mesh& mesh);
    // Marks the cooked meshes stale when there are any.
    void VertexDataHasChanged()
    {
        if (m_ConvexMesh != nullptr || m_TriangleMesh != nullptr)
            m_Dirty = true;
    }
    bool IsDirty() const { return m_Dirty; }
    // Releases the triangle mesh, then the convex one.
    void Cleanup();
    // Meshes made from stored cooked bytes; empty bytes leave the slot alone.
    void SetFromCookedData(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangles);

    void* GetConvexMesh() const { return m_ConvexMesh; }
    void* GetTriangleMesh() const { return m_TriangleMesh; }

private:
    void* m_ConvexMesh = nullptr;
    void* m_TriangleMesh = nullptr;
    // Once set stays set: nothing re-cooks the shared meshes.
    bool m_Dirty = false;
};

typedef ListNode<Object> MeshUserNode;
typedef List<MeshUserNode> MeshUserList;
typedef ListNode<IntermediateRenderer> MeshIntermediateUserNode;
typedef List<MeshIntermediateUserNode> MeshIntermediateUserList;

// What a mesh tells the one-frame renderers that draw it. The renderer code
// installs the calls; without them nothing is called.
struct MeshIntermediateUserCalls
{
    void (*assetDeleted)(IntermediateRenderer& renderer) = nullptr;
    void (*assetBoundsChanged)(IntermediateRenderer& renderer) = nullptr;
};
void SetMeshIntermediateUserCalls(const MeshIntermediateUserCalls& calls);
MeshIntermediateUserCalls GetMeshIntermediateUserCalls();

// Stands in for the device upload of a mesh's dirty halves (tests of what
// draws meshes); null restores the upload.
typedef void (*MeshUploadFunction)(Mesh& mesh);
void SetMeshUploadFunction(MeshUploadFunction upload);

struct MeshBuffers;
struct DrawBuffersRange;
class GfxDevice;
// Appends the device's default streams for channels that the device must
// bind, the shader wants and the mesh lacks: one stream for normals and
// tangents, one for every other channel.
void AddDefaultVertexStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t wantedChannels,
                             uint32_t availableChannels);
void AddDefaultVertexStreamsForRange(GfxDevice& device, MeshBuffers& buffers, const DrawBuffersRange& range,
                                     uint32_t wantedChannels, uint32_t availableChannels);

// The process-wide source of internal mesh IDs (made at start-up).
class VersionedIndexAllocator;
VersionedIndexAllocator& GetMeshIDAllocator();

// The sub-mesh's 16-bit indices when they lie whole (and aligned) inside
// the index buffer, else null.
const uint16_t* GetSubMeshIndexData(const dynamic_array<uint8_t>& indexBuffer, const SubMesh& subMesh);

// Results of Mesh::AppendTriangles.
enum AppendTrianglesReturnCode
{
    kAppendTrianglesSubMeshOutOfBounds = 1,
    kAppendTrianglesTopologyNotTriangles = 4,
    kAppendTrianglesSuccess = 8,
};

// Options of Mesh::SetIndicesComplex.
enum SetIndicesOptions : uint32_t
{
    kSetIndicesSource16Bit = 1,
    kSetIndicesMarkCollisionChanged = 4,
    kSetIndicesResizeOnly = 8,
    kSetIndicesRangeFromWholeMesh = 0x10,
    kSetIndicesKeepBounds = 0x20,
};

class Mesh : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Mesh, NamedObject, ClassIDType(43), "Mesh")
public:
    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Mesh() override;

    // ---- Life cycle ----
    // Tells the users that the mesh is gone and unlinks them, releases the
    // device buffers and both shared records, and returns the mesh ID.
    void MainThreadCleanup() override;
    // Releases the cooked physics meshes.
    void ThreadedCleanup();
    // Uploads, drops the CPU copy of an unreadable mesh, takes a mesh ID.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UploadMeshData(bool markNoLongerReadable);
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    int64_t GetRuntimeMemorySize() const override { return 0; }
    // The mesh that owner may change alone: a copy named "<name> Instance",
    // made once per owner.
    static Mesh* GetInstantiatedMesh(Mesh* mesh, Object& owner);

    // ---- Shared records ----
    // One more reference for the caller, who releases it.
    SharedMeshData* AcquireSharedMeshData();
    SharedMeshRenderingData* AcquireSharedMeshRenderingData();
    void UnshareMeshData();
    void UnshareMeshRenderingData();
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedMeshData; }
    SharedMeshRenderingData& GetSharedMeshRenderingData() const { return *m_SharedRenderingData; }

    // ---- Users ----
    void AddObjectUser(MeshUserNode& node) { m_ObjectUsers.push_back(node); }
    void AddIntermediateUser(MeshIntermediateUserNode& node) { m_IntermediateUsers.push_back(node); }
    bool HasObjectUser(const Object& object);
    // In list order, the mesh as argument (type 43); a user may unlink itself.
    void NotifyObjectUsers(const MessageIdentifier& message);
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    MeshUserList& GetObjectUserList() { return m_ObjectUsers; }
    MeshIntermediateUserList& GetIntermediateUserList() { return m_IntermediateUsers; }

    // ---- Channel layout ----
    VertexStreamsLayout CalculateStreamsLayout() const;
    void CreateDefaultFormatChannel(int channel);
    void CreateCustomFormatChannel(int channel, uint8_t format, uint8_t dimension);
    void RemoveChannel(int channel);
    void InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    // Channels the device cannot read become 32-bit floats, in the
    // calculated stream layout; then the colours follow the device's order.
    void UpdateVertexFormat();
    void SwizzleVertexColorsIfNeeded(bool convertData);
    void UnswizzleVertexColors(bool convertData);

    // ---- Accessors ----
    const VertexData& GetVertexData() const { return m_SharedMeshData->m_VertexData; }
    uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return GetVertexData().GetChannelMask(); }
    bool HasVertexData() const { return GetVertexData().GetDataPtr() != nullptr; }
    uint8_t* GetVertexDataPointer() const { return GetVertexData().GetDataPtr(); }
    uint32_t GetVertexDataSize() const { return GetVertexData().GetDataSize(); }
    uint32_t GetVertexSize() const { return uint32_t(GetVertexData().GetVertexSize()); }
    ChannelFormatDimension GetChannelType(int channel) const
    {
        const ChannelInfo& info = GetVertexData().GetChannel(channel);
        return {info.format, info.dimension};
    }
    bool HasChannel(int channel) const { return channel >= 0 && GetVertexData().HasChannel(channel); }
    uint32_t GetStride(int channel) const { return GetVertexData().GetChannelStride(channel); }
    uint8_t* GetChannelPointer(int channel) const;
    uint8_t* GetChannelPointer(int channel, uint32_t vertex) const;

    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_SharedMeshData->m_IndexBuffer; }
    const dynamic_array<SubMesh>& GetSubMeshes() const { return m_SharedMeshData->m_SubMeshes; }
    const dynamic_array<Matrix4x4f>& GetBindpose() const { return m_SharedMeshData->m_BindPose; }
    const dynamic_array<BoneInfluence>& GetSkin() const { return m_SharedMeshData->m_Skin; }
    uint32_t GetSubMeshCount() const { return uint32_t(GetSubMeshes().size()); }
    const SubMesh& GetSubMeshFast(uint32_t index) const { return GetSubMeshes()[index]; }
    // An index past the last sub-mesh means the last one.
    uint32_t GetSubMeshIndex(uint32_t index) const;
    const SubMesh& GetSubMesh(uint32_t index) const;
    uint32_t GetSubMeshBufferByteSize(uint32_t index) const { return GetSubMesh(index).indexCount * 2; }
    // Null when the index buffer is empty or the sub-mesh starts outside it.
    const uint16_t* GetSubMeshBuffer16(uint32_t index) const;
    uint32_t GetTotalIndexCount() const { return uint32_t(GetIndexBuffer().size() / 2); }
    const AABB& GetBounds() const { return m_LocalAABB; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    const AABB& GetBounds(uint32_t subMesh) const { return GetSubMesh(subMesh).localAABB; }
    void SetLocalAABB(const AABB& box) { m_LocalAABB = box; }

    uint32_t GetBindposeCount() const { return uint32_t(GetBindpose().size()); }
    const Matrix4x4f* GetBindposes() const { return GetBindpose().empty() ? nullptr : GetBindpose().data(); }
    const BoneInfluence* GetBoneWeights() const { return GetSkin().empty() ? nullptr : GetSkin().data(); }
    uint32_t GetRootBonePathHash() const { return m_RootBoneNameHash; }
    void SetRootBonePathHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    dynamic_array<uint32_t>& GetBonePathHashes() { return m_BoneNameHashes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetWritableBlendShapeData() { return m_Shapes; }
    uint32_t GetBlendShapeChannelCount() const { return uint32_t(m_Shapes.channels.size()); }
    uint32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    bool GetIsReadable() const { return m_IsReadable; }
    bool CanAccessFromScript() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    uint32_t GetMeshFlags() const { return m_MeshFlags; }
    void MarkDynamic() { m_MeshFlags |= kDynamicBuffers; }
    void SetHideFromRuntimeStats(bool hide) { SetFlag(kHideFromRuntimeStats, hide); }
    bool GetVertexColorsSwizzled() const { return (m_MeshFlags & kVertexColorsSwizzled) != 0; }
    void SetVertexColorsSwizzled(bool swizzled) { SetFlag(kVertexColorsSwizzled, swizzled); }
    bool IsSharedPhysicsMeshDirty() const { return m_CollisionMesh.IsDirty(); }
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }
    void* GetSharedPxMesh() { return m_CollisionMesh.GetSharedNxMesh(*this); }
    void* GetSharedPxConvexMesh() { return m_CollisionMesh.GetSharedNxConvexMesh(*this); }
    void RebuildCollisionTriangles() { m_CollisionMesh.VertexDataHasChanged(); }
    // On the loading thread, before the mesh reaches the main thread.
    void AwakeFromLoadThreaded() override;
    uint32_t GetInternalMeshID() const { return m_InternalMeshID; }
    // Null for a shared mesh (owner 0) and for an owner that is gone.
    Object* GetOwner() const;
    void SetOwner(int ownerInstanceID) { m_Owner.SetInstanceID(ownerInstanceID); }
    // Runs the upload when either dirty bit is set.
    void CreateMeshIfNeeded();
    // Uploads what the dirty bits say into a private rendering record.
    void CreateMesh();
    // Dynamic meshes only: a lost buffer marks its half dirty.
    void CheckIfBuffersLost();
    // The mesh's index buffer and streams (appended to buffers when
    // append), a second mesh's streams, default streams the device needs
    // and the declaration for the wanted channels. False, with a cleared
    // record, for a mesh without vertices or never uploaded.
    bool GetMeshBuffers(MeshBuffers& buffers, uint32_t wantedChannels, Mesh* additionalStreams = nullptr,
                        bool append = false);
    // 4, 2 or 1 bones a vertex; made on first request, null without skin,
    // upload or index buffer.
    GfxBuffer* QueryGpuSkinSourceBuffer(int bonesPerVertex);
    bool IsSuitableSizeForDynamicBatching() const;
    void UnloadFromGfxDevice();
    void ReloadToGfxDevice();
    GfxBuffer* GetGpuSkinSourceBuffer(int kind) const { return m_GpuSkinSourceBuffers[kind]; }
    void InvalidateGpuSkinSourceBuffers();

    // ---- Queries ----
    int GetPrimitiveCount() const;
    int CalculateTriangleCount() const;
    uint32_t GetTopologyMask() const;
    bool HasTopology(int topology) const;
    void ExtractVertexArray(Vector3f* out) const;
    void ExtractNormalArray(Vector3f* out) const;
    void ExtractTangentArray(Vector4f* out) const;
    void ExtractUvArray(int uvIndex, float* out, int dimension) const;
    void ExtractColorArray(ColorRGBA32* out) const;
    void ExtractColorArray(ColorRGBAf* out) const;
    // One whole stream; false (logged) for a wrong stream, element size or count.
    bool GetVertexData(void* out, size_t elementSize, size_t count, int stream) const;

    StrideIterator<Vector3f> GetVertexBegin() const;
    StrideIterator<Vector3f> GetVertexEnd() const;
    StrideIterator<Vector3f> GetNormalBegin() const;
    StrideIterator<Vector3f> GetNormalEnd() const;
    StrideIterator<Vector4f> GetTangentBegin() const;
    StrideIterator<Vector4f> GetTangentEnd() const;
    StrideIterator<ColorRGBA32> GetColorBegin() const;
    StrideIterator<ColorRGBA32> GetColorEnd() const;
    StrideIterator<Vector2f> GetUvBegin(int uvIndex) const;
    StrideIterator<Vector2f> GetUvEnd(int uvIndex) const;
    StrideIterator<float> GetFloatUvBegin(int uvIndex) const;
    StrideIterator<float> GetFloatUvEnd(int uvIndex) const;

    int GetPreferredTexCoordChannel(int channel) const;
    int GetTexCoordChannelForAlbedo() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord0); }
    int GetTexCoordChannelForBakedGI() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord1); }
    int GetTexCoordChannelForRealtimeGI() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord2); }

    // Without indices (null): the mesh's whole index buffer.
    bool ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, size_t count) const;
    bool VerifyBoneIndices(uint32_t boneCount);
    void ByteSwapIndices();

    void RecalculateSubmeshBoundsInternal(uint32_t subMesh);
    void RecalculateSubmeshBounds(uint32_t subMesh);
    void SetBounds(const AABB& box);
    void SetBounds(uint32_t subMesh, const AABB& box);

    // 4, 2 or 1 bones per vertex; null for another kind or without weights.
    const void* GetSkinInfluence(int bonesPerVertex);
    // One box per bind pose in its bone's space; empty when a bone index is
    // out of range (logged).
    const dynamic_array<MinMaxAABB>& GetCachedBonesBounds();
    void ClearSkinCache();

    // ---- Editing ----
    void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                        const VertexChannelsLayout& channelLayout, const VertexStreamsLayout& streamLayout);
    void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                        const VertexChannelsLayout& channelLayout);
    void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels);
    bool SetVertexData(const void* data, size_t elementSize, size_t count, size_t destOffset, int stream);

    void SetVertices(const Vector3f* data, size_t count);
    void SetNormals(const Vector3f* data, size_t count);
    void SetTangents(const Vector4f* data, size_t count);
    void SetUv(int uv, const float* data, int dimension, size_t count);
    void SetUv(int uv, const Vector2f* data, size_t count);
    void SetColors(const ColorRGBA32* data, size_t count);
    void SetColors(const ColorRGBAf* data, size_t count);
    void SetBindposes(const Matrix4x4f* data, size_t count);
    bool SetBoneWeights(const BoneInfluence* data, size_t count);

    bool SetIndices(const uint32_t* data, size_t count, uint32_t subMesh, int topology);
    bool SetIndices(const uint16_t* data, size_t count, uint32_t subMesh, int topology);
    bool SetIndicesComplex(const void* data, size_t count, uint32_t subMesh, int topology, uint32_t options);
    void UpdateSubMeshVertexRange(uint32_t subMesh);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);

    static AppendTrianglesReturnCode AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh,
                                                     const dynamic_array<SubMesh>& subMeshes,
                                                     const SharedMeshData& sharedData);
    AppendTrianglesReturnCode AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    void GetTriangles(dynamic_array<uint32_t>& out) const;
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    bool ExtractTriangle(uint32_t triangle, uint32_t* out3) const;

    void RecalculateBounds();
    void RecalculateNormals();
    void Clear(bool keepVertexLayout);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    // The source's index buffer and sub-meshes, as they stand.
    void CopyIndicesAndSubMeshesFrom(const Mesh& source);

    // ---- Blend shapes ----
    void SwapBlendShapeData(const BlendShapeData& data);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    // Version 8; the fields and their meaning are in MeshSerialization.cpp.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // After reading from a file: false (with the reason) when indices,
    // sub-mesh ranges, the skin or the blend shapes do not fit the mesh.
    bool CheckConsistency(QueltStr& reason) const;

private:
    friend class MeshVertexStoreOfMesh;
    template <class TransferFunction> void TransferVertexArraysVersion5(TransferFunction& transfer);
    // knownLargestIndex: the largest index, found as the indices were read,
    // or -1 to look for it here.
    bool CheckConsistency(QueltStr& reason, int32_t knownLargestIndex) const;
    // Drops vertices, indices, sub-meshes, skin and blend shapes.
    void DropInconsistentData();
    void SetFlag(uint32_t flag, bool set) { m_MeshFlags = set ? (m_MeshFlags | flag) : (m_MeshFlags & ~flag); }
    SharedMeshData& GetWritableData() { return *m_SharedMeshData; }
    VertexData& GetWritableVertexData() { return m_SharedMeshData->m_VertexData; }
    void NotifyBoundsChanged();
    void RecalculateBoundsInternal();
    void SetIndexData(uint32_t subMesh, size_t count, const void* data, int topology, uint32_t options);
    // Writes every vertex of one channel from a caller array of floats or
    // colour bytes, converting into the channel's stored format.
    void WriteChannel(int channel, const void* data, ChannelFormatDimension format);
    void SetChannelFromArray(int channel, const void* data, size_t count, ChannelFormatDimension format,
                             const char* name);
    void SwapColorBytes();
    // Creates the channel in its default format unless it is stored so.
    void EnsureDefaultFormatChannel(int channel);

    SharedMeshData* m_SharedMeshData;
    SharedMeshRenderingData* m_SharedRenderingData;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint32_t m_MeshFlags = kVertexDataDirty | kIndexDataDirty;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesBounds;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    // 4-bone, 2-bone and 1-bone influences; made by the drawing code.
    GfxBuffer* m_GpuSkinSourceBuffers[3] = {nullptr, nullptr, nullptr};
    CollisionMeshData m_CollisionMesh;
    uint32_t m_MeshUsageFlags = 0;
    uint32_t m_InternalMeshID = 0;
    MeshUserList m_ObjectUsers;
    MeshIntermediateUserList m_IntermediateUsers;
    PPtr<Object> m_Owner;
};
