/*
 * Creates the engine's kit sounds, follows their loads and destroys them. An instance is made by
 * CreateInstance, filled in and listed by IntegrateFMODSound, and then sits in one of the loading,
 * loaded or disposed lists, with its own list field kept in step by MoveTo and Unlink. Update is
 * the engine of it all: it polls loading instances, starts the channels that waited for them, and
 * destroys disposed ones whose load has ended. The kit's own update must run between calls for
 * background loads to move on. Destruction is split in two, so DisposeSound just queues an
 * instance and DestroyInstance frees it later.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/NamedObject.h"

#include <algorithm>

using namespace AudioKit;

namespace
{
// A plain pointer that owns nothing. The manager's destructor points it at the dying manager for
// the length of the teardown.
SoundManager* gSoundManager = nullptr;
constexpr int kFSB5SoundType = 8;

int ClipInstanceID(const NamedObject* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// Null for kInNoList, which lets MoveTo and Unlink handle an instance that has not been listed yet
// without a special case.
std::vector<SoundHandle::Instance*>* ListFor(std::vector<SoundHandle::Instance*>& loading,
                                             std::vector<SoundHandle::Instance*>& loaded,
                                             std::vector<SoundHandle::Instance*>& disposed,
                                             SoundHandle::Instance::ListKind kind)
{
    switch (kind)
    {
    case SoundHandle::Instance::kInLoadingList:
        return &loading;
    case SoundHandle::Instance::kInLoadedList:
        return &loaded;
    case SoundHandle::Instance::kInDisposedList:
        return &disposed;
    default:
        return nullptr;
    }
}
} // namespace

SoundManager* GetSoundManager()
{
    // The check logs the call when it comes from another thread, so callers there must be ready
    // for null, just as when no manager is set.
    if (!CheckAudioMainThread("class SoundManager *__cdecl GetSoundManager(void)"))
        return nullptr;
    return gSoundManager;
}

void SetSoundManager(SoundManager* manager)
{
    gSoundManager = manager;
}

SoundManager::SoundManager(System& system) : m_System(system) {}

SoundManager::~SoundManager()
{
    // The flag lives in the clip and outlives this manager. Left set, it would make
    // RegisterModifiedClip on a later manager skip the clip.
    for (SampleClip* clip : m_ModifiedClips)
        clip->m_InModifiedList = false;
    m_ModifiedClips.clear();
    SoundManager* previous = gSoundManager;
    // Code run by the teardown below may ask GetSoundManager for the manager, and must reach this
    // one even if the global was already cleared or replaced.
    gSoundManager = this;
    {
        AudioLoopGuard guard;
        // Background loads cannot simply be dropped, so both sides are stepped until each load has
        // ended: Update takes finished instances out of m_Loading, and the kit's update lets the
        // loads proceed.
        while (!m_Loading.empty())
        {
            AUDIO_LOOP_CHECK(guard);
            Update();
            m_System.update();
        }
    }
    // Iterates over a copy because disposing an instance takes it out of m_Loaded.
    const std::vector<SoundHandle::Instance*> loaded = m_Loaded;
    for (SoundHandle::Instance* instance : loaded)
        if (!instance->disposed)
            instance->Dispose();
    FlushDisposedSounds();
    // Whatever is left (nothing, unless the kit never finished a load).
    for (auto* list : {&m_Loading, &m_Loaded, &m_Disposed})
    {
        const std::vector<SoundHandle::Instance*> left = *list;
        for (SoundHandle::Instance* instance : left)
            DestroyInstance(instance);
    }
    // Channels still registered after their sounds are gone are deleted here. The copy keeps the
    // loop valid when a channel takes itself out through RemoveChannel.
    const std::vector<SoundChannelInstance*> channels = m_Channels;
    for (SoundChannelInstance* channel : channels)
        QUELT_DELETE(channel, kMemAudio);
    // Puts back whatever was set before, unless that was this manager, whose address must not stay
    // behind.
    gSoundManager = previous == this ? nullptr : previous;
}

void SoundManager::MoveTo(SoundHandle::Instance& instance, SoundHandle::Instance::ListKind kind)
{
    // Unlinking first keeps an instance in at most one list. It relies on instance.list naming the
    // list the instance is really in, so that field must not be changed elsewhere.
    Unlink(instance);
    if (auto* list = ListFor(m_Loading, m_Loaded, m_Disposed, kind))
        list->push_back(&instance);
    instance.list = kind;
}

void SoundManager::Unlink(SoundHandle::Instance& instance)
{
    if (auto* list = ListFor(m_Loading, m_Loaded, m_Disposed, instance.list))
        list->erase(std::remove(list->begin(), list->end(), &instance), list->end());
    instance.list = SoundHandle::Instance::kInNoList;
}

void SoundManager::RemoveChannel(SoundChannelInstance& channel)
{
    m_Channels.erase(std::remove(m_Channels.begin(), m_Channels.end(), &channel), m_Channels.end());
}

int SoundManager::PlayOnKit(SoundHandle::Instance& instance, Channel** channel)
{
    *channel = nullptr;
    // m_Sound stays null while a background load runs, so a play that comes too early gets an
    // error instead of reaching the kit.
    if (instance.m_Sound == nullptr)
        return ERR_INVALID_HANDLE;
    // The channel starts paused, so nothing is heard until the caller has set it up and resumes
    // it.
    return m_System.playSound(-1, instance.m_Sound, true, channel);
}

// On success the slot gets an unlisted instance that the caller must pass on to
// IntegrateFMODSound. On failure the instance is deleted, the slot is nulled and the kit's error
// code is returned.
int SoundManager::CreateInstance(SoundHandle::Instance** slot, const char* nameOrData, uint32_t mode, NamedObject* clip,
                                 unsigned length, unsigned fileOffset, CreateSoundExInfo* info)
{
    if (slot == nullptr)
        return ERR_INVALID_PARAM;
    CreateSoundExInfo defaults{};
    // Without info from the caller a local one is built from length and fileOffset. It need only
    // last for the createSound calls below.
    const bool ownInfo = info == nullptr;
    if (ownInfo)
    {
        defaults.cbsize = int(sizeof defaults);
        defaults.length = length;
        defaults.fileoffset = fileOffset;
        // A blocking open suggests the expected type to the kit. If the data turns out to be
        // something else, the ERR_FORMAT branch below clears the hint and tries again.
        if ((mode & MODE_NONBLOCKING) == 0)
            defaults.suggestedsoundtype = kFSB5SoundType;
        info = &defaults;
    }
    const bool nonBlocking = (mode & MODE_NONBLOCKING) != 0;
    // The state set here is provisional, since IntegrateFMODSound overwrites it once the caller
    // knows how far the load has come.
    SoundHandle::Instance* instance = QUELT_NEW(SoundHandle::Instance, kMemAudio)(
        nonBlocking ? SoundHandleShared::kOpeningContainer : SoundHandleShared::kOpeningSubSound, mode, clip);
    // The kit keeps this pointer into the instance, so the instance has to exist before
    // createSound and must stay at the same address for as long as the sound lives.
    info->userdata = &instance->userData;
    Sound* sound = nullptr;
    int result = m_System.createSound(nameOrData, mode, info, &sound);
    if (result == ERR_FORMAT)
    {
        if (ownInfo)
            defaults.suggestedsoundtype = 0;
        result = m_System.createSound(nameOrData, mode, info, &sound);
    }
    if (result != OK)
    {
        // Data given in memory is no name to print.
        // Nor is a download behind file callbacks of the sound's own.
        const bool notAName = (mode & (MODE_OPENMEMORY | MODE_OPENUSER)) != 0 || nameOrData == nullptr ||
                              (info != nullptr && info->useropen != nullptr);
        const char* name = notAName ? "(memory)" : nameOrData;
        ErrorString(
            Format("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", name, ErrorText(result)).c_str());
        QUELT_DELETE(instance, kMemAudio);
        *slot = nullptr;
        return result;
    }
    // The new sound goes into m_FSB whether it is a container or the sound itself. The callers
    // sort that out: they either pick a sub-sound into m_Sound or move the pointer over and clear
    // m_FSB.
    instance->m_FSB = sound;
    *slot = instance;
    return OK;
}

bool SoundManager::SelectSubSound(Sound& container, int index, Sound** subSound)
{
    *subSound = nullptr;
    int count = 0;
    // A plain sound file has no sub-sounds and answers false here, which tells GetHandle to play
    // the opened sound itself.
    if (AUDIO_KIT_CHECK(container.getNumSubSounds(&count), "sound->getNumSubSounds (&numSubSounds)") != OK || count < 1)
        return false;
    return container.getSubSound(index, subSound) == OK && *subSound != nullptr;
}

int SoundManager::CreateSoundInternal(const char* nameOrData, uint32_t mode, CreateSoundExInfo* info,
                                      SoundHandle& handle, uint32_t instanceFlags, NamedObject* clip)
{
    if (!CheckAudioMainThread("int __cdecl SoundManager::CreateSoundInternal(const char *,unsigned int,struct "
                              "FMOD_CREATESOUNDEXINFO *,class SoundHandle &,unsigned int,class SampleClip *)"))
        return ERR_INTERNAL;
    SoundHandle::Instance* instance = nullptr;
    const int result =
        CreateInstance(&instance, nameOrData, mode, clip, info ? info->length : 0, info ? info->fileoffset : 0, info);
    if (result != OK)
    {
        // A failed creation also empties the caller's handle, so it does not go on referring to
        // the sound it held before.
        handle.Release();
        return result;
    }
    // The created sound is played directly, with no container. Clearing m_FSB matters because
    // DestroyInstance releases m_FSB first and m_Sound only when there is none.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    handle = IntegrateFMODSound(instance, StreamedSoundResource(), instanceFlags, -1, SoundHandleShared::kLoaded);
    return OK;
}

// Sharing needs the same path, offset and size, the same sub-sound index, an identical mode and a
// found instance marked kShareable. The requester's own flags are not compared. Only m_Loaded is
// searched, so two requests for a resource that is still loading get two instances.
SoundHandle SoundManager::GetHandle(const StreamedSoundResource& resource, int subSoundIndex, uint32_t mode,
                                    uint32_t instanceFlags, NamedObject* clip, bool forceNew)
{
    if (!CheckAudioMainThread("class SoundHandle __cdecl SoundManager::GetHandle(const struct StreamedResource &,int,"
                              "unsigned int,unsigned int,class SampleClip *,bool)"))
        return SoundHandle();
    if (!forceNew)
    {
        AudioLoopGuard guard;
        for (SoundHandle::Instance* instance : m_Loaded)
        {
            AUDIO_LOOP_CHECK(guard);
            if (instance->resource == resource && instance->subSoundIndex == subSoundIndex && instance->mode == mode &&
                (instance->flags & SoundHandle::kShareable) != 0)
                return SoundHandle(instance);
        }
    }
    // The kit takes 32-bit lengths and offsets. Without this test an offset of 4294967296 would be
    // cut to 0 by the casts below and open the wrong bytes.
    if (resource.size > 0xFFFFFFFFu || resource.offset > 0xFFFFFFFFu)
        return SoundHandle();
    SoundHandle::Instance* instance = nullptr;
    if (CreateInstance(&instance, resource.path.c_str(), mode, clip, unsigned(resource.size), unsigned(resource.offset),
                       nullptr) != OK)
        return SoundHandle();
    int state = SoundHandleShared::kOpeningContainer;
    // A blocking open has finished by now, so the sub-sound can be chosen at once. A background
    // one keeps m_Sound null and enters the loading list, where Update follows it.
    if ((mode & MODE_NONBLOCKING) == 0)
    {
        Sound* sub = nullptr;
        if (SelectSubSound(*instance->m_FSB, subSoundIndex, &sub))
            instance->m_Sound = sub;
        else
        {
            // No such sub-sound, for example index -1 or a plain WAV: the opened sound is played
            // as a whole, and the pointer moves so that it is released once.
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandleShared::kLoaded;
    }
    return IntegrateFMODSound(instance, resource, instanceFlags, subSoundIndex, state);
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedSoundResource& resource,
                                             uint32_t instanceFlags, int subSoundIndex, int loadState)
{
    instance->flags = instanceFlags;
    instance->subSoundIndex = subSoundIndex;
    instance->userData.subSound = subSoundIndex;
    instance->loadState = loadState;
    instance->resource = resource;
    // Any state other than kLoaded goes to the loading list, since that is the list Update polls.
    MoveTo(*instance, loadState == SoundHandleShared::kLoaded ? SoundHandle::Instance::kInLoadedList
                                                              : SoundHandle::Instance::kInLoadingList);
    // The loop points of clips in compression format 7 join with the clips.
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t instanceFlags,
                                                 NamedObject* clip)
{
    if (instance == nullptr)
        return SoundHandle();
    // The container wins when both pointers are set, as it does when an instance is destroyed.
    Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    if (sound == nullptr)
        return SoundHandle();
    // Two instances on one kit sound would release it twice, so an instance that already holds it
    // is returned instead, and the one passed in is left as it was.
    for (SoundHandle::Instance* loaded : m_Loaded)
        if (loaded->m_Sound == sound)
            return SoundHandle(loaded);
    instance->m_Sound = sound;
    instance->m_FSB = nullptr;
    instance->clip = clip;
    return IntegrateFMODSound(instance, StreamedSoundResource(), instanceFlags, -1, SoundHandleShared::kLoaded);
}

// Queues the instance without freeing anything, so pointers to it stay valid until a later pass
// over the disposed list. The disposed flag makes a second call harmless.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (instance == nullptr || instance->disposed)
        return;
    MoveTo(*instance, SoundHandle::Instance::kInDisposedList);
    instance->disposed = true;
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    // The flag mirrors membership of m_ModifiedClips, which rules out duplicates without searching
    // the list.
    if (clip != nullptr && !clip->m_InModifiedList)
    {
        clip->m_InModifiedList = true;
        m_ModifiedClips.push_back(clip);
    }
}

void SoundManager::UnregisterModifiedClip(SampleClip* clip)
{
    if (clip == nullptr || !clip->m_InModifiedList)
        return;
    clip->m_InModifiedList = false;
    m_ModifiedClips.erase(std::remove(m_ModifiedClips.begin(), m_ModifiedClips.end(), clip), m_ModifiedClips.end());
}

void SoundManager::UnloadDynamicClip(SampleClip* clip)
{
    if (clip == nullptr)
        return;
    // The instance has to be fetched and disposed before Release, because the handle no longer
    // leads to it afterwards.
    DynamicUnload(clip->m_Sound.GetInstance());
    clip->m_Sound.Release();
    UnregisterModifiedClip(clip);
}

// Disposes the instance and its siblings, which form a ring where a lone instance points to
// itself. With A and B in the ring, A's next is B, so A is disposed and the loop goes on; once A
// has left the ring, B is its own next and ends the loop.
void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    if (instance == nullptr)
        return;
    AudioLoopGuard guard;
    for (;;)
    {
        AUDIO_LOOP_CHECK(guard);
        // Read before Dispose, which may change the ring links.
        SoundHandle::Instance* next = instance->siblingNext;
        const bool last = next == instance;
        instance->Dispose();
        if (last)
            break;
        instance = next;
    }
}

void SoundManager::UpdateChannels()
{
    const std::vector<SoundChannelInstance*> channels = m_Channels;
    for (SoundChannelInstance* channel : channels)
        channel->Update();
}

void SoundManager::Update()
{
    if (!CheckAudioMainThread("void __cdecl SoundManager::Update(void)"))
        return;
    UpdateChannels();
    Statistics statistics;
    // A copy, since instances leave m_Loading while the loop runs.
    const std::vector<SoundHandle::Instance*> loading = m_Loading;
    AudioLoopGuard guard;
    for (SoundHandle::Instance* instance : loading)
    {
        AUDIO_LOOP_CHECK(guard);
        ++statistics.loadingVisited;
        ++instance->framesLoading;
        instance->UpdateLoadState();
        if (instance->loadState == SoundHandleShared::kLoaded)
        {
            // Noted before the loop empties the list. A load with no waiting channels must be
            // kept, while one whose waiting channels were all stopped is no longer wanted.
            const bool hadPending = !instance->pending.empty();
            bool allStopped = true;
            const std::vector<SoundChannelInstance*> pending = instance->pending;
            for (SoundChannelInstance* channel : pending)
            {
                AUDIO_LOOP_CHECK(guard);
                auto& list = instance->pending;
                // Taken off the pending list only. The channel object stays in instance->channels
                // and is deleted when the instance is destroyed.
                if (channel->IsStoppedWhilePending())
                {
                    list.erase(std::remove(list.begin(), list.end(), channel), list.end());
                    continue;
                }
                allStopped = false;
                Channel* kitChannel = nullptr;
                const int result = PlayOnKit(*instance, &kitChannel);
                if (result == OK && kitChannel != nullptr)
                {
                    // The channel leaves the pending list before it gets its kit channel, so it is
                    // not both waiting and playing.
                    list.erase(std::remove(list.begin(), list.end(), channel), list.end());
                    channel->SetFMODChannel(kitChannel);
                }
                else if (result == ERR_CHANNEL_ALLOC)
                    WarningStringObject("Ran out of virtual channels. Sound will not be played.",
                                        ClipInstanceID(instance->clip));
                else if (result == ERR_NOTREADY)
                    WarningString(
                        Format("Streaming system overload -- deferring playback. FMOD Error: %s", ErrorText(result))
                            .c_str());
                else
                    ErrorStringObject(Format("Sound could not be played. FMOD Error: %s", ErrorText(result)).c_str(),
                                      ClipInstanceID(instance->clip));
            }
            // With one waiting channel that was stopped, the sound is disposed. With one stopped
            // and one still wanted, or none waiting at all, it moves to the loaded list.
            if (hadPending && allStopped)
                instance->Dispose();
            else
                MoveTo(*instance, SoundHandle::Instance::kInLoadedList);
        }
        else if (instance->loadState == SoundHandleShared::kFailed)
            instance->Dispose();
    }
    // Copied after the loading pass on purpose: a sound whose load failed above is already in here
    // and is destroyed in the same Update.
    const std::vector<SoundHandle::Instance*> disposed = m_Disposed;
    for (SoundHandle::Instance* instance : disposed)
    {
        AUDIO_LOOP_CHECK(guard);
        ++statistics.disposedVisited;
        // One still loading stays in the list until its load ends, and is
        // destroyed then.
        if (instance->loadState == SoundHandleShared::kOpeningContainer ||
            instance->loadState == SoundHandleShared::kOpeningSubSound)
            instance->UpdateLoadState();
        // An instance must not be destroyed while the kit is still opening it. It stays listed and
        // is looked at again on the next Update.
        if (instance->loadState == SoundHandleShared::kLoaded || instance->loadState == SoundHandleShared::kFailed)
            DestroyInstance(instance);
        else
            ++statistics.disposedStillLoading;
    }
    statistics.loaded = uint32_t(m_Loaded.size());
    m_Statistics = statistics;
}

void SoundManager::FlushDisposedSounds()
{
    AudioLoopGuard guard;
    bool first = true;
    while (!m_Disposed.empty())
    {
        AUDIO_LOOP_CHECK(guard);
        // The first round runs without waiting, and later ones pause briefly to give loads still
        // under way time to end.
        if (!first)
            Thread::Sleep(0.01);
        first = false;
        Update();
        m_System.update();
    }
}

// Frees channels first, then detaches the handles, then releases the kit sound, and deletes the
// instance last. The caller must make sure the load has ended.
void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    AudioLoopGuard guard;
    while (!instance->channels.empty())
    {
        AUDIO_LOOP_CHECK(guard);
        SoundChannelInstance* channel = instance->channels.front();
        auto& channels = instance->channels;
        auto& pending = instance->pending;
        // Dropping the channel from both lists before stopping or deleting it guarantees that the
        // loop advances.
        channels.erase(channels.begin());
        pending.erase(std::remove(pending.begin(), pending.end(), channel), pending.end());
        if (channel->IsStoppedWhilePending() || channel->GetFMODChannel() == nullptr)
            QUELT_DELETE(channel, kMemAudio);
        else
        {
            // The kit reports the end at once: the callback deletes it.
            AudioKit::Channel* kitChannel = channel->GetFMODChannel();
            channel->Stop();
            // After Stop the object may already be gone, so its address is looked up in m_Channels
            // before it is dereferenced. Only a channel that is still listed and still holds the
            // same kit channel is deleted here.
            if (std::find(m_Channels.begin(), m_Channels.end(), channel) != m_Channels.end() &&
                channel->GetFMODChannel() == kitChannel)
            {
                channel->m_FMODChannel = nullptr;
                QUELT_DELETE(channel, kMemAudio);
            }
        }
    }
    if (instance->link != nullptr)
    {
        // From here on, handles that still share the link answer null from GetInstance. The link
        // object itself lives until the last reference to it is released.
        instance->link->ClearTarget();
        instance->link->Release();
        instance->link = nullptr;
    }
    // When a container exists, m_Sound is one of its sub-sounds and goes with it, so just one of
    // the two is released.
    if (instance->m_FSB != nullptr)
        AUDIO_KIT_CHECK(instance->m_FSB->release(), "m_FSB->release()");
    else if (instance->m_Sound != nullptr)
        AUDIO_KIT_CHECK(instance->m_Sound->release(), "m_Sound->release()");
    Unlink(*instance);
    QUELT_DELETE(instance, kMemAudio);
}
