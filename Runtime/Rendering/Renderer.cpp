#include "Runtime/Rendering/Renderer.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"

QUELT_REGISTER_CORE_CLASS(Renderer, &Renderer::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Renderer)

Renderer::Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode)
    : Quelt::Component(label, mode), BaseRenderer(type), m_Materials(label), m_SubsetIndices(label),
      m_LightmapST{Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)}
{
}

Renderer::~Renderer() {}

void Renderer::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(Renderer), kTransformChanged,
        [](Object* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->TransformChanged(); },
        kMessageParameterInt);
}

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    TransformChanged();
}

void Renderer::Deactivate(Quelt::DeactivateOperation operation)
{
    Super::Deactivate(operation);
}

void Renderer::MainThreadCleanup()
{
    Super::MainThreadCleanup();
}

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled && m_Visible && GetGameObjectPtr() != nullptr && IsActive();
}

PPtr<Quelt::Material> Renderer::GetMaterialPPtr(int index) const
{
    if (index < 0 || size_t(index) >= m_Materials.size())
        return PPtr<Quelt::Material>();
    return m_Materials[index];
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(size_t(count), PPtr<Quelt::Material>());
    // Subset indices follow the slots: new slots draw their own sub-mesh.
    if (!m_SubsetIndices.empty() && m_SubsetIndices.size() != m_Materials.size())
    {
        const size_t old = m_SubsetIndices.size();
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = old; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
}

void Renderer::SetMaterial(PPtr<Quelt::Material> material, int index)
{
    if (index >= 0 && size_t(index) < m_Materials.size())
        m_Materials[index] = material;
}

int Renderer::GetSubsetIndex(int index) const
{
    if (m_SubsetIndices.empty() || index < 0 || size_t(index) >= m_SubsetIndices.size())
        return index;
    return int(m_SubsetIndices[index]);
}

void Renderer::SetSubsetIndex(int slot, int subMesh)
{
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (slot >= 0 && size_t(slot) < m_SubsetIndices.size())
        m_SubsetIndices[slot] = uint32_t(subMesh);
}

int Renderer::GetLayer() const
{
    return GetGameObjectPtr() != nullptr ? int(GetGameObject().GetLayer()) : 0;
}

Transform* Renderer::GetRenderingTransform() const
{
    if (IsPartOfStaticBatch())
        return m_StaticBatchRoot;
    return GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
}

void Renderer::UpdateTransformInfo()
{
    if (IsTransformDirty())
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        int type = 0;
        if (Transform* transform = GetRenderingTransform())
            type = int(transform->CalculateTransformMatrix(matrix));
        SetWorldMatrixAndType(matrix, type);
    }
    if (IsBoundsDirty())
        UpdateLocalAABB();
    AABB world;
    TransformAABB(m_LocalAABB, GetWorldMatrix(), world);
    SetWorldAABB(world);
}

const AABB& Renderer::GetLocalAABB()
{
    if (IsTransformDirty() || IsBoundsDirty())
    {
        UpdateTransformInfo();
        SetTransformDirty(false);
        SetBoundsDirty(false);
    }
    return m_LocalAABB;
}

const AABB& Renderer::GetWorldAABBUpdated()
{
    GetLocalAABB();
    return GetWorldAABB();
}
