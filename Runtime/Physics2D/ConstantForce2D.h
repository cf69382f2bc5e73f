#pragma once
// PhysicsUpdateBehaviour2D (class 246, abstract): a 2D behaviour filed with
// the fixed behaviour manager, so its FixedUpdate runs in every fixed step
// before the 2D world steps. ConstantForce2D (class 247): pushes the
// Rigidbody2D on its own game object with a world force, a body-axes force
// and a torque (degree-based units) every fixed step. Main thread only.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(PhysicsUpdateBehaviour2D, Behaviour, ClassID(PhysicsUpdateBehaviour2D),
                                        "PhysicsUpdateBehaviour2D")
public:
    PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

private:
    BehaviourListNode m_FixedUpdateNode;
};

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(ConstantForce2D, PhysicsUpdateBehaviour2D, ClassID(ConstantForce2D),
                                      "ConstantForce2D")
public:
    ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void FixedUpdate() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force) { m_Force = force; }
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque) { m_Torque = torque; }

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque;
};
