// The system: its setup, output and update, sound creation and the 3D
// reverb objects, and the error texts and hooks of the tests.
#include "Compat/AudioKit/AudioKitInternal.h"

namespace AudioKit
{
// Runs the sound system from setup to teardown. Settings are stored first, then init opens the
// output and builds the channel pool and the master group, and update moves the 3D state on.
// Without an open device update mixes the due blocks itself; with one, a mixer thread mixes under
// the same recursive lock and writes to the device outside it. Channels that end are gathered in a
// list under the lock, and update and close report them once the lock is let go. Created objects
// are entered in the system's lists and a live-object count, which release and close work through.
const char* ErrorText(int result)
{
    switch (result)
    {
    case OK:
        return "No errors.";
    case ERR_CHANNEL_ALLOC:
        return "Error trying to allocate a channel.";
    case ERR_FILE_BAD:
        return "Error loading file.";
    case ERR_FILE_COULDNOTSEEK:
        return "Couldn't perform seek operation.";
    case ERR_FILE_EOF:
        return "End of file unexpectedly reached while trying to read essential data (truncated data?).";
    case ERR_FILE_NOTFOUND:
        return "File not found.";
    case ERR_FORMAT:
        return "Unsupported file or audio format.";
    case ERR_INTERNAL:
        return "An error occured that wasn't supposed to.";
    case ERR_INVALID_HANDLE:
        return "An invalid object handle was used.";
    case ERR_INVALID_PARAM:
        return "An invalid parameter was passed to this function.";
    case ERR_MEMORY:
        return "Not enough memory or resources.";
    case ERR_NOTREADY:
        return "Operation could not be performed because specified sound/DSP connection is not ready.";
    case ERR_OUTPUT_FORMAT:
        return "Soundcard does not support the minimum features needed for this soundsystem (16bit stereo output).";
    case ERR_OUTPUT_INIT:
        return "Error initializing output device.";
    case ERR_UNINITIALIZED:
        return "This command failed because System::init or System::setDriver was not called.";
    case ERR_UNSUPPORTED:
        return "A command issued was not supported by this object.";
    default:
        return "Unknown error.";
    }
}

Result Memory_Initialize(void*, int, MemoryAllocCallback, MemoryReallocCallback, MemoryFreeCallback, unsigned)
{
    KIT_FAULT("Memory_Initialize");
    return OK;
}

Result Debug_SetLevel(unsigned)
{
    return OK;
}

// Keyed by the call's name, so a second fault for the same call replaces the first together with
// its remaining count.
void SetFaultForTests(const char* call, int result, int times)
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gFaults[call] = Fault{result, times};
    gHooksOn.store(true, std::memory_order_release);
}

// The pointer is kept, not the contents: the vector has to live until this is called again with
// null.
void SetDetailLogForTests(std::vector<std::string>* log)
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gDetailLog = log;
    gDetailOn.store(log != nullptr);
}

void SetCallLogForTests(std::vector<std::string>* log)
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gCallLog = log;
    // One flag covers both hooks, so taking the log away leaves it set while a fault is still
    // stored. ClearFaultsForTests does the reverse and keeps it set for a log.
    gHooksOn.store(gCallLog != nullptr || !gFaults.empty(), std::memory_order_release);
}

void ClearFaultsForTests()
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gFaults.clear();
    gHooksOn.store(gCallLog != nullptr, std::memory_order_release);
}

// init takes the simulated path only for a count above 0, while getDriverCaps reports the given
// speaker mode from 0 up. A negative count turns both off.
void SetSimulatedDriversForTests(int count, int speakerMode, int sampleRate)
{
    gSimulatedDrivers = count;
    gSimulatedSpeakerMode = speakerMode;
    gSimulatedRate = sampleRate;
}

void SetBlockPerUpdateForTests(bool on)
{
    // init copies this into the system, so it has to be set before the init it is meant for.
    gBlockPerUpdate = on;
}

namespace
{
// Set by update on the calling thread, so only that thread can read the block back. It points at
// the system's own buffer rather than a copy: the next mix overwrites the samples, and they go
// with the system.
thread_local const std::vector<float>* gLastBlock = nullptr;
thread_local int gLastBlockChannels = 0;
} // namespace

size_t GetLastBlockForTests(const float** samples, int* channels)
{
    if (gLastBlock == nullptr)
        return 0;
    *samples = gLastBlock->data();
    *channels = gLastBlockChannels;
    // Counted in samples over all channels, not in frames: a stereo block of 1024 frames gives
    // 2048.
    return gLastBlock->size();
}

int GetLiveObjectCountForTests()
{
    return gLiveObjects.load();
}

Result System_Create(System** system)
{
    KIT_FAULT("System_Create");
    if (system == nullptr)
        return ERR_INVALID_PARAM;
    *system = new SystemImpl();
    ++gLiveObjects;
    return OK;
}

// ---- System ----

Result System::release()
{
    SystemImpl* s = S(this);
    // Comes first because it joins the mixer thread and clears the DSPs' links to their groups, so
    // nothing is mixing while the objects below are released.
    s->close();
    // The loops walk copies because releasing an object takes it out of the system's list, as
    // Reverb::release does, which would upset iteration over the list itself.
    const std::vector<DSPImpl*> dsps = s->dsps;
    for (DSPImpl* dsp : dsps)
        dsp->release();
    const std::vector<SoundImpl*> sounds = s->sounds;
    for (SoundImpl* sound : sounds)
        sound->release();
    const std::vector<ReverbImpl*> reverbs = s->reverbs;
    for (ReverbImpl* reverb : reverbs)
        reverb->release();
    // Last, since the releases above still use the system's lock and lists.
    delete s;
    --gLiveObjects;
    return OK;
}

Result System::setOutput(int output)
{
    KIT_FAULT("System::setOutput");
    if (output != OUTPUT_AUTODETECT && output != OUTPUT_NOSOUND && output != OUTPUT_ALSA)
        return ERR_INVALID_PARAM;
    S(this)->output = output;
    return OK;
}

Result System::getOutput(int* output)
{
    *output = S(this)->output;
    return OK;
}

// The no-sound output counts as one driver, so a caller that gives up at zero drivers can still go
// on with it.
Result System::getNumDrivers(int* count)
{
    KIT_FAULT("System::getNumDrivers");
    SystemImpl* s = S(this);
    *count = s->output == OUTPUT_NOSOUND ? 1 : s->DriverCount();
    return OK;
}

Result System::getDriver(int* driver)
{
    KIT_FAULT("System::getDriver");
    *driver = S(this)->driver;
    return OK;
}

Result System::setDriver(int driver)
{
    KIT_FAULT("System::setDriver");
    S(this)->driver = driver;
    return OK;
}

Result System::getDriverCaps(int, unsigned* caps, int* minFrequency, int* maxFrequency, int* speakerMode)
{
    KIT_FAULT("System::getDriverCaps");
    // The no-sound output reports speaker mode 2 even while drivers are simulated.
    const bool simulated = gSimulatedDrivers.load() >= 0 && S(this)->output != OUTPUT_NOSOUND;
    if (caps)
        *caps = 0;
    if (minFrequency)
        *minFrequency = 8000;
    if (maxFrequency)
        *maxFrequency = 192000;
    if (speakerMode)
        *speakerMode = simulated ? gSimulatedSpeakerMode.load() : 2;
    return OK;
}

Result System::setSpeakerMode(int mode)
{
    KIT_FAULT("System::setSpeakerMode");
    SystemImpl* s = S(this);
    if (mode < 1 || mode > 7)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    s->speakerMode = mode;
    return OK;
}

Result System::getSpeakerMode(int* mode)
{
    *mode = S(this)->speakerMode;
    return OK;
}

// The length is the number of frames mixed per block: 1024 frames at 48000 Hz last about 21.3 ms.
// The count is not passed to AlsaOpen, which asks for four periods by itself, here 4 * 1024 *
// 1000000 / 48000 = 85333 microseconds.
Result System::setDSPBufferSize(unsigned length, int count)
{
    KIT_FAULT("System::setDSPBufferSize");
    SystemImpl* s = S(this);
    if (length < 16 || length > 8192 || count < 2 || count > 16)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    s->bufferLength = length;
    s->bufferCount = count;
    return OK;
}

Result System::getDSPBufferSize(unsigned* length, int* count)
{
    KIT_FAULT("System::getDSPBufferSize");
    if (length)
        *length = S(this)->bufferLength;
    if (count)
        *count = S(this)->bufferCount;
    return OK;
}

Result System::setSoftwareFormat(int sampleRate, int format, int outputChannels, int maxInputChannels, int resampler)
{
    KIT_FAULT("System::setSoftwareFormat");
    SystemImpl* s = S(this);
    if (sampleRate < 8000 || sampleRate > 192000 || maxInputChannels < 0 || maxInputChannels > kMaxSoundChannels ||
        outputChannels < 0 || outputChannels > kMaxSoundChannels)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    s->sampleRate = sampleRate;
    s->formatValue = format;
    s->outputChannelsAsked = outputChannels;
    s->maxInputChannels = maxInputChannels;
    s->resampler = resampler;
    return OK;
}

Result System::getSoftwareFormat(int* sampleRate, int* format, int* outputChannels, int* maxInputChannels,
                                 int* resampler, int* bits)
{
    KIT_FAULT("System::getSoftwareFormat");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (sampleRate)
        *sampleRate = s->sampleRate;
    if (format)
        *format = s->formatValue;
    // Answers with the count the device is opened with, not the number stored by
    // setSoftwareFormat.
    if (outputChannels)
        *outputChannels = s->OutputChannels();
    if (maxInputChannels)
        *maxInputChannels = s->maxInputChannels;
    if (resampler)
        *resampler = s->resampler;
    // The mix is made of 32-bit floats, whatever format value was stored.
    if (bits)
        *bits = 32;
    return OK;
}

Result System::setSoftwareChannels(int count)
{
    KIT_FAULT("System::setSoftwareChannels");
    if (count < 0 || count > 4095)
        return ERR_INVALID_PARAM;
    S(this)->softwareChannels = count;
    return OK;
}

Result System::setStreamBufferSize(unsigned, int)
{
    KIT_FAULT("System::setStreamBufferSize");
    return OK;
}

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek, int)
{
    KIT_FAULT("System::setFileSystem");
    SystemImpl* s = S(this);
    // All four callbacks or none: each of the others must be null exactly when open is. Open,
    // close and read without seek is refused, while four nulls are accepted and clear earlier
    // callbacks.
    if ((open == nullptr) != (close == nullptr) || (open == nullptr) != (read == nullptr) ||
        (open == nullptr) != (seek == nullptr))
        return ERR_INVALID_PARAM;
    s->fileOpen = open;
    s->fileClose = close;
    s->fileRead = read;
    s->fileSeek = seek;
    return OK;
}

Result System::setCallback(SystemCallback)
{
    KIT_FAULT("System::setCallback");
    return OK;
}

// Update3D calls this with the system's lock held, once per playing 3D channel and update, so a
// slow callback holds up the mixer thread too. Null gives every distance an attenuation of 1.
Result System::set3DRolloffCallback(RolloffCallback callback)
{
    KIT_FAULT("System::set3DRolloffCallback");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    s->rolloff = callback;
    return OK;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float)
{
    KIT_FAULT("System::set3DSettings");
    // Written as negated ranges so that a NaN, which fails every comparison, is refused as well.
    // The distance factor must be above 0 because Update3D scales the speed of sound by it and
    // then divides by the result.
    if (!(dopplerScale >= 0.0f && dopplerScale <= 10.0f) || !(distanceFactor > 0.0f && distanceFactor <= 1.0e6f))
        return ERR_INVALID_PARAM;
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    s->dopplerScale = dopplerScale;
    s->distanceFactor = distanceFactor;
    return OK;
}

// Null leaves that part of the listener as it was. The vectors are stored as given, without being
// normalised; the change is heard from the next update on.
Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    KIT_FAULT("System::set3DListenerAttributes");
    if (listener != 0)
        return ERR_INVALID_PARAM;
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (position)
        s->listenerPosition = *position;
    if (velocity)
        s->listenerVelocity = *velocity;
    if (forward)
        s->listenerForward = *forward;
    if (up)
        s->listenerUp = *up;
    return OK;
}

Result System::get3DListenerAttributes(int listener, Vector* position, Vector* forward, Vector* up)
{
    if (listener != 0)
        return ERR_INVALID_PARAM;
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (position)
        *position = s->listenerPosition;
    if (forward)
        *forward = s->listenerForward;
    if (up)
        *up = s->listenerUp;
    return OK;
}

namespace
{
constexpr double kSpeedOfSound = 340.0; // metres per second, times the distance factor
constexpr double kPi = 3.14159265358979323846;

// The share of a sound spread evenly over an arc of `degrees` that lies on
// the right: the arc's mean cosine over its centre's, sin(h) / h for the
// half-angle h.
float SpreadNarrowing(float degrees)
{
    // Dividing by 360 rather than 180 turns the full arc into its half-angle in radians. An arc of
    // 180 degrees gives h = pi / 2 and a factor of about 0.64; 360 degrees gives practically 0, so
    // the sound sits in the centre. A non-finite angle counts as 0, which is no narrowing.
    const double half = double(std::clamp(std::isfinite(degrees) ? degrees : 0.0f, 0.0f, 360.0f)) * kPi / 360.0;
    // sin(h) / h tends to 1 as h goes to 0, where the division itself would be 0 / 0.
    return half < 1e-6 ? 1.0f : float(std::sin(half) / half);
}
} // namespace

// Works out attenuation, pan and pitch factor for each playing 3D channel from the listener's
// state. The caller holds the lock, and update calls it before mixing so that the blocks of this
// update already use the new positions.
void SystemImpl::Update3D()
{
    const Vector f = listenerForward, u = listenerUp;
    // Left-handed axes: right = up x forward.
    Vector right{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    // Forward and up need not be unit length, as the pan is divided by this. Forward (0, 0, 1) and
    // up (0, 1, 0) give right = (1, 0, 0). The length is 0 when the two are parallel, and the pan
    // then stays in the centre.
    const float rightLength = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
    const double speed = kSpeedOfSound * double(distanceFactor);
    ForEachPlayingChannel(
        [&](ChannelImpl& channel)
        {
            ChannelImpl* c = &channel;
            // 2D channels are left alone, so their 3D factors keep the values they had.
            if (c->sound == nullptr || !(c->sound->mode & MODE_3D))
                return;
            const float dx = c->position3D.x - listenerPosition.x, dy = c->position3D.y - listenerPosition.y,
                        dz = c->position3D.z - listenerPosition.z;
            const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            c->attenuation3D = rolloff != nullptr ? rolloff(c, distance) : 1.0f;
            // The cosine between the right axis and the direction to the channel: with right = (1,
            // 0, 0), a channel 3 to the right and 4 ahead is 5 away and gets 3 / 5 = 0.6. The
            // clamp takes off rounding just past 1, and a channel at the listener's own place has
            // no direction, so it gets 0.
            c->pan3D =
                distance > 1e-6f && rightLength > 1e-6f
                    ? std::clamp((dx * right.x + dy * right.y + dz * right.z) / (distance * rightLength), -1.0f, 1.0f)
                    : 0.0f;
            // Applied after the clamp and never above 1, so the pan stays within -1 to 1.
            c->pan3D *= SpreadNarrowing(c->spread);
            // Doppler along the line from the listener to the channel: each
            // speed is kept below 0.9 times that of sound, so the factor stays
            // within [0.1 / 1.9, 1.9 / 0.1].
            double ratio = 1.0;
            if (distance > 1e-6f)
            {
                const double scale = double(dopplerScale) * double(c->dopplerLevel);
                const double ux = dx / distance, uy = dy / distance, uz = dz / distance;
                // Both speeds are taken along the same line from listener to channel: positive
                // here means the channel recedes, which lowers the pitch, and positive below means
                // the listener follows it, which raises the pitch.
                const double away = (c->velocity3D.x * ux + c->velocity3D.y * uy + c->velocity3D.z * uz) * scale;
                const double toward =
                    (listenerVelocity.x * ux + listenerVelocity.y * uy + listenerVelocity.z * uz) * scale;
                // At a speed of sound of 340, a listener closing in at 34 on a still channel gives
                // 374 / 340 = 1.1; a channel receding at 34 from a still listener gives 340 / 374,
                // about 0.91. Non-finite velocities leave the ratio at 1.
                if (std::isfinite(away) && std::isfinite(toward) && speed > 0.0)
                    ratio = (speed + std::clamp(toward, -0.9 * speed, 0.9 * speed)) /
                            (speed + std::clamp(away, -0.9 * speed, 0.9 * speed));
            }
            // The pan level fades the pitch shift in: a ratio of 1.1 at level 0.5 becomes 1.05,
            // and at level 0 the channel keeps its own pitch.
            const float blend = std::clamp(c->panLevel, 0.0f, 1.0f);
            c->doppler3D = ratio == 1.0 ? 1.0f : float(1.0 + double(blend) * (ratio - 1.0));
        });
}

// Each active 3D reverb weighs 1 while the listener is within its minimum
// distance, 0 from its maximum on, linearly between; its level is
// 10^((Room + Reverb) / 2000) (none from -10000 mB down). The network runs
// at the sum of weight x level, with the weighted mean of the reverbs'
// decay time, decay HF ratio, diffusion and pre-delay (ReflectionsDelay +
// ReverbDelay).
void SystemImpl::UpdateReverbZones()
{
    ZoneReverb::Settings mixed;
    // These fields collect weighted sums below, so they must start from 0 and not from the
    // defaults of the settings.
    mixed.decayTime = mixed.decayHFRatio = mixed.preDelay = mixed.diffusion = 0.0f;
    double weights = 0.0;
    for (const ReverbImpl* r : reverbs)
    {
        if (!r->active || !(r->maxDistance > 0.0f))
            continue;
        const float dx = r->position.x - listenerPosition.x, dy = r->position.y - listenerPosition.y,
                    dz = r->position.z - listenerPosition.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        float w = 0.0f;
        // Testing the minimum first means the division is reached only with minimum < d < maximum,
        // so its divisor is above 0. With 10 and 30, a listener at 25 gets (30 - 25) / 20 = 0.25.
        if (d <= r->minDistance)
            w = 1.0f;
        else if (d < r->maxDistance)
            w = (r->maxDistance - d) / (r->maxDistance - r->minDistance);
        // Also drops a weight that came out as NaN, which would spoil the sums for all the other
        // zones.
        if (!(w > 0.0f))
            continue;
        const ReverbProperties& p = r->properties;
        // Room -1000 and Reverb 200 make -800 millibels, a level of 10^-0.4 or about 0.4. A Room
        // of -10000 silences the zone even if Reverb would lift the sum above that limit.
        const int millibels = p.Room + p.Reverb;
        const float level =
            p.Room <= -10000 || millibels <= -10000 ? 0.0f : std::pow(10.0f, float(millibels) / 2000.0f);
        mixed.level += w * level;
        mixed.decayTime += w * p.DecayTime;
        mixed.decayHFRatio += w * p.DecayHFRatio;
        mixed.diffusion += w * p.Diffusion;
        mixed.preDelay += w * (p.ReflectionsDelay + p.ReverbDelay);
        weights += w;
    }
    if (weights > 0.0)
    {
        // Weights of 1 and 0.25 with decay times of 1 and 3 seconds give 1.75 / 1.25 = 1.4
        // seconds. The level is left undivided on purpose of the sum: overlapping zones add up.
        const float inverse = float(1.0 / weights);
        mixed.decayTime *= inverse;
        mixed.decayHFRatio *= inverse;
        mixed.diffusion *= inverse;
        mixed.preDelay *= inverse;
        zoneSettings = mixed;
    }
    else
        // Outside every zone: no new input, the tail rings out as it was.
        zoneSettings.level = 0.0f;
    // Once the listener is outside every zone and the tail has run out, the network is no longer
    // touched. Until then the flag below stays set, so that leaving a zone does not cut the tail
    // off.
    if (weights > 0.0 || zoneReverb.TailFrames() > 0)
        zoneReverb.Configure(zoneSettings, sampleRate);
    zoneReverbHeard = weights > 0.0 || zoneReverb.TailFrames() > 0;
}

// Every failure returns before the pool and the master group are built, so a failed init leaves
// the system uninitialised and can be tried again, for example with another output.
Result System::init(int maxChannels, unsigned, void*)
{
    KIT_FAULT("System::init");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (s->initialized)
        return ERR_INVALID_PARAM;
    if (maxChannels < 1 || maxChannels > 4095)
        return ERR_INVALID_PARAM;
    s->simulated = false;
    if (s->output != OUTPUT_NOSOUND)
    {
        // No device is opened here, so alsa stays null and update does the mixing, as with the
        // no-sound output.
        if (gSimulatedDrivers.load() > 0)
        {
            s->simulated = true;
        }
        else
        {
            if (s->DriverCount() == 0)
                return ERR_OUTPUT_INIT;
            std::string reason;
            s->alsa = AlsaOpen(s->sampleRate, s->OutputChannels(), s->bufferLength, &reason);
            if (s->alsa == nullptr)
                return ERR_OUTPUT_INIT;
        }
    }
    // The channel objects are made once and reused in place by playSound, so their addresses hold
    // until close.
    s->pool.resize(size_t(maxChannels));
    for (ChannelImpl*& channel : s->pool)
    {
        channel = new ChannelImpl();
        channel->system = s;
    }
    s->master = new GroupImpl();
    s->master->system = s;
    s->master->name = "ChannelGroup";
    s->masterInBlock = false;
    // Stands for the master group. The pool's channels are not counted here but in playSound, when
    // they are taken into use.
    ++gLiveObjects;
    s->clock = 0;
    s->initialized = true;
    if (s->output == OUTPUT_NOSOUND)
        s->OpenCapture();
    // With a capture open, the amount mixed follows the number of updates and not the clock, so
    // the captured length does not depend on how fast the program runs.
    s->blockPerUpdate = s->capture != nullptr || gBlockPerUpdate.load();
    s->paceStart = std::chrono::steady_clock::now();
    s->pacedFrames = 0;
    // Started last, when everything the thread uses is in place. Its first block waits for the
    // lock, which init holds until it returns.
    if (s->alsa != nullptr)
    {
        s->stopMixer = false;
        s->mixer = std::thread(
            [s]
            {
                std::vector<float> out;
                while (!s->stopMixer.load())
                {
                    {
                        // The lock covers the mix and the copy but not the write: AlsaWrite blocks
                        // until the device takes the frames, and holding the lock for that time
                        // would stall every call that needs it.
                        std::lock_guard<std::recursive_mutex> mixGuard(s->lock);
                        s->MixBlock(s->bufferLength);
                        out = s->block;
                    }
                    // The write takes frames, so the sample count is divided by the channels. A
                    // device that fails for good ends the loop; the thread object stays joinable
                    // for close.
                    if (!AlsaWrite(s->alsa, out.data(), unsigned(out.size() / size_t(s->OutputChannels()))))
                        break;
                }
            });
    }
    return OK;
}

Result System::close()
{
    KIT_FAULT("System::close");
    SystemImpl* s = S(this);
    // Joined before the lock is taken: the thread needs the lock to finish its block, so waiting
    // for it with the lock held would never end.
    if (s->mixer.joinable())
    {
        s->stopMixer = true;
        s->mixer.join();
    }
    // Only after the join, as the thread may be writing to the device until then.
    AlsaClose(s->alsa);
    s->alsa = nullptr;
    std::vector<ChannelImpl*> ends;
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        // release calls close whether or not init ever ran, so closing an uninitialised system is
        // a plain success.
        if (!s->initialized)
            return OK;
        for (ChannelImpl* channel : s->pool)
            s->EndChannel(*channel);
        ends.swap(s->ended);
    }
    // Fired without the guard above, as in update, and before the pool is deleted, because the
    // list points into it.
    s->FireEnds(ends);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    for (ChannelImpl* channel : s->pool)
        delete channel;
    s->pool.clear();
    // The groups go with the mixer; their DSPs stay until released.
    for (GroupImpl* group : s->groups)
    {
        // The DSPs belong to the system's own list and outlive the group, so their owner must not
        // go on pointing at it.
        for (DSPImpl* dsp : group->dsps)
            dsp->owner = nullptr;
        delete group;
        --gLiveObjects;
    }
    s->groups.clear();
    for (DSPImpl* dsp : s->master->dsps)
        dsp->owner = nullptr;
    delete s->master;
    s->master = nullptr;
    --gLiveObjects;
    s->CloseCapture();
    s->recordings.clear();
    // Clears the old tail so that a later init on the same system starts without it.
    s->zoneReverb.Reset();
    s->zoneReverbHeard = false;
    s->initialized = false;
    return OK;
}

Result System::update()
{
    KIT_FAULT("System::update");
    SystemImpl* s = S(this);
    std::vector<ChannelImpl*> ends;
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        if (!s->initialized)
            return ERR_UNINITIALIZED;
        // The only place here where a non-blocking open completes, so such a sound cannot be
        // played before an update has run.
        for (SoundImpl* sound : s->loading)
            sound->openState = sound->pendingState;
        s->loading.clear();
        s->Update3D();
        s->UpdateReverbZones();
        // With a device the mixer thread does this work, and mixing here too would take blocks
        // away from it.
        if (s->alsa == nullptr)
        {
            for (unsigned blocks = s->BlocksDue(); blocks > 0; --blocks)
            {
                s->MixBlock(s->bufferLength);
                s->WriteCapture(s->bufferLength);
            }
            // Set even when no block was due, in which case it shows the block mixed last.
            gLastBlock = &s->block;
            gLastBlockChannels = s->OutputChannels();
        }
        // Swapped out under the lock and fired after it, so that the mixer thread can add new ends
        // meanwhile without touching the list being walked.
        ends.swap(s->ended);
    }
    s->FireEnds(ends);
    return OK;
}

namespace kit_detail
{
// Whole blocks only: the rest of a block waits for the next update. A
// stall (a scene loading) is mixed up to ten seconds of it; beyond that
// the rest is dropped, so that an update after a suspended process never
// mixes for long.
unsigned SystemImpl::BlocksDue()
{
    if (blockPerUpdate)
        return 1;
    // Measured from init rather than from the last update, so rounding does not add up. At 48000
    // Hz with blocks of 1024, a first update after 50 ms has 2400 frames due: 2 blocks are mixed
    // and 352 frames wait.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - paceStart;
    const uint64_t due = uint64_t(elapsed.count() * double(sampleRate));
    const uint64_t length = std::max(1u, bufferLength);
    const uint64_t owed = due > pacedFrames ? (due - pacedFrames) / length : 0;
    const uint64_t limit = std::max<uint64_t>(1, 10 * uint64_t(sampleRate) / length);
    // Advances by all that was owed, not by the limited number. That is what drops the excess of a
    // long stall, which the next update would otherwise find owed again. At 48000 Hz and 1024
    // frames the limit is 468 blocks.
    pacedFrames += owed * length;
    return unsigned(std::min(owed, limit));
}
} // namespace kit_detail

Result System::getDSPClock(unsigned* hi, unsigned* lo)
{
    KIT_FAULT("System::getDSPClock");
    SystemImpl* s = S(this);
    // Both halves are read under one lock, so a carry from the low to the high word cannot fall
    // between them. A clock of 0x100000002 gives hi 1 and lo 2.
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    *hi = unsigned(s->clock >> 32);
    *lo = unsigned(s->clock & 0xFFFFFFFFu);
    return OK;
}

// The master group exists from init to close, and the pointer handed out here ends with close.
Result System::getMasterChannelGroup(ChannelGroup** group)
{
    KIT_FAULT("System::getMasterChannelGroup");
    SystemImpl* s = S(this);
    if (!s->initialized)
        return ERR_UNINITIALIZED;
    *group = s->master;
    return OK;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    KIT_FAULT("System::createChannelGroup");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (!s->initialized)
        return ERR_UNINITIALIZED;
    GroupImpl* g = new GroupImpl();
    g->system = s;
    g->name = name ? name : "";
    // New groups hang below the master until moved.
    g->parent = s->master;
    s->master->children.push_back(g);
    // The children list places the group in the tree, while this one records ownership: close
    // deletes the groups from here, wherever they were moved.
    s->groups.push_back(g);
    ++gLiveObjects;
    *group = g;
    return OK;
}

Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    KIT_FAULT("System::createDSP");
    SystemImpl* s = S(this);
    if (description == nullptr || dsp == nullptr)
        return ERR_INVALID_PARAM;
    DSPImpl* d = new DSPImpl();
    d->system = s;
    // A shallow copy: the caller's struct may go afterwards, but paramdesc still points at the
    // caller's table.
    d->description = *description;
    d->description.name[31] = 0;
    d->userData = description->userdata;
    d->state.instance = d;
    // Each parameter starts at its default before the create callback runs. A negative count or a
    // null table gives a DSP without parameters.
    for (int i = 0; i < std::max(0, description->numparameters) && description->paramdesc != nullptr; ++i)
        d->parameters.push_back(description->paramdesc[i].defaultval);
    ++gLiveObjects;
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        s->dsps.push_back(d);
    }
    // Called without the lock, with the DSP already listed and its state pointing back at it. If
    // the callback fails, both steps are undone, its code is returned and the caller's pointer is
    // not written.
    if (description->create != nullptr)
    {
        const int result = description->create(&d->state);
        if (result != OK)
        {
            std::lock_guard<std::recursive_mutex> guard(s->lock);
            s->dsps.erase(std::remove(s->dsps.begin(), s->dsps.end(), d), s->dsps.end());
            delete d;
            --gLiveObjects;
            return Result(result);
        }
    }
    *dsp = d;
    return OK;
}

Result System::createDSPByType(int type, DSP** dsp)
{
    KIT_FAULT("System::createDSPByType");
    int count = 0;
    // The lookup serves as the support test as well: a type without a table is refused, except the
    // mixer, which goes on with no effect and no parameters.
    const DSPParameterDesc* table = GetBuiltinEffectParameters(type, &count);
    if (type != DSP_TYPE_MIXER && table == nullptr)
        return ERR_UNSUPPORTED;
    if (dsp == nullptr)
        return ERR_INVALID_PARAM;
    DSPImpl* d = new DSPImpl();
    d->system = S(this);
    d->builtinType = type;
    d->state.instance = d;
    // Indexed by the type's number, so each name has to stay at its place, and a new type with a
    // parameter table needs its entry here.
    static const char* const kNames[] = {"", "Mixer", "", "Lowpass", "", "Highpass", "Echo", "", "Distortion",
                                         "", "",      "", "Chorus",  "", "",         "",     "", "SFX Reverb"};
    std::snprintf(d->description.name, sizeof d->description.name, "%s", kNames[type]);
    if (table != nullptr)
    {
        d->builtin = CreateBuiltinEffect(type);
        d->description.numparameters = count;
        d->description.paramdesc = const_cast<DSPParameterDesc*>(table);
        for (int i = 0; i < count; ++i)
            d->parameters.push_back(table[i].defaultval);
    }
    ++gLiveObjects;
    {
        std::lock_guard<std::recursive_mutex> guard(d->system->lock);
        d->system->dsps.push_back(d);
    }
    *dsp = d;
    return OK;
}

// Fills a new sound from the user's callback, from memory or from a named file. Failures are
// carried in result to the end instead of returning at once, because a non-blocking open still
// hands the object out, while a blocking one deletes it.
Result System::createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* info, Sound** sound)
{
    KIT_FAULT("System::createSound");
    SystemImpl* s = S(this);
    if (sound == nullptr)
        return ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!s->initialized)
        return ERR_UNINITIALIZED;
    SoundImpl* snd = new SoundImpl();
    snd->system = s;
    snd->mode = mode;
    snd->stream = (mode & MODE_CREATESTREAM) != 0;
    if (info != nullptr)
        snd->userData = info->userdata;
    Result result = OK;
    if (mode & MODE_OPENUSER)
    {
        if (info == nullptr || info->numchannels < 1 || info->numchannels > kMaxSoundChannels ||
            BytesPerSample(info->format) == 0 || info->defaultfrequency <= 0)
            result = ERR_INVALID_PARAM;
        else
        {
            snd->format = info->format;
            snd->channels = info->numchannels;
            snd->frequency = float(info->defaultfrequency);
            snd->read = info->pcmreadcallback;
            snd->setPosition = info->pcmsetposcallback;
            uint64_t bytes = info->length;
            // An endless length makes a stream even without the stream mode. Only the buffer is
            // allocated: with 4-byte frames and no size given, 400 frames take 1600 bytes. For an
            // endless sound streamFrames is not set here, and playSound uses that to tell the two
            // kinds apart.
            if (snd->stream || info->length == 0xFFFFFFFFu)
            {
                // The buffer is refilled as the mix plays it; a length other
                // than "endless" is the stream's, which ends or loops there.
                snd->endless = info->length == 0xFFFFFFFFu;
                const uint64_t frameBytes = uint64_t(BytesPerSample(snd->format)) * snd->channels;
                if (!snd->endless)
                    snd->streamFrames = info->length / frameBytes;
                const unsigned decode = info->decodebuffersize ? info->decodebuffersize : 400;
                bytes = uint64_t(decode) * frameBytes;
                snd->stream = true;
            }
            // The size is computed in 64 bits and tested before the allocation, so a huge buffer
            // request ends as an error and not as a wrapped, too small one.
            if (bytes > kMaxSoundBytes)
                result = ERR_MEMORY;
            else
            {
                snd->data.assign(size_t(bytes), 0);
                // The first fill runs inside createSound on the caller's thread, so the callback
                // and its user data must be ready by then. Without a callback the buffer stays
                // zeroed.
                if (snd->read != nullptr)
                    snd->read(snd, snd->data.data(), unsigned(snd->data.size()));
            }
        }
    }
    else
    {
        std::vector<uint8_t> bytes;
        if (mode & MODE_OPENMEMORY)
        {
            // The bytes are copied below, so the caller may free its buffer once the call returns.
            if (nameOrData == nullptr || info == nullptr || info->length == 0 || info->length > kMaxSoundBytes)
                result = ERR_INVALID_PARAM;
            else
                bytes.assign(reinterpret_cast<const uint8_t*>(nameOrData),
                             reinterpret_cast<const uint8_t*>(nameOrData) + info->length);
        }
        else if (nameOrData == nullptr)
            result = ERR_INVALID_PARAM;
        else
            result = ReadNamedFile(*s, nameOrData, info ? info->fileoffset : 0, info ? info->length : 0, bytes, info);
        if (result == OK)
        {
            // Raw data carries no header, so format and channels must come from info; only a
            // missing frequency has a fallback.
            if (mode & MODE_OPENRAW)
            {
                if (info == nullptr || info->numchannels < 1 || info->numchannels > kMaxSoundChannels ||
                    BytesPerSample(info->format) == 0)
                    result = ERR_FORMAT;
                else
                {
                    snd->format = info->format;
                    snd->channels = info->numchannels;
                    snd->frequency = info->defaultfrequency > 0 ? float(info->defaultfrequency) : 44100.0f;
                    snd->data.swap(bytes);
                }
            }
            else
            {
                // Readers are tried in turn, and only ERR_FORMAT passes the data on. Any other
                // error means that the reader's verdict stands, and it is returned without trying
                // the rest.
                result = ReadOwnFile(&ReadWaveFile, bytes, *snd);
                if (result == ERR_FORMAT)
                    result = OpenWithCodecs(*s, bytes, mode, info, *snd);
                if (result == ERR_FORMAT)
                    result = ReadOwnFile(&ReadOggVorbisFile, bytes, *snd);
            }
        }
    }
    // A sound with sub-sounds is only their container and has no frames of its own.
    if (result == OK && !snd->subSounds.empty())
        snd->frames = 0;
    else if (result == OK)
    {
        const size_t frameBytes = size_t(BytesPerSample(snd->format)) * snd->channels;
        // Cuts a partial frame off the end: 1027 bytes of 4-byte frames become 1024, which is 256
        // frames. Frame count, loop end and conversion below rely on whole frames.
        snd->data.resize(snd->data.size() / frameBytes * frameBytes);
        snd->frames = unsigned(snd->data.size() / frameBytes);
        snd->loopEnd = snd->frames;
        snd->Convert();
    }
    if (mode & MODE_NONBLOCKING)
    {
        // The open finishes at the next update, failed or not.
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        // The call succeeds even if the open failed. playSound answers ERR_NOTREADY until the next
        // update and ERR_FILE_BAD after it if there was an error.
        snd->openState = OPENSTATE_LOADING;
        snd->pendingState = result == OK ? OPENSTATE_READY : OPENSTATE_ERROR;
        s->loading.push_back(snd);
        s->sounds.push_back(snd);
        ++gLiveObjects;
        *sound = snd;
        return OK;
    }
    if (result != OK)
    {
        // The sub-sounds are already in the live count and the parent is not yet, so only they are
        // taken off it.
        for (SoundImpl* sub : snd->subSounds)
        {
            delete sub;
            --gLiveObjects;
        }
        delete snd;
        return result;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        s->sounds.push_back(snd);
    }
    ++gLiveObjects;
    *sound = snd;
    return OK;
}

// Takes the first free channel of the pool and starts it in the master group. A channel in use is
// not taken over, so a full pool gives ERR_CHANNEL_ALLOC.
Result System::playSound(int, Sound* sound, bool paused, Channel** channel)
{
    KIT_FAULT("System::playSound");
    SystemImpl* s = S(this);
    if (sound == nullptr)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    SoundImpl* snd = Impl(sound);
    if (snd->openState != OPENSTATE_READY)
        return snd->openState == OPENSTATE_LOADING ? ERR_NOTREADY : ERR_FILE_BAD;
    for (ChannelImpl* c : s->pool)
    {
        if (c->inUse)
            continue;
        *c = ChannelImpl();
        // The reset above wiped every field, the link to the system included.
        c->system = s;
        c->inUse = true;
        ++s->playingChannels;
        c->sound = snd;
        // A stream of known length plays from its start each time.
        if (snd->streamFrames != 0 && snd->playing == 0)
            snd->SeekStream(0);
        // Set under the same lock that the mix takes, so a sound started paused does not slip a
        // first block out.
        c->paused = paused;
        c->frequency = snd->frequency;
        c->loop = (snd->mode & MODE_LOOP_NORMAL) != 0;
        c->group = s->master;
        s->master->EditChannels().push_back(c);
        // While this is above 0, playing the same stream again does not seek it back to the start,
        // as that would also move the channel already playing it.
        ++snd->playing;
        ++gLiveObjects;
        if (channel)
            *channel = c;
        return OK;
    }
    return ERR_CHANNEL_ALLOC;
}

Result System::getChannelsPlaying(int* count)
{
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    *count = s->playingChannels;
    return OK;
}

// ---- 3D reverb objects: they keep their settings; no 3D reverb is rendered ----

Result System::createReverb(Reverb** reverb)
{
    KIT_FAULT("System::createReverb");
    SystemImpl* s = S(this);
    if (reverb == nullptr)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (!s->initialized)
        return ERR_UNINITIALIZED;
    ReverbImpl* r = new ReverbImpl();
    r->system = s;
    // Makes the level 0 in UpdateReverbZones, so a new reverb is silent until setProperties. When
    // active and in range, its other settings still weigh in the means.
    r->properties.Room = -10000;
    s->reverbs.push_back(r);
    ++gLiveObjects;
    *reverb = r;
    return OK;
}

Result Reverb::release()
{
    ReverbImpl* r = static_cast<ReverbImpl*>(this);
    {
        // The lock is needed only for the list: once the reverb is out of it, UpdateReverbZones
        // cannot reach it, and it can be deleted outside.
        std::lock_guard<std::recursive_mutex> guard(r->system->lock);
        auto& list = r->system->reverbs;
        list.erase(std::remove(list.begin(), list.end(), r), list.end());
    }
    delete r;
    --gLiveObjects;
    return OK;
}

Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
{
    ReverbImpl* r = static_cast<ReverbImpl*>(this);
    std::lock_guard<std::recursive_mutex> guard(r->system->lock);
    if (position)
        r->position = *position;
    // The distances are not checked against each other. A maximum of 0 or less takes the zone out,
    // and a minimum at or above the maximum gives a hard edge: with 20 and 10 the weight is 1 up
    // to 20 and 0 beyond.
    r->minDistance = minDistance;
    r->maxDistance = maxDistance;
    return OK;
}

Result Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance)
{
    ReverbImpl* r = static_cast<ReverbImpl*>(this);
    std::lock_guard<std::recursive_mutex> guard(r->system->lock);
    if (position)
        *position = r->position;
    if (minDistance)
        *minDistance = r->minDistance;
    if (maxDistance)
        *maxDistance = r->maxDistance;
    return OK;
}

Result Reverb::setProperties(const ReverbProperties* properties)
{
    ReverbImpl* r = static_cast<ReverbImpl*>(this);
    if (properties == nullptr)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(r->system->lock);
    // Stored only; the network takes the new values when the next update mixes the zones.
    r->properties = *properties;
    return OK;
}

Result Reverb::getProperties(ReverbProperties* properties)
{
    ReverbImpl* r = static_cast<ReverbImpl*>(this);
    std::lock_guard<std::recursive_mutex> guard(r->system->lock);
    *properties = r->properties;
    return OK;
}

Result Reverb::setActive(bool active)
{
    ReverbImpl* r = static_cast<ReverbImpl*>(this);
    std::lock_guard<std::recursive_mutex> guard(r->system->lock);
    // An inactive reverb loses its weight at the next update, but a tail already sounding rings
    // out.
    r->active = active;
    return OK;
}

Result Reverb::getActive(bool* active)
{
    ReverbImpl* r = static_cast<ReverbImpl*>(this);
    std::lock_guard<std::recursive_mutex> guard(r->system->lock);
    *active = r->active;
    return OK;
}
} // namespace AudioKit
