/*
 * Resolves the stored asset reference to a live pointer, turns the game object's transform into an
 * upright placement, and sends the result to the batch manager. Loading and SetBillboard both bind
 * through UpdateBillboard, while messages from the asset clear the binding or mark the transform
 * as changed. UpdateTransformInfo refreshes the matrix, bounds, scales and rotation that drawing
 * reads, so it must run after a transform change and before a draw. The scale reaches the vertices
 * once: through the world matrix when drawn alone, through the instance scales when batched.
 */
#include "Runtime/Lighting/Billboard/BillboardRenderer.h"

#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Billboard/BillboardBatchManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>

QUELT_REGISTER_CORE_CLASS(BillboardRenderer, &BillboardRenderer::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(BillboardRenderer)

BillboardRenderer::BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererBillboard, label, mode), m_UserNode(this)
{
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    SetUseLightProbes(false);
    SetReflectionProbeUsage(0);
}

BillboardRenderer::~BillboardRenderer()
{
    m_UserNode.RemoveFromList();
}

void BillboardRenderer::InitializeClass()
{
    // m_Billboard keeps its ID here; only the resolved pointer and the material go, so
    // AllowsBatching turns false, GetMaterialCount gives 0 and the draw methods skip this
    // renderer.
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(BillboardRenderer), kDidDeleteBillboard,
        [](Object* receiver, int, MessageData&)
        {
            BillboardRenderer& r = *static_cast<BillboardRenderer*>(receiver);
            r.m_Bound = nullptr;
            r.m_CachedMaterial = 0;
        },
        int(ClassID(BillboardAsset)));
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(BillboardRenderer), kDidModifyBillboardBounds,
        [](Object* receiver, int, MessageData&) { static_cast<BillboardRenderer*>(receiver)->TransformChanged(); },
        int(ClassID(BillboardAsset)));
}

void BillboardRenderer::MainThreadCleanup()
{
    m_UserNode.RemoveFromList();
    m_Bound = nullptr;
    Super::MainThreadCleanup();
}

void BillboardRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateBillboard();
    // Runs even when UpdateBillboard returned early because the asset was already bound.
    BoundsChanged();
}

void BillboardRenderer::UpdateBillboard()
{
    // A stored reference to an object of another class binds nothing.
    Object* object = PPtrBase::Dereference(m_Billboard.GetInstanceID());
    BillboardAsset* asset = object != nullptr && object->IsDerivedFrom(int(ClassID(BillboardAsset)))
                                ? static_cast<BillboardAsset*>(object)
                                : nullptr;
    if (asset == m_Bound)
        return;
    m_Bound = asset;
    m_CachedMaterial = asset != nullptr ? asset->GetMaterial().GetInstanceID() : 0;
    TransformChanged();
    // One node serves every binding in turn, so it leaves the old asset's list before joining the
    // new one; with no asset it stays unlinked.
    m_UserNode.RemoveFromList();
    if (asset != nullptr)
        asset->GetUsers().push_back(m_UserNode);
}

void BillboardRenderer::SetBillboard(int instanceID)
{
    if (instanceID == m_Billboard.GetInstanceID())
        return;
    m_Billboard = PPtr<BillboardAsset>(instanceID);
    UpdateBillboard();
}

void BillboardRenderer::UpdateLocalAABB()
{
    SetLocalAABB(m_Bound != nullptr ? m_Bound->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
}

void BillboardRenderer::UpdateTransformInfo()
{
    // Read before the base update, which may clear the flag.
    const bool transformDirty = IsTransformDirty();
    Renderer::UpdateTransformInfo();
    if (!transformDirty)
        return;
    const Transform* t = QueryComponent<Transform>();
    if (t == nullptr)
        return;
    const Vector3f scale = t->GetWorldScaleLossy();
    const Vector3f position = t->GetPosition();
    m_WidthScale = scale.x;
    m_HeightScale = scale.y;
    const float a = QuaternionToEuler(t->GetRotation(), math::kOrderZXY).y;
    // Wraps the turn about Y into one circle, from 0 up to 2 pi: for -pi/2 the floor is -1, which
    // gives 3 pi/2.
    m_Rotation = a - std::floor(a / kTwoPI) * kTwoPI;
    Matrix4x4f matrix;
    // The matrix has no rotation, and width also scales depth: a scale of (2, 3, 4) becomes (2, 3,
    // 2). The turn about Y travels separately in m_Rotation.
    matrix.SetTRS(position, Quaternionf::identity(), Vector3f(scale.x, scale.y, scale.x));
    SetWorldMatrixAndType(matrix, GetTransformType());
    AABB world;
    // The non-updating getter is used because this already runs inside the update. The world
    // bounds must come from the upright matrix, not from the tilted transform.
    TransformAABB(GetTransformInfoDoNotUpdate().localAABB, matrix, world);
    SetWorldAABB(world);
}

void BillboardRenderer::DrawBillboard(const ChannelAssigns& channels)
{
    if (m_Bound == nullptr)
        return;
    GetBillboardBatchManager().DrawSingle(channels, *m_Bound->GetDataRecord(), 1.0f, 1.0f, m_Rotation, m_Extra);
}

void BillboardRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_Bound == nullptr)
        return;
    if (const ShaderPropertySheet* properties = GetCustomProperties())
        GetGfxDevice().SetShaderPropertiesShared(*properties);
    DrawBillboard(channels);
}

void BillboardRenderer::RenderMultiple(const RenderMultipleMeshData& batch, const ChannelAssigns& channels)
{
    if (batch.count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Only the first entry's properties are set, so the caller must group renderers whose
    // properties agree.
    if (const ShaderPropertySheet* properties = batch.entries[0].renderer->GetCustomProperties())
        device.SetShaderPropertiesShared(*properties);
    if (batch.allowDynamicBatching)
    {
        BillboardBatchManager& manager = GetBillboardBatchManager();
        manager.BeginBatch(batch.count);
        for (size_t i = 0; i < batch.count; ++i)
        {
            BillboardRenderer& r = *static_cast<BillboardRenderer*>(batch.entries[i].renderer);
            if (r.m_Bound != nullptr)
                manager.AddInstance(*r.m_Bound->GetDataRecord(), batch.entries[i].worldMatrix.GetPosition(),
                                    r.m_WidthScale, r.m_HeightScale, r.m_Rotation, r.m_Extra);
        }
        manager.EndBatch(channels);
        return;
    }
    for (size_t i = 0; i < batch.count; ++i)
    {
        BillboardRenderer& r = *static_cast<BillboardRenderer*>(batch.entries[i].renderer);
        device.SetWorldMatrixAndType(batch.entries[i].worldMatrix, batch.entries[i].transformType);
        r.DrawBillboard(channels);
    }
}
