#pragma once
// The live form of one audio mixer: a kit channel group per mixer group
// with its effect chain (kit units and the mixer's own effects), the value
// arrays that snapshots and exposed parameters drive, and the update that
// moves them and pushes the changed ones into the DSP graph. Created,
// updated and destroyed on the main thread; the effects' process functions
// run on the kit's mixer thread (see AudioMixerEffects.h).

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include <memory>
#include <vector>

namespace audiomixer
{
struct AudioMixerRuntime
{
    std::vector<AudioKit::ChannelGroup*> groupChannelGroups;
    std::vector<AudioKit::DSP*> groupTrailingFaders;
    // Unique pointers: the mixer thread holds the addresses.
    std::unique_ptr<MixerFaderState[]> embeddedFaderStates;
    std::unique_ptr<MixerFaderState[]> trailingFaderStates;
    std::unique_ptr<MixerEffectRuntime[]> effects;
    uint32_t valueCount = 0;
    std::vector<float> fromValues, currentValues, appliedValues;
    std::vector<uint8_t> changed;
    // Scratch of the update: the groups' volumes and their gains.
    std::vector<float> groupDecibels, groupGains;
    std::vector<float> overrides;
    float progress = 1.0f;
    float duration = 0.0f;
    std::vector<float> blendTargets;
    bool blendMode = false;
    int32_t snapshotIndex = 0;
    std::vector<uint8_t> groupMute;
    AudioKit::ChannelGroup* muteGroup = nullptr;
    // The master group's DSP head, once asked for.
    AudioKit::DSP* masterHead = nullptr;
    std::unique_ptr<float[]> sideChainPool;
    int outputSampleRate = 48000;
    const AudioMixerConstant* constant = nullptr;
};

// Values between a and b at progress t by the interpolation type.
float InterpolateMixerValue(float a, float b, float t, uint32_t type);

// Null when the constant fails validation (the reason logged) or the kit
// cannot make the master group.
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, AudioKit::System& system,
                                           int startSnapshot, bool enableSuspend);
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, AudioKit::System& system);
void UpdateAudioMixerRuntime(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, float deltaTime,
                             AudioKit::System& system, float suspendThreshold);
void TransitionMixerToSnapshot(AudioMixerRuntime& runtime, int snapshot, float duration);
void TransitionMixerToSnapshots(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, const int* snapshots,
                                const float* weights, int count, float duration);
void SetExposedParameter(AudioMixerRuntime& runtime, int index, float value);
void ClearExposedParameter(AudioMixerRuntime& runtime, int index);
void ClearAllExposedParameters(AudioMixerRuntime& runtime);
// -infinity for an index outside the exposed parameters.
float GetExposedParameterValue(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, int index);
AudioKit::ChannelGroup* GetMixerGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime,
                                                  const QueltGUID& group);
void SetMixerGroupMute(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, uint32_t group, bool mute);
void ApplyMixerEffectBypass(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
void SetMixerOutput(AudioMixerRuntime& runtime, AudioKit::ChannelGroup* target);
void SetMixerSuspended(AudioMixerRuntime& runtime, bool suspended);
bool IsMixerSuspended(const AudioMixerRuntime& runtime);
bool IsAnyChannelPlaying(AudioKit::ChannelGroup* group);
} // namespace audiomixer
