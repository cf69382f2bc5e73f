/*
 * Checks block extraction and the array-name test on literal text. The extraction tests compare
 * the block and the rest together, so a character lost or copied twice shows up in one of them.
 */
#include "Runtime/GfxDevice/GpuProgramSourceUtilities.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ExtractPreprocessorBlock, NestedBlocksStayWholeAndTheRestKeepsTheOtherStages)
{
    const QueltStr text = "#version 150\n"
                          "#ifdef VERTEX\n"
                          "void main() {\n"
                          "#if HAS_FOG\n"
                          "fog();\n"
                          "#endif\n"
                          "}\n"
                          "#endif\n"
                          "#ifdef FRAGMENT\n"
                          "out vec4 c;\n"
                          "#endif\n";
    QueltStr rest;
    const QueltStr vertex = ExtractPreprocessorBlock(text, "VERTEX", &rest);
    // The block begins right after the symbol and so keeps that newline; the rest keeps the one
    // after the closing #endif, which leaves an empty line there. The inner #endif closes HAS_FOG,
    // not the block.
    EXPECT_EQ(vertex, "\nvoid main() {\n#if HAS_FOG\nfog();\n#endif\n}\n");
    EXPECT_EQ(rest, "#version 150\n\n#ifdef FRAGMENT\nout vec4 c;\n#endif\n");
    EXPECT_EQ(ExtractPreprocessorBlock(text, "FRAGMENT"), "\nout vec4 c;\n");
}

TEST(ExtractPreprocessorBlock, EveryBlockOfTheSymbolIsJoined)
{
    QueltStr rest;
    // A space or a tab may end the symbol, and it stays in the body: " x" and "\tz" join into the
    // result.
    const QueltStr text = "a#ifdef VERTEX x#endif b#ifdef VERTEXLIGHT y#endif c#ifdef VERTEX\tz#endif d";
    EXPECT_EQ(ExtractPreprocessorBlock(text, "VERTEX", &rest), " x\tz");
    // "#ifdef VERTEXLIGHT" is another symbol.
    EXPECT_EQ(rest, "a b#ifdef VERTEXLIGHT y#endif c d");
}

TEST(ExtractPreprocessorBlock, WithoutTheDirectiveOrItsEnd)
{
    QueltStr rest;
    EXPECT_EQ(ExtractPreprocessorBlock("plain text", "VERTEX", &rest), "");
    EXPECT_EQ(rest, "plain text");
    // The directive at the very end has no whitespace after it.
    EXPECT_EQ(ExtractPreprocessorBlock("x #ifdef VERTEX", "VERTEX", &rest), "");
    EXPECT_EQ(rest, "x #ifdef VERTEX");
    // An unterminated block runs to the end of the text.
    EXPECT_EQ(ExtractPreprocessorBlock("x #ifdef VERTEX body #if 1", "VERTEX", &rest), " body #if 1");
    EXPECT_EQ(rest, "x ");
}

TEST(IsArrayElementZeroName, NamesAndSizes)
{
    struct Case
    {
        const char* name;
        int arraySize;
        bool flag;
        bool result;
    };
    // "[0]" has 3 characters, one too few; "_Colors" succeeds through its size of 4 alone, with
    // the flag false.
    const Case cases[] = {
        {"_Colors[0]", 1, true, true}, {"a[0]", 1, true, true},     {"[0]", 1, false, false},
        {"a[0", 1, false, false},      {"_Colors", 4, false, true}, {"_Colors[1]", 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starting from the opposite value makes a call that leaves the flag unwritten fail.
        bool flag = !c.flag;
        EXPECT_EQ(IsArrayElementZeroName(c.name, std::strlen(c.name), c.arraySize, flag), c.result);
        EXPECT_EQ(flag, c.flag);
    }
}
