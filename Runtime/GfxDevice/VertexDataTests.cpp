/*
 * Checks vertex blocks by building them with Resize, WrapSingleChannel or hand-assembled stored
 * bytes, then comparing offsets, sizes, component values and raw bytes with numbers worked out by
 * hand. The layout, resize and conversion tests go straight through the public calls. The
 * stored-form tests assemble a record with VdBytes, read it, mostly through VdRead, and check both
 * what is accepted and what ends up without channels. The last test sends one block through
 * several transfers and compares the results with a byte copy taken at the start. Tests share no
 * state: allocated blocks sit in OwnedVertexData, while views of local arrays are bare VertexData
 * objects.
 */
#include "Runtime/GfxDevice/VertexData.h"

#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Bit n of a channel mask stands for channel n, so position and colour together give 0x05, and
// position, normal and tangent give 0x83.
const uint32_t kVdPosition = 1u << kShaderChannelVertex;
const uint32_t kVdNormal = 1u << kShaderChannelNormal;
const uint32_t kVdColor = 1u << kShaderChannelColor;
const uint32_t kVdUV0 = 1u << kShaderChannelTexCoord0;
const uint32_t kVdTangent = 1u << kShaderChannelTangent;

// Frees the block when the test ends.
struct OwnedVertexData
{
    VertexData data;
    // VertexData declares no destructor, so without this a failed ASSERT, which returns from the
    // test at once, would leave the block allocated. Copying is memberwise, so do not copy this
    // wrapper: both copies would free the same block.
    ~OwnedVertexData() { data.Deallocate(); }
};

// The channel must be present and hold Float components, because the pointer is neither checked
// for null nor converted. It is good only until the next Resize, which makes a new block.
float* VdFloats(const VertexData& data, int channel, uint32_t vertex)
{
    // The stride counts bytes, so the step is added to the byte pointer before the cast. With a
    // stride of 16, vertex 1 lies 16 bytes on, not 16 floats.
    return reinterpret_cast<float*>(data.GetChannelDataPtr(channel) +
                                    uint64_t(vertex) * data.GetChannelStride(channel));
}

// Stored bytes assembled field by field, in either byte order.
struct VdBytes
{
    // Set this before the first U32 or F32, because bytes already appended keep the order they
    // were written in.
    bool bigEndian = false;
    std::vector<uint8_t> bytes;

    VdBytes& U32(uint32_t v)
    {
        // The cast keeps the low eight bits of each shifted value. 0x01020304 gives 04 03 02 01,
        // or 01 02 03 04 when bigEndian is set, whatever the byte order of the machine running the
        // test.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
        return *this;
    }
    VdBytes& Channel(uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension)
    {
        // The four members are single bytes, so an entry looks the same in both byte orders.
        bytes.insert(bytes.end(), {stream, offset, format, dimension});
        return *this;
    }
    VdBytes& F32(float f)
    {
        uint32_t bits;
        // Copies the bit pattern, as reading a float through a uint32_t pointer is undefined in
        // C++. 1.0f becomes 0x3F800000 and then takes the byte order of U32.
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    VdBytes& Raw(std::vector<uint8_t> more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// kSwap has to match the record: true goes with bytes built with bigEndian set, false with the
// little-endian ones.
template <bool kSwap> void VdRead(const std::vector<uint8_t>& bytes, VertexData& data)
{
    dynamic_array<uint8_t> stored = TransferTesting::Bytes(bytes);
    TransferTesting::ReadField<kSwap>(stored, data, "m_VertexData");
}

// Position Float x3 and colour Color x4 for two vertices, as stored.
VdBytes VdTwoVertexRecord(bool bigEndian)
{
    VdBytes b;
    b.bigEndian = bigEndian;
    // The mask is at byte 0, the vertex count at 4, the list length at 8, the eight entries at 12
    // to 43, the data size at 44 and the vertex bytes from 48, 80 bytes in all. Tests below patch
    // records at these positions, so a change here has to be carried over to them.
    b.U32(kVdPosition | kVdColor).U32(2).U32(8);
    b.Channel(0, 0, kChannelFormatFloat, 3).Channel(0, 0, 0, 0).Channel(0, 12, kChannelFormatColor, 4);
    for (int i = 0; i < 5; ++i)
        b.Channel(0, 0, 0, 0);
    // Two vertices of 16 bytes each: 12 for the position and 4 for the colour.
    b.U32(32);
    b.F32(1).F32(2).F32(3).Raw({10, 20, 30, 40});
    b.F32(-1).F32(0.5f).F32(8).Raw({50, 60, 70, 80});
    return b;
}

// An ASSERT inside a helper needs a void return type and leaves only the helper, so the calling
// test carries on after a failure here.
void ExpectTwoVertexRecord(const VertexData& data)
{
    ASSERT_EQ(data.GetChannelMask(), kVdPosition | kVdColor);
    ASSERT_EQ(data.GetVertexCount(), 2u);
    ASSERT_EQ(data.GetDataSize(), 32u);
    ASSERT_NE(data.GetDataPtr(), nullptr);
    EXPECT_EQ(VdFloats(data, kShaderChannelVertex, 0)[2], 3.0f);
    EXPECT_EQ(VdFloats(data, kShaderChannelVertex, 1)[1], 0.5f);
    // Adds one 16-byte stride to reach the colour of the second vertex, at byte 28 of the block.
    const uint8_t* color = data.GetChannelDataPtr(kShaderChannelColor) + 16;
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{50, 60, 70, 80}));
}
} // namespace

// ---- Layout ----

TEST(VertexData, LayoutOfPositionAndColourInOneStream)
{
    OwnedVertexData v;
    ASSERT_TRUE(v.data.Resize(10, kVdPosition | kVdColor, 0, kDefaultStreamsLayout, kDefaultVertexChannelsLayout));
    EXPECT_EQ(v.data.GetChannel(kShaderChannelVertex).offset, 0);
    // Channels follow each other in index order without gaps: three 4-byte floats end at 12, and
    // the four colour bytes bring the stride to 16. Ten vertices therefore take 160 bytes.
    EXPECT_EQ(v.data.GetChannel(kShaderChannelColor).offset, 12);
    EXPECT_EQ(v.data.GetStream(0).stride, 16);
    EXPECT_EQ(v.data.GetDataSize(), 160u);
    EXPECT_EQ(v.data.GetChannelMask(), 0x05u);
    EXPECT_EQ(v.data.GetVertexSize(), 16u);
    // Absent channels are all zero.
    const ChannelInfo& normal = v.data.GetChannel(kShaderChannelNormal);
    EXPECT_EQ(normal.stream | normal.offset | normal.format | normal.dimension, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data.GetDataPtr()) % 32, 0u);
}

TEST(VertexData, SkinnedLayoutPutsTheSecondStreamOnSixteenBytes)
{
    OwnedVertexData v;
    VertexChannelsLayout formats = kDefaultVertexChannelsLayout;
    ASSERT_TRUE(v.data.Resize(3, kVdPosition | kVdNormal | kVdUV0, 0, kSkinnedStreamsLayout, formats));
    EXPECT_EQ(v.data.GetStream(0).stride, 24);
    EXPECT_EQ(v.data.GetStream(0).offset, 0u);
    EXPECT_EQ(v.data.GetStream(1).stride, 8);
    // Stream 0 takes 3 x 24 = 72 bytes, and the next stream starts at the following multiple of
    // 16, which is 80. Its 3 x 8 = 24 bytes end the block at 104, so the end itself is not rounded
    // up.
    EXPECT_EQ(v.data.GetStream(1).offset, 80u);
    EXPECT_EQ(v.data.GetDataSize(), 104u);
    EXPECT_EQ(v.data.GetChannel(kShaderChannelTexCoord0).stream, 1);
    // A channel's offset counts from the start of its own stream, so the first channel of stream 1
    // is at 0 again.
    EXPECT_EQ(v.data.GetChannel(kShaderChannelTexCoord0).offset, 0);
    EXPECT_EQ(v.data.GetStreamsLayout().channelMasks[1], kVdUV0);
}

TEST(VertexData, OneStreamLayoutHelpersAgree)
{
    ChannelInfo channels[kShaderChannelCount];
    int offsets[kShaderChannelCount] = {};
    const uint32_t mask = kVdPosition | kVdColor | kVdTangent;
    // 12 bytes of position, 4 of colour and 16 of tangent make 32, with the tangent at 16. Both
    // helpers have to give the same numbers for the same mask.
    EXPECT_EQ(LayoutChannelsInOneStream(mask, kDefaultVertexChannelsLayout, channels), 32u);
    EXPECT_EQ(CalculateVertexSize(mask, kDefaultVertexChannelsLayout, offsets), 32u);
    EXPECT_EQ(channels[kShaderChannelTangent].offset, 16);
    EXPECT_EQ(offsets[kShaderChannelTangent], 16);
    VertexChannelsLayout halves = kDefaultVertexChannelsLayout;
    halves.channels[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
    // The position takes its pair from halves, 4 x 2 = 8 bytes, and the colour takes the default 4
    // bytes, which gives offset 8 and a stride of 12.
    EXPECT_EQ(
        LayoutChannelsInOneStreamWithDefaults(kVdPosition, halves, kVdColor, kDefaultVertexChannelsLayout, channels),
        12u);
    EXPECT_EQ(channels[kShaderChannelColor].offset, 8);
    EXPECT_EQ(GetChannelFormatSize(kChannelFormatUInt32), 4u);
    EXPECT_EQ(GetChannelFormatSize(200), 0u);
}

TEST(VertexData, LayoutsTooLargeForThirtyTwoBitsAreRefused)
{
    LogCapture log;
    OwnedVertexData v;
    // 0x20000000 vertices x 32 bytes wraps a 32-bit product to 0.
    EXPECT_FALSE(v.data.Resize(0x20000000u, kVdPosition | kVdColor | kVdTangent, 0, kDefaultStreamsLayout,
                               kDefaultVertexChannelsLayout));
    // A refused Resize has to leave the object empty, not half laid out, so mask, pointer and size
    // are checked together.
    EXPECT_EQ(v.data.GetChannelMask(), 0u);
    EXPECT_EQ(v.data.GetDataPtr(), nullptr);
    EXPECT_EQ(v.data.GetDataSize(), 0u);
    EXPECT_TRUE(log.Contains("does not fit 32-bit sizes"));
}

// ---- Resize ----

TEST(VertexData, ResizeKeepsTheValuesOfTheVerticesThatRemain)
{
    OwnedVertexData v;
    ASSERT_TRUE(v.data.Resize(4, kVdPosition, 0, kDefaultStreamsLayout, kDefaultVertexChannelsLayout));
    for (uint32_t i = 0; i < 4; ++i)
        VdFloats(v.data, kShaderChannelVertex, i)[0] = float(i + 1);
    // With no channel to set or remove, the position stays and only the vertex count changes: 2 x
    // 12 = 24 bytes.
    ASSERT_TRUE(v.data.Resize(2, 0, 0, kDefaultStreamsLayout, kDefaultVertexChannelsLayout));
    EXPECT_EQ(v.data.GetDataSize(), 24u);
    EXPECT_EQ(VdFloats(v.data, kShaderChannelVertex, 1)[0], 2.0f);
    // Growing back to four must not bring back the 3 and 4 written before the shrink. The two
    // added vertices read as zero.
    ASSERT_TRUE(v.data.Resize(4, 0, 0, kDefaultStreamsLayout, kDefaultVertexChannelsLayout));
    EXPECT_EQ(VdFloats(v.data, kShaderChannelVertex, 0)[0], 1.0f);
    EXPECT_EQ(VdFloats(v.data, kShaderChannelVertex, 1)[0], 2.0f);
    for (uint32_t i = 2; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(VdFloats(v.data, kShaderChannelVertex, i)[c], 0.0f);
}

TEST(VertexData, AddingAndRemovingChannelsMovesTheOthers)
{
    OwnedVertexData v;
    ASSERT_TRUE(v.data.Resize(3, kVdPosition | kVdUV0, 0, kDefaultStreamsLayout, kDefaultVertexChannelsLayout));
    for (uint32_t i = 0; i < 3; ++i)
        VdFloats(v.data, kShaderChannelTexCoord0, i)[1] = float(10 + i);
    // Colour comes before the texture coordinate in channel order, so adding it pushes that
    // channel from offset 12 to 16 and the stride from 20 to 24. The old values have to move with
    // it.
    ASSERT_TRUE(v.data.Resize(3, kVdColor, 0, kDefaultStreamsLayout, kDefaultVertexChannelsLayout));
    EXPECT_EQ(v.data.GetChannel(kShaderChannelTexCoord0).offset, 16);
    // The mask limits the fill to the colour bytes. The texture coordinates interleaved in the
    // same vertices must keep their values, which the loop below checks side by side.
    v.data.InitChannelsToDefaultValues(0, 3, kVdColor);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(VdFloats(v.data, kShaderChannelTexCoord0, i)[1], float(10 + i));
        const uint8_t* color =
            v.data.GetChannelDataPtr(kShaderChannelColor) + i * v.data.GetChannelStride(kShaderChannelColor);
        EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
    }
    // Without the position, colour moves to offset 0 and the texture coordinate to 4, and vertex 2
    // must still hold its 12.
    ASSERT_TRUE(v.data.Resize(3, 0, kVdPosition, kDefaultStreamsLayout, kDefaultVertexChannelsLayout));
    EXPECT_EQ(v.data.GetChannelMask(), kVdColor | kVdUV0);
    EXPECT_EQ(VdFloats(v.data, kShaderChannelTexCoord0, 2)[1], 12.0f);
    // Zero vertices need no bytes, so the old block goes and the pointer is null, although the
    // call itself succeeds.
    ASSERT_TRUE(v.data.Resize(0, 0, 0, kDefaultStreamsLayout, kDefaultVertexChannelsLayout));
    EXPECT_EQ(v.data.GetDataPtr(), nullptr);
}

TEST(VertexData, CopyFromAndSwap)
{
    OwnedVertexData a;
    ASSERT_TRUE(a.data.Resize(2, kVdPosition | kVdNormal, 0, kDefaultStreamsLayout, kDefaultVertexChannelsLayout));
    // The marked values sit in vertex 1, not vertex 0, so a copy that steps by a wrong stride
    // would miss them.
    VdFloats(a.data, kShaderChannelNormal, 1)[2] = 7.0f;
    VdFloats(a.data, kShaderChannelVertex, 1)[0] = 5.0f;
    OwnedVertexData whole;
    whole.data.CopyFrom(a.data, a.data.GetChannelMask());
    EXPECT_NE(whole.data.GetDataPtr(), a.data.GetDataPtr());
    EXPECT_EQ(VdFloats(whole.data, kShaderChannelNormal, 1)[2], 7.0f);
    OwnedVertexData normals;
    // Taking only the normal packs it anew: its offset drops from 12 to 0, the stride from 24 to
    // 12, and the block is 2 x 12 = 24 bytes.
    normals.data.CopyFrom(a.data, kVdNormal);
    EXPECT_EQ(normals.data.GetChannelMask(), kVdNormal);
    EXPECT_EQ(normals.data.GetDataSize(), 24u);
    EXPECT_EQ(VdFloats(normals.data, kShaderChannelNormal, 1)[2], 7.0f);

    uint8_t* blockOfA = a.data.GetDataPtr();
    // Swap exchanges the blocks and their layouts without copying vertices. Each wrapper then
    // frees the block it holds afterwards, so both are still freed once.
    a.data.Swap(normals.data);
    EXPECT_EQ(normals.data.GetDataPtr(), blockOfA);
    EXPECT_EQ(a.data.GetChannelMask(), kVdNormal);
}

// ---- Conversions ----

TEST(VertexData, EachConversionPair)
{
    struct Case
    {
        uint8_t sourceFormat, sourceDimension;
        std::vector<uint8_t> source;
        uint8_t destinationFormat, destinationDimension;
        std::vector<float> floats;     // when the destination is Float
        std::vector<uint8_t> bytesOut; // otherwise
    };
    auto floatBytes = [](std::vector<float> f)
    {
        std::vector<uint8_t> b(f.size() * 4);
        std::memcpy(b.data(), f.data(), b.size());
        return b;
    };
    // Takes raw half-float bit patterns: 0x3C00 is 1.0 and 0xC000 is -2.0.
    auto halfBytes = [](std::vector<uint16_t> h)
    {
        std::vector<uint8_t> b(h.size() * 2);
        std::memcpy(b.data(), h.data(), b.size());
        return b;
    };
    // Colour maps 0..255 to 0..1, and out-of-range floats are clamped, so 2.0 gives 255 and -0.2
    // gives 0. Byte is signed and divides by 127, so 0x80 reads as slightly less than -1. Writing
    // clamps to -1..1 first, so -7 gives 0x81 (-127). Ties round upwards: 0.5 x 127 = 63.5 gives
    // 64, while -63.5 gives -63 (0xC1). -0.504 x 127 = -64.008 gives -64 (0xC0).
    const Case cases[] = {
        {kChannelFormatFloat16, 2, halfBytes({0x3C00, 0xC000}), kChannelFormatFloat, 3, {1.0f, -2.0f, 0.0f}, {}},
        {kChannelFormatColor, 4, {255, 0, 128, 255}, kChannelFormatFloat, 4, {1.0f, 0.0f, 128.0f / 255.0f, 1.0f}, {}},
        {kChannelFormatByte, 3, {127, 0x80, 0}, kChannelFormatFloat, 3, {1.0f, -128.0f / 127.0f, 0.0f}, {}},
        {kChannelFormatFloat,
         4,
         floatBytes({1.0f, 0.0f, 128.0f / 255.0f, 2.0f}),
         kChannelFormatColor,
         4,
         {},
         {255, 0, 128, 255}},
        {kChannelFormatFloat, 3, floatBytes({-0.2f, 3.0f, -1.0f}), kChannelFormatColor, 4, {}, {0, 255, 0, 0}},
        {kChannelFormatFloat,
         4,
         floatBytes({1.0f, -1.0f, -0.504f, 0.5f}),
         kChannelFormatByte,
         4,
         {},
         {127, 0x81, 0xC0, 64}},
        {kChannelFormatFloat, 2, floatBytes({-0.5f, -7.0f}), kChannelFormatByte, 2, {}, {0xC1, 0x81}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        // The 0xEE filler makes the zero-filled components visible: a destination component that
        // was skipped would show 0xEE instead of 0.
        std::vector<uint8_t> out(16, 0xEE);
        const uint32_t stride = GetChannelFormatSize(c.destinationFormat) * c.destinationDimension;
        ASSERT_TRUE(ConvertVertexChannel(1, c.source.data(), uint32_t(c.source.size()), c.sourceFormat,
                                         c.sourceDimension, out.data(), stride, c.destinationFormat,
                                         c.destinationDimension))
            << i;
        if (c.destinationFormat == kChannelFormatFloat)
        {
            std::vector<float> got(c.floats.size());
            std::memcpy(got.data(), out.data(), got.size() * 4);
            EXPECT_EQ(got, c.floats) << i;
        }
        else
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.bytesOut.size()), c.bytesOut) << i;
    }
}

TEST(VertexData, UnsupportedConversionWritesNothing)
{
    // With a dimension of 2, even the widest of these formats needs 8 bytes, which is what the
    // source and destination arrays hold.
    const std::pair<uint8_t, uint8_t> pairs[] = {{kChannelFormatFloat, kChannelFormatFloat16},
                                                 {kChannelFormatUInt32, kChannelFormatFloat},
                                                 {kChannelFormatColor, kChannelFormatByte}};
    for (const auto& p : pairs)
    {
        // A new capture for each pair keeps the message of an earlier pair from satisfying the
        // check of a later one.
        LogCapture log;
        const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t out[8] = {};
        EXPECT_FALSE(ConvertVertexChannel(1, source, 8, p.first, 2, out, 8, p.second, 2));
        EXPECT_TRUE(log.Contains("Unsupported conversion of vertex formats"));
        for (uint8_t b : out)
            EXPECT_EQ(b, 0);
    }
}

TEST(VertexData, CopyChannelsConvertsAndWidensThroughWrappedArrays)
{
    // Colour bytes to floats and back give the same bytes.
    uint8_t colors[4] = {255, 0, 128, 255};
    float asFloats[4] = {};
    VertexData colorView, floatView;
    ASSERT_TRUE(colorView.WrapSingleChannel(colors, 1, kShaderChannelColor, {kChannelFormatColor, 4}));
    ASSERT_TRUE(floatView.WrapSingleChannel(asFloats, 1, kShaderChannelColor, {kChannelFormatFloat, 4}));
    EXPECT_EQ(floatView.GetDataSize(), 16u);
    // The byte 128 becomes 128/255, about 0.50196, and the copy back has to round it to 128 again.
    VertexData::CopyChannels(1, kVdColor, colorView, floatView);
    EXPECT_NEAR(asFloats[2], 0.50196f, 1e-5f);
    EXPECT_EQ(asFloats[3], 1.0f);
    uint8_t back[4] = {};
    VertexData backView;
    ASSERT_TRUE(backView.WrapSingleChannel(back, 1, kShaderChannelColor, {kChannelFormatColor, 4}));
    VertexData::CopyChannels(1, kVdColor, floatView, backView);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(colors, colors + 4));

    // Same format, wider: the extra component is zeroed; narrower keeps the first two.
    float three[6] = {1, 2, 3, 4, 5, 6};
    float four[8];
    // Fills the array with a non-zero pattern, so the fourth component can be 0 afterwards only if
    // the copy wrote it.
    std::memset(four, 0x7F, sizeof(four));
    VertexData threeView, fourView;
    ASSERT_TRUE(threeView.WrapSingleChannel(three, 2, kShaderChannelVertex, {kChannelFormatFloat, 3}));
    ASSERT_TRUE(fourView.WrapSingleChannel(four, 2, kShaderChannelVertex, {kChannelFormatFloat, 4}));
    // The source steps 12 bytes a vertex and the destination 16, so both strides have to be
    // honoured for the second vertex to come out as 4, 5, 6, 0.
    VertexData::CopyChannels(2, kVdPosition, threeView, fourView);
    EXPECT_EQ(std::vector<float>(four, four + 8), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0}));
    float two[4] = {};
    VertexData twoView;
    ASSERT_TRUE(twoView.WrapSingleChannel(two, 2, kShaderChannelVertex, {kChannelFormatFloat, 2}));
    VertexData::CopyChannels(2, kVdPosition, fourView, twoView);
    EXPECT_EQ(std::vector<float>(two, two + 4), (std::vector<float>{1, 2, 4, 5}));
    // Wrapped arrays belong to the caller: deallocating only forgets them.
    twoView.Deallocate();
    EXPECT_EQ(two[3], 5.0f);
}

TEST(VertexData, SwapByteOrderReversesFloatsAndHalvesOnly)
{
    OwnedVertexData v;
    VertexChannelsLayout formats = kDefaultVertexChannelsLayout;
    // Two halves take 4 bytes, so the vertex is 12 + 4 + 4 = 20 bytes, the length of the pattern
    // written below.
    formats.channels[kShaderChannelTexCoord0] = {kChannelFormatFloat16, 2};
    ASSERT_TRUE(v.data.Resize(1, kVdPosition | kVdColor | kVdUV0, 0, kDefaultStreamsLayout, formats));
    uint8_t* p = v.data.GetDataPtr();
    // Each byte holds its own position, so the expected list shows directly where each byte came
    // from: floats reversed in fours, colour bytes 12 to 15 in place, halves reversed in pairs.
    for (int i = 0; i < 20; ++i)
        p[i] = uint8_t(i);
    v.data.SwapByteOrder();
    EXPECT_EQ(std::vector<uint8_t>(p, p + 20),
              (std::vector<uint8_t>{3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 12, 13, 14, 15, 17, 16, 19, 18}));
}

// ---- Stored form ----

TEST(VertexData, ReadsEightEntriesAndTheSameByteSwapped)
{
    OwnedVertexData little;
    VdRead<false>(VdTwoVertexRecord(false).bytes, little.data);
    ExpectTwoVertexRecord(little.data);
    EXPECT_EQ(little.data.GetChannel(kShaderChannelColor).offset, 12);

    // The same record in the other byte order must give the same values. The colour bytes are not
    // reversed in either case.
    OwnedVertexData big;
    VdRead<true>(VdTwoVertexRecord(true).bytes, big.data);
    ExpectTwoVertexRecord(big.data);
}

// In a list of six, the last entry (index 5) describes the tangent, although index 5 of the
// eight-entry list is another channel. It has to land in the tangent channel and leave the texture
// coordinate slot empty. A colour stored with dimension 1 stands for a whole 4-byte colour and
// comes out with dimension 4.
TEST(VertexData, ReadsTheSixEntryLayout)
{
    VdBytes b;
    b.U32(kVdPosition | kVdColor | kVdTangent).U32(1).U32(6);
    b.Channel(0, 0, kChannelFormatFloat, 3).Channel(0, 0, 0, 0).Channel(0, 12, kChannelFormatColor, 1);
    b.Channel(0, 0, 0, 0).Channel(0, 0, 0, 0).Channel(0, 16, kChannelFormatFloat, 4);
    b.U32(32).F32(1).F32(2).F32(3).Raw({1, 2, 3, 4}).F32(5).F32(6).F32(7).F32(-1);
    OwnedVertexData v;
    VdRead<false>(b.bytes, v.data);
    EXPECT_EQ(v.data.GetChannelMask(), kVdPosition | kVdColor | kVdTangent);
    EXPECT_EQ(v.data.GetChannel(kShaderChannelColor).dimension, 4);
    EXPECT_EQ(v.data.GetChannel(kShaderChannelTangent).dimension, 4);
    EXPECT_EQ(v.data.GetChannel(kShaderChannelTangent).offset, 16);
    EXPECT_FALSE(v.data.HasChannel(kShaderChannelTexCoord2));
    EXPECT_EQ(VdFloats(v.data, kShaderChannelTangent, 0)[3], -1.0f);
}

TEST(VertexData, ReadsTheListlessLayoutInDefaultFormats)
{
    VdBytes b;
    // A list length of 0 leaves only the mask to go by, and there bit 5 means the tangent. 0x23
    // (bits 0, 1 and 5) therefore becomes 0x83 (bits 0, 1 and 7).
    b.U32(0x23).U32(1).U32(0);
    // Position 12, normal 12, tangent 16.
    b.U32(40);
    for (int i = 0; i < 10; ++i)
        b.F32(float(i));
    OwnedVertexData v;
    VdRead<false>(b.bytes, v.data);
    EXPECT_EQ(v.data.GetChannelMask(), 0x83u);
    EXPECT_EQ(v.data.GetStream(0).channelMask, 0x83u);
    EXPECT_EQ(v.data.GetChannel(kShaderChannelTangent).offset, 24);
    EXPECT_EQ(v.data.GetChannel(kShaderChannelTangent).dimension, 4);
    // The tangent starts at byte 24, after six floats numbered 0 to 5, so its first component is
    // 6.
    EXPECT_EQ(VdFloats(v.data, kShaderChannelTangent, 0)[0], 6.0f);
}

TEST(VertexData, OtherListLengthsLeaveNoChannelsButKeepTheBytes)
{
    LogCapture log;
    VdBytes b;
    b.U32(kVdPosition).U32(1).U32(7);
    for (int i = 0; i < 7; ++i)
        b.Channel(0, 0, kChannelFormatFloat, 3);
    b.U32(12).F32(1).F32(2).F32(3);
    b.U32(0xABCD); // whatever follows the field stays readable
    OwnedVertexData v;
    dynamic_array<uint8_t> stored = TransferTesting::Bytes(b.bytes);
    uint32_t after = 0;
    // Both fields go through one reader, so the second comes out right only if the first consumed
    // exactly its own bytes, including the 12 vertex bytes that no channel describes.
    TransferTesting::ReadWith<false>(stored,
                                     [&](StreamedBinaryRead<false>& reader)
                                     {
                                         reader.Transfer(v.data, "m_VertexData");
                                         reader.Transfer(after, "after");
                                     });
    EXPECT_TRUE(log.Contains("Unknown shader channel count"));
    EXPECT_EQ(v.data.GetChannelMask(), 0u);
    EXPECT_EQ(v.data.GetDataSize(), 12u);
    EXPECT_EQ(after, 0xABCDu);
}

TEST(VertexData, StoredSizeBelowTheLayoutIsRefused)
{
    LogCapture log;
    VdBytes b = VdTwoVertexRecord(false);
    // Claim 16 bytes where two 16-byte vertices need 32.
    std::vector<uint8_t> bytes(b.bytes.begin(), b.bytes.begin() + 48);
    const uint32_t claimed = 16;
    // Byte 44 holds the data size. The 16 bytes it claims are then appended, so the refusal comes
    // from comparing the size with the layout and not from running out of input.
    std::memcpy(bytes.data() + 44, &claimed, 4);
    bytes.insert(bytes.end(), 16, 0x55);
    OwnedVertexData v;
    VdRead<false>(bytes, v.data);
    EXPECT_EQ(v.data.GetChannelMask(), 0u);
    EXPECT_EQ(v.data.GetDataPtr(), nullptr);
    EXPECT_EQ(v.data.GetVertexCount(), 0u);
    EXPECT_TRUE(log.Contains("need 32"));
}

TEST(VertexData, BadStoredRecordsNeverReadPastTheirBytes)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Several of these records hold counts that would pass a 32-bit check by wrapping. A list of
    // 0x40000000 entries of 4 bytes, for example, is 2^32 bytes, which is 0 in 32 bits.
    std::vector<Case> cases;
    const std::vector<uint8_t> good = VdTwoVertexRecord(false).bytes;
    // Every truncation of a good record.
    for (size_t n = 0; n < good.size(); ++n)
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + n)});
    // A channel count past the bytes left.
    cases.push_back({"huge list", VdBytes().U32(1).U32(1).U32(0x40000000).bytes});
    // A data size past the bytes left.
    {
        // Keeps the record up to and including the data size, so no vertex bytes follow whatever
        // size is written there.
        std::vector<uint8_t> b(good.begin(), good.begin() + 48);
        const uint32_t huge = 0xFFFFFFF0u;
        std::memcpy(b.data() + 44, &huge, 4);
        cases.push_back({"huge data size", b});
    }
    // A vertex count whose size wraps 32 bits.
    {
        std::vector<uint8_t> b = good;
        // 0x10000000 vertices x 16 bytes is 2^32, which wraps to 0 in 32 bits and would then seem
        // to fit the 32 stored bytes.
        const uint32_t count = 0x10000000u;
        std::memcpy(b.data() + 4, &count, 4);
        cases.push_back({"wrapping vertex count", b});
    }
    // Formats, dimensions and streams outside their tables.
    for (auto patch : std::vector<std::pair<size_t, uint8_t>>{{14, 9}, {15, 200}, {12, 4}})
    {
        std::vector<uint8_t> b = good;
        // Bytes 12, 14 and 15 are the stream, format and dimension of the position entry. Stream 4
        // is one past the last, as streams run from 0 to 3.
        b[patch.first] = patch.second;
        cases.push_back({"bad channel", b});
    }
    for (const Case& c : cases)
    {
        LogCapture log;
        OwnedVertexData v;
        VdRead<false>(c.bytes, v.data);
        // Whatever was read describes only bytes that are there.
        const uint64_t end =
            uint64_t(v.data.GetStream(0).offset) + uint64_t(v.data.GetStream(0).stride) * v.data.GetVertexCount();
        // The end of stream 0 is computed in 64 bits, so the check cannot wrap itself. Without a
        // block it has to be 0.
        EXPECT_LE(end, v.data.GetDataPtr() ? v.data.GetDataSize() : 0u) << c.what << " " << c.bytes.size();
        // Truncated records are held only to the bounds check above, while the others must also
        // lose their channels.
        if (std::string(c.what) != "truncated")
        {
            EXPECT_EQ(v.data.GetChannelMask(), 0u) << c.what;
        }
    }
}

TEST(VertexData, RoundTripsThroughEveryTransferKind)
{
    OwnedVertexData source;
    VertexChannelsLayout formats = kDefaultVertexChannelsLayout;
    formats.channels[kShaderChannelTexCoord1] = {kChannelFormatFloat16, 2};
    // Stream 0 holds position and normal, 3 x 24 = 72 bytes padded to 80. Stream 1 holds colour
    // and two halves, 3 x 8 = 24 bytes, so the block is 104 bytes and mixes reversed and untouched
    // components.
    ASSERT_TRUE(source.data.Resize(3, kVdPosition | kVdNormal | kVdColor | (1u << kShaderChannelTexCoord1), 0,
                                   kSkinnedStreamsLayout, formats));
    // Steps of 7 do not repeat within 256 bytes, so each of the 104 bytes is different and a
    // misplaced or unswapped one shows. The loop also fills the padding between the streams, which
    // has to survive as well.
    for (uint32_t i = 0; i < source.data.GetDataSize(); ++i)
        source.data.GetDataPtr()[i] = uint8_t(i * 7 + 1);
    const std::vector<uint8_t> original(source.data.GetDataPtr(), source.data.GetDataPtr() + source.data.GetDataSize());
    // The ASSERT here leaves only the lambda, which keeps the byte comparison below it from
    // running on blocks of different sizes.
    auto expectSame = [&](const VertexData& read, const char* kind)
    {
        EXPECT_EQ(read.GetChannelMask(), source.data.GetChannelMask()) << kind;
        // Eight entries of 4 bytes make the 32 bytes compared.
        EXPECT_EQ(std::memcmp(read.GetChannels(), source.data.GetChannels(), 32), 0) << kind;
        ASSERT_EQ(read.GetDataSize(), source.data.GetDataSize()) << kind;
        EXPECT_EQ(std::vector<uint8_t>(read.GetDataPtr(), read.GetDataPtr() + read.GetDataSize()), original) << kind;
    };

    dynamic_array<uint8_t> little = TransferTesting::WriteField<false>(source.data, "m_VertexData");
    {
        OwnedVertexData read;
        TransferTesting::ReadField<false>(little, read.data, "m_VertexData");
        expectSame(read.data, "streamed");
    }
    dynamic_array<uint8_t> big = TransferTesting::WriteField<true>(source.data, "m_VertexData");
    // Writing the other byte order leaves the block as it was.
    EXPECT_EQ(std::vector<uint8_t>(source.data.GetDataPtr(), source.data.GetDataPtr() + original.size()), original);
    EXPECT_NE(TransferTesting::ToVector(big), TransferTesting::ToVector(little));
    {
        OwnedVertexData read;
        TransferTesting::ReadField<true>(big, read.data, "m_VertexData");
        expectSame(read.data, "swapped");
    }
    TypeTree tree;
    // The tree describes the stored fields, and the safe read below uses it to read the
    // little-endian bytes written earlier.
    TransferTesting::BuildFieldTree(tree, source.data, "m_VertexData");
    {
        OwnedVertexData read;
        const TransferTesting::ReadOutcome outcome =
            TransferTesting::SafeReadField(tree, little, read.data, 0, "m_VertexData");
        EXPECT_FALSE(outcome.corrupted);
        expectSame(read.data, "safe");
    }
    // The tree names the fields as stored.
    TypeTreeIterator field = tree.Root().FirstChild();
    ASSERT_TRUE(bool(field));
    EXPECT_STREQ(field.Type(), "VertexData");
    std::vector<std::string> names;
    for (TypeTreeIterator child = field.FirstChild(); child; child = child.Next())
        names.push_back(std::string(child.Name()) + ":" + child.Type());
    // Names, types and order are all compared, so renaming or reordering a transferred field fails
    // here even if the round trips still pass.
    EXPECT_EQ(names, (std::vector<std::string>{"m_CurrentChannels:unsigned int", "m_VertexCount:unsigned int",
                                               "m_Channels:vector", "m_DataSize:TypelessData"}));

    // Two steps past the first child reach m_Channels, the third field. Its one checked child is
    // the Array node, which holds the size and the element type.
    TypeTreeIterator channelsField = field.FirstChild().Next().Next();
    TypeTreeIterator array = channelsField.FirstChild();
    ASSERT_TRUE(bool(array));
    EXPECT_STREQ(array.Name(), "Array");
    std::vector<std::string> arrayNames;
    for (TypeTreeIterator child = array.FirstChild(); child; child = child.Next())
        arrayNames.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(arrayNames, (std::vector<std::string>{"size:int", "data:ChannelInfo"}));
    std::vector<std::string> elementNames;
    // The second child of Array is the element, so its children are the members of ChannelInfo in
    // stored order.
    for (TypeTreeIterator child = array.FirstChild().Next().FirstChild(); child; child = child.Next())
        elementNames.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(elementNames,
              (std::vector<std::string>{"stream:UInt8", "offset:UInt8", "format:UInt8", "dimension:UInt8"}));

    // The reference remapper leaves vertex data alone.
    {
        RemapPPtrTransfer remap(0, true);
        uint8_t* block = source.data.GetDataPtr();
        remap.Transfer(source.data, "m_VertexData");
        // The pointer is compared as well as the contents, so a block freed and rebuilt with equal
        // bytes would still be noticed.
        EXPECT_EQ(source.data.GetDataPtr(), block);
        expectSame(source.data, "remap");
    }

    // Empty vertex data writes a size of 0 and no bytes.
    OwnedVertexData empty;
    dynamic_array<uint8_t> none = TransferTesting::WriteField<false>(empty.data, "m_VertexData");
    // Mask, vertex count and list length take 4 bytes each, the eight all-zero entries 32 and the
    // data size 4, which makes 48. The list is written in full even when no channel is present.
    EXPECT_EQ(none.size(), 4u + 4u + 4u + 32u + 4u);
}
