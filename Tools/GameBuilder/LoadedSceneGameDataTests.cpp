// The loaded scene, object for object: a builder scene is loaded as a scene
// (the load operation, with its reserved instance-ID range) and as a whole
// file; the loaded objects are placed again under their identifiers and
// written, and that file must come out as the one that was loaded, byte for
// byte and in its dump (class, every field, every reference), with the
// instance IDs ascending as the identifiers do.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/Remapper.h"
#include "Tools/GameBuilder/CommandRunForTests.h"
#include "Tools/GameBuilder/DumpCommand.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
const char kScene[] = "level0";

struct SceneLayout
{
    const char* name;
    // Identifier of one extra game object placed far beyond the others (0:
    // none): its scene's instance IDs are then too sparse to index by position.
    int64_t farIdentifier;
    // Roots of a hundred game objects each placed after the rest, so that
    // the tables grow as for a real scene.
    int bulkRoots;
};

std::string DumpWithoutPath(const std::string& path)
{
    const CommandRun run =
        CaptureCommandRun([&](FILE* out, FILE* err) { return RunDumpCommand(path.c_str(), out, err); });
    EXPECT_EQ(run.code, 0) << run.err;
    // The first line names the file.
    const size_t firstLineEnd = run.out.find('\n');
    return firstLineEnd == std::string::npos ? run.out : run.out.substr(firstLineEnd + 1);
}

class LoadedSceneGameDataTest : public SceneLoadTest<>
{
protected:
    // Hierarchies of varied shape, names, layers, active flags and local
    // transforms: the first placed in pre-order (parents reference children
    // placed after them), the second with its objects placed last first and
    // every other identifier left free; a PreloadData referencing objects of
    // both; with farIdentifier, one more game object far away.
    void WriteScene(const std::string& folder, const SceneLayout& layout)
    {
        GameBuilder builder;
        int serial = 0;
        auto shape = [&serial](Quelt::GameObject& go)
        {
            const float s = float(++serial);
            Transform& transform = *go.QueryComponentTransform();
            const Quaternionf rotation = Normalize(Quaternionf(0.1f * s, -0.2f, 0.3f + s, 1.0f));
            transform.SetLocalTRS(Vector3f(s, -2.5f * s, 0.125f), rotation, Vector3f(1.0f, 0.5f + s, 2.0f));
            go.SetLayer(serial % 32);
            if (serial % 5 == 0)
                go.SetActiveBitInternal(false);
        };
        std::vector<Quelt::GameObject*> firstTree;
        Quelt::GameObject& first = builder.CreateGameObject("First");
        shape(first);
        for (int c = 0; c < 7; ++c)
        {
            Quelt::GameObject& child = builder.CreateGameObject(("Child " + std::to_string(c)).c_str(), &first);
            shape(child);
            firstTree.push_back(&child);
            for (int g = 0; g < c % 3; ++g)
                shape(builder.CreateGameObject(("Grandchild " + std::to_string(g)).c_str(), &child));
        }
        builder.PlaceHierarchy(kScene, first);

        Quelt::GameObject& second = builder.CreateGameObject("Second");
        shape(second);
        std::vector<Object*> secondObjects{&second, second.QueryComponentTransform()};
        for (int c = 0; c < 5; ++c)
        {
            Quelt::GameObject& child = builder.CreateGameObject("", &second);
            shape(child);
            secondObjects.push_back(&child);
            secondObjects.push_back(child.QueryComponentTransform());
        }
        int64_t identifier = 100 + 2 * int64_t(secondObjects.size());
        for (Object* object : secondObjects)
        {
            ASSERT_EQ(builder.Place(kScene, *object, identifier), identifier);
            identifier -= 2;
        }

        PreloadData& preload = builder.CreateObject<PreloadData>();
        preload.m_Assets.push_back(PPtr<Object>(firstTree[2]));
        preload.m_Assets.push_back(PPtr<Object>(secondObjects[3]));
        preload.m_Assets.push_back(PPtr<Object>());
        preload.m_Dependencies.push_back("one");
        preload.m_Dependencies.push_back("two");
        ASSERT_EQ(builder.Place(kScene, preload, 60), 60);

        for (int r = 0; r < layout.bulkRoots; ++r)
        {
            Quelt::GameObject& root = builder.CreateGameObject("Bulk");
            shape(root);
            for (int c = 0; c < 99; ++c)
                shape(builder.CreateGameObject("Bulk child", &root));
            builder.PlaceHierarchy(kScene, root);
        }
        if (layout.farIdentifier != 0)
        {
            Quelt::GameObject& far = builder.CreateGameObject("Far");
            shape(far);
            ASSERT_EQ(builder.Place(kScene, far, layout.farIdentifier), layout.farIdentifier);
            ASSERT_NE(builder.Place(kScene, *far.QueryComponentTransform(), layout.farIdentifier + 1), 0);
        }
        QueltStr error;
        ASSERT_TRUE(builder.WriteFile(kScene, folder.c_str(), &error)) << error.c_str();
    }

    // The identifiers the file holds, ascending.
    std::vector<int64_t> StoredIdentifiers(const std::string& path)
    {
        dynamic_array<int64_t> identifiers(kMemTempAlloc);
        GetPlayerPersistentManager().GetAllFileIDs(path.c_str(), identifiers);
        return std::vector<int64_t>(identifiers.begin(), identifiers.end());
    }

    // Writes the loaded objects under their identifiers into folder and
    // compares that file with the loaded one.
    void ExpectRewrittenFileEqualsLoaded(const std::map<int64_t, Object*>& loaded, const std::string& loadedPath,
                                         const std::string& folder)
    {
        GameBuilder rewriter;
        for (const auto& entry : loaded)
            ASSERT_EQ(rewriter.Place(kScene, *entry.second, entry.first), entry.first);
        QueltStr error;
        ASSERT_TRUE(rewriter.WriteFile(kScene, folder.c_str(), &error)) << error.c_str();
        const std::string rewritten = folder + "/" + kScene;
        EXPECT_EQ(DumpWithoutPath(rewritten), DumpWithoutPath(loadedPath));
        EXPECT_EQ(TestFolder::ReadText(rewritten), TestFolder::ReadText(loadedPath));
    }

    static void DestroyAll(const std::map<int64_t, Object*>& loaded)
    {
        std::vector<int> ids;
        for (const auto& entry : loaded)
            ids.push_back(entry.second->GetInstanceID());
        for (int id : ids)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
    }
};

TEST_F(LoadedSceneGameDataTest, SceneAndWholeFileLoadsGiveBackTheStoredObjects)
{
    const SceneLayout layouts[] = {
        {"dense identifiers", 0, 0},
        {"one identifier far beyond the rest", 100000, 0},
        {"twenty thousand objects more", 0, 100},
    };
    for (const SceneLayout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        const std::string folder = m_Folder / (std::string("in ") + layout.name);
        const std::string path = folder + "/" + kScene;
        std::filesystem::create_directories(folder);
        WriteScene(folder, layout);
        const std::vector<int64_t> identifiers = StoredIdentifiers(path);
        ASSERT_GE(identifiers.size(), 40u);
        PersistentManager& manager = GetPlayerPersistentManager();

        // As a scene: every object at the reserved range's start + 2 x its
        // identifier, and nothing else there.
        {
            const int rangeStart = manager.GetRemapper().GetHighestInstanceID() + 2;
            ASSERT_TRUE(LoadAdditive(path.c_str()));
            std::map<int64_t, Object*> loaded;
            for (int64_t identifier : identifiers)
            {
                Object* object = Object::IDToPointer(rangeStart + 2 * int(identifier));
                ASSERT_NE(object, nullptr) << identifier;
                loaded[identifier] = object;
            }
            int inRange = 0;
            for (int id = rangeStart; id <= manager.GetRemapper().GetHighestInstanceID(); id += 2)
                inRange += Object::IDToPointer(id) != nullptr;
            EXPECT_EQ(inRange, int(identifiers.size()));
            ExpectRewrittenFileEqualsLoaded(loaded, path, m_Folder / (std::string("scene ") + layout.name));
            DestroyAll(loaded);
        }

        // As a whole file: instance IDs from the maps, ascending with the
        // identifiers.
        {
            manager.Lock();
            ASSERT_EQ(manager.LoadFileCompletely(path.c_str()), 0);
            manager.Unlock();
            std::map<int64_t, Object*> loaded;
            int previous = 0;
            for (int64_t identifier : identifiers)
            {
                const int id = manager.LookupInstanceID(path.c_str(), identifier);
                EXPECT_GT(id, previous) << identifier;
                previous = id;
                Object* object = Object::IDToPointer(id);
                ASSERT_NE(object, nullptr) << identifier;
                loaded[identifier] = object;
            }
            ExpectRewrittenFileEqualsLoaded(loaded, path, m_Folder / (std::string("file ") + layout.name));
            DestroyAll(loaded);
            manager.Lock();
            manager.UnloadStream(path.c_str(), true);
            manager.Unlock();
        }
    }
}
} // namespace
