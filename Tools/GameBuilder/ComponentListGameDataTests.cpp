// A game object's stored component list names each component's class beside
// its reference; queries downcast by that class. Scenes whose list claims
// another class than a component has are loaded whole (read, awoken and
// queried together): each entry takes its component's own class, with a
// message, so that no component is used as another. The scenes are also the
// seeds of the whole-scene fuzzer.

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/SceneBytesForTests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char kListScene[] = "level0";

// Where the stored pair {classID, reference to localIdentifier} of a
// component list lies (little-endian, file-local reference), or npos.
size_t FindPair(const std::vector<uint8_t>& bytes, int32_t classID, int64_t localIdentifier)
{
    uint8_t pattern[16];
    const int32_t sameFile = 0;
    std::memcpy(pattern, &classID, 4);
    std::memcpy(pattern + 4, &sameFile, 4);
    std::memcpy(pattern + 8, &localIdentifier, 8);
    for (size_t at = 0; at + sizeof(pattern) <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, pattern, sizeof(pattern)) == 0)
            return at;
    return std::string::npos;
}

int CountContaining(const LogCapture& log, const std::string& text)
{
    int n = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        n += entry.text.find(text) != std::string::npos ? 1 : 0;
    return n;
}

struct SceneEdit
{
    const char* seed; // the fuzzer's seed file
    // The component whose entry is edited: 0 the particle system, 1 its
    // renderer, 2 the transform; -1 the file's first type instead.
    int entry;
    int32_t storedClassID;
    // The message the load logs (null: none of this kind).
    const char* message;
};

const SceneEdit kEdits[] = {
    {"particles", 0, 198, nullptr},
    {"particles-system-listed-as-its-renderer", 0, 199,
     "Component (ParticleSystem) is listed as class 199 by its game object 'Sparks'. Fixing!"},
    {"particles-renderer-listed-as-its-system", 1, 198,
     "Component (ParticleSystemRenderer) is listed as class 198 by its game object 'Sparks'. Fixing!"},
    {"particles-system-listed-as-a-transform", 0, 4,
     "Component (ParticleSystem) is listed as class 4 by its game object 'Sparks'. Fixing!"},
    {"particles-transform-listed-as-a-renderer", 2, 199,
     "Component (Transform) is listed as class 199 by its game object 'Sparks'. Fixing!"},
    {"particles-system-listed-as-no-class", 0, 0x7FFFFFFF,
     "Component (ParticleSystem) is listed as class 2147483647 by its game object 'Sparks'. Fixing!"},
    {"bad-particles-type-class-minus-7", -1, -7, nullptr},
};

class ComponentListGameDataTest : public GameDataTest
{
protected:
    // A scene of one game object with a transform, a particle system and its
    // renderer, the particle system placed before its game object so that the
    // load's awake queue reaches it first; with the edit made.
    std::vector<uint8_t> SceneBytes(const SceneEdit& edit)
    {
        GameBuilder builder;
        Quelt::GameObject& go = builder.CreateGameObject("Sparks");
        ParticleSystem& system = builder.CreateObject<ParticleSystem>();
        ParticleSystemRenderer& renderer = builder.CreateObject<ParticleSystemRenderer>();
        go.AddComponentInternal(&system);
        go.AddComponentInternal(&renderer);
        EXPECT_EQ(builder.Place(kListScene, system, 2), 2);
        builder.PlaceHierarchy(kListScene, go);
        dynamic_array<uint8_t> written(kMemTempAlloc);
        QueltStr error;
        EXPECT_TRUE(builder.WriteFileToBuffer(kListScene, written, &error)) << error.c_str();
        std::vector<uint8_t> bytes(written.begin(), written.end());
        if (edit.entry < 0)
        {
            const size_t at = FindFirstTypeClassID(bytes);
            EXPECT_NE(at, std::string::npos);
            if (at != std::string::npos)
                PutInt32At(bytes, at, edit.storedClassID);
            return bytes;
        }
        Object* const components[] = {&system, &renderer, go.QueryComponentTransform()};
        QueltStr file;
        int64_t identifier = 0;
        EXPECT_TRUE(builder.FindPlacement(components[edit.entry]->GetInstanceID(), file, identifier));
        const size_t at = FindPair(bytes, components[edit.entry]->GetClassID(), identifier);
        EXPECT_NE(at, std::string::npos) << edit.seed;
        if (at != std::string::npos)
            PutInt32At(bytes, at, edit.storedClassID);
        return bytes;
    }
};

TEST_F(ComponentListGameDataTest, EveryEntryTakesItsComponentsClassWithAMessage)
{
    for (const SceneEdit& edit : kEdits)
    {
        SCOPED_TRACE(edit.seed);
        const std::vector<uint8_t> bytes = SceneBytes(edit);
        const std::filesystem::path path = m_Folder / edit.seed;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        // The fuzzer's seeds are these scenes, byte for byte.
        const std::filesystem::path seed =
            std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/PlayerSceneFuzz" / edit.seed;
        if (const char* out = std::getenv("QUELT_WRITE_PLAYERSCENE_SEEDS"))
            std::filesystem::copy_file(path, std::filesystem::path(out) / edit.seed,
                                       std::filesystem::copy_options::overwrite_existing);
        std::ifstream stored(seed, std::ios::binary);
        EXPECT_TRUE(stored) << seed << " is missing";
        EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>()),
                  bytes);

        LogCapture log;
        const int loaded = GetPlayerPersistentManager().LoadFileCompletely(QueltStr(path.c_str()));
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(ClassID(GameObject), found, true);
        if (edit.entry < 0)
        {
            EXPECT_NE(loaded, 0);
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(loaded, 0);
        ASSERT_EQ(found.size(), 1u);
        Quelt::GameObject& go = *static_cast<Quelt::GameObject*>(found[0]);
        ASSERT_EQ(go.GetComponentCount(), 3);
        for (int i = 0; i < go.GetComponentCount(); ++i)
            EXPECT_EQ(go.GetComponentClassIDAtIndex(i), go.GetComponentPtrAtIndex(i)->GetClassID()) << i;
        ParticleSystem* system = go.QueryComponent<ParticleSystem>();
        ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
        ASSERT_NE(system, nullptr);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(system->GetClassID(), 198);
        EXPECT_EQ(renderer->GetClassID(), 199);
        ASSERT_NE(go.QueryComponentTransform(), nullptr);
        EXPECT_EQ(go.GetComponentClassIDAtIndex(0), ClassID(Transform));
        // What the frames do with the pair: the system reads its renderer.
        system->Simulate(0.1f, true);
        if (edit.message != nullptr)
            EXPECT_EQ(CountContaining(log, edit.message), 1) << edit.message;
        else
            EXPECT_FALSE(log.Contains("by its game object")) << "nothing to fix";
        DestroyObjectHighLevel(&go);
    }
}
} // namespace
