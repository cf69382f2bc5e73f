/*
 * Checks how script caches are shared, counted, keyed and filled, each test running against a
 * scripting manager and a data folder that the fixture makes for it. A test acquires a cache,
 * compares its kind, key or method slots with a table of expected values, and releases it again.
 * The reference arithmetic is the common thread: the registry holds one reference and each user
 * one more, so a cache leaves the registry when its last user lets go. Tests on real classes first
 * skip without the runtime and then load the assemblies; the rest use the cache of the null class,
 * which needs neither.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A scripting manager; with the runtime, one that has loaded the engine and
// the test assemblies from a data folder of its own.
class MonoScriptCacheTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        // Process ID and test name together keep the folder apart from those of other test
        // processes and of other tests in this one. It is still emptied first, because an earlier
        // process with the same ID may have left files behind.
        m_Folder = fs::temp_directory_path() / ("quelt-scriptcache-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Managed");
        // Read before the directory is changed below, and copied into a std::string, so TearDown
        // can put back the directory that was current before the test.
        m_Previous = GetFileSystem()->GetCurrentDirectory().c_str();
        GetFileSystem()->SetCurrentDirectory(m_Folder.string().c_str());
        m_Manager = Make<MonoManager>();
        // The empty middle name leaves a gap in the assembly list: index 1 has no assembly, and
        // LoadAssemblies copies files only for indices 0 and 2. Loading is expected to succeed
        // with the gap in place.
        m_Manager->SetAssemblyNames({"QueltEngine.dll", "", "ScriptingTests.dll"});
    }
    void TearDown() override
    {
        // Scripts first, so that they drop their caches while the manager lives.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Objects.clear();
        // The old directory is restored before the folder is deleted, so the file system is not
        // left pointing at a folder that no longer exists.
        GetFileSystem()->SetCurrentDirectory(m_Previous.c_str());
        fs::remove_all(m_Folder);
    }
    // Call after QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME.
    void LoadAssemblies()
    {
        // The copies go under the test's own folder, which SetUp made current, so the manager
        // loads them from there and not from the build's output. SetUp has already created the
        // Managed subfolder that copy_file needs.
        for (const char* name : {"QueltEngine.dll", "ScriptingTests.dll"})
            fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / name, m_Folder / "Managed" / name,
                          fs::copy_options::overwrite_existing);
        ASSERT_EQ(m_Manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    }
    // Looks a class up by its short name in the one namespace that holds this suite's managed test
    // classes.
    static ScriptingClassPtr Class(const char* name) { return TestClass(name, "ScriptingTests.Caches"); }
    // Turns a method slot into the class that declares its method, with null for an empty slot.
    // Comparing classes tells an override from an inherited method, which a plain validity check
    // could not.
    static ScriptingClassPtr DeclaringClass(const ScriptingMethodMono& method)
    {
        return method.IsValid() ? Scripting::GetMethodClass(method) : nullptr;
    }
    // Message methods follow the built-in slots in the method table, so a message's slot is its ID
    // plus 28; ID 3, for example, is slot 31. The name can only be resolved once the message
    // identifiers are set up.
    static int MessageSlot(const char* name)
    {
        return kBuiltinScriptMethodCount + Quelt::GetMessageHandler().MessageNameToID(name);
    }

    MonoManager* m_Manager = nullptr;
    fs::path m_Folder;
    // The file system's current directory from before the test, for TearDown.
    std::string m_Previous;
};

// ---------------------------------------------------------------------------
// Without the runtime: the registry and the missing-class cache.

TEST_F(MonoScriptCacheTest, LoadErrorTexts)
{
    // Covers the seven negative types that have a text and three values that have none: the valid
    // types 0 and 1, and -8, which lies just past the last known error. The -3 row passes an empty
    // class name and expects 'Unknown' in its place.
    const struct
    {
        int type;
        const char* name;
        const char* text;
    } cases[] = {
        {-7, "A", "The referenced script on this Behaviour is missing!"},
        {-6, "A", "The class named 'A' is generic. Generic MonoBehaviours are not supported!"},
        {-5, "A", "The class named 'A' is an interface. The script can't be an interface!"},
        {-4, "A", "The class named 'A' is abstract. The script class can't be abstract!"},
        {-3, "", "The class named 'Unknown' does not exist!"},
        {-2, "A", "The class named 'A' is not derived from MonoBehaviour or ScriptableObject!"},
        {-1, "A", "The class named 'A' is not yet initialized!"},
        {0, "A", ""},
        {1, "A", ""},
        {-8, "A", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatScriptLoadError(c.type, c.name), c.text) << c.type;
    // The valid range is 0 to 2; both of its outer neighbours matter, but -1 is the one a cache
    // starts with before its class has been examined.
    EXPECT_TRUE(IsValidScriptType(2));
    EXPECT_FALSE(IsValidScriptType(-1));
}

TEST_F(MonoScriptCacheTest, MissingClassesShareTheClassNotFoundCache)
{
    // A lookup by key only searches; it does not create the record, so nothing is found until the
    // first acquire.
    EXPECT_EQ(m_Manager->GetMonoScriptCache(QueltStr("ClassNotFound")), nullptr);
    MonoScriptCache* first = AcquireMonoScriptCache(nullptr, 0, nullptr);
    MonoScriptCache* second = AcquireMonoScriptCache(nullptr, 0, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->m_Key, "ClassNotFound");
    // 13 is the length of "ClassNotFound" without its terminator; the hash covers the characters
    // only.
    EXPECT_EQ(first->m_KeyHash, MurmurHash2A("ClassNotFound", 13, 0xD00DD00D));
    EXPECT_EQ(first->m_ScriptType, kScriptTypeScriptMissing);
    EXPECT_TRUE(first->m_Methods.empty());
    EXPECT_EQ(first->m_RefCount.load(), 3); // the registry and two holders
    EXPECT_EQ(m_Manager->GetMonoScriptCache(QueltStr("ClassNotFound")), first);
    EXPECT_EQ(m_Manager->GetMonoScriptCache(first->m_KeyHash), first);

    // A release that leaves two references keeps the cache registered.
    first->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
    EXPECT_EQ(second->m_RefCount.load(), 2);
    second->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);
    EXPECT_EQ(m_Manager->GetMonoScriptCache(QueltStr("ClassNotFound")), nullptr);
}

TEST_F(MonoScriptCacheTest, CollidingKeysKeepTheirOwnCaches)
{
    // Two records under one hash: only the key text tells them apart.
    MonoScriptCache* a = CreateMonoScriptCache(nullptr, nullptr);
    MonoScriptCache* b = CreateMonoScriptCache(nullptr, nullptr);
    // Key and hash are replaced before Retain, because that call looks for a cache of the same key
    // and files this one under what it finds here. Changing them on a registered cache would leave
    // it filed under its old key.
    a->m_Key = "Game::A";
    b->m_Key = "Game::B";
    b->m_KeyHash = a->m_KeyHash = 1234;
    // Each count goes from 1 to 2: the registry's reference and the test's. One Release per cache
    // is therefore enough to remove it, as the counts of 1 and 0 below show.
    a->Retain();
    b->Retain();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 2u);
    std::vector<MonoScriptCache*> all;
    m_Manager->GetAllMonoScriptCaches(all);
    EXPECT_EQ(all.size(), 2u);
    // Looked up by hash alone the key text would not be checked; by text it is.
    MonoScriptCache* foundA = nullptr;
    MonoScriptCache* foundB = nullptr;
    // The registry's list has no promised order here, so the two caches are picked out by key text
    // and not by position.
    for (MonoScriptCache* cache : all)
        (cache->m_Key == "Game::A" ? foundA : foundB) = cache;
    EXPECT_EQ(foundA, a);
    EXPECT_EQ(foundB, b);
    b->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
    EXPECT_EQ(m_Manager->GetMonoScriptCache(QueltStr("Game::B")), nullptr);
    a->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);
}

TEST_F(MonoScriptCacheTest, OneKeyAcquiredAndReleasedOnTwoThreads)
{
    // The missing-class cache needs no runtime, so this also runs under the
    // thread sanitizer.
    MonoScriptCache* held = AcquireMonoScriptCache(nullptr, 0, nullptr);
    std::atomic<int> mismatches{0};
    auto work = [&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            MonoScriptCache* cache = AcquireMonoScriptCache(nullptr, 0, nullptr);
            if (cache != held || cache->m_ScriptType != kScriptTypeScriptMissing)
                ++mismatches;
            cache->Release();
        }
    };
    std::thread loading(work);
    // The same work runs on the main thread at the same time, so 4000 acquire and release pairs
    // compete for one record. The join has to come before the checks, since the count is only
    // settled when both loops have ended.
    work();
    loading.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Each acquire was paired with a release, so the count is back to the registry's reference and
    // the one in held. A lost update on either thread would show as another number.
    EXPECT_EQ(held->m_RefCount.load(), 2);
    held->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);

    // Without a holder between them the cache may be made afresh, but never twice.
    std::atomic<int> extra{0};
    // With no lasting holder, a release may take the count from 2 to 1 and destroy the cache while
    // the other thread is acquiring. Finding or making a cache and taking the caller's reference
    // must be one step under the lock; otherwise a thread could receive a dying cache or enter a
    // second one. Two records for the one key would show as a registry count above 1.
    auto churn = [&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            MonoScriptCache* cache = AcquireMonoScriptCache(nullptr, 0, nullptr);
            if (m_Manager->GetScriptCacheCount() > 1)
                ++extra;
            cache->Release();
        }
    };
    std::thread other(churn);
    churn();
    other.join();
    EXPECT_EQ(extra.load(), 0);
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);
}

// ---------------------------------------------------------------------------
// With the runtime: keys, kinds and method tables of real classes.

TEST_F(MonoScriptCacheTest, KeysJoinImageNamespaceAndNesting)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // The runtime names a nested class Outer/Inner.
    ScriptingClassPtr inner = Class("Outer/Inner");
    ASSERT_NE(inner, nullptr);
    const struct
    {
        ScriptingClassPtr klass;
        const char* key;
    } cases[] = {
        {inner, "ScriptingTests:ScriptingTests.Caches:Outer+Inner"},
        {Class("DerivedScript"), "ScriptingTests:ScriptingTests.Caches:DerivedScript"},
        {GetCoreScriptingClasses().MonoBehaviour, "QueltEngine:QueltEngine:MonoBehaviour"},
        {nullptr, "ClassNotFound"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(MakeScriptCacheKey(c.klass), c.key);
        MonoScriptCache* cache = AcquireMonoScriptCache(c.klass, 0, nullptr);
        EXPECT_EQ(cache->m_Key, c.key);
        // The stored hash is taken from the same text as the key, so a cache can be found by
        // either. The null class goes through the same check with its stand-alone key.
        EXPECT_EQ(cache->m_KeyHash, MurmurHash2A(c.key, std::strlen(c.key), 0xD00DD00D));
        cache->Release();
    }
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);
}

TEST_F(MonoScriptCacheTest, ScriptTypesOfClasses)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // A closed generic class is reached through the type of a field that uses it, as a search by
    // name gives only the open definition, GenericScript`1. Both forms must be refused with -6.
    ScriptingClassPtr closed = Scripting::GetFieldClass(Scripting::FindFieldByName(Class("Holder"), "closed"));
    ASSERT_NE(closed, nullptr);
    const struct
    {
        ScriptingClassPtr klass;
        int type;
        // Whether a method table is built: only the classes with a valid type, 0 or 1 here, get
        // one. For the others m_Methods stays empty, so GetMethod must not be called on them.
        bool table;
    } cases[] = {
        {Class("DerivedScript"), 0, true},
        {Class("Asset"), 1, true},
        {Class("Plain"), -2, false},
        {Class("AbstractScript"), -4, false},
        {Class("GenericScript`1"), -6, false},
        {closed, -6, false},
        {nullptr, -7, false},
    };
    for (const auto& c : cases)
    {
        MonoScriptCache* cache = AcquireMonoScriptCache(c.klass, 0, nullptr);
        EXPECT_EQ(cache->m_ScriptType, c.type) << MakeScriptCacheKey(c.klass).c_str();
        // The class is recorded even when its type is negative, so a refused class still has a
        // cache that names it.
        EXPECT_EQ(cache->m_Class, c.klass);
        EXPECT_EQ(!cache->m_Methods.empty(), c.table) << MakeScriptCacheKey(c.klass).c_str();
        EXPECT_FALSE(cache->m_IsStateMachineBehaviour);
        cache->Release();
    }
    MonoScriptCache* asset = AcquireMonoScriptCache(Class("Asset"), 0, nullptr);
    // A ScriptableObject class has built-in slots too; the kAddToManager slot holds the OnEnable
    // method that the class itself declares.
    EXPECT_EQ(DeclaringClass(asset->GetMethod(kAddToManager)), Class("Asset"));
    asset->Release();
}

TEST_F(MonoScriptCacheTest, BuiltinSlotsHideBaseMethodsAndRejectWrongSignatures)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // Must exist before the caches are acquired, because the signature errors are logged while a
    // method table is being built.
    LogCapture log;
    struct Case
    {
        const char* className;
        int slot;
        const char* declaredBy; // null: the slot stays empty
    };
    // The rows cover three outcomes. A method of the class itself hides the base's, while one it
    // lacks comes from the base, as LateUpdate does. A static method or a wrong signature leaves
    // the slot empty. Start fills two slots by its kind: a plain one is in both kStart and
    // kCoroutineStart, a coroutine only in kCoroutineStart, so a valid kStart means that Start can
    // be called as a plain method.
    const Case cases[] = {
        {"DerivedScript", kUpdate, "DerivedScript"}, {"DerivedScript", kLateUpdate, "BaseScript"},
        {"StaticUpdate", kUpdate, nullptr},          {"UpdateWithParameter", kUpdate, nullptr},
        {"StartCoroutine", kStart, nullptr},         {"StartCoroutine", kCoroutineStart, "StartCoroutine"},
        {"StartPlain", kStart, "StartPlain"},        {"StartPlain", kCoroutineStart, "StartPlain"},
        {"AwakeCoroutine", kAwake, nullptr},
    };
    for (const Case& c : cases)
    {
        MonoScriptCache* cache = AcquireMonoScriptCache(Class(c.className), 0, nullptr);
        // Reading a slot needs a filled table, so a class of another type has to stop the test
        // here.
        ASSERT_EQ(cache->m_ScriptType, 0) << c.className;
        EXPECT_EQ(DeclaringClass(cache->GetMethod(c.slot)), c.declaredBy ? Class(c.declaredBy) : nullptr)
            << c.className << " slot " << c.slot;
        if (c.declaredBy)
        {
            EXPECT_TRUE(cache->GetMethod(c.slot).isInstance);
        }
        cache->Release();
    }
    EXPECT_TRUE(log.Contains("Script error (UpdateWithParameter): Update() can not take parameters."));
    EXPECT_TRUE(log.Contains("Script error (AwakeCoroutine): Awake() can not be a coroutine."));
    // A static Update and a coroutine Start are not errors.
    EXPECT_FALSE(log.Contains("StaticUpdate"));
    EXPECT_FALSE(log.Contains("StartCoroutine"));
}

TEST_F(MonoScriptCacheTest, MessageAndValidatorChecks)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // The message table is shared by the whole process and may already exist from an earlier test.
    // It has to be there before the caches are acquired, since the table size and the message
    // slots depend on it.
    if (!Quelt::HasMessageHandlerTable())
    {
        Quelt::InitializeMessageIdentifiers();
        Quelt::InitializeMessageHandlers();
    }
    ASSERT_TRUE(Quelt::HasMessageHandlerTable());
    std::vector<std::string> remote;
    // The callback is a plain function pointer, so the lambda passed for it cannot capture the
    // local vector. It reaches the vector through this static pointer, which needs no capture.
    static std::vector<std::string>* gRemote;
    gRemote = &remote;
    SetScriptRPCRegistrationCallback([](const char* name) { gRemote->push_back(name); });
    LogCapture log;
    MonoScriptCache* bad = AcquireMonoScriptCache(Class("Messages"), 0, nullptr);
    MonoScriptCache* fit = AcquireMonoScriptCache(Class("FitMessages"), 0, nullptr);
    // Cleared as soon as both caches are built, so that a cache built by a later test does not
    // write into a vector that has gone out of scope.
    SetScriptRPCRegistrationCallback(nullptr);

    const struct
    {
        MonoScriptCache* cache;
        int slot;
        // Whether the method stays in its slot after the signature check. Five rows of the first
        // class expect a refusal, and these match the five error texts below one for one.
        bool kept;
    } slots[] = {
        {bad, MessageSlot("OnCollisionEnter"), true},
        {bad, MessageSlot("OnCollisionExit"), false},
        {bad, MessageSlot("OnTriggerEnter"), true},
        {bad, MessageSlot("OnParticleCollision"), true},
        {bad, MessageSlot("OnTransformParentChanged"), false},
        {bad, MessageSlot("OnApplicationPause"), false},
        {bad, kRenderImageFilter, false},
        {bad, kAudioFilterRead, false},
        {fit, kRenderImageFilter, true},
        {fit, kAudioFilterRead, true},
        {fit, MessageSlot("OnApplicationPause"), true},
    };
    for (const auto& s : slots)
        EXPECT_EQ(s.cache->GetMethod(s.slot).IsValid(), s.kept) << s.slot;
    // One slot for each built-in method and one for each message, whether or not the class has
    // such a method; refused ones leave an empty slot and do not shorten the table.
    EXPECT_EQ(bad->m_Methods.size(), size_t(kBuiltinScriptMethodCount + Quelt::GetMessageHandler().GetMessageCount()));

    const char* texts[] = {
        "Script error: OnCollisionExit\nThis message parameter has to be of type: \nThe message will be ignored.",
        "Script error: OnTransformParentChanged\nThe message may not have any parameters.\nThe message will be "
        "ignored.",
        "Script error: OnApplicationPause\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
        "Script error (Messages): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will "
        "be ignored.",
        "Script error(Messages): OnAudioFilterRead.\nThe function parameters have to be of type: Single[] and "
        "Int32.\nThe function will be ignored.",
    };
    for (const char* text : texts)
        EXPECT_TRUE(log.Contains(text)) << text;
    // The exact count shows that the accepted methods logged nothing: five refusals in the first
    // class and none in the second.
    EXPECT_EQ(log.Count(), std::size(texts));
    // The callback gets the bare method name, and a repeated name is reported again, not merged.
    EXPECT_EQ(remote, (std::vector<std::string>{"Ping", "Ping"}));
    bad->Release();
    fit->Release();
}

TEST_F(MonoScriptCacheTest, ClassesWithCollidingKeyHashesGetTheirOwnTables)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingClassPtr first = Class("Collide0035E4");
    ScriptingClassPtr second = Class("Collide01C0AC");
    // The test means something only while the two class names really hash alike, so this stops it
    // if the key format or the hash changes. Two new colliding names would then be needed.
    ASSERT_EQ(ScriptCacheKeyHash(MakeScriptCacheKey(first)), ScriptCacheKeyHash(MakeScriptCacheKey(second)));
    MonoScriptCache* a = AcquireMonoScriptCache(first, 0, nullptr);
    MonoScriptCache* b = AcquireMonoScriptCache(second, 0, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->m_Class, first);
    EXPECT_EQ(b->m_Class, second);
    // One class has only Update and the other only LateUpdate. If the second acquire had been
    // answered by hash alone, it would have returned the first table and these four checks would
    // fail.
    EXPECT_TRUE(a->GetMethod(kUpdate).IsValid());
    EXPECT_FALSE(a->GetMethod(kLateUpdate).IsValid());
    EXPECT_FALSE(b->GetMethod(kUpdate).IsValid());
    EXPECT_TRUE(b->GetMethod(kLateUpdate).IsValid());
    EXPECT_EQ(m_Manager->GetMonoScriptCache(MakeScriptCacheKey(second)), b);
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 2u);
    a->Release();
    // Removing one of two caches with the same hash must take out the right record and leave the
    // other findable.
    EXPECT_EQ(m_Manager->GetMonoScriptCache(MakeScriptCacheKey(second)), b);
    EXPECT_EQ(m_Manager->GetMonoScriptCache(MakeScriptCacheKey(first)), nullptr);
    b->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);
}

// ---------------------------------------------------------------------------
// Script assets.

TEST_F(MonoScriptCacheTest, ScriptAssetsShareCachesAndFindTheirClasses)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    MonoScript* one = Make<MonoScript>();
    MonoScript* two = Make<MonoScript>();
    MonoScript* missing = Make<MonoScript>();
    MonoScript* noAssembly = Make<MonoScript>();
    one->SetNames("DerivedScript", "ScriptingTests.Caches", "ScriptingTests.dll");
    two->SetNames("DerivedScript", "ScriptingTests.Caches", "ScriptingTests.dll");
    missing->SetNames("NoSuchClass", "ScriptingTests.Caches", "ScriptingTests.dll");
    noAssembly->SetNames("DerivedScript", "ScriptingTests.Caches", "Absent.dll");
    // Setting the names does not look up the class; type and class stay unset until the script
    // awakes and builds its cache.
    EXPECT_EQ(one->GetScriptType(), kScriptTypeNotInitialized);
    EXPECT_EQ(one->GetScriptClass(), nullptr);
    LogCapture log;
    for (MonoScript* script : {one, two, missing, noAssembly})
        script->AwakeFromLoadThreaded();
    // Bit 2 of the awake mode skips the rebuild.
    MonoScript* skipped = Make<MonoScript>();
    skipped->SetNames("DerivedScript", "ScriptingTests.Caches", "ScriptingTests.dll");
    skipped->AwakeFromLoad(kDidLoadThreaded);
    EXPECT_EQ(skipped->GetScriptCache(), nullptr);

    // An absent class or assembly is recorded as a script type and not logged at this point.
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(one->GetScriptCache(), two->GetScriptCache());
    EXPECT_EQ(one->GetScriptClass(), Class("DerivedScript"));
    EXPECT_EQ(one->GetScriptType(), 0);
    EXPECT_EQ(missing->GetScriptType(), kScriptTypeScriptMissing);
    // A class that is not found and an assembly that is not loaded both end as the null class, so
    // both scripts share the "ClassNotFound" cache.
    EXPECT_EQ(missing->GetScriptCache(), noAssembly->GetScriptCache());
    EXPECT_EQ(one->GetScriptFullClassName(), "ScriptingTests.Caches.DerivedScript");
    // Four awakened scripts, two caches: one for DerivedScript and one for "ClassNotFound". The
    // skipped script holds none.
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 2u);

    // Rebuilding drops the old reference first.
    MonoScriptCache* shared = one->GetScriptCache();
    // The registry's reference plus those of the two scripts. A rebuild goes from 3 to 2 and back
    // to 3; the other script's reference keeps the cache alive in between, so the pointer stays
    // valid.
    EXPECT_EQ(shared->m_RefCount.load(), 3);
    one->RebuildScriptCache();
    EXPECT_EQ(shared->m_RefCount.load(), 3);
    one->MainThreadCleanup();
    EXPECT_EQ(one->GetScriptCache(), nullptr);
    EXPECT_EQ(shared->m_RefCount.load(), 2);
    two->ReleaseScriptCache();
    EXPECT_EQ(m_Manager->GetMonoScriptCache(MakeScriptCacheKey(Class("DerivedScript"))), nullptr);
    // The cache still registered is "ClassNotFound", held by the two scripts whose class was not
    // found until TearDown destroys them.
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
}

TEST_F(MonoScriptCacheTest, ScriptsMadeForClassesJoinTheScriptSet)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    MonoScript* made = CreateMonoScriptForClass(Class("StartPlain"));
    ASSERT_NE(made, nullptr);
    // This script was not created with Make, so it is added by hand to the list that TearDown
    // destroys.
    m_Objects.push_back(made);
    EXPECT_EQ(made->GetClassNameString(), "StartPlain");
    EXPECT_EQ(made->GetNameSpace(), "ScriptingTests.Caches");
    EXPECT_EQ(made->GetAssemblyName(), "ScriptingTests.dll");
    EXPECT_EQ(made->GetScriptType(), 0);
    EXPECT_NE(made->GetInstanceID(), 0);

    MonoScriptManager& scripts = m_Manager->GetMonoScriptManager();
    scripts.AddScript(424242); // no such object: dropped by the search
    // The search has to step over the ID without an object and drop it from the set, which the
    // Contains check below confirms.
    EXPECT_EQ(scripts.FindScriptForClass(Class("StartPlain")), made);
    EXPECT_EQ(scripts.FindScriptForClass(nullptr), nullptr);
    EXPECT_EQ(scripts.FindScriptByClassName("StartPlain"), made);
    // One letter short of the real name: the whole name must match, not just its beginning.
    EXPECT_EQ(scripts.FindScriptByClassName("StartPlai"), nullptr);
    EXPECT_FALSE(scripts.Contains(424242));
    EXPECT_TRUE(scripts.Contains(made->GetInstanceID()));
}
} // namespace
