/*
 * Feeds three stored values, a world force, a body-axes force and a torque, into the rigid body
 * beside the component. AddToManager files m_FixedUpdateNode with the fixed behaviour manager and
 * RemoveFromManager takes the same node out, so the node has to outlive its filing. FixedUpdate
 * looks the body up afresh on each call and keeps no pointer to it between steps.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(PhysicsUpdateBehaviour2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(ConstantForce2D)

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

void PhysicsUpdateBehaviour2D::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

ConstantForce2D::ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : PhysicsUpdateBehaviour2D(label, mode), m_Force(0.0f, 0.0f), m_RelativeForce(0.0f, 0.0f), m_Torque(0.0f)
{
}

void ConstantForce2D::Reset()
{
    PhysicsUpdateBehaviour2D::Reset();
    m_Force = Vector2f(0.0f, 0.0f);
    m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    PhysicsUpdateBehaviour2D::CheckConsistency();
    // One bad coordinate clears the whole vector: (NaN, 1) becomes (0, 0), not (0, 1). The setters
    // store what they are given, so the test for finite values sits here.
    if (!std::isfinite(m_Force.x) || !std::isfinite(m_Force.y))
        m_Force = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_RelativeForce.x) || !std::isfinite(m_RelativeForce.y))
        m_RelativeForce = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

template <class TransferFunction> void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Force);
    TRANSFER(m_RelativeForce);
    TRANSFER(m_Torque);
}

void ConstantForce2D::FixedUpdate()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    // Only a body on this game object, never one on a parent.
    Rigidbody2D* body =
        static_cast<Rigidbody2D*>(GetGameObject().QueryComponentExactTypeImplementation(int(ClassID(Rigidbody2D))));
    if (body == nullptr)
        return;
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    // Scales degree-based units to radian-based ones: a stored 90 reaches the body as about
    // 1.5708.
    body->AddTorque(m_Torque * 0.017453292f, 0);
}
