/*
 * Checks hash and colour parsing from the script side: each case calls a method of the managed
 * WWWCalls class, which returns its outcome as one string to compare. The fixture skips when there
 * is no scripting runtime and turns a missing result into a visible marker.
 */
#include "Runtime/ScriptBindings/ColorAndHashBindings.h"

#include "Runtime/Mono/ScriptingRuntimeForTests.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ColorAndHashBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override { QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME(); }
    static std::string Call(const char* method, const char* text)
    {
        ScriptingArguments arguments;
        arguments.AddString(text);
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("WWWCalls", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result ? TestString(result) : std::string("<null>");
    }
};
} // namespace

// Short forms double each digit, so "#1234" gives 0x11, 0x22, 0x33, 0x44, that is 17,34,51,68. A
// refused text still reports a colour, opaque white.
TEST_F(ColorAndHashBindingsTest, HtmlColourTextsAsScriptsParseThem)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"#fff", "true|255,255,255,255"},
        {"#fffff", "false|255,255,255,255"},
        {"RED", "true|255,0,0,255"},
        {"#gggggg", "false|255,255,255,255"},
        {"#11223344", "true|17,34,51,68"},
        {"navy", "true|0,0,128,255"},
        {"#336699", "true|51,102,153,255"},
        {"#1234", "true|17,34,51,68"},
        {"#1122334455", "false|255,255,255,255"},
        {"no such colour", "false|255,255,255,255"},
        {"", "false|255,255,255,255"},
        {nullptr, "false|255,255,255,255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("ParseColour", c.text), c.expected) << (c.text ? c.text : "null");
}

// Digits are read two at a time: "abc" yields the byte ab and drops the lone c, and text past 32
// digits is ignored.
TEST_F(ColorAndHashBindingsTest, HashTextsReadInPairsAndOtherCharactersCountAsZero)
{
    const std::string zero(32, '0');
    const struct
    {
        const char* text;
        std::string expected;
    } cases[] = {
        {"0g", zero},
        {"0f", "0f" + zero.substr(2)},
        {"abc", "ab" + zero.substr(2)},
        {"0123456789abcdefFEDCBA9876543210ffff", "0123456789abcdeffedcba9876543210"},
        {"", zero},
        {nullptr, zero},
        {"\xc3\xa9\xc3\xa9", zero},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("ParseHash", c.text), c.expected) << (c.text ? c.text : "null");
}

// Each word prints its lowest byte first, so 0x04030201 becomes 01020304 and 0x80 becomes
// 80000000.
TEST_F(ColorAndHashBindingsTest, HashWordsPrintInMemoryOrderAndParseBack)
{
    const struct
    {
        uint32_t words[4];
        const char* text;
    } cases[] = {
        {{0x04030201u, 0x08070605u, 0x0c0b0a09u, 0x100f0e0du}, "0102030405060708090a0b0c0d0e0f10"},
        {{0, 0, 0, 0}, "00000000000000000000000000000000"},
        {{0xffffffffu, 0, 0x80u, 0x7f000000u}, "ffffffff00000000800000000000007f"},
    };
    for (const auto& c : cases)
    {
        ScriptingArguments arguments;
        // The cast to a signed argument keeps the bits: 0xffffffff travels as -1.
        for (uint32_t w : c.words)
            arguments.AddInt(int32_t(w));
        MonoObject* result = CallTestMethod("WWWCalls", "HashRoundTrip", arguments);
        EXPECT_EQ(result ? TestString(result) : std::string(), std::string(c.text) + "|same");
    }
}
