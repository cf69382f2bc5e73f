/*
 * Builds a tree of kit channel groups and effect units from a mixer constant, then drives it from
 * one flat array of values. Each update interpolates that array towards a snapshot or a blend,
 * lays the exposed overrides on top, compares the result with what was last applied and sends only
 * the differences to the kit. Transitions and overrides just record a request; the next update
 * carries it out. The units are created with pointers to the fader states, effect records and
 * side-chain buffers, so these must not move while a unit exists. The constant is kept by pointer
 * and has to outlive the runtime.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace AudioKit;

namespace audiomixer
{
namespace
{
// Means "no value". As the starting applied value it differs from any finite one, so the first
// update sends everything; as an override it means that none is set.
constexpr float kUnset = -std::numeric_limits<float>::infinity();

// Logs a failed kit call and lets the caller go on; the result serves as a condition where later
// steps depend on the call.
bool Check(int result, int line)
{
    if (result == OK)
        return true;
    printf_console("FMOD error in %s line %d: code=%s (%d)\n", __FILE__, line, ErrorText(result), result);
    return false;
}
// A macro, so that __LINE__ is the line of the call and not one inside Check.
#define MIXER_KIT(call) Check((call), __LINE__)

// The mixer's own effects as host entries, made once for the process.
NativeEffect* OwnEffect(const NativeEffectDefinition& definition)
{
    // The entries are made on the first call, all five together. Definitions are told apart by
    // address, so callers must pass the reference a getter returned, not a copy.
    struct Entries
    {
        NativeEffect* embedded = CreateNativeEffect(GetEmbeddedFaderDefinition(), false);
        NativeEffect* vu = CreateNativeEffect(GetVUFaderDefinition(), false);
        NativeEffect* send = CreateNativeEffect(GetSendDefinition(), false);
        NativeEffect* receive = CreateNativeEffect(GetReceiveDefinition(), false);
        NativeEffect* duck = CreateNativeEffect(GetDuckVolumeDefinition(), false);
    };
    static Entries entries;
    if (&definition == &GetEmbeddedFaderDefinition())
        return entries.embedded;
    if (&definition == &GetVUFaderDefinition())
        return entries.vu;
    if (&definition == &GetSendDefinition())
        return entries.send;
    if (&definition == &GetReceiveDefinition())
        return entries.receive;
    return entries.duck;
}

// data is the state the instance works on: a MixerFaderState for the two faders, a
// MixerEffectRuntime for the others. It must stay valid until the unit is released.
DSP* MakeOwn(System& system, const NativeEffectDefinition& definition, void* data, float* sideChain)
{
    NativeEffect* entry = OwnEffect(definition);
    return entry != nullptr ? entry->CreateInstance(system, data, sideChain, nullptr) : nullptr;
}

// Effects that own a side-chain buffer. A send isn't among them: it is created with the buffer of
// its target.
bool IsSideChainUser(int type)
{
    return type == kEffectReceive || type == kEffectDuckVolume;
}

DSP* MasterHead(AudioMixerRuntime& runtime)
{
    if (runtime.groupChannelGroups.empty() || runtime.groupChannelGroups[0] == nullptr)
        return nullptr;
    // The head lives as long as the master group, which the runtime owns:
    // asked once, not under the kit's lock at every update.
    if (runtime.masterHead == nullptr)
        MIXER_KIT(runtime.groupChannelGroups[0]->getDSPHead(&runtime.masterHead));
    return runtime.masterHead;
}

// Expects currentValues and changed to be filled for the same update. Volumes and wet levels are
// decibels and become linear here; pitches and effect parameters go to the kit as they are.
void ApplyMixerValues(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    const std::vector<float>& v = r.currentValues;
    // Every group's gain in one batch: most move together in a transition.
    // Locals: without strict aliasing every store below would reload the
    // runtime's arrays.
    const GroupConstant* const groups = c.groups.Get();
    const uint32_t groupCount = c.groupCount;
    r.groupDecibels.resize(groupCount);
    r.groupGains.resize(groupCount);
    float* const decibels = r.groupDecibels.data();
    float* const gains = r.groupGains.data();
    const float* const values = v.data();
    for (uint32_t g = 0; g < groupCount; ++g)
        decibels[g] = values[groups[g].volumeIndex];
    DecibelsToGains(decibels, gains, groupCount);
    const uint8_t* const changed = r.changed.data();
    MixerFaderState* const embeddedStates = r.embeddedFaderStates.get();
    MixerFaderState* const trailingStates = r.trailingFaderStates.get();
    AudioKit::ChannelGroup* const* const channelGroups = r.groupChannelGroups.data();
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        // The gains were computed for all groups, but an unchanged one causes no store and no kit
        // call.
        if (!changed[groups[g].volumeIndex])
            continue;
        const float gain = gains[g];
        MixerFaderState& embedded = embeddedStates[g];
        MixerFaderState& trailing = trailingStates[g];
        // After creation exactly one of the two flags is set: an embedded fader takes it over from
        // the trailing state. The gain is therefore applied once per group.
        const bool toEmbedded = (embedded.flags & MixerFaderState::kApplyGain) != 0;
        const bool toTrailing = (trailing.flags & MixerFaderState::kApplyGain) != 0;
        if (toEmbedded)
            embedded.targetGain.store(gain, std::memory_order_relaxed);
        if (toTrailing)
            trailing.targetGain.store(gain, std::memory_order_relaxed);
        // Once for each fader that takes the gain.
        if (AudioKit::ChannelGroup* group = channelGroups[g])
            for (int n = int(toEmbedded) + int(toTrailing); n > 0; --n)
                MIXER_KIT(group->setAudibilityFactor(std::min(gain, 1000.0f)));
    }
    for (uint32_t g = 0; g < groupCount; ++g)
        if (changed[groups[g].pitchIndex])
            if (AudioKit::ChannelGroup* group = channelGroups[g])
                MIXER_KIT(group->setPitch(values[groups[g].pitchIndex]));
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        MixerEffectRuntime& record = r.effects[e];
        if (record.dsp == nullptr)
            continue;
        if (effect.wetMixLevelIndex != kNoIndex && r.changed[effect.wetMixLevelIndex])
        {
            // At -80 dB and below this is exactly 0, which the comparisons with 0.0f below rely
            // on.
            const float wet = DecibelToGain(v[effect.wetMixLevelIndex]);
            record.targetLevel.store(wet, std::memory_order_relaxed);
            if (record.wetConnection != nullptr)
                MIXER_KIT(record.wetConnection->setMix(wet));
            if (record.dryConnection != nullptr)
            {
                // The previous effect's stored level is already linear.
                float x = 1.0f;
                if (effect.prevEffectIndex != kNoIndex)
                {
                    const MixerEffectRuntime& previous = r.effects[effect.prevEffectIndex];
                    // With a wet level of 0.25 the dry path gets 0.75 if there is no previous
                    // effect, and 0.5 * 0.75 = 0.375 if the previous one has a dry connection and
                    // a level of 0.5.
                    x = previous.dryConnection != nullptr ? previous.targetLevel.load(std::memory_order_relaxed) : 0.0f;
                }
                MIXER_KIT(record.dryConnection->setMix(x * (1.0f - wet)));
            }
            // Kit effects and plug-ins (type 0 and up) are bypassed when they are silent or when
            // the group or the effect asks for it. Of the mixer's own effects just a send is, and
            // for silence alone: faders, receives and ducking have to keep running.
            // ApplyMixerEffectBypass holds the same rule; change both together.
            const bool bypass = (wet == 0.0f || c.groups[effect.groupConstantIndex].bypassEffects || effect.bypass) &&
                                (effect.type >= 0 || (wet == 0.0f && effect.type == kEffectSend));
            bool now = false;
            if (MIXER_KIT(record.dsp->getBypass(&now)) && now != bypass)
                MIXER_KIT(record.dsp->setBypass(bypass));
        }
        for (uint32_t j = 0; j < effect.parameterIndicesCount; ++j)
        {
            // The position j in the list is the unit's parameter number, the entry is the value
            // slot.
            const uint32_t slot = effect.parameterIndices[j];
            if (r.changed[slot])
                MIXER_KIT(record.dsp->setParameter(int(j), v[slot]));
        }
    }
    // Every value now counts as applied, also where a kit call failed; it is sent again when it
    // next changes.
    r.appliedValues = r.currentValues;
}
// InterpolateMixerValue of type 0 over the slots, four at a time.
void LerpMixerValues(const float* from, const float* to, float t, float* out, uint32_t count)
{
    uint32_t k = 0;
#if defined(__SSE2__)
    const __m128 weight = _mm_set1_ps(t);
    for (; k + 4 <= count; k += 4)
    {
        const __m128 a = _mm_loadu_ps(from + k), b = _mm_loadu_ps(to + k);
        // Equal lanes take b unchanged, as in the scalar function. Computing them would turn two
        // equal infinities into NaN through b - a.
        const __m128 same = _mm_cmpeq_ps(a, b);
        const __m128 moved = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), weight));
        _mm_storeu_ps(out + k, _mm_or_ps(_mm_and_ps(same, b), _mm_andnot_ps(same, moved)));
    }
#endif
    // The last count % 4 slots, or all of them without SSE2: with five slots, one group of four
    // and one here.
    for (; k < count; ++k)
        out[k] = InterpolateMixerValue(from[k], to[k], t, 0);
}

void MarkChangedMixerValues(const float* current, const float* applied, uint8_t* changed, uint32_t count)
{
    uint32_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= count; k += 4)
    {
        // A NaN compares as unequal, here and in the scalar loop, so it counts as changed at every
        // update.
        const __m128i unequal = _mm_castps_si128(_mm_cmpneq_ps(_mm_loadu_ps(current + k), _mm_loadu_ps(applied + k)));
        // All-ones lanes to bytes of 1.
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(unequal, unequal), _mm_setzero_si128());
        // Packing leaves 0xFF or 0 per lane and the mask makes that 1 or 0: lanes changed, same,
        // same, changed give the bytes 1, 0, 0, 1.
        const uint32_t four = uint32_t(_mm_cvtsi128_si32(bytes)) & 0x01010101u;
        std::memcpy(changed + k, &four, 4);
    }
#endif
    for (; k < count; ++k)
        changed[k] = current[k] != applied[k];
}
} // namespace

// From 0 to -20 at t = 0.25 the types 0 to 5 give -5, -3.125, -1.25, -10, -20 and 0. Volumes are
// interpolated in decibels, before the conversion to gains.
float InterpolateMixerValue(float a, float b, float t, uint32_t type)
{
    // Comes before the switch, so that a slot which doesn't move keeps its value under an unknown
    // type too, where the default would return 0.
    if (a == b)
        return b;
    switch (type)
    {
    case 0:
        return a + (b - a) * t;
    case 1:
    {
        const float x = std::clamp(t, 0.0f, 1.0f);
        return a + (b - a) * (3.0f * x * x - 2.0f * x * x * x);
    }
    case 2:
        return a + (b - a) * t * t;
    case 3:
        return a + (b - a) * std::sqrt(t);
    case 4:
        // Jumps to b as soon as the transition has begun; type 5 holds a until it has ended.
        return t > 1e-9f ? b : a;
    case 5:
        return t < 1.0f ? a : b;
    default:
        return 0.0f;
    }
}

// Returns null for damaged data or when the master group can't be made. An effect that can't be
// made is left out with a null dsp, and the rest of the mixer still works. The caller owns the
// result and ends it with DestroyAudioMixerRuntime.
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& c, System& system, int startSnapshot,
                                           bool enableSuspend)
{
    std::string reason;
    if (!ValidateAudioMixerConstant(c, reason))
    {
        ErrorString(Format("The audio mixer's data is damaged (%s); no runtime is built.", reason.c_str()).c_str());
        return nullptr;
    }
    // 1.
    startSnapshot = startSnapshot < 0 ? 0 : std::min(startSnapshot, int(c.snapshotCount) - 1);
    auto r = std::make_unique<AudioMixerRuntime>();
    r->constant = &c;
    r->valueCount = c.ValueCount();
    // 2.
    const uint32_t groups = c.groupCount;
    r->groupChannelGroups.assign(groups, nullptr);
    r->groupTrailingFaders.assign(groups, nullptr);
    // make_unique clears the array elements: flags start at 0, pointers at null and levels at 0.
    // The |= on flags and the null tests further down count on it.
    r->embeddedFaderStates = std::make_unique<MixerFaderState[]>(groups);
    r->trailingFaderStates = std::make_unique<MixerFaderState[]>(groups);
    r->effects = std::make_unique<MixerEffectRuntime[]>(c.effectCount);
    r->groupMute.assign(groups, 0);
    // 3.
    if (MIXER_KIT(system.createChannelGroup("MuteGroup", &r->muteGroup)))
        MIXER_KIT(r->muteGroup->setMute(true));
    // 4.
    int rate = 0, format = 0, channels = 0, maxInput = 0, resampler = 0, bits = 0;
    MIXER_KIT(system.getSoftwareFormat(&rate, &format, &channels, &maxInput, &resampler, &bits));
    // A failed or empty answer must not leave a rate of 0, since the coefficients below divide by
    // it.
    rate = rate > 0 ? rate : 48000;
    channels = channels > 0 ? channels : 8;
    unsigned bufferLength = 0;
    int bufferCount = 0;
    MIXER_KIT(system.getDSPBufferSize(&bufferLength, &bufferCount));
    r->outputSampleRate = rate;
    // 5.
    for (uint32_t g = 0; g < groups; ++g)
    {
        // Every trailing fader starts as the one that applies the gain. Step 8 takes the flag away
        // where the chain has an embedded fader, and step 9 makes units for those that still have
        // it.
        r->trailingFaderStates[g].flags |= MixerFaderState::kApplyGain;
        MIXER_KIT(system.createChannelGroup(GetMixerGroupName(c, g), &r->groupChannelGroups[g]));
    }
    if (r->groupChannelGroups[0] == nullptr)
    {
        // Destroying deletes the runtime, so the unique_ptr has to let go first. The arrays are
        // already sized, which is all that function needs.
        DestroyAudioMixerRuntime(r.release(), system);
        return nullptr;
    }
    // 6.
    for (uint32_t g = 0; g < groups; ++g)
    {
        // The master hangs below the muted group until SetMixerOutput adds it to a real target.
        AudioKit::ChannelGroup* parent =
            g == 0 ? r->muteGroup : r->groupChannelGroups[uint32_t(c.groups[g].parentConstantIndex)];
        if (parent != nullptr && r->groupChannelGroups[g] != nullptr)
            MIXER_KIT(parent->addGroup(r->groupChannelGroups[g]));
    }
    // 7.
    const size_t bufferFloats = size_t(bufferLength) * size_t(channels);
    // One block for all buffers, cleared to silence: 1024 samples of 2 channels take 2048 floats
    // each. The minimum of 1 avoids an empty array.
    r->sideChainPool = std::make_unique<float[]>(std::max<size_t>(1, c.numSideChainBuffers * bufferFloats));
    uint32_t nextBuffer = 0;
    // Buffers are given out in a pass of their own before any unit is made, because a send needs
    // its target's buffer and the target may come later in the list.
    std::vector<NativeEffect*> pluginEntries(c.effectCount, nullptr);
    std::vector<const NativeEffectDefinition*> pluginDefinitions(c.effectCount, nullptr);
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const int type = c.effects[e].type;
        if (type >= kEffectPluginBase)
            pluginDefinitions[e] = FindMixerPluginEffect(c, type, &pluginEntries[e]);
        const bool takes =
            IsSideChainUser(type) || (pluginDefinitions[e] != nullptr &&
                                      (pluginDefinitions[e]->flags & NativeEffectDefinition::kSideChainTarget));
        // Buffers go out in effect order until the constant's number is used up. A taker beyond
        // that keeps null, and sends to it are left out in step 8.
        if (takes && nextBuffer < c.numSideChainBuffers)
            r->effects[e].sideChainBuffer = r->sideChainPool.get() + size_t(nextBuffer++) * bufferFloats;
    }
    // 8.
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        MixerEffectRuntime& record = r->effects[e];
        const uint32_t g = effect.groupConstantIndex;
        DSP* dsp = nullptr;
        bool reported = false;
        // Serves the failure message as well: 0 stands for a plug-in, 1 for the mixer's own
        // effects.
        int kitType = 1;
        switch (effect.type)
        {
        case kEffectEmbeddedFader:
        {
            MixerFaderState& state = r->embeddedFaderStates[g];
            // Each constant is a per-sample factor for a given time. (1 - levelCoefficient) raised
            // to the samples in 0.3 s is 0.01: at 48000 Hz that is 14400 samples and a coefficient
            // of about 0.00032. releaseCoefficient reaches 0.1 after 1.7 s, peakDecay 10^-0.5
            // after one second. The hold is two seconds.
            state.levelCoefficient = 1.0f - std::pow(1.0f - 0.99f, 1.0f / (0.3f * float(rate)));
            state.releaseCoefficient = std::pow(1.0f - 0.9f, 1.0f / (1.7f * float(rate)));
            state.peakDecay = std::pow(10.0f, -0.5f / float(rate));
            state.holdLength = 2 * rate;
            state.flags |= MixerFaderState::kApplyGain;
            // Without this the gain would go to both fader states and step 9 would add a second
            // fader to the group.
            r->trailingFaderStates[g].flags &= ~uint32_t(MixerFaderState::kApplyGain);
            dsp = MakeOwn(system, GetEmbeddedFaderDefinition(), &state, nullptr);
            break;
        }
        case kEffectSend:
            if (effect.sendTargetEffectIndex == kNoIndex ||
                r->effects[effect.sendTargetEffectIndex].sideChainBuffer == nullptr)
                continue; // left out silently
            dsp =
                MakeOwn(system, GetSendDefinition(), &record, r->effects[effect.sendTargetEffectIndex].sideChainBuffer);
            break;
        case kEffectReceive:
            dsp = MakeOwn(system, GetReceiveDefinition(), &record, record.sideChainBuffer);
            break;
        case kEffectDuckVolume:
            dsp = MakeOwn(system, GetDuckVolumeDefinition(), &record, record.sideChainBuffer);
            break;
        default:
            if (effect.type >= kEffectPluginBase)
            {
                kitType = 0;
                if (pluginDefinitions[e] == nullptr)
                {
                    ErrorString(Format("Audio effect %s could not be found. Check that the project contains the "
                                       "correct native audio plugin libraries and that the importer settings are set "
                                       "up correctly.",
                                       GetMixerPluginEffectName(c, effect.type))
                                    .c_str());
                    // Keeps the general message below from reporting the same failure again.
                    reported = true;
                }
                else if ((dsp = pluginEntries[e]->CreateInstance(system, &record, record.sideChainBuffer, nullptr)) ==
                         nullptr)
                    ErrorString(Format("Audio effect %s could not be found. Check that the project contains the "
                                       "correct native audio plugin libraries and that the importer settings are set "
                                       "up correctly.",
                                       pluginDefinitions[e]->name)
                                    .c_str()),
                        reported = true;
            }
            else
            {
                kitType = effect.type >= 0 ? effect.type : 1;
                if (!MIXER_KIT(system.createDSPByType(kitType, &dsp)))
                {
                    ErrorString("Could not initialise internal audio effect");
                    // Leads into the failure path below whatever the call left in the pointer.
                    dsp = nullptr;
                }
            }
        }
        if (dsp == nullptr)
        {
            if (!reported)
                ErrorString(Format("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform "
                                   "does not seem to support it.\n",
                                   kitType)
                                .c_str());
            continue;
        }
        record.dsp = dsp;
        // The mixer's own units stay bypassed while the chains are being put together; step 12
        // switches them on. The own types are negative, from the embedded fader down to ducking.
        if (effect.type <= kEffectEmbeddedFader && effect.type >= kEffectDuckVolume)
            MIXER_KIT(dsp->setBypass(true));
        if (r->groupChannelGroups[g] != nullptr)
            MIXER_KIT(r->groupChannelGroups[g]->addDSP(dsp));
    }
    // 9.
    for (uint32_t g = 0; g < groups; ++g)
        if ((r->trailingFaderStates[g].flags & MixerFaderState::kApplyGain) && r->groupChannelGroups[g] != nullptr)
        {
            DSP* fader = MakeOwn(system, GetVUFaderDefinition(), &r->trailingFaderStates[g], nullptr);
            if (fader != nullptr)
            {
                MIXER_KIT(fader->setBypass(true));
                MIXER_KIT(r->groupChannelGroups[g]->addDSP(fader));
            }
            r->groupTrailingFaders[g] = fader;
        }
    // 10.
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        MixerEffectRuntime& record = r->effects[e];
        if (record.dsp != nullptr && effect.wetMixLevelIndex != kNoIndex && effect.type != kEffectSend &&
            !IsSideChainUser(effect.type))
        {
            DSP* after = nullptr;
            // Has to follow addDSP, as the unit has no output connection before it is in a chain.
            // after is just there for the call.
            MIXER_KIT(record.dsp->getOutput(0, &after, &record.wetConnection));
            MIXER_KIT(record.dsp->addDryConnection(&record.dryConnection));
        }
        // Effects without a wet slot keep this 1, so their level doesn't cause a bypass. The
        // others get their real level in step 14.
        record.targetLevel.store(record.dsp != nullptr ? 1.0f : 0.0f, std::memory_order_relaxed);
    }
    // 11.
    const uint32_t values = r->valueCount;
    r->fromValues.assign(c.snapshots[0].values.Get(), c.snapshots[0].values.Get() + values);
    r->currentValues.assign(values, 0.0f);
    // Together with kUnset a progress of 1 makes the update in step 14 land on the start snapshot
    // and send all of it, so the values in fromValues don't show.
    r->appliedValues.assign(values, kUnset);
    r->changed.assign(values, 0);
    r->blendTargets.assign(values, 0.0f);
    r->overrides.assign(c.exposedParameterCount, kUnset);
    r->progress = 1.0f;
    r->duration = 0.0f;
    r->blendMode = false;
    r->snapshotIndex = startSnapshot;
    // 12.
    for (uint32_t e = 0; e < c.effectCount; ++e)
        if (r->effects[e].dsp != nullptr)
            MIXER_KIT(r->effects[e].dsp->setBypass(false));
    // Everything is wired by now, so the units may start to process.
    for (DSP* fader : r->groupTrailingFaders)
        if (fader != nullptr)
            MIXER_KIT(fader->setBypass(false));
    // 13.
    if (enableSuspend)
        r->trailingFaderStates[0].flags |= MixerFaderState::kSuspendDetection;
    // The master state's detector smooths like an embedded fader's, so
    // that a release tail keeps the mixer running until it has died away.
    r->trailingFaderStates[0].levelCoefficient = 1.0f - std::pow(1.0f - 0.99f, 1.0f / (0.3f * float(rate)));
    // 14.
    UpdateAudioMixerRuntime(c, *r, 0.0f, system, 10000.0f);
    // From here on the caller owns the runtime.
    return r.release();
}

// Units are released before the group they belong to. Accepts null and a runtime that was only
// partly built.
void DestroyAudioMixerRuntime(AudioMixerRuntime* r, System& system)
{
    if (r == nullptr)
        return;
    const uint32_t effects = r->constant != nullptr ? r->constant->effectCount : 0;
    for (uint32_t e = 0; e < effects; ++e)
        if (r->effects[e].dsp != nullptr)
            MIXER_KIT(r->effects[e].dsp->release());
    for (size_t g = 0; g < r->groupChannelGroups.size(); ++g)
    {
        if (r->groupTrailingFaders[g] != nullptr)
            MIXER_KIT(r->groupTrailingFaders[g]->release());
        if (r->groupChannelGroups[g] != nullptr)
            MIXER_KIT(r->groupChannelGroups[g]->release());
    }
    if (r->muteGroup != nullptr)
        MIXER_KIT(r->muteGroup->release());
    // The units point into r, so the kit gets its update after the releases and before that memory
    // goes away.
    MIXER_KIT(system.update());
    delete r;
}

// The order of the steps matters: overrides come after the interpolation so that they win over
// snapshots, and the comparison comes after both so that it sees the final values. A cleared
// override falls back to the interpolated value at the next update.
void UpdateAudioMixerRuntime(const AudioMixerConstant& c, AudioMixerRuntime& r, float deltaTime, System& system,
                             float threshold)
{
    (void)system;
    // 1.
    if (r.duration <= 0.0f)
        r.progress = 1.0f;
    else
        r.progress += deltaTime / r.duration;
    // With a duration of 0.5 s and steps of 0.02 s progress grows by 0.04, so the target is
    // reached after about 25 updates. It then stays at 1, and later updates find nothing changed.
    r.progress = std::min(r.progress, 1.0f);
    const float t = r.progress;
    // 2.
    const uint32_t values = r.valueCount;
    if (r.blendMode)
        LerpMixerValues(r.fromValues.data(), r.blendTargets.data(), t, r.currentValues.data(), values);
    else
    {
        const SnapshotConstant& s = c.snapshots[uint32_t(r.snapshotIndex)];
        // All slots move linearly first; those with a transition of their own are then
        // overwritten. A blend has no such list and is linear throughout.
        LerpMixerValues(r.fromValues.data(), s.values.Get(), t, r.currentValues.data(), values);
        for (uint32_t j = 0; j < s.transitionCount; ++j)
        {
            const uint32_t k = s.transitionIndices[j];
            r.currentValues[k] = InterpolateMixerValue(r.fromValues[k], s.values[k], t, s.transitionTypes[j]);
        }
    }
    // 3.
    for (uint32_t i = 0; i < c.exposedParameterCount; ++i)
        if (r.overrides[i] != kUnset)
            r.currentValues[c.exposedParameterIndices[i]] = r.overrides[i];
    // 4.
    MarkChangedMixerValues(r.currentValues.data(), r.appliedValues.data(), r.changed.data(), values);
    // 5.
    ApplyMixerValues(c, r);
    // 6.
    DSP* head = MasterHead(r);
    if (head == nullptr)
        return;
    MixerFaderState& master = r.trailingFaderStates[0];
    if (IsAnyChannelPlaying(r.groupChannelGroups[0]))
    {
        // The hold restarts at one second of samples if the head was already active. The update
        // that wakes a sleeping head leaves the counter alone.
        bool active = false;
        if (MIXER_KIT(head->getActive(&active)) && active)
            master.holdCounter.store(r.outputSampleRate, std::memory_order_relaxed);
        MIXER_KIT(head->setActive(true));
    }
    else if ((master.flags & MixerFaderState::kSuspendDetection) &&
             threshold > master.level.load(std::memory_order_relaxed) &&
             master.holdCounter.load(std::memory_order_relaxed) == 0)
    {
        // Reached when nothing plays, the level is below the threshold and the hold has run out.
        // The -1 marks the suspension and keeps this branch from being taken again. A new mixer
        // that may suspend and has nothing to play can get here in its first update, where the
        // threshold is 10000.
        master.holdCounter.store(-1, std::memory_order_relaxed);
        MIXER_KIT(head->setActive(false));
    }
}

// snapshot must be a valid index: the update uses it without a check. Asking again for the running
// target doesn't restart it; halfway through, a new duration of 2 s leaves 1 s to go.
void TransitionMixerToSnapshot(AudioMixerRuntime& r, int snapshot, float duration)
{
    if (snapshot != r.snapshotIndex || r.blendMode)
    {
        // Starts from what is heard now, overrides included, so interrupting a transition causes
        // no jump.
        r.fromValues = r.currentValues;
        r.progress = 0.0f;
        r.blendMode = false;
        r.snapshotIndex = snapshot;
    }
    r.duration = duration;
}

// Weights are scaled to a sum of 1 and negative ones count as 0. Weights 1 and 3 on slots at 0 and
// -20 dB give 0.25 * 0 + 0.75 * -20 = -15 dB. Each call restarts the transition, even with the
// same snapshots.
void TransitionMixerToSnapshots(const AudioMixerConstant& c, AudioMixerRuntime& r, const int* snapshots,
                                const float* weights, int count, float duration)
{
    std::fill(r.blendTargets.begin(), r.blendTargets.end(), 0.0f);
    float sum = 0.0f;
    for (int j = 0; j < count; ++j)
        sum += std::max(weights[j], 0.0f);
    // Without a positive weight all targets stay 0 rather than being divided by zero.
    const float f = sum > 0.0f ? 1.0f / sum : 0.0f;
    for (int j = 0; j < count; ++j)
    {
        if (snapshots[j] < 0 || uint32_t(snapshots[j]) >= c.snapshotCount)
            continue;
        const float w = std::max(weights[j], 0.0f);
        const SnapshotConstant& s = c.snapshots[uint32_t(snapshots[j])];
        for (uint32_t k = 0; k < r.valueCount; ++k)
            r.blendTargets[k] += w * f * s.values[k];
    }
    r.fromValues = r.currentValues;
    r.duration = duration;
    r.progress = 0.0f;
    // snapshotIndex keeps its old value, which is why TransitionMixerToSnapshot tests blendMode as
    // well: going back to that same snapshot must start a transition.
    r.blendMode = true;
}

// Takes effect at the next update. An index out of range is ignored, and minus infinity as the
// value clears the override.
void SetExposedParameter(AudioMixerRuntime& r, int index, float value)
{
    if (index >= 0 && size_t(index) < r.overrides.size())
        r.overrides[size_t(index)] = value;
}

void ClearExposedParameter(AudioMixerRuntime& r, int index)
{
    SetExposedParameter(r, index, kUnset);
}

void ClearAllExposedParameters(AudioMixerRuntime& r)
{
    std::fill(r.overrides.begin(), r.overrides.end(), kUnset);
}

// The value of the last update; an override set since then doesn't show yet. Minus infinity for an
// index out of range.
float GetExposedParameterValue(const AudioMixerConstant& c, const AudioMixerRuntime& r, int index)
{
    if (index < 0 || uint32_t(index) >= c.exposedParameterCount)
        return kUnset;
    return r.currentValues[c.exposedParameterIndices[uint32_t(index)]];
}

AudioKit::ChannelGroup* GetMixerGroupChannelGroup(const AudioMixerConstant& c, const AudioMixerRuntime& r,
                                                  const QueltGUID& guid)
{
    const int i = FindMixerGroupByGUID(c, guid);
    if (i < 0)
        return nullptr;
    // A muted group is answered with the mute group, so what the caller plays there is silent
    // while the group's own gain stays untouched.
    return r.groupMute[size_t(i)] ? r.muteGroup : r.groupChannelGroups[size_t(i)];
}

void SetMixerGroupMute(const AudioMixerConstant& c, AudioMixerRuntime& r, uint32_t group, bool mute)
{
    if (group >= c.groupCount)
        return;
    r.groupMute[group] = mute;
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        // Only the group's own effects are told, not those of its child groups.
        if (effect.groupConstantIndex != group || effect.type < 0 || r.effects[e].dsp == nullptr)
            continue;
        void* data = nullptr;
        if (!MIXER_KIT(r.effects[e].dsp->getUserData(&data)) || data == nullptr)
            continue;
        // Plug-in instances carry the host's record; kit units carry none.
        if (effect.type >= kEffectPluginBase)
        {
            NativeEffectInstance* instance = static_cast<NativeEffectInstance*>(data);
            if (mute)
                instance->state.flags |= NativeEffectState::kMuted;
            else
                instance->state.flags &= ~uint32_t(NativeEffectState::kMuted);
        }
    }
}

// Applies the bypass rule at once, for changed bypass flags, where ApplyMixerValues waits for a
// changed wet level. Effects without a wet slot are covered here too.
void ApplyMixerEffectBypass(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        MixerEffectRuntime& record = r.effects[e];
        if (record.dsp == nullptr)
            continue;
        const float wet = record.targetLevel.load(std::memory_order_relaxed);
        const bool bypass = (wet == 0.0f || c.groups[effect.groupConstantIndex].bypassEffects || effect.bypass) &&
                            (effect.type >= 0 || (wet == 0.0f && effect.type == kEffectSend));
        bool now = false;
        if (MIXER_KIT(record.dsp->getBypass(&now)) && now != bypass)
            MIXER_KIT(record.dsp->setBypass(bypass));
    }
}

void SetMixerOutput(AudioMixerRuntime& r, AudioKit::ChannelGroup* target)
{
    if (target != nullptr && !r.groupChannelGroups.empty() && r.groupChannelGroups[0] != nullptr)
        MIXER_KIT(target->addGroup(r.groupChannelGroups[0]));
}

void SetMixerSuspended(AudioMixerRuntime& r, bool suspended)
{
    DSP* head = MasterHead(r);
    if (head == nullptr)
        return;
    // The same marking as in the update: -1 goes with an inactive head, and waking a head that was
    // already active restarts the hold.
    if (suspended)
    {
        r.trailingFaderStates[0].holdCounter.store(-1, std::memory_order_relaxed);
        MIXER_KIT(head->setActive(false));
        return;
    }
    bool active = false;
    if (MIXER_KIT(head->getActive(&active)) && active)
        r.trailingFaderStates[0].holdCounter.store(r.outputSampleRate, std::memory_order_relaxed);
    MIXER_KIT(head->setActive(true));
}

bool IsMixerSuspended(const AudioMixerRuntime& r)
{
    if (r.groupChannelGroups.empty() || r.groupChannelGroups[0] == nullptr)
        return false;
    DSP* head = nullptr;
    // Stays true if the kit can't answer, so a failed query counts as not suspended. The runtime
    // is const here, so the head is asked for and not cached.
    bool active = true;
    if (r.groupChannelGroups[0]->getDSPHead(&head) == OK && head != nullptr)
        head->getActive(&active);
    return !active;
}

// A null group and any failed query count as not playing.
bool IsAnyChannelPlaying(AudioKit::ChannelGroup* group)
{
    if (group == nullptr)
        return false;
    // The kit answers for the whole tree under one lock; the walk below is
    // the same question asked call by call.
    bool playing = false;
    if (group->isAnyChannelPlaying(&playing) == OK)
        return playing;
    int channels = 0;
    if (group->getNumChannels(&channels) == OK)
        for (int i = 0; i < channels; ++i)
        {
            Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(i, &channel) == OK && channel != nullptr && channel->isPlaying(&playing) == OK &&
                playing)
                return true;
        }
    int groups = 0;
    if (group->getNumGroups(&groups) == OK)
        for (int i = 0; i < groups; ++i)
        {
            // Depth first, ending at the first channel that plays.
            AudioKit::ChannelGroup* child = nullptr;
            if (group->getGroup(i, &child) == OK && IsAnyChannelPlaying(child))
                return true;
        }
    return false;
}
} // namespace audiomixer
