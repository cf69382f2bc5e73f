#pragma once
// For the tests of the material and shader script calls: the shader asset
// fixture with a scripting manager that has the engine and test assemblies
// loaded, so engine objects get managed wrappers and the calls are bound.

#include "Runtime/Mono/TestAssemblyFolderForTests.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Core/SanitizerBuild.h"

#include <filesystem>
#include <string>
#include <unistd.h>

class MaterialScriptingTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        m_Assemblies = std::make_unique<TestAssemblyFolder>("materialscripts");
        MonoManager* manager = Make<MonoManager>();
        ASSERT_TRUE(TestAssemblyFolder::Load(*manager));
    }
    void TearDown() override
    {
        ShaderAssetTest::TearDown();
        m_Assemblies.reset();
    }

    Shader* PropertiesShader()
    {
        return MakeShader("Shader \"Test/Scripted\" { Properties { _Color (\"C\", Color) = (1,1,1,1) "
                          "_Glossiness (\"G\", Float) = 0.5 _MainTex (\"T\", 2D) = \"white\" {} } "
                          "SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { " +
                          ShaderProgramsForTests() + " } } }");
    }
    static ScriptingObjectPtr Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }
    // A MaterialScripts method's text result.
    static std::string Call(const char* method, std::initializer_list<Object*> objects)
    {
        ScriptingArguments arguments;
        for (Object* object : objects)
            arguments.AddObject(Wrapper(object));
        return Result(method, arguments);
    }
    static std::string Result(const char* method, const ScriptingArguments& arguments)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("MaterialScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    // The engine object behind a returned wrapper.
    template <class T> static T* Native(const char* method, std::initializer_list<ScriptingObjectPtr> wrappers)
    {
        ScriptingArguments arguments;
        for (ScriptingObjectPtr wrapper : wrappers)
            arguments.AddObject(wrapper);
        MonoObject* result = CallTestMethod("MaterialScripts", method, arguments);
        return result != nullptr
                   ? dynamic_cast<T*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(result)))
                   : nullptr;
    }

    std::unique_ptr<TestAssemblyFolder> m_Assemblies;
};

// Mono unwinds a raise with its own context switch past the native frames,
// which AddressSanitizer's stack poisoning does not survive.
#if defined(QUELT_ADDRESS_SANITIZER)
#define QUELT_SKIP_SCRIPT_RAISES() GTEST_SKIP() << "Mono's unwinding past native frames confuses AddressSanitizer"
#else
#define QUELT_SKIP_SCRIPT_RAISES() (void)0
#endif
