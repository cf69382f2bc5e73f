/*
 * Exercises the table of built-in resources through its whole life: registration gives each row an
 * instance ID, requests turn a class ID and name into an object, and destruction empties the table
 * again. Apart from the check of the process-wide manager, the tests work on a manager owned by
 * the fixture, so registering in one test leaves the next unregistered. The resource file itself
 * is absent, so assets are imitated by producing test objects under the rows' instance IDs. Failed
 * requests are judged by the captured log as well as by the null result.
 */
#include "Runtime/Player/BuiltinResourceManager.h"

#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Player/BuiltinResourceTestClasses.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace
{
std::string CouldNotLoad(const char* name)
{
    return std::string("The resource ") + name + " could not be loaded from the resource file!";
}

class BuiltinResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model comes first, because Load later produces objects of registered classes.
        EnsureObjectModelForTests();
        // Requests look for the built-in file, which no test folder holds.
        m_OwnFileSystem = !IsFileSystemCreated();
        // Another test of the same process may have left a file system behind. Only the one
        // created here is destroyed in TearDown, so the flag must be taken before the creation.
        if (m_OwnFileSystem)
            CreateFileSystem();
        CreatePersistentManager();
    }
    void TearDown() override
    {
        // The manager's objects go while the persistent manager still exists. One test has already
        // destroyed them by now, so a second call on an empty table must do no harm.
        m_Manager.DestroyAllResources();
        ReleasePersistentManager();
        if (m_OwnFileSystem)
            DestroyFileSystem();
    }
    // An object standing for the row's asset, as if loaded from the file.
    template <class T> T& Load(int classID, const char* name)
    {
        // Works only after RegisterDefaultResources, since an unregistered table has no ID to
        // give. The class ID picks the row while T picks the object produced. The two may differ
        // on purpose, and the cast below relies on T alone.
        const int instanceID = m_Manager.GetResourceInstanceID(classID, name);
        EXPECT_NE(instanceID, 0) << name;
        Object* object = Object::Produce(T::GetClassIDStatic(), instanceID, kMemBaseObject, kCreateObjectDefault);
        return *static_cast<T*>(object);
    }

    BuiltinResourceManager m_Manager;
    bool m_OwnFileSystem = false;
};
} // namespace

TEST_F(BuiltinResourceManagerTest, TheProcessHasOneManagerFromStaticInitialisation)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, GetBuiltinResourceManager());
    // Holds only as long as nothing in the process has registered resources on the shared manager,
    // which is why the fixture has one of its own.
    EXPECT_FALSE(manager->AreAllResourcesAllowed());
}

TEST_F(BuiltinResourceManagerTest, RegistrationGivesEveryRowAnInstanceIDOfTheResourceFile)
{
    size_t count = 0;
    const BuiltinResourceRow* table = BuiltinResourceManager::GetDefaultTable(count);
    // A fixed count, so adding or removing a row of the default table means changing this number
    // too.
    ASSERT_EQ(count, 68u);
    // A name alone may repeat: "Arial.ttf" stands under 21, 28 and 128. Only the pair of name and
    // class has to be unique.
    std::set<std::pair<std::string, int>> pairs;
    for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(pairs.insert({table[i].name, table[i].classID}).second) << table[i].name;

    EXPECT_FALSE(m_Manager.AreAllResourcesAllowed());
    EXPECT_EQ(m_Manager.GetResourcePath(), "");
    m_Manager.RegisterDefaultResources();
    EXPECT_TRUE(m_Manager.AreAllResourcesAllowed());
    EXPECT_EQ(m_Manager.GetResourcePath(), "Library/quelt default resources");

    const auto& rows = m_Manager.GetResources();
    ASSERT_EQ(rows.size(), count);
    std::set<int> ids;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_TRUE(ids.insert(rows[i].instanceID).second) << rows[i].name;
        EXPECT_NE(rows[i].instanceID, 0) << rows[i].name;
        // The start-up's remap spells the path in lower case; the persistent
        // manager folds ASCII case, so both name the same file and objects.
        EXPECT_EQ(rows[i].instanceID,
                  GetPersistentManager().LookupInstanceID("library/quelt default resources", rows[i].localIdentifier));
        // Rows must rise strictly by name in byte order, then by class ID as a number, so the
        // three "Arial.ttf" rows come as 21, 28, 128.
        if (i > 0)
        {
            const int order = std::strcmp(rows[i - 1].name, rows[i].name);
            EXPECT_TRUE(order < 0 || (order == 0 && rows[i - 1].classID < rows[i].classID)) << rows[i].name;
        }
    }
}

TEST_F(BuiltinResourceManagerTest, InstanceIDsNeedTheExactNameAndClassAndLoadNothing)
{
    m_Manager.RegisterDefaultResources();
    const struct
    {
        int classID;
        const char* name;
        bool found;
    } cases[] = {
        {28, "Soft.psd", true},
        {27, "Soft.psd", false}, // the row is a Texture2D; a base class finds nothing
        {43, "Cube.fbx", true},
        {48, "Cube.fbx", false},
        {43, "cube.fbx", false},
        {43, "Cube", false},
        {43, "Cube.fbx ", false},
        {21, "Arial.ttf", true},
        {128, "Arial.ttf", true},
        {28, "Arial.ttf", true},
        {48, "Arial.ttf", false},
        {115, "GUISkin", true},
        {114, "GameSkin/GameSkin.guiskin", true},
        {28, "GameSkin/slidert humb hover.png", true},
        {48, "Normal-Diffuse.shader", false},
        {48, "", false},
    };
    for (const auto& c : cases)
    {
        const int id = m_Manager.GetResourceInstanceID(c.classID, c.name);
        EXPECT_EQ(id != 0, c.found) << c.name << " as " << c.classID;
        if (id != 0)
        {
            // Having an ID does not mean being loaded: the lookup must leave no object behind
            // under it.
            EXPECT_EQ(Object::IDToPointer(id), nullptr) << c.name;
        }
    }
    EXPECT_EQ(m_Manager.GetResourceInstanceID(27, "Soft.psd"), 0);
    // Rows that share a name are still separate objects, so their IDs must differ pairwise.
    const int material = m_Manager.GetResourceInstanceID(21, "Arial.ttf");
    const int font = m_Manager.GetResourceInstanceID(128, "Arial.ttf");
    const int texture = m_Manager.GetResourceInstanceID(28, "Arial.ttf");
    EXPECT_NE(material, font);
    EXPECT_NE(font, texture);
    EXPECT_NE(material, texture);
}

TEST_F(BuiltinResourceManagerTest, RequestsReturnTheAssetOnlyForItsOwnClass)
{
    m_Manager.RegisterDefaultResources();
    BuiltinTestMesh& cube = Load<BuiltinTestMesh>(43, "Cube.fbx");
    BuiltinTestTexture2D& soft = Load<BuiltinTestTexture2D>(28, "Soft.psd");

    LogCapture log;
    // The same address must come back, which shows that the request found the object already
    // present under the row's ID.
    EXPECT_EQ(m_Manager.GetResource(43, "Cube.fbx"), &cube);
    EXPECT_EQ(m_Manager.GetResource(28, "Soft.psd"), &soft);
    EXPECT_EQ(log.Count(), 0u);

    const struct
    {
        int classID;
        const char* name;
    } failing[] = {
        {48, "Cube.fbx"}, // no such row
        {27, "Soft.psd"}, // the asset would derive from 27, but the row is under 28
        {43, "cube.fbx"},
        {43, "Sphere.fbx"}, // a row whose asset the file does not hold
    };
    for (const auto& f : failing)
    {
        log.Clear();
        EXPECT_EQ(m_Manager.GetResource(f.classID, f.name), nullptr) << f.name;
        // Must be an ASSERT, because the lines below read the first entry, which an empty log does
        // not have.
        ASSERT_EQ(log.Count(), 1u) << f.name;
        EXPECT_NE(log.Entries()[0].text.find(CouldNotLoad(f.name)), std::string::npos) << log.Entries()[0].text;
        EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
    }

    // An object of another class under a row's ID is refused the same way.
    Load<BuiltinTestMesh>(28, "WarningSign.psd");
    // The row for class 28 is found, but the object under its ID is a mesh of class 43. So the
    // refusal comes from the object's class and not from a missing row.
    log.Clear();
    EXPECT_EQ(m_Manager.GetResource(28, "WarningSign.psd"), nullptr);
    EXPECT_TRUE(log.Contains(CouldNotLoad("WarningSign.psd")));
}

TEST_F(BuiltinResourceManagerTest, BeforeRegistrationOnlyTheEarlyNamesAreTried)
{
    LogCapture log;
    // None of these matches an early name exactly: a trailing space, a lower-case letter or a
    // missing ".shader" is enough to be turned away without a message.
    for (const char* quiet : {"Cube.fbx", "Arial.ttf", "Soft.psd ", "soft.psd", "Internal-Halo"})
        EXPECT_EQ(m_Manager.GetResource(43, quiet), nullptr) << quiet;
    EXPECT_EQ(log.Count(), 0u);

    // The early names are looked up in a table that is still empty.
    for (const char* early : {"Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd", "UI/UI-Default.shader",
                              "UI/UI-DefaultFont.shader", "Normal-Diffuse.shader"})
    {
        log.Clear();
        // The class is 28 even for the shader names. The log message alone tells these requests
        // from the quiet ones above, as both return null.
        EXPECT_EQ(m_Manager.GetResource(28, early), nullptr) << early;
        EXPECT_TRUE(log.Contains(CouldNotLoad(early))) << early;
    }
}

TEST_F(BuiltinResourceManagerTest, DestroyingDropsLoadedAssetsAndEmptiesTheTable)
{
    m_Manager.RegisterDefaultResources();
    BuiltinTestMesh& cube = Load<BuiltinTestMesh>(43, "Cube.fbx");
    // Copied now, because the reference to the mesh dangles once the resources are destroyed.
    const int cubeID = cube.GetInstanceID();

    m_Manager.DestroyAllResources();
    EXPECT_EQ(Object::IDToPointer(cubeID), nullptr);
    EXPECT_TRUE(m_Manager.GetResources().empty());
    // Permission outlasts the table. That is why the request below logs an error, where the same
    // name before registration fails silently.
    EXPECT_TRUE(m_Manager.AreAllResourcesAllowed());
    EXPECT_EQ(m_Manager.GetResourcePath(), "Library/quelt default resources");

    LogCapture log;
    EXPECT_EQ(m_Manager.GetResource(43, "Cube.fbx"), nullptr);
    EXPECT_TRUE(log.Contains(CouldNotLoad("Cube.fbx")));
    EXPECT_EQ(m_Manager.GetResourceInstanceID(43, "Cube.fbx"), 0);
}
