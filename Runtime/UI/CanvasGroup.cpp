/*
 * Holds a UI group's alpha and three flags, and broadcasts kCanvasGroupChanged from its transform
 * when they may have changed. Setters, loading and the parent or child change messages all lead to
 * NotifyChanged, which sends a default MessageData, so the new values have to be read from the
 * group itself. Alpha goes through ClampAlpha both in its setter and in CheckConsistency.
 */
#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)

namespace
{
// The test is negated because any ordered comparison with NaN is false: NaN and -0.5 both give 0,
// 1.5 gives 1, and 0.25 stays.
float ClampAlpha(float alpha)
{
    // NaN stays out of the branch's product.
    if (!(alpha >= 0.0f))
        return 0.0f;
    return std::min(alpha, 1.0f);
}
} // namespace

CanvasGroup::CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void CanvasGroup::InitializeClass()
{
    for (const MessageIdentifier* message : {&kTransformParentChanged, &kTransformChildrenChanged})
        Quelt::GameObject::RegisterMessageHandler(
            ClassID(CanvasGroup), *message,
            [](Object* receiver, int, MessageData&) { static_cast<CanvasGroup*>(receiver)->NotifyChanged(); }, 0);
}

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Both bits must be set to skip the broadcast: mode 5 returns here, while 1 or 4 alone goes on
    // to notify.
    if ((int(mode) & 1) != 0 && (int(mode) & 4) != 0)
        return;
    NotifyChanged();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Transfer reads m_Alpha unclamped, so a serialized 3 is brought back to 1 here.
    m_Alpha = ClampAlpha(m_Alpha);
}

void CanvasGroup::NotifyChanged()
{
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    Transform* transform = go->QueryComponentTransform();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageAny(kCanvasGroupChanged, data);
}

void CanvasGroup::SetAlpha(float alpha)
{
    // Compares the raw argument: on a group at 1, SetAlpha(2) gets past this test, stores 1 again
    // and still broadcasts.
    if (alpha == m_Alpha)
        return;
    m_Alpha = ClampAlpha(alpha);
    NotifyChanged();
}

// Each setter stores before it notifies, so code that reads the group during the broadcast sees
// the new value.
#define CANVAS_GROUP_FLAG_SETTER(Name, member)                                                                         \
    void CanvasGroup::Set##Name(bool value)                                                                            \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        NotifyChanged();                                                                                               \
    }
CANVAS_GROUP_FLAG_SETTER(Interactable, m_Interactable)
CANVAS_GROUP_FLAG_SETTER(BlocksRaycasts, m_BlocksRaycasts)
CANVAS_GROUP_FLAG_SETTER(IgnoreParentGroups, m_IgnoreParentGroups)
