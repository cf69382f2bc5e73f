#pragma once
// AudioFilter (181): the abstract base of the built-in filter components,
// each owning one kit effect unit of a fixed type. The unit is made on first
// need, bypassed while the component is disabled, and gets the component's
// parameters pushed whenever it is made, enabled or changed by a script; a
// source or listener on the same game object chains it. The five simple
// filters (chorus 166, distortion 170, echo 168, high-pass 165, low-pass
// 169) mirror their stored fields into the unit's numbered parameters.
// Main thread only.

#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(AudioBehaviour, Behaviour, ClassID(AudioBehaviour), "AudioBehaviour")
    AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

class AudioFilter : public Behaviour
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(AudioFilter, Behaviour, ClassID(AudioFilter), "AudioFilter")
    // The kit's marker for a filter without a unit.
    static constexpr int kNoDSP = 0x10000;

    AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode, int dspType);
    ~AudioFilter() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void CreateDSP();
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSP() { return LiveDSP(); }
    void ReleaseDSP();
    int GetDSPType() const { return m_DSPType; }

protected:
    // Sets a parameter of the unit when it exists; results are ignored.
    void Push(int index, float value);

private:
    // The unit, forgotten when its kit system went away.
    AudioKit::DSP* LiveDSP();
    int m_DSPType;
    AudioKit::DSP* m_DSP = nullptr;
    uint32_t m_DSPGeneration = 0;
};

class AudioLowPassFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter, ClassID(AudioLowPassFilter), "AudioLowPassFilter")
    AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    float GetLowpassResonanceQ() const { return m_LowpassResonanceQ; }
    void SetLowpassResonanceQ(float q)
    {
        m_LowpassResonanceQ = q;
        Update();
    }
    // The cutoff of the curve's first key: 22000 - 21990 x, 22000 below 0,
    // 10 above 1.
    float GetCutoffFrequency() const;
    // One key (0, (22000 - f) / 21990 clamped to [0, 1]); nothing pushed.
    void SetCutoffFrequency(float frequency);
    const AnimationCurveTpl<float>& GetCustomLowpassLevelCurve() const { return m_LowpassLevelCustomCurve; }
    // Ignored when equal to the current curve; otherwise stored rescaled to
    // end at time 1. A curve whose last key lies at time 0 or earlier has no
    // finite rescale: refused with an error (false).
    bool SetCustomLowpassLevelCurve(const AnimationCurveTpl<float>& curve);
    // The source's per-frame cutoff: the curve at distance / maxDistance.
    void ApplyDistance(float distance, float maxDistance);
    void SetUnitCutoff(float hz) { Push(0, hz); }
    bool NeedsConversion() const { return m_NeedsConversion; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    float m_LowpassResonanceQ = 1.0f;
    AnimationCurveTpl<float> m_LowpassLevelCustomCurve;
    bool m_NeedsConversion = false;
};

class AudioHighPassFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter, ClassID(AudioHighPassFilter), "AudioHighPassFilter")
    AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
        transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
    }

    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};

class AudioEchoFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter, ClassID(AudioEchoFilter), "AudioEchoFilter")
    AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    // Scripts: truncated toward zero, low 32 bits kept.
    void SetDelayFromScript(float delay);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Delay, "m_Delay");
        transfer.Transfer(m_DecayRatio, "m_DecayRatio");
        transfer.Transfer(m_WetMix, "m_WetMix");
        transfer.Transfer(m_DryMix, "m_DryMix");
    }

    uint32_t m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_WetMix = 1.0f;
    float m_DryMix = 1.0f;
};

class AudioDistortionFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter, ClassID(AudioDistortionFilter),
                               "AudioDistortionFilter")
    AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
    }

    float m_DistortionLevel = 0.5f;
};

class AudioChorusFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter, ClassID(AudioChorusFilter), "AudioChorusFilter")
    AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_DryMix, "m_DryMix");
        transfer.Transfer(m_WetMix1, "m_WetMix1");
        transfer.Transfer(m_WetMix2, "m_WetMix2");
        transfer.Transfer(m_WetMix3, "m_WetMix3");
        transfer.Transfer(m_Delay, "m_Delay");
        transfer.Transfer(m_Rate, "m_Rate");
        transfer.Transfer(m_Depth, "m_Depth");
    }

    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f;
    float m_WetMix2 = 0.5f;
    float m_WetMix3 = 0.5f;
    float m_Delay = 40.0f;
    float m_Rate = 0.8f;
    float m_Depth = 0.03f;
};

// Clamps into [lo, hi]; a NaN becomes the fallback.
inline float ClampAudioValue(float value, float lo, float hi, float fallback)
{
    if (value != value)
        return fallback;
    return value < lo ? lo : (value > hi ? hi : value);
}

// Rescales the time axis so that the last key sits at time 1: false (and
// no change) when a curve of two or more keys ends at time 0 or earlier.
bool RescaleCurveToUnitTime(AnimationCurveTpl<float>& curve);
