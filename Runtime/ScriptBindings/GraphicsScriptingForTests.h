/*
 * Gives tests of graphics script calls one fixture in which managed methods draw through a
 * recording device. ScriptDrawingDevice announces the capabilities and hands out the programs that
 * materials and render textures need, and GraphicsBindingsTest stacks it under the shader asset
 * and camera fixtures. A test makes its objects with the Make helpers, passes them to a script
 * method through Call, CallWith or Result, and compares the string that comes back. Matrix stacks,
 * the recorded set-pass state and the active render texture outlive a single test, so they are
 * reset around the base fixture in a fixed order.
 */
#pragma once
// For the tests of the Graphics and GL script calls: scripts with the engine
// and test assemblies loaded, shaders and materials, cameras on game
// objects, meshes that upload to a recording device that makes programs and
// renders into textures. Main thread.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/Mono/TestAssemblyFolderForTests.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Shaders/ScriptingSetPassState.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

// A recording device that makes programs (so shader passes set up) and
// renders into textures.
class ScriptDrawingDevice : public RecordingGfxDevice
{
public:
    // Every render texture format counts as supported, and the size limit of 256 leaves ample room
    // for the 16 x 16 texture of MakeRenderTexture.
    ScriptDrawingDevice()
        : RecordingGfxDevice(kGfxRendererNull,
                             [](GraphicsCaps& caps)
                             {
                                 caps.hasRenderToTexture = true;
                                 caps.maxRenderTextureSize = 256;
                                 caps.npotRenderTextures = 1;
                                 for (bool& f : caps.supportsRenderTextureFormat)
                                     f = true;
                                 caps.hasNativeDepthTexture = true;
                                 caps.hasClearLimitedToViewport = false;
                             })
    {
    }
    // The base still runs with the caller's output, but its return value is dropped in favour of a
    // new program that carries the requested type.
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override
    {
        RecordingGfxDevice::CreateGpuProgram(programType, source, output);
        GpuProgram* program = QUELT_NEW(GpuProgram, kMemGfxDevice)();
        program->SetProgramType(programType);
        return program;
    }
    // The device starts as kGfxRendererNull. Changing the renderer afterwards leaves the
    // capabilities set in the constructor as they were.
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

class GraphicsBindingsTest : public CameraTestBaseOver<ShaderAssetTestOn<ScriptDrawingDevice>>
{
protected:
    void SetUp() override
    {
        // The base is set up before the skip check because TearDown also runs after a skip and
        // calls the base TearDown without a condition.
        CameraTestBaseOver<ShaderAssetTestOn<ScriptDrawingDevice>>::SetUp();
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        m_Assemblies = std::make_unique<TestAssemblyFolder>("graphicsscripts");
        MonoManager* manager = Make<MonoManager>();
        ASSERT_TRUE(TestAssemblyFolder::Load(*manager));
        m_Meshes = std::make_unique<ScopedMeshDrawingDevice>(m_Device);
        RenderTexture::CreateSurfaceMap();
        ResetMatrixStacks();
        RecordScriptingSetPass(nullptr, nullptr);
    }
    void TearDown() override
    {
        GetGlobalIntermediateRenderers().Clear();
        RecordScriptingSetPass(nullptr, nullptr);
        ResetMatrixStacks();
        // A skip or a failed load leaves m_Meshes null, and then no surface map was made either,
        // so both render texture steps are passed over. Otherwise the active texture is released
        // before the base tears down, and the map is destroyed only after it.
        if (m_Meshes)
            RenderTexture::SetActive(nullptr);
        CameraTestBaseOver<ShaderAssetTestOn<ScriptDrawingDevice>>::TearDown();
        if (m_Meshes)
            RenderTexture::DestroySurfaceMap();
        m_Meshes.reset();
        m_Assemblies.reset();
    }

    static ScriptingObjectPtr Wrapper(Object* object)
    {
        return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
    }
    // An exception fails the test under the method's name but does not stop it; a null result
    // becomes "<null>", so the caller can compare text in every case.
    static std::string Result(const char* method, const ScriptingArguments& arguments)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("GraphicsScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    // The objects become the script method's arguments in list order, and a null entry arrives as
    // a null reference.
    static std::string Call(const char* method, std::initializer_list<Object*> objects)
    {
        ScriptingArguments arguments;
        for (Object* object : objects)
            arguments.AddObject(Wrapper(object));
        return Result(method, arguments);
    }
    static std::string CallWith(const char* method, const char* what)
    {
        ScriptingArguments arguments;
        arguments.AddString(what);
        return Result(method, arguments);
    }

    Mesh* MakeMesh() { return Keep(MakeCubeMesh()); }
    // Destroyed by the test itself.
    void Forget(Object* object) { m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object)); }
    Quelt::Material* TwoPassMaterial(const char* name)
    {
        // The same pass text goes in twice, so the two passes differ only by their index.
        const std::string pass = "Pass { " + ShaderProgramsForTests() + " } ";
        Quelt::Material* material =
            MakeMaterial(MakeShader("Shader \"Test/TwoPasses\" { SubShader { " + pass + pass + "} }"));
        material->SetName(name);
        return material;
    }
    RenderTexture* MakeRenderTexture()
    {
        RenderTexture* texture = Make<RenderTexture>();
        texture->SetWidth(16);
        texture->SetHeight(16);
        texture->SetDepthFormat(1);
        texture->AwakeFromLoad(kAwakeCreatedFromCode);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    static int64_t Address(RenderSurfaceHandle handle) { return int64_t(reinterpret_cast<intptr_t>(handle.object)); }

    // Also tells TearDown whether SetUp got past the skip and the assembly load.
    std::unique_ptr<ScopedMeshDrawingDevice> m_Meshes;
    std::unique_ptr<TestAssemblyFolder> m_Assemblies;
};
