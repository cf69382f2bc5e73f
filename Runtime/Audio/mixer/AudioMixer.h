#pragma once
// The mixer assets: AudioMixer (240) owns its compiled constant and, from
// first use, its runtime; AudioMixerSnapshot (272) and AudioMixerGroup
// (273) are the light handles scripts and sources hold. The audio manager
// keeps the list of mixers and updates them once per frame. Main thread.

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

#include <vector>

class AudioMixer;

// A stored GUID in its "GUID" form.
struct AudioMixerGUIDField
{
    QueltGUID value;
    static const char* GetTypeString() { return "GUID"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.data[0], "data[0]");
        transfer.Transfer(value.data[1], "data[1]");
        transfer.Transfer(value.data[2], "data[2]");
        transfer.Transfer(value.data[3], "data[3]");
    }
};

class AudioMixerSnapshot : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject, ClassID(AudioMixerSnapshot), "AudioMixerSnapshot")
    AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    AudioMixer* GetAudioMixer() const;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<AudioMixer> m_AudioMixer;
    AudioMixerGUIDField m_SnapshotID;
};

class AudioMixerGroup : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject, ClassID(AudioMixerGroup), "AudioMixerGroup")
    AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    AudioMixer* GetAudioMixer() const;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<AudioMixer> m_AudioMixer;
    AudioMixerGUIDField m_GroupID;
    std::vector<PPtr<AudioMixerGroup>> m_Children;
};

class AudioMixer : public NamedObject, public AudioManagerMember
{
    QUELT_DECLARE_OBJECT_CLASS(AudioMixer, NamedObject, ClassID(AudioMixer), "AudioMixer")
    AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixer() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Authoring notifications: nothing in the player.
    virtual void OnSnapshotTransition(AudioMixerSnapshot*, float) {}
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool IsControllable() { return true; }
    virtual void AuthoringHook() {}
    virtual int GetStartSnapshotIndex();
    virtual void OnRuntimeCreated() {}
    virtual void ResetToStartSnapshot(float time);
    virtual void ClearAllExposedParameters();
    // The player generates no constants.
    virtual bool GenerateConstant() { return false; }

    bool EnsureRuntime();
    bool GetFloat(const char* name, float* value);
    void TransitionToSnapshot(AudioMixerSnapshot* snapshot, float timeToReach);
    void TransitionToSnapshots(const std::vector<AudioMixerSnapshot*>& snapshots, const std::vector<float>& weights,
                               float timeToReach);
    int GetSnapshotIndex(AudioMixerSnapshot* snapshot);
    int FindSnapshot(const char* name);
    std::vector<int> FindMatchingGroups(const char* text);
    AudioKit::ChannelGroup* GetGroupChannelGroup(const QueltGUID& group);
    void SetOutputAudioMixerGroup(AudioMixerGroup* group);
    AudioMixerGroup* GetOutputAudioMixerGroup() const;
    void UpdateOutputRouting();
    void ApplyMuteSolo();
    void Update(float deltaTime);
    void ResumeProcessing();
    void ReleaseRuntime();
    void ReleaseRuntimeAndConstant();

    const audiomixer::AudioMixerConstant* GetConstant() const { return m_Constant; }
    audiomixer::AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    // A constant laid out by the caller (the builder, tests): validated and
    // copied into the mixer's allocator.
    bool ReadConstantBytes(const std::vector<uint8_t>& bytes);

    // The audio manager's calls.
    void ReleaseKitObjects() override { ReleaseRuntime(); }
    void RerouteOutput() override { UpdateOutputRouting(); }
    void MixerUpdate(float deltaTime) override { Update(deltaTime); }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    std::vector<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;

private:
    void FreeConstant();
    // Checks a freshly read constant; a damaged one is logged and dropped.
    void AcceptReadConstant(bool readFailed);

    audiomixer::MixerAllocator m_Allocator;
    audiomixer::AudioMixerConstant* m_Constant = nullptr;
    audiomixer::AudioMixerRuntime* m_Runtime = nullptr;
    bool m_InManager = false;
};

// The group behind an instance ID, or null when it is no live group.
AudioMixerGroup* ResolveAudioMixerGroup(int instanceID);
