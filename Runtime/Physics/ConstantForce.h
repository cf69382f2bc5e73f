#pragma once
// ConstantForce (class 75): pushes the Rigidbody of its own game object with
// the same world force, body-axes force, world torque and body-axes torque
// in every fixed step, before the step simulates. It owns no kit object: the
// body's force operations decide what reaches the kit. Main thread only.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

class ConstantForce : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(ConstantForce, Behaviour, ClassID(ConstantForce), "ConstantForce")
public:
    ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& v) { m_Force = v; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& v) { m_RelativeForce = v; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& v) { m_Torque = v; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& v) { m_RelativeTorque = v; }

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    BehaviourListNode m_FixedUpdateNode;
};

struct PhysicsInternalCallRow;
// The eight script calls of the four vectors.
const PhysicsInternalCallRow* GetConstantForceInternalCalls();
