/*
 * Drives the bundle calls from managed code and compares the one string each managed method
 * returns. Call is the single way in: the helpers pack arguments, run a method of the managed
 * class BundleCalls and turn its result into text, often several answers joined by bars. Failures
 * are checked twice, by the returned text and by what LogCapture caught. The second fixture builds
 * a bundle in memory from text assets, so the async loads need no file.
 */
#include "Runtime/ScriptBindings/AssetBundleBindings.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
class AssetBundleBindingsTest : public ScriptBehaviourTest
{
protected:
    // The expected strings in the tests are built by the managed method, so changing its output
    // means changing both sides.
    static std::string Call(const char* method, ScriptingArguments arguments = {})
    {
        return TestString(CallTestMethod("BundleCalls", method, arguments));
    }
    static std::string FromBytes(const std::string& bytes)
    {
        // The class gives the element type, and the 1 is the element size in bytes, the same size
        // GetArrayElementPtr uses below to find element 0.
        ScriptingArrayPtr array =
            Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().byteClass, 1, bytes.size());
        // An empty array has no element 0 to take the address of, so the copy is left out and the
        // script receives a zero-length array, not null.
        if (!bytes.empty())
            std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), bytes.data(), bytes.size());
        ScriptingArguments arguments;
        arguments.AddArray(array);
        return Call("FromBytes", arguments);
    }
};
} // namespace

TEST_F(AssetBundleBindingsTest, NullBytesGiveNullWithoutAnException)
{
    EXPECT_EQ(Call("FromNullBytes"), "True|True");
}

TEST_F(AssetBundleBindingsTest, TruncatedAndForeignBytesGiveNullAndTheLoadsError)
{
    const char* cases[] = {"", "Quel", "QueltFS\0\0\0\0\x06", "not a bundle at all, just text"};
    for (const char* bytes : cases)
    {
        // Made anew for each case, so a message from one case cannot satisfy the count of the
        // next.
        LogCapture log;
        EXPECT_EQ(FromBytes(std::string(bytes, std::strlen(bytes) ? std::strlen(bytes) : 0)), "null") << bytes;
        EXPECT_GE(log.Count(), 1u) << "the load says why: " << bytes;
    }
}

// The bytes scripts hand to LoadFromMemory stand in the archive reader's
// fuzz corpus ("memory-..." and, refused, "bad-memory-..."): whole bundles,
// and bundles cut short.
TEST_F(AssetBundleBindingsTest, TheCorpusBytesOfMemoryBundlesLoadOrGiveNullWithTheLoadsError)
{
    namespace fs = std::filesystem;
    // A whole bundle's files go to the persistent manager, as in the player.
    const bool ownManagers = !IsPersistentManagerCreated();
    // The managers are created only when no persistent manager exists yet, and the flag makes the
    // end of the test release them only in that case.
    if (ownManagers)
    {
        if (GetAsyncReadManager() == nullptr)
            CreateAsyncReadManager();
        // Created after the async read manager and released before it.
        CreatePersistentManager();
    }
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(QUELT_TEST_ARCHIVE_CORPUS))
    {
        // The search finds "memory-" anywhere in the name, so "memory-a" and "bad-memory-a" are
        // both replayed, while other corpus files are passed over.
        const std::string name = entry.path().filename().string();
        if (name.find("memory-") == std::string::npos)
            continue;
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "bad-memory-a" gives 0 and is not whole, "memory-a" gives npos and is.
        const bool whole = name.rfind("bad-", 0) != 0;
        LogCapture log;
        EXPECT_EQ(FromBytes(bytes), whole ? "bundle" : "null");
        if (!whole)
        {
            EXPECT_GE(log.Count(), 1u) << "the load says why";
        }
        ++replayed;
    }
    // Without a lower bound, an empty corpus directory would run no case and still pass.
    EXPECT_GE(replayed, 6);
    if (ownManagers)
    {
        ReleasePersistentManager();
        DestroyAsyncReadManager();
    }
}

TEST_F(AssetBundleBindingsTest, ContainsIgnoresAsciiCaseAndTheOldCallsGiveNull)
{
    AssetBundle* bundle = Make<AssetBundle>();
    ASSERT_NE(bundle, nullptr);
    // The entry is stored in lower case and asked for as "Textures/GRASS", so a match needs the
    // case to be ignored. Its AssetInfo is left at the default because no asset is loaded through
    // it.
    bundle->AddContainerEntry("textures/grass", AssetInfo());
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(bundle));
    arguments.AddString("Textures/GRASS");
    EXPECT_EQ(Call("OnBundle", arguments), "True|True|True|True");
}

TEST_F(AssetBundleBindingsTest, AnUnknownBundleOfTheManifestWarnsAndHasAZeroHash)
{
    AssetBundleManifest* manifest = Make<AssetBundleManifest>();
    ASSERT_NE(manifest, nullptr);
    LogCapture log;
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(manifest));
    arguments.AddString("absent");
    // The call still returns normally for an unknown name; only the log tells it apart from a
    // bundle whose hash is zero.
    EXPECT_EQ(Call("Hash", arguments), "zero|0");
    EXPECT_TRUE(log.Contains("AssetBundle with name \"absent\" doesn't exist in the AssetBundleManifest."));
}

namespace
{
// A bundle in memory whose entries hold two text assets under one name and
// a third under another.
class AssetBundleAsyncLoadTest : public AssetBundleBindingsTest
{
protected:
    // Two entries share the key "notes/greeting", so the container must keep duplicates: a lookup
    // by that name can find two assets, and the whole bundle holds three.
    AssetBundle& MakeBundle()
    {
        AssetBundle* bundle = Make<AssetBundle>();
        AddText(*bundle, "notes/greeting", "Greeting", "hello");
        AddText(*bundle, "notes/greeting", "Greeting Note", "note");
        AddText(*bundle, "notes/other", "Other", "other");
        return *bundle;
    }
    // The key is what scripts load by, while the asset's own name is what the expected strings
    // show: "notes/greeting" leads to "Greeting".
    void AddText(AssetBundle& bundle, const char* key, const char* name, const char* text)
    {
        TextAsset* asset = Make<TextAsset>();
        asset->SetName(name);
        asset->SetScript(text, true);
        AssetInfo info;
        info.asset = PPtr<Object>(asset);
        bundle.AddContainerEntry(key, info);
    }
    // A negative which leaves the integer out, so the same helper serves managed methods with one
    // parameter and with two. A null bundle is passed on as a null object.
    static std::string On(const char* method, AssetBundle* bundle, int which = -1)
    {
        ScriptingArguments arguments;
        arguments.AddObject(bundle ? Scripting::ScriptingWrapperFor(bundle) : nullptr);
        if (which >= 0)
            arguments.AddInt(which);
        return Call(method, arguments);
    }
};
} // namespace

TEST_F(AssetBundleAsyncLoadTest, RequestsGiveTheAssetsOfTheNameAndTypeOnceDone)
{
    AssetBundle& bundle = MakeBundle();
    // The "2" and "3" lists follow from MakeBundle: two names under "notes/greeting", then these
    // two and "Other" for the whole bundle. "hello" is the text of the first asset, which shows
    // that a single load takes the first of two entries with one key.
    EXPECT_EQ(On("AsyncLoads", &bundle),
              "hello|True|True|True|2,Greeting,Greeting Note|3,Greeting,Greeting Note,Other|Greeting|True");
}

TEST_F(AssetBundleAsyncLoadTest, BadNamesTypesAndDestroyedBundlesRaise)
{
    AssetBundle& bundle = MakeBundle();
    // The position in this list is the number handed to the managed method, so the order must
    // match its cases 0 to 4.
    const char* expected[] = {
        "System.NullReferenceException:The input asset name cannot be null.",
        "System.ArgumentException:The input asset name cannot be empty.",
        "System.NullReferenceException:The input type cannot be null.",
        "System.NullReferenceException:The input asset name cannot be null.",
        "System.NullReferenceException:The input type cannot be null.",
    };
    for (int which = 0; which < int(std::size(expected)); ++which)
        EXPECT_EQ(On("AsyncBadArguments", &bundle, which), expected[which]) << which;

    // Case 5 succeeds on a live bundle, which proves that the exception expected from it below
    // comes from the destroyed bundle and not from its arguments.
    EXPECT_EQ(On("AsyncBadArguments", &bundle, 5), "no exception");
    // Fetched while the native bundle still lives; the managed wrapper outlasts it and is what a
    // script would still hold.
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(&bundle);
    // Taken out of the fixture's list before the destroy, so that the list does not keep a pointer
    // to a dead object.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &bundle));
    DestroySingleObject(&bundle);
    for (int which : {5, 6})
    {
        ScriptingArguments arguments;
        arguments.AddObject(wrapper);
        arguments.AddInt(which);
        EXPECT_EQ(Call("AsyncBadArguments", arguments), "System.NullReferenceException:") << which;
    }
}
