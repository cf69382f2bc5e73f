/*
 * Builds a described game with one sensible reflection probe and one with impossible settings,
 * loads the scene file and compares the two. The fixture's Build writes the game and Loaded
 * collects the probes that the load created. The bad probe is then registered with a probe manager
 * and asked to render, which must end in a logged refusal and no pending render.
 */
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ReflectionProbeGameDataTest : public GameDataTest
{
protected:
    bool Build(const std::string& description, std::string& error)
    {
        return BuildDescribedGame(m_Folder, description, error);
    }
    // The cast relies on the query asking for this one class.
    std::vector<ReflectionProbe*> Loaded()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(ClassID(ReflectionProbe), found, true);
        std::vector<ReflectionProbe*> probes;
        for (Object* o : found)
            probes.push_back(static_cast<ReflectionProbe*>(o));
        return probes;
    }
};
} // namespace

// Probes from a scene file, with settings no probe should have: the load
// repairs what the probe repairs, and a render of a size no texture can have
// is refused with its message rather than allocated.
TEST_F(ReflectionProbeGameDataTest, StoredProbesLoadAndBadSettingsAreRepairedOrRefused)
{
    std::string error;
    ASSERT_TRUE(Build(R"({"scenes": [{"name": "Probes", "objects": [
        {"name": "Good", "position": [1, 2, 3], "components": [{"class": "ReflectionProbe",
            "fields": {"m_Mode": 1, "m_RefreshMode": 2, "m_Resolution": 64, "m_Importance": 3,
                       "m_BoxSize": [4, 5, 6], "m_BoxProjection": true}}]},
        {"name": "Bad", "components": [{"class": "ReflectionProbe",
            "fields": {"m_Mode": 1, "m_RefreshMode": 2, "m_Resolution": 3, "m_NearClip": -5, "m_FarClip": -9,
                       "m_BoxSize": [-4, 2, -6], "m_IntensityMultiplier": -1}}]}]}]})",
                      error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    ReflectionProbe* good = nullptr;
    ReflectionProbe* bad = nullptr;
    for (ReflectionProbe* p : Loaded())
        (p->GetResolution() == 64 ? good : bad) = p;
    ASSERT_NE(good, nullptr);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(good->GetMode(), 1);
    EXPECT_EQ(good->GetImportance(), 3);
    EXPECT_TRUE(good->GetBoxProjection());
    EXPECT_EQ(good->GetGlobalAABB().GetCenter(), Vector3f(1, 2, 3));
    // An extent is half the box size: 4, 5, 6 gives 2, 2.5, 3.
    EXPECT_EQ(good->GetGlobalAABB().GetExtent(), Vector3f(2, 2.5f, 3));

    bad->CheckConsistency();
    EXPECT_EQ(bad->GetResolution(), 3) << "kept: the size is refused when a render asks for it";
    EXPECT_FLOAT_EQ(bad->GetNearClip(), 0.01f);
    // The stored far clip of -9 ends up just beyond the repaired near clip, so the range is never
    // empty.
    EXPECT_FLOAT_EQ(bad->GetFarClip(), 0.01001f);
    EXPECT_EQ(bad->GetIntensityMultiplier(), 0.0f);
    EXPECT_EQ(bad->GetBoxExtents(), Vector3f(2, 1, 3)) << "negative sizes count by their length";

    // Remembers what the test itself created or added, so that the end undoes only that and leaves
    // an existing manager or registration alone.
    const bool ownManager = GetReflectionProbeManagerPtr() == nullptr;
    if (ownManager)
        CreateReflectionProbeManager();
    const bool added = !GetReflectionProbeManagerPtr()->IsRegistered(*bad);
    if (added)
        GetReflectionProbeManagerPtr()->AddProbe(*bad);
    LogCapture log;
    bad->RenderProbe(0, false);
    EXPECT_FALSE(bad->IsRenderPending());
    EXPECT_TRUE(log.Contains("Reflection probe resolution 3 is not a power of two from 2 to 2048"));
    if (added)
        GetReflectionProbeManagerPtr()->RemoveProbe(*bad);
    if (ownManager)
        DestroyReflectionProbeManager();
}
