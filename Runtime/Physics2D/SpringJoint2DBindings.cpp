// The script calls of the 2D spring joint. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Joints2D.h"

namespace joint2d_bindings
{
// Gives scripts access to the spring joint's settings through small functions and a table that
// names them. Every function resolves the wrapper to a native SpringJoint2D before it forwards the
// call, and the native setters do the bounding, so a value read back can differ from the one
// written.
float SpringJoint2D_get_distance(MonoObject* self)
{
    const SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    return o.GetDistance();
}

// A distance of 0 is stored as 0.005, the lower bound in SetDistance.
void SpringJoint2D_set_distance(MonoObject* self, float v)
{
    SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    o.SetDistance(v);
}

float SpringJoint2D_get_dampingRatio(MonoObject* self)
{
    const SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    return o.GetDampingRatio();
}

// Values outside 0 to 1 are pulled to the nearer end by the native setter.
void SpringJoint2D_set_dampingRatio(MonoObject* self, float v)
{
    SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    o.SetDampingRatio(v);
}

float SpringJoint2D_get_frequency(MonoObject* self)
{
    const SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    return o.GetFrequency();
}

void SpringJoint2D_set_frequency(MonoObject* self, float v)
{
    SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    o.SetFrequency(v);
}

bool SpringJoint2D_get_autoConfigureDistance(MonoObject* self)
{
    const SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    return o.GetAutoConfigureDistance();
}

// CreateJoint consults this flag, and only for the first joint after activation.
void SpringJoint2D_set_autoConfigureDistance(MonoObject* self, uint8_t value)
{
    SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    // Any nonzero byte means true.
    const bool v = value != 0;
    o.SetAutoConfigureDistance(v);
}

// The closing null pair ends the table, so it has to stay last; a function without a row here is
// not listed for scripts.
const Physics2DInternalCallRow kSpringJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("SpringJoint2D", "get_distance", SpringJoint2D_get_distance),
    QUELT_JOINT2D_CALL("SpringJoint2D", "set_distance", SpringJoint2D_set_distance),
    QUELT_JOINT2D_CALL("SpringJoint2D", "get_dampingRatio", SpringJoint2D_get_dampingRatio),
    QUELT_JOINT2D_CALL("SpringJoint2D", "set_dampingRatio", SpringJoint2D_set_dampingRatio),
    QUELT_JOINT2D_CALL("SpringJoint2D", "get_frequency", SpringJoint2D_get_frequency),
    QUELT_JOINT2D_CALL("SpringJoint2D", "set_frequency", SpringJoint2D_set_frequency),
    QUELT_JOINT2D_CALL("SpringJoint2D", "get_autoConfigureDistance", SpringJoint2D_get_autoConfigureDistance),
    QUELT_JOINT2D_CALL("SpringJoint2D", "set_autoConfigureDistance", SpringJoint2D_set_autoConfigureDistance),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
