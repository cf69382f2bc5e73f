#pragma once
// LightProbeGroup: the component that marks where a scene's light probes
// were placed. The probe data lives in the scene's light probes asset, so the
// group stores nothing beyond the Behaviour fields; while enabled and active
// it sits in the global list of light probe groups. Main thread.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class LightProbeGroup : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(LightProbeGroup, Behaviour, ClassID(LightProbeGroup), "LightProbeGroup")

    LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbeGroup() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    bool IsInGroupList() const { return m_Node.IsInList(); }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

private:
    ListNode<LightProbeGroup> m_Node;
};

typedef List<ListNode<LightProbeGroup>> LightProbeGroupList;
// The enabled groups, in the order they were enabled.
LightProbeGroupList& GetLightProbeGroupList();
