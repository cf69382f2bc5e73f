/*
 * Keeps light probe groups in one global list through a node that each group owns and points back
 * at itself.
 */
#include "Runtime/Lighting/LightProbeGroup.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(LightProbeGroup, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(LightProbeGroup)

LightProbeGroupList& GetLightProbeGroupList()
{
    static LightProbeGroupList list;
    return list;
}

LightProbeGroup::LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Node.SetData(this);
}

LightProbeGroup::~LightProbeGroup()
{
    // Without this the list would go on linking to a node inside a destroyed group.
    m_Node.RemoveFromList();
}

void LightProbeGroup::AddToManager()
{
    m_Node.RemoveFromList();
    GetLightProbeGroupList().push_back(m_Node);
}

void LightProbeGroup::RemoveFromManager()
{
    m_Node.RemoveFromList();
}
