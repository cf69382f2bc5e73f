/*
 * Keeps a mesh's vertices in one interleaved byte stream, where m_Channels says which channels
 * exist and the layout, offsets and stride say where their bytes lie. Resizing rebuilds the stream
 * in a new block and then replaces that state together; the accessors compute addresses from it.
 * Colours stored as bytes may have red and blue exchanged, which m_ColorsSwizzled records, and the
 * swizzle methods change bytes and flag together unless told to leave the data alone.
 */
#include "Runtime/Serialization/MeshVertexStore.h"

#include <cstring>
#include <utility>

namespace
{
// Byte colours take one byte per component, other formats four: a colour of dimension 4 is 4
// bytes, a float channel of dimension 3 is 12.
uint32_t ChannelBytes(const VertexChannelsLayout::Channel& channel)
{
    return channel.format == kChannelFormatColor ? uint32_t(channel.dimension) : 4u * channel.dimension;
}
} // namespace

VertexChannelsLayout VertexChannelsLayout::Default()
{
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = {kChannelFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = {kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {kChannelFormatColor, 4};
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        layout.channels[c] = {kChannelFormatFloat, 2};
    layout.channels[kShaderChannelTangent] = {kChannelFormatFloat, 4};
    return layout;
}

SimpleMeshVertexStore::SimpleMeshVertexStore()
    : m_VertexCount(0), m_Channels(0), m_Layout(VertexChannelsLayout::Default()), m_Stride(0),
      m_Stream(kMemDynamicArray), m_IndexBuffer(kMemDynamicArray), m_Skin(kMemDynamicArray), m_ColorsSwizzled(false),
      m_DeviceWantsSwizzled(false)
{
    std::memset(m_Offsets, 0, sizeof(m_Offsets));
}

StridedVertexChannel SimpleMeshVertexStore::GetChannel(int channel)
{
    if (channel < 0 || channel >= kShaderChannelCount || (m_Channels & (1u << channel)) == 0)
        return StridedVertexChannel{nullptr, 0, 0, 0};
    // No vertices: the channel exists but has no bytes.
    uint8_t* data = m_Stream.empty() ? nullptr : m_Stream.data() + ChannelOffset(channel);
    // The pointer leads into m_Stream, so it is stale once ResizeVertices replaces the stream.
    return StridedVertexChannel{data, m_Stride, m_Layout.channels[channel].format,
                                m_Layout.channels[channel].dimension};
}

void SimpleMeshVertexStore::ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                                           const VertexChannelsLayout& layout)
{
    wantedChannels &= (1u << kShaderChannelCount) - 1;
    // Channels that are wanted but absent count as recreated, so they take their format from the
    // layout argument.
    recreateChannels |= wantedChannels & ~m_Channels;
    if (vertexCount == m_VertexCount && (recreateChannels & wantedChannels) == 0 && (m_Channels & ~wantedChannels) == 0)
        return;
    // Colours leaving the byte format are put back in plain order first.
    if ((m_Channels & recreateChannels & (1u << kShaderChannelColor)) != 0 &&
        layout.channels[kShaderChannelColor].format != kChannelFormatColor)
        UnswizzleVertexColors(true);

    // Starts from the old layout so that kept channels keep their format, which lets the copy
    // below move them byte for byte.
    VertexChannelsLayout newLayout = m_Layout;
    uint32_t newOffsets[kShaderChannelCount] = {};
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((wantedChannels & (1u << c)) == 0)
            continue;
        if ((recreateChannels & (1u << c)) != 0)
            newLayout.channels[c] = layout.channels[c];
        // Channels are packed in index order without gaps: two 12-byte channels followed by a
        // 4-byte colour get the offsets 0, 12 and 24, and the stride is 28.
        newOffsets[c] = stride;
        stride += ChannelBytes(newLayout.channels[c]);
    }
    dynamic_array<uint8_t> stream(kMemDynamicArray);
    // Zero filling gives recreated channels and added vertices their value, as the copy skips
    // both.
    stream.resize_initialized(size_t(vertexCount) * stride, 0);
    const uint32_t kept = vertexCount < m_VertexCount ? vertexCount : m_VertexCount;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const uint32_t bit = 1u << c;
        if ((wantedChannels & bit) == 0 || (recreateChannels & bit) != 0 || (m_Channels & bit) == 0)
            continue;
        const uint32_t bytes = ChannelBytes(newLayout.channels[c]);
        for (uint32_t v = 0; v < kept; ++v)
            std::memcpy(stream.data() + size_t(v) * stride + newOffsets[c],
                        m_Stream.data() + size_t(v) * m_Stride + m_Offsets[c], bytes);
    }
    // The old stream, offsets and stride are the source of the copy above, so they are replaced
    // after it.
    m_Stream = std::move(stream);
    m_Layout = newLayout;
    std::memcpy(m_Offsets, newOffsets, sizeof(m_Offsets));
    m_Stride = stride;
    m_Channels = wantedChannels;
    m_VertexCount = vertexCount;
    if (!m_Skin.empty())
        m_Skin.resize_initialized(vertexCount, BoneWeights4{});
}

void SimpleMeshVertexStore::ExtractUvArray(int uvIndex, float* out, int dimension) const
{
    const int channel = kShaderChannelTexCoord0 + uvIndex;
    const bool present = uvIndex >= 0 && uvIndex < 4 && (m_Channels & (1u << channel)) != 0;
    const int own = present ? m_Layout.channels[channel].dimension : 0;
    for (uint32_t v = 0; v < m_VertexCount; ++v)
    {
        const float* source =
            present ? reinterpret_cast<const float*>(m_Stream.data() + size_t(v) * m_Stride + m_Offsets[channel])
                    : nullptr;
        // Components the channel lacks become zero: a 2-component channel extracted with dimension
        // 4 gives u, v, 0, 0. With the channel absent, own is 0 and source is not read.
        for (int i = 0; i < dimension; ++i)
            out[size_t(v) * dimension + i] = i < own ? source[i] : 0.0f;
    }
}

void SimpleMeshVertexStore::ExtractColorArray(ColorRGBAf* out) const
{
    // Without colours the output stays untouched, unlike ExtractUvArray, which writes zeros.
    if ((m_Channels & (1u << kShaderChannelColor)) == 0)
        return;
    const VertexChannelsLayout::Channel& channel = m_Layout.channels[kShaderChannelColor];
    for (uint32_t v = 0; v < m_VertexCount; ++v)
    {
        const uint8_t* source = m_Stream.data() + size_t(v) * m_Stride + m_Offsets[kShaderChannelColor];
        if (channel.format == kChannelFormatColor)
        {
            ColorRGBA32 c(source[0], source[1], source[2], source[3]);
            if (m_ColorsSwizzled)
                std::swap(c.r, c.b);
            out[v] = ColorRGBAf(c);
        }
        else
            std::memcpy(&out[v], source, sizeof(ColorRGBAf));
    }
}

void SimpleMeshVertexStore::SwapColorBytes()
{
    // The exchange is its own inverse, so swizzling and unswizzling share it. The flag is left to
    // the callers.
    uint8_t* colors = m_Stream.data() + m_Offsets[kShaderChannelColor];
    for (uint32_t v = 0; v < m_VertexCount; ++v)
        std::swap(colors[size_t(v) * m_Stride], colors[size_t(v) * m_Stride + 2]);
}

void SimpleMeshVertexStore::UnswizzleVertexColors(bool convertData)
{
    if (!m_ColorsSwizzled)
        return;
    if (convertData && (m_Channels & (1u << kShaderChannelColor)) != 0)
        SwapColorBytes();
    m_ColorsSwizzled = false;
}

void SimpleMeshVertexStore::SwizzleVertexColorsIfNeeded(bool convertData)
{
    if ((m_Channels & (1u << kShaderChannelColor)) == 0 ||
        m_Layout.channels[kShaderChannelColor].format != kChannelFormatColor)
    {
        m_ColorsSwizzled = false;
        return;
    }
    // Past this test the two flags differ, so one exchange reaches the wanted order in either
    // direction.
    if (m_ColorsSwizzled == m_DeviceWantsSwizzled)
        return;
    if (convertData)
        SwapColorBytes();
    m_ColorsSwizzled = m_DeviceWantsSwizzled;
}
