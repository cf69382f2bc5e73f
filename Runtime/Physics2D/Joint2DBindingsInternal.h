#pragma once
// What the sources of the 2D joint, effector, constant force and material
// calls share: the row of a call and each one's table.
#include "Runtime/Physics2D/Physics2DScripting.h"

#define QUELT_JOINT2D_CALL(klass, method, function)                                                                    \
    {                                                                                                                  \
        "QueltEngine." klass "::" method, reinterpret_cast<const void*>(&function)                                     \
    }

namespace joint2d_bindings
{
// Each ends with a row of nulls.
extern const Physics2DInternalCallRow kDistanceJoint2DCalls[];
extern const Physics2DInternalCallRow kSpringJoint2DCalls[];
extern const Physics2DInternalCallRow kFixedJoint2DCalls[];
extern const Physics2DInternalCallRow kHingeJoint2DCalls[];
extern const Physics2DInternalCallRow kSliderJoint2DCalls[];
extern const Physics2DInternalCallRow kWheelJoint2DCalls[];
extern const Physics2DInternalCallRow kFrictionJoint2DCalls[];
extern const Physics2DInternalCallRow kRelativeJoint2DCalls[];
extern const Physics2DInternalCallRow kTargetJoint2DCalls[];
extern const Physics2DInternalCallRow kPhysicsMaterial2DCalls[];
extern const Physics2DInternalCallRow kConstantForce2DCalls[];
extern const Physics2DInternalCallRow kEffector2DCalls[];
} // namespace joint2d_bindings
