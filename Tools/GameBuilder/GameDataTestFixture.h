#pragma once
// A test that writes game data with the builder and loads it back through
// the persistent manager: the engine's classes, the read manager and a fresh
// persistent manager per test, and everything the loads produced destroyed
// before the manager goes. A test with more to clean up does its own first
// in its TearDown and then calls this one's. Main thread.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Serialization/LoadOperations.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
        // Game objects first, each with its components as a scene unload
        // destroys them: a component destroyed after its game object would
        // find its game object gone in its clean-up.
        for (int id = 2; id <= highest + m_InstanceIDsBeyondFiles; id += 2)
            if (Object* object = Object::IDToPointer(id))
                if (object->IsDerivedFrom(ClassID(GameObject)))
                    DestroyObjectHighLevel(object);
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

    // Destroys every live object of the class and its subclasses the way
    // scripts do (a scene load's objects, between tests).
    static void DestroyLiveObjectsOfClass(ClassIDType classID)
    {
        dynamic_array<int> ids(kMemTempAlloc);
        Object::FindInstanceIDsOfType(classID, ids, true);
        for (size_t i = 0; i < ids.size(); ++i)
            DestroyObjectHighLevel(Object::IDToPointer(ids[i]));
    }

    TestFolder m_Folder;
    bool m_CreatedReadManager = false;
    // Objects made at run time (scene loads) take IDs past the files' highest.
    int m_InstanceIDsBeyondFiles = 0;
};

// A game-data test that loads scenes additively through the preload manager,
// with its own scene manager installed while it runs.
template <class SceneManager = RuntimeSceneManager> class SceneLoadTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        m_PreviousSceneManager = GetRuntimeSceneManagerPtr();
        SetRuntimeSceneManager(&m_SceneManager);
    }
    void TearDown() override
    {
        ReleasePreloadManager();
        SetRuntimeSceneManager(m_PreviousSceneManager);
        GameDataTest::TearDown();
    }

    static QueltScene* FakeScene()
    {
        static char record;
        return reinterpret_cast<QueltScene*>(&record);
    }

    // Integrates finished operations until the load is done or the limit has
    // passed; true when it completed.
    bool LoadAdditive(const QueltStr& scenePath, std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
    {
        LoadSceneOperation* operation = QUELT_NEW(LoadSceneOperation, kMemSerialization)(
            FakeScene(), scenePath, RuntimeSceneManager::kLoadAdditive, false);
        GetPreloadManager().QueueOperation(operation);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
        {
            GetPreloadManager().IntegrateFinishedOperations();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const bool done = operation->IsDone() && operation->GetProgress() == 1.0f;
        operation->Release();
        return done;
    }

    SceneManager m_SceneManager;
    RuntimeSceneManager* m_PreviousSceneManager = nullptr;
};
