/*
 * Registers the class and its serialization, and gives Reset the same three values as the header's
 * member initialisers, so a reset area matches a new one.
 */
#include "Runtime/Rendering/OcclusionArea.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(OcclusionArea, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea)

OcclusionArea::OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}

void OcclusionArea::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f(0, 0, 0);
    m_IsViewVolume = true;
}
