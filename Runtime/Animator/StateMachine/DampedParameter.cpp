/*
 * Closes part of the gap to a target, a larger part for longer steps.
 */
#include "Runtime/Animator/StateMachine/DampedParameter.h"

#include <cmath>

namespace animator
{

float DampedFloatStep(float current, float dampingTime, float target, float deltaTime)
{
    // The negated test also catches a NaN damping time and keeps the divisor below above zero.
    if (!(dampingTime > 0.0f))
        return target;
    const float step = std::fabs(deltaTime);
    return current + (target - current) * step / (step + dampingTime);
}
} // namespace animator
