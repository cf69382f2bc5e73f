/*
 * Plays clips on one main channel plus any number of one-shot channels, and pushes the component's
 * settings to all of them. The channels feed a dry group, which runs through a wet group carrying
 * the filters, or straight to the target when effects are bypassed; the target is a group of the
 * manager or of a mixer. Play() builds the groups, makes and configures the channel and hands the
 * source to the manager for scheduling. The manager's updates then refresh position, attenuation
 * and reverb. Kit pointers are valid for one group generation, so LiveGroups() must run before
 * they are used.
 */
#include "Runtime/Audio/AudioSource/AudioSource.h"
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Audio/mixer/AudioMixer.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioListener/AudioListener.h"
#include "Runtime/Audio/AudioSource/AudioComponentUtility.h"
#include "Runtime/Audio/Filters/AudioCustomFilter.h"
#include "Runtime/Audio/NativeEffect.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{
// Gives the manager only when audio is enabled and the kit's system exists, so callers that get a
// pointer may use GetFMODSystem() without another check.
AudioManager* RunningAudio()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr ? manager : nullptr;
}

void WarnObject(const char* message, int instanceID)
{
    WarningStringObject(message, instanceID);
}

// Replaces the whole curve by one key at time 0, which makes it a constant. The cache must be
// dropped, or an evaluation could still use the old keys.
void SetSingleKey(AnimationCurveTpl<float>& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.Assign(&key, &key + 1);
    curve.InvalidateCache();
}

// Touches constant curves only. Curves with several keys keep their values here and are clamped
// when they are evaluated.
void ClampSingleKey(AnimationCurveTpl<float>& curve, float lo, float hi, float fallback)
{
    if (curve.GetKeyCount() == 1)
        curve.GetKey(0).value = ClampAudioValue(curve.GetKey(0).value, lo, hi, fallback);
}

float FirstKeyValue(const AnimationCurveTpl<float>& curve, float fallback)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : fallback;
}

// A blend, spread or reverb-mix curve at a distance: one key (or no maximum
// distance) gives the first key's value unevaluated.
float DistanceCurveValue(const AnimationCurveTpl<float>& curve, float distance, float maxDistance, float fallback)
{
    if (curve.GetKeyCount() == 0)
        return fallback;
    if (curve.GetKeyCount() == 1 || !(maxDistance > 0.0f))
        return curve.GetKey(0).value;
    return curve.Evaluate(distance / maxDistance);
}

// Joins the two 32-bit halves of the kit's clock, so the result can be compared and subtracted
// without handling a carry.
uint64_t RawClock(AudioManager& manager)
{
    unsigned hi = 0, lo = 0;
    manager.GetFMODSystem()->getDSPClock(&hi, &lo);
    return uint64_t(hi) << 32 | lo;
}

// Ticks for a time in seconds at a rate; times that are no number, below 0
// or beyond 64 bits give 0 or the largest tick.
uint64_t SecondsToTicks(double seconds, int rate)
{
    // For example 2.5 seconds at 48000 ticks per second give 120000. The negated comparison below
    // also sends NaN to 0, and the upper bound keeps the conversion to an integer defined.
    const double ticks = seconds * double(rate);
    if (!(ticks > 0.0))
        return 0;
    if (ticks >= 1.8e19)
        return std::numeric_limits<uint64_t>::max();
    return uint64_t(ticks);
}
} // namespace

// The constructor starts the blend curve at 1, whereas Reset() empties it and CheckConsistency()
// refills it with 0. The rolloff curve stays empty until CheckConsistency() gives it its two keys.
AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
}

AudioSource::~AudioSource() {}

// Attaches the filters again whenever a component is added to the game object, so a filter added
// while the source has its groups takes effect without a new Play().
void AudioSource::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(AudioSource), kDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<AudioSource*>(receiver)->AttachFilters(); },
        ClassID(Component));
}

// Reads and writes the settings in stored order, so fields can't be moved without breaking
// existing data. Version 1 has its own layout and returns early; later versions share the second
// half, and older curves are converted after reading.
template <class TransferFunction> void AudioSource::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    Super::Transfer(transfer);
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        // The left-out old floats keep the values that make the old curve
        // flat at the volume: no rolloff, no floor, no ceiling.
        float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.0f;
        transfer.Transfer(m_AudioClip, "m_audioClip");
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(m_Loop, "Loop");
        transfer.Align();
        m_Upgraded = true;
        m_MaxDistance = 500.0f;
        // Must come after the volume and m_MaxDistance are set, as the curve is computed from
        // both.
        BuildRolloffFromVersion1(rolloffFactor, minVolume, maxVolume);
        m_RolloffMode = kRolloffCustom;
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kSettingFieldFlag);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if (transfer.IsReading())
    {
        // Invalid keys are removed before the time scaling and before anything evaluates the
        // curves.
        for (AnimationCurveTpl<float>* curve :
             {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
            curve->StripInvalidKeys();
        // Remembered for CheckConsistency(), which needs the clip to finish the upgrade and so
        // can't be replaced by work done here.
        if (!transfer.IsCurrentVersion())
            m_Upgraded = true;
        // Version 2 stored its keys over world distance.
        if (transfer.IsOldVersion(2) && m_MaxDistance > 0.0f && std::isfinite(1.0f / m_MaxDistance))
            for (AnimationCurveTpl<float>* curve :
                 {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
                curve->ScaleTime(1.0f / m_MaxDistance);
    }
}

// Samples the old rolloff formula into a curve over world distance, then scales its time to 0..1.
// Keys lie at 0, at 0.1 and each doubling below the maximum distance, and at the maximum itself.
// With 500 the doublings end at 409.6, which gives 15 keys in all.
void AudioSource::BuildRolloffFromVersion1(float r, float lo, float hi)
{
    // With r = 1, volume 1 and limits 0 and 1, x = 2 gives 1 / 2 = 0.5. At x = 0 the denominator
    // is 0, and the factor falls back to 1 instead of dividing. With r = 0 the result is the
    // clamped volume at every distance.
    auto value = [&](float x)
    {
        const float denominator = 1.0f + (x - 1.0f) * r;
        const float f = denominator > 0.0f ? 1.0f / denominator : 1.0f;
        return std::max(lo, std::min(f * m_Volume, hi));
    };
    AnimationCurveTpl<float>& curve = m_RolloffCustomCurve;
    curve.RemoveKeys(0, curve.GetKeyCount());
    curve.AddKey(Keyframe(0.0f, value(0.0f)));
    if (m_MaxDistance > 0.1f)
        for (float t = 0.1f; m_MaxDistance > t; t *= 2.0f)
        {
            Keyframe key(t, value(t));
            // The slopes are differences over a tenth of the key's distance on either side, so a
            // kink caused by the lower or upper limit keeps two different slopes.
            key.inSlope = (value(t) - value(t - t / 10.0f)) / (t / 10.0f);
            key.outSlope = (value(t + t / 10.0f) - value(t)) / (t / 10.0f);
            curve.AddKey(key);
        }
    curve.AddKey(Keyframe(m_MaxDistance, value(m_MaxDistance)));
    // Later code evaluates the curve at distance / maximum, so a key at 250 of 500 has to end up
    // at 0.5.
    if (m_MaxDistance > 0.0f)
        curve.ScaleTime(1.0f / m_MaxDistance);
}

// Brings the stored settings into range and fills empty curves, so that code after it can rely on
// every curve having at least one key. It changes members only and sends nothing to the channels.
void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampAudioValue(m_Volume, 0.0f, 1.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = ClampAudioValue(m_Pitch, -3.0f, 3.0f, 1.0f);
    m_DopplerLevel = ClampAudioValue(m_DopplerLevel, 0.0f, 5.0f, 1.0f);
    m_Pan2D = ClampAudioValue(m_Pan2D, -1.0f, 1.0f, 0.0f);
    m_MinDistance = ClampAudioValue(m_MinDistance, 0.0f, std::numeric_limits<float>::max(), 1.0f);
    // Needs the minimum already clamped. The negated test also catches a maximum that is NaN. A
    // minimum of 5 with a maximum of 3 moves the maximum to just above 5.
    if (!(m_MaxDistance >= m_MinDistance + 1e-6f))
        m_MaxDistance = m_MinDistance + 1e-6f;
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        // The default rolloff falls from 1 at the source to 0 at the maximum distance, in
        // normalised time.
        m_RolloffCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(Keyframe(1.0f, 0.0f));
    }
    ClampSingleKey(m_RolloffCustomCurve, 0.0f, 1.0f, 1.0f);
    for (AnimationCurveTpl<float>* curve : {&m_PanLevelCustomCurve, &m_SpreadCustomCurve})
    {
        if (curve->GetKeyCount() == 0)
            SetSingleKey(*curve, 0.0f);
        ClampSingleKey(*curve, 0.0f, 1.0f, 0.0f);
    }
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
    ClampSingleKey(m_ReverbZoneMixCustomCurve, 0.0f, 1.1f, 1.0f);
    // An upgraded source whose clip was not a 3D one becomes a plain 2D source: no spatial blend
    // and no reverb send. A blend curve with several keys is left as it is. The reverb curve has a
    // key 0 by now because it was filled above.
    if (m_Upgraded && m_PanLevelCustomCurve.GetKeyCount() == 1)
        if (AudioClip* clip = m_AudioClip.Get(); clip != nullptr && !clip->GetLegacy3D())
        {
            m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
            m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
            m_PanLevelCustomCurve.InvalidateCache();
            m_ReverbZoneMixCustomCurve.InvalidateCache();
        }
}

// Emptying the curves and then calling CheckConsistency() keeps their defaults in one place:
// rolloff 1 to 0, blend 0, spread 0 and reverb mix 1.
void AudioSource::Reset()
{
    Super::Reset();
    m_Pitch = 1.0f;
    m_Priority = 128;
    m_Pan2D = 0.0f;
    m_Loop = m_Mute = m_Spatialize = m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_IgnoreListenerPause = false;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Volume = 1.0f;
    m_PlayOnAwake = true;
    m_RolloffMode = kRolloffLogarithmic;
    for (AnimationCurveTpl<float>* curve :
         {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
        curve->RemoveKeys(0, curve->GetKeyCount());
    CheckConsistency();
}

// Ends the channels and releases the groups before the base class cleans up, and takes the source
// out of the manager's lists so that no update reaches it afterwards.
void AudioSource::MainThreadCleanup()
{
    Stop(true);
    Cleanup();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
    AudioBehaviour::MainThreadCleanup();
}

// Loaded values sit in the members only, so an active source has to push them to its channels
// through ApplyAll(). An inactive one gets them with its next Play().
void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (IsActive() && GetEnabled())
    {
        ApplyAll();
        if (int(mode) & (1 | 4 | 8))
            m_LastPosition = AudioWorldPosition(GetGameObjectPtr());
    }
    AudioBehaviour::AwakeFromLoad(mode);
}

// Play on awake is honoured only while the world is playing, so loading a scene without playing it
// stays silent.
void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && Quelt::GameObject::IsWorldPlaying())
        Play(0.0);
}

// A source that leaves the manager gives up its channels, filter units and groups;
// CreateChannelGroups() makes the groups anew on the next play.
void AudioSource::RemoveFromManager()
{
    Stop(true);
    Cleanup();
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip.Get();
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Compares instance IDs, with 0 for null, so setting the same clip again doesn't interrupt it.
    // Any other clip stops the main channel and the one-shots first.
    const int id = clip != nullptr ? clip->GetInstanceID() : 0;
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop(true);
    m_AudioClip = clip;
}

// Calls f for each one-shot with true, then for the main channel with false. Handles whose channel
// has gone are skipped, so callers need no check of their own.
template <class F> void AudioSource::ForEachChannel(F f)
{
    // Copies hold their channels while an update may end them.
    const std::vector<SoundChannel> oneShots = m_OneShots;
    for (const SoundChannel& channel : oneShots)
        if (SoundChannelInstance* instance = channel.Get())
            f(*instance, true);
    if (SoundChannelInstance* instance = m_Channel.Get())
        f(*instance, false);
}

// ---- Groups, routing, filters ----

bool AudioSource::LiveGroups()
{
    // Pointers made under another group generation are dropped without a release, because they no
    // longer name objects of the running kit. The spatializer goes with them.
    if (m_GroupGeneration != GetAudioKitGroupGeneration())
    {
        m_DryGroup = m_WetGroup = nullptr;
        m_SpatializerDSP = nullptr;
        m_SpatializerData = nullptr;
    }
    // True when at least one group exists, so a caller that needs a particular group still has to
    // test it.
    return m_DryGroup != nullptr || m_WetGroup != nullptr;
}

// Can be called again at no harm: groups that exist are kept and missing ones are made. A failed
// creation leaves a null pointer, which the routing and filter code tests for.
void AudioSource::CreateChannelGroups()
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    // Must run before the generation is stored in the next step, or stale pointers would pass as
    // current ones.
    LiveGroups();
    m_GroupGeneration = GetAudioKitGroupGeneration();
    AudioKit::System* system = manager->GetFMODSystem();
    if (m_DryGroup == nullptr &&
        AUDIO_KIT_CHECK(system->createChannelGroup("ASrcDryGroup", &m_DryGroup),
                        "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)") != 0)
        m_DryGroup = nullptr;
    if (m_WetGroup == nullptr &&
        AUDIO_KIT_CHECK(system->createChannelGroup("ASrcWetGroup", &m_WetGroup),
                        "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)") != 0)
        m_WetGroup = nullptr;
    // The spatializer is put on the dry group, so it comes after the groups. Routing then links
    // them, and the 3D update fills the spatializer's fields.
    UpdateSpatializer();
    UpdateRouting();
    UpdateAll3D();
}

// Makes the spatializer unit match m_Spatialize: releases it when the setting is off, keeps one
// that exists, and otherwise creates one from the manager's selected plug-in. Without a plug-in it
// warns and the source goes on unspatialized.
void AudioSource::UpdateSpatializer()
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    LiveGroups();
    if (!m_Spatialize)
    {
        if (m_SpatializerDSP != nullptr)
            m_SpatializerDSP->release();
        m_SpatializerDSP = nullptr;
        m_SpatializerData = nullptr;
        return;
    }
    if (m_SpatializerDSP != nullptr)
        return;
    NativeEffect* effect = manager->FindSpatializerDefinition();
    if (effect == nullptr)
    {
        WarnObject("Failed to initialize spatializer. No plugin has been selected. Please check that the project "
                   "audio settings and the plugin importer settings have been set up correctly.",
                   GetInstanceID());
        return;
    }
    void* data = nullptr;
    m_SpatializerDSP = effect->CreateInstance(*manager->GetFMODSystem(), nullptr, nullptr, &data);
    // The data block belongs to the unit, so the pointer is kept only together with it. The code
    // here uses these byte offsets: 0 listener matrix, 64 source matrix, 128 blend, 132 reverb
    // mix, 136 spread, 140 pan, 144 attenuation callback.
    m_SpatializerData = m_SpatializerDSP != nullptr ? static_cast<uint8_t*>(data) : nullptr;
    m_GroupGeneration = GetAudioKitGroupGeneration();
    if (m_SpatializerDSP != nullptr && m_DryGroup != nullptr)
        m_DryGroup->addDSP(m_SpatializerDSP);
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    // Acts only when the setting and the existence of the unit differ, so repeated calls with the
    // same value don't rebuild it.
    if (m_Spatialize != (GetSpatializerDSP() != nullptr))
        UpdateSpatializer();
}

bool AudioSource::SetSpatializerFloat(int index, float value)
{
    AudioKit::DSP* dsp = GetSpatializerDSP();
    return dsp != nullptr && dsp->setParameter(index, value) == 0;
}

bool AudioSource::GetSpatializerFloat(int index, float* value)
{
    AudioKit::DSP* dsp = GetSpatializerDSP();
    return dsp != nullptr && value != nullptr && dsp->getParameter(index, value, nullptr, 0) == 0;
}

// Copies the bytes instead of casting the pointer, which keeps clear of alignment and aliasing
// rules. The caller must know that m_SpatializerData is not null.
float AudioSource::SpatializerField(size_t offset) const
{
    float value = 0.0f;
    std::memcpy(&value, m_SpatializerData + offset, sizeof value);
    return value;
}

void AudioSource::SetSpatializerField(size_t offset, float value)
{
    std::memcpy(m_SpatializerData + offset, &value, sizeof value);
}

// Chooses the group the source plays into and links the source's own groups to it. Both groups
// must exist. The current parent is compared first, so calling this on every settings change
// doesn't relink groups that are already in place.
void AudioSource::UpdateRouting()
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr || !LiveGroups() || m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    // The two flags pick one of four manager groups: with or without the listener's effects, and
    // with or without its volume.
    AudioKit::ChannelGroup* target = m_BypassListenerEffects
                                         ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                                                   : manager->GetChannelGroup_NoFX_UseVolume())
                                         : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                                                   : manager->GetChannelGroup_FX_UseVolume());
    // A mixer group that resolves takes the place of the manager's group. If any step of the
    // lookup fails, the choice made above stands.
    if (AudioMixerGroup* group = ResolveAudioMixerGroup(m_OutputAudioMixerGroup.GetInstanceID()))
        if (AudioMixer* mixer = group->GetAudioMixer())
            if (AudioKit::ChannelGroup* mixerGroup = mixer->GetGroupChannelGroup(group->m_GroupID.value))
                target = mixerGroup;
    if (target == nullptr)
        return;
    AudioKit::ChannelGroup* parent = nullptr;
    // With effects bypassed the dry group skips the wet group, and thereby the filters attached to
    // it. Otherwise the chain is dry, wet, target.
    if (m_BypassEffects)
    {
        if (AUDIO_KIT_CHECK(m_DryGroup->getParentGroup(&parent), "m_dryGroup->getParentGroup(&parentGroup)") == 0 &&
            parent != target)
            AUDIO_KIT_CHECK(target->addGroup(m_DryGroup), "newParentGroup->addGroup(m_dryGroup)");
    }
    else
    {
        if (AUDIO_KIT_CHECK(m_DryGroup->getParentGroup(&parent), "m_dryGroup->getParentGroup(&parentGroup)") == 0 &&
            parent != m_WetGroup)
            AUDIO_KIT_CHECK(m_WetGroup->addGroup(m_DryGroup), "m_wetGroup->addGroup(m_dryGroup)");
        if (AUDIO_KIT_CHECK(m_WetGroup->getParentGroup(&parent), "m_wetGroup->getParentGroup(&parentGroup)") == 0 &&
            parent != target)
            AUDIO_KIT_CHECK(target->addGroup(m_WetGroup), "newParentGroup->addGroup(m_wetGroup)");
    }
    const Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    // The built-in filters are also switched on or off themselves, to match the path chosen above.
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Quelt::Component* component = go->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(ClassID(AudioFilter)))
            if (AudioKit::DSP* dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP())
                dsp->setActive(!m_BypassEffects);
    }
}

// Puts the filter units of the game object on the wet group in component order. Script filters get
// their unit here if they have none.
void AudioSource::AttachFilters()
{
    if (!LiveGroups() || m_WetGroup == nullptr)
        return;
    std::vector<AudioFilterUnit> units;
    CollectAudioFilterUnits(GetGameObjectPtr(), true, units);
    for (const AudioFilterUnit& unit : units)
    {
        // The unit may still be linked from an earlier call, so it is taken out before it is
        // added. This also restores the component order when a filter has been added.
        AUDIO_KIT_CHECK(unit.dsp->remove(), "dsp->remove()");
        AUDIO_KIT_CHECK(m_WetGroup->addDSP(unit.dsp), "m_wetGroup->addDSP(dsp, 0)");
    }
}

// ---- Play, stop, pause ----

void AudioSource::ResumeOutputMixer()
{
    // Wakes the mixer that the source feeds before a sound starts; a source without a mixer group
    // needs nothing.
    if (AudioMixerGroup* group = ResolveAudioMixerGroup(m_OutputAudioMixerGroup.GetInstanceID()))
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->ResumeProcessing();
}

void AudioSource::SetOutputAudioMixerGroup(int instanceID)
{
    if (m_OutputAudioMixerGroup.GetInstanceID() == instanceID)
        return;
    m_OutputAudioMixerGroup.SetInstanceID(instanceID);
    UpdateRouting();
}

// Either resumes the paused main channel or replaces it by a new one. One-shots keep playing in
// both cases. The value is passed on to the manager's ScheduleSource().
void AudioSource::Play(double scheduleValue)
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    if (!IsActive() || !GetEnabled())
    {
        WarnObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    // Needed before any channel is made, since the channel is put into the dry group.
    CreateChannelGroups();
    ResumeOutputMixer();
    AudioClip* clip = m_AudioClip.Get();
    if (clip != nullptr && clip->GetLoadState() == 0)
        clip->LoadAudioData();
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->setChannelGroup(m_DryGroup);
        // Both the channel and the source must be paused for a resume. UpdatePauseState() is
        // called after m_Paused is cleared, because it derives the channels' state from that flag.
        if (channel->GetPaused() && m_Paused)
        {
            // A resume keeps the channel and its position.
            ApplyAll();
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        // The argument false ends the main channel alone.
        Stop(false);
    }
    // Without a clip a script filter would play; this player plays clips only.
    if (clip == nullptr)
        return;
    m_Channel = clip->CreateChannel(true, 0);
    if (m_Channel.Get() != nullptr)
        m_Channel->SetOwner(this);
    if (MoviePlayback* movie = clip->IsLegacy() ? clip->GetMoviePlayback() : nullptr)
    {
        // A movie's track plays a stream of its own, fed by the movie.
        if (SoundChannelInstance* previous = m_Channel.Get())
        {
            // The owner is cleared before the stop, so the end of the replaced channel is not
            // reported to this source as the end of its playback.
            previous->SetOwner(nullptr);
            previous->Stop();
        }
        m_Channel.Release();
        SoundHandle sound = clip->CreateSound();
        if (sound.IsValid())
        {
            m_Channel = sound.CreateChannel(true);
            if (m_Channel.Get() != nullptr)
            {
                m_Channel->SetOwner(this);
                // The movie gets the same channel handle, so both refer to the channel that plays
                // its track.
                movie->SetAudioChannel(m_Channel);
            }
        }
    }
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr)
        return;
    // Group, filters and settings are all in place before the source is scheduled, so the first
    // samples already sound as configured.
    channel->setChannelGroup(m_DryGroup);
    AttachFilters();
    ApplyAll();
    m_Paused = false;
    // Starts at the position last stored by SetTimeSamples(), which is also where a time set
    // before Play() takes effect.
    channel->SetPositionPCM(m_StartSample);
    manager->ScheduleSource(*this, scheduleValue);
}

// Plays a clip on a channel of its own beside the main one. It shares the source's settings but
// keeps its own volume scale and doesn't loop.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    if (!IsActive() || !GetEnabled())
    {
        WarnObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    CreateChannelGroups();
    ResumeOutputMixer();
    if (clip.GetLoadState() == 0)
        clip.LoadAudioData();
    SoundChannel oneShot = clip.CreateChannel(true, 0);
    SoundChannelInstance* channel = oneShot.Get();
    if (channel == nullptr)
        return;
    channel->SetOneShot(true);
    channel->SetOneShotVolume(volumeScale);
    channel->UpdateVolume();
    channel->SetLoop(false);
    channel->SetOwner(this);
    AttachFilters();
    channel->setChannelGroup(m_DryGroup);
    const Vector3f p = AudioWorldPosition(GetGameObjectPtr());
    const AudioKit::Vector position{p.x, p.y, p.z}, still{0, 0, 0};
    // The channel gets its position before it joins the list, with no velocity.
    channel->set3DAttributes(&position, &still);
    // Added before ApplyAll(), because the setters reach one-shots through this list.
    m_OneShots.push_back(oneShot);
    ApplyAll();
    // Repeats the 3D update for this channel with zero velocity, replacing the one that ApplyAll()
    // derived from the source's movement.
    UpdateChannel3D(*channel, p, Vector3f(0, 0, 0), DistanceToListener(p));
    // One-shots need no schedule, so the source is just added to the manager to receive its
    // updates.
    manager->AddSource(*this);
    // Clearing the flag affects the whole source: the update that follows also lets a paused main
    // channel go on, unless the manager is paused.
    m_Paused = false;
    UpdatePauseState();
}

// Ends the main channel and, on request, the one-shots. The source leaves the manager and its
// filter units are detached only when no one-shot is left, since those still need both.
void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStart = m_HasScheduledEnd = false;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->Stop();
    // Tested again because stopping the channel can come back through OnChannelEnded(), which
    // releases m_Channel. If it is still held, its links to this source are cut here.
    if (m_Channel.IsValid())
    {
        m_Channel->SetOwner(nullptr);
        m_Channel->GetLink()->ClearTarget();
    }
    m_Channel.Release();
    if (stopOneShots)
    {
        // Iterates over a copy, because OnChannelEnded() erases entries from m_OneShots while
        // channels are being stopped.
        const std::vector<SoundChannel> oneShots = m_OneShots;
        for (const SoundChannel& channel : oneShots)
            if (SoundChannelInstance* instance = channel.Get())
                instance->Stop();
        m_OneShots.clear();
    }
    AudioManager* manager = GetAudioManagerPtr();
    if (m_OneShots.empty())
    {
        std::vector<AudioFilterUnit> units;
        if (manager != nullptr && manager->GetFMODSystem() != nullptr)
        {
            // The argument false avoids creating script units just to remove them.
            CollectAudioFilterUnits(GetGameObjectPtr(), false, units);
            for (const AudioFilterUnit& unit : units)
                AUDIO_KIT_CHECK(unit.dsp->remove(), "dsp->remove()");
        }
        if (manager != nullptr)
            manager->RemoveSource(*this);
    }
}

void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

// Derives every channel's pause state from the source's own flag and the manager's pause. When the
// manager's pause ends, scheduled start and end times are moved by its length, because the raw
// clock ran on meanwhile.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = RunningAudio();
    bool paused = m_Paused;
    if (manager != nullptr)
    {
        const bool managerPause = manager->IsAudioPaused(m_IgnoreListenerPause);
        paused = paused || managerPause;
        // 0 in m_PauseStartClock means that no manager pause is being timed, so a clock reading of
        // 0 is stored as 1.
        if (managerPause && m_PauseStartClock == 0)
            m_PauseStartClock = std::max<uint64_t>(RawClock(*manager), 1);
        else if (!managerPause && m_PauseStartClock != 0)
        {
            // For example a pause from tick 1000 to 5000 moves a start scheduled at 6000 to 10000.
            // A pause of the source alone is not timed here.
            const uint64_t elapsed = RawClock(*manager) - m_PauseStartClock;
            if ((m_HasScheduledStart || m_HasScheduledEnd) && m_Channel.IsValid())
                for (int type : {AudioKit::DELAYTYPE_DSPCLOCK_START, AudioKit::DELAYTYPE_DSPCLOCK_END})
                {
                    unsigned hi = 0, lo = 0;
                    m_Channel->getDelay(type, &hi, &lo);
                    // A delay of zero in both halves means that none is set, and shifting it would
                    // create one.
                    if (hi == 0 && lo == 0)
                        continue;
                    const uint64_t shifted = (uint64_t(hi) << 32 | lo) + elapsed;
                    m_Channel->setDelay(type, unsigned(shifted >> 32), unsigned(shifted & 0xFFFFFFFFu));
                }
            // Ends the timing, so a second call after the same pause can't shift the delays again.
            m_PauseStartClock = 0;
        }
    }
    ForEachChannel(
        [&](SoundChannelInstance& channel, bool)
        {
            channel.SetPaused(paused);
            channel.UpdatePauseState();
        });
}

bool AudioSource::IsPlaying() const
{
    // An unpaused source counts as playing while it waits in the manager's schedule or still has
    // one-shots, even if its main channel doesn't exist.
    if (!m_Paused)
    {
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            const auto& scheduled = manager->GetScheduledSources();
            if (std::find(scheduled.begin(), scheduled.end(), static_cast<const AudioManagerMember*>(this)) !=
                scheduled.end())
                return true;
        }
        if (!m_OneShots.empty())
            return true;
    }
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr)
        return false;
    bool playing = false;
    if (channel->isPlaying(&playing) != 0)
        return false;
    if (!m_Paused)
        return true;
    return playing && !channel->GetPaused();
}

void AudioSource::RefreshAfterScheduling()
{
    UpdateAll3D();
    UpdatePauseState();
}

// Lets go of a channel that has ended. The end of the main channel also clears the schedule flags
// and takes the source off the manager's schedule, while a one-shot is simply erased from the
// list.
void AudioSource::OnChannelEnded(SoundChannelInstance& channel)
{
    if (m_Channel.Get() == &channel)
    {
        m_Channel.Release();
        m_HasScheduledStart = m_HasScheduledEnd = false;
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnscheduleSource(*this);
        return;
    }
    m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(),
                                    [&](const SoundChannel& c) { return c.Get() == &channel; }),
                     m_OneShots.end());
}

// Sets the clock tick at which the main channel starts. It needs a channel, so it has no effect
// before Play().
void AudioSource::SetScheduledStartTime(double time)
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr || !m_Channel.IsValid())
        return;
    int rate = 0;
    manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_HasScheduledStart = true;
    // The delay is measured on the raw clock, which also runs during pauses, so the manager's
    // paused ticks are added. Time 2.5 at 48000 with 4800 paused ticks gives 124800.
    const uint64_t delay = SecondsToTicks(time, rate) + manager->GetPausedTicks();
    m_Channel->setDelay(AudioKit::DELAYTYPE_DSPCLOCK_START, unsigned(delay >> 32), unsigned(delay & 0xFFFFFFFFu));
}

void AudioSource::SetScheduledEndTime(double time)
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr || !m_Channel.IsValid())
        return;
    int rate = 0;
    manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Tells UpdatePauseState() to move this delay as well when a manager pause ends.
    m_HasScheduledEnd = true;
    const uint64_t delay = SecondsToTicks(time, rate) + manager->GetPausedTicks();
    m_Channel->setDelay(AudioKit::DELAYTYPE_DSPCLOCK_END, unsigned(delay >> 32), unsigned(delay & 0xFFFFFFFFu));
}

// Reads the position from the main channel, or gives the stored start position when there is none.
unsigned AudioSource::GetTimeSamples() const
{
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        unsigned position = 0;
        channel->GetPositionPCM(&position);
        return position;
    }
    return m_StartSample;
}

void AudioSource::SetTimeSamples(unsigned samples)
{
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->SetPositionPCM(samples);
    // Stored even while a channel plays, so the next Play() starts from here too.
    m_StartSample = samples;
}

float AudioSource::GetTime() const
{
    AudioClip* clip = m_AudioClip.Get();
    if (clip == nullptr || clip->GetFrequency() <= 0)
        return 0.0f;
    // Divides by the clip's own frequency, so the result doesn't depend on the pitch or the output
    // rate.
    return float(GetTimeSamples()) / float(clip->GetFrequency());
}

void AudioSource::SetTime(float seconds)
{
    AudioClip* clip = m_AudioClip.Get();
    if (clip == nullptr)
    {
        m_StartSample = 0;
        return;
    }
    // Computed in double because float can't hold every sample index of a long clip. 1.5 seconds
    // at 44100 give 66150; a negative, NaN or too large result gives 0.
    const double samples = double(clip->GetFrequency()) * double(seconds);
    SetTimeSamples(samples > 0.0 && samples < 4294967295.0 ? unsigned(int64_t(samples)) : 0u);
}

// ---- Setters ----

void AudioSource::ApplyAll()
{
    // Sends every setting through its setter to the current channels. The minimum distance goes
    // before the maximum, which is clamped against it.
    UpdateRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    // Clamped in place, because SetPan() would start a 3D update of its own just before the one
    // below.
    m_Pan2D = ClampAudioValue(m_Pan2D, -1.0f, 1.0f, 0.0f);
    UpdateAll3D();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    if (m_Spatialize != (GetSpatializerDSP() != nullptr))
        UpdateSpatializer();
}

// Stores the clamped volume and gives each channel its effective one. The channel combines it with
// its own values in UpdateVolume().
void AudioSource::SetVolume(float volume)
{
    m_Volume = ClampAudioValue(volume, 0.0f, 1.0f, m_Volume);
    // With a spatializer the plug-in pans, and the engine attenuates by the
    // blend; otherwise the kit asks the rolloff callback.
    float channelVolume = m_Volume;
    // Blends between 1 and the attenuation by the spatial blend at offset 128. An attenuation of
    // 0.25 at a blend of 0.5 gives (0.25 - 1) * 0.5 + 1 = 0.625 of the volume.
    if (LiveGroups() && m_SpatializerData != nullptr)
        channelVolume = m_Volume * ((GetAttenuation() - 1.0f) * SpatializerField(128) + 1.0f);
    ForEachChannel(
        [&](SoundChannelInstance& channel, bool)
        {
            channel.SetSourceVolume(channelVolume);
            channel.UpdateVolume();
        });
}

// A refused value leaves m_Pitch and the channels as they were. The checks run before the member
// is changed for that reason.
void AudioSource::SetPitch(float pitch)
{
    if (std::isnan(pitch))
    {
        WarnObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isinf(pitch))
    {
        WarnObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (AudioClip* clip = m_AudioClip.Get())
    {
        // Playing backwards is refused for a clip whose compression format and load type are both
        // non-zero; one of them being 0 is enough to allow it.
        if (pitch < 0.0f && clip->GetCompressionFormat() != 0 && clip->GetLoadType() != 0)
        {
            WarnObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                       "supported for AudioClips which are stored in an uncompressed format or will be "
                       "decompressed at load time.",
                       GetInstanceID());
            return;
        }
        // A movie's track can't run backwards, so its pitch is held to 0..3 without a warning.
        if (clip->IsLegacy() && clip->GetMoviePlayback() != nullptr)
            pitch = std::clamp(pitch, 0.0f, 3.0f);
    }
    m_Pitch = pitch;
    ForEachChannel(
        [&](SoundChannelInstance& channel, bool)
        {
            channel.SetPitch(m_Pitch);
            channel.UpdatePitch();
        });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // One-shots are kept from looping whatever the setting says, or they would not end.
    ForEachChannel([&](SoundChannelInstance& channel, bool oneShot) { channel.SetLoop(oneShot ? false : m_Loop); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([&](SoundChannelInstance& channel, bool) { channel.setMute(m_Mute); });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 256);
    ForEachChannel([&](SoundChannelInstance& channel, bool) { channel.setPriority(m_Priority); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = ClampAudioValue(level, 0.0f, 5.0f, m_DopplerLevel);
    ForEachChannel([&](SoundChannelInstance& channel, bool) { channel.set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetMinDistance(float distance)
{
    // The channels get a maximum no smaller than the minimum, while m_MaxDistance itself stays
    // unchanged. A minimum of 10 with a maximum of 5 sends 10 and 10.
    m_MinDistance = ClampAudioValue(distance, 0.0f, std::numeric_limits<float>::max(), m_MinDistance);
    ForEachChannel([&](SoundChannelInstance& channel, bool)
                   { channel.set3DMinMaxDistance(m_MinDistance, std::max(m_MinDistance, m_MaxDistance)); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // The maximum can't be set below the current minimum.
    m_MaxDistance = ClampAudioValue(distance, m_MinDistance, std::numeric_limits<float>::max(),
                                    std::max(m_MinDistance, m_MaxDistance));
    ForEachChannel([&](SoundChannelInstance& channel, bool)
                   { channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetPan(float pan)
{
    m_Pan2D = ClampAudioValue(pan, -1.0f, 1.0f, m_Pan2D);
    // The pan is applied in UpdateChannel3D(), so a 3D update is what sends it to the channels.
    UpdateAll3D();
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    // An unchanged value returns early, while a change must be followed by a new pause decision,
    // as the manager may be paused right now.
    if (ignore == m_IgnoreListenerPause)
        return;
    m_IgnoreListenerPause = ignore;
    UpdatePauseState();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (ignore == m_IgnoreListenerVolume)
        return;
    m_IgnoreListenerVolume = ignore;
    // The flag selects a different manager group, so it takes effect by routing the source anew.
    UpdateRouting();
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    UpdateRouting();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    UpdateRouting();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    UpdateRouting();
}

// ---- 3D ----

float AudioSource::CalculateRolloff(float d) const
{
    // Gives the volume factor, 0 to 1, at distance d. Distances below the minimum come out above 1
    // in the logarithmic and linear modes and are clamped to 1 at the end.
    const float min = m_MinDistance, max = m_MaxDistance;
    float v = 1.0f;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        const AudioManager* manager = GetAudioManagerPtr();
        const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
        // The scale stretches only the part beyond the minimum. With minimum 1, distance 5 and
        // scale 2 the distance becomes 9, and the factor 1 / 9.
        if (d > min && scale != 1.0f)
            d = (d - min) * scale + min;
        // Avoids dividing by zero when the source sits on the listener.
        d = std::max(d, 1e-6f);
        v = min / d;
        break;
    }
    case kRolloffLinear:
        // Equal distances would divide by zero; such a source isn't attenuated. With 1 and 500, a
        // distance of 250.5 gives 249.5 / 499 = 0.5.
        if (max - min <= 0.0f)
            return 1.0f;
        v = (max - d) / (max - min);
        break;
    case kRolloffCustom:
        if (!(max > 0.0f))
            return 1.0f;
        v = m_RolloffCustomCurve.Evaluate(d / max);
        break;
    default:
        return 1.0f;
    }
    return ClampAudioValue(v, 0.0f, 1.0f, 1.0f);
}

// Measures to the manager's first listener. Without one the distance is 0, so the source sounds as
// if it were at the listener.
float AudioSource::DistanceToListener(const Vector3f& position) const
{
    const AudioManager* manager = GetAudioManagerPtr();
    const AudioListener* listener =
        manager != nullptr ? dynamic_cast<const AudioListener*>(manager->GetFirstListener()) : nullptr;
    if (listener == nullptr)
        return 0.0f;
    const Vector3f d = position - listener->GetPosition();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Computes the rolloff and lets the spatializer plug-in replace it through its callback, if it has
// set one.
float AudioSource::GetAttenuation() const
{
    const float d = DistanceToListener(AudioWorldPosition(GetGameObjectPtr()));
    const float v = CalculateRolloff(d);
    // This const method can't drop stale pointers through LiveGroups(), so it compares the
    // generation itself before touching the data block.
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr ||
        m_GroupGeneration != GetAudioKitGroupGeneration())
        return v;
    typedef int (*DistanceAttenuation)(void* state, float distance, float attenuation, float* result);
    DistanceAttenuation callback = nullptr;
    std::memcpy(&callback, m_SpatializerData + 144, sizeof callback);
    void* state = nullptr;
    if (callback == nullptr || m_SpatializerDSP->getUserData(&state) != 0 || state == nullptr)
        return v;
    float result = v;
    // The callback's value counts only when it returns 0; on failure the plain rolloff is used.
    return callback(state, d, v, &result) == 0 ? result : v;
}

// Converts a reverb mix to the kit's room level. Up to 1 the scale is logarithmic: 0.5 gives -602
// and 1 gives 0. Above 1 it is linear, so 1.1 gives about 1000. A mix of 0 gives -10000, as its
// logarithm doesn't exist.
int AudioSource::ReverbRoomLevel(float mix)
{
    float room;
    if (mix > 1.0f)
        room = (mix - 1.0f) * 10000.0f;
    else if (mix > 0.0f)
        room = std::log10(mix) * 2000.0f;
    else
        room = -10000.0f;
    return int(room);
}

// Works out position, velocity and listener distance once and applies them to all channels.
// Without a rigid body the velocity comes from the movement since the last call: 0.5 units at an
// inverse step time of 50 make 25 units per second.
void AudioSource::UpdateAll3D()
{
    const Vector3f position = AudioWorldPosition(GetGameObjectPtr());
    Vector3f velocity = (position - m_LastPosition) * AudioInverseDeltaTime();
    if (const Quelt::GameObject* go = GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (go->GetComponentClassIDAtIndex(i) == ClassID(Rigidbody))
            {
                // The physics velocity replaces the measured one when the object itself has a
                // rigid body and the physics interface exists.
                if (IPhysics* physics = GetIPhysics())
                {
                    float v[3] = {0, 0, 0};
                    physics->GetRigidbodyVelocity(*go->GetComponentPtrAtIndex(i), v);
                    velocity = Vector3f(v[0], v[1], v[2]);
                }
                break;
            }
    const float distance = DistanceToListener(position);
    ForEachChannel([&](SoundChannelInstance& channel, bool)
                   { UpdateChannel3D(channel, position, velocity, distance); });
    // Updated last, since the velocity above is measured from the previous position.
    m_LastPosition = position;
}

// Applies place, blend, spread, pan and reverb to one channel, and mirrors them to the
// spatializer's data block when there is one. The curves are evaluated at the listener distance
// and clamped afterwards, because curves with several keys may leave their range.
void AudioSource::UpdateChannel3D(SoundChannelInstance& channel, const Vector3f& p, const Vector3f& v, float distance)
{
    bool playing = false;
    // A channel whose handle the kit has already given up gets no further calls.
    if (channel.isPlaying(&playing) == AudioKit::ERR_INVALID_HANDLE)
        return;
    const AudioKit::Vector position{p.x, p.y, p.z}, velocity{v.x, v.y, v.z};
    channel.set3DAttributes(&position, &velocity);
    if (GetGameObjectPtr() != nullptr)
        if (AudioLowPassFilter* lowPass = QueryComponent<AudioLowPassFilter>())
            lowPass->ApplyDistance(distance, m_MaxDistance);
    const float blend =
        ClampAudioValue(DistanceCurveValue(m_PanLevelCustomCurve, distance, m_MaxDistance, 0.0f), 0.0f, 1.0f, 0.0f);
    const float spread =
        ClampAudioValue(DistanceCurveValue(m_SpreadCustomCurve, distance, m_MaxDistance, 0.0f), 0.0f, 1.0f, 0.0f);
    const float pan = ClampAudioValue(m_Pan2D, -1.0f, 1.0f, 0.0f);
    // With a spatializer the plug-in does the positioning, so the kit's own panning is
    // neutralised. Otherwise both would pan the sound.
    if (m_SpatializerDSP != nullptr)
    {
        channel.set3DPanLevel(0.0f);
        channel.set3DSpread(180.0f);
        channel.setPan(0.0f);
    }
    else
    {
        channel.set3DPanLevel(blend);
        // The spread curve holds 0 to 1, while the kit takes degrees; 0.25 becomes 90.
        channel.set3DSpread(spread * 360.0f);
        channel.setPan(pan);
    }
    if (m_SpatializerData != nullptr)
    {
        SetSpatializerField(128, blend);
        SetSpatializerField(136, spread * 360.0f);
        SetSpatializerField(140, pan);
    }
    const float mix =
        m_BypassReverbZones
            ? 0.0f
            : ClampAudioValue(DistanceCurveValue(m_ReverbZoneMixCustomCurve, distance, m_MaxDistance, 1.0f), 0.0f, 1.1f,
                              0.0f);
    AudioKit::ReverbChannelProperties props{};
    // The properties are read first so that only the room level changes and the others keep their
    // values.
    if (AUDIO_KIT_CHECK(channel.getReverbProperties(&props), "channel->getReverbProperties (&props)") == 0)
    {
        props.room = ReverbRoomLevel(mix);
        AUDIO_KIT_CHECK(channel.setReverbProperties(&props), "channel->setReverbProperties(&props)");
    }
    if (m_SpatializerData != nullptr)
    {
        SetSpatializerField(132, mix);
        // The listener's world-to-local matrix, or the source's own
        // local-to-world one without a listener; then the source's.
        const Transform* transform = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
        const Matrix4x4f sourceMatrix =
            transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::CreateIdentity();
        const AudioManager* manager = GetAudioManagerPtr();
        const AudioListener* listener =
            manager != nullptr ? dynamic_cast<const AudioListener*>(manager->GetFirstListener()) : nullptr;
        const Matrix4x4f listenerMatrix = listener != nullptr ? listener->GetListenerMatrix() : sourceMatrix;
        // Each matrix is 16 floats, 64 bytes, so the two fill the block up to the blend at offset
        // 128.
        std::memcpy(m_SpatializerData, listenerMatrix.GetPtr(), 64);
        std::memcpy(m_SpatializerData + 64, sourceMatrix.GetPtr(), 64);
    }
    // Must come last: with a spatializer the volume depends on the blend written above and on the
    // current distance.
    SetVolume(m_Volume);
}

// Mode 0 means undecided. The choice is made on the first update and then kept.
void AudioSource::ResolveVelocityMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AutomaticVelocityUpdateMode(GetGameObjectPtr());
}

// Runs the 3D update for mode 2, and AudioFixedUpdate() does so for mode 1, so a source is moved
// in just one of the two loops and its velocity is measured over matching steps.
void AudioSource::AudioUpdate()
{
    ResolveVelocityMode();
    if (m_VelocityUpdateMode == 2 && IsActive() && GetEnabled())
        UpdateAll3D();
}

void AudioSource::AudioFixedUpdate()
{
    ResolveVelocityMode();
    if (m_VelocityUpdateMode == 1 && IsActive() && GetEnabled())
        UpdateAll3D();
}

// Gives the value of the first key, which stands for the whole curve only when that curve is
// constant.
float AudioSource::GetSpatialBlend() const
{
    return FirstKeyValue(m_PanLevelCustomCurve, 0.0f);
}

// Replaces a custom blend curve by a constant. The channels get the new value with the next 3D
// update.
void AudioSource::SetSpatialBlend(float blend)
{
    SetSingleKey(m_PanLevelCustomCurve, ClampAudioValue(blend, 0.0f, 1.0f, 0.0f));
}

float AudioSource::GetReverbZoneMix() const
{
    return FirstKeyValue(m_ReverbZoneMixCustomCurve, 1.0f);
}

void AudioSource::SetReverbZoneMix(float mix)
{
    SetSingleKey(m_ReverbZoneMixCustomCurve, ClampAudioValue(mix, 0.0f, 1.1f, 1.0f));
}

float AudioSource::GetSpread() const
{
    return FirstKeyValue(m_SpreadCustomCurve, 0.0f) * 360.0f;
}

void AudioSource::SetSpread(float degrees)
{
    // Stored as a fraction of a full circle, so 90 degrees become 0.25, matching the factor 360
    // used when reading.
    SetSingleKey(m_SpreadCustomCurve, ClampAudioValue(degrees, 0.0f, 360.0f, 0.0f) / 360.0f);
}

// The pointer refers to the member itself, so it sees later changes and must not outlive the
// source. An unknown type gives null.
const AnimationCurveTpl<float>* AudioSource::GetCustomCurve(int type) const
{
    switch (type)
    {
    case kCustomRolloffCurve:
        return &m_RolloffCustomCurve;
    case kSpatialBlendCurve:
        return &m_PanLevelCustomCurve;
    case kReverbZoneMixCurve:
        return &m_ReverbZoneMixCustomCurve;
    case kSpreadCurve:
        return &m_SpreadCustomCurve;
    default:
        return nullptr;
    }
}

bool AudioSource::SetCustomCurve(int type, const AnimationCurveTpl<float>& curve)
{
    // Reuses the const lookup to find the member; the cast is valid because this method isn't
    // const.
    AnimationCurveTpl<float>* target = const_cast<AnimationCurveTpl<float>*>(GetCustomCurve(type));
    if (target == nullptr)
        return false;
    if (curve == *target)
        return true;
    // The rescaling works on a copy, so a curve that can't be rescaled leaves the current one
    // untouched.
    AnimationCurveTpl<float> copy = curve;
    if (!RescaleCurveToUnitTime(copy))
    {
        ErrorStringObject("AudioSource.SetCustomCurve must be passed a curve whose last key lies after time 0.",
                          GetInstanceID());
        return false;
    }
    *target = copy;
    target->InvalidateCache();
    // The rolloff curve is the one type for which the cone orientation of the channels is set
    // again.
    if (type == kCustomRolloffCurve)
        RefreshConeOrientation();
    return true;
}

// Reads each channel's cone orientation and writes the same value back, so the direction stays
// what it was. The write is skipped when the read fails.
void AudioSource::RefreshConeOrientation()
{
    const std::vector<SoundChannel> oneShots = m_OneShots;
    for (const SoundChannel& oneShot : oneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
        {
            AudioKit::Vector vec{};
            if (AUDIO_KIT_CHECK(channel->get3DConeOrientation(&vec), "(*it)->channel->get3DConeOrientation (&vec)") ==
                0)
                AUDIO_KIT_CHECK(channel->set3DConeOrientation(&vec), "(*it)->channel->set3DConeOrientation (&vec)");
        }
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        AudioKit::Vector vec{};
        if (AUDIO_KIT_CHECK(channel->get3DConeOrientation(&vec), "m_Channel->get3DConeOrientation (&vec)") == 0)
            AUDIO_KIT_CHECK(channel->set3DConeOrientation(&vec), "m_Channel->set3DConeOrientation (&vec)");
    }
}

// Gives up everything the source holds in the kit. Stop() comes first because it detaches the
// filter units, which are released next, and the groups go last.
void AudioSource::Cleanup()
{
    Stop(true);
    const Quelt::GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Quelt::Component* component = go->GetComponentPtrAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(ClassID(AudioFilter)))
                static_cast<AudioFilter*>(component)->ReleaseDSP();
        }
    // Stale or missing groups, or a kit that is gone, turn the release calls off. The pointers are
    // cleared in any case, so a second call finds nothing to release.
    const bool kitUp = LiveGroups() && GetAudioManagerPtr() != nullptr && GetAudioManager().GetFMODSystem() != nullptr;
    if (m_SpatializerDSP != nullptr && kitUp)
        m_SpatializerDSP->release();
    m_SpatializerDSP = nullptr;
    m_SpatializerData = nullptr;
    if (m_DryGroup != nullptr && kitUp)
        AUDIO_KIT_CHECK(m_DryGroup->release(), "m_dryGroup->release()");
    if (m_WetGroup != nullptr && kitUp)
        AUDIO_KIT_CHECK(m_WetGroup->release(), "m_wetGroup->release()");
    m_DryGroup = m_WetGroup = nullptr;
}

// Reads what the dry group plays, before the filters on the wet group. Without a group the buffer
// is filled with zeros; a negative count writes nothing.
void AudioSource::GetOutputData(float* samples, int count, int channel)
{
    if (!LiveGroups() || m_DryGroup == nullptr)
    {
        std::fill(samples, samples + std::max(count, 0), 0.0f);
        return;
    }
    AUDIO_KIT_CHECK(m_DryGroup->getWaveData(samples, count, channel),
                    "m_dryGroup->getWaveData (samples, numSamples, channelOffset)");
}

void AudioSource::GetSpectrumData(float* samples, int count, int channel, int window)
{
    // Same rule as for the output data: no group gives a spectrum of zeros instead of an untouched
    // buffer.
    if (!LiveGroups() || m_DryGroup == nullptr)
    {
        std::fill(samples, samples + std::max(count, 0), 0.0f);
        return;
    }
    AUDIO_KIT_CHECK(m_DryGroup->getSpectrum(samples, count, channel, window),
                    "m_dryGroup->getSpectrum (samples, numSamples, channelOffset, windowType)");
}

// Called by the kit for a channel's rolloff. It finds the source through the channel's user data
// and ignores the distance passed in, as GetAttenuation() measures its own. Each failed step
// returns 1, which means no attenuation.
float AudioSourceRolloffCallback(AudioKit::Channel* channel, float)
{
    void* data = nullptr;
    if (channel == nullptr || channel->getUserData(&data) != 0 || data == nullptr)
        return 1.0f;
    const SoundUserDataGeneric* userData = static_cast<const SoundUserDataGeneric*>(data);
    // The tag has to be checked before the owner is cast, since it is what marks the record as
    // belonging to a channel.
    if (userData->tag != SoundUserDataGeneric::ChannelTag() || userData->owner == nullptr)
        return 1.0f;
    const SoundChannelInstance* instance = static_cast<const SoundChannelInstance*>(userData->owner);
    const AudioSource* source = dynamic_cast<const AudioSource*>(instance->GetOwner());
    return source != nullptr ? source->GetAttenuation() : 1.0f;
}
