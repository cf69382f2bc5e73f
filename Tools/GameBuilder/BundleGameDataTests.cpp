#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleFileNames.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Serialization/SerializedObjectIdentifier.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Storage/Archive/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/BundleBuilder.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
// A script as stored: no running class writes this layout here.
struct StoredScript
{
    // The one transferred field, so a stored script consists of just its name.
    QueltStr m_Name;
    static const char* GetTypeString() { return "MonoScript"; }
    template <class T> void Transfer(T& transfer) { TRANSFER(m_Name); }
};

// Fills the type tree and bytes in the form AddStoredObject takes, since a script cannot be placed
// as a live object.
void BuildScript(const char* name, TypeTree& tree, std::vector<uint8_t>& bytes)
{
    StoredScript script;
    script.m_Name = name;
    BuildStoredForm(script, tree, bytes);
}

// Loads bundles for the tests and undoes it in two stages: bundles are unregistered at the start
// of TearDown, while the archives they came from are released later, in
// AfterReleasingPersistentManager.
class BundleGameDataTest : public GameDataTest
{
protected:
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Loaded)
            GetAssetBundleManager().UnregisterAssetBundle(*bundle);
        GameDataTest::TearDown();
    }
    // The files read through the archives go before the archives do.
    void AfterReleasingPersistentManager() override
    {
        for (ArchiveStorageReader* reader : m_Readers)
        {
            GetArchiveRedirectHandler().UnregisterArchive(reader);
            reader->Release();
        }
    }

    // As the bundle loader does: open the archive, give it its mount prefix,
    // serve it under "archive:/", open its first file as an external stream,
    // read the bundle object and register it.
    AssetBundle* LoadBundle(const std::string& bundleFile)
    {
        ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
        // An archive without nodes is refused as well, because the steps below take node 0 without
        // a further check.
        if (reader->Open(QueltStr(bundleFile.c_str())) != 0 || reader->GetNodes().empty())
        {
            reader->Release();
            ADD_FAILURE() << "cannot open " << bundleFile;
            return nullptr;
        }
        // Recorded before the later steps can fail, so the reader is unregistered and released
        // even when no bundle object is found.
        m_Readers.push_back(reader);
        const QueltStr firstNode = reader->GetNodes()[0].path;
        reader->SetMountPrefix(GetArchiveMountPrefix(firstNode));
        GetArchiveRedirectHandler().RegisterArchive(reader);
        // Composed just as BundleBuilder composes its player path. The two must agree, or
        // references stored in other bundles would name a different file than the one opened here.
        const QueltStr path = JoinPath(GetArchiveMountPoint(firstNode), firstNode);
        PersistentManager& manager = GetPlayerPersistentManager();
        EXPECT_TRUE(manager.LoadExternalStream(path, path, 0, 0, -1)) << path.c_str();
        // Identifier 1 is where BundleBuilder places the bundle object. The cast gives null both
        // for a failed read and for an object of another class.
        AssetBundle* bundle = dynamic_cast<AssetBundle*>(manager.ReadObject(manager.LookupInstanceID(path, 1)));
        EXPECT_NE(bundle, nullptr) << path.c_str();
        if (bundle == nullptr)
            return nullptr;
        bundle->SetArchiveStorage(reader);
        GetAssetBundleManager().RegisterAssetBundle(*bundle);
        m_Loaded.push_back(bundle);
        return bundle;
    }

    // Gives the instance ID for a place in a file without reading the object, so it can also be
    // used to check that something was not loaded.
    int IDOf(const QueltStr& path, int64_t localIdentifier)
    {
        return GetPlayerPersistentManager().LookupInstanceID(path, localIdentifier);
    }
    int FileIndexOf(const QueltStr& path) { return GetPlayerPersistentManager().InsertPathName(path, false); }

    std::vector<ArchiveStorageReader*> m_Readers;
    // Holds just the bundles that were registered, which are the ones TearDown has to unregister.
    std::vector<AssetBundle*> m_Loaded;
};

// Two bundles: "shared" (CAB-b) depends on "materials" (CAB-c); the rock of
// "shared" preloads the material of "materials", whose own preload list
// brings that bundle's script and transform along.
struct TwoBundles
{
    // Player paths copied out of the builders, which are destroyed when WriteTwoBundles returns.
    QueltStr sharedPath, materialsPath;
};

// Local identifiers: "materials" has the game object at 2, its transform at 3 and the script at
// 50; "shared" has the transform at 4, the rock at 5 and the script at 9.
TwoBundles WriteTwoBundles(const TestFolder& folder)
{
    TwoBundles out;
    GameBuilder builder;
    TypeTree tree;
    std::vector<uint8_t> bytes;

    // Both bundles use the one GameBuilder. When "shared" is written, its reference to the
    // material is resolved through this placement to "archive:/CAB-c/CAB-c", identifier 2.
    BundleBuilder materials(builder, "materials", "CAB-c");
    Quelt::GameObject& material = builder.CreateGameObject("material");
    materials.Place(material, 2);
    materials.Place(material.GetComponent<Transform>(), 3);
    BuildScript("MaterialScript", tree, bytes);
    const int materialScript = materials.AddStoredObject(50, ClassID(MonoScript), tree, bytes);
    materials.AddAsset("assets/material.mat", material.GetInstanceID(),
                       {materialScript, material.GetInstanceID(), material.GetComponent<Transform>().GetInstanceID()});

    BundleBuilder shared(builder, "shared", "CAB-b");
    shared.GetAssetBundle().AddDependency("materials");
    Quelt::GameObject& rock = builder.CreateGameObject("rock");
    shared.Place(rock, 5);
    shared.Place(rock.GetComponent<Transform>(), 4);
    BuildScript("RockScript", tree, bytes);
    const int rockScript = shared.AddStoredObject(9, ClassID(MonoScript), tree, bytes);
    // The script stands third in this range, behind the transform and the rock, so the
    // scripts-first order expected by the sorting test cannot come from the table itself.
    shared.AddAsset(
        "assets/rock.prefab", rock.GetInstanceID(),
        {rock.GetComponent<Transform>().GetInstanceID(), rock.GetInstanceID(), rockScript, material.GetInstanceID()});

    QueltStr error;
    EXPECT_TRUE(materials.Write((folder / "materials.bundle").c_str(), {}, &error)) << error.c_str();
    EXPECT_TRUE(shared.Write((folder / "shared.bundle").c_str(), {}, &error)) << error.c_str();
    out.sharedPath = shared.GetPlayerPath();
    out.materialsPath = materials.GetPlayerPath();
    return out;
}
} // namespace

// Loads "shared" alone. Its reference into "materials" still has to become a usable instance ID,
// although that bundle's file has not been opened.
TEST_F(BundleGameDataTest, BuiltBundleLoadsBackThroughTheRedirectHandler)
{
    const TwoBundles paths = WriteTwoBundles(m_Folder);
    EXPECT_EQ(paths.sharedPath, "archive:/CAB-b/CAB-b");
    AssetBundle* shared = LoadBundle(m_Folder / "shared.bundle");
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->GetAssetBundleNameText(), "shared");
    EXPECT_EQ(shared->GetRuntimeCompatibility(), 1u);
    ASSERT_EQ(shared->GetDependencies().size(), 1u);
    EXPECT_STREQ(shared->GetDependencies()[0].c_str(), "materials");
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("shared"), shared);

    // The stored references became the instance IDs of their files' objects,
    // the material's in the other bundle's file.
    ASSERT_EQ(shared->GetPreloadTable().size(), 4u);
    // The table keeps the order given to AddAsset: transform 4, rock 5, script 9, then material 2
    // of the other file.
    EXPECT_EQ(shared->GetPreloadTable()[0].GetInstanceID(), IDOf(paths.sharedPath, 4));
    EXPECT_EQ(shared->GetPreloadTable()[2].GetInstanceID(), IDOf(paths.sharedPath, 9));
    EXPECT_EQ(shared->GetPreloadTable()[3].GetInstanceID(), IDOf(paths.materialsPath, 2));
    // The entry's key is "assets/rock.prefab"; it is found by file name without folder or
    // extension, and regardless of case.
    AssetBundle::range rock = shared->FindAssetsByPath("Rock");
    ASSERT_NE(rock.first, rock.second);
    EXPECT_EQ(rock.first->second.asset.GetInstanceID(), IDOf(paths.sharedPath, 5));
}

// Checks the order scripts first, then file index, then local identifier, with and without a walk
// through the dependencies. Script 9 of "shared" comes before script 50 of "materials", followed
// by 4 and 5 of the first file and 2 and 3 of the second.
TEST_F(BundleGameDataTest, ObjectsLoadScriptsFirstThenByFileAndIdentifierAcrossDependencies)
{
    const TwoBundles paths = WriteTwoBundles(m_Folder);
    ASSERT_NE(LoadBundle(m_Folder / "shared.bundle"), nullptr);
    ASSERT_NE(LoadBundle(m_Folder / "materials.bundle"), nullptr);
    // The expected lists below put objects of "shared" first, which holds only if its file has the
    // lower index.
    ASSERT_LT(FileIndexOf(paths.sharedPath), FileIndexOf(paths.materialsPath));

    const int rockScript = IDOf(paths.sharedPath, 9), rockTransform = IDOf(paths.sharedPath, 4),
              rock = IDOf(paths.sharedPath, 5);
    const int materialScript = IDOf(paths.materialsPath, 50), material = IDOf(paths.materialsPath, 2),
              materialTransform = IDOf(paths.materialsPath, 3);

    // A scene's preload list naming the rock, with a dependency that is not
    // loaded before the one that is: the walk brings both bundles' preload
    // objects, each once. Called through the load operations' hook.
    dynamic_array<int> ids(kMemTempAlloc);
    ids.push_back(rock);
    const QueltStr names[] = {"not-loaded", "shared"};
    // Only "shared" is named; "materials" is reached because "shared" lists it as a dependency.
    LoadOperationHooks::GetSortObjectsForLoading()(names, 2, ids, false);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()),
              (std::vector<int>{rockScript, materialScript, rockTransform, rock, material, materialTransform}));

    ids.clear();
    ids.push_back(rock);
    // With the last argument true the scripts alone remain, so even the rock that was passed in is
    // dropped.
    GetAssetBundleManager().SortObjectsForLoading(names, 2, ids, true);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{rockScript, materialScript}));

    // Without dependency names the list is only reordered, repeats kept.
    ids.clear();
    // The rock is passed twice and appears twice in the sorted result, unlike in the dependency
    // walk above.
    for (int id : {material, materialScript, rock, rockScript, rock})
        ids.push_back(id);
    GetAssetBundleManager().SortObjectsForLoading(nullptr, 0, ids, false);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()),
              (std::vector<int>{rockScript, materialScript, rock, rock, material}));
    GetAssetBundleManager().SortObjectsForLoading(nullptr, 0, ids, true);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{rockScript, materialScript}));
}

// No scene file is packed, only container entries with asset 0 and an empty preload range. The
// scene's path is thus derived from the entry's name and the bundle's mount point, not from the
// archive's nodes.
TEST_F(BundleGameDataTest, SceneOfALoadedSceneBundleIsFoundUnderItsMountPoint)
{
    {
        GameBuilder builder;
        BundleBuilder scenes(builder, "levels", "BuildPlayer-Level1.sharedAssets");
        scenes.GetAssetBundle().SetIsStreamedSceneAssetBundle(true);
        scenes.AddAsset("assets/scenes/Level1.quelt", 0, {});
        scenes.AddAsset("assets/scenes/Level2.quelt", 0, {});
        // The mount prefix drops the extension of the first node, while the node name itself keeps
        // it.
        EXPECT_EQ(scenes.GetPlayerPath(), "archive:/BuildPlayer-Level1/BuildPlayer-Level1.sharedAssets");
        QueltStr error;
        ASSERT_TRUE(scenes.Write((m_Folder / "levels.bundle").c_str(), {}, &error)) << error.c_str();
    }
    AssetBundle* levels = LoadBundle(m_Folder / "levels.bundle");
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(levels->IsStreamedSceneAssetBundle());
    // Level2 is reached under the prefix made from Level1, because the prefix belongs to the whole
    // archive and is taken from its first node.
    EXPECT_EQ(GetAssetBundleManager().GetScenePathInBundle("Level2"), "archive:/BuildPlayer-Level1/BuildPlayer-Level2");
    EXPECT_EQ(GetAssetBundleManager().GetScenePathInBundle("level2"), "") << "scene names are exact";
    EXPECT_EQ(GetAssetBundleManager().GetScenePathInBundle("Level3"), "");
}

namespace
{
// Managed classes as the lookups see them: one stand-in per engine class,
// deriving as the engine classes do; a type object is its class.
char gStandInClasses[1024];
// The class ID is encoded as an offset into gStandInClasses, so it must lie between 0 and 1023. ID
// 5 gives the address of element 5, and StandInClassID subtracts the array's start to get 5 back.
// These helpers use the pointers as addresses and read nothing through them.
MonoClass* StandInClass(int classID)
{
    return reinterpret_cast<MonoClass*>(&gStandInClasses[classID]);
}
MonoObject* StandInType(int classID)
{
    return reinterpret_cast<MonoObject*>(&gStandInClasses[classID]);
}
int StandInClassID(MonoClass* klass)
{
    return int(reinterpret_cast<char*>(klass) - gStandInClasses);
}
// StandInType and StandInClass return the same address for one class ID, so a cast is the whole
// conversion.
MonoClass* StandInClassFromType(MonoObject* type)
{
    return reinterpret_cast<MonoClass*>(type);
}
MonoClass* StandInWrapperClass(Object& object)
{
    return StandInClass(object.GetClassID());
}
// Follows the engine's own class hierarchy, so asking for Object accepts any class derived from
// it.
bool StandInIsSubclassOf(MonoClass* klass, MonoClass* base)
{
    return Object::IsDerivedFromClassID(StandInClassID(klass), StandInClassID(base));
}

// One bundle: a text asset and a scriptable object under one name (the text
// first), each with the bundle's script and a dependency of its own, entries
// whose ranges leave the table, an entry naming nothing, and a main asset.
class BundleLookupTest : public BundleGameDataTest
{
protected:
    void SetUp() override
    {
        BundleGameDataTest::SetUp();
        // Some tests replace the hooks themselves; saving them here lets TearDown restore the
        // state from before the test in those cases too.
        m_PreviousHooks = GetAssetBundleScriptingHooks();
        AssetBundleScriptingHooks hooks;
        hooks.classFromSystemType = &StandInClassFromType;
        hooks.wrapperClassOf = &StandInWrapperClass;
        hooks.isSubclassOf = &StandInIsSubclassOf;
        SetAssetBundleScriptingHooks(hooks);
    }
    void TearDown() override
    {
        SetAssetBundleScriptingHooks(m_PreviousHooks);
        BundleGameDataTest::TearDown();
    }

    // preloadSize of the main asset: 0 for none.
    AssetBundle* WriteAndLoad(int32_t mainPreloadSize)
    {
        {
            // The inner scope destroys the builders and their objects before LoadBundle runs, so
            // Loaded reports what was read from the file.
            GameBuilder builder;
            BundleBuilder bundle(builder, "things", "CAB-t");
            TypeTree tree;
            std::vector<uint8_t> bytes;
            BuildScript("ThingScript", tree, bytes);
            const int script = bundle.AddStoredObject(9, ClassID(MonoScript), tree, bytes);
            // Creates a text asset whose text is its own name, places it at the given identifier
            // and returns its instance ID for use in the preload lists.
            auto text = [&](const char* name, int64_t local)
            {
                TextAsset& t = builder.CreateObject<TextAsset>();
                t.SetName(name);
                t.SetText(name);
                bundle.Place(t, local);
                return t.GetInstanceID();
            };
            const int thingText = text("thing", 5);
            MonoBehaviour& thing = builder.CreateObject<MonoBehaviour>();
            bundle.Place(thing, 6);
            const int textDependency = text("text dependency", 7);
            const int objectDependency = text("object dependency", 8);
            const int other = text("other", 10);
            // The AddAsset calls build a preload table of eight entries, by local identifier: 9,
            // 5, 7 for the text, 9, 6, 8 for the scriptable object, 9 for the entry naming nothing
            // and 10 for the last asset. Both "thing" entries share one key, and the text stays
            // first.
            bundle.AddAsset("assets/thing.asset", thingText, {script, thingText, textDependency});
            bundle.AddAsset("assets/thing.asset", thing.GetInstanceID(),
                            {script, thing.GetInstanceID(), objectDependency});
            bundle.AddAsset("assets/nothing.asset", 0, {script});
            // Ranges from a crafted file: past the end, before the start, wrapping.
            AssetBundle& object = bundle.GetAssetBundle();
            // These entries bypass AddAsset, so they add nothing to the preload table. For {4,
            // INT_MAX} the end does not fit in 32 bits; {-3, 5} covers -3 to 1, so two of its five
            // positions lie inside the table.
            const std::pair<int32_t, int32_t> ranges[] = {{4, INT_MAX}, {-3, 5}, {INT_MAX, INT_MAX}, {INT_MIN, -1}};
            for (const auto& range : ranges)
            {
                AssetInfo info;
                info.preloadIndex = range.first;
                info.preloadSize = range.second;
                info.asset = PPtr<Object>(other);
                object.AddContainerEntry("assets/other.asset", info);
            }
            bundle.AddAsset("assets/z.asset", other, {other});
            AssetInfo main;
            // Index 3 is where the scriptable object's range begins, so a size of 3 covers script
            // 9, the object 6 and its dependency 8.
            main.preloadIndex = 3;
            main.preloadSize = mainPreloadSize;
            main.asset = PPtr<Object>(thing.GetInstanceID());
            object.SetMainAsset(main);
            QueltStr error;
            EXPECT_TRUE(bundle.Write((m_Folder / "things.bundle").c_str(), {}, &error)) << error.c_str();
            m_Path = bundle.GetPlayerPath();
        }
        return LoadBundle(m_Folder / "things.bundle");
    }

    int ID(int64_t local) { return IDOf(m_Path, local); }
    // Looking up the ID does not read the object, so the pointer stays null until something else
    // has loaded it.
    bool Loaded(int64_t local) { return Object::IDToPointer(ID(local)) != nullptr; }
    std::vector<int> IDs(const dynamic_array<Object*>& objects)
    {
        std::vector<int> ids;
        // A null element is kept as 0, so an unexpected one makes the comparison fail instead of
        // disappearing.
        for (Object* object : objects)
            ids.push_back(object ? object->GetInstanceID() : 0);
        return ids;
    }

    QueltStr m_Path;
    AssetBundleScriptingHooks m_PreviousHooks;
};
} // namespace

// Asking for a MonoBehaviour passes over the text stored first under the name. From the text's
// range 9, 5, 7 the script and the text are read but not 7; the second entry matches, and its
// range 9, 6, 8 is read in full.
TEST_F(BundleLookupTest, AnAssetOfAnotherTypeUnderTheNameGetsOnlyItsScriptsRead)
{
    AssetBundle* bundle = WriteAndLoad(0);
    ASSERT_NE(bundle, nullptr);
    Object* found = bundle->LoadAssetByName("Thing", StandInType(ClassID(MonoBehaviour)));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetInstanceID(), ID(6));
    EXPECT_TRUE(Loaded(9)) << "the script is read first";
    EXPECT_TRUE(Loaded(5)) << "the text is read to learn its type";
    EXPECT_FALSE(Loaded(7)) << "the text's own dependency is not read";
    EXPECT_TRUE(Loaded(8)) << "the matching asset's dependencies are";
}

// Every asset here derives from Object, so a search by that type shows the plain container order
// without filtering.
TEST_F(BundleLookupTest, TheBaseTypeTakesTheFirstEntryAndAnEmptyNameTheWholeContainer)
{
    AssetBundle* bundle = WriteAndLoad(0);
    ASSERT_NE(bundle, nullptr);
    Object* first = bundle->LoadAssetByName("assets/THING.asset", StandInType(ClassID(Object)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetInstanceID(), ID(5));

    dynamic_array<Object*> all(kMemTempAlloc);
    bundle->LoadAssetsWithSubAssets("", StandInType(ClassID(Object)), all);
    // Container order; the entry naming nothing gives no element, the
    // entries with broken ranges still give their asset.
    EXPECT_EQ(IDs(all), (std::vector<int>{ID(10), ID(10), ID(10), ID(10), ID(5), ID(6), ID(10)}));

    dynamic_array<Object*> texts(kMemTempAlloc);
    bundle->LoadAssetsWithSubAssets("thing", StandInType(ClassID(TextAsset)), texts);
    EXPECT_EQ(IDs(texts), (std::vector<int>{ID(5)}));
    // "nothing" has an entry that points to no object, while "missing" has no entry at all; both
    // give null.
    EXPECT_EQ(bundle->LoadAssetByName("nothing", StandInType(ClassID(Object))), nullptr);
    EXPECT_EQ(bundle->LoadAssetByName("missing", StandInType(ClassID(Object))), nullptr);
}

// Covers the two missing pieces separately: first hooks without a type, then a type without hooks.
// Even Object, which otherwise matches everything here, finds nothing once the hooks are cleared.
TEST_F(BundleLookupTest, WithoutScriptingOrTypeNothingMatches)
{
    AssetBundle* bundle = WriteAndLoad(0);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAssetByName("thing", nullptr), nullptr);
    SetAssetBundleScriptingHooks(AssetBundleScriptingHooks());
    EXPECT_EQ(bundle->LoadAssetByName("thing", StandInType(ClassID(Object))), nullptr);
}

// The main asset names an existing object and index 3, yet size 0 alone makes it count as none,
// and object 6 is not read.
TEST_F(BundleLookupTest, AMainAssetOfPreloadSizeZeroIsNone)
{
    AssetBundle* bundle = WriteAndLoad(0);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetMainAssetInstanceID(), 0);
    EXPECT_EQ(bundle->GetMainAsset(), nullptr);
    EXPECT_FALSE(Loaded(6));
}

TEST_F(BundleLookupTest, TheMainAssetIsReadWithItsRangeWithoutATypeCheck)
{
    AssetBundle* bundle = WriteAndLoad(3);
    ASSERT_NE(bundle, nullptr);
    // Clearing the hooks makes lookups by type fail, so the main asset can only be returned if no
    // type is checked.
    SetAssetBundleScriptingHooks(AssetBundleScriptingHooks());
    Object* main = bundle->GetMainAsset();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetInstanceID(), ID(6));
    EXPECT_TRUE(Loaded(8)) << "the main asset's range is read with it";
    EXPECT_FALSE(Loaded(5));
    EXPECT_EQ(bundle->GetMainAssetInstanceID(), ID(6));
}

// Ranges are cut to the part inside the eight entries: {4, INT_MAX} gives entries 4 to 7, {-3, 5}
// gives 0 and 1, and {8, 1} starts just past the end and gives none.
TEST_F(BundleLookupTest, RangesLeavingThePreloadTableReadOnlyTheirPartInsideIt)
{
    AssetBundle* bundle = WriteAndLoad(0);
    ASSERT_NE(bundle, nullptr);
    const AssetBundle::PreloadTable& table = bundle->GetPreloadTable();
    ASSERT_EQ(table.size(), 8u);
    const std::pair<int32_t, int32_t> ranges[] = {{4, INT_MAX}, {-3, 5}, {INT_MAX, INT_MAX}, {INT_MIN, -1}, {8, 1},
                                                  {7, 1},       {0, 0}};
    const std::vector<int> expected[] = {
        {table[4].GetInstanceID(), table[5].GetInstanceID(), table[6].GetInstanceID(), table[7].GetInstanceID()},
        {table[0].GetInstanceID(), table[1].GetInstanceID()},
        {},
        {},
        {},
        {table[7].GetInstanceID()},
        {}};
    for (size_t i = 0; i < sizeof(ranges) / sizeof(ranges[0]); ++i)
    {
        SCOPED_TRACE(i);
        AssetInfo info;
        info.preloadIndex = ranges[i].first;
        info.preloadSize = ranges[i].second;
        dynamic_array<int> ids(kMemTempAlloc);
        bundle->AppendPreloadRange(info, ids);
        EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), expected[i]);
        bundle->LoadPreloadRange(info, false);
    }
    // Only what lay inside the table was read.
    EXPECT_TRUE(Loaded(5) && Loaded(6) && Loaded(8) && Loaded(10));
    // The ranges together cover entries 0, 1 and 4 to 7. Identifier 7 sits at entry 2 alone, so
    // finding it loaded would mean that a range was cut wrongly.
    EXPECT_FALSE(Loaded(7));
}
