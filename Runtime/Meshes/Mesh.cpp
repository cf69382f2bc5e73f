/*
 * Manages a mesh's vertex, index and skin data and its GPU side, from creation through upload to
 * clean-up. The data sits in two reference-counted records that others can acquire, so code about
 * to change them first unshares, which swaps in a private copy if anyone else holds the record.
 * Changes set dirty flags and notify the registered users; the upload then settles the vertex
 * format, builds the GPU buffers if a flag is set and may free the CPU copy. Clean-up on the main
 * thread tells users first and drops both records last, after which the mesh holds null pointers
 * in their place.
 */
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Core/Allocator/VersionedIndexAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/MemorySerialization.h"

#include <string>

QUELT_REGISTER_CORE_CLASS(Mesh, nullptr, nullptr, nullptr);

namespace
{
// Set as a whole from outside; each entry may be null and is checked before it is called.
MeshIntermediateUserCalls gIntermediateUserCalls;

VersionedIndexAllocator* gMeshIDAllocator = nullptr;

void CreateMeshIDAllocator(void*)
{
    // Reached both from the start-up registration and from GetMeshIDAllocator, so a second call
    // must keep the existing allocator and the IDs it has handed out.
    if (gMeshIDAllocator == nullptr)
        gMeshIDAllocator = QUELT_NEW(VersionedIndexAllocator, kMemDynamicArray)(kMemDynamicArray);
}

void DestroyMeshIDAllocator(void*)
{
    if (gMeshIDAllocator == nullptr)
        return;
    gMeshIDAllocator->Release();
    QUELT_DELETE(gMeshIDAllocator, kMemDynamicArray);
    // Cleared so that a later GetMeshIDAllocator makes a new allocator instead of returning the
    // deleted one.
    gMeshIDAllocator = nullptr;
}

StaticInitCleanupRegistrar gMeshIDAllocatorRegistrar(CreateMeshIDAllocator, DestroyMeshIDAllocator, 0);

// Streams for skinned or blend-shaped meshes: 0x83 is channel bits 0, 1 and 7, and 0x7C is bits 2
// to 6. The masks must not overlap, since a channel lives in one stream.
const uint32_t kSkinnedLayoutMasks[kVertexStreamCount] = {0x83, 0x7C, 0, 0};
const uint32_t kAllChannelsMask = (1u << kShaderChannelCount) - 1;
} // namespace

const uint16_t* GetSubMeshIndexData(const dynamic_array<uint8_t>& indexBuffer, const SubMesh& subMesh)
{
    // Returns null unless the whole range fits and starts on an even byte, as 16-bit indices need.
    // The sum is done in 64 bits, because doubling a count of 0x80000000 in 32 bits would wrap to
    // 0 and pass. For example, firstByte 4 with 6 indices needs 16 bytes.
    if (indexBuffer.empty() || (subMesh.firstByte & 1) != 0 ||
        uint64_t(subMesh.firstByte) + 2 * uint64_t(subMesh.indexCount) > indexBuffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indexBuffer.data() + subMesh.firstByte);
}

void SetMeshIntermediateUserCalls(const MeshIntermediateUserCalls& calls)
{
    gIntermediateUserCalls = calls;
}

MeshIntermediateUserCalls GetMeshIntermediateUserCalls()
{
    return gIntermediateUserCalls;
}

// Outside the unnamed namespace, so other source files can declare and read it. Null means no
// override is set.
MeshUploadFunction gMeshUploadOverride = nullptr;

void SetMeshUploadFunction(MeshUploadFunction upload)
{
    gMeshUploadOverride = upload;
}

VersionedIndexAllocator& GetMeshIDAllocator()
{
    // Single units tested before start-up still get the one instance.
    if (gMeshIDAllocator == nullptr)
        CreateMeshIDAllocator(nullptr);
    return *gMeshIDAllocator;
}

// ---- SharedMeshData ----

SharedMeshData::SharedMeshData(MemLabelIdentifier label)
    : m_IndexBuffer(kMemVertexData), m_SubMeshes(kMemGeometry), m_BindPose(label), m_Skin(label), m_CachedSkin2(label),
      m_CachedSkin1(label)
{
}

// The reference count is not copied: the new record starts with its own, since nobody holding the
// old one holds this one.
SharedMeshData::SharedMeshData(const SharedMeshData& other)
    : m_IndexBuffer(other.m_IndexBuffer), m_SubMeshes(other.m_SubMeshes), m_BindPose(other.m_BindPose),
      m_Skin(other.m_Skin), m_CachedSkin2(other.m_CachedSkin2), m_CachedSkin1(other.m_CachedSkin1)
{
    // The vertex data is filled here, not in the initialiser list, by copying the channels the
    // source has into storage of its own.
    m_VertexData.CopyFrom(other.m_VertexData, other.m_VertexData.GetChannelMask());
}

SharedMeshData::~SharedMeshData()
{
    m_VertexData.Deallocate();
}

void SharedMeshData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' writes visible to the thread that
    // deletes. The caller must not touch the record afterwards.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QUELT_DELETE(this, kMemVertexData);
}

void SharedMeshData::Release(int count)
{
    // Gives back several references in one step: with 5 held, Release(3) leaves 2 and a following
    // Release(2) deletes. The count must not exceed the references really held, or the equality is
    // missed.
    if (m_RefCount.fetch_sub(count, std::memory_order_acq_rel) == count)
        QUELT_DELETE(this, kMemVertexData);
}

// ---- Mesh ----

Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_BoneNameHashes(label), m_CachedBonesBounds(label)
{
    m_SharedMeshData = QUELT_NEW(SharedMeshData, kMemVertexData)(label);
    // A new mesh starts with one empty sub-mesh, so index 0 is valid before any data is set.
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
    m_SharedRenderingData = QUELT_NEW(SharedMeshRenderingData, kMemVertexData)();
}

Mesh::~Mesh()
{
    ThreadedCleanup();
    // A mesh destroyed without its main-thread clean-up still frees its records.
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
    // MainThreadCleanup sets both pointers to null, which keeps the records from being released a
    // second time here.
    if (m_SharedRenderingData != nullptr)
        m_SharedRenderingData->Release();
}

void Mesh::ThreadedCleanup()
{
    m_CollisionMesh.Cleanup();
}

void Mesh::MainThreadCleanup()
{
    // Users are told first, while the data, buffers and ID still exist for their handlers.
    NotifyObjectUsers(kDidDeleteMesh);
    m_ObjectUsers.clear();
    for (auto it = m_IntermediateUsers.begin(); it != m_IntermediateUsers.end();)
    {
        MeshIntermediateUserNode& node = *it;
        // Step on before the callback, which may unlink the node and so invalidate an iterator
        // still standing on it.
        ++it;
        if (gIntermediateUserCalls.assetDeleted != nullptr && node.GetData() != nullptr)
            gIntermediateUserCalls.assetDeleted(*node.GetData());
    }
    m_IntermediateUsers.clear();
    m_CollisionMesh.Cleanup();
    if (m_SharedRenderingData != nullptr)
        m_SharedRenderingData->ReleaseBuffers();
    InvalidateGpuSkinSourceBuffers();
    // The GPU buffers are gone, so neither kind of data counts as uploaded any longer.
    m_MeshFlags |= kVertexDataDirty | kIndexDataDirty;
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
    // From here on the Acquire and Unshare methods must not be called, as they use the records
    // without a null check.
    m_SharedMeshData = nullptr;
    if (m_SharedRenderingData != nullptr)
        m_SharedRenderingData->Release();
    m_SharedRenderingData = nullptr;
    // Zero means no ID. Resetting it keeps a repeated clean-up from freeing an ID that may by then
    // belong to another mesh.
    if (m_InternalMeshID != 0)
    {
        GetMeshIDAllocator().FreeIndex(m_InternalMeshID);
        m_InternalMeshID = 0;
    }
    NamedObject::MainThreadCleanup();
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // Passing the negated flag leaves readability as it was loaded: a readable mesh keeps its CPU
    // data, an unreadable one gives it up after the upload.
    UploadMeshData(!m_IsReadable);
    // The ID is taken once; waking the mesh again keeps it.
    if (m_InternalMeshID == 0)
        m_InternalMeshID = GetMeshIDAllocator().AllocateIndex();
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    // Only ever switches readability off; passing false does not bring it back.
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCache();
    // Must come before the buffers are made, because it may change channel formats and move
    // channels between streams.
    UpdateVertexFormat();
    CreateMeshIfNeeded();
    // A skinned mesh keeps its CPU data even when it is marked unreadable.
    if (m_IsReadable || !GetSkin().empty())
        return;
    // Other holders of the record may still read the arrays, so the mesh detaches before freeing
    // its own.
    UnshareMeshData();
    if (!m_KeepVertices)
        GetWritableVertexData().Deallocate();
    if (!m_KeepIndices)
        GetWritableData().m_IndexBuffer.clear_dealloc();
}

Mesh* Mesh::GetInstantiatedMesh(Mesh* mesh, Object& owner)
{
    // The owner's instance is already private to it, so repeated calls return the same mesh
    // instead of copying a copy.
    if (mesh != nullptr && mesh->m_Owner.GetInstanceID() == owner.GetInstanceID())
        return mesh;
    // Only reports the error; the instance is made all the same.
    if (!Quelt::GameObject::IsWorldPlaying())
        ErrorStringObject("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
                          "Please use MeshFilter.sharedMesh instead.",
                          owner.GetInstanceID());
    // A mesh with vertex data is left untouched and copied, so "Cube" yields a new "Cube
    // Instance". One without vertex data is not copied: further down it is itself reset, renamed
    // and given to the owner.
    if (mesh != nullptr && mesh->HasVertexData())
    {
        Mesh* instance = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        CopyObjectBySerialization(*mesh, *instance);
        instance->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        // This mark is what lets the next call with the same owner return early.
        instance->m_Owner.SetInstanceID(owner.GetInstanceID());
        return instance;
    }
    if (mesh == nullptr)
        mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->SetName(owner.GetName());
    mesh->m_Owner.SetInstanceID(owner.GetInstanceID());
    mesh->AwakeFromLoad(kAwakeCreatedFromCode);
    return mesh;
}

Object* Mesh::GetOwner() const
{
    // The owner is remembered by instance ID, so it is looked up on each call rather than held by
    // pointer.
    return PPtrBase::Dereference(m_Owner.GetInstanceID());
}

// ---- Shared records ----

SharedMeshData* Mesh::AcquireSharedMeshData()
{
    // The caller owns the added reference and must give it back with Release. Until then,
    // UnshareMeshData makes a copy instead of letting the mesh change this record.
    m_SharedMeshData->AddRef();
    return m_SharedMeshData;
}

SharedMeshRenderingData* Mesh::AcquireSharedMeshRenderingData()
{
    m_SharedRenderingData->AddRef();
    return m_SharedRenderingData;
}

void Mesh::UnshareMeshData()
{
    // A count of 1 means the mesh is the sole holder and may write in place.
    if (m_SharedMeshData->GetRefCount() == 1)
        return;
    SharedMeshData* copy = QUELT_NEW(SharedMeshData, kMemVertexData)(*m_SharedMeshData);
    // Released only after copying, since the other holders may have let go meanwhile and this
    // could delete the record. Pointers taken from the old record before the call must be fetched
    // again.
    m_SharedMeshData->Release();
    m_SharedMeshData = copy;
}

void Mesh::UnshareMeshRenderingData()
{
    if (m_SharedRenderingData->GetRefCount() == 1)
        return;
    // Both records hold the buffers (each buffer counts its holders); the
    // upload replaces a buffer still held by the old record before it
    // writes, so what a node in flight draws never changes.
    SharedMeshRenderingData* copy = QUELT_NEW(SharedMeshRenderingData, kMemVertexData)();
    // Shared before the old record is released, so that the buffers never run out of holders in
    // between.
    copy->ShareBuffersOf(*m_SharedRenderingData);
    m_SharedRenderingData->Release();
    m_SharedRenderingData = copy;
}

void Mesh::CreateMeshIfNeeded()
{
    if ((m_MeshFlags & (kVertexDataDirty | kIndexDataDirty)) != 0)
        CreateMesh();
}

void Mesh::InvalidateGpuSkinSourceBuffers()
{
    // Taken by reference, so that clearing it changes the array entry. The entry is cleared even
    // when no device is left to delete the buffer.
    for (GfxBuffer*& buffer : m_GpuSkinSourceBuffers)
    {
        if (buffer != nullptr && IsGfxDeviceCreated())
            GetGfxDevice().DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// ---- Users ----

bool Mesh::HasObjectUser(const Object& object)
{
    for (MeshUserNode& node : m_ObjectUsers)
        if (node.GetData() == &object)
            return true;
    return false;
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetData(this, ClassID(Mesh));
    for (auto it = m_ObjectUsers.begin(); it != m_ObjectUsers.end();)
    {
        Object* user = it->GetData();
        // Advance first: a handler may remove its own node from the list while it runs.
        ++it;
        InvokeMessageHandler(user, message, data);
    }
}

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_MeshFlags |= kVertexDataDirty;
    if (indicesChanged)
        m_MeshFlags |= kIndexDataDirty;
    // Positions and indices shape the collision mesh and the bone bounds, so those caches go stale
    // only with them. A change to colours alone keeps both.
    if ((channelMask & (1u << kShaderChannelVertex)) != 0 || indicesChanged)
    {
        m_CollisionMesh.VertexDataHasChanged();
        m_CachedBonesBounds.clear_dealloc();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::NotifyBoundsChanged()
{
    NotifyObjectUsers(kDidModifyBounds);
    // Without a registered callback the intermediate users need no visit; object users have been
    // told by then.
    if (gIntermediateUserCalls.assetBoundsChanged == nullptr)
        return;
    for (auto it = m_IntermediateUsers.begin(); it != m_IntermediateUsers.end();)
    {
        MeshIntermediateUserNode& node = *it;
        ++it;
        if (node.GetData() != nullptr)
            gIntermediateUserCalls.assetBoundsChanged(*node.GetData());
    }
}

// ---- Channel layout ----

VertexStreamsLayout Mesh::CalculateStreamsLayout() const
{
    VertexStreamsLayout layout;
    // Skin or blend shapes force the fixed split, whatever streams the data uses now.
    if (!GetSkin().empty() || !m_Shapes.channels.empty())
    {
        for (int s = 0; s < kVertexStreamCount; ++s)
            layout.channelMasks[s] = kSkinnedLayoutMasks[s];
        return layout;
    }
    const VertexData& vertexData = GetVertexData();
    uint32_t others = 0;
    for (int s = 1; s < kVertexStreamCount; ++s)
    {
        layout.channelMasks[s] = vertexData.GetStream(s).channelMask;
        others |= layout.channelMasks[s];
    }
    // Stream 0 takes each channel the other streams do not claim, including ones the mesh lacks,
    // so a channel added later has a place. With eight channels and only 0x08 in stream 1, stream
    // 0 gets 0xF7.
    layout.channelMasks[0] = kAllChannelsMask & ~others;
    return layout;
}

void Mesh::CreateDefaultFormatChannel(int channel)
{
    GetWritableVertexData().Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(),
                                   kDefaultVertexChannelsLayout);
}

void Mesh::CreateCustomFormatChannel(int channel, uint8_t format, uint8_t dimension)
{
    // Starts from the present formats so that the other channels keep theirs; only the new one is
    // replaced.
    VertexChannelsLayout formats = GetVertexData().GetChannelsLayout();
    formats.channels[channel] = {format, dimension};
    GetWritableVertexData().Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(), formats);
}

void Mesh::RemoveChannel(int channel)
{
    GetWritableVertexData().Resize(GetVertexCount(), 0, 1u << channel, CalculateStreamsLayout(),
                                   GetVertexData().GetChannelsLayout());
}

void Mesh::EnsureDefaultFormatChannel(int channel)
{
    const ChannelFormatDimension type = GetChannelType(channel);
    const ChannelFormatDimension& wanted = kDefaultVertexChannelsLayout.channels[channel];
    // A channel that already has the default type is left alone, and its contents with it.
    if (!HasChannel(channel) || type.format != wanted.format || type.dimension != wanted.dimension)
        CreateDefaultFormatChannel(channel);
}

void Mesh::InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    GetWritableVertexData().InitChannelsToDefaultValues(firstVertex, count, channelMask);
}

void Mesh::UpdateVertexFormat()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    VertexChannelsLayout formats = GetVertexData().GetChannelsLayout();
    uint32_t converted = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        ChannelFormatDimension& channel = formats.channels[c];
        // Dimension 0 marks a channel the mesh does not have.
        if (channel.dimension == 0)
            continue;
        // Half floats and bytes are widened to floats when the device cannot read them; other
        // formats pass as they are.
        const bool unreadable = (channel.format == kChannelFormatFloat16 && !caps.hasHalfFloatVertexChannels) ||
                                (channel.format == kChannelFormatByte && !caps.hasByteVertexChannels);
        if (!unreadable)
            continue;
        channel.format = kChannelFormatFloat;
        // A normal needs three components, so a fourth stored one is dropped on conversion.
        if (c == kShaderChannelNormal)
            channel.dimension = 3;
        converted |= 1u << c;
    }
    const VertexStreamsLayout streams = CalculateStreamsLayout();
    const VertexStreamsLayout current = GetVertexData().GetStreamsLayout();
    bool sameStreams = true;
    for (int s = 0; s < kVertexStreamCount; ++s)
        sameStreams &=
            (current.channelMasks[s] & GetAvailableChannels()) == (streams.channelMasks[s] & GetAvailableChannels());
    if (converted != 0 || !sameStreams)
    {
        UnshareMeshData();
        GetWritableVertexData().Resize(GetVertexCount(), converted, 0, streams, formats);
    }
    // Comes last, so that the colour bytes are swapped in their final place after any move.
    SwizzleVertexColorsIfNeeded(true);
}

void Mesh::SwapColorBytes()
{
    const VertexData& vertexData = GetVertexData();
    uint8_t* color = vertexData.GetChannelDataPtr(kShaderChannelColor);
    if (color == nullptr)
        return;
    // Colours are interleaved with the other channels of their stream, so the step is the stride
    // and not the size of a colour.
    const uint32_t stride = vertexData.GetChannelStride(kShaderChannelColor);
    // The same swap serves both directions, so it has to undo itself. It writes in place, and
    // callers unshare first.
    for (uint32_t v = 0; v < vertexData.GetVertexCount(); ++v, color += stride)
        SwizzleColorBytes(color);
}

void Mesh::SwizzleVertexColorsIfNeeded(bool convertData)
{
    // Without colours in the packed format there are no bytes to reorder, and a flag left set
    // would misdescribe the data.
    if (!HasChannel(kShaderChannelColor) || GetChannelType(kShaderChannelColor).format != kChannelFormatColor)
    {
        SetVertexColorsSwizzled(false);
        return;
    }
    const bool want = GetGraphicsCaps().reversedVertexColorByteOrder;
    // The flag records the present byte order. Returning when it already matches keeps a second
    // upload from swapping the colours back.
    if (GetVertexColorsSwizzled() == want)
        return;
    if (convertData)
    {
        UnshareMeshData();
        SwapColorBytes();
    }
    // With convertData false only the flag changes, so the caller has to see to it that the bytes
    // match.
    SetVertexColorsSwizzled(want);
}

void Mesh::UnswizzleVertexColors(bool convertData)
{
    if (!GetVertexColorsSwizzled())
        return;
    if (convertData)
    {
        UnshareMeshData();
        SwapColorBytes();
    }
    SetVertexColorsSwizzled(false);
}

// ---- Accessors ----

uint8_t* Mesh::GetChannelPointer(int channel) const
{
    return GetVertexData().GetChannelDataPtr(channel);
}

uint8_t* Mesh::GetChannelPointer(int channel, uint32_t vertex) const
{
    uint8_t* p = GetChannelPointer(channel);
    // A missing channel gives null rather than an offset from null. The product is taken in 64
    // bits so a large vertex number cannot wrap; the vertex itself is not checked against the
    // count.
    return p != nullptr ? p + uint64_t(vertex) * GetStride(channel) : nullptr;
}

uint32_t Mesh::GetSubMeshIndex(uint32_t index) const
{
    const uint32_t count = GetSubMeshCount();
    if (count == 0)
        return 0;
    // Indices past the end mean the last sub-mesh: with 3 of them, 7 becomes 2. An empty mesh also
    // yields 0, so the result is a valid index only if there are sub-meshes.
    return index < count ? index : count - 1;
}

const SubMesh& Mesh::GetSubMesh(uint32_t index) const
{
    // A mesh whose sub-meshes were all removed answers with an empty one.
    static const SubMesh kNoSubMesh;
    if (GetSubMeshes().empty())
        return kNoSubMesh;
    return GetSubMeshes()[GetSubMeshIndex(index)];
}

const uint16_t* Mesh::GetSubMeshBuffer16(uint32_t index) const
{
    const dynamic_array<uint8_t>& indices = GetIndexBuffer();
    // The index buffer is also empty once UploadMeshData has freed the CPU copy, so callers must
    // be ready for null.
    if (indices.empty())
        return nullptr;
    const SubMesh& subMesh = GetSubMesh(index);
    if (subMesh.firstByte >= indices.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indices.data() + subMesh.firstByte);
}
