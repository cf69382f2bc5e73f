#pragma once
// A test that writes game data with the builder and loads it back through
// the persistent manager: the engine's classes, the read manager and a fresh
// persistent manager per test, and everything the loads produced destroyed
// before the manager goes. A test with more to clean up does its own first
// in its TearDown and then calls this one's. Main thread.

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <gtest/gtest.h>

class GameDataTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartEngineForGameBuilder(); }
    void SetUp() override
    {
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            m_CreatedReadManager = true;
        }
        CreatePersistentManager();
    }
    void TearDown() override
    {
        const int highest = GetPlayerPersistentManager().GetRemapper().GetHighestInstanceID();
        for (int id = 2; id <= highest + m_InstanceIDsBeyondFiles; id += 2)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        ReleasePersistentManager();
        AfterReleasingPersistentManager();
        if (m_CreatedReadManager && GetAsyncReadManager() != nullptr)
            DestroyAsyncReadManager();
    }

    // What the files' objects needed until the manager went (archives).
    virtual void AfterReleasingPersistentManager() {}

    TestFolder m_Folder;
    bool m_CreatedReadManager = false;
    // Objects made at run time (scene loads) take IDs past the files' highest.
    int m_InstanceIDsBeyondFiles = 0;
};
