#pragma once
// Degrees and radians in single precision, as the 2D components store and
// Box2D takes them.

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
