#pragma once
// OcclusionPortal (class 41): a door whose open state gates visibility
// through the baked occlusion data. Matched to its portal in the data when
// the renderer scene builds its portal state; until then (index -1) setting
// it changes only the field. A deactivated portal lets visibility through.
// Main thread.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

class OcclusionPortal : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(OcclusionPortal, Quelt::Component, ClassID(OcclusionPortal), "OcclusionPortal")

    OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Quelt::DeactivateOperation operation) override;

    bool GetOpen() const { return m_Open; }
    void SetOpen(bool open);
    // m_Open while the game object is active, otherwise open.
    bool GetEffectiveOpen() const;
    int GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int index) { m_PortalIndex = index; }
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetSize(const Vector3f& size) { m_Size = size; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Open, "m_Open");
        transfer.Align();
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Size, "m_Size");
    }

private:
    bool m_Open = true;
    Vector3f m_Center = Vector3f(0, 0, 0);
    Vector3f m_Size = Vector3f(1, 1, 1);
    int m_PortalIndex = -1;
};
