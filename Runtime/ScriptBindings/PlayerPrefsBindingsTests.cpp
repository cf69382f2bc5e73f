/*
 * Checks the preference bindings from script down to the registry: the script class
 * PreferenceCalls writes and reads, and StoredType looks at the stored value directly. Each test
 * gets a registry folder of its own with the store installed on top, so no values carry over.
 */
#include "Runtime/ScriptBindings/PlayerPrefsBindings.h"

#include "Compat/Win32/RegistryForTests.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Platform/Windows/PlayerPrefs/RegistryPlayerPrefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// These two names make up the key path that StoredType opens, so the two must change together.
bool TestNames(QueltStr& company, QueltStr& product)
{
    company = "Acme";
    product = "Bindings";
    return true;
}

// The registry-backed store, as the player installs it, in a registry
// folder of the test's own.
class PlayerPrefsBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        // The folder comes first, so that the store is installed with the test's registry already
        // in place.
        m_Registry = std::make_unique<TestRegistryFolder>();
        InstallRegistryPlayerPrefs(&TestNames);
    }
    void TearDown() override
    {
        // The folder exists only if SetUp got past the skip. The store is uninstalled before the
        // folder under it goes.
        if (m_Registry)
            UninstallRegistryPlayerPrefs();
        m_Registry.reset();
    }
    static std::string Call(const char* method, ScriptingArguments arguments = {})
    {
        return TestString(CallTestMethod("PreferenceCalls", method, arguments));
    }
    static std::string SetInt(const char* key, int value)
    {
        ScriptingArguments arguments;
        arguments.AddString(key);
        arguments.AddInt(value);
        return Call("SetInt", arguments);
    }
    // Reads the key as int, float and string and asks whether it exists, joined by bars. The
    // defaults are -7, -7.5 and "none", so an unwritten key gives "-7|-7.5|none|missing".
    static std::string Read(const char* key)
    {
        ScriptingArguments arguments;
        arguments.AddString(key);
        return Call("Read", arguments);
    }
    // Whether the store key holds a value under that (UTF-8) name, and its
    // registry type.
    static DWORD StoredType(const std::string& name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Bindings", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return REG_NONE;
        DWORD type = REG_NONE;
        // A value above 64 bytes would fail the query and count as REG_NONE; the DWORD values
        // checked here need 4.
        BYTE buffer[64];
        DWORD size = sizeof(buffer);
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer, &size) != ERROR_SUCCESS)
            type = REG_NONE;
        RegCloseKey(key);
        return type;
    }
    std::unique_ptr<TestRegistryFolder> m_Registry;
};
} // namespace

TEST_F(PlayerPrefsBindingsTest, ScriptKeysAreStoredUnderTheirHashedValueNames)
{
    // The number starts at 5381; for each byte, taken as signed, it is multiplied by 33 and xored
    // with the byte. "abc" goes 177604, 5860902, 193409669. The two bytes of the last key count as
    // -61 and -87, giving -177562 and then 5859471; unsigned bytes would give another name.
    const struct
    {
        const char* key;
        const char* valueName;
    } cases[] = {
        {"abc", "abc_h193409669"},
        {"", "_h5381"},
        {"\xC3\xA9", "\xC3\xA9_h5859471"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.valueName);
        EXPECT_EQ(SetInt(c.key, 12), "ok");
        EXPECT_EQ(StoredType(c.valueName), DWORD(REG_DWORD));
        EXPECT_EQ(Read(c.key), "12|-7.5|none|has");
    }
}

TEST_F(PlayerPrefsBindingsTest, AFloatIsNotReadAsAnIntNorAnIntAsAFloat)
{
    ScriptingArguments arguments;
    arguments.AddString("speed");
    arguments.AddFloat(2.25f);
    EXPECT_EQ(Call("SetFloat", arguments), "ok");
    // The key exists, yet a read as another type gets that type's default and no conversion.
    EXPECT_EQ(Read("speed"), "-7|2.25|none|has");
    EXPECT_EQ(SetInt("count", 3), "ok");
    EXPECT_EQ(Read("count"), "3|-7.5|none|has");
}

TEST_F(PlayerPrefsBindingsTest, TextsRoundTripAndMissingKeysGiveTheDefaults)
{
    ScriptingArguments arguments;
    arguments.AddString("name");
    arguments.AddString("Zo\xC3\xAB \xE2\x82\xAC");
    EXPECT_EQ(Call("SetString", arguments), "ok");
    EXPECT_EQ(Read("name"), "-7|-7.5|Zo\xC3\xAB \xE2\x82\xAC|has");
    EXPECT_EQ(Read("absent"), "-7|-7.5|none|missing");

    ScriptingArguments key;
    key.AddString("name");
    Call("DeleteKey", key);
    EXPECT_EQ(Read("name"), "-7|-7.5|none|missing");
    EXPECT_EQ(SetInt("a", 1), "ok");
    Call("DeleteAll");
    EXPECT_EQ(Read("a"), "-7|-7.5|none|missing");
}

TEST_F(PlayerPrefsBindingsTest, AKeyWithAnUnpairedSurrogateStillStoresAndReads)
{
    // The script builds this key itself, because valid UTF-8 passed from here cannot hold half of
    // a surrogate pair.
    EXPECT_EQ(Call("UnpairedSurrogateKey"), "ok|41|has");
}
