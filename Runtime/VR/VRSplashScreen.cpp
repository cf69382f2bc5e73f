/*
 * Shows a camera and textured quads while the first scene loads, then hands over to that scene.
 * The constructor creates the camera and an empty root placed in front of it; the quads and the
 * load wait for the first Update. Later updates move through waiting, hiding and activation, with
 * the flags and the start time carrying the progress between frames. Scene objects are held by
 * instance ID and looked up at each use, so one destroyed meanwhile turns up as null rather than
 * as a dangling pointer. The load operation is the exception: it is a counted reference that must
 * be released once.
 */
#include "Runtime/VR/VRSplashScreen.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Unloading/UnloadAllSceneObjects.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Runtime/Serialization/PreloadManagerOperation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Storage/Files/SystemFunctions.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>

namespace
{
// While these are null, the player's own loader and clock are used.
VRSplashSceneLoader gSceneLoader = nullptr;
VRSplashClock gClock = nullptr;

const int kSplashHideFlags = 61;

double SplashTime()
{
    return gClock != nullptr ? gClock() : GetTimeSinceStartup();
}

AsyncOperation* LoadSplashFirstScene(bool async)
{
    return gSceneLoader != nullptr ? gSceneLoader(async) : LoadFirstLevel(async);
}

Quelt::GameObject* ResolveObject(int id)
{
    // The cast also gives null when the ID belongs to an object of another type.
    return dynamic_cast<Quelt::GameObject*>(Object::IDToPointer(id));
}

Transform* TransformOf(int id)
{
    Quelt::GameObject* go = ResolveObject(id);
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// The background part of a scene load: the preload operation's status 1;
// any other operation counts as finished once done.
bool BackgroundLoadFinished(AsyncOperation& operation)
{
    // Update asks this while activation is still held back, so it looks at the background status
    // rather than at IsDone. The comparison accepts later statuses too.
    if (PreloadManagerOperation* preload = dynamic_cast<PreloadManagerOperation*>(&operation))
        return preload->GetStatus() >= PreloadManagerOperation::kStatusPerformed;
    return operation.IsDone();
}

// One textured quad below the root: its material's instance ID.
int CreateSplashQuad(Transform& parent, int textureID, const Vector3f& position, const Vector3f& scale)
{
    Quelt::GameObject& quad =
        CreateGameObjectWithComponents("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    if (MeshFilter* filter = quad.QueryComponent<MeshFilter>())
    {
        // Without the built-in mesh the filter gets ID 0, and the quad is still created and
        // placed.
        Object* mesh = builtins != nullptr ? builtins->GetResource(ClassID(Mesh), "Quad.fbx") : nullptr;
        filter->SetSharedMesh(PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0));
    }
    // Stays 0 when the shader cannot be loaded; the quad then has no material assigned.
    int materialID = 0;
    if (Shader* shader = Shader::LoadBuiltinShader("Internal-GUITexture.shader"))
    {
        Quelt::Material* material = Quelt::Material::CreateMaterial(*shader, kSplashHideFlags);
        static const ShaderLang::FastPropertyName kMainTex("_MainTex");
        material->SetTexture(kMainTex, dynamic_cast<Texture*>(Object::IDToPointer(textureID)));
        if (MeshRenderer* renderer = quad.QueryComponent<MeshRenderer>())
        {
            // The slot must exist before a material is assigned to index 0.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Quelt::Material>(material->GetInstanceID()), 0);
        }
        materialID = material->GetInstanceID();
    }
    Transform* transform = quad.QueryComponentTransform();
    // Parenting keeps the world pose and so recalculates the local values. Position and scale are
    // therefore set afterwards, or they would not end up as the given numbers relative to the
    // root.
    transform->SetParent(&parent, Transform::kSetParentKeepWorld);
    transform->SetLocalPosition(position);
    transform->SetLocalScale(scale);
    return materialID;
}
} // namespace

void SetVRSplashServicesForTests(VRSplashSceneLoader loader, VRSplashClock clock)
{
    gSceneLoader = loader;
    gClock = clock;
}

Texture2D* GetVRSplashTexture()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return nullptr;
    // A reference whose texture is gone or is not a Texture2D gives null, so callers treat it like
    // no texture at all.
    return dynamic_cast<Texture2D*>(Object::IDToPointer(settings->m_VirtualRealitySplashScreen.GetInstanceID()));
}

bool VRSplashWanted()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && (settings->m_ShowQueltSplashScreen || GetVRSplashTexture() != nullptr);
}

VRSplashScreen::VRSplashScreen(bool loadAsynchronously, double duration, const ColorRGBAf& background,
                               const Vector3f& rootPosition, float rootScale)
    : m_LoadAsynchronously(loadAsynchronously), m_Duration(duration)
{
    Quelt::GameObject& cameraObject = CreateGameObjectWithComponents("camera", "Transform", "Camera", nullptr);
    m_CameraObject = cameraObject.GetInstanceID();
    if (Camera* camera = cameraObject.QueryComponent<Camera>())
    {
        // The caller's background counts only for the built-in quads; a splash texture gets black
        // with zero alpha.
        camera->SetBackgroundColor(GetVRSplashTexture() != nullptr ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f) : background);
        camera->Clear();
    }
    if (IVRDevice* device = GetIVRDevice())
        device->Activate();
    Quelt::GameObject& root = CreateGameObjectWithComponents("SplashRootObject", "Transform", nullptr);
    m_RootObject = root.GetInstanceID();
    Transform* rootTransform = root.QueryComponentTransform();
    // The root hangs below the camera just long enough for rootPosition to be read relative to the
    // camera.
    if (Transform* cameraTransform = TransformOf(m_CameraObject))
        rootTransform->SetParent(cameraTransform, Transform::kSetParentKeepWorld);
    rootTransform->SetLocalPosition(rootPosition);
    // Depth is left unscaled: with a rootScale of 2, a quad at (0, -0.75, 4) moves to y -1.5 but
    // stays at z 4 from the root.
    rootTransform->SetLocalScale(Vector3f(rootScale, rootScale, 1.0f));
    // Detaching keeps the world pose, so the splash stays where it is when the camera moves
    // afterwards.
    rootTransform->SetParent(nullptr, Transform::kSetParentKeepWorld);
}

VRSplashScreen::~VRSplashScreen()
{
    // Update clears the pointer when it releases the operation itself, so the reference is not
    // given back twice.
    if (m_Operation != nullptr)
        m_Operation->Release();
}

void VRSplashScreen::BuildContent()
{
    Transform* root = TransformOf(m_RootObject);
    if (root == nullptr)
        return;
    if (Texture2D* texture = GetVRSplashTexture())
    {
        const float w = float(texture->GetDataWidth());
        const float h = float(texture->GetDataHeight());
        // Dividing by the diagonal keeps the shape and bounds the size: 1024 x 512 gives a length
        // of about 1144.9 and scales of 0.894 and 0.447. The added 1 keeps the divisor above zero
        // even for an empty texture.
        const float length = std::sqrt(w * w + h * h + 1.0f);
        m_FirstQuadMaterial = CreateSplashQuad(*root, texture->GetInstanceID(), Vector3f(0.0f, 0.0f, 3.0f),
                                               Vector3f(w / length, h / length, 1.0f));
        // The built-in quads are skipped, and the second material ID stays 0.
        return;
    }
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    auto builtinTexture = [builtins](const char* name)
    {
        Object* texture = builtins != nullptr ? builtins->GetResource(ClassID(Texture2D), name) : nullptr;
        return texture != nullptr ? texture->GetInstanceID() : 0;
    };
    m_FirstQuadMaterial = CreateSplashQuad(*root, builtinTexture("QueltSplash-cube.png"), Vector3f(0.0f, 0.0f, 3.0f),
                                           Vector3f(1.0f, 1.0f, 1.0f));
    // The text sits lower and one unit farther away than the cube image, as a flat strip.
    m_SecondQuadMaterial = CreateSplashQuad(*root, builtinTexture("QueltSplash-text.png"), Vector3f(0.0f, -0.75f, 4.0f),
                                            Vector3f(1.0f, 0.21f, 1.0f));
}

// A true result means call again next frame. The first call only starts things, and hiding takes a
// call of its own, so activation begins at the earliest in the call after the quads disappeared.
bool VRSplashScreen::Update()
{
    // A destroyed camera ends the splash in any phase; an operation still held is then released by
    // the destructor.
    if (ResolveObject(m_CameraObject) == nullptr)
        return false;
    if (!m_Started)
    {
        BuildContent();
        if (m_LoadAsynchronously)
        {
            m_Operation = LoadSplashFirstScene(true);
            // Without this the scene could activate as soon as it is loaded, before the splash has
            // had its time.
            if (m_Operation != nullptr)
                m_Operation->SetAllowSceneActivation(false);
        }
        // The clock is read after the content is built and the load is requested, so that work
        // does not shorten the display. Starting at 10.0 with a duration of 4.5, an update at 14.4
        // still waits and one at 14.5 goes on.
        m_StartTime = SplashTime();
        m_Started = true;
        return true;
    }
    if (SplashTime() < m_StartTime + m_Duration)
        return true;
    if (m_Visible)
    {
        // The duration is a minimum: a slower load keeps the quads visible. If the loader returned
        // no operation, there is nothing to wait for.
        if (m_LoadAsynchronously && m_Operation != nullptr && !BackgroundLoadFinished(*m_Operation))
            return true;
        if (Quelt::GameObject* root = ResolveObject(m_RootObject))
            root->Deactivate(Quelt::kPlainDeactivate);
        m_Visible = false;
        return true;
    }
    if (m_LoadAsynchronously)
    {
        if (m_Operation != nullptr)
        {
            // Runs again on each update until the operation is done; repeating it just sets the
            // same flag.
            m_Operation->SetAllowSceneActivation(true);
            if (!m_Operation->IsDone())
                return true;
        }
        m_RootObject = 0;
        m_CameraObject = 0;
        if (m_Operation != nullptr)
            m_Operation->Release();
        m_Operation = nullptr;
        return false;
    }
    // Without background loading, the scene objects are unloaded first and the first scene is then
    // loaded within this call, so the returned operation can be released at once.
    m_RootObject = 0;
    m_CameraObject = 0;
    UnloadAllSceneObjects();
    if (AsyncOperation* operation = LoadSplashFirstScene(false))
        operation->Release();
    return false;
}
