// The script calls of the 2D distance joint. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Joints2D.h"

namespace joint2d_bindings
{
// Gives scripts access to the distance joint's three settings. Each call resolves the managed
// wrapper to its native joint, then forwards to one getter or setter, and the table at the end
// pairs each function with its script class and method name. No state is kept here.
float DistanceJoint2D_get_distance(MonoObject* self)
{
    const DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    return o.GetDistance();
}

void DistanceJoint2D_set_distance(MonoObject* self, float v)
{
    DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    // SetDistance bounds the value and also updates a live Box2D joint, so no rebuild is requested
    // here.
    o.SetDistance(v);
}

bool DistanceJoint2D_get_maxDistanceOnly(MonoObject* self)
{
    const DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    return o.GetMaxDistanceOnly();
}

void DistanceJoint2D_set_maxDistanceOnly(MonoObject* self, uint8_t value)
{
    DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    // The flag arrives as a byte; any nonzero value, such as 2, counts as true.
    const bool v = value != 0;
    // A changed value makes the native setter rebuild an existing joint, while an equal one
    // returns early.
    o.SetMaxDistanceOnly(v);
}

bool DistanceJoint2D_get_autoConfigureDistance(MonoObject* self)
{
    const DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    return o.GetAutoConfigureDistance();
}

void DistanceJoint2D_set_autoConfigureDistance(MonoObject* self, uint8_t value)
{
    DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    const bool v = value != 0;
    o.SetAutoConfigureDistance(v);
}

// The null row ends the table, so new rows go before it.
const Physics2DInternalCallRow kDistanceJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("DistanceJoint2D", "get_distance", DistanceJoint2D_get_distance),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "set_distance", DistanceJoint2D_set_distance),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "get_maxDistanceOnly", DistanceJoint2D_get_maxDistanceOnly),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "set_maxDistanceOnly", DistanceJoint2D_set_maxDistanceOnly),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "get_autoConfigureDistance", DistanceJoint2D_get_autoConfigureDistance),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "set_autoConfigureDistance", DistanceJoint2D_set_autoConfigureDistance),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
