#pragma once
// RectTransform: the transform of user-interface objects. Owns a rectangle
// laid out inside the parent's rectangle (anchors, anchored position, size
// delta, pivot) and keeps it and the x and y of the local position
// consistent in both directions. Main thread only.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/Transform/Transform.h"

class RectTransform : public Transform
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(RectTransform, Transform, ClassID(RectTransform), "RectTransform")

    // What SetParent keeps of the rectangle across a relink.
    struct ReparentCapture
    {
        RectT<float> rect;
        Vector3f worldPosition;
    };

    enum UpdateResult
    {
        kLocalPositionChanged = 1,
        kRectChanged = 2,
    };

    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RectTransform() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    // The transform part, then the five layout values (the cached rectangle
    // is recomputed, never stored).
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AnchorMin, "m_AnchorMin");
        transfer.Transfer(m_AnchorMax, "m_AnchorMax");
        transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
        transfer.Transfer(m_SizeDelta, "m_SizeDelta");
        transfer.Transfer(m_Pivot, "m_Pivot");
    }

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void SupportedMessagesDidChange(int mask) override;
    void Deactivate(Quelt::DeactivateOperation operation) override;

    // Relative to the pivot; computed first when still all zero.
    RectT<float> GetRect();

    Vector2f GetAnchorMin() const { return m_AnchorMin; }
    Vector2f GetAnchorMax() const { return m_AnchorMax; }
    Vector2f GetAnchoredPosition() const { return m_AnchoredPosition; }
    Vector2f GetSizeDelta() const { return m_SizeDelta; }
    Vector2f GetPivot() const { return m_Pivot; }
    // Changes within the approximate compare are ignored.
    void SetAnchorMin(const Vector2f& v);
    void SetAnchorMax(const Vector2f& v);
    void SetAnchoredPosition(const Vector2f& v);
    void SetSizeDelta(const Vector2f& v);
    void SetPivot(const Vector2f& v);

    RectT<float> CalculateRectInParentSpace();
    // UpdateResult bits.
    int UpdateRectAndPosition();
    void UpdateAndNotifyDimensionsChange();
    void UpdateChildRectsRecursive();

    ReparentCapture CaptureRectBeforeReparent();
    void KeepWorldRectAfterReparent(const ReparentCapture& captured);

    static void TransformChangedHandler(Object* receiver, int messageID, MessageData& data);
    void OnTransformChanged(int mask);
    void InvokeReapplyDrivenProperties();

private:
    bool SetLayoutValue(Vector2f& field, const Vector2f& value);

    RectT<float> m_CachedRect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
};
