/*
 * Elements record being enabled or disabled as queued instance IDs, and the registry's set of live
 * IDs changes only when ApplyPending replays that queue.
 */
#include "Runtime/Lighting/GUIElements/GUIElement.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(GUIElement, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(GUIElement)

GUIElementRegistry& GetGUIElementRegistry()
{
    static GUIElementRegistry registry;
    return registry;
}

// Entries are replayed in the order they were queued, so the last one for an ID decides: a remove
// followed by an add leaves it in. Adding a present ID or removing an absent one changes nothing.
void GUIElementRegistry::ApplyPending()
{
    for (const auto& [add, id] : m_Pending)
    {
        if (add)
            m_Elements.insert(id);
        else
            m_Elements.erase(id);
    }
    m_Pending.clear();
}

GUIElement::GUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void GUIElement::AddToManager()
{
    GetGUIElementRegistry().QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    GetGUIElementRegistry().QueueRemove(GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& screenPoint, const Rectf& cameraRect)
{
    return GetScreenRect(cameraRect).Contains(screenPoint.x, screenPoint.y);
}
