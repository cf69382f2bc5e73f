/*
 * Checks how a mesh's channel layout is turned into vertex declarations, and how shared mesh data
 * gives back its buffers. The fixture makes a recording device the global one for each test, so
 * tests can count declaration requests and read back the layout that was asked for. Layout tests
 * pass a mask of wanted channels to BuildDeclarationLayout or GetVertexDeclaration and compare
 * single slots of the result. That result depends on the global defaultStreamChannels mask as well
 * as on the format, so some tests set the mask before building.
 */
#include "Runtime/GfxDevice/MeshVertexFormat.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

namespace
{
ChannelInfo MakeFormatChannel(uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension)
{
    ChannelInfo info;
    info.stream = stream;
    info.offset = offset;
    info.format = format;
    info.dimension = dimension;
    return info;
}

// Compares the raw bytes of both records, so stream, offset, format and dimension all have to
// match at once.
bool SameFormatChannel(const ChannelInfo& a, const ChannelInfo& b)
{
    return std::memcmp(&a, &b, sizeof(ChannelInfo)) == 0;
}

// Position and one set of texture coordinates in stream 0, tangent in
// stream 1.
struct PositionUVLayout
{
    // Zeroed slots have dimension 0, which is how a channel is marked absent.
    ChannelInfo channels[kShaderChannelCount] = {};
    PositionUVLayout()
    {
        channels[kShaderChannelVertex] = MakeFormatChannel(0, 0, kChannelFormatFloat, 3);
        // Offset 12 follows the position's three 4-byte floats in the same stream.
        channels[kShaderChannelTexCoord0] = MakeFormatChannel(0, 12, kChannelFormatFloat, 2);
    }
};

class MeshVertexFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GetGfxDevice is asked only when a device exists. The pointer is kept so that TearDown
        // can put it back before the fixture's own device member is destroyed.
        previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&device);
    }
    void TearDown() override { SetGfxDevice(previous); }
    // The layout of the last declaration the device was asked for.
    const ChannelInfo* LastRequestedLayout()
    {
        // EXPECT records a failure and carries on, so the null case below still matters. A test
        // has to store the result of GetVertexDeclaration in lastDeclaration first; nothing else
        // fills it in.
        EXPECT_GT(device.CountCalls("GetVertexDeclaration"), 0);
        return lastDeclaration != nullptr ? RecordingGfxDevice::GetDeclarationLayout(lastDeclaration)->channels
                                          : nullptr;
    }

    // Colour is the one default channel in this mask until a test overwrites it.
    RecordingGfxDevice device{kGfxRendererNull,
                              [](GraphicsCaps& caps) { caps.defaultStreamChannels = 1 << kShaderChannelColor; }};
    VertexDeclaration* lastDeclaration = nullptr;
    GfxDevice* previous = nullptr;
};

TEST_F(MeshVertexFormatTest, EqualLayoutsShareAFormatAndNewLayoutsTakeTheNextId)
{
    MeshVertexFormatManager manager;
    PositionUVLayout a, b, c;
    // Three components instead of two in a single channel are enough to make c a different layout.
    c.channels[kShaderChannelTexCoord0].dimension = 3;
    MeshVertexFormat* fa = manager.GetMeshVertexFormat(a.channels);
    MeshVertexFormat* fb = manager.GetMeshVertexFormat(b.channels);
    MeshVertexFormat* fc = manager.GetMeshVertexFormat(c.channels);
    EXPECT_EQ(fa, fb);
    // Ids start at 1, and the repeated request for b uses none up, so c gets 2.
    EXPECT_EQ(fa->GetId(), 1);
    EXPECT_EQ(fc->GetId(), 2);
    EXPECT_NE(fa, fc);
    EXPECT_EQ(manager.GetFormatCount(), 2u);
    EXPECT_EQ(fa->GetChannelMask(), (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
    EXPECT_FALSE(fa->IsRenderThread());

    // Default formats go through the same table.
    MeshVertexFormat* d1 = manager.GetDefaultMeshVertexFormat(0x9F);
    MeshVertexFormat* d2 = manager.GetDefaultMeshVertexFormat(0x9F);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(d1->GetId(), 3);
    // 0x9F is bits 0 to 4 and bit 7; the mask asked for comes back unchanged.
    EXPECT_EQ(d1->GetChannelMask(), 0x9Fu);
}

TEST_F(MeshVertexFormatTest, AMissingTexCoordSetReadsTheSetBelow)
{
    PositionUVLayout layout;
    MeshVertexFormat format(5, layout.channels, false);
    // Set 1 is not in the layout but set 0 is, so slot 1 of the result has to carry set 0's
    // stream, offset, format and dimension.
    const uint32_t wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord1);
    lastDeclaration = format.GetVertexDeclaration(wanted);
    ASSERT_EQ(device.CountCalls("GetVertexDeclaration"), 1);
    const ChannelInfo* out = LastRequestedLayout();
    // Stops the test on null, since the lines below index into the layout.
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(SameFormatChannel(out[kShaderChannelTexCoord1], layout.channels[kShaderChannelTexCoord0]));
    EXPECT_TRUE(SameFormatChannel(out[kShaderChannelVertex], layout.channels[kShaderChannelVertex]));
    // Channels the shader does not read stay out.
    EXPECT_EQ(out[kShaderChannelTexCoord0].dimension, 0);
}

TEST_F(MeshVertexFormatTest, DefaultStreamsAreNumberedAboveTheHighestStream)
{
    PositionUVLayout layout;
    layout.channels[kShaderChannelTangent] = MakeFormatChannel(1, 0, kChannelFormatFloat, 4);
    // Dimension 0 makes the tangent absent again although its stream is set, so it has to come
    // from a default stream.
    layout.channels[kShaderChannelTangent].dimension = 0;
    // Moves the coordinates to stream 1. That makes 1 the highest stream, so the first default
    // stream is number 2.
    layout.channels[kShaderChannelTexCoord0] = MakeFormatChannel(1, 0, kChannelFormatFloat, 2);
    GetGraphicsCaps().defaultStreamChannels =
        (1 << kShaderChannelColor) | (1 << kShaderChannelNormal) | (1 << kShaderChannelTangent);
    MeshVertexFormat format(1, layout.channels, false);
    ASSERT_EQ(format.GetHighestStream(), 1);

    struct Case
    {
        uint32_t wanted;
        int channel;
        uint8_t stream, offset;
    };
    const uint32_t color = 1u << kShaderChannelColor;
    const uint32_t normal = 1u << kShaderChannelNormal;
    const uint32_t tangent = 1u << kShaderChannelTangent;
    // Numbered on first use in channel order: normal comes before colour.
    const Case cases[] = {
        {color, kShaderChannelColor, 2, 0},
        {normal | tangent, kShaderChannelNormal, 2, 0},
        {normal | tangent, kShaderChannelTangent, 2, 4},
        {normal | color | tangent, kShaderChannelNormal, 2, 0},
        {normal | color | tangent, kShaderChannelColor, 3, 0},
        {normal | color | tangent, kShaderChannelTangent, 2, 4},
    };
    // Normal and tangent share one default stream, the tangent 4 bytes in, behind the normal's
    // four one-byte components; colour has its own. With all three wanted, normal opens stream 2,
    // colour opens 3, and tangent goes back to 2 at offset 4.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "wanted " << c.wanted << " channel " << c.channel);
        ChannelInfo out[kShaderChannelCount];
        format.BuildDeclarationLayout(c.wanted, nullptr, out);
        EXPECT_TRUE(SameFormatChannel(out[c.channel], MakeFormatChannel(c.stream, c.offset, kChannelFormatColor, 4)));
    }

    // A channel the device cannot supply stays absent.
    GetGraphicsCaps().defaultStreamChannels = 0;
    ChannelInfo out[kShaderChannelCount];
    // The same format object gives another result once the mask is cleared, so the mask is read
    // while building and not kept from construction.
    format.BuildDeclarationLayout(color, nullptr, out);
    EXPECT_EQ(out[kShaderChannelColor].dimension, 0);
}

TEST_F(MeshVertexFormatTest, SecondFormatChannelsMoveAboveAndReplaceTheFirst)
{
    PositionUVLayout first;
    first.channels[kShaderChannelColor] = MakeFormatChannel(1, 0, kChannelFormatColor, 4);
    ChannelInfo extra[kShaderChannelCount] = {};
    extra[kShaderChannelColor] = MakeFormatChannel(0, 0, kChannelFormatColor, 4);
    extra[kShaderChannelTexCoord3] = MakeFormatChannel(0, 4, kChannelFormatFloat, 2);
    MeshVertexFormat format(1, first.channels, false);
    MeshVertexFormat second(2, extra, false);
    // Colour is left out of the default streams, so it can only come from one of the two formats.
    GetGraphicsCaps().defaultStreamChannels = 1 << kShaderChannelNormal;

    ChannelInfo out[kShaderChannelCount];
    const uint32_t wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                            (1u << kShaderChannelTexCoord3) | (1u << kShaderChannelNormal);
    format.BuildDeclarationLayout(wanted, &second, out);
    EXPECT_TRUE(SameFormatChannel(out[kShaderChannelVertex], first.channels[kShaderChannelVertex]));
    // Both formats have colour and the second one's wins. Its stream 0 is moved above the first
    // format's highest stream: 1 + 0 + 1 = 2. Offsets within the stream are kept, as the
    // coordinates at 4 show next.
    EXPECT_TRUE(SameFormatChannel(out[kShaderChannelColor], MakeFormatChannel(2, 0, kChannelFormatColor, 4)));
    EXPECT_TRUE(SameFormatChannel(out[kShaderChannelTexCoord3], MakeFormatChannel(2, 4, kChannelFormatFloat, 2)));
    // Default streams come after both: 1 + 0 + 2.
    EXPECT_TRUE(SameFormatChannel(out[kShaderChannelNormal], MakeFormatChannel(3, 0, kChannelFormatColor, 4)));
}

TEST_F(MeshVertexFormatTest, TheDeviceIsAskedOncePerKey)
{
    PositionUVLayout layout;
    MeshVertexFormat format(1, layout.channels, false);
    // Same channels as the first format but another id, so the extra request it causes below comes
    // from the key and not from a different layout.
    MeshVertexFormat second(7, layout.channels, false);
    const uint32_t position = 1u << kShaderChannelVertex;
    const uint32_t uv = 1u << kShaderChannelTexCoord0;

    VertexDeclaration* a = format.GetVertexDeclaration(position | uv);
    VertexDeclaration* b = format.GetVertexDeclaration(position | uv);
    EXPECT_EQ(a, b);
    EXPECT_EQ(device.CountCalls("GetVertexDeclaration"), 1);
    // Channels neither the format nor the device has are dropped before
    // the key is made: the same key.
    format.GetVertexDeclaration(position | uv | (1u << kShaderChannelNormal));
    EXPECT_EQ(device.CountCalls("GetVertexDeclaration"), 1);
    format.GetVertexDeclaration(position);
    EXPECT_EQ(device.CountCalls("GetVertexDeclaration"), 2);
    format.GetVertexDeclaration(position, &second);
    format.GetVertexDeclaration(position, &second);
    // Position alone was already cached, yet adding the second format asks the device once more;
    // the repeated call then finds the cached entry.
    EXPECT_EQ(device.CountCalls("GetVertexDeclaration"), 3);
    // The keys are position with coordinates, position alone, and position with the second format.
    EXPECT_EQ(format.GetCachedDeclarationCount(), 3u);
    // Sorted on insertion, every key still finds its own declaration.
    EXPECT_EQ(format.GetVertexDeclaration(position | uv), a);
    EXPECT_EQ(device.CountCalls("GetVertexDeclaration"), 3);
}

TEST_F(MeshVertexFormatTest, RenderingDataGivesItsBuffersBackToTheDevice)
{
    // A new object starts with one reference, held by this test.
    SharedMeshRenderingData* data = QUELT_NEW(SharedMeshRenderingData, kMemVertexData)();
    data->CreateIndexBuffer();
    data->streams[0].buffer = device.CreateVertexBuffer();
    data->streams[0].stride = 24;
    data->streams[2].buffer = device.CreateVertexBuffer();
    data->streams[2].stride = 8;
    EXPECT_EQ(device.GetLiveBuffers().size(), 3u);

    data->DeleteVertexBuffer(2);
    // Pointer and stride are cleared together, so the slot keeps no stride for a buffer that is
    // gone.
    EXPECT_EQ(data->streams[2].buffer, nullptr);
    EXPECT_EQ(data->streams[2].stride, 0u);
    EXPECT_EQ(device.GetLiveBuffers().size(), 2u);

    // A balanced pair must leave the buffers alone; only the drop to zero frees them.
    data->AddRef();
    data->Release();
    EXPECT_EQ(device.GetLiveBuffers().size(), 2u);
    EXPECT_EQ(data->GetRefCount(), 1);
    // The last reference frees the buffers with the block.
    data->Release();
    // The object itself is gone by now, so the device's list is asked instead.
    EXPECT_TRUE(device.GetLiveBuffers().empty());
}
} // namespace
