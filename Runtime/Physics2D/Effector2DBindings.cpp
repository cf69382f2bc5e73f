// The script calls of the 2D effectors: what every effector has, then each
// kind's own. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Effectors2D.h"

namespace joint2d_bindings
{
// Exposes the settings of the 2D effectors to scripts, first those of the common Effector2D type,
// then those of the area, point, buoyancy, platform and surface kinds. Each function turns the
// managed wrapper into a native object of the type it names, then makes one getter or setter call
// on it. Nothing is cached between calls, so the native object is the sole holder of the values.
// The table at the end connects the functions to their script names, and a function without a row
// there is not offered through it.
bool Effector2D_get_useColliderMask(MonoObject* self)
{
    // The helper yields a reference, so there is no null test here or in the functions below; a
    // wrapper that cannot be resolved is the helper's business, and the line after it relies on a
    // valid object.
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    return o.GetUseColliderMask();
}

void Effector2D_set_useColliderMask(MonoObject* self, uint8_t value)
{
    Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    // The script flag comes in as a byte rather than a C++ bool, and the comparison reduces it to
    // true or false: 0 gives false, 1 and 255 both give true. The other flag setters in this file
    // do the same.
    const bool v = value != 0;
    o.SetUseColliderMask(v);
}

int Effector2D_get_colliderMask(MonoObject* self)
{
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    // The mask is unsigned on the native side and a signed int on the script side. The bits carry
    // over unchanged, so a mask with all 32 bits set, 0xFFFFFFFF, reads as -1 in a script.
    return int(o.GetColliderMask());
}

void Effector2D_set_colliderMask(MonoObject* self, int v)
{
    Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    // This is the reverse of the getter's cast: -1 becomes 0xFFFFFFFF, and a mask with just bit 31
    // set, which a script sees as -2147483648, becomes 0x80000000. A negative number is therefore
    // a normal mask and must not be rejected or clamped.
    o.SetColliderMask(uint32_t(v));
}

// This query and the two designedFor queries after it have no setter in this file, so to scripts
// using this table they are read-only facts about the effector.
bool Effector2D_get_requiresCollider(MonoObject* self)
{
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    return o.GetRequiresCollider();
}

// Trigger and non-trigger use are asked about separately. Neither answer is worked out here from
// the other, so a caller must not treat one as the negation of the other.
bool Effector2D_get_designedForTrigger(MonoObject* self)
{
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    return o.GetDesignedForTrigger();
}

bool Effector2D_get_designedForNonTrigger(MonoObject* self)
{
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    return o.GetDesignedForNonTrigger();
}

// From here on the wrapper is resolved to a concrete kind instead of the common Effector2D, so
// these calls need an object of exactly the kind their name prefix gives, or one derived from it.
bool AreaEffector2D_get_useGlobalAngle(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetUseGlobalAngle();
}

void AreaEffector2D_set_useGlobalAngle(MonoObject* self, uint8_t value)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    // The uint8_t parameter is part of the call's signature towards the script runtime; changing
    // it to bool would skip this step and let a byte other than 0 or 1 end up in a bool.
    const bool v = value != 0;
    o.SetUseGlobalAngle(v);
}

float AreaEffector2D_get_forceAngle(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetForceAngle();
}

void AreaEffector2D_set_forceAngle(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    // The float goes on exactly as the script gave it, with no conversion of units and no limit
    // applied at this level. The same holds for the other float setters below, so any range rule
    // belongs in the effector class, where native callers meet it too.
    o.SetForceAngle(v);
}

float AreaEffector2D_get_forceMagnitude(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    // This reads from the effector each time, so after a set the script sees what the effector
    // reports, which need not be the number it passed in.
    return o.GetForceMagnitude();
}

void AreaEffector2D_set_forceMagnitude(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetForceMagnitude(v);
}

// Variation is passed as a value of its own and is not added to the magnitude here, so reading
// either one gives the setting and not a combined force.
float AreaEffector2D_get_forceVariation(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetForceVariation();
}

void AreaEffector2D_set_forceVariation(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetForceVariation(v);
}

// The area, point and buoyancy kinds each have their own drag calls instead of sharing one on
// Effector2D. A change to how drag is exposed must therefore be made in each group.
float AreaEffector2D_get_drag(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetDrag();
}

void AreaEffector2D_set_drag(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetDrag(v);
}

float AreaEffector2D_get_angularDrag(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetAngularDrag();
}

void AreaEffector2D_set_angularDrag(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetAngularDrag(v);
}

int AreaEffector2D_get_forceTarget(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    // The result reaches the script as a plain int. The getter's type must convert to int
    // implicitly, so turning it into a scoped enum would need a cast here.
    return o.GetForceTarget();
}

void AreaEffector2D_set_forceTarget(MonoObject* self, int v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    // The selection is handed over as a raw int without a check that it names a known choice.
    // SetForceTarget must accept an int, since C++ does not convert an int to an enum implicitly.
    o.SetForceTarget(v);
}

// The point effector repeats several property names of the area effector, such as forceMagnitude
// and drag. The functions stay separate because each resolves its wrapper to its own native type;
// pointing a PointEffector2D row at an AreaEffector2D function would ask for the wrong type.
float PointEffector2D_get_forceMagnitude(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceMagnitude();
}

void PointEffector2D_set_forceMagnitude(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetForceMagnitude(v);
}

float PointEffector2D_get_forceVariation(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceVariation();
}

void PointEffector2D_set_forceVariation(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    // Magnitude and variation are set by two independent calls, so a script that changes both
    // passes through a moment when just one of them is new.
    o.SetForceVariation(v);
}

// The distance scale belongs to the point effector alone in this file; no other kind has a call of
// that name.
float PointEffector2D_get_distanceScale(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetDistanceScale();
}

void PointEffector2D_set_distanceScale(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetDistanceScale(v);
}

float PointEffector2D_get_drag(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetDrag();
}

void PointEffector2D_set_drag(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    // Linear and angular drag are separate settings, and this call leaves the angular one to its
    // own setter.
    o.SetDrag(v);
}

float PointEffector2D_get_angularDrag(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetAngularDrag();
}

void PointEffector2D_set_angularDrag(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetAngularDrag(v);
}

// Source, target and mode are three separate int selections on the point effector. They share the
// same signature, so the compiler would not notice if two of them were swapped in the table.
int PointEffector2D_get_forceSource(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceSource();
}

void PointEffector2D_set_forceSource(MonoObject* self, int v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetForceSource(v);
}

int PointEffector2D_get_forceTarget(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceTarget();
}

void PointEffector2D_set_forceTarget(MonoObject* self, int v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetForceTarget(v);
}

int PointEffector2D_get_forceMode(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceMode();
}

void PointEffector2D_set_forceMode(MonoObject* self, int v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    // Like the source and target, the mode travels as a number, so the script's numbering and the
    // native numbering have to agree; nothing here translates between them.
    o.SetForceMode(v);
}

// The buoyancy group consists of float settings throughout, so there is no flag or enum conversion
// in it.
float BuoyancyEffector2D_get_surfaceLevel(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetSurfaceLevel();
}

void BuoyancyEffector2D_set_surfaceLevel(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetSurfaceLevel(v);
}

float BuoyancyEffector2D_get_density(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetDensity();
}

void BuoyancyEffector2D_set_density(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    // Density is simply stored through the effector's setter; this call does not look at the
    // colliders or bodies the effector may act on.
    o.SetDensity(v);
}

// Here the script name is linearDrag, while the area and point effectors use drag for theirs. The
// name has to stay as it is, since the table's string is built on it.
float BuoyancyEffector2D_get_linearDrag(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetLinearDrag();
}

void BuoyancyEffector2D_set_linearDrag(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetLinearDrag(v);
}

float BuoyancyEffector2D_get_angularDrag(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetAngularDrag();
}

void BuoyancyEffector2D_set_angularDrag(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetAngularDrag(v);
}

// The flow is described by three floats, its angle, magnitude and variation, each with its own
// pair of calls. No vector is put together here, so the angle can be set while the magnitude is
// zero and is still handed to the effector.
float BuoyancyEffector2D_get_flowAngle(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetFlowAngle();
}

void BuoyancyEffector2D_set_flowAngle(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetFlowAngle(v);
}

float BuoyancyEffector2D_get_flowMagnitude(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetFlowMagnitude();
}

void BuoyancyEffector2D_set_flowMagnitude(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetFlowMagnitude(v);
}

float BuoyancyEffector2D_get_flowVariation(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetFlowVariation();
}

void BuoyancyEffector2D_set_flowVariation(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    // The variation is passed on without being compared with the flow magnitude, so the order in
    // which a script sets the two makes no difference at this level.
    o.SetFlowVariation(v);
}

// The platform group has four flags followed by two arcs. Each flag is read and written alone, and
// switching one off here does not touch the others.
bool PlatformEffector2D_get_useOneWay(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetUseOneWay();
}

void PlatformEffector2D_set_useOneWay(MonoObject* self, uint8_t value)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    const bool v = value != 0;
    o.SetUseOneWay(v);
}

bool PlatformEffector2D_get_useOneWayGrouping(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetUseOneWayGrouping();
}

void PlatformEffector2D_set_useOneWayGrouping(MonoObject* self, uint8_t value)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    const bool v = value != 0;
    // Grouping can be set whether or not one-way behaviour is on, because this call does not
    // consult useOneWay. A script may set the two in either order.
    o.SetUseOneWayGrouping(v);
}

bool PlatformEffector2D_get_useSideFriction(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetUseSideFriction();
}

// Side friction and side bounce are separate flags with identical signatures. When editing, keep
// the getter, the setter and their two rows on the same flag, as a mix-up would still compile.
void PlatformEffector2D_set_useSideFriction(MonoObject* self, uint8_t value)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    const bool v = value != 0;
    o.SetUseSideFriction(v);
}

bool PlatformEffector2D_get_useSideBounce(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetUseSideBounce();
}

void PlatformEffector2D_set_useSideBounce(MonoObject* self, uint8_t value)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    const bool v = value != 0;
    o.SetUseSideBounce(v);
}

float PlatformEffector2D_get_surfaceArc(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetSurfaceArc();
}

void PlatformEffector2D_set_surfaceArc(MonoObject* self, float v)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    // The surface arc and the side arc are passed on independently; no check here relates one to
    // the other.
    o.SetSurfaceArc(v);
}

float PlatformEffector2D_get_sideArc(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetSideArc();
}

void PlatformEffector2D_set_sideArc(MonoObject* self, float v)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    o.SetSideArc(v);
}

// Speed and its variation follow the same pattern as the force settings above: two plain floats,
// with no sum or random pick made in this layer.
float SurfaceEffector2D_get_speed(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetSpeed();
}

void SurfaceEffector2D_set_speed(MonoObject* self, float v)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    o.SetSpeed(v);
}

float SurfaceEffector2D_get_speedVariation(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetSpeedVariation();
}

void SurfaceEffector2D_set_speedVariation(MonoObject* self, float v)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    o.SetSpeedVariation(v);
}

float SurfaceEffector2D_get_forceScale(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetForceScale();
}

void SurfaceEffector2D_set_forceScale(MonoObject* self, float v)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    // The scale is forwarded as given, so 0 and negative numbers also reach SetForceScale.
    o.SetForceScale(v);
}

// The surface effector's three flags, for contact force, friction and bounce, are independent of
// each other at this level, so any of the eight combinations can be requested.
bool SurfaceEffector2D_get_useContactForce(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetUseContactForce();
}

void SurfaceEffector2D_set_useContactForce(MonoObject* self, uint8_t value)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    const bool v = value != 0;
    o.SetUseContactForce(v);
}

bool SurfaceEffector2D_get_useFriction(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetUseFriction();
}

void SurfaceEffector2D_set_useFriction(MonoObject* self, uint8_t value)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    const bool v = value != 0;
    o.SetUseFriction(v);
}

bool SurfaceEffector2D_get_useBounce(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetUseBounce();
}

void SurfaceEffector2D_set_useBounce(MonoObject* self, uint8_t value)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    const bool v = value != 0;
    // Only the bounce flag changes with this call; a script that wants friction changed as well
    // has to make a second call.
    o.SetUseBounce(v);
}

// Each row gives the script class, the method name and the function that serves it. The class
// string matters because names such as get_drag occur under more than one class. The macro
// arguments are written by hand, so a new property needs its function above and a row here for
// each direction it supports; the three queries without setters have one row each. The row of null
// pointers closes the list and must stay last, since a reader that stops at it would miss any row
// placed after it.
const Physics2DInternalCallRow kEffector2DCalls[] = {
    QUELT_JOINT2D_CALL("Effector2D", "get_useColliderMask", Effector2D_get_useColliderMask),
    QUELT_JOINT2D_CALL("Effector2D", "set_useColliderMask", Effector2D_set_useColliderMask),
    QUELT_JOINT2D_CALL("Effector2D", "get_colliderMask", Effector2D_get_colliderMask),
    QUELT_JOINT2D_CALL("Effector2D", "set_colliderMask", Effector2D_set_colliderMask),
    QUELT_JOINT2D_CALL("Effector2D", "get_requiresCollider", Effector2D_get_requiresCollider),
    QUELT_JOINT2D_CALL("Effector2D", "get_designedForTrigger", Effector2D_get_designedForTrigger),
    QUELT_JOINT2D_CALL("Effector2D", "get_designedForNonTrigger", Effector2D_get_designedForNonTrigger),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_useGlobalAngle", AreaEffector2D_get_useGlobalAngle),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_useGlobalAngle", AreaEffector2D_set_useGlobalAngle),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_forceAngle", AreaEffector2D_get_forceAngle),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_forceAngle", AreaEffector2D_set_forceAngle),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_forceMagnitude", AreaEffector2D_get_forceMagnitude),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_forceMagnitude", AreaEffector2D_set_forceMagnitude),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_forceVariation", AreaEffector2D_get_forceVariation),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_forceVariation", AreaEffector2D_set_forceVariation),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_drag", AreaEffector2D_get_drag),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_drag", AreaEffector2D_set_drag),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_angularDrag", AreaEffector2D_get_angularDrag),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_angularDrag", AreaEffector2D_set_angularDrag),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_forceTarget", AreaEffector2D_get_forceTarget),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_forceTarget", AreaEffector2D_set_forceTarget),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceMagnitude", PointEffector2D_get_forceMagnitude),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceMagnitude", PointEffector2D_set_forceMagnitude),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceVariation", PointEffector2D_get_forceVariation),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceVariation", PointEffector2D_set_forceVariation),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_distanceScale", PointEffector2D_get_distanceScale),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_distanceScale", PointEffector2D_set_distanceScale),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_drag", PointEffector2D_get_drag),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_drag", PointEffector2D_set_drag),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_angularDrag", PointEffector2D_get_angularDrag),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_angularDrag", PointEffector2D_set_angularDrag),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceSource", PointEffector2D_get_forceSource),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceSource", PointEffector2D_set_forceSource),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceTarget", PointEffector2D_get_forceTarget),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceTarget", PointEffector2D_set_forceTarget),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceMode", PointEffector2D_get_forceMode),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceMode", PointEffector2D_set_forceMode),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_surfaceLevel", BuoyancyEffector2D_get_surfaceLevel),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_surfaceLevel", BuoyancyEffector2D_set_surfaceLevel),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_density", BuoyancyEffector2D_get_density),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_density", BuoyancyEffector2D_set_density),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_linearDrag", BuoyancyEffector2D_get_linearDrag),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_linearDrag", BuoyancyEffector2D_set_linearDrag),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_angularDrag", BuoyancyEffector2D_get_angularDrag),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_angularDrag", BuoyancyEffector2D_set_angularDrag),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_flowAngle", BuoyancyEffector2D_get_flowAngle),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_flowAngle", BuoyancyEffector2D_set_flowAngle),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_flowMagnitude", BuoyancyEffector2D_get_flowMagnitude),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_flowMagnitude", BuoyancyEffector2D_set_flowMagnitude),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_flowVariation", BuoyancyEffector2D_get_flowVariation),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_flowVariation", BuoyancyEffector2D_set_flowVariation),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_useOneWay", PlatformEffector2D_get_useOneWay),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_useOneWay", PlatformEffector2D_set_useOneWay),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_useOneWayGrouping", PlatformEffector2D_get_useOneWayGrouping),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_useOneWayGrouping", PlatformEffector2D_set_useOneWayGrouping),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_useSideFriction", PlatformEffector2D_get_useSideFriction),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_useSideFriction", PlatformEffector2D_set_useSideFriction),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_useSideBounce", PlatformEffector2D_get_useSideBounce),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_useSideBounce", PlatformEffector2D_set_useSideBounce),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_surfaceArc", PlatformEffector2D_get_surfaceArc),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_surfaceArc", PlatformEffector2D_set_surfaceArc),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_sideArc", PlatformEffector2D_get_sideArc),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_sideArc", PlatformEffector2D_set_sideArc),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_speed", SurfaceEffector2D_get_speed),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_speed", SurfaceEffector2D_set_speed),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_speedVariation", SurfaceEffector2D_get_speedVariation),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_speedVariation", SurfaceEffector2D_set_speedVariation),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_forceScale", SurfaceEffector2D_get_forceScale),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_forceScale", SurfaceEffector2D_set_forceScale),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_useContactForce", SurfaceEffector2D_get_useContactForce),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_useContactForce", SurfaceEffector2D_set_useContactForce),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_useFriction", SurfaceEffector2D_get_useFriction),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_useFriction", SurfaceEffector2D_set_useFriction),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_useBounce", SurfaceEffector2D_get_useBounce),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_useBounce", SurfaceEffector2D_set_useBounce),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
