/*
 * Writes four cameras, each with one unusual setting, to an assets file, then reads them back one
 * at a time through the player's persistent manager. The local identifiers returned by Place are
 * all that links the two halves. The load lambda turns each one into a camera and runs the
 * consistency check, and the expectations then tell repaired values from those kept as stored.
 */
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
class CameraGameDataTest : public GameDataTest
{
};
} // namespace

TEST_F(CameraGameDataTest, StoredCamerasWithBadValuesAreRepairedOrSkippedOnLoad)
{
    const char* kFile = "sharedassets0.assets";
    int64_t badPath = 0, badNear = 0, noWidth = 0, farDisplay = 0;
    {
        GameBuilder builder;
        Camera& path = builder.CreateObject<Camera>();
        path.SetRenderingPath(99);
        path.SetFov(35.0f);
        Camera& nearPlane = builder.CreateObject<Camera>();
        // Both planes are negative but still in order, near below far; after the check they read
        // 0.01 and 0.02.
        nearPlane.SetNear(-1.0f);
        nearPlane.SetFar(-0.5f);
        Camera& width = builder.CreateObject<Camera>();
        // The third rectangle value is the width, so this camera covers no area while its height
        // stays full.
        width.SetNormalizedViewportRect(RectT<float>(0.0f, 0.0f, 0.0f, 1.0f));
        Camera& display = builder.CreateObject<Camera>();
        display.SetTargetDisplay(7);
        badPath = builder.Place(kFile, path);
        badNear = builder.Place(kFile, nearPlane);
        noWidth = builder.Place(kFile, width);
        farDisplay = builder.Place(kFile, display);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    const QueltStr file((m_Folder / kFile).c_str());
    // A scene load checks each object's consistency before its awake; a
    // single read leaves that to the caller.
    auto load = [&](int64_t local)
    {
        Camera* camera =
            static_cast<Camera*>(PPtrBase::Dereference(GetPlayerPersistentManager().LookupInstanceID(file, local)));
        // The null test lets a failed read reach the ASSERT_NE of its caller instead of crashing
        // here.
        if (camera != nullptr)
            camera->CheckConsistency();
        return camera;
    };
    Camera* path = load(badPath);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetRenderingPath(), 3);
    EXPECT_EQ(path->GetFov(), 35.0f) << "the other fields as stored";
    Camera* nearPlane = load(badNear);
    ASSERT_NE(nearPlane, nullptr);
    EXPECT_FLOAT_EQ(nearPlane->GetNear(), 0.01f);
    EXPECT_FLOAT_EQ(nearPlane->GetFar(), 0.02f);
    Camera* width = load(noWidth);
    ASSERT_NE(width, nullptr);
    EXPECT_FALSE(width->IsValidToRender()) << "kept, and skipped when rendering";
    Camera* display = load(farDisplay);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetTargetDisplay(), 7);
}
