// Reparenting, sibling order, removal from the parent and consistency repair.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <cstdint>

namespace
{
// Removes the first entry that refers to t and closes the gap, so the siblings keep their order. A
// transform that is not listed leaves the list as it is. The search is linear in the number of
// children.
void EraseFromList(Transform::TransformComList& list, const Transform* t)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->Get() == t)
        {
            list.erase(it);
            return;
        }
}

// Ignores a null game object, so callers can pass the result of OwnerOf unchecked.
void SendEmpty(Quelt::GameObject* go, const MessageIdentifier& message)
{
    if (go == nullptr)
        return;
    MessageData empty;
    go->SendMessageAny(message, empty);
}

inline Quelt::GameObject* OwnerOf(Transform* t)
{
    return t != nullptr ? t->GetGameObjectPtr() : nullptr;
}

inline float FiniteOrZero(float f)
{
    return std::isfinite(f) ? f : 0.0f;
}
} // namespace

// Returns true when the parent is the requested one at the end, including when it already was.
// Each refusal returns false before any link, pose or message has changed. A new child goes to the
// end of its parent's list.
bool Transform::SetParent(Transform* newParent, SetParentOption options)
{
    Transform* oldParent = m_Father;
    if (newParent == oldParent)
        return true;

    Quelt::GameObject* go = GetGameObjectPtr();
    Quelt::GameObject* newGo = OwnerOf(newParent);
    Quelt::GameObject* oldGo = OwnerOf(oldParent);
    // Only this object and the new parent are tested for destruction. The old parent is not, so a
    // child can still be moved out of one that is being destroyed.
    if ((go != nullptr && go->IsDestroying()) || (newGo != nullptr && newGo->IsDestroying()))
        return false;
    if ((oldGo != nullptr && oldGo->IsActivating()) || (newGo != nullptr && newGo->IsActivating()))
    {
        ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.",
                          GetInstanceID());
        return false;
    }
    // Only a transform with children can be an ancestor of another; a leaf
    // (the common case when building a hierarchy) needs no walk up.
    if (newParent == this || (!m_Children.empty() && IsSameOrChildTransform(newParent, this)))
        return false;

    const bool noMessages = (options & kSetParentNoMessages) != 0;
    const bool keepWorld = (options & kSetParentKeepWorld) != 0;
    // Receivers run before the world pose is read below, so a pose they change here is the one
    // that gets kept.
    if (!noMessages)
        SendBeforeParentingChanged();

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    // Must come before the relinking: the world getters go through m_Father and would otherwise
    // combine the old local values with the new parent.
    if (keepWorld)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }

    const bool isRect = GetClassID() == ClassID(RectTransform);
    RectTransform::ReparentCapture rectCapture;
    if (isRect)
        rectCapture = static_cast<RectTransform*>(this)->CaptureRectBeforeReparent();

    if (oldParent != nullptr)
        EraseFromList(oldParent->m_Children, this);
    if (newParent != nullptr)
        newParent->m_Children.push_back(this);
    m_Father = newParent;

    // The conversion of the pose sits in this branch too. With kSetParentNoMessages the local
    // values therefore stay as they are, even if kSetParentKeepWorld is also set.
    if (!noMessages)
    {
        int mask;
        if (keepWorld)
        {
            if (newParent != nullptr)
            {
                // Expresses the world pose in the new parent's space. With an unrotated parent at
                // (10, 0, 0) and scale 2, world position (14, 0, 0) becomes local (2, 0, 0). With
                // a parent turned 90 degrees about y, a world turn of 120 degrees about y becomes
                // a local one of 30.
                m_LocalPosition = newParent->InverseTransformPoint(worldPosition);
                m_LocalRotation = NormalizeQuaternionSafe(Conjugate(newParent->GetRotation()) * worldRotation);
            }
            else
            {
                m_LocalPosition = worldPosition;
                m_LocalRotation = NormalizeQuaternionSafe(worldRotation);
            }
            SetWorldRotationAndScaleWithoutNotification(worldRotationAndScale);
            if (isRect)
                static_cast<RectTransform*>(this)->KeepWorldRectAfterReparent(rectCapture);
            mask = kParentChanged;
        }
        else
            mask = kParentChanged | kAllPoseChanged;
        // Sent once the links and the pose are final, so receivers see the new hierarchy. Keeping
        // the local pose moves the object in the world, hence the pose bits in that mask.
        SendTransformChanged(mask);
        SendEmpty(oldGo, kTransformChildrenChanged);
        SendEmpty(newGo, kTransformChildrenChanged);
    }

    // A former root leaves the scene's root list, while a child that lost its parent joins that of
    // the active scene. m_Father is read again because receivers of the messages above may have
    // given this transform another parent.
    if (oldParent == nullptr)
        UnlinkFromSceneRoots(*this);
    else if (newParent == nullptr && m_Father.Get() == nullptr)
    {
        if (ISceneRoots* roots = GetISceneRoots())
            if (QueltScene* scene = roots->GetActiveScene())
                roots->AddRootTransform(scene, *this);
    }

    SetCacheDirty();
    return true;
}

// Takes this transform out of its parent's list only; its own children stay attached. A root
// returns at once without messages, and a transform without a game object is unlinked silently.
void Transform::RemoveFromParent(bool notify)
{
    Transform* parent = m_Father;
    if (parent == nullptr)
        return;
    Quelt::GameObject* go = GetGameObjectPtr();
    const bool tell = notify && go != nullptr;
    if (tell)
    {
        SendEmpty(go, kBeforeTransformParentChanged);
        for (size_t i = 0; i < m_Children.size(); ++i)
            if (Transform* child = m_Children[i])
                child->SendBeforeParentingChanged();
    }

    // Checking the last entry first avoids the linear search when children are removed from last
    // to first.
    TransformComList& siblings = parent->m_Children;
    if (!siblings.empty() && siblings.back().Get() == this)
        siblings.pop_back();
    else
        EraseFromList(siblings, this);

    if (tell)
    {
        SendTransformChanged(kParentChanged);
        SendEmpty(parent->GetGameObjectPtr(), kTransformChildrenChanged);
    }
    // m_Father still names the former parent: the caller destroys this transform.
}

// Drops the entry from the list only; the child's own m_Father is left untouched.
void Transform::ClearChild(Transform* child)
{
    EraseFromList(m_Children, child);
}

void Transform::ClearChildrenParentPointer()
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            if (child->m_Father.Get() == this)
                child->m_Father = nullptr;
}

// The index counts positions in the final list. Moving D to 1 in A, B, C, D first leaves A, B, C
// and then gives A, D, B, C. Roots are ignored.
void Transform::SetSiblingIndexInternal(int index, bool notify)
{
    Transform* parent = m_Father;
    if (parent == nullptr)
        return;
    TransformComList& list = parent->m_Children;
    const size_t n = list.size();
    if (index >= 0 && size_t(index) < n && list[size_t(index)].Get() == this)
        return;

    size_t target = 0;
    if (n != 0)
    {
        // Negative indices wrap to huge unsigned values and so mean last.
        const uint64_t wide = uint64_t(int64_t(index));
        // With four siblings, both 10 and -1 give 3, the last place.
        target = wide > uint64_t(n - 1) ? n - 1 : size_t(wide);
    }
    EraseFromList(list, this);
    if (target > list.size())
        target = list.size();
    list.insert(list.begin() + target, ImmediatePtr<Transform>(this));

    if (notify)
        SendTransformChanged(kSiblingOrderChanged);
}

// Null means first place. An other that is not a sibling puts this transform last, while this
// transform itself or one of its descendants changes nothing.
void Transform::MoveAfter(Transform* other)
{
    if (other == nullptr)
    {
        SetSiblingIndexInternal(0, true);
        return;
    }
    Transform* parent = m_Father;
    if (IsSameOrChildTransform(other, this) || parent == nullptr || parent->m_Children.size() < 2)
        return;

    TransformComList& list = parent->m_Children;
    // Erased before the search, since erasing shifts the entries. For A in A, B, C moved after B,
    // the list becomes B, C and then B, A, C.
    EraseFromList(list, this);
    auto it = list.begin();
    for (; it != list.end(); ++it)
        if (it->Get() == other)
            break;
    if (it != list.end())
        list.insert(it + 1, ImmediatePtr<Transform>(this));
    else
        list.push_back(this);
    SendTransformChanged(kSiblingOrderChanged);
}

void Transform::EraseMissingChildren()
{
    for (size_t i = 0; i < m_Children.size();)
    {
        if (m_Children[i].Get() != nullptr)
        {
            ++i;
            continue;
        }
        ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
        m_Children.erase(m_Children.begin() + i);
    }
}

// Repairs values first, then the links in both directions: the parent must list this transform,
// and each listed child must be present once and name this transform as its parent.
void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    for (int i = 0; i < 4; ++i)
        m_LocalRotation[i] = FiniteOrZero(m_LocalRotation[i]);
    for (int i = 0; i < 3; ++i)
    {
        m_LocalPosition[i] = FiniteOrZero(m_LocalPosition[i]);
        m_LocalScale[i] = FiniteOrZero(m_LocalScale[i]);
    }
    m_LocalRotation = NormalizeQuaternionSafe(m_LocalRotation);

    if (Transform* parent = m_Father)
        if (parent->Find(this) == parent->end())
            parent->m_Children.push_back(this);

    // Must run before the loop below, which dereferences each child without a null check.
    EraseMissingChildren();
    size_t i = 0;
    while (i < m_Children.size())
    {
        Transform* child = m_Children[i];
        if (child->m_Father.Get() == this)
        {
            bool erased = false;
            // Runs backwards so that an erase does not shift entries still to be checked. The
            // first occurrence keeps its place: A, B, A becomes A, B.
            for (size_t j = m_Children.size(); j-- > i + 1;)
                if (m_Children[j].Get() == child)
                {
                    m_Children.erase(m_Children.begin() + j);
                    erased = true;
                }
            if (erased)
                ErrorStringObject("CheckConsistency: Transform child is linked multiple times to parent; removed "
                                  "extraneous links from parent",
                                  child->GetInstanceID());
            ++i;
            continue;
        }
        // The child keeps the parent it names. The index stays, because the next entry has moved
        // into this slot.
        m_Children.erase(m_Children.begin() + i);
        ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
    }
}

void Transform::MergeFrom(Transform& from, bool takeLocalValues)
{
    m_NotifyTransformChanged = from.m_NotifyTransformChanged;

    if (Transform* parent = from.m_Father)
    {
        from.m_Father = nullptr;
        TransformComList& siblings = parent->m_Children;
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            if (siblings[i].Get() != &from)
                continue;
            // A transform that already has a parent keeps it, and the other's entry is just
            // dropped. Otherwise it takes over the same slot, which preserves the sibling index,
            // and stops being a scene root.
            if (m_Father)
                siblings.erase(siblings.begin() + i);
            else
            {
                siblings[i] = this;
                UnlinkFromSceneRoots(*this);
                m_Father = parent;
            }
            break;
        }
    }

    for (size_t i = 0; i < from.m_Children.size(); ++i)
    {
        Transform* child = from.m_Children[i];
        // Skips missing children and those already listed here, so that no child is entered twice.
        if (!child || Find(child) != end())
            continue;
        m_Children.push_back(child);
        child->m_Father = this;
    }
    from.m_Children.clear_dealloc();

    if (!takeLocalValues)
        return;
    SetLocalPositionWithoutNotification(from.m_LocalPosition);
    // Unchanged unless it differs beyond the layout tolerance; a change
    // recalculates the rectangle and reports the new dimensions.
    if (GetClassID() == ClassID(RectTransform))
        static_cast<RectTransform&>(*this).SetAnchoredPosition(
            Vector2f(from.m_LocalPosition.x, from.m_LocalPosition.y));
    SetLocalRotationWithoutNotification(from.m_LocalRotation);
    SetLocalScaleWithoutNotification(from.m_LocalScale);
    RecalculateTransformType();
}
