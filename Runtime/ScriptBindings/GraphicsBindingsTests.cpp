#include "Runtime/ScriptBindings/GraphicsBindings.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IntermediateRenderer.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/ScriptingSetPassState.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using ShaderLang::FastPropertyName;

namespace
{
// A recording device that makes programs (so shader passes set up) and
// renders into textures.
class ScriptDrawingDevice : public RecordingGfxDevice
{
public:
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
                             })
    {
    }
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override
    {
        RecordingGfxDevice::CreateGpuProgram(programType, source, output);
        GpuProgram* program = QUELT_NEW(GpuProgram, kMemGfxDevice)();
        program->SetProgramType(programType);
        return program;
    }
};

// Scripts with the engine and test assemblies loaded, shaders and materials,
// meshes that upload to the recording device, render textures.
class GraphicsBindingsTest : public ShaderAssetTestOn<ScriptDrawingDevice>
{
protected:
    void SetUp() override
    {
        ShaderAssetTestOn<ScriptDrawingDevice>::SetUp();
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        namespace fs = std::filesystem;
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Folder = fs::temp_directory_path() / ("quelt-graphicsscripts-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Managed");
        m_Previous = GetFileSystem()->GetCurrentDirectory().c_str();
        GetFileSystem()->SetCurrentDirectory(m_Folder.string().c_str());
        for (const char* name : {"QueltEngine.dll", "ScriptingTests.dll"})
            fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / name, m_Folder / "Managed" / name,
                          fs::copy_options::overwrite_existing);
        MonoManager* manager = Make<MonoManager>();
        manager->SetAssemblyNames({"QueltEngine.dll", "", "ScriptingTests.dll"});
        ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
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
        ShaderAssetTestOn<ScriptDrawingDevice>::TearDown();
        if (m_Meshes)
        {
            RenderTexture::SetActive(nullptr);
            RenderTexture::DestroySurfaceMap();
        }
        m_Meshes.reset();
        if (!m_Folder.empty())
        {
            GetFileSystem()->SetCurrentDirectory(m_Previous.c_str());
            std::filesystem::remove_all(m_Folder);
        }
    }

    static ScriptingObjectPtr Wrapper(Object* object) { return object ? Scripting::ScriptingWrapperFor(object) : nullptr; }
    static std::string Result(const char* method, const ScriptingArguments& arguments)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("GraphicsScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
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

    std::unique_ptr<ScopedMeshDrawingDevice> m_Meshes;
    std::filesystem::path m_Folder;
    std::string m_Previous;
};

TEST_F(GraphicsBindingsTest, DrawMeshCopiesTheBlockAndMovesAnOutOfRangeLayerToZero)
{
    Mesh* mesh = MakeMesh();
    Quelt::Material* material = TwoPassMaterial("Queued");
    const FastPropertyName name("_Tint");
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(mesh));
    arguments.AddObject(Wrapper(material));
    arguments.AddInt(name.index);
    EXPECT_EQ(Result("DrawMeshWithBlock", arguments), "2") << "the block itself changed";

    IntermediateRenderers& queued = GetGlobalIntermediateRenderers();
    ASSERT_EQ(queued.GetRendererCount(), 2u) << "no camera: queued for every camera";
    const MeshIntermediateRenderer& first =
        *static_cast<const MeshIntermediateRenderer*>(queued.GetSceneNode(0).renderer);
    EXPECT_EQ(first.GetLayer(), 0) << "layer 40 renders on layer 0";
    EXPECT_EQ(first.GetSubMeshIndex(), 0) << "sub-mesh 7 of a one sub-mesh cube";
    EXPECT_EQ(first.GetMaterial(0).GetInstanceID(), material->GetInstanceID());
    const ShaderPropertySheet& copied = first.GetOwnProperties();
    const int offset = copied.FindPropertyOffset(name, kShaderPropFloat);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(copied.GetValueAt<float>(offset), 1.0f) << "the value at the time of DrawMesh";

    const MeshIntermediateRenderer& second =
        *static_cast<const MeshIntermediateRenderer*>(queued.GetSceneNode(1).renderer);
    EXPECT_EQ(second.GetLayer(), 3);
    EXPECT_LT(second.GetOwnProperties().FindPropertyOffset(name, kShaderPropFloat), 0) << "no block, no values";
}

TEST_F(GraphicsBindingsTest, DrawMeshNowNeedsASetPassFirst)
{
    Mesh* mesh = MakeMesh();
    Quelt::Material* material = TwoPassMaterial("Immediate");
    {
        LogCapture log;
        m_Device.ClearCalls();
        EXPECT_EQ(Call("DrawMeshNow", {mesh}), "ok");
        EXPECT_EQ(Call("DrawMeshNowMatrix", {mesh}), "ok");
        EXPECT_TRUE(log.Contains("DrawMesh requires material.SetPass before!"));
        EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 0);
    }
    ScriptingArguments pass;
    pass.AddObject(Wrapper(material));
    pass.AddInt(1);
    EXPECT_EQ(Result("SetPass", pass), "True");
    EXPECT_EQ(GetScriptingSetPassState().shader.GetInstanceID(), material->GetShader()->GetInstanceID());
    m_Device.ClearCalls();
    EXPECT_EQ(Call("DrawMeshNow", {mesh}), "ok");
    EXPECT_EQ(Call("DrawMeshNowMatrix", {mesh}), "ok");
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 2);

    // The pass's shader is gone: back to the error.
    Shader* shader = material->GetShader();
    Forget(shader);
    DestroySingleObject(shader);
    LogCapture log;
    m_Device.ClearCalls();
    EXPECT_EQ(Call("DrawMeshNow", {mesh}), "ok");
    EXPECT_TRUE(log.Contains("DrawMesh requires material.SetPass before!"));
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 0);
}

TEST_F(GraphicsBindingsTest, SetPassOutOfRangeLogsTheMaterialsPassCount)
{
    Quelt::Material* material = TwoPassMaterial("Twice");
    for (int index : {5, -1, 2})
    {
        LogCapture log;
        ScriptingArguments arguments;
        arguments.AddObject(Wrapper(material));
        arguments.AddInt(index);
        EXPECT_EQ(Result("SetPass", arguments), "False") << index;
        EXPECT_TRUE(log.Contains("Trying to access pass " + std::to_string(index) +
                                 ", but material 'Twice' subshader (0) has only 2 valid passes."))
            << index;
    }
    EXPECT_EQ(GetScriptingSetPassState().shader.GetInstanceID(), 0) << "nothing recorded";
}

TEST_F(GraphicsBindingsTest, SetPassOfAPassThatNeedsSoftVegetationIsRefusedSilently)
{
    Quelt::Material* material = MakeMaterial(MakeShader(
        "Shader \"Test/Soft\" { SubShader { Pass { Tags { \"RequireOptions\" = \"SoftVegetation\" } " +
        ShaderProgramsForTests() + " } } }"));
    LogCapture log;
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(material));
    arguments.AddInt(0);
    EXPECT_EQ(Result("SetPass", arguments), "False");
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(GetScriptingSetPassState().shader.GetInstanceID(), 0);
}

TEST_F(GraphicsBindingsTest, AnUnbalancedPopMatrixLogsOncePerStack)
{
    LogCapture log;
    EXPECT_EQ(Result("PopMatrix", {}), "ok");
    size_t empty = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.text.find("Matrix stack empty") != std::string::npos)
            ++empty;
    EXPECT_EQ(empty, 3u);
    EXPECT_EQ(m_Device.GetViewMatrix().Get(0, 3), 0.0f);
}

TEST_F(GraphicsBindingsTest, BeginTakesOnlyTheFourModes)
{
    const ScriptingSetPassState& state = GetScriptingSetPassState();
    (void)state;
    for (int mode : {1, 4, 5, 7})
    {
        ScriptingArguments arguments;
        arguments.AddInt(mode);
        EXPECT_EQ(Result("Begin", arguments), "ok") << mode;
    }
    m_Device.ClearCalls();
    for (int mode : {0, 2, 3, 6, 8, -1})
    {
        ScriptingArguments arguments;
        arguments.AddInt(mode);
        EXPECT_EQ(Result("Begin", arguments), "QueltEngine.QueltException:Invalid mode for GL.Begin") << mode;
    }
    EXPECT_EQ(m_Device.CountCalls("ImmediateBegin"), 0) << "nothing begun";
}

TEST_F(GraphicsBindingsTest, BadRenderBuffersRaiseTheirArgumentExceptionsAndBindNothing)
{
    RenderTexture* texture = MakeRenderTexture();
    const int rt = texture->GetInstanceID();
    const int64_t rtColor = Address(texture->GetColorSurfaceHandle());
    const int64_t rtDepth = Address(texture->GetDepthSurfaceHandle());
    const int64_t screenColor = Address(m_Device.GetActiveRenderColorSurface(0));
    const int64_t screenDepth = Address(m_Device.GetActiveRenderDepthSurface());
    ASSERT_NE(rtColor, 0);
    ASSERT_NE(rtDepth, 0);
    ASSERT_NE(screenColor, 0);
    const std::string prefix = "System.ArgumentException:Graphics.SetRenderTarget called with ";
    struct Case
    {
        int colorRT;
        int64_t color;
        int depthRT;
        int64_t depth;
        std::string expected;
    } cases[] = {
        {rt, rtColor, rt, 0, prefix + "bad depth RenderBuffer."},
        {rt, 0, rt, rtDepth, prefix + "bad color RenderBuffer."},
        {0, screenColor, rt, rtDepth, prefix + "color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {rt, rtColor, 0, screenDepth, prefix + "depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
    };
    const int bindings = m_Device.CountCalls("SetRenderTargets");
    for (const Case& c : cases)
    {
        ScriptingArguments arguments;
        arguments.AddInt(c.colorRT);
        arguments.AddInt64(c.color);
        arguments.AddInt(c.depthRT);
        arguments.AddInt64(c.depth);
        EXPECT_EQ(Result("SetRenderTarget", arguments), c.expected);
    }
    EXPECT_EQ(Result("SetEmptyRenderTargets", {}),
              prefix + "empty (or null) color RenderBuffer array.");
    EXPECT_EQ(m_Device.CountCalls("SetRenderTargets"), bindings) << "nothing bound";
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

TEST_F(GraphicsBindingsTest, ALoadActionSetByAScriptIsUsedByOneBindingOnly)
{
    RenderTexture* texture = MakeRenderTexture();
    ScriptingArguments arguments;
    arguments.AddInt(texture->GetInstanceID());
    arguments.AddInt64(Address(texture->GetColorSurfaceHandle()));
    arguments.AddInt64(Address(texture->GetDepthSurfaceHandle()));
    EXPECT_EQ(Result("LoadActionOnce", arguments), "0,2,0");
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    EXPECT_EQ(m_Device.GetBoundRenderTargets().colorLoadAction[0], 2) << "the binding used it";

    EXPECT_EQ(Result("LoadActionOnce", arguments), "0,2,0");
    m_Device.ClearCalls();
    // A third binding without setting it again loads.
    ScriptingArguments plain;
    plain.AddInt(texture->GetInstanceID());
    plain.AddInt64(Address(texture->GetColorSurfaceHandle()));
    plain.AddInt(texture->GetInstanceID());
    plain.AddInt64(Address(texture->GetDepthSurfaceHandle()));
    EXPECT_EQ(Result("SetRenderTarget", plain), "ok");
    EXPECT_EQ(m_Device.GetBoundRenderTargets().colorLoadAction[0], 0);
    // A default buffer has no surface: nothing is written, 0 reads back.
    EXPECT_EQ(Result("DefaultBufferActions", {}), "0,0");
}

// The full set-up reads one load and one store action per colour buffer:
// arrays shorter than the colour array are refused before anything binds.
TEST_F(GraphicsBindingsTest, AFullSetUpWithTooFewActionsRaisesAndBindsNothing)
{
    RenderTexture* texture = MakeRenderTexture();
    const std::string refused = "System.ArgumentException:Graphics.SetRenderTarget called with fewer load or store "
                                "actions than color RenderBuffers.";
    struct Case
    {
        int loads;
        int stores;
        const char* expected;
    } cases[] = {{1, 2, nullptr}, {2, 1, nullptr}, {-1, 2, nullptr}, {2, -1, nullptr}, {0, 0, nullptr},
                 {2, 2, "ok"},    {3, 5, "ok"}};
    for (const Case& c : cases)
    {
        RenderTexture::SetActive(nullptr);
        const int bindings = m_Device.CountCalls("SetRenderTargets");
        ScriptingArguments arguments;
        arguments.AddInt(texture->GetInstanceID());
        arguments.AddInt64(Address(texture->GetColorSurfaceHandle()));
        arguments.AddInt64(Address(texture->GetDepthSurfaceHandle()));
        arguments.AddInt(c.loads);
        arguments.AddInt(c.stores);
        EXPECT_EQ(Result("FullSetup", arguments), c.expected ? c.expected : refused) << c.loads << " " << c.stores;
        if (c.expected == nullptr)
        {
            EXPECT_EQ(m_Device.CountCalls("SetRenderTargets"), bindings) << c.loads << " " << c.stores;
            EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        }
        else
        {
            EXPECT_EQ(RenderTexture::GetActive(0), texture);
            EXPECT_EQ(m_Device.GetBoundRenderTargets().colorLoadAction[1], 2) << "the given actions";
        }
    }
}

TEST_F(GraphicsBindingsTest, PropertyBlockReadsGiveTheTablesDefaults)
{
    ScriptingArguments arguments;
    arguments.AddInt(FastPropertyName("_Offsets").index);
    arguments.AddInt(FastPropertyName("_NeverSet").index);
    EXPECT_EQ(Result("BlockReads", arguments), "True|0|1,4|1,0|True|True");
}

TEST_F(GraphicsBindingsTest, AFreedPropertyBlockRaisesGetRefAndANullTextureComesFirst)
{
    struct Case
    {
        const char* what;
        const char* expected;
    } cases[] = {
        {"SetFloat", "System.NullReferenceException:GetRef"},
        {"GetVector", "System.NullReferenceException:GetRef"},
        {"isEmpty", "System.NullReferenceException:GetRef"},
        {"Clear", "System.NullReferenceException:GetRef"},
        {"SetTextureNull", "System.ArgumentException:texture is null"},
        // A block without a sheet is no block; nothing to copy.
        {"DrawMesh", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallWith("OnFreedBlock", c.what), c.expected) << c.what;
}

TEST_F(GraphicsBindingsTest, NullAndDestroyedObjectsRaiseTheEmptyNullReference)
{
    Quelt::Material* material = TwoPassMaterial("Doomed");
    ScriptingArguments pass;
    pass.AddObject(Wrapper(material));
    pass.AddInt(0);
    EXPECT_EQ(Result("SetPass", pass), "True");
    EXPECT_EQ(Call("DrawMeshNow", {nullptr}), "System.NullReferenceException:");
    Mesh* mesh = MakeCubeMesh();
    ScriptingObjectPtr meshWrapper = Wrapper(mesh);
    DestroySingleObject(mesh);
    ScriptingArguments destroyed;
    destroyed.AddObject(meshWrapper);
    EXPECT_EQ(Result("DrawMeshNow", destroyed), "System.NullReferenceException:");
    EXPECT_EQ(Result("DrawMeshNowMatrix", destroyed), "System.NullReferenceException:");

    ScriptingObjectPtr materialWrapper = Wrapper(material);
    Forget(material);
    DestroySingleObject(material);
    ScriptingArguments gone;
    gone.AddObject(materialWrapper);
    gone.AddInt(0);
    EXPECT_EQ(Result("SetPass", gone), "System.NullReferenceException:");
}

TEST_F(GraphicsBindingsTest, PlanesOfTheIdentityMatrixAndBoxesAgainstThem)
{
    EXPECT_EQ(CallWith("Planes", "first"), "1,1") << "left plane x >= -1";
    EXPECT_EQ(CallWith("Planes", "straddle"), "True");
    EXPECT_EQ(CallWith("Planes", "outside"), "False");
    EXPECT_EQ(CallWith("Planes", "null"), "System.ArgumentNullException:Value cannot be null.\nParameter name: planes");
}
} // namespace
