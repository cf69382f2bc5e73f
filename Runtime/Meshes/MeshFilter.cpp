/*
 * Forwards the filter's mesh reference to the mesh renderer on the same game object. Setting a
 * mesh stores the reference and then pushes it unconditionally, while awakening or gaining a
 * component pushes it only if the renderer's differs. Without a renderer the reference is just
 * stored.
 */
#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

QUELT_REGISTER_CORE_CLASS(MeshFilter, &MeshFilter::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

namespace
{
// The game object's component of exactly the mesh renderer's class.
MeshRenderer* FindRenderer(const Quelt::Component& filter)
{
    // A filter may have no game object yet, so this is tested before GetGameObject() is used.
    if (filter.GetGameObjectPtr() == nullptr)
        return nullptr;
    return filter.GetGameObject().QueryComponentExactType<MeshRenderer>();
}
} // namespace

void MeshFilter::InitializeClass()
{
    // Lets data stored under the name m_LodMesh load into m_Mesh.
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(MeshFilter), kDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<MeshFilter*>(receiver)->OnDidAddMesh(); },
        ClassID(Component));
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    PushMeshToRenderer();
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    // Null becomes instance ID 0, the empty reference.
    SetSharedMesh(PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0));
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* shared = m_Mesh;
    Mesh* copy = Mesh::GetInstantiatedMesh(shared, *this);
    // Storing the copy makes it the filter's mesh for later calls; an unchanged pointer needs no
    // push.
    if (copy != shared)
        SetInstantiatedMesh(copy);
    return copy;
}

void MeshFilter::PushMeshToRenderer()
{
    if (MeshRenderer* renderer = FindRenderer(*this))
        renderer->SetSharedMesh(m_Mesh);
}

void MeshFilter::AssignMeshToRenderer()
{
    MeshRenderer* renderer = FindRenderer(*this);
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
}
