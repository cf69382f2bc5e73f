#pragma once
// The owner of every kit sound the engine creates: it creates sounds, follows
// them through their background loads, shares a loaded sound between the
// requests for the same resource, starts the channels that waited for a
// load, and destroys sounds once no handle refers to them and their load has
// ended. Created when the sound system starts and destroyed when it stops.
// Main thread only: off it every operation logs and answers its failure.

#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundHandle.h"

#include <vector>

class NamedObject;
class SampleClip;

class SoundManager
{
public:
    struct Statistics
    {
        uint32_t loadingVisited = 0;
        uint32_t loaded = 0;
        uint32_t disposedVisited = 0;
        uint32_t disposedStillLoading = 0;
    };

    explicit SoundManager(AudioKit::System& system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // The low-level creation every path uses; the slot gets the new instance.
    int CreateInstance(SoundHandle::Instance** slot, const char* nameOrData, uint32_t mode, NamedObject* clip,
                       unsigned length, unsigned fileOffset, AudioKit::CreateSoundExInfo* info);
    int CreateSoundInternal(const char* nameOrData, uint32_t mode, AudioKit::CreateSoundExInfo* info,
                            SoundHandle& handle, uint32_t instanceFlags, NamedObject* clip);
    SoundHandle GetHandle(const StreamedSoundResource& resource, int subSoundIndex, uint32_t mode,
                          uint32_t instanceFlags, NamedObject* clip, bool forceNew);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t instanceFlags, NamedObject* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedSoundResource& resource,
                                   uint32_t instanceFlags, int subSoundIndex, int loadState);
    void DisposeSound(SoundHandle::Instance* instance);
    void DynamicUnload(SoundHandle::Instance* instance);
    void Update();
    void UpdateChannels();
    // Clips whose samples were changed or loaded on request: the ones a
    // sound-system restart must give their data back.
    void RegisterModifiedClip(SampleClip* clip);
    void UnregisterModifiedClip(SampleClip* clip);
    const std::vector<SampleClip*>& GetModifiedClips() const { return m_ModifiedClips; }
    // Disposes a clip's dynamically loaded sound and forgets the clip.
    void UnloadDynamicClip(SampleClip* clip);
    void FlushDisposedSounds();

    AudioKit::System& GetSystem() const { return m_System; }
    const Statistics& GetStatistics() const { return m_Statistics; }
    const std::vector<SoundHandle::Instance*>& GetLoadingList() const { return m_Loading; }
    const std::vector<SoundHandle::Instance*>& GetLoadedList() const { return m_Loaded; }
    const std::vector<SoundHandle::Instance*>& GetDisposedList() const { return m_Disposed; }
    const std::vector<SoundChannelInstance*>& GetChannelList() const { return m_Channels; }

    // List moves of instances and channels (their own code calls these).
    void MoveTo(SoundHandle::Instance& instance, SoundHandle::Instance::ListKind list);
    void Unlink(SoundHandle::Instance& instance);
    void AddChannel(SoundChannelInstance& channel) { m_Channels.push_back(&channel); }
    void RemoveChannel(SoundChannelInstance& channel);
    // Plays the loaded instance's sound paused on a free kit channel.
    int PlayOnKit(SoundHandle::Instance& instance, AudioKit::Channel** channel);

private:
    void DestroyInstance(SoundHandle::Instance* instance);
    bool SelectSubSound(AudioKit::Sound& container, int index, AudioKit::Sound** subSound);

    AudioKit::System& m_System;
    std::vector<SoundChannelInstance*> m_Channels;
    std::vector<SoundHandle::Instance*> m_Loading;
    std::vector<SoundHandle::Instance*> m_Loaded;
    std::vector<SoundHandle::Instance*> m_Disposed;
    // Instances that left the disposed list still loading: destroyed once
    // their load ends, so that none is lost.
    std::vector<SoundHandle::Instance*> m_DisposedWhileLoading;
    std::vector<SampleClip*> m_ModifiedClips;
    Statistics m_Statistics;
};

// The audio manager's sound manager; null while the sound system is off.
SoundManager* GetSoundManager();
void SetSoundManager(SoundManager* manager);
