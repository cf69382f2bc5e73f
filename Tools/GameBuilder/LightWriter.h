#pragma once
// Light probe assets for the builder's games and seeds: a probe lattice
// with its baked probes. Main thread; the engine must be started.

class GameBuilder;
class LightProbes;

// side × side × side probes one unit apart from the origin, the probe of
// index i with constant term i + 1.
LightProbes& CreateLatticeLightProbes(GameBuilder& builder, int side);
