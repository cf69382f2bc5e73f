/*
 * Checks that a script string gets the same name index as the equal UTF-8 text given to Init,
 * whichever route the conversion takes. To tell the routes apart, the runtime's conversion and
 * free functions are swapped for counting ones that forward to the real ones. SetUp clears the
 * counts and TearDown puts the real functions back.
 */
#include "Runtime/Mono/ShaderPropertyNames.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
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

// The length is passed along, so the units need no terminator. The runtime function is looked up
// once, on the first call, which therefore needs a running runtime.
MonoString* PropertyNameManagedString(const std::u16string& units)
{
    static const auto newUTF16 = TestRuntimeFunction<decltype(&mono_string_new_utf16)>("mono_string_new_utf16");
    return newUTF16(gMono.mono_domain_get(), reinterpret_cast<const mono_unichar2*>(units.data()),
                    int32_t(units.size()));
}

class PropertyNameFromScriptStringTest : public ::testing::Test
{
protected:
    void SetUp() override { gConversions = gFrees = 0; }
    void TearDown() override
    {
        // A saved pointer also serves as the sign that the counting functions are installed; tests
        // that never install them leave gMono alone.
        if (gRealToUTF8)
        {
            gMono.mono_string_to_utf8 = gRealToUTF8;
            gMono.g_free = gRealFree;
            gRealToUTF8 = nullptr;
            gRealFree = nullptr;
        }
    }
    // Once per test at most: a second call would save the counting functions as the real ones, and
    // they would then call themselves without end.
    static void CountRuntimeConversions()
    {
        gRealToUTF8 = gMono.mono_string_to_utf8;
        gRealFree = gMono.g_free;
        gMono.mono_string_to_utf8 = &CountingToUTF8;
        gMono.g_free = &CountingFree;
    }
};
} // namespace

TEST_F(PropertyNameFromScriptStringTest, NullStringIsTheInvalidName)
{
    // Needs no runtime, since a null string returns before any runtime function is called.
    const ShaderLang::FastPropertyName name = PropertyNameFromScriptString(ICallString());
    EXPECT_EQ(name.index, -1);
    EXPECT_FALSE(name.IsValid());
}

TEST_F(PropertyNameFromScriptStringTest, BothPathsGiveTheIdOfTheUTF8Text)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    CountRuntimeConversions();
    // 255 and 256 sit on either side of the stack buffer's limit.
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
        gConversions = gFrees = 0;
        ShaderLang::FastPropertyName native;
        native.Init(c.utf8.c_str());
        const ShaderLang::FastPropertyName name =
            PropertyNameFromScriptString(ICallString(PropertyNameManagedString(c.units)));
        EXPECT_EQ(name.index, native.index);
        // The empty string has a valid name of its own, unlike the null string.
        EXPECT_NE(name.index, -1);
        EXPECT_EQ(std::string(name.GetName()), c.utf8);
        EXPECT_EQ(gConversions, c.converted ? 1 : 0);
        // A converted text is freed exactly once; a copied one frees nothing.
        EXPECT_EQ(gFrees, c.converted ? 1 : 0);
    }
}
