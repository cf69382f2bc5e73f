// Feeds arbitrary bytes to an audio source as its stored form: the first
// byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over the
// class's own type tree), the rest is the object. The source is then made
// consistent, its values checked against their ranges, its curves and
// attenuation evaluated at distances, and written back.
#include "Runtime/Audio/AudioSource/AudioSource.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void UseSource(AudioSource& source)
{
    source.CheckConsistency();
    auto inside = [](double v, double low, double high) { return v >= low && v <= high; };
    if (!inside(source.GetVolume(), 0, 1) || !inside(source.GetPitch(), -3, 3) ||
        !inside(source.GetPriority(), 0, 256) || !inside(source.GetDopplerLevel(), 0, 5) ||
        !(source.GetMinDistance() >= 0) || !(source.GetMaxDistance() >= source.GetMinDistance()))
        std::abort();
    for (int type = 0; type < 4; ++type)
        if (source.GetCustomCurve(type)->GetKeyCount() < 1)
            std::abort();
    for (float d : {0.0f, 0.5f, 3.0f, 250.0f, 1e9f})
    {
        const float v = source.CalculateRolloff(d);
        if (!(v >= 0.0f && v <= 1.0f))
            std::abort();
        source.GetCustomCurve(kSpatialBlendCurve)->Evaluate(d);
    }
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(source, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<AudioSource>(data, size, UseSource);
    return 0;
}
