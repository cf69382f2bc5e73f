// Feeds arbitrary bytes to a light probes asset as its stored form: the
// first byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over the
// asset's own type tree), the rest is the object. What was read is then
// sampled the way renderers and scripts sample it: at points inside, on and
// far outside the probes' bounds, from several start cells, by index and
// through the probe-set lookups, and written back.
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void Use(LightProbes& probes)
{
    const Vector3f points[] = {{0.5f, 0.5f, 0.5f}, {0, 0, 0},        {1.5f, -0.25f, 0.75f},
                               {-40, 3, 9},        {1e6f, -1e6f, 0}, {2, 2, 2}};
    for (const Vector3f& p : points)
        for (int start : {-1, 0, 3, 1 << 30})
        {
            int cell = start;
            float weights[4];
            float t = 0;
            SphericalHarmonicsL2 sh;
            probes.GetInterpolatedProbe(p, 1.0f, cell, weights, t, sh);
        }
    SphericalHarmonicsL2 sh;
    for (int index : {-1, 0, 1, 7, 1 << 20})
        probes.GetProbeCoefficients(index, 1.0f, sh);
    probes.BuildProbeSetMap();
    for (const ProbeSetIndex& set : probes.GetData().m_ProbeSets)
    {
        (void)probes.FindProbeSetOffset(set.m_Hash);
        (void)probes.GetNonTetrahedralizedProbeSetRange(set.m_Hash);
    }
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(probes, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<LightProbes>(data, size, Use);
    return 0;
}
