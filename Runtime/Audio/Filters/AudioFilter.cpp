/*
 * Keeps one kit effect unit per filter component in step with the component's stored fields.
 * CreateDSP makes the unit, sets its bypass from the enabled state and calls the virtual Update,
 * through which the concrete filter sends its fields with Push. LiveDSP guards the unit pointer by
 * comparing the kit generation it was made under with the current one. CheckConsistency limits the
 * fields and Reset restores their defaults. The low-pass filter differs in that its cutoff comes
 * from a curve over relative distance, which ApplyDistance evaluates apart from Update.
 */
#include "Runtime/Audio/Filters/AudioFilter.h"

#include "Compat/AudioKit/BuiltinEffects.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource/AudioSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioHighPassFilter)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioEchoFilter)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioDistortionFilter)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioChorusFilter)

namespace
{
// Also true for a manager without a kit system, so CreateDSP can use the system without further
// null checks.
bool FilterAudioOff()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
}
} // namespace

// Divides the key times by the last one: keys at 0, 5 and 20 end up at 0, 0.25 and 1.
bool RescaleCurveToUnitTime(AnimationCurveTpl<float>& curve)
{
    // One key is a constant: its time does not matter.
    if (curve.GetKeyCount() <= 1)
        return true;
    const float last = curve.GetKey(curve.GetKeyCount() - 1).time;
    // The negated comparison also catches NaN. The reciprocal is tested because a tiny time such
    // as 1e-40 is above 0 but its inverse overflows to infinity.
    if (!(last > 0.0f) || !std::isfinite(last) || !std::isfinite(1.0f / last))
        return false;
    curve.ScaleTime(1.0f / last);
    return true;
}

AudioFilter::AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode, int dspType)
    : Behaviour(label, mode), m_DSPType(dspType)
{
}

AudioFilter::~AudioFilter() {}

void AudioFilter::MainThreadCleanup()
{
    ReleaseDSP();
    Behaviour::MainThreadCleanup();
}

void AudioFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    Update();
}

// A unit made under generation 3 is dropped without a release once the generation is 4, as it
// belonged to the old system. The next GetOrCreateDSP then makes a new one.
AudioKit::DSP* AudioFilter::LiveDSP()
{
    if (m_DSP != nullptr && m_DSPGeneration != GetAudioKitGeneration())
        m_DSP = nullptr;
    return m_DSP;
}

void AudioFilter::CreateDSP()
{
    if (FilterAudioOff() || LiveDSP() != nullptr || m_DSPType == kNoDSP)
        return;
    AudioKit::System* system = GetAudioManager().GetFMODSystem();
    if (AUDIO_KIT_CHECK(system->createDSPByType(m_DSPType, &m_DSP),
                        "GetAudioManager().GetFMODSystem()->createDSPByType(m_Type, &m_DSP)") != 0)
    {
        // The kit writes straight into m_DSP, so a failure must clear it for the null checks
        // elsewhere to hold.
        m_DSP = nullptr;
        return;
    }
    // Must be stored before Update: Push goes through LiveDSP, which would drop the new unit if it
    // still carried an old generation.
    m_DSPGeneration = GetAudioKitGeneration();
    m_DSP->setBypass(!GetEnabled());
    // A unit made after a restart gets the component's values at once, not
    // the kit's defaults until the next script change.
    Update();
}

// Can still return null, when audio is off, the type is kNoDSP or the kit refuses the unit.
AudioKit::DSP* AudioFilter::GetOrCreateDSP()
{
    if (LiveDSP() == nullptr)
        CreateDSP();
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (LiveDSP() == nullptr)
        return;
    // The kit may already be gone with its units.
    if (GetAudioManagerPtr() != nullptr && GetAudioManager().GetFMODSystem() != nullptr)
        m_DSP->release();
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        if (manager->IsAudioDisabled())
            return;
    if (LiveDSP() == nullptr)
        CreateDSP();
    Update();
    // Bypass is lifted after Update, so the unit comes in with the component's current values.
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

// The unit is bypassed, not released, so enabling the component again finds it with its place in
// the chain.
void AudioFilter::RemoveFromManager()
{
    if (LiveDSP() != nullptr)
        m_DSP->setBypass(true);
}

// Does nothing without a unit, so setters may run at any time; CreateDSP sends the stored values
// later through Update.
void AudioFilter::Push(int index, float value)
{
    if (LiveDSP() != nullptr)
        m_DSP->setParameter(index, value);
}

// ---- Low-pass ----

AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioFilter(label, mode, AudioKit::DSP_TYPE_LOWPASS)
{
}

template <class TransferFunction> void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    if (transfer.IsReading())
    {
        // Data of version 2 or lower holds key times as distances. The conversion waits for
        // AwakeFromLoad because it needs the max distance of the source component.
        m_NeedsConversion = transfer.IsVersionSmallerOrEqual(2);
        m_LowpassLevelCustomCurve.StripInvalidKeys();
    }
}

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AudioFilter::AwakeFromLoad(mode);
    // Without a game object the flag stays set, so a later awake can still convert.
    if (!m_NeedsConversion || GetGameObjectPtr() == nullptr)
        return;
    if (AudioSource* source = QueryComponent<AudioSource>())
    {
        const float m = source->GetMaxDistance();
        // With a max distance of 500, a key at 250 moves to 0.5, the relative distance that
        // ApplyDistance looks up.
        if (m > 0.0f && std::isfinite(m))
            m_LowpassLevelCustomCurve.ScaleTime(1.0f / m);
    }
    m_NeedsConversion = false;
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowpassResonanceQ = ClampAudioValue(m_LowpassResonanceQ, 1.0f, 10.0f, 1.0f);
    // An empty curve gets one constant key: 22000 - 21990 * 0.77272725 is a cutoff of about 5008
    // Hz.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        m_LowpassLevelCustomCurve.AddKey(Keyframe(0.0f, 0.77272725f));
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_LowpassResonanceQ = 1.0f;
    m_NeedsConversion = false;
    // Emptying the curve makes CheckConsistency below put the default key back.
    m_LowpassLevelCustomCurve.RemoveKeys(0, m_LowpassLevelCustomCurve.GetKeyCount());
    CheckConsistency();
}

void AudioLowPassFilter::Update()
{
    // Only the resonance goes out here; the cutoff, parameter 0, is sent by SetUnitCutoff.
    Push(1, m_LowpassResonanceQ);
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    const float x = m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value : 0.0f;
    if (x < 0.0f)
        return 22000.0f;
    if (x > 1.0f)
        return 10.0f;
    return 22000.0f - 21990.0f * x;
}

void AudioLowPassFilter::SetCutoffFrequency(float frequency)
{
    // 5000 Hz becomes 17000 / 21990, about 0.773. A NaN frequency becomes 0, which is 22000 Hz.
    // The single key replaces the whole curve, so the cutoff no longer varies with distance.
    const float v = ClampAudioValue((22000.0f - frequency) / 21990.0f, 0.0f, 1.0f, 0.0f);
    const Keyframe key(0.0f, v);
    m_LowpassLevelCustomCurve.Assign(&key, &key + 1);
    m_LowpassLevelCustomCurve.StripInvalidKeys();
    m_LowpassLevelCustomCurve.InvalidateCache();
}

bool AudioLowPassFilter::SetCustomLowpassLevelCurve(const AnimationCurveTpl<float>& curve)
{
    if (curve == m_LowpassLevelCustomCurve)
        return true;
    // The rescale works on a copy, so a refused curve leaves the stored one as it was.
    AnimationCurveTpl<float> copy = curve;
    if (!RescaleCurveToUnitTime(copy))
    {
        ErrorStringObject("AudioLowPassFilter.customCutoffCurve must end at a time above 0.", GetInstanceID());
        return false;
    }
    m_LowpassLevelCustomCurve = copy;
    m_LowpassLevelCustomCurve.InvalidateCache();
    return true;
}

void AudioLowPassFilter::ApplyDistance(float distance, float maxDistance)
{
    const AnimationCurveTpl<float>& curve = m_LowpassLevelCustomCurve;
    if (curve.GetKeyCount() == 0)
        return;
    // A single key, or a max distance that is not above 0, uses the first key's value and avoids
    // the division. Otherwise distance 25 of 100 reads the curve at 0.25, and a value of 0.5 there
    // gives 11005 Hz.
    float v =
        curve.GetKeyCount() != 1 && maxDistance > 0.0f ? curve.Evaluate(distance / maxDistance) : curve.GetKey(0).value;
    v = ClampAudioValue(v, 0.0f, 1.0f, 0.0f);
    SetUnitCutoff(22000.0f - v * 21990.0f);
}

// ---- High-pass ----

AudioHighPassFilter::AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioFilter(label, mode, AudioKit::DSP_TYPE_HIGHPASS)
{
}

// The NaN fallbacks here match the values Reset assigns, so a changed default has to be changed in
// both.
void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = ClampAudioValue(m_CutoffFrequency, 10.0f, 22000.0f, 5000.0f);
    m_HighpassResonanceQ = ClampAudioValue(m_HighpassResonanceQ, 1.0f, 10.0f, 1.0f);
}

void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::Update()
{
    Push(0, m_CutoffFrequency);
    Push(1, m_HighpassResonanceQ);
}

// ---- Echo ----

AudioEchoFilter::AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioFilter(label, mode, AudioKit::DSP_TYPE_ECHO)
{
}

void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // Compared as signed: 2^31 and above read as negative, so below 10.
    const int32_t delay = int32_t(m_Delay);
    // 7000 becomes 5000, while 3000000000 reads as negative and becomes 10.
    m_Delay = uint32_t(delay < 10 ? 10 : (delay > 5000 ? 5000 : delay));
    m_DecayRatio = ClampAudioValue(m_DecayRatio, 0.0f, 1.0f, 0.5f);
    m_WetMix = ClampAudioValue(m_WetMix, 0.0f, 1.0f, 1.0f);
    m_DryMix = ClampAudioValue(m_DryMix, 0.0f, 1.0f, 1.0f);
}

void AudioEchoFilter::Reset()
{
    Super::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_WetMix = 1.0f;
    m_DryMix = 1.0f;
}

// The numbers follow the kit's parameters, not the field order: dry is 3 and wet is 4. Parameter 2
// is not sent and keeps the unit's own value.
void AudioEchoFilter::Update()
{
    Push(0, float(m_Delay));
    Push(1, m_DecayRatio);
    Push(3, m_DryMix);
    Push(4, m_WetMix);
}

void AudioEchoFilter::SetDelayFromScript(float delay)
{
    // Truncated toward zero; a value outside 64 bits (or NaN) has no integer.
    const double t = std::trunc(double(delay));
    // The step through int64 gives negative values a defined result: -1.5 becomes -1 and then
    // 4294967295. 5000000000 keeps its low 32 bits, 705032704.
    m_Delay = std::isfinite(t) && std::fabs(t) < 9.2e18 ? uint32_t(uint64_t(int64_t(t))) : 0u;
    Update();
}

// ---- Distortion ----

AudioDistortionFilter::AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioFilter(label, mode, AudioKit::DSP_TYPE_DISTORTION)
{
}

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DistortionLevel = ClampAudioValue(m_DistortionLevel, 0.0f, 1.0f, 0.5f);
}

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::Update()
{
    Push(0, m_DistortionLevel);
}

// ---- Chorus ----

AudioChorusFilter::AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioFilter(label, mode, AudioKit::DSP_TYPE_CHORUS)
{
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryMix = ClampAudioValue(m_DryMix, 0.0f, 1.0f, 0.5f);
    m_WetMix1 = ClampAudioValue(m_WetMix1, 0.0f, 1.0f, 0.5f);
    m_WetMix2 = ClampAudioValue(m_WetMix2, 0.0f, 1.0f, 0.5f);
    m_WetMix3 = ClampAudioValue(m_WetMix3, 0.0f, 1.0f, 0.5f);
    m_Delay = ClampAudioValue(m_Delay, 0.1f, 100.0f, 40.0f);
    m_Rate = ClampAudioValue(m_Rate, 0.0f, 20.0f, 0.8f);
    m_Depth = ClampAudioValue(m_Depth, 0.0f, 1.0f, 0.03f);
}

void AudioChorusFilter::Reset()
{
    Super::Reset();
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::Update()
{
    // The position in this array is the parameter number, so reordering it would send values to
    // the wrong parameters.
    const float values[7] = {m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth};
    for (int i = 0; i < 7; ++i)
        Push(i, values[i]);
}
