// The channel calls.
#include "Compat/AudioKit/AudioKitInternal.h"

namespace AudioKit
{
// ---- Channel ----

#define CHANNEL_LOCK(c)                                                                                                \
    TakeFault(__func__);                                                                                               \
    ChannelImpl* c = Impl(this);                                                                                       \
    std::lock_guard<std::recursive_mutex> channelGuard(c->system->lock);                                               \
    if (!c->inUse || c->ending)                                                                                        \
    return ERR_INVALID_HANDLE

// This spells out the checks of CHANNEL_LOCK instead of using it: the macro's guard would last
// until the method returns, and FireEnds is meant to run after this guard is gone. A channel that
// is already ending gets ERR_INVALID_HANDLE, so a second stop does not end it twice.
Result Channel::stop()
{
    KIT_FAULT("Channel::stop");
    ChannelImpl* c = Impl(this);
    SystemImpl* s = c->system;
    std::vector<ChannelImpl*> ends;
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        if (!c->inUse || c->ending)
            return ERR_INVALID_HANDLE;
        s->EndChannel(*c);
        // The channel goes straight to FireEnds below, so it must not stay on the ended list, from
        // which Sound::release also gathers channels to fire.
        s->ended.erase(std::remove(s->ended.begin(), s->ended.end(), c), s->ended.end());
        ends.push_back(c);
    }
    // The end callback has run when stop returns.
    s->FireEnds(ends);
    return OK;
}

Result Channel::setPaused(bool paused)
{
    // An armed fault is returned before the handle is looked at, so it shows even for a channel
    // that has ended.
    KIT_FAULT("Channel::setPaused");
    // Declares c and a guard that holds the system's lock until the method returns; a free or
    // ending channel leaves here with ERR_INVALID_HANDLE.
    CHANNEL_LOCK(c);
    c->paused = paused;
    return OK;
}

Result Channel::getPaused(bool* paused)
{
    CHANNEL_LOCK(c);
    *paused = c->paused;
    return OK;
}

// Does without CHANNEL_LOCK so that an ending channel still gets an answer: false with OK. A free
// channel gives false with ERR_INVALID_HANDLE, and *playing is written in both cases.
Result Channel::isPlaying(bool* playing)
{
    ChannelImpl* c = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(c->system->lock);
    *playing = c->inUse && !c->ending;
    return c->inUse ? OK : ERR_INVALID_HANDLE;
}

Result Channel::setVolume(float volume)
{
    KIT_FAULT("Channel::setVolume");
    CHANNEL_LOCK(c);
    // Kept as given, with no clamp, unlike the pan.
    c->volume = volume;
    return OK;
}

Result Channel::getVolume(float* volume)
{
    CHANNEL_LOCK(c);
    *volume = c->volume;
    return OK;
}

Result Channel::setFrequency(float frequency)
{
    KIT_FAULT("Channel::setFrequency");
    CHANNEL_LOCK(c);
    // Written as a negation so that NaN, which fails every ordered comparison, is refused too. 0
    // and 1000000 are both accepted.
    if (!(frequency >= 0.0f) || frequency > 1.0e6f)
        return ERR_INVALID_PARAM;
    c->frequency = frequency;
    return OK;
}

Result Channel::getFrequency(float* frequency)
{
    KIT_FAULT("Channel::getFrequency");
    CHANNEL_LOCK(c);
    *frequency = c->frequency;
    return OK;
}

Result Channel::setPan(float pan)
{
    CHANNEL_LOCK(c);
    c->pan = std::clamp(pan, -1.0f, 1.0f);
    return OK;
}

Result Channel::setMute(bool mute)
{
    CHANNEL_LOCK(c);
    c->mute = mute;
    return OK;
}

Result Channel::setPriority(int priority)
{
    CHANNEL_LOCK(c);
    if (priority < 0 || priority > 256)
        return ERR_INVALID_PARAM;
    c->priority = priority;
    return OK;
}

Result Channel::setMode(uint32_t mode)
{
    CHANNEL_LOCK(c);
    // MODE_LOOP_NORMAL wins when both bits are set; with neither, the loop flag stays as it was.
    // The other mode bits are ignored here.
    if (mode & MODE_LOOP_NORMAL)
        c->loop = true;
    else if (mode & MODE_LOOP_OFF)
        c->loop = false;
    return OK;
}

Result Channel::setPosition(unsigned position, int unit)
{
    KIT_FAULT("Channel::setPosition");
    CHANNEL_LOCK(c);
    // Milliseconds are counted at the sound's own rate, not the rate given to setFrequency: 500 ms
    // of a 44100 Hz sound is frame 22050.
    double frames = unit == TIMEUNIT_MS ? double(position) * c->sound->frequency / 1000.0 : double(position);
    if (unit != TIMEUNIT_MS && unit != TIMEUNIT_PCM)
        return ERR_INVALID_PARAM;
    // A sound of 1000 frames takes positions 0 to 999. A stream passes, because its frames field
    // counts just the buffer.
    if (frames >= double(c->sound->frames) && !c->sound->stream)
        return ERR_INVALID_PARAM;
    if (c->sound->streamFrames != 0)
    {
        // A stream of known length is read again from there.
        if (frames >= double(c->sound->streamFrames))
            return ERR_INVALID_PARAM;
        // SeekStream makes the buffer begin at the wanted frame, so the channel's place within the
        // buffer goes back to 0.
        c->sound->SeekStream(uint64_t(frames));
        c->position = 0.0;
        return OK;
    }
    // Playback starts on a whole frame: 1 ms at 44100 Hz is 44.1 frames and becomes 44.
    c->position = std::floor(frames);
    return OK;
}

Result Channel::getPosition(unsigned* position, int unit)
{
    KIT_FAULT("Channel::getPosition");
    CHANNEL_LOCK(c);
    // The channel's position counts from the start of the buffer, so the stream frame where the
    // buffer begins is added. With bufferStart 88200 and position 22050 at 44100 Hz the answer is
    // frame 110250, or 2500 ms.
    const double at = c->position + double(c->sound->bufferStart);
    *position = unit == TIMEUNIT_MS ? unsigned(at * 1000.0 / c->sound->frequency) : unsigned(at);
    return OK;
}

Result Channel::setDelay(int type, unsigned hi, unsigned lo)
{
    KIT_FAULT("Channel::setDelay");
    CHANNEL_LOCK(c);
    if (type < 0 || type > 3)
        return ERR_INVALID_PARAM;
    // The two halves make one 64-bit value: hi 1 and lo 5 give 4294967301, which getDelay splits
    // again.
    c->delays[type] = uint64_t(hi) << 32 | lo;
    // A value of zero switches the delay off. An end delay in milliseconds is stored for getDelay
    // but never marked as set.
    c->delaySet[type] = type != DELAYTYPE_END_MS && (hi != 0 || lo != 0);
    return OK;
}

Result Channel::getDelay(int type, unsigned* hi, unsigned* lo)
{
    CHANNEL_LOCK(c);
    if (type < 0 || type > 3)
        return ERR_INVALID_PARAM;
    *hi = unsigned(c->delays[type] >> 32);
    *lo = unsigned(c->delays[type]);
    return OK;
}

Result Channel::setChannelGroup(ChannelGroup* group)
{
    KIT_FAULT("Channel::setChannelGroup");
    CHANNEL_LOCK(c);
    GroupImpl* g = group != nullptr ? Impl(group) : c->system->master;
    // The channel is detached while c->group still names the old group; the new group is written
    // afterwards.
    c->system->DetachChannel(*c);
    c->group = g;
    // The list is reached through EditChannels, which first keeps a copy if the mixer is walking
    // that group's channels.
    g->EditChannels().push_back(c);
    return OK;
}

Result Channel::getChannelGroup(ChannelGroup** group)
{
    CHANNEL_LOCK(c);
    *group = c->group;
    return OK;
}

Result Channel::setCallback(ChannelCallback callback)
{
    KIT_FAULT("Channel::setCallback");
    CHANNEL_LOCK(c);
    c->callback = callback;
    return OK;
}

Result Channel::setUserData(void* data)
{
    KIT_FAULT("Channel::setUserData");
    ChannelImpl* c = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(c->system->lock);
    // Also from the end callback, while the channel ends.
    if (!c->inUse)
        return ERR_INVALID_HANDLE;
    c->userData = data;
    return OK;
}

Result Channel::getUserData(void** data)
{
    KIT_FAULT("Channel::getUserData");
    ChannelImpl* c = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(c->system->lock);
    // As in setUserData, an ending channel is accepted, so its end callback can still fetch the
    // data.
    if (!c->inUse)
        return ERR_INVALID_HANDLE;
    *data = c->userData;
    return OK;
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    CHANNEL_LOCK(c);
    // A null pointer leaves the stored vector unchanged, so position and velocity can be set
    // separately.
    if (position)
        c->position3D = *position;
    if (velocity)
        c->velocity3D = *velocity;
    return OK;
}

Result Channel::set3DConeOrientation(Vector* orientation)
{
    CHANNEL_LOCK(c);
    if (orientation)
        c->cone = *orientation;
    return OK;
}

Result Channel::get3DConeOrientation(Vector* orientation)
{
    CHANNEL_LOCK(c);
    *orientation = c->cone;
    return OK;
}

Result Channel::set3DConeSettings(float, float, float)
{
    CHANNEL_LOCK(c);
    return OK;
}

Result Channel::set3DDopplerLevel(float level)
{
    CHANNEL_LOCK(c);
    if (!(level >= 0.0f && level <= 5.0f))
        return ERR_INVALID_PARAM;
    c->dopplerLevel = level;
    return OK;
}

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CHANNEL_LOCK(c);
    // Equal distances are accepted. A refused pair changes neither stored value.
    if (minDistance < 0.0f || maxDistance < minDistance)
        return ERR_INVALID_PARAM;
    c->minDistance = minDistance;
    c->maxDistance = maxDistance;
    return OK;
}

Result Channel::set3DPanLevel(float level)
{
    CHANNEL_LOCK(c);
    // Stored unclamped; getAudibility limits it to 0 to 1 when it uses it.
    c->panLevel = level;
    return OK;
}

Result Channel::set3DSpread(float angle)
{
    CHANNEL_LOCK(c);
    if (!(angle >= 0.0f && angle <= 360.0f))
        return ERR_INVALID_PARAM;
    c->spread = angle;
    return OK;
}

Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
{
    CHANNEL_LOCK(c);
    if (properties)
        c->reverb = *properties;
    return OK;
}

Result Channel::getReverbProperties(ReverbChannelProperties* properties)
{
    CHANNEL_LOCK(c);
    *properties = c->reverb;
    return OK;
}

Result Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    CHANNEL_LOCK(c);
    if (position)
        *position = c->position3D;
    if (velocity)
        *velocity = c->velocity3D;
    return OK;
}

Result Channel::get3DPanLevel(float* level)
{
    CHANNEL_LOCK(c);
    *level = c->panLevel;
    return OK;
}

Result Channel::get3DSpread(float* angle)
{
    CHANNEL_LOCK(c);
    *angle = c->spread;
    return OK;
}

Result Channel::getPan(float* pan)
{
    CHANNEL_LOCK(c);
    *pan = c->pan;
    return OK;
}

Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    CHANNEL_LOCK(c);
    *minDistance = c->minDistance;
    *maxDistance = c->maxDistance;
    return OK;
}

Result Channel::getAudibility(float* audibility)
{
    CHANNEL_LOCK(c);
    const float blend = std::clamp(c->panLevel, 0.0f, 1.0f);
    float gain = c->mute ? 0.0f : c->volume;
    if (c->sound != nullptr && (c->sound->mode & MODE_3D))
        gain *= 1.0f - blend + blend * c->attenuation3D;
    *audibility = gain;
    return OK;
}

Result Channel::isVirtual(bool* isVirtual)
{
    CHANNEL_LOCK(c);
    *isVirtual = !c->audible;
    return OK;
}

} // namespace AudioKit
