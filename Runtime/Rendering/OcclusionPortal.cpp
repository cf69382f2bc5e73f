/*
 * Reports a door's state to the renderer scene when it is set, awakened or deactivated, provided
 * the door has an index.
 */
#include "Runtime/Rendering/OcclusionPortal.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Rendering/RendererScene.h"

QUELT_REGISTER_CORE_CLASS(OcclusionPortal, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal)

OcclusionPortal::OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}

bool OcclusionPortal::GetEffectiveOpen() const
{
    // The game object is tested first, so IsActive is not asked on a detached component.
    return GetGameObjectPtr() != nullptr && IsActive() ? m_Open : true;
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    if (m_PortalIndex != -1)
        GetRendererScene().SetPortalOpen(m_PortalIndex, GetEffectiveOpen());
}

void OcclusionPortal::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_PortalIndex != -1)
        GetRendererScene().SetPortalOpen(m_PortalIndex, GetEffectiveOpen());
}

void OcclusionPortal::Deactivate(Quelt::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Passes true outright, leaving m_Open untouched so that AwakeFromLoad can report the stored
    // state again.
    if (m_PortalIndex != -1)
        GetRendererScene().SetPortalOpen(m_PortalIndex, true);
}
