#pragma once
// The legacy screen-space GUI: GUIElement (class 133, abstract) is placed by
// its transform in normalised screen space; enabling and disabling only
// queue an add or a remove with the process-wide registry, which applies
// them when a GUI layer draws. Main thread only.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

#include <set>
#include <utility>
#include <vector>

class GUIElement : public Behaviour
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(GUIElement, Behaviour, ClassID(GUIElement), "GUIElement")
public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // Left and bottom edges inside, right and top edges outside.
    bool HitTest(const Vector2f& screenPoint, const Rectf& cameraRect);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

class GUIElementRegistry
{
public:
    void QueueAdd(int instanceID) { m_Pending.emplace_back(true, instanceID); }
    void QueueRemove(int instanceID) { m_Pending.emplace_back(false, instanceID); }
    void ApplyPending();
    const std::set<int>& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    void Clear()
    {
        m_Elements.clear();
        m_Pending.clear();
    }

private:
    std::set<int> m_Elements;
    std::vector<std::pair<bool, int>> m_Pending;
};

GUIElementRegistry& GetGUIElementRegistry();
