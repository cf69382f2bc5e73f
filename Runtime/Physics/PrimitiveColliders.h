#pragma once
// The box (65), sphere (135) and capsule (136) colliders: a centre offset and
// dimensions in the collider's local frame, turned into the kit's box,
// sphere and capsule geometries with the transform's lossy world scale baked
// in (kit shapes carry no scale). Main thread only.

#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

// The dimensions from the fields and a scale (the lossy scale times a
// factor), with the clamps that keep the kit's geometry valid.
Vector3f ScaledBoxHalfExtents(const Vector3f& size, const Vector3f& scale);
float ScaledSphereRadius(float radius, const Vector3f& scale);
// (radius, cylinder height).
void ScaledCapsuleRadiusAndHeight(float radius, float height, int direction, const Vector3f& scale, float& scaledRadius,
                                  float& cylinderHeight);
// The rotation a capsule's direction adds to its frame (kit capsules lie
// along x).
Quaternionf CapsuleDirectionRotation(int direction);
// A stored dimension or centre coordinate as read: one that is not a number
// becomes 0, one past 1e10 (or infinite) the bound, each with a warning
// naming the collider and the field.
void BoundStoredShapeValue(float& value, const char* field, const Collider& collider);
inline void BoundStoredCenter(const Collider& collider, Vector3f& center)
{
    BoundStoredShapeValue(center.x, "center x", collider);
    BoundStoredShapeValue(center.y, "center y", collider);
    BoundStoredShapeValue(center.z, "center z", collider);
}

class BoxCollider : public Collider
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(BoxCollider, Collider, ClassID(BoxCollider), "BoxCollider")
public:
    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    ShapeFrame GetShapeWorldFrame(const Transform& transform) const override;
    void TransformChanged(int flags) override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    Vector3f GetScaledHalfExtents(const Vector3f& factor = Vector3f(1, 1, 1)) const;

private:
    Vector3f m_Center;
    Vector3f m_Size;
};

class SphereCollider : public Collider
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(SphereCollider, Collider, ClassID(SphereCollider), "SphereCollider")
public:
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    ShapeFrame GetShapeWorldFrame(const Transform& transform) const override;
    void TransformChanged(int flags) override;
    AABB GetBounds() const override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetScaledRadius(const Vector3f& factor = Vector3f(1, 1, 1)) const;
    Vector3f GetGlobalCenter() const;

private:
    float m_Radius;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(CapsuleCollider, Collider, ClassID(CapsuleCollider), "CapsuleCollider")
public:
    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    ShapeFrame GetShapeWorldFrame(const Transform& transform) const override;
    void TransformChanged(int flags) override;
    AABB GetBounds() const override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    // (radius, cylinder height).
    void GetScaledRadiusAndHeight(float& radius, float& cylinderHeight,
                                  const Vector3f& factor = Vector3f(1, 1, 1)) const;
    ShapeFrame GetGlobalFrame() const;

private:
    PhysicsKit::Geometry MakeGeometry() const;

    float m_Radius;
    float m_Height;
    int m_Direction;
    Vector3f m_Center;
};

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    if (transfer.IsReading() && !transfer.IsCurrentVersion())
    {
        // Older boxes stored half their size.
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents");
        m_Size = extents * 2.0f;
    }
    else
        transfer.Transfer(m_Size, "m_Size", kSettingFieldFlag);
    transfer.Transfer(m_Center, "m_Center");
    if (transfer.IsReading())
    {
        BoundStoredShapeValue(m_Size.x, "size x", *this);
        BoundStoredShapeValue(m_Size.y, "size y", *this);
        BoundStoredShapeValue(m_Size.z, "size z", *this);
        BoundStoredCenter(*this, m_Center);
    }
}

template <class TransferFunction> void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", kSettingFieldFlag);
    transfer.Transfer(m_Center, "m_Center");
    if (transfer.IsReading())
    {
        BoundStoredShapeValue(m_Radius, "radius", *this);
        BoundStoredCenter(*this, m_Center);
    }
}

template <class TransferFunction> void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", kSettingFieldFlag);
    transfer.Transfer(m_Height, "m_Height", kSettingFieldFlag);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
    if (transfer.IsReading())
    {
        BoundStoredShapeValue(m_Radius, "radius", *this);
        BoundStoredShapeValue(m_Height, "height", *this);
        BoundStoredCenter(*this, m_Center);
    }
}
