// The script calls of the 2D physics material. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

namespace joint2d_bindings
{
// Builds the native half of a material whose managed object already exists as self. The native
// object is produced, reset and named first and bound to the wrapper last.
void PhysicsMaterial2D_Internal_Create(MonoObject* self, MonoString* name)
{
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(ClassID(PhysicsMaterial2D), 0, kMemBaseObject, kCreateObjectDefault));
    SmartResetObject(*material);
    // The ICallString temporary lives until the end of this statement, which keeps the c_str()
    // pointer valid for the whole SetName call. Splitting the expression could leave it dangling.
    material->SetName(ICallString(name).AsUTF8().c_str());
    Scripting::BindWrapperToObject(self, material);
}

// The lookup hands back a reference, so these four accessors have no null branch of their own.
// Values pass through unchanged: neither setter clamps or checks its argument here.
float PhysicsMaterial2D_get_friction(MonoObject* self)
{
    const PhysicsMaterial2D& o = ObjectFromWrapperOrRaise<PhysicsMaterial2D>(self);
    return o.GetFriction();
}

void PhysicsMaterial2D_set_friction(MonoObject* self, float v)
{
    PhysicsMaterial2D& o = ObjectFromWrapperOrRaise<PhysicsMaterial2D>(self);
    o.SetFriction(v);
}

float PhysicsMaterial2D_get_bounciness(MonoObject* self)
{
    const PhysicsMaterial2D& o = ObjectFromWrapperOrRaise<PhysicsMaterial2D>(self);
    return o.GetBounciness();
}

void PhysicsMaterial2D_set_bounciness(MonoObject* self, float v)
{
    PhysicsMaterial2D& o = ObjectFromWrapperOrRaise<PhysicsMaterial2D>(self);
    o.SetBounciness(v);
}

// Pairs script names with the functions above. The row of null pointers closes the table, so a new
// call goes before it.
const Physics2DInternalCallRow kPhysicsMaterial2DCalls[] = {
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "Internal_Create", PhysicsMaterial2D_Internal_Create),
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "get_friction", PhysicsMaterial2D_get_friction),
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "set_friction", PhysicsMaterial2D_set_friction),
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "get_bounciness", PhysicsMaterial2D_get_bounciness),
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "set_bounciness", PhysicsMaterial2D_set_bounciness),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
