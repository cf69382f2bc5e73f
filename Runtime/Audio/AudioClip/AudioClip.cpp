/*
 * Holds a clip's stored settings and the handle to its kit sound, and decides where that sound
 * comes from: a resource file, a download, a movie or a script. Loading fills the fields through
 * Transfer, then AwakeFromLoad either runs ReloadSound, which builds the sound through
 * CreateSound, or takes over an instance that AwakeFromLoadThreaded made on the loading thread.
 * m_Legacy is null for a stored clip and present for the other kinds, and the getters branch on
 * it. Streamed bytes pass through a queue under one shared lock, and the kit's callbacks find
 * their clip through the sound's user data.
 */
#include "Runtime/Audio/AudioClip/AudioClip.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/WWW.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

using namespace AudioKit;

namespace
{
// One lock for every clip's PCM queue.
std::mutex gQueueLock;
// One pair of script callbacks serves all clips; the clip concerned is passed as the first
// argument.
AudioClip::ScriptPCMReader gScriptReader = nullptr;
AudioClip::ScriptPCMSetPosition gScriptSetPosition = nullptr;
// The script buffer's capacity: longer requests go in pieces of this size.
constexpr unsigned kPCMArrayFloats = 4096;
constexpr int kMaxUserChannels = 8;
// No stored sound has a shape past these; the kit plays up to 8 channels.
constexpr int kMaxStoredChannels = 8;
constexpr int kMaxStoredFrequency = 384000;

// A sample count as an int: what is no number is 0, what is past an int's
// range its end (a plain conversion of those is undefined).
int SampleCountOf(double samples)
{
    // Written as a negated test so that NaN ends here too: every comparison with NaN is false, and
    // "samples <= 0.0" would let it through to the conversion.
    if (!(samples > 0.0))
        return 0;
    return samples >= double(INT32_MAX) ? INT32_MAX : int(samples);
}

// True also when there is no manager or no sound manager. The methods below call GetSoundManager()
// without a null test and lean on this check having come first.
bool AudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetSoundManager() == nullptr;
}

StreamedSoundResource SoundResource(const StreamedResource& resource)
{
    StreamedSoundResource r;
    r.path = resource.m_Source;
    r.offset = resource.m_Offset;
    r.size = resource.m_Size;
    return r;
}

// The clip behind a kit sound, through its tagged user data.
AudioClip* ClipOfSound(Sound* sound)
{
    void* data = nullptr;
    // Null stands for any sound that cannot be traced to a clip, and the callbacks turn it into an
    // error code for the kit.
    if (sound == nullptr || sound->getUserData(&data) != OK || data == nullptr)
        return nullptr;
    auto* user = static_cast<SoundUserDataGeneric*>(data);
    // User data is an untyped pointer, so the tag has to match before the owner is cast to an
    // instance.
    if (user->tag != SoundUserDataGeneric::SoundTag() || user->owner == nullptr)
        return nullptr;
    auto* instance = static_cast<SoundHandle::Instance*>(user->owner);
    if (instance->clip == nullptr)
        return nullptr;
    return dynamic_cast<AudioClip*>(instance->clip);
}
} // namespace

SampleClip::SampleClip(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SampleClip::~SampleClip() = default;

template <class TransferFunction> void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// Lets go of the sound and leaves the manager's list of modified clips, which would otherwise keep
// a pointer to a clip about to be destroyed.
void SampleClip::MainThreadCleanup()
{
    m_Sound.Release();
    if (SoundManager* sounds = GetSoundManager())
        sounds->UnregisterModifiedClip(this);
    Super::MainThreadCleanup();
}

int SampleClip::GetLoadState() const
{
    return SoundHandleAPI::GetLoadState(m_Sound);
}

AudioClip::AudioClip(MemLabelIdentifier label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    // Does nothing when MainThreadCleanup has dropped the download already, since that sets the
    // pointer to null.
    DropWebStream();
    delete m_Legacy;
}

// Undoes the link InitWWWStream made: first the download forgets this clip, then the reference
// taken by Retain is given back. The order matters, as the download may be gone after Release. The
// pointer is cleared last, so a second call returns at once.
void AudioClip::DropWebStream()
{
    if (m_Legacy == nullptr || m_Legacy->webStream == nullptr)
        return;
    m_Legacy->webStream->SetAudioClip(nullptr);
    m_Legacy->webStream->Release();
    m_Legacy->webStream = nullptr;
}

// The order of these calls is the layout of the binary data, and the names serve readers that
// match fields by name. Moving a field or dropping an Align shifts all that follows it in a plain
// binary read.
template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    // Pads after the single one-byte flag so that the next integer starts on a four-byte boundary;
    // the Align after the three flags below does the same.
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
    // Checked on reads alone, so writing a clip does not change it.
    if (transfer.IsReading())
        RefuseImpossibleShape();
}

// Turns a clip with impossible stored numbers into an empty one instead of letting them reach the
// kit. For example 44100 Hz for 50000 seconds is 2205000000 samples, past the 2147483647 an int
// holds, and is refused, though each number is acceptable by itself.
void AudioClip::RefuseImpossibleShape()
{
    // A clip never given a shape keeps none.
    if (m_Channels == 0 && m_Frequency == 0 && m_Length == 0.0f)
        return;
    const bool channels = m_Channels >= 1 && m_Channels <= kMaxStoredChannels;
    const bool frequency = m_Frequency >= 1 && m_Frequency <= kMaxStoredFrequency;
    // The length must be a number, and its sample count an int's.
    const bool length = std::isfinite(m_Length) && m_Length >= 0.0f &&
                        double(m_Length) * double(std::max(m_Frequency, 1)) <= double(INT32_MAX);
    if (channels && frequency && length)
        return;
    // One reason is named even when several apply: the channels before the frequency, the
    // frequency before the length.
    ErrorStringObject(Format("AudioClip '%s' stores %d channels at %d Hz for %g seconds, which no sound has (%s); "
                             "the clip is refused and plays nothing.",
                             GetName(), m_Channels, m_Frequency, double(m_Length),
                             !channels    ? "1 to 8 channels"
                             : !frequency ? "1 to 384000 Hz"
                                          : "a length of whole samples an int counts")
                          .c_str(),
                      GetInstanceID());
    // Shapeless and without its sample: scripts see an empty clip and
    // nothing loads.
    m_Channels = 0;
    m_Frequency = 0;
    m_Length = 0.0f;
    // An empty source is what LoadSound and AwakeFromLoadThreaded stop on, so the refusal holds on
    // both loading paths.
    m_Resource = StreamedResource();
    m_PreloadAudioData = false;
    m_LoadInBackground = false;
}

// Makes the extra data on first use. From then on the clip counts as legacy until it is destroyed,
// and the getters ask the sound or the movie instead of the stored fields.
AudioClip::LegacyData& AudioClip::Legacy()
{
    if (m_Legacy == nullptr)
        m_Legacy = new LegacyData();
    return *m_Legacy;
}

// Fills the fields a read would fill, but neither checks them with RefuseImpossibleShape nor loads
// anything; loading is a separate step for the caller.
void AudioClip::SetStoredForm(int frequency, int channels, int bitsPerSample, float length, int loadType,
                              int compressionFormat, const StreamedResource& resource, int subsoundIndex, bool preload,
                              bool background)
{
    m_Frequency = frequency;
    m_Channels = channels;
    m_BitsPerSample = bitsPerSample;
    m_Length = length;
    m_LoadType = loadType;
    m_CompressionFormat = compressionFormat;
    m_Resource = resource;
    m_SubsoundIndex = subsoundIndex;
    m_PreloadAudioData = preload;
    m_LoadInBackground = background;
}

// Works out the kit's mode bits from the stored settings. GetInstanceFlags relies on the result as
// well, so a change here can also change how many channels share an instance.
uint32_t AudioClip::GetSoundMode() const
{
    const bool hardware = m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8;
    uint32_t mode = MODE_LOOP_NORMAL | MODE_3D | (hardware ? 0x20u : MODE_SOFTWARE);
    if (m_IsTrackerFormat)
    {
        mode |= 0x4000; // accurate time
        // A tracker clip never gets the non-blocking bit. The request is reported and the clip
        // loads while the caller waits.
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will "
                              "therefore block the system. Consider changing the load type of the AudioClip such "
                              "that it is loaded when the scene is initialized.",
                              GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= MODE_NONBLOCKING;
    // A local copy, since the type used can differ from the stored one. A 6-channel clip kept
    // compressed in memory is streamed unless its format is 0, and a stereo stream of 0.3 seconds
    // is held compressed in memory instead. m_LoadType itself stays as stored.
    int loadType = m_LoadType;
    if (m_Channels > 2)
    {
        if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
            loadType = kStreaming;
    }
    else if (loadType == kStreaming && m_Length < 0.5f)
        loadType = kCompressedInMemory;
    // At most one of the three creation bits is set; a load type outside the three adds none.
    if (loadType == kDecompressOnLoad)
        mode |= MODE_CREATESAMPLE;
    else if (loadType == kCompressedInMemory)
        mode |= MODE_CREATECOMPRESSEDSAMPLE;
    else if (loadType == kStreaming)
        mode |= MODE_CREATESTREAM;
    return mode;
}

uint32_t AudioClip::GetInstanceFlags() const
{
    // Asks GetSoundMode and not m_LoadType, so the swaps made there count: a 0.3 second stereo
    // clip stored as streaming gets no flag, while a 6-channel compressed clip that ends up
    // streamed does.
    if ((m_IsTrackerFormat && m_LoadType == kCompressedInMemory) || (GetSoundMode() & MODE_CREATESTREAM))
        return SoundHandle::kOneChannelPerInstance;
    return 0;
}

void AudioClip::LoadSound()
{
    if (AudioDisabled())
        return;
    // A clip that is not preloaded stays silent here until LoadAudioData has set m_LoadRequested.
    // An empty source means there is nothing to open.
    if ((!m_PreloadAudioData && !m_LoadRequested) || m_Resource.m_Source.empty())
        return;
    // The last argument is false here and true in ReloadFromDisk, which must not be given the
    // changed sound again.
    m_Sound = GetSoundManager()->GetHandle(SoundResource(m_Resource), m_SubsoundIndex, GetSoundMode(),
                                           GetInstanceFlags(), this, false);
}

void AudioClip::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // The loading thread: the manager is taken from the audio manager, since
    // GetSoundManager belongs to the main thread (and refuses any other);
    // creating the instance is what may run here.
    AudioManager* audio = GetAudioManagerPtr();
    SoundManager* sounds = audio != nullptr && !audio->IsAudioDisabled() ? audio->GetSoundManager() : nullptr;
    // CreateInstance takes its size and offset as 32-bit values. Larger ones are turned away here,
    // as the casts below would cut them to a different region of the file.
    if (sounds == nullptr || !m_PreloadAudioData || m_Resource.m_Source.empty() || m_Resource.m_Size > 0xFFFFFFFFu ||
        m_Resource.m_Offset > 0xFFFFFFFFu)
        return;
    SoundHandle::Instance* instance = nullptr;
    // The instance is only parked here. Turning it into a handle is left to AwakeFromLoad, and on
    // an error nothing is parked.
    if (sounds->CreateInstance(&instance, m_Resource.m_Source.c_str(), GetSoundMode(), this,
                               unsigned(m_Resource.m_Size), unsigned(m_Resource.m_Offset), nullptr) == OK)
        m_PendingInstance = instance;
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Without this bit no loading thread prepared anything, so the sound is built here from the
    // start. With it, the code below just takes over what AwakeFromLoadThreaded left.
    if ((mode & 2) == 0)
    {
        ReloadSound();
        return;
    }
    if (m_PendingInstance != nullptr)
    {
        SoundHandle::Instance* instance = m_PendingInstance;
        // Cleared before the instance is handed over, so a second awake cannot integrate the same
        // one again.
        m_PendingInstance = nullptr;
        if (SoundManager* sounds = GetSoundManager())
            m_Sound = sounds->IntegrateFMODSound(instance, SoundResource(m_Resource), GetInstanceFlags(),
                                                 m_SubsoundIndex, SoundHandleShared::kOpeningContainer);
    }
}

// Cuts the links to the download and the movie, which both can point back at this clip, before the
// base releases the sound.
void AudioClip::MainThreadCleanup()
{
    if (m_Legacy != nullptr)
    {
        DropWebStream();
        // The movie may have been given another clip since; that clip's link must stay.
        if (m_Legacy->movie != nullptr && m_Legacy->movie->GetMovieAudioClip() == this)
            m_Legacy->movie->SetMovieAudioClip(nullptr);
        m_Legacy->movie = nullptr;
    }
    Super::MainThreadCleanup();
}

// Picks the source in a fixed order: stored file, download, movie, then script. A stream that has
// lost both its download and its movie gives an empty handle, and a legacy clip of none of these
// kinds goes the way of a stored one.
SoundHandle AudioClip::CreateSound()
{
    if (AudioDisabled())
        return SoundHandle();
    if (m_Legacy == nullptr)
        LoadSound();
    else if (m_Legacy->hasStream && m_Legacy->webStream != nullptr)
    {
        WWW& download = *m_Legacy->webStream;
        // A download that is not to be played while it runs has to be complete first. The empty
        // handle makes ReloadSound mark the clip not ready, and ReadyToPlay tries again on a later
        // call.
        if (!m_Legacy->streamWhileDownloading && download.GetProgress() != 1.0f)
            return SoundHandle();
        SoundHandle::Instance* instance = GetAudioManagerPtr()->CreateDownloadSound(
            &download, m_Legacy->audioType, m_Legacy->sampleFormat, m_Frequency, m_Channels,
            m_Legacy->streamWhileDownloading, m_Legacy->compressed, this);
        return GetSoundManager()->GetHandleFromFMODSound(instance, 0, this);
    }
    else if (m_Legacy->hasStream && m_Legacy->movie != nullptr)
    {
        SoundHandle::Instance* instance = GetAudioManagerPtr()->CreateMovieSound(this);
        return GetSoundManager()->GetHandleFromFMODSound(instance, 0, this);
    }
    else if (m_Legacy->hasStream)
        return SoundHandle();
    else if (m_Legacy->scriptGenerated)
    {
        CreateSoundExInfo info{};
        info.cbsize = int(sizeof info);
        // In bytes, four for each float: 2 channels of 44100 samples make 352800. The product is
        // taken in 64 bits, and CreateUserSound has already refused lengths that would not fit the
        // 32-bit field.
        info.length = uint32_t(uint64_t(m_Channels) * uint64_t(m_Legacy->lengthInSamples) * 4u);
        info.numchannels = m_Channels;
        info.defaultfrequency = m_Frequency;
        info.format = m_Legacy->sampleFormat;
        info.suggestedsoundtype = m_Legacy->audioType;
        // With these set the kit asks the clip for samples; the callbacks get back to it through
        // the user data of the sound.
        info.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
        info.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
        const uint32_t mode = m_Legacy->stream ? 0x4D2u : 0x552u;
        AUDIO_KIT_CHECK(GetSoundManager()->CreateSoundInternal(GetName(), mode, &info, m_Sound, 0, this),
                        "GetSoundManager()->CreateSoundInternal (GetName(), mode, &exinfo, m_Sound, 0, this)");
    }
    else
        LoadSound();
    // The stored and script branches have written m_Sound themselves, so the callers that assign
    // the result to m_Sound store the same handle again.
    return m_Sound;
}

bool AudioClip::ReloadSound()
{
    if (AudioDisabled())
        return false;
    // The old sound is let go before a new one is asked for, so an empty result from CreateSound
    // leaves the clip without a sound and not with the old one.
    m_Sound.Release();
    m_Sound = CreateSound();
    if (m_Legacy != nullptr)
    {
        // Legacy clips count as ready unless they are streams whose sound could not be made yet.
        // GetScriptLoadState and ReadyToPlay read this flag.
        m_Legacy->ready = true;
        if (m_Legacy->hasStream && !m_Sound.IsValid())
        {
            m_Legacy->ready = false;
            return false;
        }
    }
    return m_Sound.IsValid();
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (AudioDisabled())
        return SoundChannel();
    // A sound may be missing because nothing has loaded it yet. LoadSound still keeps to its own
    // conditions, so a clip neither preloaded nor requested stays without one.
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start time of 0 means at once. Any other is a 64-bit clock value that the kit takes as two
    // halves, high first: 0x100000005 goes in as 1 and 5.
    if (channel.IsValid() && startTime != 0)
        AUDIO_KIT_CHECK(channel->setDelay(DELAYTYPE_DSPCLOCK_START, unsigned(startTime >> 32), unsigned(startTime)),
                        "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Quelt_HiWord(startTime), "
                        "Quelt_LoWord(startTime))");
    return channel;
}

// True means that this call made the request, or that audio is disabled. False means there was
// nothing to ask for, since the clip is preloaded or was requested before.
bool AudioClip::LoadAudioData()
{
    if (AudioDisabled())
        return true;
    if (m_LoadRequested || m_PreloadAudioData)
        return false;
    // Has to come before LoadSound, which returns early for a clip that is neither preloaded nor
    // requested.
    m_LoadRequested = true;
    LoadSound();
    GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (AudioDisabled())
        return true;
    if (m_PreloadAudioData)
    {
        ErrorStringObject("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().",
                          GetInstanceID());
        return false;
    }
    if (!m_LoadRequested)
        return false;
    const int state = SoundHandleAPI::GetLoadState(m_Sound);
    // Unloading in the middle of a load is allowed: the warning is given and the unload goes
    // ahead.
    if (m_Sound.IsValid() && state != SoundHandleShared::kLoaded && state != SoundHandleShared::kFailed)
        WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message "
                            "a lot, some scripts may be doing too many dynamic load/unload operations which will "
                            "negatively affect performance.",
                            GetInstanceID());
    // Lets a later LoadAudioData ask again, and keeps LoadSound from bringing the data back by
    // itself in the meantime.
    m_LoadRequested = false;
    GetSoundManager()->UnloadDynamicClip(this);
    return true;
}

int AudioClip::GetLoadState() const
{
    if (AudioDisabled())
        return 0;
    return SampleClip::GetLoadState();
}

// Folds the handle's states into the numbers scripts see: 1 for both opening steps, 2 for loaded,
// 3 for failed and 0 for the rest. A legacy clip has just 0 and 2, taken from its ready flag.
int AudioClip::GetScriptLoadState() const
{
    if (m_Legacy != nullptr)
        return m_Legacy->ready ? 2 : 0;
    switch (GetLoadState())
    {
    case SoundHandleShared::kOpeningContainer:
    case SoundHandleShared::kOpeningSubSound:
        return 1;
    case SoundHandleShared::kLoaded:
        return 2;
    case SoundHandleShared::kFailed:
        return 3;
    default:
        return 0;
    }
}

// More than a question: for a stream that is not ready it tries to build the sound through
// ReloadSound. Asking repeatedly is thus what gets a download or movie going once its data is
// there.
bool AudioClip::ReadyToPlay()
{
    if (AudioDisabled())
        return false;
    if (m_Legacy != nullptr)
    {
        if (!m_Legacy->hasStream || m_Legacy->scriptGenerated || m_Legacy->ready)
            return true;
        return ReloadSound();
    }
    return m_Sound.IsValid() && SoundHandleAPI::GetLoadState(m_Sound) == SoundHandleShared::kLoaded;
}

float AudioClip::GetLength() const
{
    // A stored clip answers from its own fields and so knows its length before the sound is
    // loaded. The same holds for the channel count and the frequency below.
    if (AudioDisabled() || m_Legacy == nullptr)
        return m_Length;
    if (m_Legacy->movie != nullptr)
        return m_Legacy->movie->GetMovieDuration();
    return SoundHandleAPI::GetLengthMS(m_Sound) / 1000.0f;
}

int AudioClip::GetSampleCount() const
{
    if (AudioDisabled() || m_Legacy == nullptr)
        return SampleCountOf(double(m_Frequency) * double(m_Length));
    // Stored clips compute the count from the fields, so 44100 Hz for 2 seconds gives 88200,
    // through SampleCountOf to stay within an int.
    if (m_Legacy->movie != nullptr)
    {
        const float duration = m_Legacy->movie->GetMovieDuration();
        return SampleCountOf(double(m_Frequency) * double(duration) * double(m_Channels));
    }
    return int(SoundHandleAPI::GetLengthPCM(m_Sound));
}

int AudioClip::GetChannelCount() const
{
    if (AudioDisabled() || m_Legacy == nullptr)
        return m_Channels;
    return SoundHandleAPI::GetNumChannels(m_Sound);
}

int AudioClip::GetFrequency() const
{
    if (AudioDisabled() || m_Legacy == nullptr)
        return m_Frequency;
    return int(SoundHandleAPI::GetFrequency(m_Sound));
}

bool AudioClip::GetData(float* samples, unsigned count, unsigned offset) const
{
    if (AudioDisabled())
        return false;
    if (!m_ReadAllowed)
    {
        ErrorStringObject(Format("AudioClip.GetData failed; the samples of AudioClip %s come from a download whose "
                                 "cross-domain policy does not allow reading them",
                                 GetName())
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    // The count comes in floats over all channels, while the handle wants samples per channel:
    // 1000 floats of a stereo clip are 500. The lower bound of 1 keeps the division from having a
    // zero divisor when the sound reports no channels.
    const int channels = std::max(1, SoundHandleAPI::GetNumChannels(m_Sound));
    return SoundHandleAPI::GetData(m_Sound, samples, count / unsigned(channels), offset);
}

bool AudioClip::SetData(const float* samples, unsigned count, unsigned offset)
{
    if (AudioDisabled())
        return false;
    const int channels = std::max(1, SoundHandleAPI::GetNumChannels(m_Sound));
    if (!SoundHandleAPI::SetData(m_Sound, samples, count / unsigned(channels), offset))
        return false;
    // Tells the manager that this clip no longer matches its file. ReloadFromDisk takes the entry
    // out again. A write that fails registers nothing.
    GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

void AudioClip::ReloadFromDisk()
{
    if (SoundManager* sounds = GetSoundManager())
        sounds->UnregisterModifiedClip(this);
    // A recording's sound is its own data: nothing to read again.
    if (m_Legacy != nullptr && !m_Legacy->scriptGenerated && !m_Legacy->hasStream)
        return;
    // Stored clips read their sample again from the bank (no sharing with
    // the changed sound); script clips ask their script again.
    m_Sound.Release();
    // The same conditions as in LoadSound, written out here because the last argument differs. A
    // clip that fails them goes to ReloadSound.
    if (m_Legacy == nullptr && !AudioDisabled() && (m_PreloadAudioData || m_LoadRequested) &&
        !m_Resource.m_Source.empty())
        m_Sound = GetSoundManager()->GetHandle(SoundResource(m_Resource), m_SubsoundIndex, GetSoundMode(),
                                               GetInstanceFlags(), this, true);
    else
        ReloadSound();
}

bool AudioClip::QueueAudioData(const void* data, unsigned size)
{
    if (AudioDisabled())
        return false;
    if (m_Legacy == nullptr)
    {
        ErrorString(Format("Trying to call %s on non-legacy AudioClip!",
                           "bool __cdecl AudioClip::QueueAudioData(void *,unsigned int)")
                        .c_str());
        return false;
    }
    // MoviePCMRead takes bytes out from inside a kit callback, so adding and taking have to
    // exclude each other.
    std::lock_guard<std::mutex> guard(gQueueLock);
    std::vector<uint8_t>& queue = m_Legacy->queue;
    // A block is taken whole or not at all, and the fill stays below kMaxQueuedBytes. The sum is
    // made in 64 bits so that a huge size cannot wrap round and pass.
    if (uint64_t(queue.size()) + size >= kMaxQueuedBytes)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    queue.insert(queue.end(), bytes, bytes + size);
    return true;
}

bool AudioClip::GetQueuedAudioData(void* destination, unsigned size)
{
    if (AudioDisabled())
        return false;
    if (m_Legacy == nullptr)
    {
        ErrorString(Format("Trying to call %s on non-legacy AudioClip!",
                           "bool __cdecl AudioClip::GetQueuedAudioData(void **,unsigned int)")
                        .c_str());
        return false;
    }
    std::lock_guard<std::mutex> guard(gQueueLock);
    std::vector<uint8_t>& queue = m_Legacy->queue;
    // All or nothing: with 100 bytes queued, a request for 128 fails and leaves the 100 in place
    // for the next try.
    if (queue.size() < size)
        return false;
    std::memcpy(destination, queue.data(), size);
    // Taking from the front moves the remaining bytes down, so the oldest data is again at the
    // start for the next read.
    queue.erase(queue.begin(), queue.begin() + long(size));
    return true;
}

void AudioClip::ClearQueue()
{
    if (AudioDisabled())
        return;
    if (m_Legacy == nullptr)
    {
        ErrorString(
            Format("Trying to call %s on non-legacy AudioClip!", "void __cdecl AudioClip::ClearQueue(void)").c_str());
        return;
    }
    std::lock_guard<std::mutex> guard(gQueueLock);
    // Clearing a vector keeps its capacity, so the room reserved by InitWWWStream is still there
    // for the next data.
    m_Legacy->queue.clear();
}

MoviePlayback* AudioClip::GetMoviePlayback() const
{
    if (AudioDisabled())
        return nullptr;
    if (m_Legacy == nullptr)
    {
        ErrorString(Format("Trying to call %s on non-legacy AudioClip!",
                           "class MoviePlayback *__cdecl AudioClip::GetMoviePlayback(void) const")
                        .c_str());
        return nullptr;
    }
    return m_Legacy->movie;
}

bool AudioClip::InitWWWStream(WWW* download, MoviePlayback* movie, bool stream, bool compressed, int audioType)
{
    LegacyData& legacy = Legacy();
    // Without a download the call is about the movie: it is stored, even when null, and a sound is
    // built only if there is one.
    if (download == nullptr)
    {
        legacy.movie = movie;
        if (movie != nullptr)
        {
            legacy.hasStream = true;
            ReloadSound();
        }
        return true;
    }
    const char* url = download->GetUrl();
    // For an address ending in "Song.OGG" this gives "ogg" after the loop below, which the table
    // maps to 14. The lower case is needed because the table is compared exactly.
    QueltStr extension = GetPathExtension(GetLastPathPart(QueltStr(url != nullptr ? url : "")));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // A type given by the caller wins over the extension; 0 asks for the extension to be used.
    const int type = audioType != 0 ? audioType : GetAudioTypeFromExtension(extension.c_str());
    if (type == 0)
    {
        ErrorString(Format("Unable to determine the audio type from the URL (%s) . Please specify the type.",
                           url != nullptr ? url : "")
                        .c_str());
        return false;
    }
    // These numbers are the table's entries for it, mod, s3m and xm. They are refused for playing
    // during the download alone; with stream false they pass.
    if (stream && (type == 10 || type == 12 || type == 17 || type == 21))
    {
        ErrorString("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                    "before they can play.");
        return false;
    }
    // The table's number for mp2 and mp3. All refusals come before the current download is
    // dropped, so a refused call leaves that one attached.
    if (type == 13)
    {
        ErrorString(Format("Streaming of '%s' on this platform is not supported", extension.c_str()).c_str());
        return false;
    }
    DropWebStream();
    download->SetAudioClip(this);
    // The clip holds its own reference for as long as it points at the download; DropWebStream
    // gives it back.
    download->Retain();
    legacy.webStream = download;
    legacy.audioType = type;
    legacy.hasStream = true;
    legacy.streamWhileDownloading = stream;
    legacy.compressed = compressed;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        // Reserves the full limit at once. QueueAudioData keeps the size below that limit, so
        // later blocks need no new allocation while the lock is held.
        legacy.queue.reserve(kMaxQueuedBytes);
    }
    ReloadSound();
    return true;
}

void AudioClip::InitMoviePlayback(MoviePlayback* movie)
{
    LegacyData& legacy = Legacy();
    legacy.movie = movie;
    if (movie == nullptr)
        return;
    legacy.hasStream = true;
    // CreateSound looks at the download before the movie, so one left attached would be played in
    // the movie's place.
    DropWebStream();
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    m_BitsPerSample = 16;
    legacy.sampleFormat = FORMAT_PCM16;
    legacy.audioType = 16;
    // No sound is built here. Marking the clip not ready makes the next ReadyToPlay build it
    // through ReloadSound.
    legacy.ready = false;
}

bool AudioClip::CreateUserSound(const char* name, int lengthInSamples, int channels, int frequency, bool stream)
{
    if (AudioDisabled())
        return false;
    // Checked whole, and sizes in 64 bits: a count that a 16-bit cut or a
    // 32-bit product would bend into a different sound is refused.
    const uint64_t bytes = uint64_t(std::max(0, channels)) * uint64_t(std::max(0, lengthInSamples)) * 4u;
    // 8 channels of 200000000 samples need 6400000000 bytes and are refused, as the kit's length
    // field has 32 bits. Negative counts became 0 in the product above and fail the range tests
    // here.
    if (channels < 1 || channels > kMaxUserChannels || frequency < 1 || lengthInSamples < 1 || bytes > 0xFFFFFFFFu)
    {
        ErrorStringObject(Format("Cannot create an AudioClip of %d channels, %d samples at %d Hz", channels,
                                 lengthInSamples, frequency)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    LegacyData& legacy = Legacy();
    m_Sound.Release();
    m_BitsPerSample = 32;
    m_Frequency = frequency;
    m_Channels = channels;
    // This and the fields around it must be set before CreateSound runs, which picks its branch by
    // the flag and reads length, format and shape from the clip.
    legacy.scriptGenerated = true;
    legacy.lengthInSamples = lengthInSamples;
    legacy.stream = stream;
    legacy.sampleFormat = FORMAT_PCMFLOAT;
    SetName(name);
    m_Sound = CreateSound();
    return true;
}

// Wraps an instance the recorder made. Neither the stream nor the script flag is set, which is how
// ReadyToPlay knows the clip can play and ReloadFromDisk knows to leave its sound alone.
bool AudioClip::InitFromRecording(SoundHandle::Instance* instance)
{
    if (AudioDisabled())
        return false;
    Legacy();
    m_Sound.Release();
    m_Sound = GetSoundManager()->GetHandleFromFMODSound(instance, 0, this);
    m_Legacy->ready = true;
    return true;
}

void AudioClip::SetScriptPCMCallbacks(ScriptPCMReader reader, ScriptPCMSetPosition setPosition)
{
    gScriptReader = reader;
    gScriptSetPosition = setPosition;
}

// Called by the kit when it wants samples; length is in bytes. A sound that leads to no legacy
// clip reports the end of the file, which tells the kit not to expect more.
int AudioClip::ScriptPCMReadCallback(Sound* sound, void* data, unsigned length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return ERR_FILE_EOF;
    if (clip->m_Legacy == nullptr)
    {
        ErrorString(Format("Trying to call %s on non-legacy AudioClip!",
                           "FMOD_RESULT __cdecl AudioClip::ScriptPCMReadCallback(struct FMOD_SOUND *,void *,unsigned "
                           "int)")
                        .c_str());
        return ERR_FILE_EOF;
    }
    // With no script reader set the kit's buffer is left untouched and the call counts as a
    // success.
    if (gScriptReader == nullptr)
        return OK;
    // The script's array holds 4096 floats: a longer request is asked for in
    // pieces of at most that many.
    auto* out = static_cast<float*>(data);
    // 40000 bytes are 10000 floats and go to the script as pieces of 4096, 4096 and 1808.
    unsigned floats = length / 4;
    float piece[kPCMArrayFloats];
    while (floats > 0)
    {
        const unsigned count = std::min(floats, kPCMArrayFloats);
        // Zeroed for each piece, so a script that fills just part of its array leaves silence
        // there and not samples of the piece before.
        std::memset(piece, 0, count * sizeof(float));
        if (!gScriptReader(*clip, piece, count))
            break; // an exception: the kit's buffer stays as it was
        std::memcpy(out, piece, count * sizeof(float));
        out += count;
        floats -= count;
    }
    return OK;
}

int AudioClip::ScriptPCMSetPositionCallback(Sound* sound, int, unsigned position, int)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return ERR_FILE_COULDNOTSEEK;
    if (clip->m_Legacy == nullptr)
    {
        ErrorString(Format("Trying to call %s on non-legacy AudioClip!",
                           "FMOD_RESULT __cdecl AudioClip::ScriptPCMSetPositionCallback(struct FMOD_SOUND *,int,"
                           "unsigned int,unsigned int)")
                        .c_str());
        return ERR_FILE_COULDNOTSEEK;
    }
    // The script learns of the new position but cannot refuse it: the seek counts as done with or
    // without a callback.
    if (gScriptSetPosition != nullptr)
        gScriptSetPosition(*clip, int(position));
    return OK;
}

int AudioClip::MoviePCMRead(Sound* sound, void* data, unsigned length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return ERR_FILE_NOTFOUND;
    if (clip->m_Legacy == nullptr)
    {
        ErrorString(Format("Trying to call %s on non-legacy AudioClip!",
                           "FMOD_RESULT __cdecl AudioClip::moviepcmread(struct FMOD_SOUND *,void *,unsigned int)")
                        .c_str());
        return ERR_NOTREADY;
    }
    // Too few queued bytes is no lasting error. Nothing was taken from the queue, and "not ready"
    // lets the kit ask again once more has arrived.
    return clip->GetQueuedAudioData(data, length) ? OK : ERR_NOTREADY;
}

// Expects the extension in lower case and without its dot. An unknown or null one gives 0, which
// InitWWWStream takes as "type not known".
int GetAudioTypeFromExtension(const char* extension)
{
    struct Row
    {
        const char* extension;
        int type;
    } static const rows[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20},
                             {"it", 10},  {"xm", 21},  {"s3m", 17}, {"mod", 12}};
    for (const Row& row : rows)
        if (extension != nullptr && std::strcmp(extension, row.extension) == 0)
            return row.type;
    return 0;
}

bool IsAudioTypeSupportedByExtension(const char* extension)
{
    const int type = GetAudioTypeFromExtension(extension);
    // Type 13, mp2 and mp3, is known to the table but refused by InitWWWStream, so it counts as
    // unsupported here too. The two tests have to change together.
    return type != 0 && type != 13;
}
