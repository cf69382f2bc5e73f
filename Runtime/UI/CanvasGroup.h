#pragma once
// CanvasGroup (class 225): fades, and marks as interactable or not, a whole
// branch of the UI. It only stores its four settings and tells the branch
// below it (kCanvasGroupChanged) when they change; the canvas renderers and
// canvases below recompute the alpha that reaches them. Main thread only.

#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

class CanvasGroup : public Behaviour
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(CanvasGroup, Behaviour, ClassIDType(225), "CanvasGroup")
public:
    CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override { NotifyChanged(); }
    void RemoveFromManager() override { NotifyChanged(); }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Alpha, "m_Alpha", kSettingFieldFlag);
        transfer.Transfer(m_Interactable, "m_Interactable", kSettingFieldFlag);
        transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts", kSettingFieldFlag);
        transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", kSettingFieldFlag);
        transfer.Align();
    }

    // Broadcast over the group's branch while its game object is active.
    void NotifyChanged();

    float GetAlpha() const { return m_Alpha; }
    // The same value again (before clamping) changes nothing.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value);
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value);

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};
