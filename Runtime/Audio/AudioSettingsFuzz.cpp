// Feeds arbitrary bytes to the audio manager as its stored settings: the
// first byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over
// the class's own type tree), the rest is the object. The settings are then
// made consistent, checked against their ranges, and written back.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void UseManager(AudioManager& manager)
{
    manager.CheckConsistency();
    auto inside = [](double v, double low, double high) { return v >= low && v <= high; };
    if (!inside(manager.GetSettingsVolume(), 0, 1) || !inside(manager.GetRolloffScale(), 0, 10) ||
        !inside(manager.GetDopplerFactor(), 0, 10) || !inside(manager.GetSpeakerModeSetting(), 1, 7) ||
        !inside(manager.GetSampleRateSetting(), 0, 96000) || !inside(manager.GetDSPBufferSizeSetting(), 0, 8192) ||
        !inside(manager.GetVirtualVoiceCount(), 1, 4095) || !inside(manager.GetRealVoiceCount(), 1, 255))
        std::abort();
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(manager, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<AudioManager>(data, size, UseManager);
    return 0;
}
