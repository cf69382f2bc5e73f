/*
 * Checks that the input manager's class start-up puts a player input service in place, which
 * answers from whatever manager sits in the context slot at the time of the call. The fixture
 * empties that slot first, so a test decides through LoadManager when a manager exists.
 */
#include "Runtime/Platform/Windows/Input/InputManagerPlayerInput.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Services/IPlayerInput.h"

#include <gtest/gtest.h>

namespace
{
class InputManagerPlayerInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        m_Saved = GetManagerPtrFromContext(ManagerContext::kInputManager);
        SetManagerInContext(ManagerContext::kInputManager, nullptr);
    }
    void TearDown() override
    {
        // The slot gets its former content back before the manager is destroyed, so it never
        // points at a dead object.
        SetManagerInContext(ManagerContext::kInputManager, m_Saved);
        if (m_Manager != nullptr)
            DestroySingleObject(m_Manager);
    }
    InputManager& LoadManager()
    {
        m_Manager =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        SetManagerInContext(ManagerContext::kInputManager, m_Manager);
        return *m_Manager;
    }

    Object* m_Saved = nullptr;
    InputManager* m_Manager = nullptr;
};

TEST_F(InputManagerPlayerInputTest, TheClassStartUpInstallsItAndTheQuitFlagIsTheManagersOnceLoaded)
{
    IPlayerInput& input = GetPlayerInput();
    EXPECT_FALSE(input.HasInputManager());
    // Before the manager is loaded the player keeps the request itself.
    SetQuitRequested(true);
    EXPECT_TRUE(IsQuitRequested());
    // Taken back while the slot is still empty, because the manager loaded next has a flag of its
    // own.
    SetQuitRequested(false);

    InputManager& manager = LoadManager();
    EXPECT_TRUE(GetPlayerInput().HasInputManager());
    SetQuitRequested(true);
    EXPECT_TRUE(manager.GetQuitRequested());
    // A script's cancel clears the same flag.
    manager.SetQuitRequested(false);
    EXPECT_FALSE(IsQuitRequested());

    manager.SetTextFieldInput(true);
    EXPECT_TRUE(GetPlayerInput().GetTextFieldInput());
}

TEST_F(InputManagerPlayerInputTest, RemovingLeavesTheNullService)
{
    IPlayerInput* installed = &GetPlayerInput();
    RemoveInputManagerPlayerInput();
    // A manager is loaded while the service is out, so the false below comes from the service and
    // not from an empty slot.
    LoadManager();
    EXPECT_FALSE(GetPlayerInput().HasInputManager());
    InstallInputManagerPlayerInput();
    // Installing again gives the same address, since the service is one file-level object and not
    // a new one per call.
    EXPECT_EQ(installed, &GetPlayerInput());
    EXPECT_TRUE(GetPlayerInput().HasInputManager());
}
} // namespace
