#include "Runtime/Mono/ShaderBindings.h"

#include "Runtime/Mono/MaterialScriptingForTests.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

namespace
{
typedef MaterialScriptingTest ShaderBindingsTest;
} // namespace

// The three global keyword calls share the pass context's set.
TEST_F(ShaderBindingsTest, GlobalKeywordsTurnOnAndOffInTheSharedPassContext)
{
    ScriptingArguments name;
    name.AddString("QUELT_SCRIPTED_GLOBAL");
    EXPECT_EQ(Result("GlobalKeyword", name), "False,True,False");
    const int keyword = GetOrCreateShaderKeyword("QUELT_SCRIPTED_GLOBAL");
    EXPECT_FALSE(g_SharedPassContext->keywords.IsEnabled(keyword));
    g_SharedPassContext->keywords.Enable(keyword);
    EXPECT_EQ(Result("GlobalKeyword", name), "True,True,False");
}

TEST_F(ShaderBindingsTest, MaximumLODsAndFindWithoutAMapper)
{
    Shader* shader = PropertiesShader();
    const int global = Shader::GetGlobalMaximumLOD();
    EXPECT_EQ(Call("ShaderLOD", {shader}), "150,True," + std::to_string(global));
    EXPECT_EQ(shader->GetMaximumLOD(), 150);
}
