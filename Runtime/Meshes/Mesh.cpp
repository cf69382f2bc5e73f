#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(Mesh, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Mesh)

BlendShapeData::~BlendShapeData()
{
    fullWeights.clear_dealloc();
    for (BlendShapeChannel& channel : channels)
        channel.name.Release();
    std::vector<BlendShapeChannel>().swap(channels);
    shapes.clear_dealloc();
    vertices.clear_dealloc();
}

Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_BoneNameHashes(label), m_CachedBonesAABB(label)
{
}

Mesh::~Mesh()
{
    ThreadedCleanup();
    // The users were told and unlinked by the main-thread clean-up; the
    // lists' own destructors find them empty.
}

void Mesh::ThreadedCleanup()
{
    m_CollisionMesh.Cleanup();
}

void Mesh::MainThreadCleanup()
{
    const bool canSend = Quelt::HasMessageHandlerTable() && kDidDeleteMesh.messageID >= 0;
    while (!m_ObjectUsers.empty())
    {
        MeshUserNode& node = m_ObjectUsers.front();
        Object* user = node.GetData();
        MeshUserList::erase(node);
        if (canSend && user != nullptr &&
            Quelt::GetMessageHandler().WillHandle(user, user->GetClassID(), kDidDeleteMesh.messageID))
        {
            MessageData data;
            Quelt::GetMessageHandler().HandleMessage(user, user->GetClassID(), kDidDeleteMesh.messageID, data);
        }
    }
    m_IntermediateUsers.clear();
    m_CollisionMesh.Cleanup();
    NamedObject::MainThreadCleanup();
}

Object* Mesh::GetOwner() const
{
    return PPtrBase::Dereference(m_Owner.GetInstanceID());
}
