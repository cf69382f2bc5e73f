/*
 * Draws a projector's material over the visible renderers that its frustum touches. The projector
 * registers with the render manager under a queue taken from its material and puts itself into the
 * node queue as a custom object. RenderRenderObject then builds the matrices from the transform
 * and the serialized fields, and draws the geometry of each touched renderer again with the
 * projector's passes. CheckConsistency keeps the planes apart and the other lens values off zero,
 * which the matrix calculation relies on.
 */
#include "Runtime/Lighting/Projector.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"

#include <cmath>

QUELT_REGISTER_CORE_CLASS(Projector, &Projector::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Projector)

namespace
{
// Built-in matrices the projector shaders read.
const BuiltinShaderMatrixParam kProjectorMatrix = BuiltinShaderMatrixParam(10);
const BuiltinShaderMatrixParam kProjectorDistanceMatrix = BuiltinShaderMatrixParam(11);
const BuiltinShaderMatrixParam kProjectorClipMatrix = BuiltinShaderMatrixParam(12);

const int kOpaqueGeometryQueue = 2000;
const int kFirstQueueAfterOpaque = 2501;

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Translate(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// x' = z: the first row replaced by (0, 0, 1, 0).
Matrix4x4f DepthToX()
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}

// Pushes a value away from zero but keeps its sign: -1e-12 becomes -1e-8, and 0 becomes 1e-8. A
// NaN fails both comparisons and becomes 1e-8 too.
float AtLeastMagnitude(float v)
{
    if (std::fabs(v) >= 1e-8f)
        return v;
    return v < 0.0f ? -1e-8f : 1e-8f;
}
} // namespace

Projector::Projector(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Projector::~Projector()
{
    // The manager holds a plain pointer to this object, which must not outlive it.
    GetRenderManager().RemoveRenderObject(this);
}

void Projector::InitializeClass()
{
    // Data saved under the older spellings still loads into the present fields.
    RegisterAllowNameConversion("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterAllowNameConversion("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers.m_Bits = 0;
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        // Orthographic planes may be negative or reversed and only have to lie 0.01 apart, on the
        // side where far already is: near 5 with far 4.995 gives far 4.99, and near 5 with far 5
        // gives 5.01.
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < 0.01f)
            m_FarClipPlane = m_FarClipPlane < m_NearClipPlane ? m_NearClipPlane - 0.01f : m_NearClipPlane + 0.01f;
    }
    else
    {
        // Near is settled first because far is measured from it: near -1 and far 0 become 0.01 and
        // 0.02.
        m_NearClipPlane = std::max(m_NearClipPlane, 0.01f);
        m_FarClipPlane = std::max(m_FarClipPlane, m_NearClipPlane + 0.01f);
    }
    m_FieldOfView = AtLeastMagnitude(m_FieldOfView);
    m_AspectRatio = AtLeastMagnitude(m_AspectRatio);
    m_OrthographicSize = AtLeastMagnitude(m_OrthographicSize);
}

// Null when the reference resolves to nothing or to an object that is not a material; callers have
// to check.
Quelt::Material* Projector::GetMaterial() const
{
    Object* object = PPtrBase::Dereference(m_Material.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(Material)) ? static_cast<Quelt::Material*>(object)
                                                                         : nullptr;
}

// A material in the opaque queue is moved to 2501, so that the projection comes after the surfaces
// it falls on. Other queues are kept, such as 3000, and a missing material counts as 2501.
int Projector::CalculateRenderQueue() const
{
    const Quelt::Material* material = GetMaterial();
    if (material == nullptr)
        return kFirstQueueAfterOpaque;
    const int queue = material->GetActualRenderQueue();
    return queue == kOpaqueGeometryQueue ? kFirstQueueAfterOpaque : queue;
}

void Projector::AddToManager()
{
    RenderManager& manager = GetRenderManager();
    // Removed first, so that a repeated call leaves one entry, under the material's present queue.
    manager.RemoveRenderObject(this);
    manager.AddRenderObject(this, CalculateRenderQueue());
}

void Projector::RemoveFromManager()
{
    GetRenderManager().RemoveRenderObject(this);
}

void Projector::AddToRenderNodeQueue(RenderNodeQueue& queue, int argument)
{
    RenderNode& node = queue.GetNode(queue.AddNode());
    node.groupIndex = argument;
    node.isCustomObject = 1;
    // The node's field is borrowed: this is a RenderObject and not a BaseRenderer. Readers must
    // check isCustomObject and cast back to RenderObject before use. The static_cast comes first
    // because that base may lie at another address than the Projector.
    node.renderer = reinterpret_cast<BaseRenderer*>(static_cast<RenderObject*>(this));
}

// The products apply from right to left, starting with world to projector space without scale. The
// orthographic size is half the height, and the aspect ratio widens x only.
ProjectorMatrices Projector::CalculateMatrices(const Matrix4x4f& worldToLocalNoScale) const
{
    const float nearPlane = m_NearClipPlane, farPlane = m_FarClipPlane;
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        const float s = m_OrthographicSize, a = m_AspectRatio;
        projection.SetOrtho(-s * a, s * a, -s, s, nearPlane, farPlane);
    }
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, nearPlane, farPlane);
    const Matrix4x4f& w = worldToLocalNoScale;
    const Matrix4x4f flip = Scale(1, 1, -1);
    ProjectorMatrices out;
    // The flip turns the projector's forward +z into the -z that the projection looks along.
    // Halving x and y and then adding 0.5 maps the range -1 to 1 onto 0 to 1 after the divide by
    // w: -1 gives -0.5 and then 0.
    out.projector = Translate(0.5f, 0.5f, 0) * projection * flip * Scale(0.5f, 0.5f, 1) * w;
    const float invFar = 1.0f / farPlane;
    // Puts z / far into x: a point 25 ahead with far 100 gives 0.25.
    out.distance = DepthToX() * Scale(invFar, invFar, invFar) * w;
    const float invRange = 1.0f / (farPlane - nearPlane);
    // Puts (z - near) / (far - near) into x, 0 at the near plane and 1 at the far plane: near 1,
    // far 101 and z 26 give 0.25.
    out.clip = DepthToX() * Scale(invRange, invRange, invRange) * Translate(-nearPlane, -nearPlane, -nearPlane) * w;
    // Without the mapping to 0 to 1, because the planes are taken from the plain clip volume.
    out.frustum = projection * flip * w;
    return out;
}

void Projector::RenderRenderObject(const CullResults& results, ShaderPassContext& context)
{
    Quelt::Material* material = GetMaterial();
    if (material == nullptr || results.replacementShader != nullptr)
        return;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    const Quelt::GameObject* owner = GetGameObjectPtr();
    // This tests the layer of the projector's own object against the camera; the layers of the
    // renderers are tested in the loop below.
    if (camera == nullptr || owner == nullptr || (camera->GetCullingMask() & owner->GetLayerMask()) == 0)
        return;
    const Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return;

    GfxDevice& device = GetGfxDevice();
    // The loop sets a world matrix for each renderer, so the caller's matrices are kept and put
    // back at the end. The early returns above come before any device state is changed.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const ProjectorMatrices matrices = CalculateMatrices(transform->GetWorldToLocalMatrixNoScale());
    Plane planes[6];
    // The frustum matrix starts from world space, so these planes can be tested directly against
    // world boxes.
    ExtractProjectionPlanes(matrices.frustum, planes);

    Shader* shader = material->GetShader();
    const ShaderLang::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Only the first sub-shader is used. Without a shader or sub-shader the count is 0 and nothing
    // is drawn.
    const int passCount =
        runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetSubShader(0).GetPassCount() : 0;

    for (const VisibleNode& node : results.visibleNodes)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || (m_IgnoreLayers.m_Bits & renderer->GetLayerMask()) != 0)
            continue;
        const TransformInfo& info = renderer->GetTransformInfo();
        if (!IntersectAABBFrustum(info.worldAABB, planes))
            continue;
        BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
        // Vertices arrive in the renderer's local space, so its world matrix is multiplied in, and
        // the three parameters have to be set anew for each renderer.
        params.GetMatrixParam(kProjectorMatrix) = matrices.projector * info.worldMatrix;
        params.GetMatrixParam(kProjectorDistanceMatrix) = matrices.distance * info.worldMatrix;
        params.GetMatrixParam(kProjectorClipMatrix) = matrices.clip * info.worldMatrix;
        device.SetWorldMatrixAndType(info.worldMatrix, info.transformType);
        for (int pass = 0; pass < passCount; ++pass)
        {
            const ChannelAssigns* channels = material->SetPassSlow(pass, context, 0);
            // The pass gave no channels to draw with, so it is left out and the next one is tried.
            if (channels == nullptr)
                continue;
            for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
            {
                Object* slotObject = PPtrBase::Dereference(renderer->GetMaterial(slot).GetInstanceID());
                // A slot is left out only when its own shader ignores projectors. An empty slot,
                // or one without a shader, is still drawn.
                if (slotObject != nullptr && slotObject->IsDerivedFrom(ClassID(Material)))
                {
                    Shader* slotShader = static_cast<Quelt::Material*>(slotObject)->GetShader();
                    const ShaderLang::RuntimeShader* slotRuntime =
                        slotShader != nullptr ? slotShader->GetRuntimeShader() : nullptr;
                    if (slotRuntime != nullptr && slotRuntime->IgnoresProjector())
                        continue;
                }
                // The slot supplies only its geometry; the projector's pass stays in force.
                renderer->Render(renderer->GetSubsetIndex(slot), *channels);
            }
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
