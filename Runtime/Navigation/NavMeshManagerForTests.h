/*
 * Gives each test built on the fixture an empty manager of its own and clears away what the test
 * made through the helpers. Tiles go from BakeNavMeshGrid through Blobs into Data, which wraps
 * them in a NavMeshData for the test to load; Floor does that chain for the common case. Make and
 * Data record what they create and TearDown works from these records, so anything created another
 * way is left to the test. The manager is global, so two such tests can't run at once in one
 * process.
 */
#pragma once
// Tests: a fresh navigation manager for one test, navigation data made from
// the shared tile writer's bakes, and game objects with navigation
// components. Main thread.

#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/Navigation/NavMeshTestMeshes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

class NavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        Quelt::InitializeMessageIdentifiers();
        // Each build of the table takes the registrations made since the last.
        NavMeshAgent::InitializeClass();
        NavMeshObstacle::InitializeClass();
        Quelt::InitializeMessageHandlers();
        // Whatever manager was left before is thrown away, so surface IDs start at 1 and no scene
        // entries carry over.
        DestroyNavMeshManager();
        CreateNavMeshManager();
        manager = GetNavMeshManager();
    }
    void TearDown() override
    {
        // By ID: a child made here may have gone with its parent.
        for (Quelt::GameObject* go : m_Objects)
            m_ObjectIDs.push_back(go->GetInstanceID());
        // All IDs are taken before the first object is destroyed, since after that a pointer to a
        // child may dangle. IDToPointer gives null for an object already gone, and it is skipped.
        for (int id : m_ObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        for (int id : m_AssetIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        DestroyNavMeshManager();
        // A new manager stays behind, so code that runs after this test still finds one.
        CreateNavMeshManager();
    }

    static NavMeshParams Params(float tileSize = 4.0f, float climb = 0.4f, float cellSize = 0.5f)
    {
        return MakeNavMeshParams(tileSize, cellSize, 0.5f, climb);
    }
    // An empty blob still becomes a tile entry, which keeps the tile numbers in step with the blob
    // list. The reference holds until TearDown destroys the asset.
    NavMeshData& Data(const std::vector<std::vector<uint8_t>>& blobs, const NavMeshParams& params = Params())
    {
        NavMeshData* data =
            static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));
        m_AssetIDs.push_back(data->GetInstanceID());
        data->SetNavMeshParams(params);
        for (const std::vector<uint8_t>& blob : blobs)
        {
            NavMeshTileData tile;
            tile.m_MeshData.assign(blob.begin(), blob.end());
            data->GetNavMeshTiles().push_back(std::move(tile));
        }
        return *data;
    }
    static std::vector<std::vector<uint8_t>> Blobs(const std::vector<NavBakedTile>& tiles)
    {
        std::vector<std::vector<uint8_t>> blobs;
        for (const NavBakedTile& t : tiles)
            blobs.push_back(t.data);
        return blobs;
    }
    // A 10 x 10 floor at height 0, in 4 x 4 tiles of half-unit cells.
    NavMeshData& Floor(const std::vector<NavBakeBox>& blocked = {}, const NavMeshParams& params = Params())
    {
        // The bake uses the same 4.0 tiles and 0.5 cells as the defaults of Params. Passing other
        // params changes only the values stored with the data, not the tiles.
        NavBakeSettings s;
        s.cellSize = 0.5f;
        s.tileSize = 4.0f;
        return Data(Blobs(BakeNavMeshGrid({{0, 0, 10, 10, 0}}, blocked, s)), params);
    }

    Quelt::GameObject& Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        m_Objects.push_back(&go);
        go.GetComponent<Transform>().SetPosition(position);
        for (const char* component : components)
        {
            QueltStr error;
            EXPECT_NE(AddComponentByName(go, component, &error), nullptr) << component << ": " << error.c_str();
        }
        return go;
    }
    void Destroy(Quelt::GameObject& go)
    {
        // Off the list before it dies, because TearDown reads the ID through each listed pointer.
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), &go), m_Objects.end());
        DestroyObjectHighLevel(&go);
    }
    template <class T> static T& Get(Quelt::GameObject& go) { return *go.QueryComponent<T>(); }

    NavMeshManager* manager = nullptr;

private:
    std::vector<Quelt::GameObject*> m_Objects;
    std::vector<int> m_ObjectIDs;
    std::vector<int> m_AssetIDs;
};
