/*
 * Packs a mesh's vertex channels, 16-bit indices and skin into bit vectors and rebuilds a mesh
 * from them. Both directions depend on the same conventions: texture coordinate channels stored
 * one after another, normals and tangents as x and y plus sign items, and skin weights as whole
 * 31sts with one bone index per used slot. Decompress works in two phases, first checking the
 * record without writing to the mesh, then resizing the mesh and filling it channel by channel.
 * The skin walk runs in both phases, once with a visitor that does nothing and once with one that
 * stores.
 */
#include "Runtime/Serialization/CompressedMesh.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cmath>

namespace
{
constexpr int kMaxTexCoordChannels = 4;

// The dimension is 0 for a channel that is absent. totalItems is the number of floats that all
// present channels need together in the packed vector.
struct UvChannels
{
    int dimension[kMaxTexCoordChannels];
    uint64_t totalItems;
};

// Each channel owns 4 bits of uvInfo. For 0x65, channel 0 has field 5, so its dimension is (5 & 3)
// + 1 = 2, and channel 1 has field 6, so its dimension is 3; with 10 vertices totalItems is 20 +
// 30 = 50. Decompress calls this before it has turned down an oversized vertex count, so the
// products are taken in 64 bits.
UvChannels GetUvChannels(uint32_t uvInfo, const PackedFloatVector& uv, uint64_t vertexCount)
{
    UvChannels channels = {{0, 0, 0, 0}, 0};
    if (uvInfo != 0)
    {
        for (int c = 0; c < kMaxTexCoordChannels; ++c)
        {
            const uint32_t field = (uvInfo >> (4 * c)) & 0xF;
            if ((field & 4) != 0)
                channels.dimension[c] = int(field & 3) + 1;
        }
    }
    else if (!uv.IsEmpty())
    {
        // The older convention: channel 0, and channel 1 when there is room.
        channels.dimension[0] = 2;
        // Only exactly 4 floats per vertex give a second channel. Any other count gives channel 0
        // alone, and the caller still has to check that 2 floats per vertex are really there.
        if (uint64_t(uv.Count()) == 4 * vertexCount)
            channels.dimension[1] = 2;
    }
    for (int c = 0; c < kMaxTexCoordChannels; ++c)
        channels.totalItems += vertexCount * uint64_t(channels.dimension[c]);
    return channels;
}

// The weight walk over unpacked items: false when a weight lies past the
// last vertex or a weight asks for a bone index past the last one.
template <class Visit>
bool WalkSkin(const dynamic_array<uint32_t>& weights, const dynamic_array<uint32_t>& boneIndices, uint32_t vertexCount,
              Visit visit)
{
    // The bone cursor runs on its own because a vertex with four influences uses three weight
    // items but four bone indices, so the two streams drift apart.
    size_t bone = 0;
    uint32_t vertex = 0;
    int slot = 0;
    uint32_t total = 0;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        // Tested before each item, so the visitor only gets a vertex below vertexCount and the
        // read of boneIndices stays inside the array. A stream that ends early is accepted, and
        // the vertices after it are not visited.
        if (vertex >= vertexCount || bone >= boneIndices.size())
            return false;
        const uint32_t item = weights[i];
        visit(vertex, slot, float(item) / 31.0f, int32_t(boneIndices[bone++]));
        total += item;
        ++slot;
        // A total of 31 is the full weight and ends the vertex, so items 15 and 16 finish it after
        // two slots. This is tested before the three-slot case: 10, 10, 11 must end here without
        // taking a fourth bone index.
        if (total >= 31)
        {
            // The unused slots are visited too, with weight 0 and bone 0, so a finished vertex has
            // all four slots written.
            for (int s = slot; s < 4; ++s)
                visit(vertex, s, 0.0f, 0);
            ++vertex;
            slot = 0;
            total = 0;
        }
        else if (slot == 3)
        {
            // The fourth weight is not stored: it is what is left of 31, and only its bone index
            // is read. Items 7, 7, 7 add up to 21, so slot 3 gets 10/31. This read needs its own
            // bounds test, because the one at the top of the loop covered just the index of the
            // third slot.
            if (bone >= boneIndices.size())
                return false;
            visit(vertex, 3, float(31 - total) / 31.0f, int32_t(boneIndices[bone++]));
            ++vertex;
            slot = 0;
            total = 0;
        }
    }
    return true;
}

// An empty vector counts as usable because an absent channel is legal. The overload below applies
// the same rule to integer vectors.
bool IsUsable(const PackedFloatVector& v)
{
    return v.IsEmpty() || v.IsConsistent();
}
bool IsUsable(const PackedIntVector& v)
{
    return v.IsEmpty() || v.IsConsistent();
}

// The normal or tangent direction from its packed x and y.
void RebuildDirection(float x, float y, bool positiveZ, float* out)
{
    float z;
    // For a unit vector z squared is 1 - x² - y². Rounding in the packed x and y can push this
    // below 0, where a square root would give NaN, so that case is flattened to z = 0 and x, y are
    // scaled back to length 1. The length is above 1 there, so the division cannot be by zero.
    const float zz = 1.0f - x * x - y * y;
    if (zz >= 0.0f)
        z = std::sqrt(zz);
    else
    {
        z = 0.0f;
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
    }
    out[0] = x;
    out[1] = y;
    out[2] = positiveZ ? z : -z;
}

// The stride is in bytes, so the offset is added to the byte pointer before the cast to float.
float* FloatAt(const StridedVertexChannel& channel, uint32_t vertex)
{
    return reinterpret_cast<float*>(channel.data + size_t(vertex) * channel.stride);
}
} // namespace

// Failures are gathered in one flag and reported at a single exit that comes before the first
// write to the mesh. Keep new checks above that exit, or a refused record would leave the mesh
// half changed. Below it, the vertex streams must be resized before any channel pointer is
// fetched.
bool CompressedMesh::Decompress(MeshVertexStore& mesh) const
{
    // Everything is checked before the mesh is touched.
    const uint64_t vertexItems = m_Vertices.Count();
    // The count is kept in 64 bits until it has passed the limit, so the multiples of n in the
    // checks below cannot wrap.
    const uint64_t n = vertexItems / 3;
    bool corrupt = vertexItems % 3 != 0 || n > kMaxCompressedMeshVertices ||
                   (m_Vertices.m_BitSize == 0 && n > kMaxCompressedMeshVerticesAtOnePoint);
    // A normal takes two floats and one sign for z. A tangent takes two floats and two signs, for
    // z and for w. The exact counts matter because the unpack calls below write into temporary
    // arrays sized from the vertex count.
    if (!m_Normals.IsEmpty() && (m_Normals.Count() != 2 * n || m_NormalSigns.Count() != n))
        corrupt = true;
    if (!m_Tangents.IsEmpty() && (m_Tangents.Count() != 2 * n || m_TangentSigns.Count() != 2 * n))
        corrupt = true;
    if (!m_FloatColors.IsEmpty() && m_FloatColors.Count() != 4 * n)
        corrupt = true;
    // Beyond the counts: every vector must hold its items, the texture
    // coordinates every present channel, the skin walk must stay inside the
    // vertices and the bone indices (each vertex takes at most 3 weights
    // and 4 bone indices).
    if (!IsUsable(m_Vertices) || !IsUsable(m_UV) || !IsUsable(m_Normals) || !IsUsable(m_Tangents) ||
        !IsUsable(m_FloatColors) || !IsUsable(m_Triangles) || m_Triangles.Count() > kMaxCompressedMeshIndices)
        corrupt = true;
    // Signs are unpacked only together with their directions, so a sign vector without its
    // directions is ignored and not held against the record.
    if (!m_Normals.IsEmpty() && !IsUsable(m_NormalSigns))
        corrupt = true;
    if (!m_Tangents.IsEmpty() && !IsUsable(m_TangentSigns))
        corrupt = true;
    const UvChannels uv = GetUvChannels(m_UVInfo, m_UV, n);
    if (uv.totalItems > 0 && !m_UV.CanUnpack(0, uv.totalItems))
        corrupt = true;

    dynamic_array<uint32_t> weights(kMemTempAlloc);
    dynamic_array<uint32_t> boneIndices(kMemTempAlloc);
    // Skipped once the record is known to be corrupt, since the array sizes below are bounded only
    // by a vertex count that has passed its checks.
    if (!corrupt && !m_Weights.IsEmpty())
    {
        // The counts are tested before anything is allocated. At the limit of 2^21 vertices this
        // allows at most 6,291,456 weights and 8,388,608 bone indices.
        if (m_Weights.Count() > 3 * n || m_BoneIndices.Count() > 4 * n || !IsUsable(m_Weights) ||
            !IsUsable(m_BoneIndices))
            corrupt = true;
        else
        {
            weights.resize_uninitialized(m_Weights.Count());
            boneIndices.resize_uninitialized(m_BoneIndices.Count());
            m_Weights.UnpackInts(weights.data());
            m_BoneIndices.UnpackInts(boneIndices.data());
            // A dry run with an empty visitor. It proves that the later walk over the same two
            // arrays stays in bounds, which is why that walk can ignore the result.
            corrupt = !WalkSkin(weights, boneIndices, uint32_t(n), [](uint32_t, int, float, int32_t) {});
        }
    }
    if (corrupt)
    {
        ErrorString("Corrupt compressed mesh");
        return false;
    }
    const uint32_t vertexCount = uint32_t(n);

    // Indices.
    dynamic_array<uint8_t>& indexBuffer = mesh.GetIndexBuffer();
    // Two bytes per index. A record without triangles empties the buffer, so old indices do not
    // survive.
    indexBuffer.resize_uninitialized(size_t(m_Triangles.Count()) * 2);
    m_Triangles.UnpackInts(reinterpret_cast<uint16_t*>(indexBuffer.data()));

    // Channels and layout.
    uint32_t channels = 0;
    if (!m_Vertices.IsEmpty())
        channels |= 1u << kShaderChannelVertex;
    if (!m_Normals.IsEmpty())
        channels |= 1u << kShaderChannelNormal;
    if (!m_Tangents.IsEmpty())
        channels |= 1u << kShaderChannelTangent;
    if (!m_FloatColors.IsEmpty())
        channels |= 1u << kShaderChannelColor;
    VertexChannelsLayout layout = VertexChannelsLayout::Default();
    for (int c = 0; c < kMaxTexCoordChannels; ++c)
        if (uv.dimension[c] > 0)
        {
            channels |= 1u << (kShaderChannelTexCoord0 + c);
            layout.channels[kShaderChannelTexCoord0 + c].dimension = uint8_t(uv.dimension[c]);
        }
    // The colour format follows from the range of the packed values, without unpacking them. A
    // start of -0.5, or a start of 0 with a range of 1.5, does not fit 8-bit channels and selects
    // four floats.
    const bool floatColors = !m_FloatColors.IsEmpty() &&
                             (m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f);
    if (floatColors)
        layout.channels[kShaderChannelColor] = {kChannelFormatFloat, 4};

    mesh.ResizeVertices(vertexCount, channels, channels, layout);
    // Colours are written below in plain r, g, b, a order, so swizzling is undone first and
    // applied again only once the 8-bit colours are in place. Float colours stay unswizzled.
    mesh.UnswizzleVertexColors(false);

    if (!m_Vertices.IsEmpty())
    {
        const StridedVertexChannel positions = mesh.GetChannel(kShaderChannelVertex);
        m_Vertices.UnpackFloats(reinterpret_cast<float*>(positions.data), 3, int(positions.stride));
    }

    // Channels follow one another as whole blocks and are not interleaved per vertex. With 40
    // vertices and dimensions 2, 3, 1, 4 the blocks start at items 0, 80, 200 and 240. The vertex
    // limit keeps these offsets well inside an int.
    uint64_t uvStart = 0;
    for (int c = 0; c < kMaxTexCoordChannels; ++c)
    {
        if (uv.dimension[c] == 0)
            continue;
        const StridedVertexChannel texCoords = mesh.GetChannel(kShaderChannelTexCoord0 + c);
        m_UV.UnpackFloats(reinterpret_cast<float*>(texCoords.data), uv.dimension[c], int(texCoords.stride),
                          int(uvStart), int(vertexCount));
        uvStart += uint64_t(vertexCount) * uint64_t(uv.dimension[c]);
    }

    if (!m_Normals.IsEmpty())
    {
        dynamic_array<float> xy(kMemTempAlloc);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        xy.resize_uninitialized(size_t(2) * vertexCount);
        signs.resize_uninitialized(vertexCount);
        // The pairs are unpacked tightly, 8 bytes apart, and then expanded to three floats in the
        // vertex stream.
        m_Normals.UnpackFloats(xy.data(), 2, 8);
        m_NormalSigns.UnpackInts(signs.data());
        const StridedVertexChannel normals = mesh.GetChannel(kShaderChannelNormal);
        for (uint32_t v = 0; v < vertexCount; ++v)
            RebuildDirection(xy[2 * v], xy[2 * v + 1], signs[v] != 0, FloatAt(normals, v));
    }

    if (!m_Tangents.IsEmpty())
    {
        dynamic_array<float> xy(kMemTempAlloc);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        xy.resize_uninitialized(size_t(2) * vertexCount);
        signs.resize_uninitialized(size_t(2) * vertexCount);
        m_Tangents.UnpackFloats(xy.data(), 2, 8);
        m_TangentSigns.UnpackInts(signs.data());
        const StridedVertexChannel tangents = mesh.GetChannel(kShaderChannelTangent);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            float* tangent = FloatAt(tangents, v);
            // The signs come in pairs per vertex: the even entry is for z, the odd one for w.
            // RebuildDirection writes only the first three floats, so w is set separately.
            RebuildDirection(xy[2 * v], xy[2 * v + 1], signs[2 * v] != 0, tangent);
            tangent[3] = signs[2 * v + 1] != 0 ? 1.0f : -1.0f;
        }
    }

    if (!m_FloatColors.IsEmpty())
    {
        const StridedVertexChannel colors = mesh.GetChannel(kShaderChannelColor);
        if (floatColors)
            m_FloatColors.UnpackFloats(reinterpret_cast<float*>(colors.data), 4, int(colors.stride));
        else
        {
            // The packed values are floats, so 8-bit colours pass through a temporary array and
            // are converted one by one.
            dynamic_array<ColorRGBAf> values(kMemTempAlloc);
            values.resize_uninitialized(vertexCount);
            m_FloatColors.UnpackFloats(values.data()->GetPtr(), 4, int(sizeof(ColorRGBAf)));
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                ColorRGBA32 c;
                c.SetFromColorRGBAf(values[v]);
                uint8_t* out = colors.data + size_t(v) * colors.stride;
                out[0] = c.r;
                out[1] = c.g;
                out[2] = c.b;
                out[3] = c.a;
            }
            mesh.SwizzleVertexColorsIfNeeded(true);
        }
    }

    if (!m_Weights.IsEmpty())
    {
        dynamic_array<BoneWeights4>& skin = mesh.GetSkin();
        // Clearing first makes the resize zero every entry, including those of vertices that a
        // short weight stream does not reach.
        skin.clear();
        skin.resize_initialized(vertexCount, BoneWeights4{});
        WalkSkin(weights, boneIndices, vertexCount,
                 [&skin](uint32_t vertex, int slot, float weight, int32_t bone)
                 {
                     skin[vertex].weight[slot] = weight;
                     skin[vertex].boneIndex[slot] = bone;
                 });
    }
    return true;
}

// Starts from an empty record, so nothing is left of an earlier mesh. The level sets the bit sizes
// of the float channels, which lose precision; the indices are kept exactly.
void CompressedMesh::Compress(MeshVertexStore& mesh, int compressionLevel)
{
    *this = CompressedMesh();
    const MeshCompressionSettings bits = GetMeshCompressionSettings(compressionLevel);
    const uint32_t n = mesh.GetVertexCount();
    const uint32_t available = mesh.GetAvailableChannels();
    // A mesh without vertices reports no channels, so none of the channel pointers below is read
    // for it.
    auto has = [available, n](int channel) { return n > 0 && (available & (1u << channel)) != 0; };

    if (has(kShaderChannelVertex))
    {
        const StridedVertexChannel positions = mesh.GetChannel(kShaderChannelVertex);
        m_Vertices.PackFloats(reinterpret_cast<const float*>(positions.data), 3, int(positions.stride), int(n),
                              bits.vertexBits, false);
    }
    const dynamic_array<uint8_t>& indexBuffer = mesh.GetIndexBuffer();
    m_Triangles.PackInts(reinterpret_cast<const uint16_t*>(indexBuffer.data()), int(indexBuffer.size() / 2));

    dynamic_array<float> uvValues(kMemTempAlloc);
    for (int c = 0; c < kMaxTexCoordChannels; ++c)
    {
        const int channel = kShaderChannelTexCoord0 + c;
        if (!has(channel))
            continue;
        const int d = mesh.GetChannel(channel).dimension;
        if (d <= 0)
            continue;
        // Bit 2 marks the channel as present and the low two bits hold d - 1, so d must not exceed
        // 4. Dimension 3 in channel 1 gives (2 | 4) << 4 = 0x60.
        m_UVInfo |= uint32_t((d - 1) | 4) << (4 * c);
        const size_t at = uvValues.size();
        uvValues.resize_uninitialized(at + size_t(n) * size_t(d));
        mesh.ExtractUvArray(c, uvValues.data() + at, d);
    }
    // All channels go into one vector and share its start and range. Unlike the other float
    // channels, this one passes true last, which lets the bit size grow with the range.
    if (!uvValues.empty())
        m_UV.PackFloats(uvValues.data(), int(uvValues.size()), 0, 1, bits.uvBits, true);

    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (has(kShaderChannelNormal))
    {
        const StridedVertexChannel normals = mesh.GetChannel(kShaderChannelNormal);
        // Two floats per vertex at the full stride: x and y are packed and z is stepped over. Only
        // the sign of z is kept, and a z of exactly 0 counts as not positive.
        m_Normals.PackFloats(reinterpret_cast<const float*>(normals.data), 2, int(normals.stride), int(n),
                             bits.normalBits, false);
        signs.resize_uninitialized(n);
        for (uint32_t v = 0; v < n; ++v)
            signs[v] = FloatAt(normals, v)[2] > 0.0f ? 1u : 0u;
        m_NormalSigns.PackInts(signs.data(), int(n));
    }
    if (has(kShaderChannelTangent))
    {
        const StridedVertexChannel tangents = mesh.GetChannel(kShaderChannelTangent);
        m_Tangents.PackFloats(reinterpret_cast<const float*>(tangents.data), 2, int(tangents.stride), int(n),
                              bits.normalBits, false);
        signs.resize_uninitialized(size_t(2) * n);
        for (uint32_t v = 0; v < n; ++v)
        {
            const float* tangent = FloatAt(tangents, v);
            signs[2 * v] = tangent[2] > 0.0f ? 1u : 0u;
            signs[2 * v + 1] = tangent[3] > 0.0f ? 1u : 0u;
        }
        m_TangentSigns.PackInts(signs.data(), int(2 * n));
    }
    if (has(kShaderChannelColor))
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_uninitialized(n);
        mesh.ExtractColorArray(colors.data());
        m_FloatColors.PackFloats(colors.data()->GetPtr(), 4, int(sizeof(ColorRGBAf)), int(n), bits.colorBits, false);
    }

    const dynamic_array<BoneWeights4>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        for (const BoneWeights4& vertex : skin)
        {
            // The last slot with a weight decides how the vertex is closed. Zero slots before it
            // are still stored, because the walk assigns slots by position. A vertex with no
            // weight at all keeps last = 0 and ends up with the full 31 on its first bone.
            int last = 0;
            for (int s = 1; s < 4; ++s)
                if (vertex.weight[s] != 0.0f)
                    last = s;
            uint32_t total = 0;
            int stored = 0;
            for (int s = 0; s <= last && total < 31 && stored < 3; ++s)
            {
                // Weights outside [0, 1] are held there before they become integers.
                const float w = vertex.weight[s] > 0.0f ? (vertex.weight[s] < 1.0f ? vertex.weight[s] : 1.0f) : 0.0f;
                // Truncation keeps weights that add up to 1 from exceeding 31: 0.5 becomes 15 and
                // 0.25 becomes 7.
                const uint32_t q = uint32_t(w * 31.0f);
                weights.push_back(q);
                bones.push_back(uint32_t(vertex.boneIndex[s]));
                total += q;
                ++stored;
            }
            // What truncation left over must go somewhere, or the reader would take the next
            // vertex's items for this one. With four influences only the fourth bone is stored and
            // the reader derives its weight. Otherwise the last stored weight is raised so that
            // the total is 31: halves give 15 and 15, stored as 15 and 16.
            if (last == 3 && total < 31)
                bones.push_back(uint32_t(vertex.boneIndex[3]));
            else if (last <= 2 && total < 31)
                weights.back() += 31 - total;
        }
        m_Weights.PackInts(weights.data(), int(weights.size()));
        m_BoneIndices.PackInts(bones.data(), int(bones.size()));
    }
}
