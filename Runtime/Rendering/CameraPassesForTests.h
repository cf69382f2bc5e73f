/*
 * Sets up all that a camera needs to render for real against a device that records instead of
 * drawing. A test makes renderers and target textures through the fixture, renders with its
 * camera, then reads the bindings and draws from the recording device. The device must be the main
 * one before textures, buffers and shaders are made, and it must outlive them, which fixes the
 * order in both SetUp and TearDown.
 */
#pragma once
// Tests of a camera's own passes (cube faces, depth textures): the shader
// fixture over a recording device that can render to textures and cubemaps
// and also keeps every render target binding (tests change its capabilities
// through GetGraphicsCaps, put back when it goes), with the render texture
// pool, a screen, and a camera drawing through its render loop. Main thread.

#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One render target binding: the first colour surface with the mip level and cube face it was
// bound at.
struct BoundTarget
{
    RenderSurfaceBase* color;
    int mip;
    int face;
};

// Adds to the base recording without replacing it: both overrides still call the base.
class CubeTargetRecordingDevice : public DrawStateRecordingDevice
{
public:
    using DrawStateRecordingDevice::DrawStateRecordingDevice;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        // Further colour targets and the depth surface are not kept in this list.
        targets.push_back(BoundTarget{setup.color[0].object, setup.mipLevel, setup.cubemapFace});
        DrawStateRecordingDevice::SetRenderTargets(setup);
    }
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override
    {
        // The base call records the read, but its result is dropped: success and pixels come from
        // capture.
        DrawStateRecordingDevice::CaptureScreenshot(x, y, width, height, rgba32);
        return capture ? capture(x, y, width, height, rgba32) : false;
    }
    // In the order of binding. Nothing here empties it, so bindings from earlier in a test stay in
    // front.
    std::vector<BoundTarget> targets;
    // What a screen read gives; none fails it.
    std::function<bool(int, int, int, int, uint8_t*)> capture;
};

// The name goes between the quotes unescaped, so it must not contain a quote itself.
inline std::string SinglePassShaderText(const char* name)
{
    return std::string("Shader \"") + name + "\" { SubShader { Pass { " + ShaderProgramsForTests() + " } } }";
}

class CameraPassTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        Quelt::InitializeMessageHandlers();
        // Render textures of any format and cube faces with mips are allowed, up to 256 pixels a
        // side. Tests should choose sizes within that.
        m_Recording = std::make_unique<CubeTargetRecordingDevice>(kGfxRendererNull,
                                                                  [](GraphicsCaps& c)
                                                                  {
                                                                      c.hasRenderToTexture = true;
                                                                      c.hasRenderToCubemap = true;
                                                                      c.maxRenderTextureSize = 256;
                                                                      c.npotRenderTextures = 1;
                                                                      for (bool& f : c.supportsRenderTextureFormat)
                                                                          f = true;
                                                                      c.hasMipMappedRenderTextures = true;
                                                                  });
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Recording);
        // Vertex declarations belong to a device, so those cached for an earlier one must not
        // reach the recording device. TearDown forgets them again before this device goes.
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        RenderTexture::CreateSurfaceMap();
        CreateRenderBufferManager();
        SetRenderScreen(&m_Screen);
        InstallCameraRenderTargetServices();
        m_BlitCopyShader = MakeShader(SinglePassShaderText("Hidden/BlitCopy"));
        Quelt::GameObject& cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        // Kept by instance ID rather than pointer: a test may destroy an object itself, and
        // TearDown then finds no pointer for the ID and skips it.
        m_GameObjects.push_back(cameraObject.GetInstanceID());
        m_Camera = cameraObject.QueryComponent<Camera>();
        // The camera draws through its render loop.
        SetCameraRenderStep(nullptr);
    }
    // Game objects are destroyed while the device, the buffer pool and the target services still
    // exist. The scope is released before the device it refers to.
    void TearDown() override
    {
        SetCameraRenderStep(nullptr);
        CleanupBlitCopyMaterial();
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        Quelt::CleanupMessageHandlers();
        ReleaseRenderBufferManager();
        UninstallCameraRenderTargetServices();
        ShaderAssetTest::TearDown();
        RenderTexture::DestroySurfaceMap();
        SetRenderScreen(nullptr);
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        m_Scope.reset();
        m_Recording.reset();
    }
    // Places an object with a cube mesh and one material. The material must not be null, as its ID
    // is read here.
    MeshRenderer& MakeRenderer(const Vector3f& position, Quelt::Material* material)
    {
        // Made on the first call and shared by all later renderers of the test.
        if (m_Cube == nullptr)
            m_Cube = Keep(MakeCubeMesh());
        Quelt::GameObject& go =
            CreateGameObjectWithComponents("Thing", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        go.QueryComponent<Transform>()->SetPosition(position);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(m_Cube->GetInstanceID()));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        // The slot must exist before material 0 is set.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Quelt::Material>(material->GetInstanceID()), 0);
        return renderer;
    }
    // Cube faces are square, so one size serves both sides. Every property is set before
    // AwakeFromLoad, which then sees the finished description.
    RenderTexture* MakeCubeTexture(int size, bool mips = false)
    {
        RenderTexture* texture = Make<RenderTexture>();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(kTexDimCube);
        texture->SetMipMap(mips);
        texture->AwakeFromLoad(kAwakeCreatedFromCode);
        return texture;
    }

    std::unique_ptr<CubeTargetRecordingDevice> m_Recording;
    // Declared after the device, so it is also destroyed before it if TearDown did not run.
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
    ScreenForTests m_Screen;
    std::vector<int> m_GameObjects;
    Camera* m_Camera = nullptr;
    Mesh* m_Cube = nullptr;
};
