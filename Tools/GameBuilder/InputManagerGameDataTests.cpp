/*
 * Builds the global managers, writes them to a data folder and loads only the input manager back
 * from the files, then checks its axes and one button query. The axes are checked by position as
 * well as by name, because names repeat in the list.
 */
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class InputManagerGameDataTest : public GameDataTest
{
};

// Keeps order and duplicates, so that an index into the result is also an index into GetAxes().
std::vector<std::string> AxisNames(const InputManager& input)
{
    std::vector<std::string> names;
    for (const InputAxis& axis : input.GetAxes())
        names.push_back(axis.GetName().c_str());
    return names;
}
} // namespace

TEST_F(InputManagerGameDataTest, EveryGameShipsTheDefaultAxes)
{
    {
        // The builder lives only in this block and is gone before the files are loaded.
        GameBuilder builder;
        const std::vector<Object*> managers = builder.CreateGlobalManagers();
        ASSERT_NE(managers[ManagerContext::kInputManager], nullptr) << "the builder links the input manager";
        ASSERT_EQ(int(managers[ManagerContext::kInputManager]->GetClassID()), 13);
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }

    const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
    const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
    ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kInputManager), "");
    InputManager* loaded = GetInputManagerPtr();
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(loaded->GetInstanceID(), 0) << "read from a file";
    EXPECT_EQ(AxisNames(*loaded),
              (std::vector<std::string>{"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X",
                                        "Mouse Y", "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2",
                                        "Fire3", "Jump", "Submit", "Submit", "Cancel"}));
    // The first of the two axes named Fire1; the other is at index 11.
    const InputAxis& fire1 = loaded->GetAxes()[2];
    EXPECT_STREQ(KeyCodeToString(fire1.positiveButton), "left ctrl");
    EXPECT_STREQ(KeyCodeToString(fire1.altPositiveButton), "mouse 0");
    // Index 10 is the second Vertical.
    EXPECT_TRUE(loaded->GetAxes()[10].invert);

    // The loaded manager answers queries by name.
    loaded->SetKeyState(StringToKeyCode("mouse 0"), true);
    // The pressed key is the alternative button checked above, so the query must not stop at "left
    // ctrl".
    EXPECT_TRUE(loaded->GetButtonDown("Fire1"));
    // Empties the context's slot, so that code run later in this process does not find this
    // manager there.
    SetManagerInContext(ManagerContext::kInputManager, nullptr);
}
