// The stored form of a mesh (version 8), in this order: "m_Name",
// "m_SubMeshes", "m_Shapes", "m_BindPose", "m_BoneNameHashes",
// "m_RootBoneNameHash", "m_MeshCompression", "m_IsReadable",
// "m_KeepVertices", "m_KeepIndices", align, "m_IndexBuffer" (align),
// "m_Skin", "m_VertexData", align, "m_CompressedMesh", "m_LocalAABB",
// "m_MeshUsageFlags", "m_BakedConvexCollisionMesh" (align) and
// "m_BakedTriangleCollisionMesh" (align). A compressed mesh stores the three
// raw fields empty and its data in "m_CompressedMesh", unless the pass copies
// one object into another. Stored colours are always in RGBA order.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/StoredFlagTransfer.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/CompressedMesh.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <algorithm>
#include <type_traits>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Mesh)

namespace
{
constexpr uint32_t kFieldFlags = kHideInEditorMask;
// Topologies 0 to 5 are accepted; CheckConsistency refuses a sub-mesh with a larger value.
constexpr int kTopologyCount = 6;

// Tells the transfers that fill a mesh from stored data. A kind that is neither reader nor writer
// runs only the common part of Mesh::Transfer, without compressing, decompressing or checking.
template <class TransferFunction> constexpr bool IsReader()
{
    return std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
           std::is_same_v<TransferFunction, StreamedBinaryRead<true>> ||
           std::is_same_v<TransferFunction, SafeBinaryRead>;
}

template <class TransferFunction> constexpr bool IsWriter()
{
    return std::is_same_v<TransferFunction, StreamedBinaryWrite<false>> ||
           std::is_same_v<TransferFunction, StreamedBinaryWrite<true>>;
}

// Eight 16-bit lanes; comparison and the conditional operator work on each lane separately.
typedef uint16_t IndexLanes __attribute__((vector_size(16)));

// Four vectors of eight lanes a block with no early exit, kept in
// registers (an array of lanes went through the stack at every block): an
// unsigned lane maximum takes two dependent steps without SSE4.1, so four
// chains keep both loads a cycle busy where the bytes are in the caches.
uint16_t LargestIndex(const uint8_t* bytes, size_t count)
{
    const size_t kLanes = 4 * sizeof(IndexLanes) / sizeof(uint16_t);
    IndexLanes low = {}, high = {}, low2 = {}, high2 = {};
    size_t i = 0;
    // A block is 4 * 16 / 2 = 32 indices. With 70 indices, two blocks cover 64 and the scalar loop
    // at the end takes the other 6.
    for (; i + kLanes <= count; i += kLanes)
    {
        IndexLanes a, b, c, d;
        // Copied rather than read through a vector pointer, because the bytes need not be aligned
        // to 16.
        std::memcpy(&a, bytes + 2 * i, sizeof(a));
        std::memcpy(&b, bytes + 2 * i + sizeof(a), sizeof(b));
        std::memcpy(&c, bytes + 2 * i + 2 * sizeof(a), sizeof(c));
        std::memcpy(&d, bytes + 2 * i + 3 * sizeof(a), sizeof(d));
        low = a > low ? a : low;
        high = b > high ? b : high;
        low2 = c > low2 ? c : low2;
        high2 = d > high2 ? d : high2;
    }
    // Folds the four chains into one vector and then its eight lanes into one value. All of them
    // started at zero, so an empty buffer gives 0.
    low = low2 > low ? low2 : low;
    high = high2 > high ? high2 : high;
    low = high > low ? high : low;
    uint16_t largest = 0;
    for (size_t l = 0; l < sizeof(IndexLanes) / sizeof(uint16_t); ++l)
        largest = low[l] > largest ? low[l] : largest;
    for (; i < count; ++i)
    {
        uint16_t index;
        std::memcpy(&index, bytes + 2 * i, sizeof(index));
        largest = index > largest ? index : largest;
    }
    return largest;
}

// The largest index of the pieces of the index buffer as they are read: the
// file reader shows its direct reads on its own thread, right after writing
// them, and the loading thread does not read them again from memory. Known
// only when the pieces covered the buffer in order at even offsets.
class LargestIndexWatcher final : public ReadWatcher
{
public:
    void See(const uint8_t* bytes, uint64_t offset, uint64_t size) override
    {
        // An odd offset or size sets the low bit of the combination: offset 4 with size 3 gives 7,
        // a piece that would cut an index in half. A gap, an overlap or a piece out of order shows
        // as an offset other than m_Next. One such piece voids the result for good, since m_Broken
        // is not reset.
        if (((offset | size) & 1) != 0 || offset != m_Next)
        {
            m_Broken = true;
            return;
        }
        m_Next += size;
        const uint16_t largest = LargestIndex(bytes, size_t(size / 2));
        m_Largest = largest > m_Largest ? largest : m_Largest;
    }
    // -1 unless the pieces seen were exactly the buffer's bytes.
    int32_t GetLargest(size_t bufferSize) const { return !m_Broken && m_Next == bufferSize ? m_Largest : -1; }

private:
    // Where the next piece has to begin, which is also the number of bytes seen so far.
    uint64_t m_Next = 0;
    uint16_t m_Largest = 0;
    bool m_Broken = false;
};

// Whether the last field was in the stored data (always, for the streamed kinds).
template <class TransferFunction> bool DidRead(const TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        return transfer.DidReadLastProperty();
    else
        return true;
}
} // namespace

// What the compressed mesh code reads and writes of a mesh.
class MeshVertexStoreOfMesh : public MeshVertexStore
{
public:
    // Keeps a reference only, so the mesh has to outlive the store; Transfer makes one just around
    // a Compress or Decompress call.
    explicit MeshVertexStoreOfMesh(Mesh& mesh) : m_Mesh(mesh) {}

    uint32_t GetVertexCount() const override { return m_Mesh.GetVertexCount(); }
    // Only channels whose bytes are still here: a mesh that is no longer
    // readable gave its copy to the device.
    uint32_t GetAvailableChannels() const override
    {
        uint32_t channels = m_Mesh.GetAvailableChannels();
        // Clears the bit of each channel without bytes: a mask of binary 101 whose channel 2 has a
        // null pointer becomes 001.
        for (int c = 0; c < kShaderChannelCount; ++c)
            if ((channels & (1u << c)) != 0 && m_Mesh.GetChannelPointer(c) == nullptr)
                channels &= ~(1u << c);
        return channels;
    }
    StridedVertexChannel GetChannel(int channel) override
    {
        // The result points into the mesh's own vertex storage, so it should be asked for anew
        // after ResizeVertices.
        const ChannelInfo& info = m_Mesh.GetVertexData().GetChannel(channel);
        return {m_Mesh.GetChannelPointer(channel), m_Mesh.GetStride(channel), info.format, info.dimension};
    }
    void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                        const VertexChannelsLayout& layout) override
    {
        m_Mesh.ResizeVertices(vertexCount, wantedChannels, recreateChannels, layout);
    }
    // These are the mesh's own arrays, so decompressed data lands in the mesh directly. Transfer
    // has unshared the record before it makes a store.
    dynamic_array<uint8_t>& GetIndexBuffer() override { return m_Mesh.GetWritableData().m_IndexBuffer; }
    dynamic_array<BoneWeights4>& GetSkin() override { return m_Mesh.GetWritableData().m_Skin; }
    void ExtractUvArray(int uvIndex, float* out, int dimension) const override
    {
        m_Mesh.ExtractUvArray(uvIndex, out, dimension);
    }
    void ExtractColorArray(ColorRGBAf* out) const override { m_Mesh.ExtractColorArray(out); }
    void UnswizzleVertexColors(bool convertData) override { m_Mesh.UnswizzleVertexColors(convertData); }
    void SwizzleVertexColorsIfNeeded(bool convertData) override { m_Mesh.SwizzleVertexColorsIfNeeded(convertData); }

private:
    Mesh& m_Mesh;
};

template <class TransferFunction> void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(firstByte);
    TRANSFER(indexCount);
    // Stored as a signed integer of the same size. A stored -1 turns into 4294967295 in the
    // unsigned field and is refused by the topology check in CheckConsistency.
    transfer.Transfer(reinterpret_cast<int32_t&>(topology), "topology");
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(localAABB);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Without the flag the record is taken for triangles.
            uint32_t isTriStrip = 0;
            TRANSFER(isTriStrip);
            // Replaces whatever topology holds after the transfer above, as the old records
            // describe it by the flag alone.
            topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
    }
}

// Reads the vertices of version 5 and older, which are stored as one array for each attribute,
// into the mesh's channels. All the arrays are read before anything is copied, because the vertex
// count and the set of channels have to be known to size the storage. The number of positions sets
// the vertex count for the other attributes too.
template <class TransferFunction> void Mesh::TransferVertexArraysVersion5(TransferFunction& transfer)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<Vector2f> uv(kMemTempAlloc);
    dynamic_array<Vector2f> uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices", kFieldFlags);
    transfer.Transfer(uv, "m_UV", kFieldFlags);
    transfer.Transfer(uv1, "m_UV1", kFieldFlags);
    transfer.Transfer(tangents, "m_Tangents", kFieldFlags);
    transfer.Transfer(normals, "m_Normals", kFieldFlags);
    transfer.Transfer(colors, "m_Colors", kFieldFlags);

    uint32_t channels = 0;
    auto note = [&channels](bool present, int channel)
    {
        if (present)
            channels |= 1u << channel;
    };
    note(!vertices.empty(), kShaderChannelVertex);
    note(!normals.empty(), kShaderChannelNormal);
    note(!colors.empty(), kShaderChannelColor);
    note(!uv.empty(), kShaderChannelTexCoord0);
    note(!uv1.empty(), kShaderChannelTexCoord1);
    note(!tangents.empty(), kShaderChannelTangent);
    const uint32_t count = uint32_t(vertices.size());
    // Storage that already has this count and these channels is used again as it is.
    if (count != GetVertexCount() || channels != GetAvailableChannels())
        ResizeVertices(count, channels, 0, kDefaultVertexChannelsLayout);

    auto copy = [this, count](int channel, const auto& array)
    {
        uint8_t* out = GetChannelPointer(channel);
        if (out == nullptr)
            return;
        // The operand of decltype is not evaluated, so an empty array does no harm here.
        typedef std::decay_t<decltype(array[0])> Element;
        const uint32_t stride = GetStride(channel);
        // With 10 positions and 8 normals only 8 normals are copied; with 12 normals the last 2
        // are dropped, so nothing is written past the resized storage.
        const size_t n = std::min<size_t>(count, array.size());
        // Elements of one channel lie a stride apart: with a stride of 24, element 2 goes 48 bytes
        // past the channel's first.
        for (size_t i = 0; i < n; ++i)
            std::memcpy(out + i * stride, &array[i], sizeof(Element));
    };
    copy(kShaderChannelVertex, vertices);
    copy(kShaderChannelNormal, normals);
    copy(kShaderChannelColor, colors);
    copy(kShaderChannelTexCoord0, uv);
    copy(kShaderChannelTexCoord1, uv1);
    copy(kShaderChannelTangent, tangents);
}

// One body reads, writes and copies, so the order of the calls is the stored order.
// m_MeshCompression comes before the index buffer because its value, just read when loading,
// chooses between the raw and the compressed branch. Both branches pass the same three field names
// in the same order, which keeps the layout the same for either.
template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // Render nodes may still hold the current record. Reading into it, or swapping indices and
    // colours in place as below, would change what they draw.
    UnshareMeshData();
    // Remembered so that a write leaves the mesh as it found it: the colours go into stored order
    // here and are swapped back further down.
    const bool wasSwizzled = GetVertexColorsSwizzled();
    UnswizzleVertexColors(true);

    SharedMeshData& data = GetWritableData();
    transfer.Transfer(data.m_SubMeshes, "m_SubMeshes", kFieldFlags);
    transfer.Transfer(m_Shapes, "m_Shapes", kFieldFlags);
    transfer.Transfer(data.m_BindPose, "m_BindPose", kFieldFlags);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kFieldFlags);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kFieldFlags);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kFieldFlags);
    TransferStoredFlag(transfer, m_IsReadable, "m_IsReadable", kFieldFlags);
    TransferStoredFlag(transfer, m_KeepVertices, "m_KeepVertices", kFieldFlags);
    TransferStoredFlag(transfer, m_KeepIndices, "m_KeepIndices", kFieldFlags);
    transfer.Align();

    // A clone takes the raw branch whatever its compression setting, so its data is copied as it
    // is instead of being compressed and unpacked again.
    const bool raw = m_MeshCompression == 0 || transfer.HasFlag(kIsCloningObject);
    [[maybe_unused]] LargestIndexWatcher largestIndex;
    // A value of -1 means unknown and makes CheckConsistency search the index buffer itself.
    [[maybe_unused]] int32_t knownLargestIndex = -1;
    if (raw)
    {
        // 16-bit values in a byte array: the transfer leaves them alone. The
        // data is ours alone by now (unshared above).
        const bool swap = transfer.ConvertEndianess();
        // A write in the other byte order swaps twice: into file order before the transfer, and
        // back after it for the mesh's own use. A read needs the second swap only.
        if (IsWriter<TransferFunction>() && swap)
            ByteSwapIndices();
        // The watcher takes the bytes as they stand, so it would misjudge indices that still have
        // to be swapped: 1 would look like 256. The other transfer kinds leave the largest index
        // unknown.
        if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>>)
            transfer.SetReadWatcher(&largestIndex);
        transfer.Transfer(data.m_IndexBuffer, "m_IndexBuffer", kFieldFlags);
        if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>>)
        {
            // The watcher is a local that must see this field alone, so it is detached before the
            // next bytes are read.
            transfer.SetReadWatcher(nullptr);
            knownLargestIndex = largestIndex.GetLargest(data.m_IndexBuffer.size());
        }
        transfer.Align();
        if (swap)
            ByteSwapIndices();
        transfer.Transfer(data.m_Skin, "m_Skin", kFieldFlags);
        bool oldArrays = false;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            oldArrays = transfer.IsVersionSmallerOrEqual(5);
        // The condition is constexpr so that the old array code is instantiated for this transfer
        // kind only.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            if (oldArrays)
                TransferVertexArraysVersion5(transfer);
        }
        if (!oldArrays)
            transfer.Transfer(data.m_VertexData, "m_VertexData", kFieldFlags);
    }
    else
    {
        // The raw fields are empty in the file (dropped when read back).
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        dynamic_array<BoneInfluence> skin(kMemTempAlloc);
        VertexData vertices;
        // On a write these empty locals stand in for the mesh's real arrays. They cannot be left
        // out, because the fields have their fixed place in the stored order and those after them
        // would shift.
        transfer.Transfer(indices, "m_IndexBuffer", kFieldFlags);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kFieldFlags);
        transfer.Transfer(vertices, "m_VertexData", kFieldFlags);
        vertices.Deallocate();
    }
    transfer.Align();

    CompressedMesh compressed;
    if constexpr (IsWriter<TransferFunction>())
    {
        // Compression happens before the field is transferred and decompression after it. In the
        // raw case the field is still written, from an object that was left empty.
        if (!raw)
        {
            MeshVertexStoreOfMesh store(*this);
            compressed.Compress(store, m_MeshCompression);
        }
    }
    transfer.Transfer(compressed, "m_CompressedMesh", kFieldFlags);
    if constexpr (IsReader<TransferFunction>())
    {
        // DidRead asks about the last field, so it has to follow the transfer of m_CompressedMesh
        // directly. When the field was absent, the mesh's arrays are left as they are.
        if (!raw && DidRead(transfer))
        {
            MeshVertexStoreOfMesh store(*this);
            compressed.Decompress(store);
        }
    }

    // A read may have removed the colour channel or changed its format, so both are checked before
    // the bytes are swapped back.
    if (wasSwizzled && HasChannel(kShaderChannelColor) &&
        GetChannelType(kShaderChannelColor).format == kChannelFormatColor)
    {
        SwapColorBytes();
        SetVertexColorsSwizzled(true);
    }

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kFieldFlags);
    transfer.Transfer(reinterpret_cast<int32_t&>(m_MeshUsageFlags), "m_MeshUsageFlags", kFieldFlags);

    // The player never writes cooked physics data back.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kFieldFlags);
    transfer.Align();
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kFieldFlags);
    transfer.Align();

    if constexpr (IsReader<TransferFunction>())
    {
        m_CollisionMesh.SetFromCookedData(bakedConvex, bakedTriangles);
        // Makes the next user of the mesh, such as MeshRenderer::AddAsRenderNode, build the device
        // buffers from the data just read.
        m_MeshFlags |= kVertexDataDirty | kIndexDataDirty;
        QueltStr reason;
        // Runs once all the fields are in, since it compares them with one another. A failed check
        // does not fail the load: it is logged and the mesh goes on empty. Decompressed indices
        // are searched here, because their largest value is still -1.
        if (!CheckConsistency(reason, knownLargestIndex))
        {
            ErrorStringObject(Format("Mesh '%s' is inconsistent (%s); its vertex and index data are dropped", GetName(),
                                     reason.c_str())
                                  .c_str(),
                              GetInstanceID());
            DropInconsistentData();
        }
    }
}

bool Mesh::CheckConsistency(QueltStr& reason) const
{
    return CheckConsistency(reason, -1);
}

// Stops at the first broken relation and describes it in reason, which is left alone on success.
// The vertex count is checked first because indices, sub-meshes, skin and blend-shape entries are
// all measured against it. A knownLargestIndex of 0 or more replaces the search and has to be the
// true maximum of the present index buffer.
bool Mesh::CheckConsistency(QueltStr& reason, int32_t knownLargestIndex) const
{
    const uint32_t vertexCount = GetVertexCount();
    // A count that no channel's bytes back sizes nothing that follows from it.
    if (vertexCount != 0 && (GetAvailableChannels() == 0 || GetVertexData().GetDataSize() == 0))
    {
        reason = Format("%u vertices carry no channel", vertexCount);
        return false;
    }
    const dynamic_array<uint8_t>& indexBuffer = GetIndexBuffer();
    if ((indexBuffer.size() & 1) != 0)
    {
        reason = "the index buffer has an odd byte count";
        return false;
    }
    // The largest index first; the offending index is looked for only when
    // there is one.
    const uint8_t* indexBytes = indexBuffer.data();
    const size_t indexCount = indexBuffer.size() / 2;
    // An empty buffer gives 0. The test below looks at indexCount first, so a mesh with neither
    // vertices nor indices passes although 0 >= 0 holds.
    const uint32_t largest = knownLargestIndex >= 0 ? uint32_t(knownLargestIndex)
                             : indexCount != 0      ? LargestIndex(indexBytes, indexCount)
                                                    : 0;
    // With 24 vertices the valid indices are 0 to 23, so a largest index of 24 starts the slower
    // loop that finds the first bad position for the message.
    if (indexCount != 0 && largest >= vertexCount)
        for (size_t i = 0; i < indexCount; ++i)
        {
            uint16_t index;
            std::memcpy(&index, indexBytes + 2 * i, sizeof(index));
            if (index >= vertexCount)
            {
                reason = Format("index %zu names vertex %u of %u", i, unsigned(index), vertexCount);
                return false;
            }
        }
    const dynamic_array<SubMesh>& subMeshes = GetSubMeshes();
    for (size_t s = 0; s < subMeshes.size(); ++s)
    {
        const SubMesh& subMesh = subMeshes[s];
        if (subMesh.topology >= uint32_t(kTopologyCount))
        {
            reason = Format("sub-mesh %zu has topology %u", s, subMesh.topology);
            return false;
        }
        // A sub-mesh without indices is not held to the buffer's range, whatever its first byte
        // says.
        if (subMesh.indexCount != 0 && GetSubMeshIndexData(indexBuffer, subMesh) == nullptr)
        {
            reason = Format("sub-mesh %zu lies outside the index buffer", s);
            return false;
        }
        // Added in 64 bits: a first vertex of 4294967295 with a count of 2 would wrap to 1 in 32
        // bits and pass. A span that ends exactly at the vertex count is allowed.
        if (uint64_t(subMesh.firstVertex) + subMesh.vertexCount > vertexCount)
        {
            reason = Format("sub-mesh %zu spans vertices past the last one", s);
            return false;
        }
    }
    // A mesh may have no skin at all, but a skin has to hold one record for each vertex.
    if (!GetSkin().empty() && GetSkin().size() != vertexCount)
    {
        reason = Format("the skin has %zu records for %u vertices", GetSkin().size(), vertexCount);
        return false;
    }
    // Skinning jobs index the bone matrices with these without a check.
    const uint32_t boneCount = GetBindposeCount();
    // Without bind poses there are no matrices to index, so the loop is left out. Every bone index
    // of a record is checked, whatever its weight.
    if (boneCount != 0)
        for (size_t v = 0; v < GetSkin().size(); ++v)
            for (int32_t bone : GetSkin()[v].boneIndex)
                if (bone < 0 || uint32_t(bone) >= boneCount)
                {
                    reason = Format("skin vertex %zu names bone %d of %u", v, int(bone), boneCount);
                    return false;
                }
    const BlendShapeData& shapes = m_Shapes;
    for (const BlendShapeVertex& entry : shapes.vertices)
    {
        if (entry.index >= vertexCount)
        {
            reason = Format("a blend-shape entry names vertex %u of %u", entry.index, vertexCount);
            return false;
        }
    }
    for (size_t f = 0; f < shapes.shapes.size(); ++f)
    {
        const MeshBlendShape& frame = shapes.shapes[f];
        // A frame is a run within the shared list of entries; its end is added in 64 bits for the
        // same reason as the sub-mesh span above.
        if (uint64_t(frame.firstVertex) + frame.vertexCount > shapes.vertices.size())
        {
            reason = Format("blend-shape frame %zu lies outside the entries", f);
            return false;
        }
    }
    if (shapes.fullWeights.size() != shapes.shapes.size())
    {
        reason = "the blend shapes' full weights do not match their frames";
        return false;
    }
    for (const MeshBlendShapeChannel& channel : shapes.channels)
    {
        // Negative parts are refused on their own: with 4 frames, a start of 5 and a count of -2
        // would add up to 3 and pass the range test.
        if (channel.frameIndex < 0 || channel.frameCount < 0 ||
            int64_t(channel.frameIndex) + channel.frameCount > int64_t(shapes.shapes.size()))
        {
            reason = Format("blend-shape channel '%s' names frames outside the mesh", channel.name.c_str());
            return false;
        }
    }
    return true;
}

// Empties together everything that the consistency check measures against the vertex count, since
// an index, sub-mesh or skin record left behind would name vertices that are gone. Name, bounds,
// bind poses and usage flags stay.
void Mesh::DropInconsistentData()
{
    UnshareMeshData();
    SharedMeshData& data = GetWritableData();
    data.m_VertexData.Deallocate();
    VertexData empty;
    // Swapping with a fresh object resets the description of the vertices along with their bytes.
    data.m_VertexData.Swap(empty);
    data.m_IndexBuffer.clear_dealloc();
    data.m_SubMeshes.clear_dealloc();
    data.m_Skin.clear_dealloc();
    // The cached skins go along with m_Skin, so that no copy of the dropped records stays in use.
    data.m_CachedSkin2.clear_dealloc();
    data.m_CachedSkin1.clear_dealloc();
    m_Shapes.Clear();
    m_MeshFlags |= kVertexDataDirty | kIndexDataDirty;
}

void Mesh::AwakeFromLoadThreaded()
{
    NamedObject::AwakeFromLoadThreaded();
    // Runs after the base class's part and gets the mesh itself along with the cooked data that
    // Transfer handed over.
    m_CollisionMesh.AwakeFromLoadThreaded(*this);
}
