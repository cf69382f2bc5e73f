/*
 * Writes small games from JSON descriptions and opens the resulting bundles with the player's own
 * loader, so writer and reader are tested against each other. The fixture wraps the bundle JSON in
 * a whole description, hands back the fault as text and keeps track of the bundles it opened. The
 * tests cover the round trip of assets, dependencies and hashes, the place and wording of faults,
 * the nodes of scene bundles, and the refusal to write through a link.
 */
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Runtime/Player/SceneManager/SceneLoadPaths.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/DescriptionBundles.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

// Bundles opened through Load are noted in m_Loaded and unloaded at the end of the test, also when
// an ASSERT leaves it early.
class DescriptionBundlesTest : public GameDataTest
{
protected:
    // The bundles go first, while what the base fixture set up is still there.
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Loaded)
            UnloadAssetBundle(bundle, true);
        GameDataTest::TearDown();
    }
    // The fault, or "" when the game was written.
    std::string Write(const std::string& bundles, bool archive = false)
    {
        const std::string description = m_Folder / "Game.json";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before WriteGameFromDescription reads it. The scene "Main" is part of each
        // description, which the duplicate scene case below relies on.
        std::ofstream(description) << R"({"scenes": [{"name": "Main"}], "bundles": )" << bundles << "}";
        GameDescriptionOptions options;
        options.useManagedRuntime = false;
        options.archive = archive;
        std::string error;
        return WriteGameFromDescription(description.c_str(), (m_Folder / "Game").c_str(), options, &error) ? "" : error;
    }
    fs::path Bundles() const { return fs::path(m_Folder / "Game") / kDescriptionBundleFolder; }
    // Null when the bundle does not open; only opened bundles are noted, so the unloading never
    // meets a null.
    AssetBundle* Load(const char* name)
    {
        AssetBundle* bundle = LoadAssetBundleFromFile(QueltStr((Bundles() / name).c_str()), 0);
        if (bundle)
            m_Loaded.push_back(bundle);
        return bundle;
    }
    // Takes the first asset found under the key. A key that is not found and an asset of another
    // class both give null.
    template <class T> static T* AssetOf(const AssetBundle& bundle, const char* key)
    {
        const AssetBundle::range found = bundle.FindAssetsByPath(key);
        return found.first == found.second
                   ? nullptr
                   : dynamic_cast<T*>(PPtrBase::Dereference(found.first->second.asset.GetInstanceID()));
    }

    // A test that unloads these itself must also clear the list, or TearDown would unload them a
    // second time.
    std::vector<AssetBundle*> m_Loaded;
};

// "story" depends on "art", which comes after it, so a forward reference is covered as well.
// "Notes/End" shows that an asset name, unlike a bundle name, may hold a slash.
const char* kTwoBundles = R"([
  {"name": "story", "dependencies": ["art"], "assets": [
    {"name": "Chapter", "class": "TextAsset", "text": "once"},
    {"name": "Notes/End", "class": "TextAsset", "text": "ended"}]},
  {"name": "art", "assets": [{"name": "Palette", "class": "TextAsset", "text": "red"}]}
])";
} // namespace

TEST_F(DescriptionBundlesTest, EachBundleAndTheManifestAreWrittenAndLoad)
{
    // The same expectations hold whether the game is written as loose files or as an archive; the
    // bundles are opened from the StreamingAssets folder in both cases.
    for (bool archive : {false, true})
    {
        SCOPED_TRACE(archive ? "archive" : "loose files");
        ASSERT_EQ(Write(kTwoBundles, archive), "");
        AssetBundle* story = Load("story");
        ASSERT_NE(story, nullptr);
        AssetBundle::NameList names;
        story->GetAllAssetNames(names);
        EXPECT_EQ(names, (AssetBundle::NameList{"assets/chapter", "assets/notes/end"}));
        // The container key is "assets/chapter"; the bare name in its original case must find it
        // too.
        TextAsset* chapter = AssetOf<TextAsset>(*story, "Chapter");
        ASSERT_NE(chapter, nullptr);
        EXPECT_EQ(chapter->GetScript(), "once");
        ASSERT_EQ(story->GetDependencies().size(), 1u);
        EXPECT_STREQ(story->GetDependencies()[0].c_str(), "art");

        AssetBundle* manifestBundle = Load(kDescriptionManifestBundle);
        ASSERT_NE(manifestBundle, nullptr);
        // Found although its key is "assetbundlemanifest", in lower case and without a folder.
        AssetBundleManifest* manifest = AssetOf<AssetBundleManifest>(*manifestBundle, "AssetBundleManifest");
        ASSERT_NE(manifest, nullptr);
        AssetBundleManifest::NameList all, dependencies;
        manifest->GetAllAssetBundles(all);
        EXPECT_EQ(all.size(), 2u);
        // The manifest was given dependencies as numbers, here 1 for "art", and must turn them
        // back into names.
        manifest->GetAllDependencies("story", dependencies);
        EXPECT_EQ(dependencies, (AssetBundleManifest::NameList{"art"}));
        // The hash is the written file's content.
        std::ifstream in(Bundles() / "art", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Hash128 expected;
        SpookyHash128(bytes.data(), bytes.size(), expected);
        EXPECT_EQ(manifest->GetAssetBundleHash("art"), expected);
        EXPECT_TRUE(expected.IsValid());

        // Nothing of the bundles' files lands among the data folder's own.
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(m_Folder / "Game")))
            EXPECT_EQ(entry.path().string().find("archive:"), std::string::npos) << entry.path();
        // Each pass cleans up after itself: the next one opens bundles of the same names and must
        // not find files left by this one. Clearing the list keeps TearDown from unloading these
        // again.
        for (AssetBundle* bundle : m_Loaded)
            UnloadAssetBundle(bundle, true);
        m_Loaded.clear();
        fs::remove_all(fs::path(m_Folder / "Game"));
    }
}

TEST_F(DescriptionBundlesTest, BadBundlesNameTheirPlace)
{
    // Each case pairs the value of "bundles" with the start of the expected fault, path first. In
    // [{"name": "a"}, {"name": "A"}] both names lower to "a", so the second one is at fault and
    // the path is $.bundles[1].name.
    const struct
    {
        const char* bundles;
        const char* fault;
    } cases[] = {
        {R"({"name": "a"})", "$.bundles: expects an array of bundles"},
        {R"([{"assets": []}])", "$.bundles[0]: the bundle has no \"name\""},
        {R"([{"name": "../up"}])", "$.bundles[0].name: a bundle name is a file name"},
        {R"([{"name": ".hidden"}])", "$.bundles[0].name: a bundle name is a file name"},
        {R"([{"name": "a/b"}])", "$.bundles[0].name: a bundle name is a file name"},
        {R"([{"name": "streamingassets"}])", "$.bundles[0].name: \"streamingassets\" is the manifest bundle's name"},
        {R"([{"name": "a"}, {"name": "A"}])", "$.bundles[1].name: duplicate bundle name \"A\""},
        {R"([{"name": "a", "scene": "Main"}])", "$.bundles[0].scene: unknown key of a bundle"},
        {R"([{"name": "a", "assets": {}}])", "$.bundles[0].assets: expects an array of assets"},
        {R"([{"name": "a", "assets": [{"name": "T", "class": "TextAsset"}, {"name": "t", "class": "TextAsset"}]}])",
         "$.bundles[0].assets[1].name: duplicate asset name \"t\" in the bundle"},
        {R"([{"name": "a", "assets": [{"name": "T", "class": "NavMeshData"}]}])",
         "$.bundles[0].assets[0].class: the builder writes no asset of the class \"NavMeshData\""},
        {R"([{"name": "a", "assets": [{"name": "T", "class": "Texture2D", "image": "x.png", "streamed": true}]}])",
         "$.bundles[0].assets[0].streamed: a bundle's texture keeps its pixels"},
        {R"([{"name": "a", "dependencies": ["b"]}])", "$.bundles[0].dependencies[0]: no bundle of the description"},
        {R"([{"name": "a", "dependencies": ["a"]}])",
         "$.bundles[0].dependencies[0]: a bundle does not depend on itself"},
        {R"([{"name": "a", "dependencies": ["b", "B"]}, {"name": "b"}])",
         "$.bundles[0].dependencies[1]: the bundle \"B\" is named twice"},
        {R"([{"name": "a", "scenes": [{"name": "S"}], "assets": []}])",
         "$.bundles[0].scenes: a scene bundle holds scenes only"},
        {R"([{"name": "a", "scenes": []}])", "$.bundles[0].scenes: expects a non-empty array of scenes"},
        {R"([{"name": "a", "scenes": [{"objects": []}]}])", "$.bundles[0].scenes[0]: the scene has no \"name\""},
        {R"([{"name": "a", "scenes": [{"name": "a b"}]}])",
         "$.bundles[0].scenes[0].name: a scene name in a bundle is a file name"},
        {R"([{"name": "a", "scenes": [{"name": "Main"}]}])",
         "$.bundles[0].scenes[0].name: duplicate scene name \"Main\" (also $.scenes[0])"},
        {R"([{"name": "a", "scenes": [{"name": "S"}]}, {"name": "b", "scenes": [{"name": "S"}]}])",
         "$.bundles[1].scenes[0].name: duplicate scene name \"S\" (also $.bundles[0].scenes[0])"},
        {R"([{"name": "a", "scenes": [{"name": "S", "lights": []}]}])",
         "$.bundles[0].scenes[0].lights: unknown key of a scene"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bundles);
        const std::string fault = Write(c.bundles);
        // rfind with position 0 tries the start of the text only, so this is a prefix test. A game
        // written without fault gives "", which does not match and fails the case.
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
}

// A scene bundle's first node is the first scene's shared assets, with the
// bundle object; each scene is a node of its own that the scene manager
// finds by the scene's name once the bundle is open.
TEST_F(DescriptionBundlesTest, SceneBundlesPackEachSceneAsANodeFoundByItsName)
{
    // "First" has a parent and a child object and "Second" has none, so a scene without objects is
    // packed too.
    ASSERT_EQ(Write(R"([{"name": "levels", "scenes": [
        {"name": "First", "objects": [{"name": "A"}, {"name": "B", "parent": "A"}]},
        {"name": "Second"}]}])"),
              "");
    AssetBundle* levels = Load("levels");
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(levels->IsStreamedSceneAssetBundle());
    AssetBundle::NameList scenes;
    levels->GetAllScenePaths(scenes);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0], "Assets/Scenes/First.quelt");
    // Both scenes lie below one mount named after the first scene, so the path of "Second" begins
    // with "BuildPlayer-First" as well.
    EXPECT_EQ(GetAssetBundleManager().GetScenePathInBundle("Second"), "archive:/BuildPlayer-First/BuildPlayer-Second");
    const QueltStr first = GetAssetBundleManager().GetScenePathInBundle("First");
    EXPECT_EQ(first, "archive:/BuildPlayer-First/BuildPlayer-First");
    // The scene's file opens through the persistent manager like any other.
    EXPECT_TRUE(IsSceneInLoadedAssetBundle("First"));
    EXPECT_FALSE(IsSceneInLoadedAssetBundle("Main")) << "the build's own scene is not in a bundle";
}

// The link takes the place of the StreamingAssets folder itself, before the game is written, and
// points to an existing folder, so a writer that followed it would succeed.
TEST_F(DescriptionBundlesTest, ALinkInTheBundlesFolderIsNotWrittenThrough)
{
    fs::create_directories(fs::path(m_Folder / "Game"));
    fs::create_directories(fs::path(m_Folder / "elsewhere"));
    fs::create_directory_symlink(fs::path(m_Folder / "elsewhere"), Bundles());
    const std::string fault = Write(kTwoBundles);
    // The message starts with the folder's path on disk, which varies, so the text is searched for
    // rather than compared from the start.
    EXPECT_NE(fault.find("a symbolic link stands in the bundle's place"), std::string::npos) << fault;
    // The refusal must come before the first file is written, not after it.
    EXPECT_TRUE(fs::is_empty(fs::path(m_Folder / "elsewhere")));
}
