/*
 * Runs short shader texts through the scanner and compares the whole token stream with one
 * expected string. Scan drives a complete session: begin, a loop over the next token, end, and
 * then a check that the string allocator is empty again. Describe turns each token into words and
 * gives its text copy back. The two report callbacks append to g_Reports, which Scan clears at its
 * start, so a test has to read the reports before it scans the next text.
 */
#include "Runtime/Shaders/ShaderLang/ShaderScanner.h"

#include "Runtime/Core/Allocator/TempBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ShaderLang;

namespace
{
std::vector<std::string> g_Reports;

void ParseErrorReport(const char* message)
{
    // This callback is given no line, so the "@" part is the scanner's own line at the moment of
    // the report. The directive callback below prints the line it is handed instead.
    g_Reports.push_back("Parse error: " + std::string(message) + " @" + std::to_string(GetShaderScanLine()));
}

void DirectiveReport(const char* message, int line, bool warning)
{
    g_Reports.push_back(std::string(warning ? "warning: " : "error: ") + message + " @" + std::to_string(line));
}

// Call it once per token: for the text tokens it frees the copy, and the value's pointer must not
// be used afterwards.
std::string Describe(int token, const ShaderTokenValue& value)
{
    const char* name = GetShaderTokenName(token);
    // A null name marks a single character, whose token code is the character itself. 0 has a name
    // and so does not come this way.
    if (name == nullptr)
        return std::string("'") + char(token) + "'";
    std::string text = name;
    switch (token)
    {
    case kTokIdentifier:
    case kTokString:
    case kTokBracketName:
        // The text is copied into the result before the next line gives the original back.
        text += ":" + std::string(value.text);
        FreeShaderTokenText(value.text);
        break;
    case kTokNumber:
    {
        char number[32];
        // The %g form drops needless zeros, so "5." prints as "number=5" and "-.5" as
        // "number=-0.5".
        std::snprintf(number, sizeof(number), "=%g", value.number);
        text += number;
        break;
    }
    // For these classes the token alone does not tell which word matched; the integer does. Named
    // tokens that are not listed, kTokTexGenMode among them, print their name only.
    case kTokCullMode:
    case kTokBlendFactor:
    case kTokBlendOperation:
    case kTokTextureDimension:
    case kTokCombinerSource:
    case kTokFogMode:
    case kTokComparison:
    case kTokStencilOperation:
    case kTokColorMaterialMode:
    case kTokVertexInput:
    case kTokColorMaskWord:
        text += "=" + std::to_string(value.integer);
        break;
    default:
        break;
    }
    return text;
}

// The tokens of a text, each with "@line" when the line is not 1, joined by
// blanks.
std::string Scan(const std::string& text)
{
    g_Reports.clear();
    TempBlockAllocator strings("ALLOC_TEMP_STRINGS", 32 * 1024);
    ShaderScanBegin(text.data(), text.size(), &strings, ShaderScanReports{ParseErrorReport, DirectiveReport});
    std::string result;
    // The bound turns a scanner that never reaches the end into a failed comparison instead of a
    // test that hangs.
    for (int guard = 0; guard < 1000; ++guard)
    {
        // Cleared for each token, because single characters leave the cell untouched.
        ShaderTokenValue value = {};
        int token = ShaderScanNextToken(value);
        if (token == kTokEnd)
            break;
        if (!result.empty())
            result += " ";
        result += Describe(token, value);
        // The line is read after the token has been scanned, so a string over two lines carries
        // the line it ends on: "a\nb" in quotes prints with @2.
        if (GetShaderScanLine() != 1)
            result += "@" + std::to_string(GetShaderScanLine());
    }
    ShaderScanEnd();
    // Holds only when every text copy the scanner made was given back. The check does not stop the
    // test, so the token comparison still runs.
    EXPECT_TRUE(strings.IsEmpty());
    return result;
}

struct ScanCase
{
    const char* what;
    // A std::string and not a pointer, so that a case can hold a NUL inside its text; Scan passes
    // on the full size.
    std::string text;
    const char* tokens;
};

TEST(ShaderScanner, TokensFollowTheModes)
{
    // Many cases scan one word in several modes: "Color" is a keyword in the main mode, vertex
    // input 1 after Bind and an identifier in a texture block. Others pin how long a mode lasts:
    // "ZTest LEqual Less" takes one comparison and leaves Less an identifier, while a stencil
    // block goes on reading them.
    const ScanCase cases[] = {
        {"keywords in any case", "SubShader SUBSHADER subshader subshaderX",
         "subshader subshader subshader identifier:subshaderX"},
        {"color in main mode", "Color (1,0,0,1)", "color '(' number=1 ',' number=0 ',' number=0 ',' number=1 ')'"},
        {"color in fog mode", "Fog { Color (1,1,1) Mode Off }",
         "fog '{' color '(' number=1 ',' number=1 ',' number=1 ')' mode fog mode=0 '}'"},
        {"color in bind mode", "Bind \"Color\", color", "bind string:Color ',' vertex input=1"},
        {"one in texture mode", "SetTexture [_T] { combine one - texture } One",
         "settexture bracketed name:_T '{' combine one '-' combiner source=1 '}' blend factor=1"},
        {"constantcolor in and out of texture mode", "ConstantColor SetTexture [_T] { ConstantColor",
         "blend factor=1 settexture bracketed name:_T '{' constantcolor"},
        {"colormask 0", "ColorMask 0", "colormask color mask=0"},
        {"colormask 0.5 is a number", "ColorMask 0.5", "colormask number=0.5"},
        {"colormask words", "ColorMask RGB ColorMask rgba ColorMask Red",
         "colormask color mask=14 colormask color mask=15 colormask identifier:Red"},
        {"a bracketed name keeps color-mask mode", "ColorMask [_M] Offset 0, 0",
         "colormask bracketed name:_M offset color mask=0 ',' number=0"},
        {"bracketed names with blanks", "[_My Prop (x), y.z] [ x] [5]",
         "bracketed name:_My Prop (x), y.z '[' identifier:x ']' '[' number=5 ']'"},
        {"numbers", "5. -.5 +5 1e5 007 -3",
         "number=5 number=-0.5 '+' number=5 number=1 identifier:e5 number=7 number=-3"},
        {"a string over lines", "\"a\nb\" x", "string:a\nb@2 identifier:x@2"},
        {"line breaks", "a\r\nb\n\rc\rd\n", "identifier:a identifier:b@2 identifier:c@3 identifier:d@4"},
        {"nested comments", "/* a /* b */ c */ pass // rest\nx", "pass identifier:x@2"},
        {"comment lines", "/* a\r\nb\n*/ x", "identifier:x@3"},
        {"#line", "#line 10\npass\nx", "pass@10 identifier:x@11"},
        {"#line at the int limit", "#line 99999999999\npass\n\"a\nb\"\nx",
         "pass@2147483647 string:a\nb@2147483647 identifier:x@2147483647"},
        {"#line with a letter after it", "#line5 #lines", "identifier:#line5 identifier:#lines"},
        {"ztest then a comparison", "ZTest LEqual Less", "ztest comparison=4 identifier:Less"},
        {"stencil comparisons stay", "Stencil { Comp Less Pass Replace }",
         "stencil '{' comp comparison=2 pass (stencil) stencil operation=2 '}'"},
        {"texture mode after a dimension", "2D Color }", "texture dimension=2 identifier:Color '}'"},
        {"texgen modes", "SetTexture [_T] { TexGen SphereMap Combine",
         "settexture bracketed name:_T '{' texgen texgen mode combine"},
        {"combiner sources with a blank", "SetTexture [_T] { previous alpha texture  alpha",
         "settexture bracketed name:_T '{' combiner source=4 combiner source=1 identifier:alpha"},
        {"color-material mode skips everything", "ColorMaterial x\ny AmbientAndDiffuse z",
         "colormaterial color material mode=2 identifier:z"},
        {"bind in a texture block keeps texture mode", "SetTexture 0 [_T] 2D Bind \"a\" vertex",
         "settexture number=0 bracketed name:_T texture dimension=2 bind string:a identifier:vertex"},
        {"blend returns to main", "ZTest Blend Less", "ztest blend identifier:Less"},
        {"a NUL ends the input", std::string("pass\0x", 6), "pass"},
    };
    for (const ScanCase& c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << c.what;
}

TEST(ShaderScanner, DirectivesAndTheirErrors)
{
    // Each text must cause exactly one report. The #warning case also pins the trimming: blanks
    // before the message are dropped and the two after it are kept.
    const struct
    {
        std::string text;
        const char* tokens;
        const char* report;
    } cases[] = {
        {"x\n#warning  careful  \ny", "identifier:x identifier:y@2", "warning: careful   @2"},
        {"#error bad\nx", "identifier:x", "error: bad @1"},
        {"#warning\nx", "", "Parse error: #warning not terminated @1"},
        {"#warning text", "", "Parse error: #warning not terminated @1"},
        {"#error", "", "Parse error: #error not terminated @1"},
        {"x /* open /* */", "identifier:x", "Parse error: Block comment not closed (EOF in comment) @1"},
        {"#line 12", "", "Parse error: EOF in #LINE directive @1"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
        // An ASSERT, since the next line indexes the first report and must not run on an empty
        // vector.
        ASSERT_EQ(g_Reports.size(), 1u) << c.text;
        EXPECT_EQ(g_Reports[0], c.report) << c.text;
    }
}

TEST(ShaderScanner, LongTextsOverflowTheStringBlock)
{
    // With its NUL the name needs 40001 bytes, more than the 32 * 1024 = 32768 of the block in
    // Scan, so the allocator has to serve it in another way and still count as empty once it is
    // freed.
    std::string name(40000, 'a');
    EXPECT_EQ(Scan("\"" + name + "\" x"), "string:" + name + " identifier:x");
}
} // namespace
