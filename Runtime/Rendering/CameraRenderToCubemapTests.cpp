/*
 * Calls StandaloneRenderToCubemap with cube render textures, cubemaps and unsuitable textures on a
 * recording device. The tests check either what the device recorded, such as draws, bound targets
 * and calls, or what a render step sees in the middle of a face. Those steps are lambdas without
 * captures, so what they gather is reached through function statics that each test sets again
 * before use. Snapshots of the camera's settings before and after a call show that it comes back
 * unchanged, whether the call succeeds or is refused.
 */
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Rendering/CubeFaceDrawing.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Textures/Cubemap.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
bool SameFaceMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // An exact comparison, which works because the expected matrices are built by the same
    // functions with the same inputs as the recorded ones.
    return std::equal(a.GetPtr(), a.GetPtr() + 16, b.GetPtr());
}

class CameraRenderToCubemapTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        CameraPassTest::SetUp();
        m_Material = MakeMaterial(MakeShader(SinglePassShaderText("Plain")));
        // Off the origin, so a face view that left out the camera's position would not match.
        m_Camera->GetComponent<Transform>().SetPosition(Vector3f(1, 2, 3));
    }
    Cubemap* MakeCubemap(int size, TextureFormat format)
    {
        Cubemap* cubemap = Make<Cubemap>();
        // An ASSERT works only in functions that return void, so this helper uses EXPECT and
        // returns the cubemap either way.
        EXPECT_TRUE(cubemap->InitTexture(size, size, format, 0, 6, 1));
        return cubemap;
    }
    // The camera's settings as a render outside the loop must leave them.
    struct Settings
    {
        float fov, aspect;
        int path;
        bool implicitFov, implicitAspect, implicitView;
        RenderTexture* target;
        // Compares the floats exactly too: the old values have to be put back as they were, not
        // come out nearly the same.
        bool operator==(const Settings&) const = default;
    };
    Settings Read() const
    {
        // The values follow the member order of Settings. Fields of the same type would swap
        // without a compile error.
        return Settings{m_Camera->GetFov(),           m_Camera->GetAspect(),
                        m_Camera->GetRenderingPath(), m_Camera->IsImplicitFieldOfView(),
                        m_Camera->IsImplicitAspect(), m_Camera->IsImplicitWorldToCameraMatrix(),
                        m_Camera->GetTargetTexture()};
    }
    Quelt::Material* m_Material = nullptr;
};

} // namespace

TEST_F(CameraRenderToCubemapTest, EachSelectedFaceIsDrawnWithItsViewAndCopiedIntoItsFace)
{
    // The camera stands at (1, 2, 3) and culls: one renderer straight ahead
    // of each selected face (+x, -y, -z), none seen by another face.
    MakeRenderer(Vector3f(11, 2, 3), m_Material);
    // Each renderer stands 10 units from the camera along one axis: here -8 - 2 = -10 on y, and on
    // the next line -7 - 3 = -10 on z. That puts it in the middle of one face's view and outside
    // the others.
    MakeRenderer(Vector3f(1, -8, 3), m_Material);
    MakeRenderer(Vector3f(1, 2, -7), m_Material);
    RenderTexture* cube = MakeCubeTexture(32);
    ASSERT_TRUE(cube->Create());
    // The faces are not drawn with path 3, so finding it again afterwards shows that it was put
    // back and not merely left alone.
    m_Camera->SetRenderingPath(3);
    const Settings before = Read();
    // 1 + 8 + 32 = 41, with gaps between the bits, so a loop that took the first three faces would
    // be caught.
    const int mask = (1 << 0) | (1 << 3) | (1 << 5);

    // Drops the draws and targets recorded during the setup, so the lists hold those of the call
    // alone.
    m_Recording->ClearDrawStates();
    m_Recording->targets.clear();
    ASSERT_TRUE(m_Camera->StandaloneRenderToCubemap(cube, mask));

    const std::vector<DrawState>& states = m_Recording->GetDrawStates();
    const int faces[] = {0, 3, 5};
    // One draw of the renderer per face, each under the face's view; the
    // copies into the cube come after them.
    std::vector<const DrawState*> sceneDraws;
    // The copies are drawn under an identity view, and a face view from (1, 2, 3) cannot be
    // identity, so this test separates the two kinds of draw.
    for (const DrawState& s : states)
        if (!SameFaceMatrix(s.view, Matrix4x4f::identity))
            sceneDraws.push_back(&s);
    ASSERT_EQ(sceneDraws.size(), 3u);
    Matrix4x4f ninety;
    // Near and far stay the camera's own; the face render fixes only the angle and the aspect.
    ninety.SetPerspective(90.0f, 1.0f, m_Camera->GetNear(), m_Camera->GetFar());
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(faces[i]);
        EXPECT_TRUE(SameFaceMatrix(sceneDraws[i]->view, GetCubeFaceViewMatrix(faces[i], Vector3f(1, 2, 3))));
        EXPECT_TRUE(SameFaceMatrix(sceneDraws[i]->projection, ninety));
    }
    // The cube's faces are bound in the order of the mask, at mip 0.
    std::vector<int> cubeFaces;
    // The 2D face texture is bound in between and has another colour surface, so its entries are
    // passed over.
    for (const BoundTarget& t : m_Recording->targets)
        if (t.color == cube->GetColorSurfaceHandle().object)
        {
            EXPECT_EQ(t.mip, 0);
            cubeFaces.push_back(t.face);
        }
    EXPECT_EQ(cubeFaces, std::vector<int>({0, 3, 5}));
    // Each copy into a face, and each face's transparent pass, keep what the
    // target holds.
    EXPECT_EQ(m_Recording->CountCalls("MarkActiveSurfacesRestoreExpected"), 3 + 3);
    EXPECT_TRUE(Read() == before) << "field of view, aspect, path, flags and target come back";
    EXPECT_FALSE(GetGfxDevice().GetUserBackfaceMode());
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u) << "the face texture goes back to the pool";
}

TEST_F(CameraRenderToCubemapTest, FacesRenderForwardWithNinetyDegreesAndTheWindingTurned)
{
    RenderTexture* cube = MakeCubeTexture(16);
    ASSERT_TRUE(cube->Create());
    struct Seen
    {
        int path;
        float fov, aspect;
        bool backface;
        RenderTexture* target;
    };
    static std::vector<Seen> seen;
    seen.clear();
    SetCameraRenderStep(
        [](Camera& camera, CullResults&)
        {
            seen.push_back(Seen{camera.GetRenderingPath(), camera.GetFov(), camera.GetAspect(),
                                GetGfxDevice().GetUserBackfaceMode(), camera.GetTargetTexture()});
        });
    const int paths[] = {-1, 0, 1, 2, 3};
    for (int path : paths)
    {
        SCOPED_TRACE(path);
        // Without this the second path would find 12 entries where 6 are expected.
        seen.clear();
        m_Camera->SetRenderingPath(path);
        ASSERT_TRUE(m_Camera->StandaloneRenderToCubemap(cube, kAllCubeFacesMask));
        ASSERT_EQ(seen.size(), 6u);
        for (const Seen& s : seen)
        {
            // Paths 2 and 3 are seen as 1, while -1, 0 and 1 arrive as they were set.
            EXPECT_EQ(s.path, path > 1 ? 1 : path);
            EXPECT_EQ(s.fov, 90.0f);
            EXPECT_EQ(s.aspect, 1.0f);
            EXPECT_TRUE(s.backface);
            // An ASSERT, because the lines below read through the pointer.
            ASSERT_NE(s.target, nullptr);
            EXPECT_NE(s.target, cube) << "the faces render into a 2D texture of the cube's size";
            EXPECT_EQ(s.target->GetWidth(), 16);
            EXPECT_EQ(s.target->GetDimension(), kTexDim2D);
        }
        EXPECT_EQ(m_Camera->GetRenderingPath(), path);
    }
}

TEST_F(CameraRenderToCubemapTest, AnEmptyMaskRendersNothingAndStillSucceeds)
{
    RenderTexture* cube = MakeCubeTexture(16);
    int renders = 0;
    static int* count = nullptr;
    // The static pointer leads the lambda to the local counter. It is assigned on every run, since
    // a static's initialiser runs only once and would keep the address of an old local.
    count = &renders;
    SetCameraRenderStep([](Camera&, CullResults&) { ++*count; });
    // An explicit angle other than the faces' 90, so that a missing restore would show in the
    // comparison.
    m_Camera->SetFov(40.0f);
    const Settings before = Read();
    EXPECT_TRUE(m_Camera->StandaloneRenderToCubemap(cube, 0));
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(Read() == before);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
}

TEST_F(CameraRenderToCubemapTest, TheCallbackChoosesWhatEachFaceSees)
{
    // Around the camera: every face sees it.
    MakeRenderer(Vector3f(1, 2, 3), m_Material);
    RenderTexture* cube = MakeCubeTexture(16);
    static std::vector<size_t> visible;
    visible.clear();
    SetCameraRenderStep([](Camera&, CullResults& results) { visible.push_back(results.visibleNodes.size()); });
    struct Case
    {
        const char* name;
        CustomCullFunc callback;
        size_t visible;
    };
    const Case cases[] = {
        {"no callback: the renderer is seen", nullptr, 1},
        {"a callback that keeps nothing",
         [](const SceneNode*, const AABB*, IndexList& list, void* user)
         {
             // user is the address of calls passed in below, so a count above 0 shows both that
             // the callback ran and that its user data reached it.
             ++*static_cast<int*>(user);
             // The callback decides through the list it is handed: with size 0, no node is left
             // for the face to see.
             list.size = 0;
         },
         0},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        visible.clear();
        int calls = 0;
        ASSERT_TRUE(m_Camera->StandaloneRenderToCubemap(cube, (1 << 2) | (1 << 3), k.callback, &calls));
        // Two selected faces give two entries: {1, 1} without a callback and {0, 0} with the one
        // that empties the list.
        EXPECT_EQ(visible, std::vector<size_t>(2, k.visible));
        EXPECT_EQ(calls > 0, k.callback != nullptr);
    }
}

TEST_F(CameraRenderToCubemapTest, AReadableCubemapReadsEachFaceBackAndIsUploadedAgain)
{
    Cubemap* cubemap = MakeCubemap(8, kTexFormatARGB32);
    m_Recording->ClearCalls();
    ASSERT_TRUE(m_Camera->StandaloneRenderToCubemap(cubemap, (1 << 1) | (1 << 4)));
    // The mask 2 + 16 selects faces 1 and 4, which makes two readbacks. The upload counted below
    // still happens once, after both.
    EXPECT_EQ(m_Recording->CountCalls("ReadbackImage"), 2);
    EXPECT_EQ(cubemap->GetStoredColorSpace(), 1);
    EXPECT_EQ(m_Recording->CountCalls("UploadTextureCube"), 1);
}

TEST_F(CameraRenderToCubemapTest, TexturesThatCannotTakeTheFacesAreRefusedWithTheirMessage)
{
    Cubemap* unreadable = MakeCubemap(8, kTexFormatARGB32);
    unreadable->SetIsReadable(false);
    Cubemap* halfFloat = MakeCubemap(8, kTexFormatRGBAHalf);
    RenderTexture* flat = MakeCubeTexture(8);
    // Made as a cube and then switched to 2D, so the dimension is what sets it apart from a target
    // that would be accepted.
    flat->SetDimension(kTexDim2D);
    Texture2D* plain = Make<Texture2D>();
    // InitTexture is not called on this one, unlike on the two cubemaps above.
    Cubemap* empty = Make<Cubemap>();
    struct Case
    {
        const char* name;
        Texture* texture;
        const char* message;
    };
    const Case cases[] = {
        {"unreadable", unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {"half float", halfFloat, "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        {"2D render texture", flat, "Render texture must be a cubemap"},
        {"2D texture", plain, "A valid Cubemap texture or render texture must be provided"},
        {"no texture", nullptr, "A valid Cubemap texture or render texture must be provided"},
        {"a cubemap without pixels", empty,
         "Error while rendering to cubemap - failed to get temporary render texture"},
    };
    static int renders = 0;
    renders = 0;
    SetCameraRenderStep([](Camera&, CullResults&) { ++renders; });
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Taken anew for each case, so a change to the camera is reported under the case that
        // caused it.
        const Settings before = Read();
        // A new capture for each case keeps an earlier message from satisfying a later check,
        // which matters because two cases expect the same text.
        LogCapture log;
        EXPECT_FALSE(m_Camera->StandaloneRenderToCubemap(k.texture, kAllCubeFacesMask));
        EXPECT_TRUE(log.Contains(k.message));
        EXPECT_TRUE(Read() == before);
    }
    EXPECT_EQ(renders, 0);
}

TEST_F(CameraRenderToCubemapTest, WithoutRenderingToCubemapsNothingIsRenderedAndNothingSaid)
{
    // A cube render texture that passes the texture checks, so the refusal has to come from the
    // capability switched off next.
    RenderTexture* cube = MakeCubeTexture(8);
    GetGraphicsCaps().hasRenderToCubemap = false;
    LogCapture log;
    EXPECT_FALSE(m_Camera->StandaloneRenderToCubemap(cube, kAllCubeFacesMask));
    EXPECT_EQ(log.Count(), 0u);
}
