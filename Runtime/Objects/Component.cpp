/*
 * Implements the component side of the link to the owning game object. Naming, messages and the
 * active state are answered by the owner, with a fallback when there is none. Serialization writes
 * the owner link except while cloning, and CheckConsistency restores the opposite link, from the
 * owner's list to the component.
 */
#include "Runtime/Objects/Component.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/UnusedAssets.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

QUELT_REGISTER_CORE_CLASS(Quelt::Component, nullptr, nullptr, nullptr);

template <class TransferFunction> void Quelt::Component::Transfer(TransferFunction& transfer)
{
    // The base part goes first, and readers and writers share this one body, so changing the order
    // changes the layout of binary data.
    Super::Transfer(transfer);
    if ((transfer.GetFlags() & kIsCloningObject) == 0)
        transfer.Transfer(m_GameObject, "m_GameObject", kHierarchyLinkFlag | kStrongReferenceFlag | kHideInEditorMask);
}

// Derived components call this from their own units.
template void Quelt::Component::Transfer(StreamedBinaryWrite<false>&);
// The template body is visible only in this unit, so a further transfer type needs its own line
// here or derived components fail to link.
template void Quelt::Component::Transfer(StreamedBinaryWrite<true>&);
template void Quelt::Component::Transfer(StreamedBinaryRead<false>&);
template void Quelt::Component::Transfer(StreamedBinaryRead<true>&);
template void Quelt::Component::Transfer(SafeBinaryRead&);
template void Quelt::Component::Transfer(ProxyTransfer&);
template void Quelt::Component::Transfer(RemapPPtrTransfer&);

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Quelt::Component)

namespace Quelt
{

Component::Component(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

Component::~Component() = default;

int Component::GetGameObjectInstanceID() const
{
    return m_GameObject ? m_GameObject->GetInstanceID() : 0;
}

bool Component::IsActive() const
{
    return m_GameObject && m_GameObject->IsActive();
}

// Without an owner the class name is returned, so a detached component still has a usable name for
// messages.
const char* Component::GetName() const
{
    return m_GameObject ? m_GameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject)
        m_GameObject->SendMessageAny(message, data);
}

void Component::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageAny(message, data);
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject* owner = m_GameObject;
    // An index of -1 means the owner does not list this component. No owner, or an owner that
    // already lists it, needs no repair, which also prevents a second entry.
    if (owner == nullptr || owner->GetComponentIndex(this) != -1)
        return;
    ErrorStringObject(
        Format("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName()).c_str(),
        owner->GetInstanceID());
    owner->AddComponentInternal(this);
}

} // namespace Quelt

void Quelt::Component::MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const
{
    MarkObjectDependency(m_GameObject.Get() != nullptr ? m_GameObject.Get()->GetInstanceID() : 0, state);
}
