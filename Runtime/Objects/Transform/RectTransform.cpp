/*
 * Computes a rectangle from the parent's rectangle, the anchors, the size delta and the pivot, and
 * derives the local position from it. Layout setters and load go through
 * UpdateAndNotifyDimensionsChange, which updates this transform, then its rect children, and then
 * sends the dimension message. In the other direction, a position change from outside arrives in
 * OnTransformChanged and is turned back into an anchored position. Flags on the change message
 * keep these two directions from calling each other endlessly. m_CachedRect is relative to the
 * pivot, whereas CalculateRectInParentSpace works in the parent's space.
 */
#include "Runtime/Objects/Transform/RectTransform.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Objects/ScriptBehaviourHooks.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

QUELT_REGISTER_CORE_CLASS(RectTransform, &RectTransform::InitializeClass, nullptr, &RectTransform::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(RectTransform)

namespace
{
inline bool IsRectTransform(const Transform* t)
{
    return t != nullptr && t->GetClassID() == ClassID(RectTransform);
}

// Compares exactly, so even a tiny difference counts as a changed rect and reaches the children.
inline bool RectsExactlyEqual(const RectT<float>& a, const RectT<float>& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
} // namespace

RectTransform::RectTransform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_CachedRect(0.0f, 0.0f, 0.0f, 0.0f), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0.0f, 0.0f), m_SizeDelta(100.0f, 100.0f), m_Pivot(0.5f, 0.5f)
{
    // Every change must reach the layout handler.
    SetNotifyTransformChangedInternal(true);
}

RectTransform::~RectTransform() = default;

void RectTransform::InitializeClass()
{
    // Files from before the rename stored the anchored position as "m_Position".
    RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
    Quelt::GameObject::RegisterMessageHandler(ClassID(RectTransform), kTransformChanged,
                                              &RectTransform::TransformChangedHandler, kMessageParameterInt);
}

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateAndNotifyDimensionsChange();
    InvokeReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    // The assignments below bypass SetLayoutValue, so they neither refresh m_CachedRect nor send a
    // message.
    Super::Reset();
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

void RectTransform::SmartReset()
{
    // Sizing from a sprite renderer needs the sprite classes, which this
    // build does not have: without such a component nothing happens.
    Super::SmartReset();
}

void RectTransform::SupportedMessagesDidChange(int)
{
    // Kept on whatever messages the components support, because OnTransformChanged depends on the
    // notification.
    SetNotifyTransformChangedInternal(true);
}

void RectTransform::Deactivate(Quelt::DeactivateOperation operation)
{
    // Only removal of the component is broadcast; driven properties are re-applied on every kind
    // of deactivation.
    if (operation == Quelt::kDeactivateToRemoveComponent)
    {
        MessageData empty;
        BroadcastMessageAny(kOnRectTransformRemoved, empty);
    }
    InvokeReapplyDrivenProperties();
}

void RectTransform::InvokeReapplyDrivenProperties()
{
    // The managed side re-applies driven properties; without a managed
    // runtime there is nobody to call.
    if (auto* reapply = GetScriptBehaviourHooks().reapplyDrivenProperties)
        reapply(*this);
}

RectT<float> RectTransform::GetRect()
{
    // An all-zero cache counts as not yet computed. A rect that really is all zero is therefore
    // recalculated on each call, and that can also move the transform and send a transform change.
    if (m_CachedRect.x == 0.0f && m_CachedRect.y == 0.0f && m_CachedRect.width == 0.0f && m_CachedRect.height == 0.0f)
        UpdateRectAndPosition();
    return m_CachedRect;
}

// field is one of this object's own layout members. A nearly equal value is dropped without being
// stored, which spares the subtree a layout pass.
bool RectTransform::SetLayoutValue(Vector2f& field, const Vector2f& value)
{
    if (FloatsApproximatelyEqual(field.x, value.x) && FloatsApproximatelyEqual(field.y, value.y))
        return false;
    field = value;
    UpdateAndNotifyDimensionsChange();
    return true;
}

void RectTransform::SetAnchorMin(const Vector2f& v)
{
    SetLayoutValue(m_AnchorMin, v);
}
void RectTransform::SetAnchorMax(const Vector2f& v)
{
    SetLayoutValue(m_AnchorMax, v);
}
void RectTransform::SetAnchoredPosition(const Vector2f& v)
{
    SetLayoutValue(m_AnchoredPosition, v);
}
void RectTransform::SetSizeDelta(const Vector2f& v)
{
    SetLayoutValue(m_SizeDelta, v);
}
void RectTransform::SetPivot(const Vector2f& v)
{
    SetLayoutValue(m_Pivot, v);
}

RectT<float> RectTransform::CalculateRectInParentSpace()
{
    RectT<float> parent(0.0f, 0.0f, 0.0f, 0.0f);
    Transform* father = GetParent();
    // Under a plain transform or no parent the rect is all zero, so the anchors have no effect and
    // the size is m_SizeDelta itself.
    if (IsRectTransform(father))
        parent = static_cast<RectTransform*>(father)->GetRect();

    const float minX = parent.width * m_AnchorMin.x + parent.x;
    const float maxX = parent.width * m_AnchorMax.x + parent.x;
    const float minY = parent.height * m_AnchorMin.y + parent.y;
    const float maxY = parent.height * m_AnchorMax.y + parent.y;
    // m_SizeDelta is added to the span between the anchors. With a parent at x -100 and width 200,
    // anchors 0 and 1, size delta -20, pivot 0.5 and anchored position 0, the width is 200 - 20 =
    // 180 and x is -100 + 10 = -90: a margin of 10 on both sides.
    const float width = maxX - minX + m_SizeDelta.x;
    const float height = maxY - minY + m_SizeDelta.y;
    const float x = minX + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
    const float y = minY + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
    return RectT<float>(x, y, width, height);
}

int RectTransform::UpdateRectAndPosition()
{
    const RectT<float> r = CalculateRectInParentSpace();
    // The local position is the pivot point of the rect: x -90 and width 180 with pivot 0.5 give
    // 0.
    const float pivotX = r.x + r.width * m_Pivot.x;
    const float pivotY = r.y + r.height * m_Pivot.y;

    int result = 0;
    const Vector3f local = GetLocalPosition();
    if (local.x != pivotX || local.y != pivotY)
    {
        // Layout governs x and y only; z keeps its value.
        SetLocalPositionNoCompareInternal(Vector3f(pivotX, pivotY, local.z));
        AddPendingChangesInternal(kPositionChanged);
        // The layout bit keeps this handler from feeding the move back.
        SendTransformChanged(kPositionChanged | kLoadOrLayoutChange);
        result |= kLocalPositionChanged;
    }

    // Relative to the pivot, a mere move leaves the rect unchanged: x -90 with pivot point 0 is
    // stored as -90, and after a shift by 30 it is -60 - 30 = -90 again.
    const RectT<float> relative(r.x - pivotX, r.y - pivotY, r.width, r.height);
    if (!RectsExactlyEqual(relative, m_CachedRect))
    {
        m_CachedRect = relative;
        result |= kRectChanged;
    }
    return result;
}

void RectTransform::UpdateAndNotifyDimensionsChange()
{
    // Children depend on this rect, not on the position, so a move alone stops here.
    if ((UpdateRectAndPosition() & kRectChanged) == 0)
        return;
    // The children come first, so that receivers of the message find the rects below already
    // updated.
    UpdateChildRectsRecursive();
    SendMessage(kOnRectTransformDimensionsChange);
}

void RectTransform::UpdateChildRectsRecursive()
{
    // Children added by receivers wait for the next pass; removed ones are skipped.
    TransformComList& children = GetChildrenInternal();
    const size_t count = children.size();
    for (size_t i = 0; i < count && i < children.size(); ++i)
    {
        Transform* child = children[i];
        if (!IsRectTransform(child))
            continue;
        RectTransform* rectChild = static_cast<RectTransform*>(child);
        // The recursion goes down only where a rect changed, and each child sends its message
        // after its own descendants have sent theirs.
        if (rectChild->UpdateRectAndPosition() & kRectChanged)
        {
            rectChild->UpdateChildRectsRecursive();
            rectChild->SendMessage(kOnRectTransformDimensionsChange);
        }
    }
}

void RectTransform::TransformChangedHandler(Object* receiver, int, MessageData& data)
{
    static_cast<RectTransform*>(receiver)->OnTransformChanged(data.GetInt());
}

void RectTransform::OnTransformChanged(int mask)
{
    // The rect depends on the parent's, so a new parent means a new layout from the same anchors
    // and size delta.
    if (mask & kParentChanged)
    {
        UpdateAndNotifyDimensionsChange();
        return;
    }
    // Moves that come from layout or loading are skipped; UpdateRectAndPosition marks its own
    // messages with the layout bit.
    if ((mask & kPositionChanged) && (mask & (kLoadOrLayoutChange | kSiblingOrderChanged)) == 0)
    {
        const RectT<float> r = CalculateRectInParentSpace();
        const Vector3f local = GetLocalPosition();
        // Adds the distance between the actual position and the one layout would give. If the
        // anchored x is 10, layout gives 40 and the transform was moved to 55, the new anchored x
        // is 55 + 10 - 40 = 25, and layout then arrives at 55.
        const Vector2f anchored(local.x + m_AnchoredPosition.x - (r.x + r.width * m_Pivot.x),
                                local.y + m_AnchoredPosition.y - (r.y + r.height * m_Pivot.y));
        SetAnchoredPosition(anchored);
    }
}

// Must run while the old parent is still set, since both the rect and the world position depend on
// it.
RectTransform::ReparentCapture RectTransform::CaptureRectBeforeReparent()
{
    ReparentCapture captured;
    captured.rect = GetRect();
    captured.worldPosition = GetPosition();
    return captured;
}

void RectTransform::KeepWorldRectAfterReparent(const ReparentCapture& captured)
{
    // Brings m_CachedRect up to date under the new parent before the sizes are compared. If the
    // width was 100 and is now 160, the size delta shrinks by 60.
    UpdateRectAndPosition();
    m_SizeDelta.x += captured.rect.width - m_CachedRect.width;
    m_SizeDelta.y += captured.rect.height - m_CachedRect.height;
    UpdateRectAndPosition();

    // The offset is a world-space difference, so only the upper 3x3 part of the matrix is applied
    // and its translation is left out. The z result is not used, as the anchored position has only
    // x and y.
    const Vector3f d = captured.worldPosition - GetPosition();
    const Matrix4x4f m = GetParent() != nullptr ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;

    if (UpdateRectAndPosition() & kRectChanged)
    {
        UpdateChildRectsRecursive();
        SendMessage(kOnRectTransformDimensionsChange);
    }
}
