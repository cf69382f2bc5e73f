/*
 * Builds a one-scene game from a JSON description, then loads its two data files through the
 * player's persistent manager and checks that the auto-playing Animation and its clip arrive.
 */
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class LegacyAnimationGameDataTest : public GameDataTest
{
};
} // namespace

// The builder awakens the components it makes with no time manager: an
// animation that plays by itself then starts its states at time 0.
TEST_F(LegacyAnimationGameDataTest, AnAnimationThatPlaysAutomaticallyIsBuiltWithoutATimeManager)
{
    const std::string description = R"({"scenes": [{"name": "Main", "objects": [
        {"name": "Cube", "components": [{"class": "Animation", "fields": {
            "m_Animation": {"asset": "Turn"}, "m_Animations": [{"asset": "Turn"}], "m_PlayAutomatically": true}}]}]}],
      "assets": [{"name": "Turn", "class": "AnimationClip", "legacy": true, "curves": [
        {"type": "position", "path": "", "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [2, 0, 0]}]}]}]})";
    std::string error;
    // The case under test runs here, inside the build; the loading below only confirms what was
    // written. On failure the builder's message is printed.
    ASSERT_TRUE(BuildDescribedGame(m_Folder, description, error)) << error;

    // Zero means the file loaded. Both files are loaded, since the checks below look for the
    // scene's component and for the asset it plays.
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/resources.assets").c_str())),
              0);
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Animation), found, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(static_cast<Animation*>(found[0])->GetPlayAutomatically());
    // Emptied before the array is used again, so that the count below is of clips alone.
    found.clear();
    Object::FindObjectsOfType(ClassID(AnimationClip), found, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0]->GetName(), "Turn");
}
