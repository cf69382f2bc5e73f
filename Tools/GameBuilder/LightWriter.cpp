/*
 * Makes a LightProbes object in the builder and fills it with a cubic lattice and generated
 * coefficients.
 */
#include "Tools/GameBuilder/LightWriter.h"

#include "Runtime/Lighting/LightProbeLattice.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <string>

LightProbes& CreateLatticeLightProbes(GameBuilder& builder, int side)
{
    LightProbes& probes = builder.CreateObject<LightProbes>();
    probes.SetName(("Probe lattice " + std::to_string(side)).c_str());
    const LightProbeData data = LightProbeLattice::Make(side);
    // Sized from the lattice's own positions, so both arrays agree: side 2 gives 8 of each.
    const std::vector<SphericalHarmonicsL2> sh = LightProbeLattice::Probes(data.m_Positions.size());
    probes.SetData(data, sh.data(), sh.size());
    return probes;
}
