// The mixer: channels rendered into their groups, groups through their DSP
// units, block by block; the channel groups and the DSP units.
#include "Compat/AudioKit/AudioKitInternal.h"

#include <cmath>

namespace AudioKit
{
namespace kit_detail
{
// Unlinks the channel from its group's list and clears the back pointer, so the two never
// disagree. The list is fetched through EditChannels, not touched directly, because MixGroup may
// be walking it at that moment. A channel without a group is left as it is.
void SystemImpl::DetachChannel(ChannelImpl& channel)
{
    if (channel.group != nullptr)
    {
        auto& list = channel.group->EditChannels();
        list.erase(std::remove(list.begin(), list.end(), &channel), list.end());
        channel.group = nullptr;
    }
}

// Ends a channel in two stages. Here it is marked, uncounted, unlinked from its group and queued
// in ended; its callback and the clearing of its slot are left to FireEnds. Until then the slot
// stays inUse with ending set, so its data is still there for the callback.
void SystemImpl::EndChannel(ChannelImpl& channel)
{
    // A second end of the same channel must do nothing, or playingChannels would drop twice and
    // the slot would be queued, and later reset, twice.
    if (!channel.inUse || channel.ending)
        return;
    channel.ending = true;
    --playingChannels;
    DetachChannel(channel);
    ended.push_back(&channel);
}

// Runs the end callbacks without the lock (they may call back into the
// kit), then frees the slots.
void SystemImpl::FireEnds(std::vector<ChannelImpl*>& ends)
{
    // The callbacks run to the last one before any slot is reset, so a callback still finds its
    // own channel and the others in the list filled in.
    for (ChannelImpl* channel : ends)
        if (channel->callback != nullptr)
            channel->callback(channel, CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (ChannelImpl* channel : ends)
    {
        // The sound's count has to drop before the slot is overwritten, as the pointer to the
        // sound is lost with it.
        if (channel->sound != nullptr)
            --channel->sound->playing;
        *channel = ChannelImpl();
        // The assignment above also wiped the link to the system; the slot needs it back to be
        // used again.
        channel->system = this;
        --gLiveObjects;
    }
}

// Adds the channel's samples to out, which already holds what was mixed before, and moves its
// position on. The delays first narrow the block to the frames begin to end; the loop then fills
// those by straight copy or by interpolation. A channel that isn't audible takes the same path
// without writing, so it is at the right place when it is heard again.
void SystemImpl::RenderChannel(ChannelImpl& c, float* out, unsigned frames, int outChannels)
{
    SoundImpl* sound = c.sound;
    if (sound == nullptr || c.ending || sound->frames == 0)
        return;
    // The part of this block the channel plays in, counted from the block's first frame, whose
    // time is clock.
    unsigned begin = 0;
    unsigned end = frames;
    if (c.delaySet[DELAYTYPE_DSPCLOCK_START])
    {
        const uint64_t start = c.delays[DELAYTYPE_DSPCLOCK_START];
        // A start beyond this block leaves the position untouched. Inside it, the start becomes an
        // offset: with clock 1000 and start 1100, begin is 100. A start already past leaves begin
        // at 0.
        if (start >= clock + frames)
            return;
        if (start > clock)
            begin = unsigned(start - clock);
    }
    bool endsHere = false;
    if (c.delaySet[DELAYTYPE_DSPCLOCK_END])
    {
        const uint64_t stop = c.delays[DELAYTYPE_DSPCLOCK_END];
        // The end lies at or before the first frame to play, so the channel ends without a sound.
        if (stop <= clock + begin)
        {
            EndChannel(c);
            return;
        }
        // With clock 1000, 512 frames and stop 1300, end is 300 and the channel ends after those
        // frames. A stop of exactly 1512 changes nothing here; the next block begins at 1512 and
        // ends the channel in the branch above.
        if (stop < clock + frames)
        {
            end = unsigned(stop - clock);
            endsHere = true;
        }
    }
    bool pausesHere = false;
    if (c.delaySet[DELAYTYPE_DSPCLOCK_PAUSE])
    {
        const uint64_t pauseAt = c.delays[DELAYTYPE_DSPCLOCK_PAUSE];
        // The stamp is cleared once it has worked. Left set, it would pause the channel again in
        // the next block after someone resumed it.
        if (pauseAt <= clock + begin)
        {
            c.paused = true;
            c.delaySet[DELAYTYPE_DSPCLOCK_PAUSE] = false;
        }
        else if (pauseAt < clock + end)
        {
            end = unsigned(pauseAt - clock);
            pausesHere = true;
        }
    }
    // Tested after the delays, so a paused channel still ends when its end time has passed.
    if (c.paused || (c.group != nullptr && c.group->paused))
        return;

    const int sc = sound->channels;
    float gain = c.mute ? 0.0f : c.volume;
    float pan = c.pan;
    if (sound->mode & MODE_3D)
    {
        // panLevel fades between the plain 2D values and the 3D ones. With panLevel 0.5 and
        // attenuation3D 0.2 the gain is multiplied by 1 - 0.5 + 0.5 * 0.2 = 0.6.
        const float blend = std::clamp(c.panLevel, 0.0f, 1.0f);
        gain *= 1.0f - blend + blend * c.attenuation3D;
        pan = std::clamp((1.0f - blend) * c.pan + blend * c.pan3D, -1.0f, 1.0f);
    }
    float gains[kMaxSoundChannels] = {};
    // Panning only turns down the far side: pan 0.5 gives left 0.5 and right 1, and the centre
    // keeps both at 1. A single output channel has no sides, so both go back to 1.
    float left = pan <= 0.0f ? 1.0f : 1.0f - pan;
    float right = pan >= 0.0f ? 1.0f : 1.0f + pan;
    if (outChannels == 1)
        left = right = 1.0f;
    const bool render = c.audible;
    // The groups' pitch and the Doppler factor scale the channel's rate.
    const double rate =
        double(c.frequency) * double(renderPitch) * ((sound->mode & MODE_3D) ? double(c.doppler3D) : 1.0);
    // Source frames passed per output frame. A 22050 Hz channel in a 44100 Hz mix, with pitch and
    // Doppler at 1, has a step of 0.5.
    const double step = rate / double(sampleRate);
    // The reverb send, mono and before the pan: the channel's gain times
    // the groups' above it and 10^(room / 2000) (none from -10000 mB down).
    float sendGain = 0.0f;
    // A room of -2000 gives a factor of 10^-1 = 0.1. The size test keeps the writes to send within
    // the buffer that MixBlock prepared.
    if (zoneReverbHeard && c.reverb.room > -10000 && reverbSend.size() >= frames)
        sendGain = gain * renderGain * std::pow(10.0f, float(c.reverb.room) / 2000.0f);
    float* send = sendGain != 0.0f && render ? reverbSend.data() : nullptr;
    const bool loops = c.loop || sound->endless;
    // A loop range that is empty or reaches past the sound is set aside for the sound's full
    // length.
    unsigned loopEnd =
        sound->loopEnd > sound->loopStart && sound->loopEnd <= sound->frames ? sound->loopEnd : sound->frames;
    // For a stream of known length pcm holds just a stretch of it, so the limit is the end of the
    // frames now in the buffer.
    if (sound->streamFrames != 0)
        loopEnd = sound->BufferEnd();
    sound->bufferPlayed = true;
    unsigned i = begin;
    // Each turn first moves the position back into the buffer if it has run out, then produces
    // either a whole run of frames or a single interpolated one.
    while (i < end)
    {
        // The position is wrapped by subtraction, not set, so the fraction and any overshoot
        // survive and the pitch stays even across the seam. With a loop from 100 to 500, position
        // 500.5 becomes 100.5.
        if (c.position >= double(loopEnd) || (c.position >= double(sound->frames)))
        {
            if (sound->stream && sound->read != nullptr && sound->streamFrames != 0)
            {
                // A stream of known length: the next buffer, or at its end
                // the start again when looping, else the channel's end.
                c.position -= double(loopEnd);
                // The place in the whole stream where the next buffer begins: with bufferStart
                // 8192 and 4096 frames used up, 12288.
                const uint64_t next = sound->bufferStart + loopEnd;
                if (next < sound->streamFrames)
                {
                    sound->bufferStart = next;
                    sound->Refill();
                }
                else if (c.loop)
                {
                    // A stream loops from its first frame; the sound's loop points play no part
                    // here.
                    sound->SeekStream(0);
                }
                else
                {
                    EndChannel(c);
                    return;
                }
                sound->bufferPlayed = true;
                // The last buffer of a stream may be shorter than the one before, so the limit is
                // read again.
                loopEnd = sound->BufferEnd();
                // An empty buffer would leave the position at the limit for good and this loop
                // would never finish, so the channel ends.
                if (loopEnd == 0)
                {
                    EndChannel(c);
                    return;
                }
            }
            else if (sound->stream && sound->read != nullptr)
            {
                // With no known length there is no end to compare against: the buffer is refilled
                // in place, and the channel goes on if the sound is endless or the channel loops.
                c.position -= double(sound->frames);
                sound->Refill();
                if (!sound->endless && !c.loop)
                {
                    EndChannel(c);
                    return;
                }
            }
            else if (loops)
                c.position -= double(loopEnd - sound->loopStart);
            else
            {
                EndChannel(c);
                return;
            }
        }
        // Taken anew on each turn, since a refill above may have changed the sample storage.
        const float* pcm = sound->pcm.data();
        // At one source frame per output frame and with no fraction, interpolation would return
        // the samples themselves, so whole runs can be added.
        if (step == 1.0 && c.position == std::floor(c.position))
        {
            // Sample-exact copy: the common case of a sound at the output rate.
            size_t at = size_t(c.position);
            // The run stops at the block's end or the buffer's, whichever comes first. With 512
            // frames to fill, position 900 and loopEnd 1000 it is 100 frames, and the next turn
            // wraps. It is at least 1, because the test above left the position below loopEnd.
            const unsigned count = unsigned(std::min<size_t>(end - i, loopEnd - at));
            if (render)
            {
                float* o = out + size_t(i) * outChannels;
                if (send != nullptr)
                    for (unsigned k = 0; k < count; ++k)
                    {
                        float v = 0.0f;
                        for (int ch = 0; ch < sc; ++ch)
                            v += pcm[(at + k) * size_t(sc) + size_t(ch)];
                        // Dividing by the channel count sends the average, so a stereo sound with
                        // equal sides feeds the reverb no more than the same sound in mono.
                        send[i + k] += v * sendGain / float(sc);
                    }
                if (sc == 1)
                {
                    const float* s = pcm + at;
                    if (outChannels >= 2)
                    {
                        // A mono sound goes to the first two outputs; further ones get nothing
                        // from it.
                        const float gl = gain * left, gr = gain * right;
                        for (unsigned k = 0; k < count; ++k, o += outChannels)
                        {
                            o[0] += s[k] * gl;
                            o[1] += s[k] * gr;
                        }
                    }
                    else
                        for (unsigned k = 0; k < count; ++k, o += outChannels)
                            o[0] += s[k] * gain;
                }
                else
                {
                    // Source channels beyond the output's count are not mixed. Pan acts on the
                    // first two; the rest take the plain gain.
                    const int used = std::min(sc, outChannels);
                    for (int ch = 0; ch < used; ++ch)
                        gains[ch] = gain * (ch == 0 ? left : (ch == 1 ? right : 1.0f));
                    const float* s = pcm + at * size_t(sc);
                    for (unsigned k = 0; k < count; ++k, o += outChannels, s += sc)
                        for (int ch = 0; ch < used; ++ch)
                            o[ch] += s[ch] * gains[ch];
                }
            }
            // Outside the render test, so that a virtual voice advances too.
            c.position += count;
            i += count;
            continue;
        }
        // Resampled: linear between the two neighbours.
        const size_t at = size_t(c.position);
        // Position 10.25 gives frame 10 and t 0.25: three quarters of frame 10 and one quarter of
        // frame 11.
        const float t = float(c.position - double(at));
        // The sound's last frame has no right neighbour. A looping channel blends towards the loop
        // start, others repeat the last frame, so nothing is read past the samples.
        const size_t next = at + 1 < sound->frames ? at + 1 : (loops ? sound->loopStart : at);
        if (render)
        {
            float* o = out + size_t(i) * outChannels;
            if (send != nullptr)
            {
                float v = 0.0f;
                for (int ch = 0; ch < sc; ++ch)
                {
                    const float a = pcm[at * sc + ch], b = pcm[next * sc + ch];
                    v += a + (b - a) * t;
                }
                send[i] += v * sendGain / float(sc);
            }
            if (sc == 1)
            {
                const float v = (pcm[at] + (pcm[next] - pcm[at]) * t) * gain;
                o[0] += v * left;
                if (outChannels >= 2)
                    o[1] += v * right;
            }
            else
                for (int ch = 0; ch < std::min(sc, outChannels); ++ch)
                {
                    const float a = pcm[at * sc + ch], b = pcm[next * sc + ch];
                    o[ch] += (a + (b - a) * t) * gain * (ch == 0 ? left : (ch == 1 ? right : 1.0f));
                }
        }
        // A group pitch of 0 makes the step 0: the position then stands still, while i still
        // brings the loop to its end.
        c.position += step;
        ++i;
    }
    // Set only now, after the frames before the pause have been rendered.
    if (pausesHere)
    {
        c.paused = true;
        c.delaySet[DELAYTYPE_DSPCLOCK_PAUSE] = false;
    }
    if (endsHere)
        EndChannel(c);
}

// One unit of a group's chain on the group's buffer.
void SystemImpl::ProcessUnit(GroupImpl& group, DSPImpl& dsp, unsigned frames, int channels)
{
    const size_t samples = size_t(frames) * channels;
    if (dsp.builtin != nullptr)
    {
        // Resizing leaves old samples in place, so a built-in unit has to write the whole output.
        // The read callback further down starts from zeros instead.
        group.scratch.resize(samples);
        dsp.builtin->Process(group.buffer.data(), group.scratch.data(), frames, channels, sampleRate);
        group.buffer.swap(group.scratch);
        return;
    }
    // A unit without a read callback passes the sound on unchanged.
    if (dsp.description.read == nullptr)
        return;
    group.scratch.assign(samples, 0.0f);
    int outChannels = channels;
    // The output is taken over only on success; on an error the group's buffer keeps the unit's
    // input and the chain goes on with that.
    if (dsp.description.read(&dsp.state, group.buffer.data(), group.scratch.data(), frames, channels, outChannels) ==
        OK)
        group.buffer.swap(group.scratch);
}

// The unit's output through its wet connection plus its input through its
// dry connection (group.input holds the input).
void SystemImpl::MixConnections(GroupImpl& group, DSPImpl& dsp)
{
    // Without a dry connection the input adds nothing. With wet 0.25 and dry 1, a processed sample
    // of 0.8 and an input of 0.4 give 0.2 + 0.4 = 0.6.
    const float wet = dsp.wet.mix;
    const float dry = dsp.hasDry ? dsp.dry.mix.load(std::memory_order_relaxed) : 0.0f;
    float* b = group.buffer.data();
    const float* in = group.input.data();
    for (size_t i = 0; i < group.buffer.size(); ++i)
        b[i] = b[i] * wet + in[i] * dry;
}

// Leaves the group's finished sound in group.buffer and returns whether it may hold anything but
// silence. The order matters: child groups, then the group's own channels, then the units in list
// order, then the volume. The caller adds the buffer to its own; nothing is written to the parent
// from here.
bool SystemImpl::MixGroup(GroupImpl& group, unsigned frames, int channels)
{
    const size_t samples = size_t(frames) * channels;
    // If the last pass left the buffer at zero, filling it again is skipped, unless the block's
    // size has changed.
    if (!group.bufferZeroed || group.buffer.size() != samples)
        group.buffer.assign(samples, 0.0f);
    group.bufferZeroed = true;
    // An inactive head silences the whole branch. Neither child groups nor channels are visited,
    // so those channels hold their position instead of advancing.
    if (group.head != nullptr && !group.head->active)
        return false;
    // Whether the buffer may hold anything but zeros: a group with no
    // channels, no running effect and only silent groups below stays
    // silent, and its parent skips adding it (most groups, while nothing
    // plays). Zero times a finite factor is zero; other factors count as
    // heard.
    bool heard = false;
    // What the groups above and this one do to the channels below: pitch
    // multiplies, and the gain scales the reverb sends.
    struct Scope
    {
        SystemImpl& system;
        float pitch, gain;
        ~Scope()
        {
            // Restores the values on whichever way the function is left, so a group mixed next to
            // this one doesn't inherit its pitch and gain.
            system.renderPitch = pitch;
            system.renderGain = gain;
        }
    } scope{*this, renderPitch, renderGain};
    // Multiplied down the tree: a group with pitch 2 inside one with pitch 1.5 plays its channels
    // at 3 times their rate.
    renderPitch *= group.pitch;
    // The reverb sends bypass the group buffers, so the volume, mute and link to the parent that
    // the dry sound meets on its way up must be applied to them here. The top group has no link
    // and counts 1.
    renderGain *= (group.mute ? 0.0f : group.volume) *
                  (group.parent != nullptr ? group.connection.mix.load(std::memory_order_relaxed) : 1.0f);
    for (GroupImpl* child : group.children)
    {
        const bool childHeard = MixGroup(*child, frames, channels);
        // The child has already applied its own volume to its buffer; just the link's factor is
        // left to apply.
        const float mix = child->connection.mix;
        if (!childHeard && std::isfinite(mix))
            continue;
        heard = true;
        float* b = group.buffer.data();
        const float* c = child->buffer.data();
        for (size_t i = 0; i < samples; ++i)
            b[i] += c[i] * mix;
    }
    // An end inside the pass unlinks the channel from the list: the walk
    // goes on over the list as it began (kept at the first change).
    heard = heard || !group.channels.empty();
    // The nested walk takes its own copy, as group.walked belongs to the outer walk still in
    // progress.
    if (group.walking)
    {
        // A mix from inside a channel's callback, while the outer one walks.
        const std::vector<ChannelImpl*> members = group.channels;
        for (ChannelImpl* channel : members)
            RenderChannel(*channel, group.buffer.data(), frames, channels);
    }
    else
    {
        group.walking = true;
        group.walkedKept = false;
        // The count is fixed before the walk, so a channel added during it waits for the next
        // pass.
        const size_t members = group.channels.size();
        // If the second of three channels ends, the live list shrinks to two and the third would
        // be missed. From that change on the index reads the kept list, where the third is still
        // in its place.
        for (size_t i = 0; i < members; ++i)
            RenderChannel(group.walkedKept ? *group.walked[i] : *group.channels[i], group.buffer.data(), frames,
                          channels);
        group.walking = false;
    }
    for (DSPImpl* dsp : group.dsps)
    {
        // A unit with no dry connection and a wet mix of 1 passes its output on as it is, which
        // spares the copy of its input and the mixing.
        const bool connected = dsp->hasDry || dsp->wet.mix != 1.0f;
        if (!dsp->active || dsp->bypass)
        {
            if (!connected)
                continue;
            // A unit that doesn't run acts as a wire, but its connections still count: with wet
            // 0.5 and dry 1 the sound leaves at 1.5 times its level.
            group.input = group.buffer;
            MixConnections(group, *dsp);
            heard = true;
            continue;
        }
        // A running unit counts as heard even over silent input, since it may still sound by
        // itself, as a reverb's tail does.
        heard = true;
        // Copied before the unit runs, because processing replaces the buffer that holds the
        // input.
        if (connected)
            group.input = group.buffer;
        if (connected)
        {
            ProcessUnit(group, *dsp, frames, channels);
            MixConnections(group, *dsp);
            continue;
        }
        if (dsp->builtin != nullptr)
        {
            group.scratch.resize(samples);
            dsp->builtin->Process(group.buffer.data(), group.scratch.data(), frames, channels, sampleRate);
            group.buffer.swap(group.scratch);
            continue;
        }
        if (dsp->description.read == nullptr)
            continue;
        group.scratch.assign(samples, 0.0f);
        int outChannels = channels;
        if (dsp->description.read(&dsp->state, group.buffer.data(), group.scratch.data(), frames, channels,
                                  outChannels) == OK)
            group.buffer.swap(group.scratch);
    }
    // The volume comes after the units, so turning a group down doesn't change the level that its
    // effects work on.
    const float gain = group.mute ? 0.0f : group.volume;
    // A finite gain leaves zeros at zero, so a silent buffer is skipped. An infinite or NaN gain
    // would not, and has to go through.
    if (gain != 1.0f && (heard || !std::isfinite(gain)))
    {
        for (float& v : group.buffer)
            v *= gain;
        heard = true;
    }
    // Unheard, nothing wrote the buffer since its fill.
    group.bufferZeroed = !heard;
    return heard;
}

// Mixes one block into block. Voices are handed out first, because rendering reads audible; the
// group tree follows, then the zone reverb. The clock moves on only after that, as the channels'
// delays are measured from the block's first frame.
void SystemImpl::MixBlock(unsigned frames)
{
    const int channels = OutputChannels();
    // The first softwareChannels channels that play are heard; the others
    // advance as virtual voices.
    int heard = 0;
    // A paused channel takes no voice. The counter goes up only when a channel passes both tests,
    // so with softwareChannels at 32 the first 32 unpaused channels are audible.
    ForEachPlayingChannel([&](ChannelImpl& channel)
                          { channel.audible = !channel.paused && heard < softwareChannels && (++heard, true); });
    renderPitch = renderGain = 1.0f;
    // Cleared before the tree is mixed, since the channels add their sends to it on the way.
    if (zoneReverbHeard)
        reverbSend.assign(frames, 0.0f);
    masterInBlock = false;
    if (master != nullptr)
    {
        MixGroup(*master, frames, channels);
        // The reverb is about to be added to block, so block becomes a copy and the master's
        // buffer keeps its output without the reverb.
        if (zoneReverbHeard && reverbSend.size() >= frames)
            block = master->buffer;
        else
        {
            // Nothing joins the master's output: it is the block, handed
            // over; the master's buffer takes the old block and is filled
            // again next time.
            block.swap(master->buffer);
            // The buffer taken in exchange holds an older block; without this reset it could pass
            // for silence and be mixed on top of.
            master->bufferZeroed = false;
            masterInBlock = true;
        }
    }
    else
        block.assign(size_t(frames) * channels, 0.0f);
    // The 3D reverbs' answer joins the mix after the tree: it is the
    // listener's room, not a group's effect.
    if (zoneReverbHeard && reverbSend.size() >= frames)
        zoneReverb.Process(reverbSend.data(), block.data(), frames, channels);
    // Channels of groups outside the tree (none after init) advance alone.
    clock += frames;
    AdvanceRecordings(frames);
}
} // namespace kit_detail

// ---- Channel group ----

Result ChannelGroup::release()
{
    KIT_FAULT("ChannelGroup::release");
    GroupImpl* g = Impl(this);
    // Kept in a local because the lock lives in the system and is given back after the group has
    // been deleted.
    SystemImpl* s = g->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    // The master takes in what other groups leave behind, so it can't be released itself.
    if (g == s->master)
        return ERR_INVALID_HANDLE;
    // Children and channels move up to the master.
    for (GroupImpl* child : g->children)
    {
        child->parent = s->master;
        s->master->children.push_back(child);
    }
    for (ChannelImpl* c : g->channels)
    {
        // The channels play on under the master. EditChannels is needed because the master's list
        // may be in the middle of a walk.
        c->group = s->master;
        s->master->EditChannels().push_back(c);
    }
    // The units are detached, not deleted: they belong to whoever made them. A stale owner would
    // make a later DSP::release reach into the deleted group.
    for (DSPImpl* d : g->dsps)
        d->owner = nullptr;
    if (g->parent != nullptr)
    {
        auto& list = g->parent->children;
        list.erase(std::remove(list.begin(), list.end(), g), list.end());
    }
    s->groups.erase(std::remove(s->groups.begin(), s->groups.end(), g), s->groups.end());
    delete g;
    --gLiveObjects;
    return OK;
}

// Moves a group under this one, from wherever it was. The link starts at full level even for a
// group that had another mix under its old parent.
Result ChannelGroup::addGroup(ChannelGroup* group, DSPConnection** connection)
{
    KIT_FAULT("ChannelGroup::addGroup");
    GroupImpl* g = Impl(this);
    GroupImpl* child = Impl(group);
    if (child == nullptr || child == g)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    // Walks from this group to the top. If A holds B, then B.addGroup(A) meets A on the way up and
    // is refused; the recursion in MixGroup would otherwise never end.
    for (GroupImpl* up = g; up != nullptr; up = up->parent)
        if (up == child)
            return ERR_INVALID_PARAM; // would make a loop
    // Unlinked first, so that a group is in one list at a time and isn't mixed twice per block.
    if (child->parent != nullptr)
    {
        auto& list = child->parent->children;
        list.erase(std::remove(list.begin(), list.end(), child), list.end());
    }
    Detail("addGroup " + g->name + " <- " + child->name);
    child->parent = g;
    child->connection.mix = 1.0f;
    g->children.push_back(child);
    // The connection is a member of the child, so the pointer is good for as long as the child
    // lives.
    if (connection)
        *connection = &child->connection;
    return OK;
}

// Puts a unit into this group's chain, taking it out of its present one first. Adding a unit again
// to its own group therefore moves it to the end of the list, where it processes last.
Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    KIT_FAULT("ChannelGroup::addDSP");
    GroupImpl* g = Impl(this);
    DSPImpl* d = Impl(dsp);
    if (d == nullptr)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    if (d->owner != nullptr)
    {
        auto& list = d->owner->dsps;
        list.erase(std::remove(list.begin(), list.end(), d), list.end());
    }
    Detail("addDSP " + g->name + " <- " + d->description.name);
    d->owner = g;
    // A new unit goes to the head of the chain, nearest the output: units
    // added in order process in that order.
    g->dsps.push_back(d);
    // No connection is handed out here; callers get one from DSP::getOutput once the unit is in a
    // chain.
    if (connection)
        *connection = nullptr;
    return OK;
}

Result ChannelGroup::getParentGroup(ChannelGroup** group)
{
    KIT_FAULT("ChannelGroup::getParentGroup");
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    *group = g->parent;
    return OK;
}

// Copies the newest count samples of one output channel, aligned to the end of data. If fewer
// frames exist the front is zero: with count 1024 and a block of 512, the first 512 values are 0.
Result ChannelGroup::getWaveData(float* data, int count, int channelOffset)
{
    GroupImpl* g = Impl(this);
    if (data == nullptr || count < 0)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    const int channels = g->system->OutputChannels();
    if (channelOffset < 0 || channelOffset >= channels)
        return ERR_INVALID_PARAM;
    // Asked through GroupOutput because the master's last output may have been handed over to
    // block.
    const std::vector<float>& output = g->system->GroupOutput(*g);
    const size_t frames = channels > 0 ? output.size() / size_t(channels) : 0;
    const size_t n = size_t(count);
    const size_t copied = std::min(n, frames);
    std::fill(data, data + (n - copied), 0.0f);
    // With count 100 and 512 frames, this reads frames 412 to 511.
    for (size_t i = 0; i < copied; ++i)
        data[n - copied + i] = output[(frames - copied + i) * size_t(channels) + size_t(channelOffset)];
    return OK;
}

Result ChannelGroup::getSpectrum(float* data, int count, int channelOffset, int window)
{
    // The radix-2 transform needs a power of two; count & (count - 1) is 0 for just those, given a
    // positive count.
    if (data == nullptr || count < 64 || count > 8192 || (count & (count - 1)) != 0 || window < 0 || window > 5)
        return ERR_INVALID_PARAM;
    const size_t n = size_t(count) * 2;
    std::vector<float> wave(n);
    // The lock is held inside this call alone; the slow part below works on the copy and doesn't
    // hold up the mixer.
    const Result result = getWaveData(wave.data(), int(n), channelOffset);
    if (result != OK)
        return result;
    // Windowed, then an iterative radix-2 transform.
    std::vector<double> re(n), im(n, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / double(n - 1), pi = 3.14159265358979323846;
        double w = 1.0;
        // The windows are rectangular for 0, then triangular, Hamming, Hann, Blackman and
        // Blackman-Harris. Here t runs from 0 at the first sample to 1 at the last, so the
        // triangle gives 0.5 at t 0.25.
        switch (window)
        {
        case 1:
            w = 1.0 - std::fabs(2.0 * t - 1.0);
            break;
        case 2:
            w = 0.54 - 0.46 * std::cos(2.0 * pi * t);
            break;
        case 3:
            w = 0.5 - 0.5 * std::cos(2.0 * pi * t);
            break;
        case 4:
            w = 0.42 - 0.5 * std::cos(2.0 * pi * t) + 0.08 * std::cos(4.0 * pi * t);
            break;
        case 5:
            w = 0.35875 - 0.48829 * std::cos(2.0 * pi * t) + 0.14128 * std::cos(4.0 * pi * t) -
                0.01168 * std::cos(6.0 * pi * t);
            break;
        default:
            break;
        }
        re[i] = double(wave[i]) * w;
    }
    // Puts the samples in bit-reversed order, which the in-place passes below expect. j counts
    // with its bits mirrored: for n = 8 it goes 4, 2, 6 as i goes 1, 2, 3. Swapping only when i <
    // j keeps a pair from being swapped back; im is still zero throughout and needs no swap.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(re[i], re[j]);
    }
    // Joins transforms of half the length into longer ones: pairs first, then fours, up to n.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * 3.14159265358979323846 / double(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const double c = std::cos(angle * double(k)), sn = std::sin(angle * double(k));
                const size_t a = i + k, b = i + k + len / 2;
                const double xr = re[b] * c - im[b] * sn, xi = re[b] * sn + im[b] * c;
                // The b half is written first because it needs the old value at a, which the two
                // additions below overwrite.
                re[b] = re[a] - xr;
                im[b] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
    }
    // A sine of amplitude 1 that falls exactly on a bin has magnitude n / 2, which is count, so
    // unwindowed it reads 1. The upper half mirrors this one for real input and is left out.
    for (int k = 0; k < count; ++k)
        data[k] = float(std::sqrt(re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)]) / double(count));
    return OK;
}

Result ChannelGroup::getNumDSPs(int* count)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    *count = int(g->dsps.size());
    return OK;
}

// Index 0 is the unit that processes first.
Result ChannelGroup::getDSP(int index, DSP** dsp)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    if (index < 0 || size_t(index) >= g->dsps.size())
        return ERR_INVALID_PARAM;
    *dsp = g->dsps[size_t(index)];
    return OK;
}

Result ChannelGroup::setVolume(float volume)
{
    KIT_FAULT("ChannelGroup::setVolume");
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    g->volume = volume;
    return OK;
}

// Written as a negated range test so that NaN, which fails both comparisons, is refused as well. A
// pitch of 0 is allowed and holds the channels below in place.
Result ChannelGroup::setPitch(float pitch)
{
    KIT_FAULT("ChannelGroup::setPitch");
    GroupImpl* g = Impl(this);
    if (!(pitch >= 0.0f && pitch <= 1000.0f))
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    g->pitch = pitch;
    return OK;
}

Result ChannelGroup::getPitch(float* pitch)
{
    GroupImpl* g = Impl(this);
    if (pitch == nullptr)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    *pitch = g->pitch;
    return OK;
}

Result ChannelGroup::getVolume(float* volume)
{
    *volume = Impl(this)->volume;
    return OK;
}

Result ChannelGroup::setMute(bool mute)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    g->mute = mute;
    return OK;
}

// The channels' own paused flags stay as they were: RenderChannel looks at the group's flag as
// well, so resuming the group doesn't resume a channel that was paused by itself.
Result ChannelGroup::setPaused(bool paused)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    g->paused = paused;
    return OK;
}

// A name that is too long is cut and still ends in a zero: with length 4, "music" becomes "mus".
Result ChannelGroup::getName(char* name, int length)
{
    if (name == nullptr || length <= 0)
        return ERR_INVALID_PARAM;
    std::snprintf(name, size_t(length), "%s", Impl(this)->name.c_str());
    return OK;
}

Result ChannelGroup::getNumChannels(int* count)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    *count = int(g->channels.size());
    return OK;
}

Result ChannelGroup::getNumGroups(int* count)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    *count = int(g->children.size());
    return OK;
}

// The head is made on first request and kept outside the list of units, so getNumDSPs doesn't
// count it and it never processes sound. MixGroup reads only its active flag, so setActive(false)
// on it silences the group and stops its channels from advancing.
Result ChannelGroup::getDSPHead(DSP** dsp)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    if (g->head == nullptr)
    {
        g->head = new DSPImpl();
        g->head->system = g->system;
        std::snprintf(g->head->description.name, sizeof g->head->description.name, "%s", "ChannelGroup head");
    }
    *dsp = g->head;
    return OK;
}

Result ChannelGroup::getChannel(int index, Channel** channel)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    if (index < 0 || size_t(index) >= g->channels.size())
        return ERR_INVALID_PARAM;
    *channel = g->channels[size_t(index)];
    return OK;
}

namespace
{
// Searches the group and the groups below it. A paused channel counts as playing, one waiting for
// its end callback doesn't. The caller must hold the lock, as the lists are read directly.
bool AnyPlaying(const GroupImpl& g)
{
    for (const ChannelImpl* c : g.channels)
        if (c->inUse && !c->ending)
            return true;
    for (const GroupImpl* child : g.children)
        if (AnyPlaying(*child))
            return true;
    return false;
}
} // namespace

// The system's count is tested first, so the tree isn't searched while nothing plays.
Result ChannelGroup::isAnyChannelPlaying(bool* playing)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    *playing = g->system->playingChannels > 0 && AnyPlaying(*g);
    return OK;
}

Result ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    if (index < 0 || size_t(index) >= g->children.size())
        return ERR_INVALID_PARAM;
    *group = g->children[size_t(index)];
    return OK;
}

Result ChannelGroup::setAudibilityFactor(float factor)
{
    GroupImpl* g = Impl(this);
    if (!(factor >= 0.0f && factor <= 1000.0f))
        return ERR_INVALID_PARAM;
    g->audibilityFactor = factor;
    return OK;
}

Result ChannelGroup::getAudibilityFactor(float* factor)
{
    *factor = Impl(this)->audibilityFactor;
    return OK;
}

// A chain is a line, so index 0 is the one output there is: the unit after this one. The last unit
// answers OK with a null unit, but still hands out its own wet connection.
Result DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    DSPImpl* d = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    if (index != 0 || d->owner == nullptr)
        return ERR_INVALID_PARAM;
    auto& list = d->owner->dsps;
    auto at = std::find(list.begin(), list.end(), d);
    if (output)
        *output = (at != list.end() && at + 1 != list.end()) ? *(at + 1) : nullptr;
    if (connection)
        *connection = &d->wet;
    return OK;
}

// The counterpart of getOutput: the link between two units is the earlier one's wet connection, so
// both calls return the same object. The first unit has neither a unit nor a connection before it.
Result DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    DSPImpl* d = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    if (index != 0 || d->owner == nullptr)
        return ERR_INVALID_PARAM;
    auto& list = d->owner->dsps;
    auto at = std::find(list.begin(), list.end(), d);
    DSPImpl* previous = (at != list.end() && at != list.begin()) ? *(at - 1) : nullptr;
    if (input)
        *input = previous;
    if (connection)
        *connection = previous != nullptr ? &previous->wet : nullptr;
    return OK;
}

// Lets the unit's input through beside its output; MixConnections adds the two. Calling it again
// sets the dry mix back to 1.
Result DSP::addDryConnection(DSPConnection** connection)
{
    KIT_FAULT("DSP::addInput");
    DSPImpl* d = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    if (d->owner == nullptr)
        return ERR_INVALID_PARAM;
    d->hasDry = true;
    d->dry.mix = 1.0f;
    if (connection)
        *connection = &d->dry;
    return OK;
}

// ---- DSP ----

Result DSPConnection::setMix(float volume)
{
    // The mix is atomic and stands alone, so it can change during a pass without the lock; relaxed
    // order is enough because no other data depends on it.
    static_cast<ConnectionImpl*>(this)->mix.store(volume, std::memory_order_relaxed);
    return OK;
}

Result DSPConnection::getMix(float* volume)
{
    *volume = static_cast<ConnectionImpl*>(this)->mix.load(std::memory_order_relaxed);
    return OK;
}

// Unlinks the unit from its chain and from the system under the lock, so that the mixer can no
// longer reach it, and only then lets its callback clean up and deletes it.
Result DSP::release()
{
    KIT_FAULT("DSP::release");
    DSPImpl* d = Impl(this);
    {
        std::lock_guard<std::recursive_mutex> guard(d->system->lock);
        if (d->owner != nullptr)
        {
            auto& list = d->owner->dsps;
            list.erase(std::remove(list.begin(), list.end(), d), list.end());
            d->owner = nullptr;
        }
        auto& all = d->system->dsps;
        all.erase(std::remove(all.begin(), all.end(), d), all.end());
    }
    if (d->description.release != nullptr)
        d->description.release(&d->state);
    delete d;
    --gLiveObjects;
    return OK;
}

// Takes the unit out of its chain but keeps it alive and in the system's list, so it can be added
// to a group again. A unit in no chain is left alone and the answer is still OK.
Result DSP::remove()
{
    KIT_FAULT("DSP::remove");
    DSPImpl* d = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    if (d->owner != nullptr)
    {
        Detail("remove " + std::string(d->description.name) + " from " + d->owner->name);
        auto& list = d->owner->dsps;
        list.erase(std::remove(list.begin(), list.end(), d), list.end());
        d->owner = nullptr;
    }
    return OK;
}

Result DSP::getType(int* type)
{
    *type = Impl(this)->builtinType;
    return OK;
}

Result DSP::setActive(bool active)
{
    DSPImpl* d = Impl(this);
    // Tested before the call so that the text isn't put together when the detail log is off.
    if (gDetailOn.load(std::memory_order_relaxed))
        Detail("setActive " + std::string(d->description.name) + (active ? " 1" : " 0"));
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    d->active = active;
    return OK;
}

Result DSP::getActive(bool* active)
{
    *active = Impl(this)->active;
    return OK;
}

Result DSP::setBypass(bool bypass)
{
    KIT_FAULT("DSP::setBypass");
    DSPImpl* d = Impl(this);
    if (gDetailOn.load(std::memory_order_relaxed))
        Detail("setBypass " + std::string(d->description.name) + (bypass ? " 1" : " 0"));
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    d->bypass = bypass;
    return OK;
}

Result DSP::getBypass(bool* bypass)
{
    KIT_FAULT("DSP::getBypass");
    *bypass = Impl(this)->bypass;
    return OK;
}

Result DSP::setUserData(void* data)
{
    Impl(this)->userData = data;
    return OK;
}

Result DSP::getUserData(void** data)
{
    KIT_FAULT("DSP::getUserData");
    *data = Impl(this)->userData;
    return OK;
}

// Copies a fixed 32 bytes, so name must have room for that many whatever the length of the text.
// Each of the three results may be left out with null.
Result DSP::getInfo(char* name, unsigned* version, int* channels)
{
    DSPImpl* d = Impl(this);
    if (name)
        std::memcpy(name, d->description.name, 32);
    if (version)
        *version = d->description.version;
    if (channels)
        *channels = d->description.channels;
    return OK;
}

Result DSP::reset()
{
    DSPImpl* d = Impl(this);
    if (d->builtin != nullptr)
    {
        // Keeps the reset from clearing the unit's state while a mix is running through it.
        std::lock_guard<std::recursive_mutex> guard(d->system->lock);
        d->builtin->Reset();
        return OK;
    }
    return d->description.reset ? Result(d->description.reset(&d->state)) : OK;
}

// Built-in units and units with callbacks treat a value outside the range differently. For a range
// of 0 to 1, setting 1.5 stores 1 in a built-in unit, while a unit with callbacks gets
// ERR_INVALID_PARAM and keeps its old value.
Result DSP::setParameter(int index, float value)
{
    DSPImpl* d = Impl(this);
    if (index < 0 || size_t(index) >= d->parameters.size())
        return ERR_INVALID_PARAM;
    const DSPParameterDesc& p = d->description.paramdesc[index];
    if (d->builtin != nullptr)
    {
        // Built-in units keep their values within their ranges.
        if (std::isnan(value))
            return ERR_INVALID_PARAM;
        // NaN was refused above because clamp would let it through: it compares as neither below
        // min nor above max.
        value = std::clamp(value, p.min, p.max);
        std::lock_guard<std::recursive_mutex> guard(d->system->lock);
        d->parameters[size_t(index)] = value;
        d->builtin->SetParameter(index, value);
        return OK;
    }
    if (value < p.min || value > p.max)
        return ERR_INVALID_PARAM;
    d->parameters[size_t(index)] = value;
    return d->description.setparameter ? Result(d->description.setparameter(&d->state, index, value)) : OK;
}

Result DSP::getParameter(int index, float* value, char* text, int)
{
    DSPImpl* d = Impl(this);
    if (index < 0 || size_t(index) >= d->parameters.size())
        return ERR_INVALID_PARAM;
    // The unit's own getter comes first, as it may hold a value other than the stored one. Text is
    // filled in only on this path.
    if (d->description.getparameter)
        return Result(d->description.getparameter(&d->state, index, value, text));
    if (value)
        *value = d->parameters[size_t(index)];
    return OK;
}

Result DSP::getNumParameters(int* count)
{
    *count = int(Impl(this)->parameters.size());
    return OK;
}

// Only the outputs flag has an effect: a unit's place in the chain is its one link, so cutting its
// output takes it out of the group. The unit itself lives on.
Result DSP::disconnectAll(bool, bool outputs)
{
    DSPImpl* d = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    if (outputs && d->owner != nullptr)
    {
        auto& list = d->owner->dsps;
        list.erase(std::remove(list.begin(), list.end(), d), list.end());
        d->owner = nullptr;
    }
    return OK;
}

} // namespace AudioKit
