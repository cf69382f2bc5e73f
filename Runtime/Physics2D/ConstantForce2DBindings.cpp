// The script calls of the 2D constant force. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/ConstantForce2D.h"

namespace joint2d_bindings
{
// Vectors cross the script boundary through a pointer, in both directions; the torque calls
// further down pass their float by value.
void ConstantForce2D_INTERNAL_get_force(MonoObject* self, Vector2f* value)
{
    // The lookup gives a reference, so there is no null case to handle below, and it comes before
    // anything is written to value.
    const ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    *value = o.GetForce();
}

void ConstantForce2D_INTERNAL_set_force(MonoObject* self, const Vector2f* value)
{
    ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    // Copies the vector to a local first, so the setter works on native memory and not on the
    // script's.
    const Vector2f v = *value;
    o.SetForce(v);
}

void ConstantForce2D_INTERNAL_get_relativeForce(MonoObject* self, Vector2f* value)
{
    const ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    *value = o.GetRelativeForce();
}

void ConstantForce2D_INTERNAL_set_relativeForce(MonoObject* self, const Vector2f* value)
{
    // The vector is stored in body axes and is not rotated here; FixedUpdate hands it to
    // AddRelativeForce.
    ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    const Vector2f v = *value;
    o.SetRelativeForce(v);
}

float ConstantForce2D_get_torque(MonoObject* self)
{
    const ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    return o.GetTorque();
}

void ConstantForce2D_set_torque(MonoObject* self, float v)
{
    ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    // Stores the degree-based number unscaled. FixedUpdate applies the radian factor, so reading
    // the torque back gives 90 after setting 90.
    o.SetTorque(v);
}

// Ties script class and method names to the functions above. The null row closes the table, so new
// rows go before it.
const Physics2DInternalCallRow kConstantForce2DCalls[] = {
    QUELT_JOINT2D_CALL("ConstantForce2D", "INTERNAL_get_force", ConstantForce2D_INTERNAL_get_force),
    QUELT_JOINT2D_CALL("ConstantForce2D", "INTERNAL_set_force", ConstantForce2D_INTERNAL_set_force),
    QUELT_JOINT2D_CALL("ConstantForce2D", "INTERNAL_get_relativeForce", ConstantForce2D_INTERNAL_get_relativeForce),
    QUELT_JOINT2D_CALL("ConstantForce2D", "INTERNAL_set_relativeForce", ConstantForce2D_INTERNAL_set_relativeForce),
    QUELT_JOINT2D_CALL("ConstantForce2D", "get_torque", ConstantForce2D_get_torque),
    QUELT_JOINT2D_CALL("ConstantForce2D", "set_torque", ConstantForce2D_set_torque),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
