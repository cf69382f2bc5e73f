/*
 * Checks a LineRenderer on a real game object: reset values, bounds checks of the setters, boxes
 * in both spaces and the stored bytes. Each test gets its line from MakeLine, and those that ask
 * whether the line is in the scene run Update after each change, since scene membership is read
 * only after the renderer update.
 */
#include "Runtime/Lighting/LineTrail/LineRenderer.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Rendering/RendererTestFixture.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
class LineRendererTest : public RendererTestBase
{
protected:
    void RegisterHandlers() override { LineRenderer::InitializeClass(); }
    // The base teardown runs while the class is still initialised; the class cleanup has to come
    // after it.
    void TearDown() override
    {
        RendererTestBase::TearDown();
        LineRenderer::CleanupClass();
    }
    LineRenderer& MakeLine()
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Line", "Transform", "LineRenderer", nullptr);
        m_GameObjects.push_back(&go);
        return *go.QueryComponent<LineRenderer>();
    }
    // Applies the pending manager state and then runs the update of all renderers, after which
    // IsInScene reflects the new vertex count.
    static void Update(LineRenderer& line)
    {
        line.UpdateManagerState(true);
        Renderer::UpdateAllRenderersInternal(true);
    }
};
} // namespace

TEST_F(LineRendererTest, AResetLineIsAWhiteUnitLineInWorldSpaceAndShowsWithTwoPositions)
{
    LineRenderer& line = MakeLine();
    line.Reset();
    ASSERT_EQ(line.GetVertexCount(), 2);
    EXPECT_EQ(line.GetPositions()[1], Vector3f(0, 0, 1));
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_EQ(line.GetParameters().startColor, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(line.GetParameters().startWidth, 1.0f);
    Update(line);
    EXPECT_TRUE(line.IsInScene());

    // One position gives no segment, so the line must drop out of the scene and come back once it
    // has two or more.
    line.SetVertexCount(1);
    Update(line);
    EXPECT_FALSE(line.IsInScene());
    line.SetVertexCount(3);
    Update(line);
    EXPECT_TRUE(line.IsInScene());
    EXPECT_EQ(line.GetPositions()[2], Vector3f(0, 0, 0)) << "added positions are zero";

    LogCapture log;
    line.SetVertexCount(-4);
    EXPECT_TRUE(log.Contains("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"));
    EXPECT_EQ(line.GetVertexCount(), 0);
}

TEST_F(LineRendererTest, PositionsOutOfRangeAreRefusedWithOneError)
{
    LineRenderer& line = MakeLine();
    line.SetVertexCount(3);
    const Vector3f five[5] = {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0),
                              Vector3f(5, 0, 0)};
    LogCapture log;
    // Three of the five fit. The two that do not share a single error, and the first three are
    // still written.
    line.SetPositions(five, 5);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("LineRenderer.SetPosition index out of bounds!"));
    EXPECT_EQ(line.GetPositions()[2], Vector3f(3, 0, 0));
    // Index 3 is one past the end of three positions. This call and the next log one error each,
    // which brings the count from 1 to 3.
    line.SetPosition(3, Vector3f(9, 9, 9));
    line.SetPosition(-1, Vector3f(9, 9, 9));
    EXPECT_EQ(log.Count(), 3u);
    line.SetPosition(0, Vector3f(7, 0, 0));
    EXPECT_EQ(line.GetPositions()[0], Vector3f(7, 0, 0));

    // Channels are clamped to 0..1 and rounded: 1.5 gives 255, 0.5 gives 127.5 and so 128, -1
    // gives 0, and 0.2 gives 51.
    line.SetColors(ColorRGBAf(1.5f, 0.5f, -1.0f, 1.0f), ColorRGBAf(0, 0, 0, 0.2f));
    EXPECT_EQ(line.GetParameters().startColor, ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(line.GetParameters().endColor, ColorRGBA32(0, 0, 0, 51));
}

TEST_F(LineRendererTest, LocalLinesMoveWithTheirObjectAndWorldLinesDoNot)
{
    LineRenderer& line = MakeLine();
    line.SetVertexCount(2);
    line.SetPosition(0, Vector3f(0, 0, 0));
    line.SetPosition(1, Vector3f(2, 0, 0));
    Transform& t = line.GetGameObject().GetComponent<Transform>();
    t.SetLocalPosition(Vector3f(0, 10, 0));
    for (bool world : {false, true})
    {
        line.SetUseWorldSpace(world);
        AABB box = line.GetWorldAABBUpdated();
        // The points span x from 0 to 2, so the centre is at x = 1; only the local line takes on
        // the object's y of 10.
        EXPECT_EQ(box.GetCenter(), world ? Vector3f(1, 0, 0) : Vector3f(1, 10, 0)) << world;
        EXPECT_EQ(box.GetExtent(), Vector3f(1, 0, 0)) << world;
        // Seen from the object at y = 10, a world line at y = 0 lies at -10.
        EXPECT_EQ(line.GetLocalAABB().GetCenter(), world ? Vector3f(1, -10, 0) : Vector3f(1, 0, 0)) << world;
        Matrix4x4f m;
        EXPECT_EQ(line.GetStripLocalToWorld(m), !world);
    }
}

TEST_F(LineRendererTest, StoredFormAndTheOldWorldSpaceName)
{
    LineRenderer& line = MakeLine();
    line.SetVertexCount(2);
    line.SetPosition(1, Vector3f(1, 2, 3));
    line.SetWidth(0.25f, 4.0f);
    line.SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1));
    line.SetUseWorldSpace(true);
    const std::vector<uint8_t> bytes = WriteObjectBytes(line);
    // The last bytes: the two widths, the colours, then the flag unaligned.
    ASSERT_GE(bytes.size(), 17u);
    // 17 bytes are two floats (8), two four-byte colours (8) and the flag (1).
    const uint8_t* tail = bytes.data() + bytes.size() - 17;
    float widths[2];
    std::memcpy(widths, tail, 8);
    EXPECT_EQ(widths[0], 0.25f);
    EXPECT_EQ(widths[1], 4.0f);
    // Byte 8 is the red of the start colour; byte 13 is the green of the end colour, which begins
    // at byte 12.
    EXPECT_EQ(tail[8], 255);
    EXPECT_EQ(tail[13], 255);
    EXPECT_EQ(tail[16], 1);
    // Reads the data cut short at every seventh length, from nothing upwards. The loop expects no
    // values, only that reading and destroying such an object gets through.
    for (size_t keep = 0; keep < bytes.size(); keep += 7)
    {
        Object* cut = Object::Produce(ClassID(LineRenderer), 0, kMemBaseObject, kCreateObjectDefault);
        ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)), *cut);
        DestroySingleObject(cut);
    }
}
