#include "Runtime/Lighting/LOD/LODCameraData.h"
#include "Runtime/Lighting/LOD/LODGroupManager.h"
#include "Runtime/Lighting/SceneComponentTime.h"
#include "Runtime/Player/Services/ILODGroupManager.h"

#include <gtest/gtest.h>

// The start-up installs the quality settings' LOD service over the global
// LOD group manager, and the clocks the scene components read.
TEST(SceneComponentServices, TheQualitySettingsReachTheGlobalLODGroupManager)
{
    ILODGroupManager* service = GetLODGroupManager();
    ASSERT_NE(service, nullptr);
    LODGroupManager& manager = GetGlobalLODGroupManager();
    const float bias = manager.GetLODBias();
    const int level = manager.GetMaximumLODLevel();
    service->SetLODBias(2.5f);
    service->SetMaximumLODLevel(2);
    EXPECT_EQ(manager.GetLODBias(), 2.5f);
    EXPECT_EQ(manager.GetMaximumLODLevel(), 2);
    manager.SetLODBias(bias);
    manager.SetMaximumLODLevel(level);
    // No time manager in this process: no time passes.
    EXPECT_EQ(GetLODDeltaTime(), 0.0f);
    EXPECT_EQ(GetSceneComponentCurrentTime(), 0.0);
    EXPECT_EQ(GetSceneComponentTimeSinceLevelLoad(), 0.0);
}
