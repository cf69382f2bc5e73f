/*
 * Checks slot lookup, preloading, loading and clean-up of the manager table against files that
 * exist only in memory. A test stores rows of path, local identifier and class ID, calls
 * PreloadGlobalManagers or LoadGlobalManagers, and then compares the slots with the lookups, reads
 * and calls that the fake persistent manager recorded. The manager table, the class registry and
 * the installed persistent manager outlive a single test, so the fixture sets them up in a fixed
 * order and empties the slots and hooks again afterwards.
 */
#include "Runtime/Objects/ManagerContext.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Stand-ins for managers of other subsystems, under their real IDs and names.
#define TEST_GLOBAL_MANAGER(Name, ID)                                                                                  \
    class Test##Name : public GlobalGameManager                                                                        \
    {                                                                                                                  \
        QUELT_DECLARE_OBJECT_CLASS(Test##Name, GlobalGameManager, ClassIDType(ID), #Name)                              \
        Test##Name(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}              \
    };
// The C++ class gets a Test prefix, but the name it registers is the bare one: TestTimeManager
// registers as "TimeManager", the text that slot 7 looks up. With the prefix in the registered
// name the slot would stay at -1.
TEST_GLOBAL_MANAGER(PlayerSettings, 129)
TEST_GLOBAL_MANAGER(InputManager, 13)
TEST_GLOBAL_MANAGER(GraphicsSettings, 30)
TEST_GLOBAL_MANAGER(TimeManager, 5)
TEST_GLOBAL_MANAGER(BuildSettings, 141)
TEST_GLOBAL_MANAGER(QualitySettings, 47)
TEST_GLOBAL_MANAGER(RuntimeInitializeOnLoadManager, 300)
#undef TEST_GLOBAL_MANAGER

class TestRenderSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TestRenderSettings, LevelGameManager, ClassIDType(104), "RenderSettings")
    TestRenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

// Produced with an empty list, since the fake manager creates objects without reading any data
// into them. A test that needs assets fills m_Assets itself.
class TestPreloadData : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(TestPreloadData, Object, ClassIDType(150), "PreloadData")
    TestPreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    std::vector<int> m_Assets;
};

// The game manager bases come with the core class rows.
void RegisterTestClassRows()
{
    // SetUp calls this before each test, while the registry lives as long as the process, so the
    // rows are added once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterInitializeClassCallback(ClassIDType(129), &TestPlayerSettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassIDType(13), &TestInputManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassIDType(30), &TestGraphicsSettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassIDType(5), &TestTimeManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassIDType(141), &TestBuildSettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassIDType(47), &TestQualitySettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassIDType(300), &TestRuntimeInitializeOnLoadManager::RegisterClass, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(ClassIDType(104), &TestRenderSettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassIDType(150), &TestPreloadData::RegisterClass, nullptr, nullptr, nullptr);
}

// Files as {path, local identifier} -> class ID; objects are produced on
// their first read, with positive instance IDs as the real manager hands out.
class TestPersistentManager : public NullPersistentManager
{
public:
    // Storing the same path and local identifier again repoints the key to a new instance ID.
    // After StoreGameFiles on a fresh manager the time manager has ID 5 and the preload data 9;
    // storing another class under local identifier 8 then takes ID 10, and lookups no longer reach
    // ID 5.
    void Store(const std::string& path, int64_t localID, int classID)
    {
        const int id = m_NextID++;
        m_IDs[{path, localID}] = id;
        m_Stored[id] = classID;
    }

    // An unknown key still gets an ID, remembered for later lookups, but no row in m_Stored. A
    // missing object therefore shows up as a null read and not as a failed lookup.
    int LookupInstanceID(const QueltStr& path, int64_t localIdentifier) override
    {
        m_Lookups.push_back({path.c_str(), localIdentifier});
        auto key = std::make_pair(std::string(path.c_str()), localIdentifier);
        auto it = m_IDs.find(key);
        if (it != m_IDs.end())
            return it->second;
        const int id = m_NextID++;
        m_IDs[key] = id;
        return id;
    }
    // Keeps no cache: each call for a stored ID produces another object. An ID without a stored
    // class returns before anything is recorded, so m_ReadsChecked lists only reads of stored
    // objects.
    Object* ReadObject(int instanceID) override
    {
        auto it = m_Stored.find(instanceID);
        if (it == m_Stored.end())
            return nullptr;
        Object* object = Object::Produce(it->second, instanceID, kMemBaseObject, kCreateObjectDefault);
        if (object)
            m_Loaded.push_back(object);
        // The flag is copied at the moment of the read, because the code under test puts it back
        // before a test can look at it.
        m_ReadsChecked.push_back({instanceID, m_CheckConsistency});
        return object;
    }
    // Returns the old value so that the caller can restore it after its reads.
    bool SetCheckConsistencyBeforeAwake(bool check) override
    {
        const bool previous = m_CheckConsistency;
        m_CheckConsistency = check;
        return previous;
    }
    // Only remembers the IDs of the latest call and produces no objects, so tests may use IDs such
    // as 40 that no file holds.
    void LoadObjects(const int* instanceIDs, int count) override
    {
        m_LoadedAssets.assign(instanceIDs, instanceIDs + count);
    }
    // The result is whatever the test has set: 0 counts as success, and LoadFailures uses 1 to
    // provoke the error text.
    int LoadFileCompletely(const QueltStr& path) override
    {
        m_CompletedFiles.push_back(path.c_str());
        return m_LoadFileResult;
    }
    // Forwards to Object as well as counting, so a successful load still has its effect on the
    // object system.
    void DoneLoadingManagers() override
    {
        ++m_DoneLoadingCalls;
        Object::DoneLoadingManagers();
    }
    // Covers only objects made by ReadObject; a test that calls Object::Produce itself must
    // destroy the result itself. Clearing the list lets a test call this midway without TearDown
    // destroying the same objects twice.
    void DestroyLoaded()
    {
        for (Object* object : m_Loaded)
            DestroySingleObject(object);
        m_Loaded.clear();
    }

    // Two steps lead to an object: m_IDs turns path and local identifier into an instance ID, and
    // m_Stored turns that ID into the class to produce.
    std::map<std::pair<std::string, int64_t>, int> m_IDs;
    std::map<int, int> m_Stored;
    std::vector<std::pair<std::string, int64_t>> m_Lookups;
    std::vector<Object*> m_Loaded;
    std::vector<int> m_LoadedAssets;
    std::vector<std::string> m_CompletedFiles;
    // Each read's instance ID with the consistency setting it was made under.
    std::vector<std::pair<int, bool>> m_ReadsChecked;
    bool m_CheckConsistency = false;
    int m_LoadFileResult = 0;
    int m_DoneLoadingCalls = 0;
    // Not reset when a test clears the maps, so an instance ID is never handed out twice within
    // one test.
    int m_NextID = 2;
};

// The cast is unchecked and relies on the caller passing an object of class 150; LoadFailures
// covers a preload object of another class. IDs are appended to whatever the output already holds.
void TestPreloadAssets(Object& preloadData, dynamic_array<int, alignof(int)>& out)
{
    for (int id : static_cast<TestPreloadData&>(preloadData).m_Assets)
        out.push_back(id);
}

class ManagerContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the class rows must be registered before the classes are initialized,
        // and both must be done before InitializeManagerContext looks up the class IDs by name.
        EnsureObjectModelForTests();
        RegisterTestClassRows();
        Object::InitializeAllClasses();
        InitializeManagerContext();
        SetPersistentManager(&m_Files);
        SetPreloadDataAssetsFunction(TestPreloadAssets);
        // Counted last, so that objects created by the set-up itself are not taken for leaks.
        m_LiveAtStart = Object::GetLoadedObjectCount();
    }
    void TearDown() override
    {
        // The objects go first, while the manager that produced them is still installed. The hooks
        // are then reset because m_Files dies with the fixture and the global pointer must not
        // outlive it.
        m_Files.DestroyLoaded();
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        SetPreloadDataAssetsFunction(nullptr);
        SetPersistentManager(nullptr);
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_LiveAtStart) << "a test left objects alive";
    }

    // A complete "globalgamemanagers" of the test classes and its preload file.
    void StoreGameFiles()
    {
        // Pairs of slot and class ID; the local identifier is the slot plus one, so {7, 5} is
        // stored under 8. Slots 2 and 8 have registered classes but no row here, which lets the
        // full load show that an absent object in those slots is no error.
        const int slotClasses[][2] = {{0, 129}, {1, 13}, {6, 30}, {7, 5}, {10, 141}, {11, 47}, {19, 300}};
        for (const auto& slotClass : slotClasses)
            m_Files.Store("globalgamemanagers", slotClass[0] + 1, slotClass[1]);
        m_Files.Store("globalgamemanagers.assets", 1, 150);
    }

    TestPersistentManager m_Files;
    int m_LiveAtStart = 0;
};

TEST_F(ManagerContextTest, SlotsLookUpTheirClassesByName)
{
    const ManagerContext& context = GetManagerContext();
    // Indexed by slot. Slots 2 and 8 expect classes 78 and 98, which are registered outside
    // RegisterTestClassRows; -1 marks a name without a registered class.
    const int expected[ManagerContext::kManagerCount] = {129, 13, 78, -1, -1, -1,  30, 5,  98, -1, 141, 47, -1, -1,
                                                         -1,  -1, -1, -1, -1, 300, -1, -1, -1, -1, 104, -1, -1};
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        EXPECT_EQ(context.m_ManagerClassIDs[slot], expected[slot]) << GetManagerContextClassName(slot);
        EXPECT_EQ(context.m_Managers[slot], nullptr);
        EXPECT_FALSE(IsManagerContextAvailable(slot));
    }
    EXPECT_STREQ(GetManagerContextClassName(ManagerContext::kTimeManager), "TimeManager");
    EXPECT_STREQ(GetManagerContextClassName(ManagerContext::kPhysics2DSettings), "Physics2DSettings");
    EXPECT_STREQ(GetManagerContextClassName(ManagerContext::kNavMeshSettings), "NavMeshSettings");
}

TEST_F(ManagerContextTest, CleanupRemovesAManagerFromEverySlotThatHoldsIt)
{
    Object* time = Object::Produce(5, 0, kMemBaseObject, kCreateObjectDefault);
    Object* other = Object::Produce(13, 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    // The same object sits in two slots on purpose: destroying it has to empty both, not just the
    // first match.
    SetManagerInContext(ManagerContext::kDelayedCallManager, time);
    SetManagerInContext(ManagerContext::kInputManager, other);

    EXPECT_STREQ(time->GetName(), "TimeManager");
    EXPECT_TRUE(static_cast<GameManager*>(time)->ShouldWriteForBuild());

    DestroySingleObject(time);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kDelayedCallManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kInputManager), other);

    // Has the same class as the object destroyed above but was never put in a slot, so its
    // clean-up must leave the remaining manager alone.
    Object* outside = Object::Produce(5, 0, kMemBaseObject, kCreateObjectDefault);
    DestroySingleObject(outside);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kInputManager), other) << "a manager in no slot changes nothing";
    DestroySingleObject(other);
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kInputManager));
}

TEST_F(ManagerContextTest, PreloadFillsTheSixSettingsSlots)
{
    StoreGameFiles();
    EXPECT_EQ(PreloadGlobalManagers("globalgamemanagers"), "");
    // In the order the preload reads them, which is not slot order: build settings (10) come
    // before graphics settings (6). The expected local identifiers are therefore 1, 2, 11, 7, 12
    // and 20.
    const int slots[] = {0, 1, 10, 6, 11, 19};
    ASSERT_EQ(m_Files.m_Lookups.size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(m_Files.m_Lookups[i].second, slots[i] + 1);
        Object* manager = GetManagerFromContext(slots[i]);
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(manager->IsDerivedFrom(GetManagerContext().m_ManagerClassIDs[slots[i]]));
    }
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kTimeManager));
}

TEST_F(ManagerContextTest, PreloadReportsTheFirstMissingOrMistypedSlot)
{
    struct Case
    {
        const char* what;
        int localID;
        int classID;
        const char* message;
    };
    // The message gives both the slot and the position in the preload order. Local identifier 11
    // is slot 10, third in that order, hence #10 and i=2; local identifier 20 is slot 19, the
    // last, hence i=5.
    const Case cases[] = {
        {"local identifier 1 is not player settings", 1, 5, "Could..... not preload global game manager #0   i=0"},
        {"build settings missing", 11, -1, "Could..... not preload global game manager #10   i=2"},
        {"run-on-load manager mistyped", 20, 47, "Could..... not preload global game manager #19   i=5"},
    };
    for (const Case& c : cases)
    {
        // Each case starts from complete files. Destroying the managers of the previous case also
        // takes them out of their slots.
        m_Files.DestroyLoaded();
        m_Files.m_IDs.clear();
        m_Files.m_Stored.clear();
        StoreGameFiles();
        // Dropping the key is enough to make the object missing: the next lookup invents an ID
        // that has no stored class, and reading it gives null.
        if (c.classID < 0)
            m_Files.m_IDs.erase({"globalgamemanagers", c.localID});
        else
            m_Files.Store("globalgamemanagers", c.localID, c.classID);
        EXPECT_EQ(PreloadGlobalManagers("globalgamemanagers"), c.message) << c.what;
    }
}

TEST_F(ManagerContextTest, LoadFillsRegisteredSlotsAndLoadsThePreloadAssets)
{
    StoreGameFiles();
    // All 32 bits are set, including bit 24 for the render settings. That slot has a registered
    // class and must still stay empty, because only slots 0 to 22 are loaded here.
    ASSERT_EQ(LoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0xFFFFFFFFu), "")
        << "an empty preload list is fine";

    std::set<int64_t> looked;
    // The preload file's lookup is recorded in the same list, so the path is checked before an
    // identifier is collected.
    for (const auto& lookup : m_Files.m_Lookups)
        if (lookup.first == "globalgamemanagers")
            looked.insert(lookup.second);
    EXPECT_EQ(looked, (std::set<int64_t>{1, 2, 3, 7, 8, 9, 11, 12, 20}))
        << "only slots whose class this player has; local identifier 17 (2D physics) untouched";

    Object* time = GetManagerFromContext(ManagerContext::kTimeManager);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetClassID(), 5);
    EXPECT_EQ(time->GetInstanceID(), (m_Files.m_IDs[{"globalgamemanagers", 8}]));
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kPhysics2DSettings));
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kRenderSettings)) << "level slots are the scenes'";

    EXPECT_EQ(m_Files.m_CompletedFiles, (std::vector<std::string>{"globalgamemanagers.assets"}));
    EXPECT_EQ(m_Files.m_DoneLoadingCalls, 1);
    EXPECT_LE(TakeNextNegativeInstanceID(), -10002);
}

TEST_F(ManagerContextTest, LoadHandsThePreloadAssetListToThePersistentManager)
{
    StoreGameFiles();
    // Dereferencing before the load creates the object, so its list can be filled. The load must
    // then find this same object by its instance ID; a second read would produce one with an empty
    // list.
    Object* preload = PPtrBase::Dereference(m_Files.LookupInstanceID(QueltStr("globalgamemanagers.assets"), 1));
    ASSERT_NE(preload, nullptr);
    static_cast<TestPreloadData*>(preload)->m_Assets = {40, 42, 44};
    // Bit 7 selects only the time manager's slot. The preload assets are handed over whatever the
    // mask holds.
    EXPECT_EQ(LoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 1u << 7), "");
    EXPECT_EQ(m_Files.m_LoadedAssets, (std::vector<int>{40, 42, 44}));
    EXPECT_TRUE(IsManagerContextAvailable(ManagerContext::kTimeManager));
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kPlayerSettings)) << "not in the mask";
}

TEST_F(ManagerContextTest, ManagersAreReadWithTheConsistencyPassAndThePreloadDataWithout)
{
    StoreGameFiles();
    ASSERT_EQ(PreloadGlobalManagers("globalgamemanagers"), "");
    ASSERT_EQ(m_Files.m_ReadsChecked.size(), 6u);
    for (const auto& read : m_Files.m_ReadsChecked)
        EXPECT_TRUE(read.second) << read.first;
    EXPECT_FALSE(m_Files.m_CheckConsistency) << "put back after the reads";

    // The six preloaded managers are already in memory, so the second call should read only the
    // time manager and the preload data.
    m_Files.m_ReadsChecked.clear();
    ASSERT_EQ(LoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0xFFFFFFFFu), "");
    const int preloadID = m_Files.m_IDs[{"globalgamemanagers.assets", 1}];
    const int timeID = m_Files.m_IDs[{"globalgamemanagers", 8}];
    std::map<int, bool> checked(m_Files.m_ReadsChecked.begin(), m_Files.m_ReadsChecked.end());
    ASSERT_EQ(checked.count(timeID), 1u) << "only the time manager is not loaded yet";
    EXPECT_TRUE(checked[timeID]);
    // The count is asserted before the value is read, because operator[] on a missing key inserts
    // false, and the check below would then pass for a read that never took place.
    ASSERT_EQ(checked.count(preloadID), 1u);
    EXPECT_FALSE(checked[preloadID]);
    EXPECT_FALSE(m_Files.m_CheckConsistency);
}

TEST_F(ManagerContextTest, LoadRefusesAnObjectOfTheWrongClassInASlot)
{
    StoreGameFiles();
    // Local identifier 8 (the time manager's) holds input settings.
    m_Files.Store("globalgamemanagers", 8, 13);
    // The error names the class found and the class expected. The load stops there, so the slot
    // stays null and DoneLoadingManagers is not reached.
    const QueltStr error = LoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0xFFFFFFFFu);
    EXPECT_EQ(error, "Could not load global game manager #7: the object is a InputManager, not a TimeManager");
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTimeManager), nullptr)
        << "the typed accessor must not see an object of another class";
    EXPECT_EQ(m_Files.m_DoneLoadingCalls, 0);
}

TEST_F(ManagerContextTest, LoadFailures)
{
    StoreGameFiles();
    // A preload object of another class is reported just like an absent one.
    m_Files.Store("globalgamemanagers.assets", 1, 5);
    EXPECT_EQ(LoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0xFFFFFFFFu),
              "PreloadData is missing. It should always be there.");
    // Storing the right class again gives the key a new instance ID, so the second load does not
    // meet the mistyped object and gets as far as the file-loading step.
    m_Files.Store("globalgamemanagers.assets", 1, 150);
    m_Files.m_LoadFileResult = 1;
    EXPECT_EQ(LoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0xFFFFFFFFu),
              "PlayerInitEngineGraphics: Loading game manager assets failed");
    EXPECT_EQ(m_Files.m_DoneLoadingCalls, 0);
}
} // namespace
