/*
 * Stores a box as size and center plus a view-volume flag; the setters keep values as given, and
 * Transfer handles the three in a fixed order.
 */
#pragma once
// OcclusionArea (class 192): a box that marks a region for occlusion baking;
// nothing reads it at run time but scripts. Main thread.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

class OcclusionArea : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(OcclusionArea, Quelt::Component, ClassID(OcclusionArea), "OcclusionArea")

    OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    bool GetIsViewVolume() const { return m_IsViewVolume; }
    void SetIsViewVolume(bool view) { m_IsViewVolume = view; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The version goes ahead of the fields. The strings below are the stored names, so
        // renaming one would part it from data already saved.
        transfer.SetVersion(2);
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
        // The bool takes one byte; padding after it keeps whatever follows aligned.
        transfer.Align();
    }

private:
    // Reset repeats these defaults, so change both together.
    Vector3f m_Size = Vector3f(1, 1, 1);
    Vector3f m_Center = Vector3f(0, 0, 0);
    bool m_IsViewVolume = true;
};
