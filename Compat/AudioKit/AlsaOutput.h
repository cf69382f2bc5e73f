#pragma once
// The kit's ALSA device: the default playback PCM in interleaved floats.
// Called from the kit only (open and close on the thread that inits and
// closes the system, writes on the kit's mixer thread).

#include <string>

namespace AudioKit
{
// Whether the default playback device opens (it is closed again at once).
bool AlsaDeviceOpens();
// Null with the reason when the device does not open with this format.
void* AlsaOpen(int sampleRate, int channels, unsigned periodFrames, std::string* reason);
// Blocks until the device took the frames; false when it failed for good.
bool AlsaWrite(void* device, const float* samples, unsigned frames);
void AlsaClose(void* device);
} // namespace AudioKit
