/*
 * Keeps loaded sounds alive through counted weak links, starts channels on them and copies their
 * samples in and out. A handle holds only the link, so it reads null once its instance is
 * disposed, and the last handle to go has the manager dispose of the instance. UpdateLoadState
 * moves an instance from opening to loaded or failed; until then CreateChannel queues channels in
 * the pending list. Instances made for further channels of the same sound are joined in a sibling
 * ring. The functions at the end answer with zero or false when the handle has no usable sound.
 */
#include "Runtime/Audio/sound/SoundHandle.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/NamedObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace AudioKit;

namespace
{
// A sound may have no clip; its messages then carry id 0.
int ClipID(const NamedObject* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}
const char* ClipName(const NamedObject* clip)
{
    return clip != nullptr ? clip->GetName() : "";
}
void WarnObject(const QueltStr& text, const NamedObject* clip)
{
    WarningStringObject(text.c_str(), ClipID(clip));
}
void ErrorObject(const QueltStr& text, const NamedObject* clip)
{
    ErrorStringObject(text.c_str(), ClipID(clip));
}

// Samples of the kit formats; writes clamp to the format's range so that
// 1.0 is the largest value, never a wrapped −1.
int32_t ToInteger(float x, double scale, int32_t low, int32_t high)
{
    // A double holds every 24-bit value and the scaled float exactly, so the range checks see the
    // true value. For 16 bits, 1.0 * 32768 = 32768 is above 32767 and becomes 32767, while -1.0
    // gives -32768 unchanged.
    const double v = double(x) * scale;
    // Written as a negated comparison so that NaN, which fails every comparison, lands here too
    // and becomes silence; converting NaN to an integer would be undefined.
    if (!(v >= double(low)))
        return std::isnan(v) ? 0 : low;
    if (v > double(high))
        return high;
    return int32_t(v);
}
} // namespace

// ---- SoundHandle ----

SoundHandle::SoundHandle(Instance* instance) : m_Link(instance != nullptr ? instance->link : nullptr)
{
    // The link of a disposed instance is null, so a handle made from one is simply empty.
    if (m_Link != nullptr)
        m_Link->Retain();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Link(other.m_Link)
{
    if (m_Link != nullptr)
        m_Link->Retain();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (other.m_Link != nullptr)
        other.m_Link->Retain();
    Release();
    m_Link = other.m_Link;
    return *this;
}

SoundHandle::~SoundHandle()
{
    Release();
}

void SoundHandle::Release()
{
    if (m_Link == nullptr)
        return;
    // The target is read before the reference is given up, because the link may not outlive it.
    // m_Link is cleared before the instance is asked to check its count, so this handle is already
    // empty if that check disposes of the sound.
    Instance* instance = m_Link->GetTarget();
    m_Link->Release();
    m_Link = nullptr;
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    if (!CheckAudioMainThread("class SoundChannel __cdecl SoundHandle::CreateChannel(bool)"))
        return SoundChannel();
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->loadState == SoundHandleShared::kFailed)
        return SoundChannel();
    // The handle is passed by reference and may come back pointing at a sibling instance, namely
    // when this one allows a single channel and already has it.
    return instance->CreateChannel(*this, paused);
}

// ---- SoundHandle::Instance ----

SoundHandle::Instance::Instance(int state, uint32_t kitMode, NamedObject* owner)
    : loadState(state), mode(kitMode), clip(owner), siblingNext(this), siblingPrevious(this),
      link(new AudioWeakLink<Instance>(this))
{
    userData.tag = SoundUserDataGeneric::SoundTag();
    // The kit carries this record as the sound's user data; owner leads from a kit sound back to
    // its instance.
    userData.owner = this;
    userData.typeString = SoundUserDataGeneric::SoundTypeString();
}

SoundHandle::Instance::~Instance()
{
    // The manager's destruction pass has stopped the channels and released
    // the sounds; what is left here is the ring and the link.
    siblingPrevious->siblingNext = siblingNext;
    siblingNext->siblingPrevious = siblingPrevious;
    // Dispose may already have given up the link. Otherwise the target is cleared first, so that
    // handles still holding the link read null instead of a dead instance.
    if (link != nullptr)
    {
        link->ClearTarget();
        link->Release();
    }
}

// Takes at most one step per call, so it has to be called again until the state is loaded or
// failed: a container with sub sounds needs one call to pick the sub sound and another to find it
// ready. If the kit cannot tell the open state, nothing changes and the next call asks again.
void SoundHandle::Instance::UpdateLoadState()
{
    int state = OPENSTATE_READY;
    if (loadState == SoundHandleShared::kOpeningContainer && m_FSB != nullptr)
    {
        if (m_FSB->getOpenState(&state, nullptr, nullptr, nullptr) != OK)
            return;
        if (state == OPENSTATE_ERROR)
            loadState = SoundHandleShared::kFailed;
        else if (state == OPENSTATE_READY)
        {
            Sound* sub = nullptr;
            int count = 0;
            // A sound without sub sounds, or one whose sub sound cannot be fetched, is played as a
            // whole. The pointer then moves from m_FSB to m_Sound, so that only one of the two
            // members names it.
            if (AUDIO_KIT_CHECK(m_FSB->getNumSubSounds(&count), "sound->getNumSubSounds (&numSubSounds)") == OK &&
                count >= 1 && m_FSB->getSubSound(subSoundIndex, &sub) == OK && sub != nullptr)
            {
                m_Sound = sub;
                loadState = SoundHandleShared::kOpeningSubSound;
            }
            else
            {
                m_Sound = m_FSB;
                m_FSB = nullptr;
                loadState = SoundHandleShared::kLoaded;
            }
        }
    }
    else if (loadState == SoundHandleShared::kOpeningSubSound && m_Sound != nullptr)
    {
        if (m_Sound->getOpenState(&state, nullptr, nullptr, nullptr) != OK)
            return;
        if (state == OPENSTATE_ERROR)
            loadState = SoundHandleShared::kFailed;
        else if (state == OPENSTATE_READY)
        {
            AUDIO_KIT_CHECK(m_Sound->setUserData(&userData), "m_Sound->setUserData(&m_UserData)");
            loadState = SoundHandleShared::kLoaded;
        }
    }
}

// Gives back a playing channel, a waiting one or an empty handle. Every entry in pending is also
// put in channels, so waiting channels count for the one-channel rule and are stopped by Dispose
// as well.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr || loadState == SoundHandleShared::kFailed)
        return SoundChannel();
    if (disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    if ((flags & kOneChannelPerInstance) != 0 && !channels.empty())
    {
        // An instance limited to one channel cannot play twice, so the same sound is fetched again
        // as another instance and the channel goes there.
        SoundHandle fresh = manager->GetHandle(resource, subSoundIndex, mode, flags, clip, true);
        Instance* other = fresh.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        // Into this instance's ring.
        other->siblingPrevious->siblingNext = other->siblingNext;
        other->siblingNext->siblingPrevious = other->siblingPrevious;
        // The new instance goes between this one and its old neighbour, whose pointer is read
        // before siblingNext is overwritten. If this instance was alone, that neighbour is itself,
        // and the four writes leave a ring of two.
        other->siblingNext = siblingNext;
        other->siblingPrevious = this;
        siblingNext->siblingPrevious = other;
        siblingNext = other;
        if (other->loadState == SoundHandleShared::kFailed)
        {
            other->Dispose();
            return SoundChannel();
        }
        // The caller's handle now names the new instance. Assigning it drops a reference to this
        // one, so from here on only the new instance is used.
        handle = fresh;
        if (other->loadState == SoundHandleShared::kLoaded)
            return other->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        other->pending.push_back(channel.Get());
        other->channels.push_back(channel.Get());
        return channel;
    }
    if (loadState == SoundHandleShared::kLoaded)
    {
        // The channel is made before the kit is asked to play, so each refusal below has to either
        // queue it or delete it.
        SoundChannel channel = SoundChannel::Create(handle, paused);
        Channel* kitChannel = nullptr;
        const int result = manager->PlayOnKit(*this, &kitChannel);
        if (result == ERR_CHANNEL_ALLOC)
        {
            WarnObject("Ran out of virtual channels. Sound will not be played.", clip);
            // Nothing will ever start the refused channel: it goes at once.
            QUELT_DELETE(channel.Get(), kMemAudio);
            return SoundChannel();
        }
        // The sound is loaded but the kit cannot start it yet. The channel waits in pending like
        // one whose sound is still opening, and the caller gets a valid handle.
        if (result == ERR_NOTREADY)
        {
            WarnObject(Format("Streaming system overload -- deferring playback. FMOD Error: %s", ErrorText(result)),
                       clip);
            pending.push_back(channel.Get());
            channels.push_back(channel.Get());
            return channel;
        }
        if (result != OK || kitChannel == nullptr)
        {
            ErrorObject(Format("Sound could not be played. FMOD Error: %s", ErrorText(result)), clip);
            QUELT_DELETE(channel.Get(), kMemAudio);
            return SoundChannel();
        }
        channels.push_back(channel.Get());
        channel->SetFMODChannel(kitChannel);
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    pending.push_back(channel.Get());
    channels.push_back(channel.Get());
    return channel;
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // A count of one means that only the instance's own reference is left. While the sound is
    // opening it is kept even with no handle, since its load is still under way.
    if (link != nullptr && link->GetReferenceCount() == 1 &&
        (loadState == SoundHandleShared::kLoaded || loadState == SoundHandleShared::kFailed))
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    // The extra reference keeps the count at two or more while channels are stopped. Without it, a
    // channel that drops its sound handle on the way could bring the count to one, and
    // ReleaseIfNotReferenced would dispose of the instance in the middle of this function.
    AudioWeakLink<Instance>* held = link;
    if (held != nullptr)
        held->Retain();
    // Stopping a channel can delete it and take it out of the list, so the loop walks a copy. Each
    // pointer is looked up in the live list before use, because an earlier Stop may have removed
    // it.
    const std::vector<SoundChannelInstance*> playing = channels;
    for (SoundChannelInstance* channel : playing)
        if (std::find(channels.begin(), channels.end(), channel) != channels.end())
            channel->Stop();
    if (link != nullptr)
    {
        link->ClearTarget();
        link->Release();
        link = nullptr;
    }
    siblingPrevious->siblingNext = siblingNext;
    siblingNext->siblingPrevious = siblingPrevious;
    // Points the ring back at itself, so that the unlinking in the destructor writes only to this
    // instance and leaves the former siblings alone.
    siblingNext = siblingPrevious = this;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
    // Uses only the local pointer, since the instance may be gone once the manager has taken it.
    if (held != nullptr)
        held->Release();
}

// ---- SoundHandleAPI ----

namespace SoundHandleAPI
{
namespace
{
// Gives null until the sound is fully loaded, which is why the length, channel and frequency
// queries answer 0 while it opens or after it failed.
Sound* Playable(const SoundHandle& handle)
{
    SoundHandle::Instance* instance = handle.GetInstance();
    return instance != nullptr && instance->loadState == SoundHandleShared::kLoaded ? instance->m_Sound : nullptr;
}
} // namespace

int GetLoadState(const SoundHandle& handle)
{
    SoundHandle::Instance* instance = handle.GetInstance();
    return instance != nullptr ? instance->loadState : SoundHandleShared::kNone;
}

unsigned GetLengthPCM(const SoundHandle& handle)
{
    unsigned length = 0;
    if (Sound* sound = Playable(handle))
        AUDIO_KIT_CHECK(sound->getLength(&length, TIMEUNIT_PCM),
                        "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)");
    return length;
}

float GetLengthMS(const SoundHandle& handle)
{
    unsigned length = 0;
    if (Sound* sound = Playable(handle))
        AUDIO_KIT_CHECK(sound->getLength(&length, TIMEUNIT_MS),
                        "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)");
    // The kit counts whole milliseconds. A float holds them exactly up to 16777216, about 4.6
    // hours; longer sounds are rounded.
    return float(length);
}

int GetNumChannels(const SoundHandle& handle)
{
    int channels = 0;
    if (Sound* sound = Playable(handle))
        AUDIO_KIT_CHECK(sound->getFormat(nullptr, nullptr, &channels, nullptr),
                        "instance->m_Sound->getFormat(NULL, NULL, &channels, NULL)");
    return channels;
}

float GetFrequency(const SoundHandle& handle)
{
    float frequency = 0;
    if (Sound* sound = Playable(handle))
        AUDIO_KIT_CHECK(sound->getDefaults(&frequency, nullptr, nullptr, nullptr),
                        "instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)");
    return frequency;
}

namespace
{
const char kStreamedWrite[] =
    "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
    "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type "
    "to DecompressOnLoad on the AudioClip will allow modification of the data.";
const char kStreamedRead[] =
    "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
    "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type "
    "to DecompressOnLoad on the AudioClip will allow modification of the data.";

// Both directions share this path, so they apply the same format and size rules. Counts and
// offsets are in frames, while data is interleaved: 100 stereo frames fill 200 floats. Only
// uncompressed samples held in memory can be reached, so streams and compressed formats are
// refused.
bool CopyData(const SoundHandle& handle, float* data, unsigned frames, unsigned offset, bool write)
{
    SoundHandle::Instance* instance = handle.GetInstance();
    if (instance == nullptr || instance->m_Sound == nullptr || data == nullptr)
        return false;
    Sound* sound = instance->m_Sound;
    const NamedObject* clip = instance->clip;
    if (instance->mode & MODE_CREATESTREAM)
    {
        ErrorObject(write ? kStreamedWrite : kStreamedRead, clip);
        return false;
    }
    // Shared samples may be in use by others, who would hear the change; reading them is allowed.
    if (write && (instance->flags & SoundHandle::kShareable))
    {
        ErrorObject("Cannot set data on shared sample", clip);
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    sound->getFormat(nullptr, &format, &channels, &bits);
    if (format != FORMAT_PCM8 && format != FORMAT_PCM16 && format != FORMAT_PCM24 && format != FORMAT_PCMFLOAT)
    {
        ErrorObject(write ? "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on "
                            "the AudioClip will fix this."
                          : "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on "
                            "the AudioClip will fix this.",
                    clip);
        return false;
    }
    unsigned length = 0;
    sound->getLength(&length, TIMEUNIT_PCM);
    // Fewer than 8 bits would make bytesPerSample 0 and the division further down would fail.
    if (channels <= 0 || bits < 8)
        return false;
    if (frames > length)
    {
        if (write)
            WarnObject(Format("Data too long to fit the audioclip: %s. %i sample(s) discarded", ClipName(clip),
                              int(frames - length)),
                       clip);
        else
            WarnObject(Format("Data longer than the AudioClip: %s. %i sample(s) copied", ClipName(clip), int(length)),
                       clip);
        frames = length;
    }
    const unsigned bytesPerSample = unsigned(bits / 8);
    // Worked out in 64 bits because the kit takes 32-bit byte counts. An offset of 1073741824 mono
    // float frames is 4294967296 bytes, which would wrap to 0 and touch the start of the sound
    // instead of being refused. For 16-bit stereo, offset 100 gives 100 * 2 * 2 = 400 bytes.
    const uint64_t offsetBytes = uint64_t(offset) * unsigned(channels) * bytesPerSample;
    const uint64_t lengthBytes = uint64_t(frames) * unsigned(channels) * bytesPerSample;
    if (offsetBytes > 0xFFFFFFFFu || lengthBytes > 0xFFFFFFFFu)
        return false;
    // A range that runs past the end of the sound wraps to its start and comes back as two pieces.
    // With 1000 frames, offset 900 and 200 frames, the first piece holds the last 100 frames and
    // the second the first 100.
    void *ptr1 = nullptr, *ptr2 = nullptr;
    unsigned len1 = 0, len2 = 0;
    if (AUDIO_KIT_CHECK(sound->lock(unsigned(offsetBytes), unsigned(lengthBytes), &ptr1, &ptr2, &len1, &len2),
                        "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)") != OK)
        return false;
    // A lock larger than the request would write past the end of the caller's array, so nothing is
    // copied; the unlock below still runs.
    if (!write && uint64_t(len1) + len2 > lengthBytes)
        WarnObject(Format("Array can not hold the number of samples (%d)", int(uint64_t(len1) + len2 - lengthBytes)),
                   clip);
    else
    {
        // Runs on across both pieces, so the caller's array stays continuous even where the sound
        // wraps.
        float* at = data;
        for (int part = 0; part < 2; ++part)
        {
            uint8_t* bytes = static_cast<uint8_t*>(part == 0 ? ptr1 : ptr2);
            const unsigned count = (part == 0 ? len1 : len2) / bytesPerSample;
            for (unsigned i = 0; i < count && bytes != nullptr; ++i, ++at)
            {
                uint8_t* p = bytes + size_t(i) * bytesPerSample;
                switch (format)
                {
                case FORMAT_PCM8:
                    if (write)
                        p[0] = uint8_t(int8_t(ToInteger(*at, 128.0, -128, 127)));
                    else
                        *at = float(int8_t(p[0])) * (1.0f / 128.0f);
                    break;
                case FORMAT_PCM16:
                    if (write)
                    {
                        const int16_t v = int16_t(ToInteger(*at, 32768.0, -32768, 32767));
                        // Copied as bytes, since the position in the sound need not be aligned for
                        // a 16-bit access.
                        std::memcpy(p, &v, 2);
                    }
                    else
                    {
                        int16_t v;
                        std::memcpy(&v, p, 2);
                        *at = float(v) * (1.0f / 32768.0f);
                    }
                    break;
                case FORMAT_PCM24:
                    if (write)
                    {
                        const int32_t v = ToInteger(*at, 8388608.0, -8388608, 8388607);
                        // The low byte comes first; the read below relies on the same order.
                        p[0] = uint8_t(v);
                        p[1] = uint8_t(v >> 8);
                        p[2] = uint8_t(v >> 16);
                    }
                    else
                    {
                        // The three bytes go into the top of the word so that the shift back down
                        // carries the sign. Bytes 00 00 80 become 0x80000000, then -8388608, which
                        // reads as -1.0.
                        const int32_t v =
                            int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                        *at = float(v) * (1.0f / 8388608.0f);
                    }
                    break;
                default:
                    if (write)
                        std::memcpy(p, at, 4);
                    else
                        std::memcpy(at, p, 4);
                    break;
                }
            }
        }
    }
    // The kit needs back exactly the pointers and lengths it handed out, also when nothing was
    // copied.
    AUDIO_KIT_CHECK(sound->unlock(ptr1, ptr2, len1, len2), "instance->m_Sound->unlock(ptr1, ptr2, len1, len2)");
    return true;
}
} // namespace

bool SetData(const SoundHandle& handle, const float* data, unsigned frames, unsigned offset)
{
    if (!CheckAudioMainThread("bool __cdecl SoundHandleAPI::SetData(const float *,unsigned int,unsigned int)"))
        return false;
    // The cast is sound because the write direction only reads from data.
    return CopyData(handle, const_cast<float*>(data), frames, offset, true);
}

bool GetData(const SoundHandle& handle, float* data, unsigned frames, unsigned offset)
{
    if (!CheckAudioMainThread("bool __cdecl SoundHandleAPI::GetData(float *,unsigned int,unsigned int) const"))
        return false;
    return CopyData(handle, data, frames, offset, false);
}
} // namespace SoundHandleAPI
