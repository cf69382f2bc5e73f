/*
 * Lets callers set up and steer a sound before the kit has a channel for it. Until then setters
 * keep their values in m_Buffer and mark them with flag bits; SetFMODChannel binds the kit's
 * channel and sends what is marked, and later calls go to the kit directly. Volume, pitch and
 * pause are kept outside the buffer and pushed on binding. A SoundChannel is a counted handle on a
 * weak link, not an owner: the end callback deletes the instance, and handles then yield null.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>

using namespace AudioKit;
using Flags = SoundChannelInstance::ParameterBuffer;

SoundChannel::SoundChannel(AudioWeakLink<SoundChannelInstance>* link) : m_Link(link)
{
    if (m_Link != nullptr)
        m_Link->Retain();
}

SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Link) {}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    if (other.m_Link != nullptr)
        other.m_Link->Retain();
    Release();
    m_Link = other.m_Link;
    return *this;
}

SoundChannel::~SoundChannel()
{
    Release();
}

void SoundChannel::Release()
{
    if (m_Link != nullptr)
        m_Link->Release();
    m_Link = nullptr;
}

// Null off the main thread, for an empty handle and once the instance is gone, so a caller has to
// test the result before using it.
SoundChannelInstance* SoundChannel::operator->() const
{
    if (!CheckAudioMainThread("class SoundChannelInstance *__cdecl SoundChannel::operator ->(void) const"))
        return nullptr;
    return m_Link != nullptr ? m_Link->GetTarget() : nullptr;
}

// Dropping the returned handle does not delete the instance, which holds its own reference on the
// link until its destructor runs.
SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused)
{
    SoundChannelInstance* instance = QUELT_NEW(SoundChannelInstance, kMemAudio)(handle, paused);
    return SoundChannel(instance->GetLink());
}

SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused)
    : m_Sound(handle), m_Paused(paused), m_Link(new AudioWeakLink<SoundChannelInstance>(this))
{
    // The kit hands m_UserData back in FMODChannelCallback, where the tag tells the kind of object
    // and owner leads here. SetFMODChannel passes this member's address, so the instance must stay
    // where it was built.
    m_UserData.tag = SoundUserDataGeneric::ChannelTag();
    m_UserData.owner = this;
    m_UserData.typeString = SoundUserDataGeneric::ChannelTypeString();
    if (SoundManager* manager = GetSoundManager())
        manager->AddChannel(*this);
}

SoundChannelInstance::~SoundChannelInstance()
{
    // m_Owner is cleared before the call, so an owner that comes back into Stop is not told a
    // second time. After Stop on a pending sound it is already null, and nothing is reported here.
    if (SoundChannelOwner* owner = m_Owner)
    {
        m_Owner = nullptr;
        owner->OnChannelEnded(*this);
    }
    if (SoundHandle::Instance* sound = m_Sound.GetInstance())
    {
        // The instance may be in either list or in neither. An entry left behind would be a
        // dangling pointer in the sound.
        auto drop = [this](std::vector<SoundChannelInstance*>& list)
        { list.erase(std::remove(list.begin(), list.end(), this), list.end()); };
        drop(sound->channels);
        drop(sound->pending);
    }
    if (SoundManager* manager = GetSoundManager())
        manager->RemoveChannel(*this);
    // Handles may outlive the instance. They keep the link alive, and with its target cleared they
    // read null instead of a deleted object.
    m_Link->ClearTarget();
    m_Link->Release();
    // Released last, because the lists above belong to the sound.
    m_Sound.Release();
}

// Closes a setter and returns from it, so nothing after it runs. Without a channel it just marks
// flagBits, so the value must already be in m_Buffer. With one it drops the mark, as the new value
// replaces a waiting one, and returns the kit's result. The call argument is evaluated in that
// branch alone and may dereference m_FMODChannel. Example: setPan(0.5f) before binding stores 0.5,
// marks kPan and returns OK; Apply sends it later.
#define WITH_CHANNEL_OR_BUFFER(flagBits, call, text)                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (m_FMODChannel == nullptr)                                                                                  \
        {                                                                                                              \
            Buffer(flagBits);                                                                                          \
            return OK;                                                                                                 \
        }                                                                                                              \
        m_Buffer.flags &= ~uint32_t(flagBits);                                                                         \
        return AUDIO_KIT_CHECK(call, text);                                                                            \
    } while (0)

// A null pointer leaves that half of the buffer alone. A position by itself marks just kPosition,
// and Apply then sends it with the velocity stored in the buffer.
int SoundChannelInstance::set3DAttributes(const Vector* position, const Vector* velocity)
{
    uint32_t flags = 0;
    if (position != nullptr)
    {
        m_Buffer.position = *position;
        flags |= Flags::kPosition;
    }
    if (velocity != nullptr)
    {
        m_Buffer.velocity = *velocity;
        flags |= Flags::kVelocity;
    }
    WITH_CHANNEL_OR_BUFFER(flags, m_FMODChannel->set3DAttributes(position, velocity),
                           "m_FMODChannel->set3DAttributes(pos, vel)");
}

int SoundChannelInstance::set3DConeOrientation(Vector* orientation)
{
    if (orientation != nullptr)
        m_Buffer.coneOrientation = *orientation;
    WITH_CHANNEL_OR_BUFFER(orientation ? Flags::kConeOrientation : 0u, m_FMODChannel->set3DConeOrientation(orientation),
                           "m_FMODChannel->set3DConeOrientation(orientation)");
}

int SoundChannelInstance::get3DConeOrientation(Vector* orientation)
{
    *orientation = m_Buffer.coneOrientation;
    if (m_FMODChannel == nullptr)
        return OK;
    return AUDIO_KIT_CHECK(m_FMODChannel->get3DConeOrientation(orientation),
                           "m_FMODChannel->get3DConeOrientation(orientation)");
}

int SoundChannelInstance::set3DConeSettings(float inside, float outside, float outsideVolume)
{
    m_Buffer.coneInside = inside;
    m_Buffer.coneOutside = outside;
    m_Buffer.coneOutsideVolume = outsideVolume;
    // The three are marked as one unit: Apply looks at kConeInside alone to decide on all of them.
    WITH_CHANNEL_OR_BUFFER(Flags::kConeInside | Flags::kConeOutside | Flags::kConeOutsideVolume,
                           m_FMODChannel->set3DConeSettings(inside, outside, outsideVolume),
                           "m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
}

int SoundChannelInstance::set3DDopplerLevel(float level)
{
    m_Buffer.doppler = level;
    WITH_CHANNEL_OR_BUFFER(Flags::kDoppler, m_FMODChannel->set3DDopplerLevel(level),
                           "m_FMODChannel->set3DDopplerLevel(dopplerlevel)");
}

int SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    m_Buffer.minDistance = minDistance;
    m_Buffer.maxDistance = maxDistance;
    WITH_CHANNEL_OR_BUFFER(Flags::kMinDistance | Flags::kMaxDistance,
                           m_FMODChannel->set3DMinMaxDistance(minDistance, maxDistance),
                           "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

int SoundChannelInstance::set3DPanLevel(float level)
{
    m_Buffer.panLevel = level;
    WITH_CHANNEL_OR_BUFFER(Flags::kPanLevel, m_FMODChannel->set3DPanLevel(std::clamp(level, 0.0f, 1.0f)),
                           "m_FMODChannel->set3DPanLevel(panlevel)");
}

int SoundChannelInstance::set3DSpread(float spread)
{
    m_Buffer.spread = spread;
    WITH_CHANNEL_OR_BUFFER(Flags::kSpread, m_FMODChannel->set3DSpread(std::clamp(spread, 0.0f, 360.0f)),
                           "m_FMODChannel->set3DSpread(spread)");
}

int SoundChannelInstance::setChannelGroup(ChannelGroup* group)
{
    // Only the pointer is kept, so the group must live until Apply has sent it.
    m_Buffer.group = group;
    WITH_CHANNEL_OR_BUFFER(Flags::kGroup, m_FMODChannel->setChannelGroup(group),
                           "m_FMODChannel->setChannelGroup(group)");
}

int SoundChannelInstance::setCallback(ChannelCallback callback)
{
    m_Buffer.callback = callback;
    WITH_CHANNEL_OR_BUFFER(Flags::kCallback, m_FMODChannel->setCallback(callback),
                           "fmodchannel->setCallback(FMODChannelCallback)");
}

int SoundChannelInstance::setDelay(int type, unsigned high, unsigned low)
{
    // The type indexes the delay arrays and shifts the flag bits, so it is checked before either
    // use.
    if (type < 0 || type > 3)
        return ERR_INVALID_PARAM;
    m_Buffer.delayHigh[type] = high;
    m_Buffer.delayLow[type] = low;
    WITH_CHANNEL_OR_BUFFER((uint32_t(Flags::kDelayHighFirst) << type) | (uint32_t(Flags::kDelayLowFirst) << type),
                           m_FMODChannel->setDelay(type, high, low),
                           "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

// Answers from the buffer even with a channel bound: it gives what setDelay was last told, not
// what the kit holds.
int SoundChannelInstance::getDelay(int type, unsigned* high, unsigned* low) const
{
    if (type < 0 || type > 3)
        return ERR_INVALID_PARAM;
    *high = m_Buffer.delayHigh[type];
    *low = m_Buffer.delayLow[type];
    return OK;
}

int SoundChannelInstance::setMute(bool mute)
{
    m_Buffer.mute = mute;
    WITH_CHANNEL_OR_BUFFER(Flags::kMute, m_FMODChannel->setMute(mute), "m_FMODChannel->setMute(mute)");
}

int SoundChannelInstance::setPan(float pan)
{
    m_Buffer.pan = pan;
    WITH_CHANNEL_OR_BUFFER(Flags::kPan, m_FMODChannel->setPan(pan), "m_FMODChannel->setPan(pan)");
}

int SoundChannelInstance::setPriority(int priority)
{
    m_Buffer.priority = priority;
    WITH_CHANNEL_OR_BUFFER(Flags::kPriority, m_FMODChannel->setPriority(priority),
                           "m_FMODChannel->setPriority(priority)");
}

int SoundChannelInstance::setReverbProperties(const ReverbChannelProperties* properties)
{
    if (properties != nullptr)
        m_Buffer.reverb = *properties;
    WITH_CHANNEL_OR_BUFFER(properties ? Flags::kReverb : 0u, m_FMODChannel->setReverbProperties(properties),
                           "m_FMODChannel->setReverbProperties(reverbproperties)");
}

int SoundChannelInstance::getReverbProperties(ReverbChannelProperties* properties)
{
    *properties = m_Buffer.reverb;
    if (m_FMODChannel == nullptr)
        return OK;
    return AUDIO_KIT_CHECK(m_FMODChannel->getReverbProperties(properties),
                           "m_FMODChannel->getReverbProperties(reverbproperties)");
}

int SoundChannelInstance::SetPositionPCM(unsigned position)
{
    m_Buffer.positionPCM = position;
    // One position can wait at a time and the later call wins: after SetPositionMS(500),
    // SetPositionPCM(44100) leaves kPositionPCM as the only position mark.
    m_Buffer.flags &= ~uint32_t(Flags::kPositionMS);
    if (m_FMODChannel == nullptr)
    {
        Buffer(Flags::kPositionPCM);
        return OK;
    }
    const int result = m_FMODChannel->setPosition(position, TIMEUNIT_PCM);
    if (result == ERR_NOTREADY)
    {
        // Retried once per frame until the kit takes it.
        Buffer(Flags::kPositionPCM);
        // Not ready is handled by the retry, so the result goes back without AUDIO_KIT_CHECK.
        return result;
    }
    m_Buffer.flags &= ~uint32_t(Flags::kPositionPCM);
    return AUDIO_KIT_CHECK(result, "result");
}

int SoundChannelInstance::SetPositionMS(unsigned position)
{
    m_Buffer.positionMS = position;
    // The mirror of SetPositionPCM: the mark of the other unit goes, so the two never wait
    // together.
    m_Buffer.flags &= ~uint32_t(Flags::kPositionPCM);
    if (m_FMODChannel == nullptr)
    {
        Buffer(Flags::kPositionMS);
        return OK;
    }
    const int result = m_FMODChannel->setPosition(position, TIMEUNIT_MS);
    if (result == ERR_NOTREADY)
    {
        Buffer(Flags::kPositionMS);
        return result;
    }
    m_Buffer.flags &= ~uint32_t(Flags::kPositionMS);
    return AUDIO_KIT_CHECK(result, "result");
}

int SoundChannelInstance::GetPositionPCM(unsigned* position)
{
    if (m_FMODChannel == nullptr)
    {
        *position = m_Buffer.positionPCM;
        return OK;
    }
    return AUDIO_KIT_CHECK(m_FMODChannel->getPosition(position, TIMEUNIT_PCM),
                           "m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
}

int SoundChannelInstance::SetLoop(bool loop)
{
    m_Buffer.loop = loop;
    WITH_CHANNEL_OR_BUFFER(Flags::kLoop, m_FMODChannel->setMode(loop ? MODE_LOOP_NORMAL : MODE_LOOP_OFF),
                           "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

int SoundChannelInstance::isPlaying(bool* playing)
{
    if (m_FMODChannel == nullptr)
    {
        *playing = false;
        return OK;
    }
    return AUDIO_KIT_CHECK(m_FMODChannel->isPlaying(playing), "m_FMODChannel->isPlaying(playing)");
}

int SoundChannelInstance::Stop()
{
    SoundHandle::Instance* sound = m_Sound.GetInstance();
    // A pending sound may have no channel whose end could be reported, so the owner is told at
    // once. Without a channel the instance stays alive, with m_StoppedWhilePending as the record
    // of the stop.
    if (sound != nullptr && std::find(sound->pending.begin(), sound->pending.end(), this) != sound->pending.end())
    {
        if (SoundChannelOwner* owner = m_Owner)
        {
            m_Owner = nullptr;
            owner->OnChannelEnded(*this);
        }
        m_StoppedWhilePending = true;
    }
    if (m_FMODChannel == nullptr)
        return OK;
    // The kit reports the end at once, through the callback that deletes
    // this instance: nothing may touch it afterwards.
    return AUDIO_KIT_CHECK(m_FMODChannel->stop(), "m_FMODChannel->stop()");
}

// Doing nothing without a channel loses nothing, since ApplyBufferedParameters calls this on
// binding. The same holds for pitch and pause.
void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel != nullptr)
        AUDIO_KIT_CHECK(m_FMODChannel->setVolume(GetMixVolume()), "m_FMODChannel->setVolume(mixVolume)");
}

void SoundChannelInstance::UpdatePitch()
{
    // A base of 44100 with pitch 1.5 sets 66150. The product starts from the base, so repeated
    // calls do not add up.
    if (m_FMODChannel != nullptr)
        AUDIO_KIT_CHECK(m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency),
                        "m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel != nullptr)
        AUDIO_KIT_CHECK(m_FMODChannel->setPaused(m_Paused), "m_FMODChannel->setPaused(paused)");
}

void SoundChannelInstance::SetFMODChannel(Channel* channel)
{
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    // The user data goes in before the callback, which relies on it to find the instance.
    AUDIO_KIT_CHECK(channel->setUserData(&m_UserData), "fmodchannel->setUserData(&m_UserData)");
    AUDIO_KIT_CHECK(channel->setCallback(&FMODChannelCallback), "fmodchannel->setCallback(FMODChannelCallback)");
    // Read before the pitch is applied. Afterwards a channel at pitch 1.5 would report 66150 for a
    // base of 44100, and the next UpdatePitch would multiply that again.
    AUDIO_KIT_CHECK(channel->getFrequency(&m_BaseFrequency), "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(*m_FMODChannel);
    // These three do not go through the buffer, so they are sent on each call. Pause goes last: a
    // channel handed over paused starts to sound only with its other settings in place.
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::Update()
{
    if (m_FMODChannel == nullptr)
        return;
    // The mark is dropped when the kit answers OK; until then each Update tries again, without a
    // check on the failed try.
    if (m_Buffer.Has(Flags::kPositionPCM) && m_FMODChannel->setPosition(m_Buffer.positionPCM, TIMEUNIT_PCM) == OK)
        m_Buffer.flags &= ~uint32_t(Flags::kPositionPCM);
    if (m_Buffer.Has(Flags::kPositionMS) && m_FMODChannel->setPosition(m_Buffer.positionMS, TIMEUNIT_MS) == OK)
        m_Buffer.flags &= ~uint32_t(Flags::kPositionMS);
}

void SoundChannelInstance::ParameterBuffer::Apply(Channel& channel)
{
    if (!Has(kSomethingBuffered))
        return;
    // This bit just says that there is something to look for; the bits of the single parameters
    // are still set and decide what is sent.
    flags &= ~uint32_t(kSomethingBuffered);
    // Tests and clears in one step, before the kit is called, so a value the kit refuses is not
    // sent again by the next Apply.
    auto take = [this](uint32_t flag)
    {
        const bool set = (flags & flag) != 0;
        flags &= ~flag;
        return set;
    };
    if (take(kMute))
        AUDIO_KIT_CHECK(channel.setMute(mute), "channel->setMute(mute)");
    if (take(kCallback))
        AUDIO_KIT_CHECK(channel.setCallback(callback), "channel->setCallback(callback)");
    if (take(kLoop))
        channel.setMode(loop ? MODE_LOOP_NORMAL : MODE_LOOP_OFF);
    if (take(kPositionPCM))
        AUDIO_KIT_CHECK(channel.setPosition(positionPCM, TIMEUNIT_PCM),
                        "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    if (take(kPositionMS))
        AUDIO_KIT_CHECK(channel.setPosition(positionMS, TIMEUNIT_MS),
                        "channel->setPosition(position_ms, FMOD_TIMEUNIT_MS)");
    if (take(kGroup))
        AUDIO_KIT_CHECK(channel.setChannelGroup(group), "channel->setChannelGroup(group)");
    if (take(kPriority))
        AUDIO_KIT_CHECK(channel.setPriority(priority), "channel->setPriority(priority)");
    if (take(kReverb))
        AUDIO_KIT_CHECK(channel.setReverbProperties(&reverb), "channel->setReverbProperties(&reverbproperties)");
    static const char* const kDelayTexts[4] = {
        nullptr,
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])",
    };
    // A delay of type 0 is kept but never sent.
    for (int type = 1; type <= 3; ++type)
        if (Has(uint32_t(kDelayHighFirst) << type))
        {
            // setDelay marks the high and low bits together, so testing the high one is enough and
            // both are cleared.
            flags &= ~((uint32_t(kDelayHighFirst) << type) | (uint32_t(kDelayLowFirst) << type));
            AUDIO_KIT_CHECK(channel.setDelay(type, delayHigh[type], delayLow[type]), kDelayTexts[type]);
        }
    if (take(kPan))
        AUDIO_KIT_CHECK(channel.setPan(pan), "channel->setPan(pan)");
    // A velocity alone waits for the next position.
    if (Has(kPosition))
    {
        // Both values go out in one call, so both marks are cleared, even if only the position was
        // set.
        flags &= ~uint32_t(kPosition | kVelocity);
        AUDIO_KIT_CHECK(channel.set3DAttributes(&position, &velocity), "channel->set3DAttributes(&pos, &vel)");
    }
    if (take(kConeOrientation))
        AUDIO_KIT_CHECK(channel.set3DConeOrientation(&coneOrientation), "channel->set3DConeOrientation(&orientation)");
    if (Has(kConeInside))
    {
        flags &= ~uint32_t(kConeInside | kConeOutside | kConeOutsideVolume);
        AUDIO_KIT_CHECK(channel.set3DConeSettings(coneInside, coneOutside, coneOutsideVolume),
                        "channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
    }
    if (take(kDoppler))
        AUDIO_KIT_CHECK(channel.set3DDopplerLevel(doppler), "channel->set3DDopplerLevel(dopplerlevel)");
    // The kit takes the two distances as a pair, so either mark sends both from the buffer.
    if (Has(kMinDistance) || Has(kMaxDistance))
    {
        flags &= ~uint32_t(kMinDistance | kMaxDistance);
        AUDIO_KIT_CHECK(channel.set3DMinMaxDistance(minDistance, maxDistance),
                        "channel->set3DMinMaxDistance(minDist, maxDist)");
    }
    if (take(kPanLevel))
        AUDIO_KIT_CHECK(channel.set3DPanLevel(panLevel), "channel->set3DPanLevel(panlevel)");
    if (take(kSpread))
        AUDIO_KIT_CHECK(channel.set3DSpread(spread), "channel->set3DSpread(spread)");
}

// The kit's way back to the instance. A bare void pointer tells nothing of its type, so the tag
// must match before owner is cast. Events other than the end leave the instance as it is.
int SoundChannelInstance::FMODChannelCallback(Channel* channel, int type, void*, void*)
{
    void* data = nullptr;
    if (AUDIO_KIT_CHECK(channel->getUserData(&data), "fmodchannel->getUserData ((void**)&userData)") != OK)
        return 0;
    SoundUserDataGeneric* userData = static_cast<SoundUserDataGeneric*>(data);
    if (userData == nullptr || userData->tag != SoundUserDataGeneric::ChannelTag() || userData->owner == nullptr ||
        type != CHANNEL_CALLBACKTYPE_END)
        return 0;
    // m_UserData is a member of the instance about to be deleted; the channel must not keep
    // pointing into it.
    AUDIO_KIT_CHECK(channel->setUserData(nullptr), "fmodchannel->setUserData(NULL)");
    SoundChannelInstance* instance = static_cast<SoundChannelInstance*>(userData->owner);
    // Cleared before the delete, so an owner that calls back in from OnChannelEnded finds no
    // channel and does not touch the ended one.
    instance->m_FMODChannel = nullptr;
    // The destructor tells the owner, takes the instance out of the sound's lists and the manager,
    // and clears the link. Stop may still be on the stack at this point.
    QUELT_DELETE(instance, kMemAudio);
    return 0;
}
