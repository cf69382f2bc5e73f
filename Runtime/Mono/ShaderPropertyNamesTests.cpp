#include "Runtime/Mono/ShaderPropertyNames.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// A name table that interns in order and records what it was asked.
std::map<std::string, int> gNames;
std::vector<std::string> gAsked;
int FakeNameTable(const char* name)
{
    gAsked.push_back(name);
    const auto it = gNames.find(name);
    if (it != gNames.end())
        return it->second;
    const int id = int(gNames.size()) + 100;
    gNames[name] = id;
    return id;
}

int gConversions = 0;
int gFrees = 0;
decltype(gMono.mono_string_to_utf8) gRealToUTF8 = nullptr;
decltype(gMono.g_free) gRealFree = nullptr;
char* CountingToUTF8(MonoString* string)
{
    ++gConversions;
    return gRealToUTF8(string);
}
void CountingFree(void* p)
{
    ++gFrees;
    gRealFree(p);
}

MonoString* PropertyNameManagedString(const std::u16string& units)
{
    static const auto newUTF16 = TestRuntimeFunction<decltype(&mono_string_new_utf16)>("mono_string_new_utf16");
    return newUTF16(gMono.mono_domain_get(), reinterpret_cast<const mono_unichar2*>(units.data()),
                    int32_t(units.size()));
}

class PropertyNameFromScriptStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gNames.clear();
        gAsked.clear();
        gConversions = gFrees = 0;
        m_Previous = ShaderLang::SetPropertyNameTable(&FakeNameTable);
    }
    void TearDown() override
    {
        ShaderLang::SetPropertyNameTable(m_Previous);
        if (gRealToUTF8)
        {
            gMono.mono_string_to_utf8 = gRealToUTF8;
            gMono.g_free = gRealFree;
            gRealToUTF8 = nullptr;
            gRealFree = nullptr;
        }
    }
    static void CountRuntimeConversions()
    {
        gRealToUTF8 = gMono.mono_string_to_utf8;
        gRealFree = gMono.g_free;
        gMono.mono_string_to_utf8 = &CountingToUTF8;
        gMono.g_free = &CountingFree;
    }
    ShaderLang::PropertyNameTableFunction m_Previous = nullptr;
};
} // namespace

TEST_F(PropertyNameFromScriptStringTest, NullStringIsTheInvalidNameWithoutAskingTheTable)
{
    const ShaderLang::FastPropertyName name = PropertyNameFromScriptString(ICallString());
    EXPECT_EQ(name.index, -1);
    EXPECT_FALSE(name.IsValid());
    EXPECT_TRUE(gAsked.empty());
}

TEST_F(PropertyNameFromScriptStringTest, BothPathsGiveTheIdOfTheUTF8Text)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CountRuntimeConversions();
    const std::u16string ascii255(255, u'a');
    const std::u16string ascii256(256, u'b');
    struct Case
    {
        const char* label;
        std::u16string units;
        std::string utf8;
        bool converted;
    } cases[] = {
        {"empty", u"", "", false},
        {"_MainTex", u"_MainTex", "_MainTex", false},
        {"255 ASCII", ascii255, std::string(255, 'a'), false},
        {"256 ASCII", ascii256, std::string(256, 'b'), true},
        {"accented", u"_Caf\u00e9", "_Caf\xc3\xa9", true},
        {"DEL is ASCII", u"x\u007f", "x\x7f", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        gAsked.clear();
        gConversions = gFrees = 0;
        ShaderLang::FastPropertyName native;
        native.Init(c.utf8.c_str());
        const ShaderLang::FastPropertyName name = PropertyNameFromScriptString(ICallString(PropertyNameManagedString(c.units)));
        EXPECT_EQ(name.index, native.index);
        EXPECT_NE(name.index, -1);
        ASSERT_EQ(gAsked.size(), 2u);
        EXPECT_EQ(gAsked[1], c.utf8);
        EXPECT_EQ(gConversions, c.converted ? 1 : 0);
        EXPECT_EQ(gFrees, c.converted ? 1 : 0);
    }
}

TEST(ShaderPropertyNameTable, WithoutATableEveryNameIsInvalid)
{
    const ShaderLang::PropertyNameTableFunction previous = ShaderLang::SetPropertyNameTable(nullptr);
    ShaderLang::FastPropertyName name;
    name.Init("_Color");
    EXPECT_EQ(name.index, -1);
    ShaderLang::SetPropertyNameTable(previous);
}
