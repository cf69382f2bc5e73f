/*
 * Tests the registry of loaded bundles together with the helpers that derive archive paths and
 * recognise serialized files. The fixture makes real AssetBundle objects, registers them with a
 * manager of its own and reads the result back through the lookups and the two tables. The last
 * test also goes through the installed hook, which reaches the process's manager instead of the
 * fixture's.
 */
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleFileNames.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class AssetBundleManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    // The manager holds plain pointers and reads a bundle's name and scenes to unregister it, so
    // each bundle is unregistered while it still exists. Doing this twice for one bundle does no
    // harm, since absent entries are skipped.
    void TearDown() override
    {
        for (AssetBundle* b : m_Made)
        {
            m_Manager.UnregisterAssetBundle(*b);
            DestroySingleObject(b);
        }
    }
    AssetBundle& NewBundle(const char* name, std::vector<const char*> scenes = {})
    {
        Object* o = Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault);
        AssetBundle* b = static_cast<AssetBundle*>(o);
        m_Made.push_back(b);
        b->SetAssetBundleName(name);
        if (!scenes.empty())
        {
            // The container entries count as scenes of a streamed scene bundle; the scene name is
            // the file name without folder and extension, so scenes/arena.quelt registers arena.
            b->SetIsStreamedSceneAssetBundle(true);
            for (const char* scene : scenes)
                b->AddContainerEntry(scene, AssetInfo());
        }
        return *b;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : m_Manager.GetNameList())
            out.push_back(entry.name.c_str());
        return out;
    }

    AssetBundleManager m_Manager;
    std::vector<AssetBundle*> m_Made;
};
} // namespace

// The expected values show two rules. A name starting with CAB or CustomAssetBundle is kept whole,
// even with an extension, as CABinet.assets shows, while a BuildPlayer- name loses its extension.
// Other names mount at the archive root.
TEST(AssetBundleFileNamesTest, MountPrefixAndPointFollowTheFirstNode)
{
    const struct
    {
        const char* firstNode;
        const char* prefix;
        const char* point;
    } kCases[] = {
        {"CAB-7f3a", "CAB-7f3a/", "archive:/CAB-7f3a/"},
        {"CustomAssetBundle-1", "CustomAssetBundle-1/", "archive:/CustomAssetBundle-1/"},
        {"CABinet.assets", "CABinet.assets/", "archive:/CABinet.assets/"},
        {"BuildPlayer-Level1.sharedAssets", "BuildPlayer-Level1/", "archive:/BuildPlayer-Level1/"},
        {"BuildPlayer-Level1", "BuildPlayer-Level1/", "archive:/BuildPlayer-Level1/"},
        {"level0", "", "archive:/"},
        {"cab-lower", "", "archive:/"}, // case-sensitive
        {"", "", "archive:/"},
    };
    for (const auto& c : kCases)
    {
        EXPECT_EQ(GetArchiveMountPrefix(c.firstNode), c.prefix) << c.firstNode;
        EXPECT_EQ(GetArchiveMountPoint(c.firstNode), c.point) << c.firstNode;
    }
    // The folder comes from the first node and the file from the scene, so the two level names may
    // differ.
    EXPECT_EQ(GetBundleScenePath("BuildPlayer-Level1.sharedAssets", "Level2"),
              "archive:/BuildPlayer-Level1/BuildPlayer-Level2");
    EXPECT_EQ(GetBundleScenePath("level0", "Intro"), "archive:/BuildPlayer-Intro");
}

// No extension counts as serialized, and the known extensions match by exact case. In dir.v2/file
// the dot belongs to the folder, so the file has no extension.
TEST(AssetBundleFileNamesTest, SerializedFileExtensionsOfFlaglessLayouts)
{
    const struct
    {
        const char* path;
        bool serialized;
    } kCases[] = {
        {"CAB-1", true},          {"level0", true},          {"shared.assets", true},
        {"x.sharedAssets", true}, {"x.SharedAssets", false}, {"x.ASSETS", false},
        {"tex.resS", false},      {"notes.txt", false},      {"dir.v2/file", true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(IsSerializedFileExtension(c.path), c.serialized) << c.path;
}

TEST_F(AssetBundleManagerTest, NamesAreKeptSortedByUnsignedBytesAndReplacedByLaterBundles)
{
    AssetBundle& ui = NewBundle("ui");
    AssetBundle& accented = NewBundle("\xC3\xA9t\xC3\xA9");
    AssetBundle& app = NewBundle("app");
    AssetBundle& appLong = NewBundle("app/long");
    AssetBundle& nameless = NewBundle("");
    for (AssetBundle* b : {&ui, &accented, &app, &appLong, &nameless})
        m_Manager.RegisterAssetBundle(*b);
    // The accented name starts with byte 0xC3, which is 195 unsigned and sorts after 'u' (117). As
    // a signed char it would be -61 and come first. The nameless bundle gets no entry.
    EXPECT_EQ(Names(), (std::vector<std::string>{"app", "app/long", "ui", "\xC3\xA9t\xC3\xA9"}));
    EXPECT_EQ(m_Manager.FindBundleByName("ui"), &ui);
    EXPECT_EQ(m_Manager.FindBundleByName("UI"), nullptr);
    EXPECT_EQ(m_Manager.FindBundleByName(""), nullptr);

    AssetBundle& newerUi = NewBundle("ui");
    m_Manager.RegisterAssetBundle(newerUi);
    EXPECT_EQ(m_Manager.FindBundleByName("ui"), &newerUi);
    // Still four, because the newer bundle took over the slot of the existing name.
    EXPECT_EQ(Names().size(), 4u);

    // The reference is read before the table changes again, as a later insert or erase could move
    // the slot. The new name lands at index 2, behind app and app/long.
    AssetBundle*& slot = m_Manager.FindOrInsertName("b");
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Names()[2], "b");
    EXPECT_TRUE(m_Manager.RemoveName("b"));
    EXPECT_FALSE(m_Manager.RemoveName("b"));
}

// The refused bundle of a failed load is unregistered without ever having
// been registered: the live bundle of the same name must stay findable.
TEST_F(AssetBundleManagerTest, UnregisteringABundleLeavesOtherBundlesEntriesAlone)
{
    AssetBundle& live = NewBundle("characters", {"scenes/arena.quelt"});
    m_Manager.RegisterAssetBundle(live);

    // Shares both the name and the scene with the live bundle, so only the comparison of bundle
    // pointers can keep the live entries in place.
    AssetBundle& refused = NewBundle("characters", {"scenes/arena.quelt"});
    m_Manager.UnregisterAssetBundle(refused);
    EXPECT_EQ(m_Manager.FindBundleByName("characters"), &live);
    ASSERT_EQ(m_Manager.GetSceneMap().count("arena"), 1u);
    EXPECT_EQ(m_Manager.GetSceneMap().at("arena"), &live);

    // Two loaded bundles of one name: unloading the earlier keeps the later.
    AssetBundle& later = NewBundle("characters");
    m_Manager.RegisterAssetBundle(later);
    // The name slot now points to the later bundle and stays, while the scene still points to this
    // one and goes.
    m_Manager.UnregisterAssetBundle(live);
    EXPECT_EQ(m_Manager.FindBundleByName("characters"), &later);
    EXPECT_EQ(m_Manager.GetSceneMap().count("arena"), 0u);
    m_Manager.UnregisterAssetBundle(later);
    EXPECT_EQ(m_Manager.FindBundleByName("characters"), nullptr);
    EXPECT_TRUE(m_Manager.GetNameList().empty());
}

TEST_F(AssetBundleManagerTest, ASceneNameStaysWithTheFirstBundleThatRegisteredIt)
{
    AssetBundle& first = NewBundle("levels-a", {"assets/scenes/Forest.quelt", "assets/scenes/cave.quelt"});
    // Both paths end in Forest.quelt, so the two bundles claim the same scene name although their
    // folders differ.
    AssetBundle& second = NewBundle("levels-b", {"other/Forest.quelt"});
    LogCapture log;
    m_Manager.RegisterAssetBundle(first);
    EXPECT_EQ(log.Count(), 0u);
    m_Manager.RegisterAssetBundle(second);
    EXPECT_TRUE(log.Contains("Level 'Forest' is already registered with another AssetBundle"));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].type, kLogTypeWarning);
    EXPECT_EQ(m_Manager.FindBundleByName("levels-b"), &second) << "registered by name all the same";
    EXPECT_EQ(m_Manager.GetSceneMap().at("Forest"), &first);
    EXPECT_EQ(m_Manager.GetSceneMap().count("forest"), 0u) << "scene names are exact";

    // Removing the first bundle does not pass its scene on to the second; that one would have to
    // be registered again to get it.
    m_Manager.UnregisterAssetBundle(first);
    EXPECT_EQ(m_Manager.GetSceneMap().count("Forest"), 0u) << "the second bundle's entry was never made";
    EXPECT_TRUE(m_Manager.GetSceneMap().empty());
}

TEST_F(AssetBundleManagerTest, ScenePathNeedsAnAttachedArchive)
{
    AssetBundle& scenes = NewBundle("levels", {"scenes/intro.quelt"});
    m_Manager.RegisterAssetBundle(scenes);
    // The scene is registered, so the lookup succeeds and the empty result comes from the absent
    // storage. The next check fails earlier, at the scene lookup itself.
    EXPECT_EQ(m_Manager.GetScenePathInBundle("intro"), "") << "no archive attached";
    EXPECT_EQ(m_Manager.GetScenePathInBundle("missing"), "");
}

TEST_F(AssetBundleManagerTest, SortingObjectsNoFileKnowsAndTheInstalledHook)
{
    // Sorting asks the persistent manager for the class and the identifier of each id, so one must
    // exist before the first call.
    CreatePersistentManager();
    dynamic_array<int> ids(kMemTempAlloc);
    ids.push_back(-5);
    ids.push_back(-7);
    ids.push_back(-5);
    // With a count of 0 the names pointer is not read, so null is allowed.
    m_Manager.SortObjectsForLoading(nullptr, 0, ids, false);
    EXPECT_EQ(ids.size(), 3u) << "listed twice, kept twice without dependency names";

    const QueltStr names[] = {"nothing-loaded"};
    // A name that no bundle carries still selects the path through the set. -5 is collected once,
    // no dependency adds anything, and the set hands out -7 before -5.
    m_Manager.SortObjectsForLoading(names, 1, ids, false);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{-7, -5})) << "once each, ascending";

    // The load operations reach the process's manager through their hook;
    // with scripts only and no script the list empties.
    LoadOperationHooks::GetSortObjectsForLoading()(nullptr, 0, ids, true);
    EXPECT_TRUE(ids.empty());
    ReleasePersistentManager();
}
