#include "Runtime/Shaders/Shader.h"

#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ShaderTest : public ShaderAssetTest
{
};

std::string SimpleShader(const char* name, const char* extra = "")
{
    return std::string("Shader \"") + name + "\" { SubShader { " + extra + " Pass { " + ShaderProgramsForTests() +
           " } } }";
}
} // namespace

TEST_F(ShaderTest, ATextThatParsesHasItsOwnRuntimeFormAndItsDeclaredName)
{
    Shader* shader = MakeShader(SimpleShader("Test/Plain"));
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_NE(shader->GetRuntimeShader(), nullptr);
    EXPECT_NE(shader->GetRuntimeShader(), Shader::GetDefaultRuntimeShader());
    EXPECT_STREQ(shader->GetName(), "Test/Plain");
    EXPECT_EQ(shader->GetDefinedName(), "Test/Plain");
}

TEST_F(ShaderTest, AFailingTextSharesTheErrorShadersFormAndSaysSo)
{
    testing::internal::CaptureStdout();
    Shader* shader = MakeShader("Shader \"Test/Broken\" { SubShader { Pass { ");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetRuntimeShader(), Shader::GetDefaultRuntimeShader());
    EXPECT_NE(console.find("WARNING: Shader Unsupported: 'Test/Broken' - Setting to default shader.\n"),
              std::string::npos)
        << console;
}
