#pragma once
// One damped step of a float parameter toward its target, as the animator
// applies it when a script sets a parameter with a damping time. Pure.

namespace animator
{

// d > 0: current + (target - current) * |dt| / (|dt| + d); otherwise target.
float DampedFloatStep(float current, float dampingTime, float target, float deltaTime);
} // namespace animator
