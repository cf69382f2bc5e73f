#pragma once
// VertexData: a mesh's vertices in one 32-byte aligned block of up to eight
// channels laid out in up to four streams, with the layout rule, resizing,
// channel copies with format conversion, byte-order swapping and the stored
// form. The owner frees the block (Deallocate); a wrapped caller array is
// never freed. One thread at a time, like the mesh that owns it.

#include "Runtime/Serialization/VertexChannelTypes.h"

#include <cstdint>
#include <cstring>

const int kVertexStreamCount = 4;

// Stream, offset inside one vertex of the stream, format and dimension; all
// zero for an absent channel.
struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;

    bool IsValid() const { return dimension != 0; }
    static const char* GetTypeString() { return "ChannelInfo"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(ChannelInfo) == 4, "a channel layout is 32 bytes");

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t stride;
};

struct VertexStreamsLayout
{
    uint32_t channelMasks[kVertexStreamCount];
};

extern const VertexChannelsLayout kDefaultVertexChannelsLayout;
extern const VertexStreamsLayout kDefaultStreamsLayout;
// Position, normal and tangent in stream 0 (rewritten by skinning), the rest
// in stream 1.
extern const VertexStreamsLayout kSkinnedStreamsLayout;

// Bytes of one component of the format; 0 for a value outside the table.
uint32_t GetChannelFormatSize(uint8_t format);

// Byte-wise order of two 32-byte channel layouts (the cache key of vertex
// formats).
bool VertexChannelLayoutLess(const ChannelInfo* a, const ChannelInfo* b);

// Lays the channels of the mask out one after another in stream 0; returns
// the stride.
uint32_t LayoutChannelsInOneStream(uint32_t channelMask, const VertexChannelsLayout& formats, ChannelInfo* outChannels);
// The same over maskA | maskB, a channel's pair coming from formats when it
// is in maskA and from defaultFormats otherwise.
uint32_t LayoutChannelsInOneStreamWithDefaults(uint32_t maskA, const VertexChannelsLayout& formats, uint32_t maskB,
                                               const VertexChannelsLayout& defaultFormats, ChannelInfo* outChannels);
// The stride of the mask's channels; writes each present channel's offset
// into outOffsets (eight entries) when given.
uint32_t CalculateVertexSize(uint32_t channelMask, const VertexChannelsLayout& formats, int* outOffsets = nullptr);

// Converts the first min(source, destination) dimension components of each
// vertex and zero-fills the rest of the destination. False (with an error
// logged, nothing written) for a format pair without a conversion.
bool ConvertVertexChannel(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint8_t sourceFormat,
                          uint8_t sourceDimension, uint8_t* destination, uint32_t destinationStride,
                          uint8_t destinationFormat, uint8_t destinationDimension);

// Exchanges bytes 0 and 2 (RGBA to BGRA and back).
inline void SwizzleColorBytes(uint8_t* color)
{
    const uint8_t red = color[0];
    color[0] = color[2];
    color[2] = red;
}

class VertexData
{
public:
    VertexData();

    // Recomputes the layout only. False, with no channels left, when the
    // formats hold an invalid pair for a channel to set or the layout does
    // not fit 32-bit sizes.
    bool ComputeLayout(uint32_t vertexCount, uint32_t channelsToSet, uint32_t channelsToRemove,
                       const VertexStreamsLayout& streams, const VertexChannelsLayout& formats);
    // New layout and block, the values of surviving channels kept. False
    // (no channels, no block) when the layout cannot be made or allocated.
    bool Resize(uint32_t vertexCount, uint32_t channelsToSet, uint32_t channelsToRemove,
                const VertexStreamsLayout& streams, const VertexChannelsLayout& formats);
    // Becomes a copy of the source's channels in the mask, in its streams and
    // formats; frees a block held before.
    void CopyFrom(const VertexData& source, uint32_t channelMask);
    // Copies the mask's channels of the first vertexCount vertices,
    // converting formats; counts beyond either side's vertices are cut.
    static void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                             VertexData& destination);
    // Describes a caller-owned array of one channel; false when count x
    // stride does not fit 32 bits.
    bool WrapSingleChannel(void* array, uint32_t vertexCount, ShaderChannel channel, ChannelFormatDimension format);
    // Zero bytes, or 0xFF for the colour channel, in vertices
    // first..first+count-1 of the mask's channels.
    void InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    // Reverses the bytes of every Float and Float16 component.
    void SwapByteOrder();
    void Deallocate();
    void Swap(VertexData& other);

    VertexChannelsLayout GetChannelsLayout() const;
    VertexStreamsLayout GetStreamsLayout() const;

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return m_Channels[channel].dimension != 0; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint64_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    // Address of the channel in vertex 0, with its stream's stride; null for
    // an absent channel or no block.
    uint8_t* GetChannelDataPtr(int channel) const;
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }

    // Field m_VertexData of the mesh asset.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }
    static bool MightContainPPtr() { return false; }

private:
    bool AllocateZeroed(uint64_t byteCount);
    // Without zeroed: only the padding past byteCount is zeroed.
    bool Allocate(uint64_t byteCount, bool zeroed);
    void Clear();
    template <class TransferFunction> void ReadFrom(TransferFunction& transfer);
    template <class TransferFunction> void WriteTo(TransferFunction& transfer);

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kVertexStreamCount];
    uint64_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
    // A wrapped array belongs to its caller.
    bool m_OwnsData;
};
