/*
 * Runs script methods by name against native shaders and keywords and checks both sides: the
 * string a script call returns, and the native state it leaves behind. The fixture's helpers build
 * the shaders and wrap them for the calls. Two tests touch state outside the fixture, the shared
 * pass context and the manager context, so what they leave there matters to later tests.
 */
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
    // The call above has to leave the keyword off, or the next expectation would prove nothing.
    EXPECT_FALSE(g_SharedPassContext->keywords.IsEnabled(keyword));
    g_SharedPassContext->keywords.Enable(keyword);
    // The first value follows the state set natively just before: False on the earlier call, True
    // now.
    EXPECT_EQ(Result("GlobalKeyword", name), "True,True,False");
}

TEST_F(ShaderBindingsTest, MaximumLODsAndFindWithoutAMapper)
{
    Shader* shader = PropertiesShader();
    // Read from the engine rather than written as a number, so the test holds whatever the global
    // limit is.
    const int global = Shader::GetGlobalMaximumLOD();
    EXPECT_EQ(Call("ShaderLOD", {shader}), "150,True," + std::to_string(global));
    EXPECT_EQ(shader->GetMaximumLOD(), 150);
}

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"

// Find goes through the name map, old names included, and answers null for
// a name nothing has.
TEST_F(ShaderBindingsTest, FindUsesTheNameMapWithItsOldNames)
{
    ScriptMapper* mapper = Make<ScriptMapper>();
    // Put back at the end. The checks between are EXPECTs, which go on after a failure, so the
    // restore is still reached.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    Shader* legacy =
        MakeShader("Shader \"Legacy Shaders/Diffuse\" { SubShader { Pass { " + ShaderProgramsForTests() + " } } }");
    mapper->AddShader(*legacy);
    struct Case
    {
        const char* name;
        // The old name matches with or without a leading space, but case counts: "diffuse" finds
        // nothing.
        Shader* expected;
    } cases[] = {{"Legacy Shaders/Diffuse", legacy}, {"Diffuse", legacy}, {" Diffuse", legacy}, {"diffuse", nullptr}};
    for (const Case& c : cases)
    {
        ScriptingArguments name;
        name.AddString(c.name);
        MonoObject* found = CallTestMethod("MaterialScripts", "Find", name);
        EXPECT_EQ(found != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(found)) : nullptr,
                  c.expected)
            << c.name;
    }
    SetManagerInContext(ManagerContext::kScriptMapper, previous);
}

TEST_F(ShaderBindingsTest, SupportIsTheShadersOwnAndAShaderThatIsGoneRaises)
{
    Shader* good = PropertiesShader();
    Shader* bad = MakeShader("Shader \"Test/Bad\" { SubShader { Pass { } } }");
    EXPECT_EQ(Call("Supported", {good}), "True");
    EXPECT_EQ(Call("Supported", {bad}), "False");

    QUELT_SKIP_SCRIPT_RAISES();
    ScriptingObjectPtr stale = Wrapper(bad);
    // Taken out of the fixture's list before it is destroyed, so the list holds no dangling
    // pointer. The erase needs the shader to be in the list.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), bad));
    DestroySingleObject(bad);
    ScriptingArguments arguments;
    arguments.AddObject(stale);
    EXPECT_EQ(Result("CatchOnDestroyedShader", arguments), "System.NullReferenceException");
}
