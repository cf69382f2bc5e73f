#pragma once
// π and its common multiples, as the nearest float so that every
// caller rounds the same way; results that are specified to the bit rely on it.

constexpr float kPI = 3.1415927f;
constexpr float kTwoPI = 6.2831855f;
constexpr float kHalfPI = 1.5707964f;
