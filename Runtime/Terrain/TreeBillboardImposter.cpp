/*
 * Draws one picture per tree prototype into a shared atlas, seen from the direction of the viewing
 * camera. The constructor fixes the atlas width and a rectangle per prototype and makes two
 * textures and a disabled camera; UpdateImposters then redraws when the view has turned enough or
 * the contents are gone. A redraw moves to the other texture, clears it whole and lets
 * RenderPrototype draw each mesh into its rectangle. The rectangles follow the prototype list as
 * it stood at construction, so a changed list needs a new object.
 */
#include "Runtime/Terrain/TreeBillboardImposter.h"

#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/PassQuality.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const float kRadiansToDegrees = 57.295776f;
// 0.1 degree in radians.
const float kRedrawAngle = 0.0017453292f;

// The shortest angle between two angles in radians.
float AngleBetween(float a, float b)
{
    const float twoPi = 6.2831853f;
    // Angles may lie whole turns apart, and the shorter way round counts: 350 and 10 degrees
    // differ by 340, which gives 20.
    float d = std::fmod(std::fabs(a - b), twoPi);
    return d > twoPi * 0.5f ? twoPi - d : d;
}

std::vector<float> PrototypeAspects(const TreeDatabase& database)
{
    std::vector<float> aspects;
    for (const TreePrototypeData& p : database.GetPrototypeData())
        aspects.push_back(p.treeAspectRatio);
    return aspects;
}
} // namespace

// Each prototype wants 256 texels times its aspect, capped at 1, plus one texel. Two square trees
// want 514; the powers around that are 512 and 1024, and 512 is nearer. A tie goes to the larger
// one. An empty list ends at 1, so the width can be divided by.
int CalculateImposterAtlasWidth(const std::vector<float>& aspects)
{
    double wanted = 0;
    for (float aspect : aspects)
        wanted += double(TreeBillboardImposter::kTextureHeight) * double(std::min(aspect, 1.0f)) + 1.0;
    const int d = int(wanted + 0.5);
    int p = 1;
    while (p < d && p < (1 << 30))
        p <<= 1;
    const int width = d - p / 2 < p - d ? p / 2 : p;
    return std::max(1, std::min(width, int(TreeBillboardImposter::kMaximumTextureWidth)));
}

// Shares out the width in proportion, in 0 to 1 units, so the pictures fit even when the wanted
// width was rounded down or capped. Each rectangle is inset by one texel on both sides, which
// keeps neighbours from bleeding into each other when filtered. For two square trees in 512 texels
// a share is 256/514, about 0.498, and the second rectangle starts at 0.498 + 1/512.
void CalculateImposterAtlasLayout(const std::vector<float>& aspects, int width, dynamic_array<Vector4f>& rectangles)
{
    float total = 0;
    for (float aspect : aspects)
        total += float(TreeBillboardImposter::kTextureHeight) * std::min(aspect, 1.0f) + 1.0f;
    rectangles.resize_uninitialized(aspects.size());
    float x = 0;
    const float texel = 1.0f / float(width);
    for (size_t i = 0; i < aspects.size(); ++i)
    {
        const float share = float(TreeBillboardImposter::kTextureHeight) * std::min(aspects[i], 1.0f) / total;
        rectangles[i] = Vector4f(x + texel, 0, share - 2 * texel, 1);
        x += share;
    }
}

void CalculateBillboardFactors(float pitch, float& first, float& second)
{
    // Radians to degrees. Angles above 90 drop by a full turn, so a slight upward look given as
    // 350 degrees becomes -10 and not a steep pitch.
    float a = pitch * 0.5f / 3.1415927f * 360.0f;
    if (a > 90.0f)
        a -= 360.0f;
    first = 1.0f - std::cos(a / kRadiansToDegrees);
    const float c = std::fabs(a);
    float smooth = 0;
    if (c >= 40.0f)
    {
        const float f = std::min(std::max((c - 40.0f) / 50.0f, 0.0f), 1.0f);
        // Smoothstep over 40 to 90 degrees: at 65 degrees f is 0.5 and the result 0.5, while the
        // first factor is 1 - cos(65), about 0.58.
        smooth = 3 * f * f - 2 * f * f * f;
    }
    second = std::max(smooth, 0.1f);
}

RenderTexture* CreateImposterRenderTexture(int width, int height, bool mipMaps)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetName("Tree Imposter Texture");
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(0);
    texture->SetDepthFormat(1);
    texture->SetMipMap(mipMaps);
    texture->SetMipMapBias(-1);
    texture->SetSRGBReadWrite(false);
    // Comes after the setters, so the texture wakes with its final size and formats. The caller
    // owns the result and has to destroy it.
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    return texture;
}

// The infinite angles mean that no view has been drawn yet.
TreeBillboardImposter::TreeBillboardImposter(TreeDatabase& database)
    : m_Database(database), m_Rectangles(kMemTerrain), m_Pitch(std::numeric_limits<float>::infinity()),
      m_Yaw(std::numeric_limits<float>::infinity())
{
    m_Supported = GetGraphicsCaps().hasRenderToTexture;
    // Leaves camera and textures null; UpdateImposters checks for this and the destructor skips
    // them.
    if (!m_Supported)
        return;
    const std::vector<float> aspects = PrototypeAspects(database);
    m_Width = CalculateImposterAtlasWidth(aspects);
    CalculateImposterAtlasLayout(aspects, m_Width, m_Rectangles);
    m_Textures[0] = CreateImposterRenderTexture(m_Width, kTextureHeight, true);
    m_Textures[1] = CreateImposterRenderTexture(m_Width, kTextureHeight, true);
    m_CameraObject = &CreateGameObjectWithComponents("Imposter Camera", "Transform", "Camera", nullptr);
    m_CameraObject->SetHideFlags(kHideAndDontSave);
    m_Camera = m_CameraObject->QueryComponent<Camera>();
    m_Camera->SetTargetTexture(m_Textures[0]);
    m_Camera->SetClearFlags(Camera::kSolidColor);
    m_Camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0));
    m_Camera->SetOrthographic(true);
    // The camera is a carrier for view settings: it culls everything and stays disabled, and
    // RenderPrototype issues the draws itself.
    m_Camera->SetCullingMask(0);
    m_Camera->SetEnabled(false);
}

TreeBillboardImposter::~TreeBillboardImposter()
{
    // The camera goes first, as it still targets one of the textures.
    if (m_CameraObject != nullptr)
        DestroyObjectHighLevel(m_CameraObject);
    for (RenderTexture*& texture : m_Textures)
        if (texture != nullptr)
        {
            DestroySingleObject(texture);
            texture = nullptr;
        }
}

void TreeBillboardImposter::GetBillboardFactors(float& first, float& second) const
{
    // Before the first drawing the pitch is infinite, and a level view stands in, giving 0 and
    // 0.1.
    CalculateBillboardFactors(std::isfinite(m_Pitch) ? m_Pitch : 0.0f, first, second);
}

bool TreeBillboardImposter::UpdateImposters(const Camera& camera)
{
    const Transform* transform = camera.GetGameObject().QueryComponentTransform();
    const Vector3f euler = QuaternionToEuler(transform != nullptr ? transform->GetRotation() : Quaternionf::identity());
    return UpdateImposters(euler.x, euler.y);
}

bool TreeBillboardImposter::UpdateImposters(float pitch, float yaw)
{
    if (!m_Supported || m_Camera == nullptr)
        return false;
    RenderTexture* current = GetCurrentTexture();
    const bool haveContents = current != nullptr && current->IsCreated();
    // The angles are those of the last drawing, not of the last call, so slow turning adds up
    // until it passes the threshold.
    if (haveContents && std::isfinite(m_Pitch) && std::isfinite(m_Yaw) && AngleBetween(pitch, m_Pitch) < kRedrawAngle &&
        AngleBetween(yaw, m_Yaw) < kRedrawAngle)
        return false;
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    // The new view goes into the atlas not in use; the first one starts in
    // the first texture.
    const bool switched = std::isfinite(m_Pitch);
    if (switched)
        m_UseSecond = !m_UseSecond;
    RenderTexture* target = GetCurrentTexture();
    if (!target->IsCreated())
        target->Create();
    m_Pitch = pitch;
    m_Yaw = yaw;
    Transform& transform = m_CameraObject->GetComponent<Transform>();
    transform.SetRotation(EulerToQuaternion(Vector3f(pitch, yaw, 0)));
    // Read once the rotation is set and before RenderPrototype moves the camera for the single
    // trees.
    m_CameraToWorld = m_Camera->GetCameraToWorldMatrix();
    RenderManager& manager = GetRenderManager();
    Camera* previous = manager.GetCurrentCamera();
    manager.SetCurrentCamera(m_Camera);
    m_Camera->SetTargetTexture(target);
    // Full viewport, so the clear below covers the whole atlas, gaps between the rectangles
    // included.
    m_Camera->SetNormalizedViewportRect(RectT<float>(0, 0, 1, 1));
    m_Camera->SetClearFlags(Camera::kSolidColor);
    m_Camera->SetupRender(m_Camera->ExtractCameraRenderingParams(), kRenderFlagSetupViewportAndTarget);
    m_Camera->ClearNoSkybox(false);
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    const std::vector<TreePrototypeData>& prototypes = m_Database.GetPrototypeData();
    for (size_t i = 0; i < prototypes.size() && i < m_Rectangles.size(); ++i)
        RenderPrototype(m_Rectangles[i], prototypes[i]);
    ++m_RenderCount;
    // Puts the caller's camera back, which may be none, and sets it up again because the drawing
    // above changed the device's viewport and target.
    manager.SetCurrentCamera(previous);
    if (previous != nullptr)
        previous->StandaloneSetup();
    return switched;
}

// Draws into one rectangle of the current target. UpdateImposters must have set the camera's
// rotation, target and current-camera state before.
void TreeBillboardImposter::RenderPrototype(const Vector4f& rectangle, const TreePrototypeData& prototype)
{
    Mesh* mesh = prototype.mesh.Get();
    if (prototype.billboardMaterials.empty() || mesh == nullptr)
        return;
    Transform& transform = m_CameraObject->GetComponent<Transform>();
    const float height = prototype.treeHeight, width = prototype.treeWidth;
    const Vector3f back = -RotateVectorByQuat(transform.GetRotation(), Vector3f(0, 0, 1));
    // Aims at the middle of the tree, which is drawn at the origin, and backs off along the view.
    // For height 10 and width 6 that is 32 units; as the view is orthographic, the distance keeps
    // the tree in front of the camera without changing its size.
    transform.SetPosition(Vector3f(0, prototype.treeVisibleHeight - height * 0.5f, 0) + back * (2 * (width + height)));
    // No clear from here on, or each prototype could wipe pictures already drawn.
    m_Camera->SetClearFlags(Camera::kDontClear);
    m_Camera->SetNormalizedViewportRect(RectT<float>(rectangle.x, rectangle.y, rectangle.z, rectangle.w));
    // The same cap as in the atlas layout, so view and rectangle agree. A tree 12 wide and 8 high
    // gets half size 6 and aspect 1.
    m_Camera->SetAspect(std::min(prototype.treeAspectRatio, 1.0f));
    m_Camera->SetOrthographicSize(std::max(width, height) * 0.5f);
    m_Camera->SetupRender(m_Camera->ExtractCameraRenderingParams(), kRenderFlagSetupViewportAndTarget);
    ShaderPassContext& context = g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
    for (size_t i = 0; i < prototype.billboardMaterials.size(); ++i)
    {
        Quelt::Material* material = prototype.billboardMaterials[i];
        if (material == nullptr)
            continue;
        Shader* shader = material->GetShader();
        ShaderLang::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
        {
            // The quality filter applies to passes found in the first sub-shader; without a
            // runtime shader or a matching pass the material's pass is drawn unfiltered.
            if (runtime != nullptr && runtime->GetSubShaderCount() > 0 &&
                pass < runtime->GetSubShader(0).GetPassCount() &&
                !ShouldRenderPassForQuality(*runtime->GetSubShader(0).GetPass(pass), *material))
                continue;
            const ChannelAssigns* channels = material->SetPassSlow(pass, context, 0, true);
            // Material i belongs to sub-mesh i, so materials beyond the sub-mesh count draw
            // nothing.
            if (channels != nullptr && i < mesh->GetSubMeshCount())
                DrawUtil::DrawMesh(*channels, *mesh, Matrix4x4f::identity, int(i));
        }
    }
}
