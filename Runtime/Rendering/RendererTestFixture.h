#pragma once
// For the renderer and renderer scene tests: game objects with a mesh
// renderer (the simplest concrete renderer), destroyed after each test with a
// fresh renderer scene and empty update lists.

#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Rendering/RendererScene.h"

#include <gtest/gtest.h>

#include <vector>

class RendererTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        RegisterHandlers();
        Quelt::InitializeMessageHandlers();
        DestroyRendererScene();
    }
    void TearDown() override
    {
        for (Quelt::GameObject* go : m_GameObjects)
            if (Object::IDToPointer(go->GetInstanceID()) == go)
                DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        GetRendererUpdateList().clear();
        GetRendererDeferredUpdateList().clear();
        DestroyRendererScene();
        Quelt::CleanupMessageHandlers();
    }
    virtual void RegisterHandlers() {}
    MeshRenderer& MakeRenderer(const char* name = "Thing")
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents(name, "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        return *go.QueryComponent<MeshRenderer>();
    }
    // Made and registered in the scene through the update pass.
    MeshRenderer& MakeRegistered(const char* name = "Thing")
    {
        MeshRenderer& renderer = MakeRenderer(name);
        renderer.UpdateManagerState(true);
        Renderer::UpdateAllRenderersInternal(true);
        EXPECT_TRUE(renderer.IsInScene());
        return renderer;
    }

    std::vector<Quelt::GameObject*> m_GameObjects;
};
