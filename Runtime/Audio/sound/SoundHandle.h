#pragma once
// A kit sound the sound manager owns, and the counted weak handle that clips
// hold to it. An instance moves through its load states (container opening,
// sub-sound opening, loaded, failed), starts channels, and is destroyed by
// the manager once no handle refers to it and its load has ended.
// SoundHandleAPI answers the queries and the sample-data copies. Main thread
// only (the reference counts change atomically).

#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <vector>

class NamedObject;
class SoundChannel;
class SoundChannelInstance;
class SoundManager;

namespace SoundHandleShared
{
enum LoadState
{
    kNone = 0,
    kOpeningContainer = 1,
    kOpeningSubSound = 2,
    kLoaded = 3,
    kFailed = 4,
};
}

// Where a sound's bytes lie in a streamed resource file.
struct StreamedSoundResource
{
    QueltStr path;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool operator==(const StreamedSoundResource& o) const
    {
        return path == o.path && offset == o.offset && size == o.size;
    }
};

class SoundHandle
{
public:
    enum InstanceFlags : uint32_t
    {
        kShareable = 1u << 0, // later requests for the resource may share it
        kOneChannelPerInstance = 1u << 1,
    };

    class Instance
    {
    public:
        Instance(int loadState, uint32_t mode, NamedObject* clip);
        ~Instance();
        Instance(const Instance&) = delete;
        Instance& operator=(const Instance&) = delete;

        void UpdateLoadState();
        SoundChannel CreateChannel(SoundHandle& handle, bool paused);
        void ReleaseIfNotReferenced();
        void Dispose();

        enum ListKind
        {
            kInNoList,
            kInLoadingList,
            kInLoadedList,
            kInDisposedList,
        };

        ListKind list = kInNoList;
        SoundUserDataGeneric userData;
        std::vector<SoundChannelInstance*> channels;
        AudioKit::Sound* m_FSB = nullptr;
        AudioKit::Sound* m_Sound = nullptr;
        int loadState;
        uint32_t mode;
        NamedObject* clip;
        uint32_t flags = 0;
        StreamedSoundResource resource;
        int subSoundIndex = -1;
        std::vector<SoundChannelInstance*> pending;
        Instance* siblingNext;
        Instance* siblingPrevious;
        int framesLoading = 0;
        bool disposed = false;
        AudioWeakLink<Instance>* link;
    };

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    Instance* GetInstance() const { return m_Link != nullptr ? m_Link->GetTarget() : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }
    // Drops the reference; the old instance is then offered for disposal.
    void Release();
    // Plays the sound: a null channel for an empty handle or a failed sound.
    SoundChannel CreateChannel(bool paused);

private:
    AudioWeakLink<Instance>* m_Link = nullptr;
};

namespace SoundHandleAPI
{
int GetLoadState(const SoundHandle& handle);
unsigned GetLengthPCM(const SoundHandle& handle);
float GetLengthMS(const SoundHandle& handle);
int GetNumChannels(const SoundHandle& handle);
float GetFrequency(const SoundHandle& handle);
// Interleaved floats to and from the sound's samples at a frame offset.
bool SetData(const SoundHandle& handle, const float* data, unsigned frames, unsigned offset);
bool GetData(const SoundHandle& handle, float* data, unsigned frames, unsigned offset);
} // namespace SoundHandleAPI
