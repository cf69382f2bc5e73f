#pragma once
// Two small numeric helpers shared by the scripting math class, terrain
// detail and tree placement, and the particle system: 2D improved gradient
// noise and a float drawn between two values. Pure functions; any thread
// (the generator belongs to its caller).

class Rand;

// Improved Perlin noise at (|x|, |y|, 0); about -1 to 1, 0 at whole numbers,
// period 256 in each argument.
float PerlinNoise2D(float x, float y);

// (1 - r) * second + r * first, r the generator's next unit float.
float RangedRandom(Rand& rand, float first, float second);
