/*
 * Keeps vertices in one memory block split into streams, and works out where each channel lies in
 * it. ComputeLayout turns channel masks and formats into offsets and strides; Resize, CopyFrom and
 * ReadFrom run it first and then allocate, copy or load bytes to match. CopyVertexChannels moves
 * data between two layouts and converts through ConvertVertexChannel where formats differ.
 * m_OwnsData tells whether the block is freed here or belongs to a caller. Transfer picks ReadFrom
 * or WriteTo by the type of the transfer object, and both must handle the fields in the same
 * order.
 */
#include "Runtime/GfxDevice/VertexData.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

// Indexed by channel: position, normal, colour, four sets of texture coordinates, tangent. With
// all eight in one stream a vertex takes 12 + 12 + 4 + 4 * 8 + 16 = 76 bytes.
const VertexChannelsLayout kDefaultVertexChannelsLayout = {{
    {kChannelFormatFloat, 3},
    {kChannelFormatFloat, 3},
    {kChannelFormatColor, 4},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 4},
}};
// One mask per stream, with bit c standing for channel c; 0xFF puts all eight channels in stream
// 0.
const VertexStreamsLayout kDefaultStreamsLayout = {{0xFF, 0, 0, 0}};
// 0x83 puts position, normal and tangent in stream 0, and 0x7C puts colour and the texture
// coordinates in stream 1. In the default formats the strides are 40 and 36 bytes.
const VertexStreamsLayout kSkinnedStreamsLayout = {{0x83, 0x7C, 0, 0}};

namespace
{
const uint8_t kVertexFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};
const uint32_t kAllVertexChannels = (1u << kShaderChannelCount) - 1;
// Extra bytes allocated past the vertex data. m_DataSize leaves them out, so each allocation has
// to add them.
const uint32_t kVertexBlockPadding = 16;
const uint32_t kVertexBlockAlignment = 32;
// The meta flag every stored vertex data field carries.
const uint32_t kVertexDataMetaFlags = 1;

bool IsValidFormatDimension(const ChannelFormatDimension& pair)
{
    return pair.format < kChannelFormatCount && pair.dimension >= 1 && pair.dimension <= 4;
}

uint32_t ChannelByteSize(uint8_t format, uint8_t dimension)
{
    return GetChannelFormatSize(format) * dimension;
}

// Rounds up to a multiple of 16 and leaves multiples alone: 120 becomes 128, and 128 stays 128.
uint64_t AlignUp16(uint64_t value)
{
    return (value + 15) & ~uint64_t(15);
}

// Equal formats: min of the two sizes copied, the rest of a wider
// destination zeroed; 4, 8 and 12 bytes move as words.
void CopySameFormatChannel(uint32_t count, const uint8_t* source, uint32_t sourceStride, uint32_t sourceBytes,
                           uint8_t* destination, uint32_t destinationStride, uint32_t destinationBytes)
{
    const uint32_t copyBytes = std::min(sourceBytes, destinationBytes);
    // Two floats copied into a three-float destination move 8 bytes and zero the last 4.
    const uint32_t fillBytes = destinationBytes - copyBytes;
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* s = source + uint64_t(v) * sourceStride;
        uint8_t* d = destination + uint64_t(v) * destinationStride;
        switch (copyBytes)
        {
        case 4:
            std::memcpy(d, s, 4);
            break;
        case 8:
            std::memcpy(d, s, 8);
            break;
        case 12:
            std::memcpy(d, s, 12);
            break;
        default:
            std::memcpy(d, s, copyBytes);
            break;
        }
        if (fillBytes != 0)
            std::memset(d + copyBytes, 0, fillBytes);
    }
}

// Copies the channels of channelMask that both layouts hold. One missing on either side is skipped
// and its destination bytes stay as they were; so do those of a format pair that
// ConvertVertexChannel rejects, since its result is not passed on. The two blocks must not
// overlap, because equal formats are copied with memcpy.
void CopyVertexChannels(uint32_t count, uint32_t channelMask, const ChannelInfo* sourceChannels,
                        const StreamInfo* sourceStreams, const uint8_t* sourceData,
                        const ChannelInfo* destinationChannels, const StreamInfo* destinationStreams,
                        uint8_t* destinationData)
{
    if (sourceData == nullptr || destinationData == nullptr || count == 0)
        return;
    // The second test ends the loop after the highest set bit: for mask 0x05 it stops at c = 3.
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= channelMask; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& s = sourceChannels[c];
        const ChannelInfo& d = destinationChannels[c];
        if (!s.IsValid() || !d.IsValid())
            continue;
        const StreamInfo& sourceStream = sourceStreams[s.stream];
        const StreamInfo& destinationStream = destinationStreams[d.stream];
        const uint8_t* from = sourceData + sourceStream.offset + s.offset;
        uint8_t* to = destinationData + destinationStream.offset + d.offset;
        if (s.format == d.format)
            CopySameFormatChannel(count, from, sourceStream.stride, ChannelByteSize(s.format, s.dimension), to,
                                  destinationStream.stride, ChannelByteSize(d.format, d.dimension));
        else
            ConvertVertexChannel(count, from, sourceStream.stride, s.format, s.dimension, to, destinationStream.stride,
                                 d.format, d.dimension);
    }
}

// Nothing guarantees that a channel's address is aligned for T, so values go through memcpy
// instead of a cast pointer.
template <class T> T LoadUnaligned(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <class T> void StoreUnaligned(uint8_t* p, T value)
{
    std::memcpy(p, &value, sizeof(T));
}

// Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5,
// cut to 255. Without the clamp, larger values would wrap in the byte.
uint8_t FloatToColorByte(float value)
{
    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
    return uint8_t(int(clamped * 255.0f + 0.5f));
}

// Maps -1..1 to -127..127, so -128 never comes out. For -0.5 the sum is -63.5 + 0.5 = -63.0 and
// the result -63, while 0.5 gives 64.
int8_t FloatToNormalizedByte(float value)
{
    const float clamped = std::min(std::max(value, -1.0f), 1.0f);
    // Rounded half up: floor, also for negatives (lowering them by just
    // under one in float before truncating would floor -63.0 to -64).
    return int8_t(int(std::floor(clamped * 127.0f + 0.5f)));
}
} // namespace

uint32_t GetChannelFormatSize(uint8_t format)
{
    return format < kChannelFormatCount ? kVertexFormatSizes[format] : 0;
}

// Orders two tables of kShaderChannelCount entries by their raw bytes, which is consistent but has
// no other meaning. Unused channels count too, so they must hold the same bytes for two layouts to
// compare equal.
bool VertexChannelLayoutLess(const ChannelInfo* a, const ChannelInfo* b)
{
    return std::memcmp(a, b, sizeof(ChannelInfo) * kShaderChannelCount) < 0;
}

// Packs the channels of both masks into stream 0 in index order without gaps, and returns the
// stride. A channel in both masks takes its format from formats. With maskA 0x01 and maskB 0x05, a
// three-float position lies at 0, the default colour at 12, and the result is 16. Channels in
// neither mask are reset.
uint32_t LayoutChannelsInOneStreamWithDefaults(uint32_t maskA, const VertexChannelsLayout& formats, uint32_t maskB,
                                               const VertexChannelsLayout& defaultFormats, ChannelInfo* outChannels)
{
    const uint32_t mask = maskA | maskB;
    uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        outChannels[c] = ChannelInfo{};
        if ((mask & (1u << c)) == 0)
            continue;
        const ChannelFormatDimension& pair =
            (maskA & (1u << c)) != 0 ? formats.channels[c] : defaultFormats.channels[c];
        outChannels[c] = ChannelInfo{0, uint8_t(offset), pair.format, pair.dimension};
        offset += ChannelByteSize(pair.format, pair.dimension);
    }
    return offset;
}

// With a second mask of 0 the default table is never read, so passing formats twice has no effect.
uint32_t LayoutChannelsInOneStream(uint32_t channelMask, const VertexChannelsLayout& formats, ChannelInfo* outChannels)
{
    return LayoutChannelsInOneStreamWithDefaults(channelMask, formats, 0, formats, outChannels);
}

// Gives the size of a vertex packed into one stream. outOffsets may be null; entries of channels
// outside the mask are not written, so the caller must not rely on them.
uint32_t CalculateVertexSize(uint32_t channelMask, const VertexChannelsLayout& formats, int* outOffsets)
{
    uint32_t size = 0;
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= channelMask; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        if (outOffsets != nullptr)
            outOffsets[c] = int(size);
        size += ChannelByteSize(formats.channels[c].format, formats.channels[c].dimension);
    }
    return size;
}

// Handles half, colour and byte to float, and float to colour and byte. Any other pair, equal
// formats included, logs an error and returns false with the destination untouched;
// CopyVertexChannels sends equal formats to CopySameFormatChannel. Only components that both sides
// have are converted, and the rest of a wider destination is zeroed: two colour components going
// to four floats write two floats and 8 zero bytes.
bool ConvertVertexChannel(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint8_t sourceFormat,
                          uint8_t sourceDimension, uint8_t* destination, uint32_t destinationStride,
                          uint8_t destinationFormat, uint8_t destinationDimension)
{
    const uint32_t components = std::min(sourceDimension, destinationDimension);
    const uint32_t destinationSize = GetChannelFormatSize(destinationFormat);
    const uint32_t fillBytes = (destinationDimension - components) * destinationSize;

    // One loop per pair: the per-component rule stays out of the inner test.
    auto run = [&](auto convert)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint8_t* s = source + uint64_t(v) * sourceStride;
            uint8_t* d = destination + uint64_t(v) * destinationStride;
            for (uint32_t i = 0; i < components; ++i)
                convert(s, d, i);
            if (fillBytes != 0)
                std::memset(d + components * destinationSize, 0, fillBytes);
        }
    };

    if (destinationFormat == kChannelFormatFloat && sourceFormat == kChannelFormatFloat16)
        run(
            [](const uint8_t* s, uint8_t* d, uint32_t i)
            {
                float f;
                HalfToFloat(LoadUnaligned<uint16_t>(s + 2 * i), f);
                StoreUnaligned(d + 4 * i, f);
            });
    else if (destinationFormat == kChannelFormatFloat && sourceFormat == kChannelFormatColor)
        run([](const uint8_t* s, uint8_t* d, uint32_t i) { StoreUnaligned(d + 4 * i, float(s[i]) / 255.0f); });
    else if (destinationFormat == kChannelFormatFloat && sourceFormat == kChannelFormatByte)
        run([](const uint8_t* s, uint8_t* d, uint32_t i)
            { StoreUnaligned(d + 4 * i, float(int8_t(s[i])) * (1.0f / 127.0f)); });
    else if (sourceFormat == kChannelFormatFloat && destinationFormat == kChannelFormatColor)
        run([](const uint8_t* s, uint8_t* d, uint32_t i) { d[i] = FloatToColorByte(LoadUnaligned<float>(s + 4 * i)); });
    else if (sourceFormat == kChannelFormatFloat && destinationFormat == kChannelFormatByte)
        run([](const uint8_t* s, uint8_t* d, uint32_t i)
            { d[i] = uint8_t(FloatToNormalizedByte(LoadUnaligned<float>(s + 4 * i))); });
    else
    {
        ErrorString("Unsupported conversion of vertex formats");
        return false;
    }
    return true;
}

// ---- VertexData ----

VertexData::VertexData()
{
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::memset(m_Streams, 0, sizeof(m_Streams));
    m_VertexSize = 0;
    m_Data = nullptr;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
    m_OwnsData = true;
}

void VertexData::Clear()
{
    // The block has to go first: the assignment overwrites m_Data, and an owned block would then
    // be lost.
    Deallocate();
    *this = VertexData();
}

// Rebuilds the channel, stream and size fields without touching m_Data. Channels to set win over
// channels to remove: current 0x07, set 0x08 and remove 0x04 give 0x0B. Each stream starts on a
// 16-byte boundary. Three vertices in the skinned layout with default formats take 120 bytes in
// stream 0, stream 1 starts at 128, and m_DataSize becomes 128 + 3 * 36 = 236. On failure the
// layout is emptied, and the caller must deal with the block it still holds.
bool VertexData::ComputeLayout(uint32_t vertexCount, uint32_t channelsToSet, uint32_t channelsToRemove,
                               const VertexStreamsLayout& streams, const VertexChannelsLayout& formats)
{
    const uint32_t wanted = (channelsToSet | (m_CurrentChannels & ~channelsToRemove)) & kAllVertexChannels;
    m_VertexCount = vertexCount;
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    bool valid = true;
    // Sizes and offsets in 64 bits: a stored vertex count must not wrap them.
    uint64_t runningOffset = 0;
    for (int s = 0; s < kVertexStreamCount; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo{};
        const uint32_t mask = wanted & streams.channelMasks[s];
        if (mask == 0)
            continue;
        // A channel whose bit is in no stream mask drops out here, even when it was asked for.
        m_CurrentChannels |= mask;
        stream.channelMask = mask;
        uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount && (1u << c) <= mask; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            channel.stream = uint8_t(s);
            channel.offset = uint8_t(stride);
            // A channel that is kept but not set uses the format already in m_Channels, so that
            // table must not be cleared before this loop.
            if ((channelsToSet & (1u << c)) != 0)
            {
                channel.format = formats.channels[c].format;
                channel.dimension = formats.channels[c].dimension;
            }
            if (!IsValidFormatDimension({channel.format, channel.dimension}))
                valid = false;
            stride += ChannelByteSize(channel.format, channel.dimension);
        }
        // Eight channels of four 4-byte components make 128 bytes at most, so the stride of a
        // valid layout fits the byte.
        stream.stride = uint8_t(stride);
        const uint64_t streamOffset = AlignUp16(runningOffset);
        stream.offset = uint32_t(streamOffset);
        m_VertexSize += stride;
        runningOffset = streamOffset + uint64_t(stride) * vertexCount;
        if (streamOffset > UINT32_MAX || runningOffset > UINT32_MAX)
            valid = false;
    }
    // Stale entries of removed channels would still look present to code that asks IsValid, and
    // would spoil the byte comparisons in Resize.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo{};
    m_DataSize = uint32_t(runningOffset);
    if (!valid)
    {
        if (runningOffset > UINT32_MAX)
            ErrorString(Format("Vertex data of %u vertices does not fit 32-bit sizes", vertexCount).c_str());
        else
            ErrorString("Invalid vertex channel format or dimension");
        std::memset(m_Channels, 0, sizeof(m_Channels));
        std::memset(m_Streams, 0, sizeof(m_Streams));
        m_CurrentChannels = 0;
        m_VertexSize = 0;
        m_DataSize = 0;
        return false;
    }
    return true;
}

bool VertexData::AllocateZeroed(uint64_t byteCount)
{
    return Allocate(byteCount, true);
}

// Overwrites m_Data without freeing it, so the caller must release or save the old block first.
// Returns false with m_Data null when memory runs out. Without zeroed only the padding is cleared,
// and the caller has to fill all byteCount bytes.
bool VertexData::Allocate(uint64_t byteCount, bool zeroed)
{
    void* block = malloc_internal(byteCount + kVertexBlockPadding, kVertexBlockAlignment, kMemVertexData,
                                  kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    m_Data = static_cast<uint8_t*>(block);
    m_OwnsData = true;
    if (m_Data == nullptr)
        return false;
    if (zeroed)
        std::memset(m_Data, 0, byteCount + kVertexBlockPadding);
    else
        std::memset(m_Data + byteCount, 0, kVertexBlockPadding);
    return true;
}

// Changes the count, channels or formats and keeps the vertices that still fit. An unchanged
// layout is resized by realloc; any other gets a new zeroed block into which the shared channels
// are copied, converted where needed. Channels new to the layout therefore start as zero bytes.
// False means that the object was emptied and an owned old block freed.
bool VertexData::Resize(uint32_t vertexCount, uint32_t channelsToSet, uint32_t channelsToRemove,
                        const VertexStreamsLayout& streams, const VertexChannelsLayout& formats)
{
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kVertexStreamCount];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldCurrent = m_CurrentChannels;
    uint8_t* oldData = m_Data;
    const bool oldOwned = m_OwnsData;
    const uint32_t oldDataSize = m_DataSize;
    const uint32_t oldVertexCount = m_VertexCount;

    if (!ComputeLayout(vertexCount, channelsToSet, channelsToRemove, streams, formats))
    {
        // m_Data still points at the old block here, so Clear frees it if it is owned.
        Clear();
        return false;
    }
    // The layout stays without a block, so a later Resize can keep these channels and formats
    // without setting them again.
    if (vertexCount == 0)
    {
        Deallocate();
        return true;
    }

    // A wrapped array was not allocated here and must not go to realloc.
    bool sameLayout = oldData != nullptr && oldOwned;
    for (int c = 0; sameLayout && c < kShaderChannelCount; ++c)
        sameLayout = std::memcmp(&oldChannels[c], &m_Channels[c], sizeof(ChannelInfo)) == 0;
    // Stream offsets depend on the vertex count: going from 3 to 4 skinned vertices in default
    // formats moves stream 1 from 128 to 160, so the bytes cannot stay where they are. A single
    // stream lies at offset 0 for any count.
    for (int s = 0; sameLayout && s < kVertexStreamCount; ++s)
        sameLayout = oldStreams[s].channelMask == m_Streams[s].channelMask &&
                     oldStreams[s].offset == m_Streams[s].offset && oldStreams[s].stride == m_Streams[s].stride;
    if (sameLayout)
    {
        void* block = realloc_internal(oldData, uint64_t(m_DataSize) + kVertexBlockPadding, kVertexBlockAlignment,
                                       kMemVertexData, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        // A failed realloc leaves the old block valid. m_Data still points at it, so Clear can
        // free it.
        if (block == nullptr)
        {
            Clear();
            return false;
        }
        m_Data = static_cast<uint8_t*>(block);
        // Zeroing starts where the old data ended and so covers the old padding too: growing from
        // 128 to 160 bytes clears bytes 128 to 175.
        if (m_DataSize + uint64_t(kVertexBlockPadding) > oldDataSize)
            std::memset(m_Data + oldDataSize, 0, m_DataSize + uint64_t(kVertexBlockPadding) - oldDataSize);
        return true;
    }

    // From here the old block is known only through oldData, and each way out has to free it if it
    // was owned.
    m_Data = nullptr;
    if (!AllocateZeroed(m_DataSize))
    {
        if (oldData != nullptr && oldOwned)
            QUELT_FREE(kMemVertexData, oldData);
        Clear();
        return false;
    }
    if (oldData != nullptr)
    {
        CopyVertexChannels(std::min(oldVertexCount, vertexCount), oldCurrent & m_CurrentChannels, oldChannels,
                           oldStreams, oldData, m_Channels, m_Streams, m_Data);
        if (oldOwned)
            QUELT_FREE(kMemVertexData, oldData);
    }
    return true;
}

// Makes a copy of the channels in channelMask, in a block of its own. The source must be another
// object, because this one's data is freed before the source is read. A source without data passes
// on only its layout and count; a failed allocation leaves this object empty.
void VertexData::CopyFrom(const VertexData& source, uint32_t channelMask)
{
    Deallocate();
    *this = VertexData();
    if (!ComputeLayout(source.m_VertexCount, channelMask & source.m_CurrentChannels, 0, source.GetStreamsLayout(),
                       source.GetChannelsLayout()))
        return;
    if (source.m_Data == nullptr || m_VertexCount == 0)
        return;
    if (!AllocateZeroed(m_DataSize))
    {
        Clear();
        return;
    }
    // A loaded block may be larger than its layout needs. The sizes then differ, and the channels
    // are copied one by one instead of the block as a whole.
    const bool sameLayout =
        m_DataSize == source.m_DataSize && std::memcmp(m_Channels, source.m_Channels, sizeof(m_Channels)) == 0;
    if (sameLayout)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyVertexChannels(m_VertexCount, m_CurrentChannels, source.m_Channels, source.m_Streams, source.m_Data,
                           m_Channels, m_Streams, m_Data);
}

void VertexData::CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                              VertexData& destination)
{
    // Cut to what both sides hold, so that neither block is overrun.
    const uint32_t count = std::min(vertexCount, std::min(source.m_VertexCount, destination.m_VertexCount));
    CopyVertexChannels(count, channelMask, source.m_Channels, source.m_Streams, source.m_Data, destination.m_Channels,
                       destination.m_Streams, destination.m_Data);
}

// Describes a caller's array as one tightly packed channel in stream 0, without copying it. The
// array must hold vertexCount strides, such as 100 * 12 = 1200 bytes for three floats, and must
// stay alive while this object uses it. On bad input the object is left empty.
bool VertexData::WrapSingleChannel(void* array, uint32_t vertexCount, ShaderChannel channel,
                                   ChannelFormatDimension format)
{
    Deallocate();
    *this = VertexData();
    if (channel < 0 || channel >= kShaderChannelCount || !IsValidFormatDimension(format))
        return false;
    const uint32_t stride = ChannelByteSize(format.format, format.dimension);
    const uint64_t size = uint64_t(stride) * vertexCount;
    if (size > UINT32_MAX)
        return false;
    m_Channels[channel] = ChannelInfo{0, 0, format.format, format.dimension};
    m_Streams[0] = StreamInfo{1u << channel, 0, uint8_t(stride)};
    m_VertexSize = stride;
    m_Data = static_cast<uint8_t*>(array);
    m_OwnsData = false;
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_DataSize = uint32_t(size);
    return true;
}

void VertexData::InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    if (m_Data == nullptr || firstVertex >= m_VertexCount)
        return;
    // firstVertex is below m_VertexCount here, so the subtraction cannot wrap, while firstVertex +
    // count could.
    count = std::min(count, m_VertexCount - firstVertex);
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= channelMask; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || !m_Channels[c].IsValid())
            continue;
        const ChannelInfo& info = m_Channels[c];
        const StreamInfo& stream = m_Streams[info.stream];
        const uint32_t bytes = ChannelByteSize(info.format, info.dimension);
        // In the colour format a byte of 0xFF stands for 1.0, so colours start as opaque white.
        // The other channels start as zeros.
        const int value = c == kShaderChannelColor ? 0xFF : 0;
        uint8_t* p = m_Data + stream.offset + info.offset + uint64_t(firstVertex) * stream.stride;
        for (uint32_t v = 0; v < count; ++v, p += stream.stride)
            std::memset(p, value, bytes);
    }
}

// Reverses each float and half in place, so a second call restores the block. The layout must
// already describe the data, since strides and formats are taken from it.
void VertexData::SwapByteOrder()
{
    if (m_Data == nullptr)
        return;
    for (int s = 0; s < kVertexStreamCount; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (stream.channelMask == 0)
            continue;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint8_t* vertex = m_Data + stream.offset + uint64_t(v) * stream.stride;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0 || !m_Channels[c].IsValid())
                    continue;
                const ChannelInfo& info = m_Channels[c];
                uint8_t* p = vertex + info.offset;
                if (info.format == kChannelFormatFloat)
                    for (int i = 0; i < info.dimension; ++i, p += 4)
                    {
                        std::swap(p[0], p[3]);
                        std::swap(p[1], p[2]);
                    }
                else if (info.format == kChannelFormatFloat16)
                    for (int i = 0; i < info.dimension; ++i, p += 2)
                        std::swap(p[0], p[1]);
            }
        }
    }
}

// Frees only an owned block, but drops the pointer either way. The layout, count and m_DataSize
// stay, so callers must reset them where they no longer hold.
void VertexData::Deallocate()
{
    if (m_Data != nullptr && m_OwnsData)
        QUELT_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
    m_OwnsData = true;
}

void VertexData::Swap(VertexData& other)
{
    std::swap(*this, other);
}

VertexChannelsLayout VertexData::GetChannelsLayout() const
{
    VertexChannelsLayout layout;
    for (int c = 0; c < kShaderChannelCount; ++c)
        layout.channels[c] = {m_Channels[c].format, m_Channels[c].dimension};
    return layout;
}

VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kVertexStreamCount; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

// Points at the channel's value in vertex 0; the next vertex lies one stream stride further on,
// not one channel size. Null means no data or no such channel. The index is not checked and must
// be below kShaderChannelCount.
uint8_t* VertexData::GetChannelDataPtr(int channel) const
{
    const ChannelInfo& info = m_Channels[channel];
    if (m_Data == nullptr || !info.IsValid())
        return nullptr;
    return m_Data + m_Streams[info.stream].offset + info.offset;
}

// ---- Stored form ----

template <class TransferFunction> void ChannelInfo::Transfer(TransferFunction& transfer)
{
    // This is the stored order of the fields in each m_Channels entry, so moving a line changes
    // how existing data is read.
    TRANSFER(stream);
    TRANSFER(offset);
    TRANSFER(format);
    TRANSFER(dimension);
}

template <class TransferFunction> void VertexData::WriteTo(TransferFunction& transfer)
{
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", kVertexDataMetaFlags);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kVertexDataMetaFlags);
    std::vector<ChannelInfo> channels(m_Channels, m_Channels + kShaderChannelCount);
    transfer.Transfer(channels, "m_Channels", kVertexDataMetaFlags);

    // m_DataSize can still be set when there is no block, so the size written depends on m_Data.
    uint32_t size = m_Data != nullptr ? m_DataSize : 0;
    transfer.TransferTypeless(&size, "m_DataSize", kVertexDataMetaFlags);
    if (transfer.ConvertEndianess() && size != 0)
    {
        // The block goes out in the other byte order; ours stays as it is.
        std::vector<uint8_t> bytes(m_Data, m_Data + size);
        VertexData swapped = *this;
        // The working copy borrows the vector's bytes, and m_OwnsData false keeps it from freeing
        // them.
        swapped.m_Data = bytes.data();
        swapped.m_OwnsData = false;
        swapped.SwapByteOrder();
        transfer.TransferTypelessData(size, bytes.data(), kVertexDataMetaFlags);
    }
    else
        transfer.TransferTypelessData(size, m_Data, kVertexDataMetaFlags);
}

// Reads the fields in the order in which WriteTo writes them, builds a layout from the stored
// channels, then takes the bytes. Stored offsets are not used: ComputeLayout derives them again
// from the streams, formats and count. After an unusable channel list the remaining fields are
// still read, which keeps a sequential reader in step.
template <class TransferFunction> void VertexData::ReadFrom(TransferFunction& transfer)
{
    uint32_t currentChannels = 0;
    uint32_t vertexCount = 0;
    std::vector<ChannelInfo> stored;
    transfer.Transfer(currentChannels, "m_CurrentChannels", kVertexDataMetaFlags);
    transfer.Transfer(vertexCount, "m_VertexCount", kVertexDataMetaFlags);
    transfer.Transfer(stored, "m_Channels", kVertexDataMetaFlags);

    ChannelInfo channels[kShaderChannelCount] = {};
    bool usable = true;
    switch (stored.size())
    {
    case 8:
        std::copy(stored.begin(), stored.end(), channels);
        break;
    case 6:
        // Position, normal, colour, texture coordinates 0 and 1, tangent.
        std::copy(stored.begin(), stored.begin() + 5, channels);
        channels[kShaderChannelTangent] = stored[5];
        if (channels[kShaderChannelColor].format == kChannelFormatColor)
            channels[kShaderChannelColor].dimension = 4;
        break;
    // Bits 0 to 4 stay and bit 5 moves to bit 7: 0x2F becomes 0x0F | 0x80 = 0x8F.
    case 0:
        // No list: the tangent bit sat where texture coordinates 2 are now.
        currentChannels = (currentChannels & 0x1Fu) | ((currentChannels & 0x20u) << 2);
        break;
    default:
        ErrorString("Unknown shader channel count");
        currentChannels = 0;
        usable = false;
        break;
    }

    VertexStreamsLayout streams = {};
    VertexChannelsLayout formats = {};
    uint32_t present = 0;
    for (int c = 0; usable && c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = channels[c];
        if (!info.IsValid())
            continue;
        // The stream number indexes channelMasks below, so it has to be checked first.
        if (info.stream >= kVertexStreamCount || !IsValidFormatDimension({info.format, info.dimension}))
        {
            ErrorString(Format("Invalid vertex channel %d: stream %u, format %u, dimension %u", c, info.stream,
                               info.format, info.dimension)
                            .c_str());
            usable = false;
            break;
        }
        present |= 1u << c;
        streams.channelMasks[info.stream] |= 1u << c;
        formats.channels[c] = {info.format, info.dimension};
    }
    // Only when the list gave no valid channel does the stored mask count; it is then laid out in
    // one stream with the default formats.
    if (usable && present == 0)
    {
        streams = kDefaultStreamsLayout;
        present = currentChannels & kAllVertexChannels;
        formats = kDefaultVertexChannelsLayout;
    }

    // The layout is always recomputed; the block held so far stays until the
    // stored bytes are known.
    const uint32_t oldDataSize = m_DataSize;
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::memset(m_Streams, 0, sizeof(m_Streams));
    // With no current channels, ComputeLayout takes nothing over from the former layout.
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_VertexSize = 0;
    m_DataSize = 0;
    if (usable)
        ComputeLayout(vertexCount, present, ~present, streams, formats);
    const uint32_t layoutSize = m_DataSize;

    uint32_t size = 0;
    transfer.TransferTypeless(&size, "m_DataSize", kVertexDataMetaFlags);
    bool bytesStored = true;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        bytesStored = transfer.DidReadLastProperty();
    if (!bytesStored)
    {
        // The block held before stays, when it is large enough for the layout.
        if (layoutSize != 0 && (m_Data == nullptr || oldDataSize < layoutSize))
            Clear();
        else
            m_DataSize = m_Data != nullptr ? oldDataSize : 0;
        return;
    }
    Deallocate();
    // The data may hold more than the layout needs, but not less: 100 vertices of three floats
    // need 1200 bytes, so 1100 are refused, as channel access would run past the end.
    if (size < layoutSize)
    {
        ErrorString(
            Format("Vertex data holds %u bytes where its %u vertices need %u", size, vertexCount, layoutSize).c_str());
        transfer.TransferTypelessData(size, nullptr, kVertexDataMetaFlags);
        Clear();
        return;
    }
    // The stored size is kept even where it is larger than the layout needs.
    m_DataSize = size;
    // The stored count was checked against the bytes left: the read fills
    // the whole block, so only the padding needs zeroing.
    if (size != 0 && !Allocate(size, false))
    {
        transfer.TransferTypelessData(size, nullptr, kVertexDataMetaFlags);
        Clear();
        return;
    }
    transfer.TransferTypelessData(size, m_Data, kVertexDataMetaFlags);
    if (transfer.ConvertEndianess())
        SwapByteOrder();
}

template <class TransferFunction> void VertexData::Transfer(TransferFunction& transfer)
{
    // A new reading type has to be listed here, otherwise its Transfer would go to WriteTo.
    constexpr bool kReads = std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                            std::is_same_v<TransferFunction, StreamedBinaryRead<true>> ||
                            std::is_same_v<TransferFunction, SafeBinaryRead>;
    // References to remap: none.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else if constexpr (kReads)
        ReadFrom(transfer);
    else
        WriteTo(transfer);
}

// The template bodies are defined in this source file, so a transfer type used from elsewhere
// needs its own instantiation here, or the program does not link.
template void VertexData::Transfer(StreamedBinaryWrite<false>&);
template void VertexData::Transfer(StreamedBinaryWrite<true>&);
template void VertexData::Transfer(StreamedBinaryRead<false>&);
template void VertexData::Transfer(StreamedBinaryRead<true>&);
template void VertexData::Transfer(SafeBinaryRead&);
template void VertexData::Transfer(ProxyTransfer&);
template void VertexData::Transfer(RemapPPtrTransfer&);
