#pragma once
// Reverberation: AudioReverbFilter (164), a built-in filter over the kit's
// reverb unit in the chain of the source or listener beside it, and
// AudioReverbZone (167), a sphere of reverb in the world over a kit 3D
// reverb object. Both take their character from a preset row (0 to 26) or,
// with the user preset 27, from their own fields. Main thread only.

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Filters/AudioFilter.h"

constexpr int kReverbPresetCount = 27;
constexpr int kReverbUserPreset = 27;

// Row p of the preset table; null outside 0..26.
const AudioKit::ReverbProperties* GetReverbPreset(int preset);

class AudioReverbFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter, ClassID(AudioReverbFilter), "AudioReverbFilter")
    AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    // Applies the preset to the fields, then sets the unit's 14 parameters.
    void Update() override;
    void SetReverbPreset(int preset);
    void ApplyPreset();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_DryLevel, "m_DryLevel");
        transfer.Transfer(m_Room, "m_Room");
        transfer.Transfer(m_RoomHF, "m_RoomHF");
        transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
        transfer.Transfer(m_DecayTime, "m_DecayTime");
        transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
        transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
        transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
        transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
        transfer.Transfer(m_Diffusion, "m_Diffusion");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_HFReference, "m_HFReference");
        transfer.Transfer(m_RoomLF, "m_RoomLF");
        transfer.Transfer(m_LFReference, "m_LFReference");
        transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
        transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    }

    float m_DryLevel = 0.0f;
    float m_Room = 0.0f;
    float m_RoomHF = 0.0f;
    float m_RoomRolloff = 10.0f;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    float m_ReflectionsLevel = -10000.0f;
    float m_ReverbLevel = 0.0f;
    float m_ReverbDelay = 0.04f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_HFReference = 5000.0f;
    float m_RoomLF = 0.0f;
    float m_LFReference = 250.0f;
    float m_ReflectionsDelay = 0.0f;
    int m_ReverbPreset = kReverbUserPreset;
};

class AudioReverbZone : public Behaviour, public AudioManagerMember
{
    QUELT_DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour, ClassID(AudioReverbZone), "AudioReverbZone")
    AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioReverbZone() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The manager's frame: the position (the record is not re-sent).
    void AudioUpdate() override;
    void ReleaseKitObjects() override;
    void RebuildKitObjects() override { Activate(); }

    // The kit record for the preset: the table row, or the fields (27 and
    // above, and below 0).
    AudioKit::ReverbProperties LookUpPreset(int preset) const;
    void ApplyPresetToFields();
    // Clamps (without the component check).
    void ClampFields();
    void Push();
    void SetMinDistance(float d);
    void SetMaxDistance(float d);
    void SetReverbPreset(int preset);
    // Script setters of the record fields: store, clamp, push.
    template <class T> void SetField(T& field, T value)
    {
        field = value;
        ClampFields();
        Push();
    }
    AudioKit::Reverb* GetKitReverb() { return LiveReverb(); }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_MinDistance, "m_MinDistance");
        transfer.Transfer(m_MaxDistance, "m_MaxDistance");
        transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
        transfer.Transfer(m_Room, "m_Room");
        transfer.Transfer(m_RoomHF, "m_RoomHF");
        transfer.Transfer(m_DecayTime, "m_DecayTime");
        transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
        transfer.Transfer(m_Reflections, "m_Reflections");
        transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
        transfer.Transfer(m_Reverb, "m_Reverb");
        transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
        transfer.Transfer(m_HFReference, "m_HFReference");
        transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
        transfer.Transfer(m_Diffusion, "m_Diffusion");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_LFReference, "m_LFReference");
        transfer.Transfer(m_RoomLF, "m_RoomLF");
    }

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int m_ReverbPreset = 1;
    int m_Room = 0;
    int m_RoomHF = 0;
    float m_DecayTime = 0.0f;
    float m_DecayHFRatio = 0.0f;
    int m_Reflections = 0;
    float m_ReflectionsDelay = 0.0f;
    int m_Reverb = 0;
    float m_ReverbDelay = 0.0f;
    float m_HFReference = 0.0f;
    float m_RoomRolloffFactor = 0.0f;
    float m_Diffusion = 0.0f;
    float m_Density = 0.0f;
    float m_LFReference = 0.0f;
    int m_RoomLF = 0;

private:
    void Activate();
    // The reverb object, forgotten when its kit system went away.
    AudioKit::Reverb* LiveReverb();
    AudioKit::Reverb* m_KitReverb = nullptr;
    uint32_t m_ReverbGeneration = 0;
    bool m_Listed = false;
};
