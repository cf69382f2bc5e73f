#pragma once
// Transform: a game object's local position, rotation and scale relative to
// its parent, and the ordered list of its children. Owns the children array
// (the links, not the child objects), the cache of its local-to-world matrix
// and the pending change bits of the setters without notification.
// Main thread only: the getters write the matrix cache.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/Transform/SceneRoots.h"
#include "Runtime/Objects/Transform/TransformType.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>

class Transform : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(Transform, Quelt::Component, ClassID(Transform), "Transform")

    typedef dynamic_array<ImmediatePtr<Transform>> TransformComList;
    typedef TransformComList::iterator iterator;

    // Bit set of SetParent.
    enum SetParentOption
    {
        kSetParentKeepWorld = 1,
        kSetParentKeepLocal = 2,
        kSetParentNoMessages = 8,
    };

    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    // Frees the children array only; neither children nor parent are told.
    ~Transform() override;

    // Object and component overrides.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void CheckConsistency() override;
    void Reset() override;
    uint32_t CalculateSupportedMessages() override;
    void SupportedMessagesDidChange(int mask) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    // After the component part: the pose, then the links, which the cloning
    // pass leaves out so that copies keep the links they were given. Readers
    // classify the scale right after the pose.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_LocalRotation, "m_LocalRotation", kSettingFieldFlag);
        transfer.Transfer(m_LocalPosition, "m_LocalPosition", kSettingFieldFlag);
        transfer.Transfer(m_LocalScale, "m_LocalScale", kSettingFieldFlag);
        if (transfer.IsReading())
            RecalculateTransformType();
        if ((transfer.GetFlags() & kIsCloningObject) == 0)
        {
            transfer.Transfer(m_Children, "m_Children", kHierarchyLinkFlag | kStrongReferenceFlag | kHideInEditorMask);
            transfer.Transfer(m_Father, "m_Father", kHierarchyLinkFlag | kHideInEditorMask);
        }
    }

    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }

    // Local pose.
    Vector3f GetLocalPosition() const { return m_LocalPosition; }
    Quaternionf GetLocalRotation() const { return m_LocalRotation; }
    Vector3f GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& p);
    void SetLocalRotation(const Quaternionf& q);
    void SetLocalRotationSafe(const Quaternionf& q);
    void SetLocalScale(const Vector3f& s);
    void SetLocalPositionAndRotation(const Vector3f& p, const Quaternionf& q);
    void SetLocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s);
    void SetLocalEulerAngles(const Vector3f& degrees, math::RotationOrder order);
    Vector3f GetLocalEulerAngles(math::RotationOrder order) const;

    // Without notification: the change waits in the pending bits.
    void SetLocalPositionWithoutNotification(const Vector3f& p);
    void SetLocalRotationWithoutNotification(const Quaternionf& q);
    void SetLocalScaleWithoutNotification(const Vector3f& s);
    void DirtyPositionMaskWithoutNotification() { m_PendingChanges |= kPositionChanged; }
    // Store only changes beyond 0.00001 (bulk writers such as animation).
    void SetLocalPositionOnCompareWithoutNotification(const Vector3f& p);
    void SetLocalRotationOnCompareWithoutNotification(const Quaternionf& q);
    void SetLocalScaleOnCompareWithoutNotification(const Vector3f& s);
    void CopyTRSNoNotification(const Transform& other);

    // World pose.
    // A root's position is its local one: inline, so that a binding copies
    // it straight into its caller's storage.
    Vector3f GetPosition() const { return m_Father.Get() == nullptr ? m_LocalPosition : GetPositionBelowParent(); }
    Quaternionf GetRotation() const { return m_Father.Get() == nullptr ? m_LocalRotation : GetRotationBelowParent(); }
    void GetPositionAndRotation(Vector3f& p, Quaternionf& q) const;
    TransformType GetPositionAndRotationWithTransformType(Vector3f& p, Quaternionf& q) const;
    void SetPosition(const Vector3f& w);
    void SetRotation(const Quaternionf& q);
    void SetRotationSafe(const Quaternionf& q);
    void SetPositionWithoutNotification(const Vector3f& w);
    void SetRotationWithoutNotification(const Quaternionf& q);
    void SetPositionAndRotation(const Vector3f& p, const Quaternionf& q);
    void SetPositionAndRotationSafe(const Vector3f& p, const Quaternionf& q);
    void SetPositionAndRotationWithoutNotification(const Vector3f& p, const Quaternionf& q);
    void SetPositionAndRotationSafeWithoutNotification(const Vector3f& p, const Quaternionf& q);
    void SetPositionWithLocalOffset(const Vector3f& w, const Vector3f& offset);
    Vector3f TransformPointWithLocalOffset(const Vector3f& p, const Vector3f& offset) const;

    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;
    void SetWorldRotationAndScale(const Matrix3x3f& m);
    void SetWorldRotationAndScaleWithoutNotification(const Matrix3x3f& m);

    // Angles in radians.
    void RotateAround(const Vector3f& worldAxis, float angle);
    void RotateAroundSafe(const Vector3f& worldAxis, float angle);
    void RotateAroundLocal(const Vector3f& localAxis, float angle);
    void RotateAroundLocalSafe(const Vector3f& localAxis, float angle);

    // Matrices.
    TransformType CalculateTransformMatrix(Matrix4x4f& out) const;
    TransformType CalculateTransformMatrixIterative(Matrix4x4f& out) const;
    TransformType CalculateLocalTransformMatrix(Matrix4x4f& out) const;
    TransformType CalculateTransformMatrixDisableScale(Matrix4x4f& out) const;
    TransformType CalculateTransformMatrixScaleDelta(Matrix4x4f& out) const;
    void CalculateScaleOnlyMatrix(Matrix4x4f& world, Matrix4x4f& scaleOnly) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    TransformType GetInternalTransformType() const { return m_LocalTransformType; }
    void RecalculateTransformType() { m_LocalTransformType = ComputeLocalTransformType(m_LocalScale); }

    // Points and directions.
    Vector3f TransformPoint(const Vector3f& p) const;
    Vector3f InverseTransformPoint(const Vector3f& p) const;
    Vector3f TransformVector(const Vector3f& v) const;
    Vector3f InverseTransformVector(const Vector3f& v) const;
    Vector3f TransformDirection(const Vector3f& d) const { return RotateVectorByQuat(GetRotation(), d); }
    Vector3f InverseTransformDirection(const Vector3f& d) const;

    // Hierarchy. GetChild does not check the index.
    Transform* GetParent() const { return m_Father; }
    ImmediatePtr<Transform>& GetParentPtrInternal() { return m_Father; }
    int GetChildrenCount() const { return int(m_Children.size()); }
    // Unused-asset marking: every child, then the parent (ID 0 without one).
    void MarkDependencies(GarbageCollectorThreadState& state) const;
    Transform& GetChild(int i) const { return *m_Children[i]; }
    iterator begin() { return m_Children.begin(); }
    iterator end() { return m_Children.end(); }
    TransformComList& GetChildrenInternal() { return m_Children; }
    Transform& GetRoot();
    bool IsSceneRoot() const { return m_Father.Get() == nullptr; }
    int GetOrder() const;
    iterator Find(const Transform* child);
    Transform* FindPreviousSibling() const;
    QueltScene* GetScene() const;
    SceneRootNode& GetSceneRootNode() { return m_RootNode; }
    // Leaves the scene's root list; the recorded scene is kept.
    static void UnlinkFromSceneRoots(Transform& transform) { transform.m_RootNode.Unlink(); }

    bool SetParent(Transform* newParent, SetParentOption options = kSetParentKeepWorld);
    // Repair of a game object with two transforms: this one takes the other's
    // place in the hierarchy, its children and, when asked, its local values.
    void MergeFrom(Transform& from, bool takeLocalValues);
    void RemoveFromParent(bool notify);
    void ClearChild(Transform* child);
    void ClearChildrenParentPointer();
    void SetSiblingIndex(int i) { SetSiblingIndexInternal(i, true); }
    void SetAsFirstSibling() { SetSiblingIndexInternal(0, true); }
    void SetAsLastSibling() { SetSiblingIndexInternal(2147483647, true); }
    void SetSiblingIndexInternal(int i, bool notify);
    void MoveAfter(Transform* other);
    void UpdateAllChildrenOrders() {}
    void ThreadedCleanup() {}

    // Lookup by names; see TransformPath.h for the free functions.
    Transform* FindDescendantByPath(const char* path, bool activeOnly);
    Transform* FindDescendantByName(const char* name);

    // Notification.
    void SendTransformChanged(int mask);
    void SendTransformChangedToModifiedTransforms();
    void SendBeforeParentingChanged();
    void SetCacheDirty();
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);
    bool GetChangedFlag() const { return m_ChangedFlag; }
    void SetChangedFlag(bool changed) { m_ChangedFlag = changed; }
    uint8_t GetPendingChangesInternal() const { return m_PendingChanges; }
    bool IsWorldMatrixCacheValidInternal() const { return m_WorldMatrixCacheValid; }
    bool GetNotifyTransformChangedInternal() const { return m_NotifyTransformChanged; }

protected:
    // Rect transforms always notify.
    void SetNotifyTransformChangedInternal(bool notify) { m_NotifyTransformChanged = notify; }
    // Stores the pose without any compare or message (layouts drive it).
    void SetLocalPositionNoCompareInternal(const Vector3f& p) { m_LocalPosition = p; }
    void AddPendingChangesInternal(int bits) { m_PendingChanges = uint8_t(m_PendingChanges | bits); }

private:
    // Erases the child entries that read as null (a child that could not be
    // loaded, or a reference of another class), with the consistency
    // check's message.
    void EraseMissingChildren();
    enum
    {
        kMaxUncachedChain = 31
    };

    Matrix4x4f& LocalMatrix(Matrix4x4f& out) const;
    // Pre-order over this transform and its descendants without recursion
    // (hierarchies may be deeper than the thread's stack). visit(t, value,
    // childValue) returns whether to descend; the children then get
    // childValue. The child array is re-read at every step, since receivers
    // may change the hierarchy.
    template <class Value, class Visit> void WalkSubtree(Value value, Visit visit);
    // This transform and its ancestors, root first, into chain.
    void CollectAncestry(dynamic_array<const Transform*>& chain) const;
    Vector3f GetPositionBelowParent() const;
    Quaternionf GetRotationBelowParent() const;
    Vector3f WorldToLocalPosition(const Vector3f& w) const;
    Quaternionf WorldToLocalRotation(const Quaternionf& q) const;

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    bool m_NotifyTransformChanged;
    mutable Matrix4x4f m_WorldMatrixCache;
    mutable TransformType m_WorldMatrixCacheType;
    mutable bool m_WorldMatrixCacheValid;
    bool m_ChangedFlag;
    uint8_t m_PendingChanges;
    TransformType m_LocalTransformType;
    TransformComList m_Children;
    ImmediatePtr<Transform> m_Father;
    SceneRootNode m_RootNode;
};

// Number of ancestors.
int GetTransformDepth(const Transform& t);
// True when ancestor is t or one of t's ancestors.
bool IsSameOrChildTransform(const Transform* t, const Transform* ancestor);
