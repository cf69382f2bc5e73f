/*
 * Checks the cube face tables and both face drawing calls against values written out by hand. The
 * first test needs only matrix arithmetic; the others draw through the CameraPassTest fixture and
 * then inspect what m_Recording noted: bound targets, call counts and call arguments. Each of them
 * creates its texture first and clears the recording afterwards, so that the assertions see just
 * the draw under test.
 */
#include "Runtime/Rendering/CubeFaceDrawing.h"

#include "Runtime/Rendering/CameraPassesForTests.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CubeFaceDrawing, EachFaceLooksDownItsAxisWithAnUprightFrame)
{
    // The direction a face camera looks (camera space -z) in world space,
    // and the world direction at the face's top edge (camera +y) as the
    // face table gives them.
    struct Case
    {
        int face;
        Vector3f forward, up;
    };
    const Case cases[] = {
        {0, Vector3f(1, 0, 0), Vector3f(0, -1, 0)}, {1, Vector3f(-1, 0, 0), Vector3f(0, -1, 0)},
        {2, Vector3f(0, 1, 0), Vector3f(0, 0, 1)},  {3, Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
        {4, Vector3f(0, 0, 1), Vector3f(0, -1, 0)}, {5, Vector3f(0, 0, -1), Vector3f(0, -1, 0)},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.face);
        // The camera stands away from the origin, so a view matrix that dropped or misordered the
        // translation would fail here.
        const Matrix4x4f view = GetCubeFaceViewMatrix(k.face, Vector3f(5, 6, 7));
        // A point one unit ahead of the camera lands on the camera's -z axis.
        const Vector3f ahead = view.MultiplyPoint3(Vector3f(5, 6, 7) + k.forward);
        // All inputs are small whole numbers, which floats hold exactly, so no tolerance is
        // needed.
        EXPECT_EQ(ahead, Vector3f(0, 0, -1));
        EXPECT_EQ(view.MultiplyPoint3(Vector3f(5, 6, 7) + k.up), Vector3f(0, 1, 0));
        // The centre of the face's corner directions is its axis.
        Vector3f centre(0, 0, 0);
        for (const Vector3f& d : kCubeFaceCornerDirections[k.face])
            centre += d;
        // For face 0 the corners sum to (4, 0, 0), and a quarter of that is (1, 0, 0). A corner
        // with a wrong sign would pull the mean off the axis.
        EXPECT_EQ(centre * 0.25f, k.forward);
    }
}

namespace
{
// Turns the raw recording into the two sequences the tests compare: texture coordinates and
// bindings of one cube.
class CubeFaceDrawingTest : public CameraPassTest
{
protected:
    // The texture coordinates of every immediate-mode vertex, in order.
    std::vector<Vector3f> TexCoords() const
    {
        std::vector<Vector3f> out;
        // Arguments are recorded as text, so they are parsed back into floats before comparing.
        for (const RecordedGfxCall& call : m_Recording->GetCalls())
            if (std::string(call.name) == "ImmediateTexCoordAll")
                out.push_back(Vector3f(std::stof(call.args[0]), std::stof(call.args[1]), std::stof(call.args[2])));
        return out;
    }
    std::vector<BoundTarget> CubeTargets(const RenderTexture& cube) const
    {
        std::vector<BoundTarget> out;
        // Matching on the colour surface leaves out the final switch to the back buffer, which is
        // also a target change.
        for (const BoundTarget& t : m_Recording->targets)
            if (t.color == cube.GetColorSurfaceHandle().object)
                out.push_back(t);
        return out;
    }
};
} // namespace

TEST_F(CubeFaceDrawingTest, EveryRealMipLevelOfEachMaskedFaceGetsOneQuad)
{
    struct Case
    {
        const char* name;
        int size;
        bool mips;
        int mask;
        int levels;
    };
    // The level counts are literals and not taken from CountCubeFaceMipLevels, so an error there
    // shows up. The rows expect 8 * 6 = 48, 5 * 2 = 10 and 1 * 6 = 6 quads.
    const Case cases[] = {
        {"128 with mips: 128 down to 1", 128, true, kAllCubeFacesMask, 8},
        {"two faces of 16 with mips", 16, true, (1 << 1) | (1 << 4), 5},
        {"no mips: the top level alone", 128, false, kAllCubeFacesMask, 1},
    };
    Quelt::Material* material = MakeMaterial(MakeShader(SinglePassShaderText("Filter")));
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        RenderTexture* cube = MakeCubeTexture(k.size, k.mips);
        ASSERT_TRUE(cube->Create());
        m_Recording->ClearCalls();
        m_Recording->targets.clear();
        EXPECT_FALSE(RenderCubeFaces(*material, k.mask, *cube));
        std::vector<BoundTarget> expected;
        // Levels form the outer loop and faces the inner one, as in RenderCubeFaces; the
        // comparison below is by position, so the order matters.
        for (int mip = 0; mip < k.levels; ++mip)
            for (int face = 0; face < kCubeFaceCount; ++face)
                if ((k.mask & (1 << face)) != 0)
                    expected.push_back(BoundTarget{cube->GetColorSurfaceHandle().object, mip, face});
        const std::vector<BoundTarget> bound = CubeTargets(*cube);
        // Fatal on a mismatch, because the loop below indexes both vectors with one counter.
        ASSERT_EQ(bound.size(), expected.size());
        for (size_t i = 0; i < bound.size(); ++i)
        {
            EXPECT_EQ(bound[i].mip, expected[i].mip) << i;
            EXPECT_EQ(bound[i].face, expected[i].face) << i;
        }
        EXPECT_EQ(m_Recording->CountCalls("ImmediateBegin"), int(expected.size()));
        // Holds while neither clear flag is set in the graphics caps.
        EXPECT_EQ(m_Recording->CountCalls("Clear"), 0);
        EXPECT_EQ(RenderTexture::GetActive(), nullptr) << "the back buffer is active again";
    }
}

TEST_F(CubeFaceDrawingTest, TheQuadCarriesTheFaceCornerDirectionsAndTheLevelIsSetPerDraw)
{
    Quelt::Material* material = MakeMaterial(MakeShader(SinglePassShaderText("Filter")));
    // Size 2 with mips is the smallest chain with more than one level: 2 and 1.
    RenderTexture* cube = MakeCubeTexture(2, true);
    ASSERT_TRUE(cube->Create());
    m_Recording->ClearCalls();
    RenderCubeFaces(*material, 1 << 3, *cube);
    const std::vector<Vector3f> coords = TexCoords();
    ASSERT_EQ(coords.size(), 8u) << "two levels, four corners each";
    // Corners (0,0), (0,1), (1,1), (1,0): the table's columns 0, 3, 2, 1.
    const int order[] = {0, 3, 2, 1};
    // The second level repeats the same four directions, hence the wrap at 4: entry 5 is corner
    // (0,1) again, column 3.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(coords[size_t(i)], kCubeFaceCornerDirections[3][order[i % 4]]) << i;
    // One property upload for each of the two levels, since a single face is selected.
    EXPECT_EQ(m_Recording->CountCalls("SetShaderPropertiesCopied"), 2);
}

TEST_F(CubeFaceDrawingTest, DevicesThatMustClearFirstClearEachFaceToRed)
{
    Quelt::Material* material = MakeMaterial(MakeShader(SinglePassShaderText("Filter")));
    RenderTexture* cube = MakeCubeTexture(4, false);
    ASSERT_TRUE(cube->Create());
    // BeginCubeFaceDraw reads the caps at each draw, so setting the flag just before the call is
    // enough.
    GetGraphicsCaps().clearColorWhenDrawingCubeFaces = true;
    m_Recording->ClearCalls();
    RenderCubeFaces(*material, kAllCubeFacesMask, *cube);
    // Six faces times the single level of a texture without mips.
    EXPECT_EQ(m_Recording->CountCalls("Clear"), 6);
}

TEST_F(CubeFaceDrawingTest, OneFaceDrawTargetsThatFaceAndLevelOnly)
{
    struct Case
    {
        const char* name;
        bool cube;
        int face, mip;
        int drawn;
        int boundFace;
    };
    // The last field is the face expected in the binding: -1 for the 2D texture, although face 4
    // is requested. Rows that draw nothing never have it compared.
    const Case cases[] = {
        {"face 3 of level 2 of a cube", true, 3, 2, 1, 3},
        {"a 2D destination has one face", false, 4, 1, 1, -1},
        {"no seventh face", true, 6, 0, 0, 0},
        {"no face below 0", true, -1, 0, 0, 0},
    };
    Quelt::Material* material = MakeMaterial(MakeShader(SinglePassShaderText("Filter")));
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        RenderTexture* texture = MakeCubeTexture(8, true);
        // The 2D case reuses the cube helper and switches the dimension before Create, so the
        // surface is made as 2D.
        if (!k.cube)
        {
            texture->SetDimension(kTexDim2D);
            texture->AwakeFromLoad(kAwakeCreatedFromCode);
        }
        ASSERT_TRUE(texture->Create());
        m_Recording->ClearCalls();
        m_Recording->targets.clear();
        RenderCubeFace(*material, *texture, k.face, k.mip, 0.5f);
        EXPECT_EQ(m_Recording->CountCalls("ImmediateBegin"), k.drawn);
        const std::vector<BoundTarget> bound = CubeTargets(*texture);
        // The draw count doubles as the binding count: a face out of range must return before it
        // touches the target.
        ASSERT_EQ(bound.size(), size_t(k.drawn));
        // Nothing was bound, so bound[0] below would not exist.
        if (k.drawn == 0)
            continue;
        EXPECT_EQ(bound[0].mip, k.mip);
        EXPECT_EQ(bound[0].face, k.boundFace);
        // The depth argument reaches the vertices unchanged, and 0.5 has an exact float value, so
        // comparing text is reliable.
        EXPECT_EQ(m_Recording->CallTexts("ImmediateVertex"),
                  (std::vector<std::string>{"ImmediateVertex(0, 0, 0.5)", "ImmediateVertex(0, 1, 0.5)",
                                            "ImmediateVertex(1, 1, 0.5)", "ImmediateVertex(1, 0, 0.5)"}));
        const std::vector<Vector3f> coords = TexCoords();
        ASSERT_EQ(coords.size(), 4u);
        // The second vertex reads column 3, which tells the quad's winding from the table's own
        // order. The 2D case also takes its directions from the requested face.
        EXPECT_EQ(coords[1], kCubeFaceCornerDirections[k.face][3]) << "corner (0,1)";
        EXPECT_EQ(RenderTexture::GetActive(), texture) << "the caller unsets the target";
        // RenderCubeFace leaves the texture active, so it is unbound before the next case makes
        // another.
        RenderTexture::SetActive(nullptr);
    }
}
