#pragma once
// MeshVertexStore: what the compressed mesh conversion needs of a mesh (its
// vertex channels, 16-bit index buffer and skin), as an interface that the
// mesh class implements, so that this library never includes the mesh code.
// SimpleMeshVertexStore is the least store behind it: one interleaved
// stream, channels in channel order. Main thread, like the mesh it fronts.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Serialization/VertexChannelTypes.h"

#include <cstdint>

struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];

    // Stored as "BoneInfluence"; native reads copy the 32 bytes as they stand.
    static const char* GetTypeString() { return "BoneInfluence"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kWeightNames[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBoneNames[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(weight[i], kWeightNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(boneIndex[i], kBoneNames[i]);
    }
};
static_assert(sizeof(BoneWeights4) == 32, "a skin record is 32 bytes");

// One channel inside a vertex stream; data is null for a missing channel.
struct StridedVertexChannel
{
    uint8_t* data;
    uint32_t stride;
    uint8_t format;
    uint8_t dimension;
};

class MeshVertexStore
{
public:
    virtual ~MeshVertexStore() = default;

    virtual uint32_t GetVertexCount() const = 0;
    virtual uint32_t GetAvailableChannels() const = 0;
    virtual StridedVertexChannel GetChannel(int channel) = 0;

    // To vertexCount vertices with the wanted channels in the layout's
    // formats; channels in recreate (and wanted ones not present) start as
    // zeros, the others keep their values; a non-empty skin follows the count.
    virtual void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                                const VertexChannelsLayout& layout) = 0;
    // 16-bit indices as bytes.
    virtual dynamic_array<uint8_t>& GetIndexBuffer() = 0;
    virtual dynamic_array<BoneWeights4>& GetSkin() = 0;

    // vertexCount x dimension floats of texture coordinate channel uvIndex
    // (components past the channel's own are 0).
    virtual void ExtractUvArray(int uvIndex, float* out, int dimension) const = 0;
    // The colours as floats in r, g, b, a order, however they are stored.
    virtual void ExtractColorArray(ColorRGBAf* out) const = 0;

    virtual void UnswizzleVertexColors(bool convertData) = 0;
    virtual void SwizzleVertexColorsIfNeeded(bool convertData) = 0;
};

class SimpleMeshVertexStore : public MeshVertexStore
{
public:
    SimpleMeshVertexStore();

    uint32_t GetVertexCount() const override { return m_VertexCount; }
    uint32_t GetAvailableChannels() const override { return m_Channels; }
    StridedVertexChannel GetChannel(int channel) override;
    const VertexChannelsLayout& GetLayout() const { return m_Layout; }
    uint32_t GetStride() const { return m_Stride; }
    dynamic_array<uint8_t>& GetVertexStream() { return m_Stream; }

    void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                        const VertexChannelsLayout& layout) override;
    dynamic_array<uint8_t>& GetIndexBuffer() override { return m_IndexBuffer; }
    dynamic_array<BoneWeights4>& GetSkin() override { return m_Skin; }

    void ExtractUvArray(int uvIndex, float* out, int dimension) const override;
    void ExtractColorArray(ColorRGBAf* out) const override;

    void UnswizzleVertexColors(bool convertData) override;
    void SwizzleVertexColorsIfNeeded(bool convertData) override;
    bool GetVertexColorsSwizzled() const { return m_ColorsSwizzled; }
    // Stands in for the device capability that asks for swizzled colours.
    void SetDeviceWantsSwizzledColors(bool wants) { m_DeviceWantsSwizzled = wants; }

private:
    uint32_t ChannelOffset(int channel) const { return m_Offsets[channel]; }
    void SwapColorBytes();

    uint32_t m_VertexCount;
    uint32_t m_Channels;
    VertexChannelsLayout m_Layout;
    uint32_t m_Offsets[kShaderChannelCount];
    uint32_t m_Stride;
    dynamic_array<uint8_t> m_Stream;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<BoneWeights4> m_Skin;
    bool m_ColorsSwizzled;
    bool m_DeviceWantsSwizzled;
};
