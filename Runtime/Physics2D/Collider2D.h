#pragma once
// Collider2D (class 53, abstract): the base of the 2D colliders. Owns the
// collider's Box2D fixtures, which live on the body of the Rigidbody2D on its
// game object or nearest ancestor, else on the world's ground body, and
// rebuilds them whenever something baked into them changes. Fixtures exist
// only while the game object is active and the collider enabled. Every
// fixture carries its collider as user data. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <box2d/box2d.h>

class PhysicsMaterial2D;
class Rigidbody2D;

class Collider2D : public Behaviour
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Collider2D, Behaviour, ClassID(Collider2D), "Collider2D")
public:
    Collider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider2D() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(Quelt::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Builds the shape or shapes and hands them to CreateFixtures; nothing
    // while the game object is inactive.
    virtual void Create(Rigidbody2D* ignore) = 0;

    void FindAttachedBody(Rigidbody2D* ignore, b2Body*& body, Matrix4x4f& matrix) const;
    // shapes: null for the one shape in def.
    void CreateFixtures(const Matrix4x4f& matrix, b2FixtureDef& def, b2Body* body,
                        const dynamic_array<b2Shape*>* shapes = nullptr);
    void DestroyFixtures(bool notify);
    void Recreate(bool notify, Rigidbody2D* ignore);
    void RefilterFixtures();
    void WakeTouchingBodies();
    // The world is going and frees the fixtures itself.
    void ForgetFixtures()
    {
        m_Fixtures.clear();
        m_BodyRelativeMatrix.SetIdentity();
    }

    void GetMaterialValues(float& friction, float& bounciness) const;
    const PPtr<PhysicsMaterial2D>& GetMaterial() const { return m_Material; }
    void SetMaterial(const PPtr<PhysicsMaterial2D>& material);
    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    Object* GetEffector() const { return m_Effector; }

    Rigidbody2D* GetAttachedRigidbody(bool search) const;
    b2Body* GetBody() const { return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody(); }
    bool IsTouching(Collider2D* other);
    bool IsTouchingLayers(uint32_t layerMask);
    bool OverlapPoint(const Vector2f& point) const;
    AABB GetBounds() const;

    int GetShapeCount() const { return int(m_Fixtures.size()); }
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    int GetErrorState() const { return m_ErrorState; }
    const Matrix4x4f& GetBodyRelativeMatrix() const { return m_BodyRelativeMatrix; }

protected:
    void SetErrorState(int state) { m_ErrorState = state; }
    // Old data's "m_Center"; a non-finite value becomes (0, 0).
    void SetOffsetWithoutRebuild(const Vector2f& offset)
    {
        m_Offset = (offset.x - offset.x == 0.0f && offset.y - offset.y == 0.0f) ? offset : Vector2f(0.0f, 0.0f);
    }
    // Active game object and enabled.
    bool IsActiveAndEnabled() const;
    // After a shape setting changed: destroy with notification when active
    // and enabled, then create again.
    void RecreateAfterSettingChange();

private:
    static void OnTransformChangedMessage(Object* receiver, int, MessageData& data);
    static void OnLayerChangedMessage(Object* receiver, int, MessageData& data);
    static void OnDidAddComponentMessage(Object* receiver, int, MessageData& data);
    static void OnDidRemoveComponentMessage(Object* receiver, int, MessageData& data);
    void OnTransformChanged(int flags);
    void FindEffector();

    float m_Density;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    Vector2f m_Offset;

    int32_t m_ErrorState;
    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_BodyRelativeMatrix;
    Vector3f m_BodyScale;
    Object* m_Effector;
};

// The convex-polygon check the box (and later polygons) run before Box2D
// sees their points.
bool IsValidConvexPolygon2D(const b2Vec2* points, int count);

class BoxCollider2D : public Collider2D
{
    QUELT_DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D, ClassID(BoxCollider2D), "BoxCollider2D")
public:
    BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    // Fits the box to the game object's local bounds, when it has any.
    void SmartReset() override;
    void CheckConsistency() override;
    void Create(Rigidbody2D* ignore) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);

private:
    Vector2f m_Size;
};

class CircleCollider2D : public Collider2D
{
    QUELT_DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D, ClassID(CircleCollider2D), "CircleCollider2D")
public:
    CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    void Create(Rigidbody2D* ignore) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    float m_Radius;
};
