/*
 * Checks that one-frame renderers added to a camera are culled as a group of their own, apart from
 * the scene's, and are seen by that camera alone. The fixture adds small boxes either to a
 * camera's list or to the scene's, and the test runs Camera::Cull and compares the visible indices
 * of each group. Those indices count from the start of their group, not across the whole scene.
 */
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RendererScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class CameraCullingTest : public CameraTestBaseOver<>
{
protected:
    // The base teardown runs first, while the renderer scene still exists.
    void TearDown() override
    {
        CameraTestBaseOver<>::TearDown();
        DestroyRendererScene();
    }
    // A one-frame box of half size 1 at the position, for the list given
    // (the scene's when null).
    static void AddBox(const Vector3f& position, IntermediateRenderers* list)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(position);
        // The local box is centred on the origin, so the matrix alone places it and its world
        // centre equals the position given.
        AddMeshIntermediateRendererWithBounds(matrix, nullptr, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                              PPtr<Quelt::Material>(), 0, 1, true, 0, list);
    }
};

// Copies the indices out, so the vector stays usable after the results are gone.
std::vector<int32_t> Listed(const CullResults& results, int group)
{
    const IndexList& list = results.visibleLists[group];
    return std::vector<int32_t>(list.indices, list.indices + list.size);
}

// The camera sits at the origin looking down +z.
TEST_F(CameraCullingTest, ACamerasOwnOneFrameRenderersAreCulledAsTheirOwnGroup)
{
    Camera* camera = MakeCameraObject();
    Camera* other = MakeCameraObject();
    // Spans z from -11 to -9, wholly behind the camera. It takes index 0 in the camera's group,
    // which leaves index 1 for the box in front.
    AddBox(Vector3f(0, 0, -10), &camera->GetIntermediateRenderers()); // behind
    AddBox(Vector3f(0, 0, 10), &camera->GetIntermediateRenderers());
    AddBox(Vector3f(0, 0, 20), nullptr);

    CullResults results;
    camera->Cull(results);
    ASSERT_TRUE(results.isValid);
    // The group's count is taken before culling, so it includes the box behind; only the visible
    // list drops it.
    EXPECT_EQ(2u, results.sceneCullParameters.renderers[kCameraIntermediateRenderers].count);
    EXPECT_EQ(std::vector<int32_t>{1}, Listed(results, kCameraIntermediateRenderers));
    EXPECT_EQ(std::vector<int32_t>{0}, Listed(results, kSceneIntermediateRenderers));
    ASSERT_EQ(2u, results.visibleNodes.size());
    // Visible nodes follow the groups: the scene's list before the camera's.
    EXPECT_FLOAT_EQ(20.0f, results.visibleNodes[0].transformInfo.worldAABB.m_Center.z);
    EXPECT_FLOAT_EQ(10.0f, results.visibleNodes[1].transformInfo.worldAABB.m_Center.z);

    // The second camera has no renderers of its own but still sees the scene's box, which also
    // shows that the first cull did not use it up.
    CullResults theirs;
    other->Cull(theirs);
    EXPECT_EQ(0u, theirs.sceneCullParameters.renderers[kCameraIntermediateRenderers].count);
    EXPECT_EQ(std::vector<int32_t>{0}, Listed(theirs, kSceneIntermediateRenderers));
}
} // namespace
