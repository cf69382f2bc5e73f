#pragma once
// For the tests of the mesh, renderer and mesh filter script calls: the
// scripting fixture with the renderer classes' handlers installed, meshes
// and game objects destroyed after each test, the log captured, and the
// MeshScripts test class a call away. Main thread.

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Rendering/Renderer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class MeshScriptingTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (!m_Ready)
            return;
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        Quelt::InitializeMessageHandlers();
        m_Log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        m_Log.reset();
        for (int id : m_Kept)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        ScriptBehaviourTest::TearDown();
        GetRendererUpdateList().clear();
        GetRendererDeferredUpdateList().clear();
        Quelt::CleanupMessageHandlers();
    }

    template <class T> T* Keep(T* object)
    {
        if (object != nullptr)
            m_Kept.push_back(object->GetInstanceID());
        return object;
    }
    Mesh* Quad(const char* name = "Quad")
    {
        Mesh* mesh = Keep(MakeQuadMesh());
        mesh->SetName(name);
        return mesh;
    }
    // A game object with a filter and a mesh renderer.
    Quelt::GameObject& MeshObject(const char* name = "Thing")
    {
        Quelt::GameObject& go =
            CreateGameObjectWithComponents(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Roots.push_back(go.GetInstanceID());
        return go;
    }
    static ScriptingObjectPtr Wrapper(Object* object)
    {
        return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
    }

    // A MeshScripts method's text result.
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                            const char* text = nullptr)
    {
        ScriptingArguments arguments;
        for (ScriptingObjectPtr object : objects)
            arguments.AddObject(object);
        if (text)
            arguments.AddString(text);
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("MeshScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    static std::string OnMesh(Mesh& mesh, const char* what) { return Call("OnMesh", {Wrapper(&mesh)}, what); }
    static MonoObject* Object_(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {})
    {
        ScriptingArguments arguments;
        for (ScriptingObjectPtr object : objects)
            arguments.AddObject(object);
        return CallTestMethod("MeshScripts", method, arguments);
    }
    template <class T> static T* NativeOf(ScriptingObjectPtr wrapper)
    {
        return wrapper ? dynamic_cast<T*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)))
                       : nullptr;
    }
    bool Logged(const std::string& text) const { return m_Log->Contains(text); }

    std::unique_ptr<LogCapture> m_Log;
    std::vector<int> m_Kept;
};
