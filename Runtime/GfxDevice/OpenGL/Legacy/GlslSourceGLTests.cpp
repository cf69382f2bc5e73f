#include "Runtime/GfxDevice/OpenGL/Legacy/GlslSourceGL.h"

#include <gtest/gtest.h>

namespace glsl_source_gl_tests
{
TEST(GlslSourceGL, DefinesGoRightAfterTheVersionLine)
{
    const char* kPrecision = "#define highp\n#define mediump\n#define lowp\n";
    const struct
    {
        const char* source;
        int stage;
        std::string expected;
    } cases[] = {
        {"void main(){}\n", 1, std::string(kPrecision) + "#define VERTEX\nvoid main(){}\n"},
        {"void main(){}\n", 2, std::string(kPrecision) + "#define FRAGMENT\nvoid main(){}\n"},
        {"#version 120\nvoid main(){}\n", 1,
         "#version 120\n" + std::string(kPrecision) + "#define VERTEX\nvoid main(){}\n"},
        // Comments before the version line stay before it.
        {"// x\n#version 110\nv\n", 2, "// x\n#version 110\n" + std::string(kPrecision) + "#define FRAGMENT\nv\n"},
        // Only the first version line counts.
        {"#version 120\n#version 130\n", 1,
         "#version 120\n" + std::string(kPrecision) + "#define VERTEX\n#version 130\n"},
        // A version line that ends the text gets its line end.
        {"#version 120", 1, "#version 120\n" + std::string(kPrecision) + "#define VERTEX\n"},
        {"", 2, std::string(kPrecision) + "#define FRAGMENT\n"},
        // "#versionX" is not a version line.
        {"#versionX\n", 1, std::string(kPrecision) + "#define VERTEX\n#versionX\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeGlslStageSource(c.source, c.stage), c.expected) << c.source;
}

TEST(GlslSourceGL, InsertionPoint)
{
    EXPECT_EQ(FindGlslDefineInsertionPoint(""), 0u);
    EXPECT_EQ(FindGlslDefineInsertionPoint("abc"), 0u);
    EXPECT_EQ(FindGlslDefineInsertionPoint("#version 120\r\nx"), 14u);
    EXPECT_EQ(FindGlslDefineInsertionPoint("#version 120"), 12u);
}
} // namespace glsl_source_gl_tests
