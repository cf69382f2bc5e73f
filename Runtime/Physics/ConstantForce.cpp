/*
 * Pushes a Rigidbody with four stored vectors and opens those vectors to serialization and
 * scripts. While registered with the fixed behaviour manager, the component gets FixedUpdate from
 * the manager's tick, looks up the body on its own game object and hands it the vectors. The
 * setters only store a value, so a change takes effect at the next FixedUpdate. The script calls
 * at the end go through the same getters and setters and are published as one table.
 */
#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/Rigidbody.h"

QUELT_IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

ConstantForce::ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Force(0, 0, 0), m_RelativeForce(0, 0, 0), m_Torque(0, 0, 0), m_RelativeTorque(0, 0, 0),
      m_FixedUpdateNode(this)
{
}

void ConstantForce::Reset()
{
    Behaviour::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0, 0, 0);
}

// Each kind of transfer instantiates this one body, so they visit the base data and the vectors in
// the same order. The list node is left out because it is only runtime registration.
template <class TransferFunction> void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Force);
    TRANSFER(m_RelativeForce);
    TRANSFER(m_Torque);
    TRANSFER(m_RelativeTorque);
}

void ConstantForce::AddToManager()
{
    // The node is a member built around this component, and the same node must be passed on
    // removal.
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

void ConstantForce::FixedUpdate()
{
    // GetGameObject below returns a reference, so a component without a game object has to leave
    // here.
    if (GetGameObjectPtr() == nullptr)
        return;
    // The body is looked up anew in each call instead of being cached, so one added or removed
    // between steps is noticed.
    Rigidbody* body =
        static_cast<Rigidbody*>(GetGameObject().QueryComponentExactTypeImplementation(int(ClassID(Rigidbody))));
    if (body == nullptr)
    {
        ErrorStringObject("ConstantForce requires a Rigidbody component, but non is present.", GetInstanceID());
        return;
    }
    // The body adds the contributions up. With 0 as the last argument, a force of 10 on mass 1
    // adds 10 * 0.02 = 0.2 to the velocity in a step of 0.02.
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}

namespace
{
using ScriptBindings::Self;

#define QUELT_CONSTANT_FORCE_VECTOR(name, Getter, Setter)                                                              \
    void ConstantForce_INTERNAL_get_##name(ScriptingObjectPtr self, Vector3f* value)                                   \
    {                                                                                                                  \
        *value = Self<ConstantForce>(self).Getter();                                                                   \
    }                                                                                                                  \
    void ConstantForce_INTERNAL_set_##name(ScriptingObjectPtr self, const Vector3f* value)                             \
    {                                                                                                                  \
        Self<ConstantForce>(self).Setter(*value);                                                                      \
    }
QUELT_CONSTANT_FORCE_VECTOR(force, GetForce, SetForce)
QUELT_CONSTANT_FORCE_VECTOR(relativeForce, GetRelativeForce, SetRelativeForce)
QUELT_CONSTANT_FORCE_VECTOR(torque, GetTorque, SetTorque)
QUELT_CONSTANT_FORCE_VECTOR(relativeTorque, GetRelativeTorque, SetRelativeTorque)
#undef QUELT_CONSTANT_FORCE_VECTOR

#define QUELT_ROW(name)                                                                                                \
    {                                                                                                                  \
        "QueltEngine.ConstantForce::" #name, reinterpret_cast<const void*>(&ConstantForce_##name)                      \
    }
const PhysicsInternalCallRow kConstantForceInternalCalls[] = {
    QUELT_ROW(INTERNAL_get_force),
    QUELT_ROW(INTERNAL_set_force),
    QUELT_ROW(INTERNAL_get_relativeForce),
    QUELT_ROW(INTERNAL_set_relativeForce),
    QUELT_ROW(INTERNAL_get_torque),
    QUELT_ROW(INTERNAL_set_torque),
    QUELT_ROW(INTERNAL_get_relativeTorque),
    QUELT_ROW(INTERNAL_set_relativeTorque),
    {nullptr, nullptr},
};
#undef QUELT_ROW
} // namespace

// The table is static and ends in a row of nulls, so a reader can stop there without a count.
const PhysicsInternalCallRow* GetConstantForceInternalCalls()
{
    return kConstantForceInternalCalls;
}
