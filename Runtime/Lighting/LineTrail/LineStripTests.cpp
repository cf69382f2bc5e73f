/*
 * Checks the strip builder alone and then the whole path from scheduling to drawing. The
 * BuildLineStrip tests call the builder on plain arrays and compare vertices worked out by hand.
 * The StripSchedulingTest cases put FakeStrip sources through ScheduleStripGeometryJobs and
 * DrawStrip on a recording device, and read the vertices back from the recorded draws. Each of
 * them runs once without and once with a job queue, and NextFrame makes the chunks of the current
 * frame expire.
 */
#include "Runtime/Lighting/LineTrail/LineStrip.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Takes the parameters by value, since it sets the output pointer to its own array and the caller
// may go on using the original.
std::vector<StripVertex> BuildStrip(LineParameters p, const std::vector<Vector3f>& points)
{
    std::vector<StripVertex> out(points.size() * 2);
    p.outputVertices = out.data();
    BuildLineStrip(p, points.data(), points.size());
    return out;
}

// A line of points handed to the scheduling as it is.
class FakeStrip : public IStripSource
{
public:
    explicit FakeStrip(std::vector<Vector3f> points) : m_Points(std::move(points)) {}
    StripRenderState& GetStripState() override { return m_State; }
    size_t GetStripPointCount() const override { return m_Points.size(); }
    void CopyStripPoints(Vector3f* out) const override { std::copy(m_Points.begin(), m_Points.end(), out); }
    // Uses one colour for start and end and another for all five keys, so every vertex of a strip
    // must have the same colour and a test can tell which source was used.
    void GetStripParameters(LineParameters& out) const override
    {
        out = LineParameters();
        out.startColor = out.endColor = ColorRGBA32(10, 20, 30, 40);
        out.useColorKeys = m_Keyed;
        for (ColorRGBA32& key : out.colorKeys)
            key = ColorRGBA32(200, 90, 5, 250);
    }
    // False tells the scheduling to leave the points untransformed.
    bool GetStripLocalToWorld(Matrix4x4f&) const override { return false; }

    std::vector<Vector3f> m_Points;
    StripRenderState m_State;
    // Chooses between the key colours and the start and end colours.
    bool m_Keyed = false;
};

DynamicGeometryBuffer* MakePackedStripGeometry(GfxDevice& device)
{
    return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 2, 0, 0);
}

class StripSchedulingTest : public ::testing::TestWithParam<bool>
{
protected:
    // The factory is set before the device is put in use, so that the geometry buffer is made by
    // it.
    void SetUp() override
    {
        if (GetParam())
            CreateJobQueue();
        m_Device = QUELT_NEW(RecordingGfxDevice, kMemGfxDevice)();
        m_Device->SetDynamicGeometryBufferFactory(MakePackedStripGeometry);
        SetGfxDevice(m_Device);
    }
    // The device goes first, while the job queue it may have used still exists.
    void TearDown() override
    {
        DestroyGfxDevice();
        if (GetParam())
            DestroyJobQueue();
    }
    // Ends the device's job frame, then advances the frame counter, then passes the new number to
    // the buffer. The counter must advance before it is read for NewFrame, or the buffer would be
    // told the old frame.
    void NextFrame()
    {
        m_Device->EndGeometryJobFrame();
        AdvanceDynamicGeometryFrame();
        m_Device->GetDynamicGeometryBuffer()->NewFrame(GetDynamicGeometryFrame());
    }
    RecordingGfxDevice* m_Device = nullptr;
};
} // namespace

TEST(BuildLineStrip, TwoPointsGetUAcrossAndVAlongEachPair)
{
    LineParameters p;
    p.startWidth = p.endWidth = 2.0f;
    const std::vector<StripVertex> v = BuildStrip(p, {Vector3f(0, 0, -5), Vector3f(4, 0, -5)});
    // x, y, z, u, v per vertex. The line runs along x, so the side is (0, 1), and a width of 2
    // puts the pair at y = -1 and y = +1; the lower vertex has v = 1.
    const float expected[4][5] = {{0, -1, -5, 0, 1}, {0, 1, -5, 0, 0}, {4, -1, -5, 1, 1}, {4, 1, -5, 1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].position.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].position.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].position.z, expected[i][2]) << i;
        EXPECT_EQ(v[i].uv[0], expected[i][3]) << i;
        EXPECT_EQ(v[i].uv[1], expected[i][4]) << i;
    }
}

// Both points lie on the line of sight, so the cross product is zero and cannot be normalised.
// Each pair must collapse onto its point without producing NaN.
TEST(BuildLineStrip, PointsOnTheViewAxisGiveAZeroSideVector)
{
    LineParameters p;
    const std::vector<StripVertex> v = BuildStrip(p, {Vector3f(0, 0, -1), Vector3f(0, 0, -9)});
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(v[2 * i].position, v[2 * i + 1].position) << i;
        EXPECT_FALSE(std::isnan(v[2 * i].position.x));
    }
}

TEST(BuildLineStrip, HalfWidthsFollowThePointIndexNotTheLength)
{
    LineParameters p;
    p.startWidth = 1.0f;
    p.endWidth = 3.0f;
    // The middle point is only a hundredth of the way along, yet as point 1 of 0..2 it has t =
    // 0.5, so its width is 2 and its half width 1.
    const std::vector<StripVertex> v = BuildStrip(p, {Vector3f(0, 0, -5), Vector3f(0.1f, 0, -5), Vector3f(10, 0, -5)});
    const float half[3] = {0.5f, 1.0f, 1.5f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(v[2 * i + 1].position.y, half[i]) << i;
        EXPECT_FLOAT_EQ(v[2 * i].position.y, -half[i]) << i;
    }
    // The world-to-camera matrix is applied first.
    p.worldToCamera.SetTranslate(Vector3f(0, 0, -5));
    const std::vector<StripVertex> moved = BuildStrip(p, {Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    EXPECT_FLOAT_EQ(moved[0].position.z, -5.0f);
}

TEST(BuildLineStrip, ColoursFromStartAndEndOrFromTheFiveKeys)
{
    LineParameters p;
    p.startColor = ColorRGBA32(255, 0, 0, 255);
    p.endColor = ColorRGBA32(0, 0, 255, 51);
    const std::vector<StripVertex> plain = BuildStrip(p, {Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(2, 0, -5)});
    EXPECT_EQ(plain[0].color, ColorRGBA32(255, 0, 0, 255));
    // t = 0.5: red and blue are 127.5 rounded to 128, and alpha is halfway between 1 and 0.2, so
    // 0.6 * 255 = 153.
    EXPECT_EQ(plain[2].color, ColorRGBA32(128, 0, 128, 153));
    EXPECT_EQ(plain[3].color, plain[2].color);
    EXPECT_EQ(plain[4].color, ColorRGBA32(0, 0, 255, 51));

    p.useColorKeys = true;
    p.colorKeys[0] = ColorRGBA32(0, 0, 0, 0);
    p.colorKeys[1] = ColorRGBA32(100, 100, 100, 100);
    p.colorKeys[2] = ColorRGBA32(200, 200, 200, 200);
    p.colorKeys[3] = ColorRGBA32(0, 255, 10, 255);
    p.colorKeys[4] = ColorRGBA32(255, 0, 250, 255);
    // With two points, t takes only the values 0 and 1, the two ends of the key range.
    const std::vector<StripVertex> keyed = BuildStrip(p, {Vector3f(0, 0, -5), Vector3f(1, 0, -5)});
    EXPECT_EQ(keyed[0].color, ColorRGBA32(0, 0, 0, 0));
    // t = 1: key 3 and 255/256 of the step to key 4, rounded down per channel.
    EXPECT_EQ(keyed[2].color, ColorRGBA32(254, 0, 249, 255));
    // Five points step t by 0.25. The second lands just short of key 1, since 100 * 255 / 256 is
    // cut to 99.
    const std::vector<StripVertex> five = BuildStrip(
        p, {Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(2, 0, -5), Vector3f(3, 0, -5), Vector3f(4, 0, -5)});
    // t = 0.25: k = 65535, key 0, factor 255.
    EXPECT_EQ(five[2].color, ColorRGBA32(99, 99, 99, 99));
}

// Follows three sources through one frame, a change of camera and the next frame. The source with
// a single point sits between the others to show that it takes up neither a job nor any room in
// the chunk.
TEST_P(StripSchedulingTest, JobsFillTheFramesChunkAndAreRebuiltForANewFrameOrCamera)
{
    FakeStrip a({Vector3f(0, 0, -5), Vector3f(1, 0, -5)});
    FakeStrip lone({Vector3f(1, 1, 1)});
    FakeStrip b({Vector3f(0, 0, -5), Vector3f(0, 1, -5), Vector3f(0, 2, -5)});
    IStripSource* sources[3] = {&a, &lone, &b};
    ScheduleStripGeometryJobs(sources, 3, Matrix4x4f::identity, 7);
    DynamicGeometryBuffer& buffer = *m_Device->GetDynamicGeometryBuffer();
    ASSERT_TRUE(buffer.IsChunkValid(a.m_State.chunk));
    EXPECT_EQ(a.m_State.chunk.chunkId, b.m_State.chunk.chunkId);
    EXPECT_FALSE(buffer.IsChunkValid(lone.m_State.chunk)) << "one point makes no job";
    EXPECT_EQ(a.m_State.byteOffset, 0u);
    // a has two points, so four vertices of 24 bytes come before b.
    EXPECT_EQ(b.m_State.byteOffset, 4u * 24u);
    EXPECT_EQ(b.m_State.vertexCount, 6u);
    const DynamicGeometryChunkInfo* info = buffer.GetChunkInfo(a.m_State.chunk);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->topology, int(kPrimitiveTriangleStrip));
    // Four vertices of a and six of b.
    EXPECT_EQ(info->vertexCount, 10u);

    // Drawn: b's six vertices from its offset, in its colour.
    ChannelAssigns channels;
    DrawStrip(b, Matrix4x4f::identity, nullptr, channels);
    // Nothing is recorded for the single point, so the draw count below stays at one.
    DrawStrip(lone, Matrix4x4f::identity, nullptr, channels);
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);
    const RecordedGfxDraw& draw = m_Device->GetDraws()[0];
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(draw.ranges[0].vertexCount, 6u);
    ASSERT_EQ(draw.vertices[0].size(), 6u * 24u);
    StripVertex first;
    std::memcpy(&first, draw.vertices[0].data(), sizeof first);
    EXPECT_EQ(first.color, ColorRGBA32(10, 20, 30, 40));
    // The segment points up, so the direction is (0,-1,0) and the side is (-1,0). The first vertex
    // subtracts half the default width of 1 times that side and lands at x = +0.5.
    EXPECT_FLOAT_EQ(first.position.x, 0.5f) << "the side of a vertical line is along x";

    // Same camera, same frame: kept.
    const DynamicGeometryChunkHandle kept = a.m_State.chunk;
    ScheduleStripGeometryJobs(sources, 3, Matrix4x4f::identity, 7);
    EXPECT_EQ(a.m_State.chunk.chunkId, kept.chunkId);
    // Another camera: rebuilt.
    ScheduleStripGeometryJobs(sources, 1, Matrix4x4f::identity, 8);
    EXPECT_NE(a.m_State.chunk.chunkId, kept.chunkId);
    EXPECT_EQ(a.m_State.cameraInstanceID, 8);
    // Next frame: last frame's chunk is not valid and nothing draws from it.
    NextFrame();
    // b still holds its old offset and vertex count; the chunk check alone keeps it from being
    // drawn.
    EXPECT_FALSE(buffer.IsChunkValid(b.m_State.chunk));
    DrawStrip(b, Matrix4x4f::identity, nullptr, channels);
    EXPECT_EQ(m_Device->GetDraws().size(), 1u);
    ScheduleStripGeometryJobs(sources, 3, Matrix4x4f::identity, 8);
    EXPECT_TRUE(buffer.IsChunkValid(b.m_State.chunk));
}

// 300 strips make batches of 128, 128 and 44. Strips share a chunk within a batch and never across
// two.
TEST_P(StripSchedulingTest, BatchesOfAHundredAndTwentyEight)
{
    std::vector<FakeStrip> strips;
    for (int i = 0; i < 300; ++i)
        strips.emplace_back(std::vector<Vector3f>{Vector3f(float(i), 0, -5), Vector3f(float(i), 1, -5)});
    // Pointers are collected only after strips is complete, because growing the vector would move
    // its elements.
    std::vector<IStripSource*> sources;
    for (FakeStrip& s : strips)
        sources.push_back(&s);
    ScheduleStripGeometryJobs(sources.data(), sources.size(), Matrix4x4f::identity, 1);
    EXPECT_EQ(strips[0].m_State.chunk.chunkId, strips[127].m_State.chunk.chunkId);
    EXPECT_NE(strips[127].m_State.chunk.chunkId, strips[128].m_State.chunk.chunkId);
    EXPECT_NE(strips[255].m_State.chunk.chunkId, strips[256].m_State.chunk.chunkId);
    // Strip 129 is second in its batch, after one strip of 4 * 24 = 96 bytes; offsets restart with
    // every batch.
    EXPECT_EQ(strips[129].m_State.byteOffset, 96u);
    ChannelAssigns channels;
    for (FakeStrip& s : strips)
        DrawStrip(s, Matrix4x4f::identity, nullptr, channels);
    ASSERT_EQ(m_Device->GetDraws().size(), 300u);
    // Every strip's own vertices reached its draw.
    for (size_t i = 0; i < strips.size(); i += 37)
    {
        StripVertex v;
        std::memcpy(&v, m_Device->GetDraws()[i].vertices[0].data(), sizeof v);
        // Strip i stands upright at x = i, so its first vertex lies half a width to the right. The
        // differing x shows that no strip drew another's range.
        EXPECT_FLOAT_EQ(v.position.x, float(i) + 0.5f) << i;
    }
}

// A device that keeps vertex colours blue first gets every strip colour, from
// start and end or from the keys, with its red and blue bytes exchanged.
TEST_P(StripSchedulingTest, ColoursReachTheDeviceInTheByteOrderItKeeps)
{
    // One combination of device byte order and colour source, with the colour bytes expected in
    // the recorded vertices.
    struct Case
    {
        bool reversed;
        bool keyed;
        ColorRGBA32 drawn;
    };
    const Case cases[] = {
        {false, false, ColorRGBA32(10, 20, 30, 40)},
        {true, false, ColorRGBA32(30, 20, 10, 40)},
        {false, true, ColorRGBA32(200, 90, 5, 250)},
        {true, true, ColorRGBA32(5, 90, 200, 250)},
    };
    // The capability outlives this test, so its value is kept and put back after the loop.
    const bool saved = GetGraphicsCaps().reversedVertexColorByteOrder;
    ChannelAssigns channels;
    for (const Case& c : cases)
    {
        // Set before scheduling, which reads the capability when it fills in the job.
        GetGraphicsCaps().reversedVertexColorByteOrder = c.reversed;
        FakeStrip strip({Vector3f(0, 0, -5), Vector3f(0, 1, -5)});
        strip.m_Keyed = c.keyed;
        IStripSource* sources[1] = {&strip};
        ScheduleStripGeometryJobs(sources, 1, Matrix4x4f::identity, 7);
        // Draws add up over the cases, so each case looks for exactly one more than before.
        const size_t before = m_Device->GetDraws().size();
        DrawStrip(strip, Matrix4x4f::identity, nullptr, channels);
        ASSERT_EQ(m_Device->GetDraws().size(), before + 1);
        const std::vector<uint8_t>& bytes = m_Device->GetDraws().back().vertices[0];
        ASSERT_EQ(bytes.size(), 4u * 24u);
        for (size_t v = 0; v < 4; ++v)
        {
            StripVertex vertex;
            std::memcpy(&vertex, bytes.data() + v * sizeof vertex, sizeof vertex);
            EXPECT_EQ(vertex.color, c.drawn) << "reversed " << c.reversed << ", keyed " << c.keyed << ", vertex " << v;
        }
        NextFrame();
    }
    GetGraphicsCaps().reversedVertexColorByteOrder = saved;
}

// Bool() yields false and true: without a job queue and with one.
INSTANTIATE_TEST_SUITE_P(AtOnceAndOnWorkers, StripSchedulingTest, ::testing::Bool());
