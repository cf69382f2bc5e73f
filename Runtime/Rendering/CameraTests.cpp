#include "Runtime/Rendering/Camera.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"

#include <gtest/gtest.h>

namespace
{
class CameraTest : public ProducedObjectsTestBase
{
};
} // namespace

TEST_F(CameraTest, AScreenCameraHasNoTargetAndNoReplacementShader)
{
    Camera* camera = Make<Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetTargetTexture(), nullptr);
    EXPECT_EQ(camera->GetReplacementShader(), nullptr);
}

TEST_F(CameraTest, ReferencesResolveWhileTheirObjectsLiveAndGiveNullOnceDestroyed)
{
    Camera* camera = Make<Camera>();
    // Any object stands in for the texture and the shader here.
    Object* target = Object::Produce(ClassIDType(43), 0, kMemBaseObject, kCreateObjectDefault);
    Object* shader = Object::Produce(ClassIDType(43), 0, kMemBaseObject, kCreateObjectDefault);
    camera->SetTargetTexture(target->GetInstanceID());
    camera->SetReplacementShader(shader->GetInstanceID(), "RenderType");
    EXPECT_EQ(camera->GetTargetTexture(), target);
    EXPECT_EQ(camera->GetReplacementShader(), shader);
    EXPECT_EQ(camera->GetReplacementTag(), "RenderType");

    const int targetID = target->GetInstanceID();
    DestroySingleObject(target);
    DestroySingleObject(shader);
    EXPECT_EQ(camera->GetTargetTexture(), nullptr);
    EXPECT_EQ(camera->GetReplacementShader(), nullptr);
    EXPECT_EQ(camera->GetTargetTextureInstanceID(), targetID) << "the camera keeps the reference";
}
