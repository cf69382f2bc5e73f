#include "Runtime/ScriptBindings/AssetBundleBindings.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class AssetBundleBindingsTest : public ScriptBehaviourTest
{
protected:
    static std::string Call(const char* method, ScriptingArguments arguments = {})
    {
        return TestString(CallTestMethod("BundleCalls", method, arguments));
    }
    static std::string FromBytes(const std::string& bytes)
    {
        ScriptingArrayPtr array =
            Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().byteClass, 1, bytes.size());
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
        LogCapture log;
        EXPECT_EQ(FromBytes(std::string(bytes, std::strlen(bytes) ? std::strlen(bytes) : 0)), "null") << bytes;
        EXPECT_GE(log.Count(), 1u) << "the load says why: " << bytes;
    }
}

TEST_F(AssetBundleBindingsTest, ContainsIgnoresAsciiCaseAndTheOldCallsGiveNull)
{
    AssetBundle* bundle = Make<AssetBundle>();
    ASSERT_NE(bundle, nullptr);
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
    EXPECT_EQ(Call("Hash", arguments), "zero|0");
    EXPECT_TRUE(log.Contains("AssetBundle with name \"absent\" doesn't exist in the AssetBundleManifest."));
}
