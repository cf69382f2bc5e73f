/*
 * Checks the scripting manager against a temporary data folder: reloading assemblies, class
 * lookups and class maps, the stored form, managed wrappers, text assets, object searches, stack
 * traces and the memory freed on destruction. The fixture makes the folder the current one, so a
 * listed name resolves to "Managed/<name>" inside it, and tests choose what a load meets by
 * copying or writing files there. A manager made by the fixture has only a list of names until
 * ReloadAssembly or LoadAssemblies runs. The manager fills a single context slot, so blocks that
 * need a fresh one destroy the old one first and clear m_Objects. Tests that call managed code
 * skip themselves when no scripting runtime is available, while the mask, stored-form and
 * text-repair tests run without it.
 */
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
// A data folder with a "Managed" folder of mcs-built assemblies; the file
// system's current folder points at it while the test runs.
class MonoManagerTest : public ProducedObjectsTestBase
{
protected:
    // The base set-up comes first, then the file system if no earlier test has created it, since
    // the current folder can be read and changed only through it. TearDown leaves the file system
    // in place for the tests that follow.
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        // The process ID and the test's name make the path unique, so test processes running side
        // by side do not share a folder. Leftovers of an earlier run with the same ID are removed
        // before the folder is made.
        m_Folder = fs::temp_directory_path() / ("quelt-monomanager-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Managed");
        // Copied into a string of its own before the folder changes, because TearDown needs the
        // old value.
        m_Previous = GetFileSystem()->GetCurrentDirectory().c_str();
        GetFileSystem()->SetCurrentDirectory(m_Folder.string().c_str());
    }
    // The base tear-down runs while the test's folder still exists. The old current folder is then
    // restored before the temporary one is deleted, so the file system is not left pointing at a
    // folder that is gone.
    void TearDown() override
    {
        ProducedObjectsTestBase::TearDown();
        GetFileSystem()->SetCurrentDirectory(m_Previous.c_str());
        fs::remove_all(m_Folder);
    }
    // Copies a prebuilt assembly into "Managed", under another name if one is given. An existing
    // file is replaced, so a test can call it after writing a bad file of the same name.
    void CopyAssembly(const char* name, const char* as = nullptr)
    {
        fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / name, m_Folder / "Managed" / (as ? as : name),
                      fs::copy_options::overwrite_existing);
    }
    // The stream is a temporary that closes at the end of the statement, so the whole file is
    // written before a manager looks for it. Binary mode keeps noise and zero bytes unchanged, and
    // an empty string still creates a file of length 0.
    void WriteFile(const char* name, const std::string& bytes)
    {
        std::ofstream(m_Folder / "Managed" / name, std::ios::binary) << bytes;
    }
    // Reads the whole file as raw bytes, from which tests cut truncated or damaged assemblies. A
    // file that cannot be opened gives an empty string, not an error.
    std::string ReadAssembly(const char* name)
    {
        std::ifstream in(fs::path(QUELT_TEST_MANAGED_DIR) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Only stores the names: index 0 is the engine assembly, index 1 the second system slot, often
    // left empty, and script assemblies start at index 2 (kScriptAssemblies).
    MonoManager* NewManager(const MonoManager::AssemblyNames& names)
    {
        MonoManager* manager = Make<MonoManager>();
        manager->SetAssemblyNames(names);
        return manager;
    }

    // The data folder of the running test; assemblies go in its "Managed" subfolder.
    fs::path m_Folder;
    // The current folder from before the test, restored by TearDown.
    std::string m_Previous;
};

// Matches the opening words shared by the missing-type and missing-method messages, so one check
// covers both kinds.
bool HasUnableToFind(const LogCapture& log)
{
    return log.Contains("Unable to find");
}
} // namespace

// Covers the life of a manager without a runtime: it takes the context slot when made, holds
// names, and gives the slot back when destroyed.
TEST_F(MonoManagerTest, AManagerThatNeverLoadedIsDestroyedCleanly)
{
    MonoManager* manager = Make<MonoManager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(int(manager->GetClassID()), 116);
    EXPECT_STREQ(manager->GetClassName(), "MonoManager");
    EXPECT_EQ(GetMonoManagerPtr(), manager);
    // With no images loaded, GetEngineImage must not be called: it reads element 0 without a
    // check. The same holds for class ID lookups while the table is empty.
    EXPECT_EQ(manager->GetImageCount(), 0u);
    EXPECT_EQ(manager->GetClassIDTableSize(), 0u);
    manager->SetAssemblyNames({"QueltEngine.dll", "", "A long enough name to leave the small-string buffer.dll"});
    DestroySingleObject(manager);
    // The manager was destroyed by hand, so its pointer has to leave the fixture's list before
    // TearDown handles that list.
    m_Objects.clear();
    EXPECT_EQ(GetMonoManagerPtr(), nullptr);
}

// Shows which queries work from the names and the folder alone. Index 2 and index 4 name the same
// file, and index 3 names one that does not exist.
TEST_F(MonoManagerTest, MasksAndQueriesWithoutLoading)
{
    MonoManager* manager = NewManager({"QueltEngine.dll", "", "Game.dll", "Missing.dll", "Game.dll"});
    // One byte is enough, because the availability mask asks whether a file is there and not
    // whether it is an assembly.
    WriteFile("Game.dll", "x");
    // Index 0 is selected although the folder has no QueltEngine.dll, so a missing engine assembly
    // later shows up as a load failure. The empty name and Missing.dll are left out, and both
    // entries for Game.dll are selected.
    EXPECT_EQ(manager->GetAvailableDllAssemblyMask(), (AssemblyMask{true, false, true, false, true}));
    // The system mask covers just the two indexes below kScriptAssemblies. Its argument decides
    // the engine bit, and the empty second name stays unselected either way.
    EXPECT_EQ(manager->GetSystemAssemblyMask(true), (AssemblyMask{true, false}));
    EXPECT_EQ(manager->GetSystemAssemblyMask(false), (AssemblyMask{false, false}));
    EXPECT_EQ(manager->GetAssemblyIndexFromAssemblyName("Game.dll"), 2);
    // The name comparison is case-sensitive, and -1 stands for a name that is not listed.
    EXPECT_EQ(manager->GetAssemblyIndexFromAssemblyName("game.dll"), -1);
    // The path is built from the stored name alone, so an index whose file is missing still has
    // one.
    EXPECT_EQ(manager->GetAssemblyPath(3), "Managed/Missing.dll");
    // Names of unloaded indexes read empty.
    EXPECT_EQ(manager->GetAssemblyName(0), "");
    // A listed script assembly given by its absolute path can change; the engine assembly in the
    // same folder does not count as one that could.
    EXPECT_TRUE(manager->IsThisFileAnAssemblyThatCouldChange((m_Folder / "Managed/Game.dll").string().c_str()));
    EXPECT_FALSE(manager->IsThisFileAnAssemblyThatCouldChange((m_Folder / "Managed/QueltEngine.dll").string().c_str()));
    // The result means "something failed", so an empty mask, which selects nothing, gives false.
    EXPECT_FALSE(manager->LoadAssemblies(AssemblyMask{}));
}

// Runs the three outcomes of a reload in turn: loaded, a script assembly failed, a system assembly
// failed. Each block destroys its manager so that the next one starts with a free context slot.
TEST_F(MonoManagerTest, ReloadLoadsPresentAssembliesAndReportsTheRest)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CopyAssembly("QueltEngine.dll");
    CopyAssembly("ScriptingTests.dll");
    // Holds the bytes of ScriptingTests.dll, which are used to build the truncated file.
    const std::string engine = ReadAssembly("ScriptingTests.dll");
    // The first third of a real assembly: the file exists and is therefore selected, but it cannot
    // be loaded.
    WriteFile("Truncated.dll", engine.substr(0, engine.size() / 3));

    {
        // One of three script assemblies missing: no message, result 0.
        MonoManager* manager =
            NewManager({"QueltEngine.dll", "", "ScriptingTests.dll", "Absent.dll", "ScriptingTests.dll"});
        LogCapture log;
        // Absent.dll has no file, so the availability mask leaves it out before loading. That is
        // why it counts neither as a failure nor as a message.
        EXPECT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
        EXPECT_EQ(log.Count(), 0u) << (log.Count() ? log.Entries()[0].text : "");
        EXPECT_NE(manager->GetImage(0), nullptr);
        // Images keep the indexes of the names. An empty name or a missing file leaves a null
        // entry and does not shift the later images.
        EXPECT_EQ(manager->GetImage(1), nullptr);
        EXPECT_NE(manager->GetImage(2), nullptr);
        EXPECT_EQ(manager->GetImage(3), nullptr);
        // A name listed twice loads at both indexes; lookups give the first.
        EXPECT_EQ(manager->GetImage(4), manager->GetImage(2));
        EXPECT_EQ(manager->GetAssemblyIndexFromImage(manager->GetImage(2)), 2);
        EXPECT_EQ(manager->GetAssemblyName(2), "ScriptingTests.dll");
        EXPECT_EQ(manager->GetAssemblyName(3), "");
        EXPECT_NE(manager->GetAssembly(0), nullptr);
        // Index 9 lies past the five names and gives null.
        EXPECT_EQ(manager->GetAssembly(9), nullptr);

        // The core classes are whole: no member is reported missing.
        EXPECT_NE(GetCoreScriptingClassesPtr(), nullptr);
        EXPECT_FALSE(HasUnableToFind(log));

        // Class maps.
        CommonScriptingClasses& common = manager->GetCommonClasses();
        ASSERT_NE(common.boolean, nullptr);
        // Boolean and Int32 are not engine classes. They map to the pseudo IDs 100001 and 100000,
        // so message parameter types can be looked up the same way as engine classes.
        EXPECT_EQ(manager->ClassIDForScriptingClass(common.boolean), kPseudoClassIDBoolean);
        EXPECT_EQ(manager->ClassIDForScriptingClass(common.int32), kPseudoClassIDInt32);
        EXPECT_EQ(manager->ClassIDForScriptingClass(TestClass("Tracked")), -1);
        EXPECT_NE(common.floatArray, nullptr);
        EXPECT_TRUE(common.IEnumerator_MoveNext.IsValid());
        ScriptingClassPtr managedObject = GetCoreScriptingClasses().Object;
        ASSERT_NE(managedObject, nullptr);
        // The managed base class and class ID 0 map to each other in both directions, so 0 is a
        // real answer here and "not found" has to be -1.
        EXPECT_EQ(manager->ClassIDForScriptingClass(managedObject), 0);
        EXPECT_EQ(manager->ScriptingClassForClassID(0), managedObject);
        // An engine class without a managed class of its name maps to its
        // base's (the walk stops before class 0), and is not in the list.
        EXPECT_EQ(manager->ScriptingClassForClassID(116), nullptr);
        dynamic_array<ClassIDType> ids(kMemTempAlloc);
        // Gathers the classes derived from class 0, so the inheritance rule is checked over the
        // registered classes and not on one chosen example.
        Object::FindAllDerivedClasses(ClassIDType(0), ids, false);
        int inherited = 0;
        for (ClassIDType id : ids)
        {
            ScriptingClassPtr klass = manager->ScriptingClassForClassID(int(id));
            // Skips classes with no managed class and those whose managed class carries their own
            // name. What remains took its entry from a base class.
            if (!klass || Scripting::GetClassName(klass) == std::string(Object::ClassIDToString(int(id))))
                continue;
            ++inherited;
            // The table entry of such a class equals that of its direct base. The reverse lookup
            // must not give this ID, because the managed class belongs to the base that bears its
            // name.
            EXPECT_EQ(klass, manager->ScriptingClassForClassID(Object::GetSuperClassID(int(id)))) << int(id);
            EXPECT_NE(manager->ClassIDForScriptingClass(klass), int(id));
        }
        // The test stand-in "PlainBehaviour" at least.
        EXPECT_GE(inherited, 1);
        EXPECT_NE(NewManagedObjectForClassID(0), nullptr);
        // The user data of a managed class packs the class ID times 4 with two flag bits. For
        // class 0 the low bits read 1: the mark that an ID is present is set and the sealed bit is
        // clear. Without that mark, ID 0 would look the same as no user data.
        EXPECT_EQ(uintptr_t(gMono.mono_class_get_userdata(managedObject)) & 3u, 1u);

        // Loading again: a masked-off index is cleared, later ones stay.
        EXPECT_FALSE(manager->LoadAssemblies(AssemblyMask{true, false, false}));
        EXPECT_EQ(manager->GetImage(2), nullptr);
        EXPECT_NE(manager->GetImage(4), nullptr);
        // A mask longer than the names loads nothing past the last name.
        EXPECT_FALSE(manager->LoadAssemblies(AssemblyMask{true, false, false, false, false, true, true}));
        EXPECT_EQ(manager->GetImageCount(), 5u);
        EXPECT_EQ(manager->GetImage(4), nullptr);
        EXPECT_NE(manager->GetImage(0), nullptr);

        // A second reload is reported and still performed.
        log.Clear();
        EXPECT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
        EXPECT_TRUE(log.Contains("Reload Assembly may not be called multiple times in the player"));
        DestroySingleObject(manager);
        m_Objects.clear();
    }
    {
        MonoManager* manager = NewManager({"QueltEngine.dll", "", "Truncated.dll"});
        LogCapture log;
        // The bad file sits at index 2, among the script assemblies, so the failure is reported as
        // a script failure.
        EXPECT_EQ(manager->ReloadAssembly(), MonoManager::kScriptAssembliesFailed);
        EXPECT_TRUE(log.Contains("Loading script assembly \"Managed/Truncated.dll\" failed!"));
        EXPECT_EQ(manager->GetImage(2), nullptr);
        DestroySingleObject(manager);
        m_Objects.clear();
    }
    {
        // Unlike Absent.dll above, a missing engine assembly is not skipped: the mask selects
        // index 0 without looking for the file, so the load is tried and fails.
        fs::remove(m_Folder / "Managed" / "QueltEngine.dll");
        MonoManager* manager = NewManager({"QueltEngine.dll", "", "ScriptingTests.dll"});
        LogCapture log;
        EXPECT_EQ(manager->ReloadAssembly(), MonoManager::kSystemAssembliesFailed);
        EXPECT_TRUE(log.Contains("Loading script assembly \"Managed/QueltEngine.dll\" failed!"));
        EXPECT_EQ(manager->GetImage(0), nullptr);
        // The reload stops before the class maps are built, which leaves the table empty and its
        // unchecked lookups unusable.
        EXPECT_EQ(manager->GetClassIDTableSize(), 0u);
        DestroySingleObject(manager);
        m_Objects.clear();
    }
}

// Looks classes up through assemblies that are listed, loaded but not listed, and unknown, and
// shows which failed lookups write to the log.
TEST_F(MonoManagerTest, ClassLookupsByAssemblyName)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CopyAssembly("QueltEngine.dll");
    MonoManager* manager = NewManager({"QueltEngine.dll", ""});
    ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    // The core library is found by its file name although the manager's list does not contain it.
    EXPECT_NE(manager->GetMonoClassWithAssemblyName("Int32", "System", "mscorlib.dll"), nullptr);
    EXPECT_NE(manager->GetMonoClassWithAssemblyName("Object", "QueltEngine", "QueltEngine.dll"), nullptr);
    // Not listed, but loaded by the runtime.
    EXPECT_NE(manager->GetMonoClassWithAssemblyName("Tracked", "ScriptingTests", "ScriptingTests.dll"), nullptr);
    // Capturing starts here so that the count below covers just two lookups: an unknown assembly
    // and an optional class, both of which fail without a message.
    LogCapture log;
    EXPECT_EQ(manager->GetMonoClassWithAssemblyName("Tracked", "ScriptingTests", "Nowhere.dll"), nullptr);
    EXPECT_EQ(manager->GetBuiltinMonoClass("NoSuchClass", true), nullptr);
    EXPECT_EQ(log.Count(), 0u);
    // Without the second argument the class is required, so the same failed lookup now logs an
    // error. It still returns null, which callers have to handle.
    EXPECT_EQ(manager->GetBuiltinMonoClass("NoSuchClass"), nullptr);
    EXPECT_TRUE(log.Contains("Mono Class NoSuchClass couldn't be found! This might lead to random crashes later on!"));
    EXPECT_NE(manager->GetMonoClass("String", "System"), nullptr);
    // Case is ignored in both the class name and the namespace.
    EXPECT_NE(manager->GetMonoClassCaseInsensitive("object", "queltengine"), nullptr);
}

// Needs no manager and no data folder, because the callback judges the path alone. An empty path
// counts as outside.
TEST(PlatformAssemblyCallback, InsideAndOutsideTheManagedFolder)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    const std::string inside = std::string(QUELT_TEST_MANAGED_DIR) + "/QueltEngine.dll";
    EXPECT_EQ(PlatformAssemblyCallback(inside.c_str()), 1);
    EXPECT_EQ(PlatformAssemblyCallback("/tmp/Elsewhere.dll"), 0);
    EXPECT_EQ(PlatformAssemblyCallback(""), 0);
}

// ---------------------------------------------------------------------------
// Stored form.

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

namespace
{
// The version-1 layout that older builders wrote.
struct StoredVersion1
{
    // The type name of the manager itself, so that the stored root describes a MonoManager and not
    // this helper.
    static const char* GetTypeString() { return "MonoManager"; }
    std::set<PPtr<MonoScriptReference>> scripts;
    std::vector<QueltStr> names;
    std::set<QueltStr> customDlls;
    // The order of the calls is the order of the stored fields. Version 1 is what makes
    // IsOldVersion(1) true in the manager's own Transfer, and with it the merge of the custom
    // assemblies.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.TransferWithTypeString(scripts, "m_Scripts", "set");
        transfer.Transfer(names, "m_AssemblyNames");
        transfer.Transfer(customDlls, "m_CustomDlls");
    }
};

// Reads stored bytes into an object with the help of the type tree that describes them, so the
// stored layout may differ from the current one. The data array is local and has to live until
// FinishReading, and Init must come before StartReading because it supplies the cache.
void ReadTolerantly(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader backEnd(data);
    SafeBinaryRead safe;
    CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(data.size()), 0, object.GetMemoryLabel());
    cache.StartReading(backEnd, 0, data.size());
    object.VirtualRedirectTransfer(safe);
    // The tolerant reader may stop before the final alignment padding.
    EXPECT_LE(cache.FinishReading(), data.size());
}

typedef MonoManager::AssemblyNames Names;

// The stored form as the byte-swapped writer lays it out: every count,
// length and reference field big-endian.
struct BigEndianBytes
{
    std::vector<uint8_t> data;
    // Emits the highest byte first: 0x01020304 becomes 01 02 03 04.
    void U32(uint32_t v)
    {
        for (int i = 3; i >= 0; --i)
            data.push_back(uint8_t(v >> (8 * i)));
    }
    // Eight bytes, highest first. The cast to unsigned makes the shifts work on the plain bit
    // pattern, also for negative values.
    void I64(int64_t v)
    {
        for (int i = 7; i >= 0; --i)
            data.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    }
    // Writes the length, the bytes, then zeros up to a multiple of four counted from the start of
    // the data. From an aligned start, a string of 15 bytes takes 4 + 15 = 19 and is padded to 20,
    // while an empty one takes just its four length bytes.
    void Str(const std::string& s)
    {
        U32(uint32_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        while (data.size() % 4)
            data.push_back(0);
    }
};
} // namespace

// Fixes the byte layout in both byte orders, the type tree, and reading back through the direct
// and the tolerant reader. A change to the order or type of the manager's fields shows up here.
TEST_F(MonoManagerTest, StoredFormIsScriptsThenAssemblyNames)
{
    MonoManager* manager = NewManager({"QueltEngine.dll", "", "Game.dll"});
    // 40 is added twice and kept once, while 0 is kept as an ordinary entry. The set therefore
    // holds 0, 12 and 40, in that order.
    for (int id : {40, 12, 40, 0})
        manager->GetMonoScriptManager().AddScript(id);
    EXPECT_EQ(manager->GetMonoScriptManager().GetScriptCount(), 3u);

    StoredBytes expected;
    // The count comes first, then 12 bytes for each reference: the ID in 32 bits and a 64-bit
    // zero. The script part is thus 4 + 3 * 12 = 40 bytes long.
    expected.U32(3);
    for (int id : {0, 12, 40})
    {
        expected.U32(uint32_t(id));
        expected.I64(0);
    }
    expected.Strings({"QueltEngine.dll", "", "Game.dll"});
    EXPECT_EQ(WriteObjectBytes(*manager), expected.data);

    // The byte-swapped writer writes the same form, big-endian.
    BigEndianBytes swappedExpected;
    swappedExpected.U32(3);
    for (int id : {0, 12, 40})
    {
        swappedExpected.U32(uint32_t(id));
        swappedExpected.I64(0);
    }
    swappedExpected.U32(3);
    for (const char* name : {"QueltEngine.dll", "", "Game.dll"})
        swappedExpected.Str(name);
    EXPECT_EQ(WriteObjectBytes<true>(*manager), swappedExpected.data);

    TypeTree tree;
    BuildObjectTypeTree(*manager, tree, 0);
    // Version 2 comes from SetVersion in the manager's Transfer. Data stored as version 1 is
    // recognised by this number.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().FirstChild(); it; it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    // m_CustomDlls is absent, since it is transferred only when version 1 data is read and is not
    // part of the current form.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Scripts:set", "m_AssemblyNames:vector"}));

    // Each pass writes and reads with the same byte order, so a mistake made equally on both sides
    // could pass here; the fixed bytes compared above rule that out.
    for (bool swapped : {false, true})
    {
        MonoManager* copy = Make<MonoManager>();
        copy->GetMonoScriptManager().AddScript(99); // reading first empties the set
        if (swapped)
            ReadObjectBytes<true>(WriteObjectBytes<true>(*manager), *copy);
        else
            ReadObjectBytes(WriteObjectBytes(*manager), *copy);
        EXPECT_EQ(copy->GetAssemblyNames(), manager->GetAssemblyNames()) << swapped;
        EXPECT_EQ(copy->GetMonoScriptManager().GetScriptCount(), 3u);
        EXPECT_FALSE(copy->GetMonoScriptManager().Contains(99));
        EXPECT_TRUE(copy->GetMonoScriptManager().Contains(12));

        // The tolerant reader over the current tree.
        MonoManager* tolerant = Make<MonoManager>();
        ReadTolerantly(*tolerant, tree, WriteObjectBytes(*manager));
        EXPECT_EQ(tolerant->GetAssemblyNames(), manager->GetAssemblyNames());
    }
}

// The merge exists only for readers that offer IsOldVersion, so the version 1 data goes through
// the tolerant reader.
TEST_F(MonoManagerTest, VersionOneMergesCustomDlls)
{
    // In the first case there are at least two names, so indexes 0 and 1 are overwritten with
    // "QueltEngine.dll" and "", and Old.dll and Second.dll are lost. The custom names then arrive
    // in set order: Game.dll is already listed, Plugin.dll is appended, and QueltEngine.dll is
    // found at index 0. The overwrite has to come before the merge, or QueltEngine.dll would be
    // appended a second time.
    const struct
    {
        Names names;
        std::vector<const char*> custom;
        Names expected;
    } cases[] = {
        {{"Old.dll", "Second.dll", "Game.dll"},
         {"Game.dll", "Plugin.dll", "QueltEngine.dll"},
         {"QueltEngine.dll", "", "Game.dll", "Plugin.dll"}},
        // A single name stays as it is; the custom set is still merged.
        {{"Only.dll"}, {"A.dll", "Only.dll"}, {"Only.dll", "A.dll"}},
        {{}, {"A.dll"}, {"A.dll"}},
    };
    for (const auto& c : cases)
    {
        StoredVersion1 stored;
        // A script reference in the old data shows that the fields ahead of the custom assemblies
        // are still read as usual.
        stored.scripts.insert(PPtr<MonoScriptReference>(7));
        stored.names = c.names;
        for (const char* name : c.custom)
            stored.customDlls.insert(name);
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        MonoManager* manager = Make<MonoManager>();
        ReadTolerantly(*manager, tree, bytes);
        EXPECT_EQ(manager->GetAssemblyNames(), c.expected);
        EXPECT_TRUE(manager->GetMonoScriptManager().Contains(7));
    }
}

// A stored count is not to be believed: the reader has to notice that the data ends and must not
// make elements for the claimed number.
TEST_F(MonoManagerTest, CountsPastTheDataAreRefused)
{
    const struct
    {
        uint32_t scripts;
        uint32_t names;
    } cases[] = {
        {0, 0x7FFFFFFFu},
        {0, 0xFFFFFFFFu},
        {0, 5u},
        // A script count that no remaining byte can back.
        {0x7FFFFFFFu, 1u},
        {0xFFFFFFFFu, 1u},
        {3u, 1u},
    };
    for (const auto& c : cases)
    {
        StoredBytes b;
        b.U32(c.scripts);
        // The name count is written only if there are no scripts. Otherwise the string below
        // follows the script count directly and is read as references. With a count of 3 these
        // would need 36 bytes, and the string takes only 20.
        if (c.scripts == 0)
            b.U32(c.names);
        b.Str("QueltEngine.dll");
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(b.data.begin(), b.data.end());
        MonoManager* manager = Make<MonoManager>();
        MemoryCacheReader backEnd(data);
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0);
        cache.StartReading(backEnd, 0, data.size());
        manager->VirtualRedirectTransfer(reader);
        cache.FinishReading();
        // Checked after FinishReading, once the transfer has run to its end. With a name count of
        // 5, the single string backs the first name and the other four have no data.
        EXPECT_TRUE(cache.IsOutOfBounds()) << c.scripts << " " << c.names;
        // No more elements than bytes to back them.
        EXPECT_LE(manager->GetAssemblyNames().size(), data.size());
        EXPECT_LE(manager->GetMonoScriptManager().GetScriptCount(), 3u);
    }
}

// ---------------------------------------------------------------------------
// Wrappers.

#include "Runtime/Mono/ScriptingObjectWrapper.h"

// Follows one native object and its managed wrapper from the first request to the object's
// destruction, including the link held on each side.
TEST_F(MonoManagerTest, WrappersAreOnePerObjectAndForgetDestroyedObjects)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CopyAssembly("QueltEngine.dll");
    MonoManager* manager = NewManager({"QueltEngine.dll", ""});
    ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);

    // The two native fields lie where the wrapper accessors write them.
    ScriptingClassPtr objectClass = GetCoreScriptingClasses().Object;
    // Native code writes these fields at fixed offsets in the managed object. If the managed class
    // changed its field order, the writes would land in other fields, so the constants are
    // compared with the offsets the runtime reports.
    EXPECT_EQ(size_t(gMono.mono_field_get_offset(gMono.mono_class_get_field_from_name(objectClass, "m_InstanceID"))),
              Scripting::kWrapperInstanceIDOffset);
    EXPECT_EQ(size_t(gMono.mono_field_get_offset(gMono.mono_class_get_field_from_name(objectClass, "m_CachedPtr"))),
              Scripting::kWrapperCachedPtrOffset);

    // Not added to m_Objects, because the test destroys the object itself near its end.
    Object* gameObject = Object::Produce(ClassIDType(ClassID(GameObject)), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(gameObject, nullptr);
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(gameObject);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(gameObject), wrapper);
    EXPECT_EQ(Scripting::ScriptingWrapperForInstanceID(gameObject->GetInstanceID()), wrapper);
    EXPECT_EQ(Scripting::ScriptingWrapperForInstanceID(0), nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(nullptr), nullptr);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper), gameObject->GetInstanceID());
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), gameObject);
    EXPECT_EQ(std::string(Scripting::GetClassName(Scripting::GetObjectClass(wrapper))), "GameObject");
    // The native object reaches its wrapper through a collector handle, and 0 means that it has
    // none.
    EXPECT_NE(gameObject->GetGCHandle(), 0u);
    EXPECT_EQ(scripting_gchandle_get_target(gameObject->GetGCHandle()), wrapper);

    // A second instance bound later is dropped in favour of the first.
    ScriptingObjectPtr other = NewManagedObjectForClassID(ClassID(GameObject));
    // Binding returns the wrapper that counts, which need not be the one passed in, so a caller
    // has to go on with the result.
    EXPECT_EQ(Scripting::BindWrapperToObject(other, gameObject), wrapper);

    EXPECT_EQ(Scripting::ClassIDForManagedClass(Scripting::GetObjectClass(wrapper)), int(ClassID(GameObject)));
    // Without an engine class of its own a managed class resolves to the
    // nearest engine base.
    EXPECT_EQ(Scripting::ClassIDForManagedClass(GetCoreScriptingClasses().Coroutine), -1);
    EXPECT_EQ(Scripting::ClassIDForManagedClass(GetCoreScriptingClasses().Component), int(ClassID(Component)));
    EXPECT_EQ(Scripting::ClassIDForManagedClass(TestClass("Tracked")), -1);
    EXPECT_EQ(manager->ClassIDForScriptingClass(Scripting::GetObjectClass(wrapper)), int(ClassID(GameObject)));

    // The managed object outlives the native one. Destruction clears its cached pointer, so
    // managed code holding the wrapper sees null and not a dangling address.
    DestroySingleObject(gameObject);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), nullptr);
}

// Wrappers can also belong to a plain native record that is not an engine object. The collector
// handle is then kept in the record itself.
TEST_F(MonoManagerTest, RecordWrappersAreMadeAgainOnceCollected)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ScriptingWrapperRecord record;
    // Without a record there is nowhere to keep the handle, and the result is null.
    EXPECT_EQ(Scripting::GetOrCreateManagedWrapper(nullptr, TestClass("Tracked")), nullptr);
    ScriptingObjectPtr first = Scripting::GetOrCreateManagedWrapper(&record, TestClass("Tracked"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(record.gcHandle, 0u);
    EXPECT_EQ(Scripting::GetOrCreateManagedWrapper(&record, TestClass("Tracked")), first);
    // For these wrappers the record's address is stored at the offset where engine wrappers hold
    // the instance ID.
    EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(first) + Scripting::kWrapperInstanceIDOffset), &record);
    // Freed before the field is overwritten below, since nothing else remembers this handle.
    scripting_gchandle_free(record.gcHandle);
    // A handle whose target is gone is replaced.
    const uint64_t weak = scripting_gchandle_weak_new(first);
    record.gcHandle = weak;
    EXPECT_EQ(Scripting::GetOrCreateManagedWrapper(&record, TestClass("Tracked")), first);
    scripting_gchandle_free(record.gcHandle);
}

// ---------------------------------------------------------------------------
// Text assets.

#include "Runtime/Objects/TextAsset.h"

// SetText repairs bad text, SetScript with its second argument true keeps the bytes, and
// AssignText stores them without any check.
TEST_F(MonoManagerTest, TextAssetRepairsTextThatIsNotUTF8)
{
    TextAsset* asset = Make<TextAsset>();
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(int(asset->GetClassID()), 49);
    Make<MonoManager>();
    // One bad sequence costs the text all its non-ASCII bytes, not just the bad ones. In the
    // second case the lone E9 spoils the text, so the valid pair C3 A9 goes too, as does the
    // control byte 7F, and "caf !" is left. Valid text, such as the first and the last case, stays
    // as it is, including a zero byte in the middle.
    const struct
    {
        std::string text;
        bool binary;
        std::string expected;
    } cases[] = {
        {"caf\xC3\xA9", false, "caf\xC3\xA9"},
        {"caf\xE9 \x7F\xC3\xA9!", false, "caf !"},
        {"caf\xE9 \xFF", true, "caf\xE9 \xFF"},
        {std::string("a\0b", 3), false, std::string("a\0b", 3)},
        {"\xED\xA0\x80", false, ""},     // a surrogate
        {"\xC0\xAF", false, ""},         // an overlong form
        {"\xF4\x90\x80\x80", false, ""}, // above U+10FFFF
        {"\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
    {
        if (c.binary)
            asset->SetScript(QueltStr(c.text.data(), c.text.size()), true);
        else
            asset->SetText(QueltStr(c.text.data(), c.text.size()));
        // Compared by data and length, so that the text with a zero byte is checked to its end.
        EXPECT_EQ(std::string(asset->GetScript().data(), asset->GetScript().size()), c.expected) << c.text;
    }
    // The single byte E9 is not valid UTF-8, yet it is kept, because this setter does no repair.
    asset->AssignText("\xE9");
    EXPECT_EQ(asset->GetScript(), "\xE9");
}

// The stored order is name, text, path. The text holds a zero byte and an invalid FF, so neither
// writing nor reading may stop early or repair it.
TEST_F(MonoManagerTest, TextAssetStoredFormKeepsBothStrings)
{
    TextAsset* asset = Make<TextAsset>();
    asset->SetName("Notes");
    // The length is passed explicitly, as the zero byte would otherwise end the string after "x".
    asset->AssignText(QueltStr("x\0\xFFy", 4));
    asset->SetPathName("Assets/Notes.txt");
    StoredBytes expected;
    expected.Str("Notes");
    expected.Str(std::string("x\0\xFFy", 4));
    expected.Str("Assets/Notes.txt");
    EXPECT_EQ(WriteObjectBytes(*asset), expected.data);
    for (bool swapped : {false, true})
    {
        TextAsset* copy = Make<TextAsset>();
        if (swapped)
            ReadObjectBytes<true>(WriteObjectBytes<true>(*asset), *copy);
        else
            ReadObjectBytes(WriteObjectBytes(*asset), *copy);
        EXPECT_EQ(copy->GetScript(), asset->GetScript());
        EXPECT_EQ(copy->GetPathName(), asset->GetPathName());
        EXPECT_STREQ(copy->GetName(), "Notes");
    }
}

// The same five stored bytes are read through both managed properties: the text ends before the
// zero byte, while the byte array has all five.
TEST_F(MonoManagerTest, TextAssetTextStopsAtAZeroByteAndBytesDoNot)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CopyAssembly("QueltEngine.dll");
    MonoManager* manager = NewManager({"QueltEngine.dll", ""});
    ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    TextAsset* asset = Make<TextAsset>();
    asset->AssignText(QueltStr("ab\0cd", 5));
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(asset);
    ASSERT_NE(wrapper, nullptr);
    ScriptingClassPtr klass = Scripting::GetObjectClass(wrapper);
    EXPECT_EQ(std::string(Scripting::GetClassName(klass)), "TextAsset");

    MonoException* exception = nullptr;
    // The getter is called on the wrapper through the runtime, so the check covers the whole way
    // from managed code to the native asset. The exception is checked before the result is used.
    ScriptingMethodInvoker text(Scripting::FindMethodByName(klass, "get_text", 0));
    text.SetTarget(wrapper);
    ScriptingObjectPtr textResult = text.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(TestString(textResult), "ab");

    ScriptingMethodInvoker bytes(Scripting::FindMethodByName(klass, "get_bytes", 0));
    bytes.SetTarget(wrapper);
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(bytes.Invoke(&exception));
    ASSERT_EQ(exception, nullptr);
    ASSERT_EQ(Scripting::GetArrayLength(array), 5);
    // Compares from the address of the first element with an element size of 1. The length has
    // been asserted already, so the comparison stays inside the array.
    EXPECT_EQ(std::memcmp(Scripting::GetArrayElementPtr(array, 0, 1), "ab\0cd", 5), 0);
}

// ---------------------------------------------------------------------------
// Script-side unloading.

#include "Runtime/Mono/ScriptingDestroy.h"
#include "Runtime/Objects/GameObject.h"

// Each refusal leaves the object alive and logs one message, whereas an accepted asset is
// destroyed at once.
TEST_F(MonoManagerTest, UnloadAssetAcceptsOnlyAssets)
{
    TextAsset* asset = Make<TextAsset>();
    Object* gameObject = Object::Produce(ClassIDType(ClassID(GameObject)), 0, kMemBaseObject, kCreateObjectDefault);
    m_Objects.push_back(gameObject);
    const int assetID = asset->GetInstanceID();

    LogCapture log;
    // Null is ignored silently, so the count of two below belongs to the two refused objects.
    UnloadAssetFromScripting(nullptr);
    // A scene object, and a persistent game object: refused.
    UnloadAssetFromScripting(asset);
    // Being persistent is not enough: a game object is refused even then.
    gameObject->SetIsPersistent(true);
    UnloadAssetFromScripting(gameObject);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("UnloadAsset may only be used on individual assets"));
    EXPECT_EQ(Object::IDToPointer(assetID), asset);
    gameObject->SetIsPersistent(false);

    // The same asset that was refused above is accepted once it is persistent, which shows that
    // its state decided and not its type.
    asset->SetIsPersistent(true);
    log.Clear();
    UnloadAssetFromScripting(asset);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(Object::IDToPointer(assetID), nullptr);
    // The asset is already destroyed, so its pointer leaves the list before TearDown. It is only
    // compared here, not followed.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), asset));
}

// Enough allocations for the collector to run inside one.
TEST_F(MonoManagerTest, NewObjectsForClassIDsSurviveCollections)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CopyAssembly("QueltEngine.dll");
    MonoManager* manager = NewManager({"QueltEngine.dll", ""});
    ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    // None of the objects is kept, so garbage builds up while the cached vtables are used again
    // and again.
    for (int i = 0; i < 300000; ++i)
        ASSERT_NE(NewManagedObjectForClassID(ClassID(GameObject)), nullptr);
}

// Counts game objects in the three search modes, then covers an empty result and two kinds of
// invalid type.
TEST_F(MonoManagerTest, FindAllObjectsOfTypeModes)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CopyAssembly("QueltEngine.dll");
    MonoManager* manager = NewManager({"QueltEngine.dll", ""});
    ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);

    // Makes a tracked game object with the three properties that the search modes look at.
    auto make = [&](bool active, bool persistent, int hideFlags)
    {
        auto* gameObject = static_cast<Quelt::GameObject*>(
            Object::Produce(ClassIDType(ClassID(GameObject)), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(gameObject);
        gameObject->SetActiveBitInternal(active);
        gameObject->SetIsPersistent(persistent);
        gameObject->SetHideFlags(hideFlags);
        return gameObject;
    };
    // Objects of other tests may still live: count against a baseline.
    ScriptingObjectPtr type = Scripting::TypeObjectForClass(manager->ScriptingClassForClassID(ClassID(GameObject)));
    int before[3];
    for (int mode = 0; mode < 3; ++mode)
        before[mode] = int(Scripting::GetArrayLength(FindAllObjectsOfType(type, mode)));
    make(true, false, 0);
    make(false, false, 0);
    make(true, false, 4);
    make(true, true, 0);
    // Four objects are added: a plain one, an inactive one, one with hide flags 4 and a persistent
    // one. Mode 0 leaves out the one with the hide flags and finds 3, mode 1 finds just the plain
    // one, and mode 2 finds all 4.
    const int added[3] = {3, 1, 4};
    for (int mode = 0; mode < 3; ++mode)
    {
        ScriptingArrayPtr found = FindAllObjectsOfType(type, mode);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(int(Scripting::GetArrayLength(found)) - before[mode], added[mode]) << mode;
    }

    // No text asset lives: an empty array, not null.
    ScriptingObjectPtr textType = Scripting::TypeObjectForClass(manager->ScriptingClassForClassID(ClassID(TextAsset)));
    ScriptingArrayPtr none = FindAllObjectsOfType(textType, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(Scripting::GetArrayLength(none), 0);

    LogCapture log;
    // A type that cannot be searched gives null and a message, unlike a valid type without
    // objects, which gives an empty array. Callers can tell the two apart.
    EXPECT_EQ(FindAllObjectsOfType(nullptr, 0), nullptr);
    EXPECT_TRUE(log.Contains("FindAllObjectsOfType: Invalid Type"));
    EXPECT_EQ(FindAllObjectsOfType(Scripting::TypeObjectForClass(TestClass("Tracked")), 0), nullptr);
    EXPECT_TRUE(
        log.Contains("FindAllObjectsOfType: The type has to be derived from QueltEngine.Object. Type is Tracked."));
}

// ---------------------------------------------------------------------------
// Class maps over the test stand-ins.

#include "Runtime/Mono/ScriptingTestClassesForTests.h"
#include "Runtime/Objects/DestroyObject.h"

// Follows two classes through the maps: one with a managed class outside the usual namespace, and
// one with no managed class of its own.
TEST_F(MonoManagerTest, ClassMapsReachTheHighestClassIDAndInheritTheBaseClass)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CopyAssembly("QueltEngine.dll");
    MonoManager* manager = NewManager({"QueltEngine.dll", ""});
    ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    // Lookups by class ID have no bounds check, so the table has to be longer than the largest ID
    // that is used with it.
    ASSERT_GT(manager->GetClassIDTableSize(), size_t(PlainBehaviourStandIn::GetClassIDStatic()));

    // The director's player has its class in the director's namespace.
    const int director = ClassID(DirectorPlayer);
    ScriptingClassPtr directorClass = manager->ScriptingClassForClassID(director);
    ASSERT_NE(directorClass, nullptr);
    EXPECT_STREQ(Scripting::GetClassName(directorClass), "DirectorPlayer");
    EXPECT_STREQ(Scripting::GetClassNamespace(directorClass), "QueltEngine.Experimental.Director");
    EXPECT_EQ(manager->ClassIDForScriptingClass(directorClass), director);
    EXPECT_EQ(Scripting::ClassIDForManagedClass(directorClass), director);

    // Sealed engine class: bit 1 of the user data; a class with subclasses: clear.
    ScriptingClassPtr behaviourClass = manager->ScriptingClassForClassID(ClassID(Behaviour));
    ASSERT_NE(behaviourClass, nullptr);
    // The ID is shifted up by two bits, bit 0 marks it as present and bit 1 as sealed. An ID of
    // 10, for example, would give 43 if sealed and 41 if not.
    EXPECT_EQ(uintptr_t(gMono.mono_class_get_userdata(directorClass)), uintptr_t(director * 4 | 3));
    EXPECT_EQ(uintptr_t(gMono.mono_class_get_userdata(behaviourClass)), uintptr_t(ClassID(Behaviour) * 4 | 1));

    // Without a managed class of its name: the base's class, and no entry
    // of its own in the class-to-ID list.
    const int plain = PlainBehaviourStandIn::GetClassIDStatic();
    EXPECT_EQ(manager->ScriptingClassForClassID(plain), behaviourClass);
    EXPECT_EQ(manager->ClassIDForScriptingClass(behaviourClass), int(ClassID(Behaviour)));

    // Wrappers take those classes.
    Object* plainObject = Object::Produce(ClassIDType(plain), 0, kMemBaseObject, kCreateObjectDefault);
    Object* directorObject = Object::Produce(ClassIDType(director), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(plainObject, nullptr);
    ASSERT_NE(directorObject, nullptr);
    m_Objects.push_back(plainObject);
    m_Objects.push_back(directorObject);
    ScriptingObjectPtr plainWrapper = Scripting::ScriptingWrapperFor(plainObject);
    ScriptingObjectPtr directorWrapper = Scripting::ScriptingWrapperFor(directorObject);
    ASSERT_NE(plainWrapper, nullptr);
    ASSERT_NE(directorWrapper, nullptr);
    // The wrapper's managed class names the base, so it does not tell which engine class the
    // native object really has.
    EXPECT_EQ(Scripting::GetObjectClass(plainWrapper), behaviourClass);
    EXPECT_EQ(Scripting::GetObjectClass(directorWrapper), directorClass);
}

// Compares whole counts and not differences from a baseline, so it relies on no other behaviours
// being alive when it starts.
TEST_F(MonoManagerTest, FindObjectsOfTypeInSceneModeSkipsComponentsOfInactiveObjects)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CopyAssembly("QueltEngine.dll");
    MonoManager* manager = NewManager({"QueltEngine.dll", ""});
    ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);

    std::vector<int> holders;
    // Keeps instance IDs and not pointers, so the clean-up looks each object up again at the end.
    auto withBehaviour = [&](int classID, bool active)
    { holders.push_back(CreateGameObjectWithComponentForTests(classID, active).GetInstanceID()); };
    const int director = ClassID(DirectorPlayer);
    const int plain = PlainBehaviourStandIn::GetClassIDStatic();
    withBehaviour(director, true);
    withBehaviour(director, false);
    withBehaviour(plain, true);
    // A behaviour on no game object, and one that is an asset.
    m_Objects.push_back(Object::Produce(ClassIDType(director), 0, kMemBaseObject, kCreateObjectDefault));
    Object* asset = Object::Produce(ClassIDType(director), 0, kMemBaseObject, kCreateObjectDefault);
    asset->SetIsPersistent(true);
    m_Objects.push_back(asset);

    // There are four directors: on an active object, on an inactive one, on no object, and as an
    // asset. Modes 0 and 2 find all four, while mode 1 finds the first. Searching for the base
    // type adds the plain behaviour on an active object, which makes 5, 2 and 5.
    const struct
    {
        int classID;
        int found[3];
    } cases[] = {
        // Only the behaviour on the active game object counts in mode 1.
        {director, {4, 1, 4}},
        // A base type finds the subclasses' objects, whatever their wrappers' class.
        {int(ClassID(Behaviour)), {5, 2, 5}},
    };
    for (const auto& c : cases)
    {
        ScriptingObjectPtr type = Scripting::TypeObjectForClass(manager->ScriptingClassForClassID(c.classID));
        for (int mode = 0; mode < 3; ++mode)
        {
            ScriptingArrayPtr found = FindAllObjectsOfType(type, mode);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(int(Scripting::GetArrayLength(found)), c.found[mode]) << c.classID << " mode " << mode;
        }
    }
    // Game objects go with their components.
    for (int id : holders)
        DestroyObjectHighLevel(Object::IDToPointer(id));
}

// ---------------------------------------------------------------------------
// Stack traces.

#include <thread>

// Takes the output through its three outcomes: left unchanged without a manager, rewritten by the
// engine assembly, and emptied on a thread that is not attached.
TEST_F(MonoManagerTest, PostprocessStackTraceStripsTheProjectFolder)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // Without a manager the text stays as it was.
    ASSERT_EQ(GetMonoManagerPtr(), nullptr);
    QueltStr out = "unchanged";
    PostprocessStackTrace("Mover:Update ()", out);
    EXPECT_EQ(out, "unchanged");

    CopyAssembly("QueltEngine.dll");
    MonoManager* manager = NewManager({"QueltEngine.dll", ""});
    ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    const std::string folder = GetFileSystem()->GetCurrentDirectory().c_str();
    // The current folder and the slash after it are cut from the path, so the trace shows the file
    // relative to the project.
    PostprocessStackTrace(("Mover:Update () (at " + folder + "/Assets/Mover.cs:12)").c_str(), out);
    EXPECT_EQ(out, "Mover:Update () (at Assets/Mover.cs:12)");
    PostprocessStackTrace("", out);
    EXPECT_EQ(out, "");

    // A thread the runtime does not know: an error, no call, empty text.
    LogCapture log;
    QueltStr fromThread = "unchanged";
    // The thread writes to a local variable by reference, so it is joined before the text is read.
    std::thread([&] { PostprocessStackTrace("Mover:Update ()", fromThread); }).join();
    EXPECT_EQ(fromThread, "");
    EXPECT_TRUE(log.Contains("Thread is not attached to scripting runtime"));
}

// ---------------------------------------------------------------------------
// Assemblies that are not assemblies.

#include <random>
#include <sys/stat.h>

// Puts files that exist but cannot be loaded in the place of script assemblies and then of the
// engine assembly. The first case costs one image, the second the whole reload.
TEST_F(MonoManagerTest, BadAssemblyFilesFailWithTheirMessage)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CopyAssembly("QueltEngine.dll");
    // The seed is fixed, so each run produces the same noise and a failure can be repeated.
    std::mt19937 random(21);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = char(random());
    const std::string real = ReadAssembly("ScriptingTests.dll");
    // A real header and section table over a body of noise.
    const std::string damaged = real.substr(0, 512) + noise.substr(0, real.size() - 512);

    const struct
    {
        const char* name;
        std::string bytes;
    } files[] = {
        {"Noise.dll", noise},
        {"Empty.dll", ""},
        {"Damaged.dll", damaged},
    };
    // Empty.dll has no bytes but does exist, so it is selected and fails, where a missing file
    // would be skipped without a message.
    for (const auto& file : files)
    {
        WriteFile(file.name, file.bytes);
        MonoManager* manager = NewManager({"QueltEngine.dll", "", file.name});
        LogCapture log;
        EXPECT_EQ(manager->ReloadAssembly(), MonoManager::kScriptAssembliesFailed) << file.name;
        EXPECT_TRUE(log.Contains(std::string("Loading script assembly \"Managed/") + file.name + "\" failed!"))
            << file.name;
        EXPECT_EQ(manager->GetImage(2), nullptr);
        // The engine assembly and the class maps still load.
        EXPECT_NE(manager->GetImage(0), nullptr);
        EXPECT_GT(manager->GetClassIDTableSize(), 0u);
        DestroySingleObject(manager);
        m_Objects.clear();
    }

    // A FIFO in an assembly's place is not read (opening it would wait for
    // a writer); a folder there counts as a missing file.
    ASSERT_EQ(::mkfifo((m_Folder / "Managed" / "Fifo.dll").c_str(), 0600), 0);
    fs::create_directory(m_Folder / "Managed" / "Folder.dll");
    {
        MonoManager* manager = NewManager({"QueltEngine.dll", "", "Fifo.dll", "Folder.dll"});
        LogCapture log;
        // The failure comes from the FIFO alone. The folder is not selected for loading, so its
        // name does not appear in the log.
        EXPECT_EQ(manager->ReloadAssembly(), MonoManager::kScriptAssembliesFailed);
        EXPECT_TRUE(log.Contains("Loading script assembly \"Managed/Fifo.dll\" failed!"));
        EXPECT_FALSE(log.Contains("Folder.dll"));
        EXPECT_EQ(manager->GetImage(2), nullptr);
        EXPECT_EQ(manager->GetImage(3), nullptr);
        DestroySingleObject(manager);
        m_Objects.clear();
    }

    // Noise as the engine assembly: the reload stops with empty class maps.
    WriteFile("QueltEngine.dll", noise);
    {
        MonoManager* manager = NewManager({"QueltEngine.dll", ""});
        LogCapture log;
        EXPECT_EQ(manager->ReloadAssembly(), MonoManager::kSystemAssembliesFailed);
        EXPECT_TRUE(log.Contains("Loading script assembly \"Managed/QueltEngine.dll\" failed!"));
        EXPECT_EQ(manager->GetClassIDTableSize(), 0u);
        DestroySingleObject(manager);
        m_Objects.clear();
    }

    // No "Managed" folder at all.
    fs::remove_all(m_Folder / "Managed");
    {
        MonoManager* manager = NewManager({"QueltEngine.dll", "", "Game.dll"});
        LogCapture log;
        EXPECT_EQ(manager->ReloadAssembly(), MonoManager::kSystemAssembliesFailed);
        EXPECT_TRUE(log.Contains("Loading script assembly \"Managed/QueltEngine.dll\" failed!"));
        EXPECT_EQ(manager->GetImage(0), nullptr);
        // The engine assembly stays selected even without a folder, which is why the reload above
        // reports it as failed and not as absent. Game.dll is simply left out.
        EXPECT_EQ(manager->GetAvailableDllAssemblyMask(), (AssemblyMask{true, false, false}));
        DestroySingleObject(manager);
        m_Objects.clear();
    }
}

// ---------------------------------------------------------------------------
// Destruction.

#include "Runtime/Core/Allocator/AllocatorBase.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

TEST_F(MonoManagerTest, ADestroyedManagerKeepsNoTextOfItsAssemblyNames)
{
    // The String label shares its allocator with other labels: what the
    // destructor frees is compared with a manager without names.
    AllocatorBase* strings = GetMemoryManager().GetAllocator(kMemString);
    ASSERT_NE(strings, nullptr);
    // Long enough that each name needs a buffer of its own and cannot be kept inside the string
    // object.
    const size_t kLength = 300;
    // Gives the number of bytes that destroying one manager returns to the string allocator. The
    // list of tracked objects is cleared at once because the manager is destroyed here.
    auto freedByDestruction = [&](bool withNames)
    {
        MonoManager* manager = Make<MonoManager>();
        m_Objects.clear();
        if (withNames)
        {
            Names names{"QueltEngine.dll", ""};
            // Eight names, from 'a' to 'h', each of 300 letters plus the extension.
            for (char c = 'a'; c < 'i'; ++c)
            {
                QueltStr name(kLength, c);
                name += ".dll";
                names.push_back(name);
            }
            // The manager copies the list, and the local one is gone when this block ends. Usage
            // is measured after that, so only the manager's own copies count.
            manager->SetAssemblyNames(names);
        }
        const uint64_t before = strings->GetUsedBytes();
        DestroySingleObject(manager);
        // Both values are made signed before the subtraction, so a growth in usage would give a
        // negative number and not a huge one.
        return int64_t(before) - int64_t(strings->GetUsedBytes());
    };
    // The first manager grows the tables every object uses.
    freedByDestruction(false);
    const int64_t withoutNames = freedByDestruction(false);
    // The eight names must give back at least 8 * 300 = 2400 bytes more than a manager without
    // names. Extensions and allocator overhead may add to that, so this is a lower bound.
    EXPECT_GE(freedByDestruction(true) - withoutNames, int64_t(8 * kLength));
}

// ---------------------------------------------------------------------------
// An engine assembly without most core members. The runtime starts once per
// process and every other test loads the whole engine assembly, so this one
// runs alone in a process of its own (the ctest entry
// quelt_mono_stripped_engine_assembly sets QUELT_TEST_STRIPPED_ENGINE).

#include "Runtime/Core/Utilities/StringFormat.h"

#include <cstdlib>

namespace
{
// Adds nothing to the fixture; the separate suite name lets this case be selected on its own.
class StrippedEngineAssembly : public MonoManagerTest
{
};
} // namespace

TEST_F(StrippedEngineAssembly, OneMessagePerMissingRequiredMemberNoneForOptionalOnes)
{
#if defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "Mono does not run under ThreadSanitizer (signal-based thread suspension)";
#endif
    if (!std::getenv("QUELT_TEST_STRIPPED_ENGINE"))
        GTEST_SKIP() << "runs in a process of its own: ctest -R quelt_mono_stripped_engine_assembly";
    // The runtime loads once per process, so a runtime that is already there would make the
    // results below meaningless.
    ASSERT_FALSE(IsScriptingRuntimeLoaded()) << "another test of this process loaded the runtime first";
    ASSERT_TRUE(LoadScriptingRuntime(TestSearchPaths(), QUELT_TEST_MONO_CONFIG_DIR, QUELT_TEST_MONO_LIBRARY));
    fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / "Stripped" / "QueltEngine.dll",
                  m_Folder / "Managed" / "QueltEngine.dll");

    MonoManager* manager = NewManager({"QueltEngine.dll", ""});
    LogCapture log;
    // Missing core members are logged but do not make the reload fail.
    ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    MonoImage* image = manager->GetEngineImage();
    ASSERT_NE(image, nullptr);
    CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    ASSERT_NE(core, nullptr);

    // One row of the core class list; a null method marks a row that stands for the class itself.
    struct Member
    {
        const char* nameSpace;
        const char* className;
        const char* method;
        bool optional;
    };
    // The shared list is expanded with two local macros that turn each entry into a row, so
    // entries added to the list are checked here too. The macros have to be defined before the
    // include and are removed after it.
    const Member members[] = {
#define CORE_CLASS(member, nameSpace, className, optional) {nameSpace, className, nullptr, optional},
#define CORE_METHOD(member, nameSpace, className, methodName, optional) {nameSpace, className, methodName, optional},
#include "Runtime/Mono/CoreScriptingClassList.h"
#undef CORE_CLASS
#undef CORE_METHOD
    };
    // Each logged text, without the line end the log adds.
    std::vector<std::string> texts;
    // Cuts the trailing line ends. For a text of nothing but line ends the search gives npos, and
    // npos + 1 wraps to 0, which leaves an empty string.
    for (const LogCapture::Entry& entry : log.Entries())
        texts.push_back(entry.text.substr(0, entry.text.find_last_not_of('\n') + 1));
    size_t missingRequired = 0;
    size_t present = 0;
    for (const Member& m : members)
    {
        // Asks the runtime directly and not the manager's core classes, so the expectation does
        // not depend on the code being checked. A method whose class is missing counts as missing
        // too.
        ScriptingClassPtr klass = gMono.mono_class_from_name(image, m.nameSpace, m.className);
        const bool found =
            m.method ? klass && Scripting::FindMethodByName(klass, m.method, -1).IsValid() : klass != nullptr;
        const std::string text =
            (m.method ? Format("Unable to find method %s in [QueltEngine.dll]%s.%s", m.method, m.nameSpace, m.className)
                      : Format("Unable to find type [QueltEngine.dll]%s.%s", m.nameSpace, m.className))
                .c_str();
        const size_t reported = size_t(std::count(texts.begin(), texts.end(), text));
        // Exactly one message for a required member that is missing, and none for one that is
        // present or optional. Texts are compared whole, so a repeated report would also fail.
        EXPECT_EQ(reported, !found && !m.optional ? 1u : 0u) << text;
        missingRequired += !found && !m.optional;
        present += found;
    }
    // Nothing else is reported: the core library's classes are all there.
    size_t unableToFind = 0;
    for (const std::string& text : texts)
        unableToFind += text.find("Unable to find") != std::string::npos;
    // The rows account for all such messages, so none was written about anything outside the list.
    EXPECT_EQ(unableToFind, missingRequired);
    // The number of list rows that the stripped assembly satisfies. It has to change together with
    // that assembly or the list, and it also catches a lookup that finds nothing at all.
    EXPECT_EQ(present, 6u);

    // Camera and Display are optional classes; their methods are required.
    EXPECT_EQ(core->Camera, nullptr);
    EXPECT_EQ(core->Display, nullptr);
    EXPECT_FALSE(core->Camera_FireOnPreCull.IsValid());
    EXPECT_NE(core->Object, nullptr);
    EXPECT_NE(core->Vector3, nullptr);
    EXPECT_TRUE(core->StackTraceUtility_PostprocessStacktrace.IsValid());
    EXPECT_TRUE(log.Contains("Unable to find method FireDisplaysUpdated in [QueltEngine.dll]QueltEngine.Display"));
    EXPECT_FALSE(log.Contains("Unable to find type [QueltEngine.dll]QueltEngine.Camera"));

    // The class maps still stand on what there is.
    EXPECT_EQ(manager->ScriptingClassForClassID(ClassID(GameObject)),
              gMono.mono_class_from_name(image, "QueltEngine", "GameObject"));
}
