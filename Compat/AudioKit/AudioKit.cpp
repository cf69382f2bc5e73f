#include "Compat/AudioKit/AudioKit.h"

#include "Compat/AudioKit/AlsaOutput.h"
#include "Compat/AudioKit/BuiltinEffects.h"
#include "Compat/AudioKit/SoundFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GuardedFiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace AudioKit
{
namespace
{
constexpr uint64_t kMaxSoundBytes = kMaxDecodedSoundBytes;
constexpr int kMaxSoundChannels = kMaxDecodedChannels;

std::mutex gFaultLock;
struct Fault
{
    int result;
    int times;
};
std::map<std::string, Fault> gFaults;
std::atomic<int> gLiveObjects{0};
std::atomic<int> gSimulatedDrivers{-1};
std::atomic<int> gSimulatedSpeakerMode{2};
std::atomic<int> gSimulatedRate{48000};

std::vector<std::string>* gCallLog = nullptr;
std::vector<std::string>* gDetailLog = nullptr;
// Whether a detail log is set: frequent calls skip building their line.
std::atomic<bool> gDetailOn{false};

void Detail(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    if (gDetailLog != nullptr)
        gDetailLog->push_back(line);
}

int TakeFault(const char* call)
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    if (gCallLog != nullptr)
        gCallLog->push_back(call);
    auto it = gFaults.find(call);
    if (it == gFaults.end())
        return OK;
    const int result = it->second.result;
    if (it->second.times > 0 && --it->second.times == 0)
        gFaults.erase(it);
    return result;
}

#define KIT_FAULT(name)                                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const int fault = TakeFault(name))                                                                         \
            return Result(fault);                                                                                      \
    } while (0)

int SpeakerModeChannels(int mode)
{
    static const int kChannels[] = {2, 1, 2, 4, 5, 6, 8, 8};
    return mode >= 0 && mode <= 7 ? kChannels[mode] : 2;
}

int BytesPerSample(int format)
{
    switch (format)
    {
    case FORMAT_PCM8:
        return 1;
    case FORMAT_PCM16:
        return 2;
    case FORMAT_PCM24:
        return 3;
    case FORMAT_PCM32:
    case FORMAT_PCMFLOAT:
        return 4;
    default:
        return 0;
    }
}

float ReadSample(const uint8_t* p, int format)
{
    switch (format)
    {
    case FORMAT_PCM8:
        return float(int8_t(p[0])) * (1.0f / 128.0f);
    case FORMAT_PCM16:
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return float(v) * (1.0f / 32768.0f);
    }
    case FORMAT_PCM24:
    {
        int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(v) * (1.0f / 8388608.0f);
    }
    case FORMAT_PCM32:
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        return float(double(v) * (1.0 / 2147483648.0));
    }
    case FORMAT_PCMFLOAT:
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0.0f;
    }
}

struct SystemImpl;
struct GroupImpl;

struct ConnectionImpl : DSPConnection
{
    float mix = 1.0f;
};

struct DSPImpl : DSP
{
    SystemImpl* system = nullptr;
    DSPDescription description{};
    DSPState state{};
    void* userData = nullptr;
    int builtinType = 0;
    bool active = true;
    bool bypass = false;
    GroupImpl* owner = nullptr;
    std::vector<float> parameters;
    std::unique_ptr<BuiltinEffect> builtin;
    ConnectionImpl wet;
    ConnectionImpl dry;
    bool hasDry = false;
};

struct SoundImpl : Sound
{
    SystemImpl* system = nullptr;
    std::vector<uint8_t> data;
    std::vector<float> pcm; // the data as floats, interleaved
    int format = FORMAT_PCM16;
    int channels = 1;
    float frequency = 44100.0f;
    unsigned frames = 0;
    uint32_t mode = 0;
    int openState = OPENSTATE_READY;
    int pendingState = OPENSTATE_READY; // what a non-blocking open becomes at the next update
    void* userData = nullptr;
    unsigned loopStart = 0;
    unsigned loopEnd = 0;
    bool stream = false;
    bool endless = false;
    PCMReadCallback read = nullptr;
    int playing = 0;
    std::string name;
    std::vector<SoundImpl*> subSounds; // owned: a bank's samples
    std::vector<std::pair<unsigned, std::string>> syncPoints;

    void Convert()
    {
        const int bytes = BytesPerSample(format);
        const size_t count = bytes ? data.size() / size_t(bytes) : 0;
        pcm.resize(count);
        if (format == FORMAT_PCMFLOAT)
            std::memcpy(pcm.data(), data.data(), count * 4);
        else
            for (size_t i = 0; i < count; ++i)
                pcm[i] = ReadSample(&data[i * size_t(bytes)], format);
    }
    void Refill()
    {
        if (read != nullptr && !data.empty())
        {
            // A reader with nothing ready plays silence, not the last block.
            if (read(this, data.data(), unsigned(data.size())) != OK)
                std::fill(data.begin(), data.end(), uint8_t(0));
            Convert();
        }
    }
};

struct ChannelImpl : Channel
{
    SystemImpl* system = nullptr;
    bool inUse = false;
    bool ending = false;
    SoundImpl* sound = nullptr;
    GroupImpl* group = nullptr;
    double position = 0.0;
    float volume = 1.0f;
    float frequency = 44100.0f;
    float pan = 0.0f;
    bool paused = false;
    bool mute = false;
    bool loop = false;
    int priority = 128;
    uint64_t delays[4] = {};
    bool delaySet[4] = {};
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    bool audible = false;
    Vector position3D{}, velocity3D{}, cone{};
    ReverbChannelProperties reverb{};
    float panLevel = 1.0f;
    float spread = 0.0f;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    // 3D gain and pan, worked out by update() on the calling thread.
    float attenuation3D = 1.0f;
    float pan3D = 0.0f;
};

struct GroupImpl : ChannelGroup
{
    SystemImpl* system = nullptr;
    std::string name;
    float volume = 1.0f;
    bool mute = false;
    bool paused = false;
    GroupImpl* parent = nullptr;
    ConnectionImpl connection;
    std::vector<GroupImpl*> children;
    std::vector<DSPImpl*> dsps;
    std::vector<ChannelImpl*> channels;
    std::vector<float> buffer;
    std::vector<float> scratch;
    std::vector<float> input;
    float audibilityFactor = 1.0f;
    DSPImpl* head = nullptr; // made on first ask, owned
    ~GroupImpl() { delete head; }
};

struct SystemImpl : System
{
    std::recursive_mutex lock;
    int output = OUTPUT_AUTODETECT;
    int driver = 0;
    int speakerMode = 2;
    unsigned bufferLength = 1024;
    int bufferCount = 4;
    int sampleRate = 44100;
    int formatValue = FORMAT_PCMFLOAT;
    int outputChannelsAsked = 0;
    int maxInputChannels = 6;
    int resampler = 1;
    int softwareChannels = 64;
    bool initialized = false;
    bool simulated = false;
    uint64_t clock = 0;
    GroupImpl* master = nullptr;
    std::vector<ChannelImpl*> pool;
    // Channels in use and not ending: kept, so that a tree with none
    // answers without a walk.
    int playingChannels = 0;
    std::vector<GroupImpl*> groups;
    // Everything made and not yet released: the system frees what is left.
    std::vector<SoundImpl*> sounds;
    std::vector<std::pair<unsigned, CodecDescription>> codecs;
    std::vector<DSPImpl*> dsps;
    std::vector<SoundImpl*> loading;
    std::vector<ChannelImpl*> ended;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    std::vector<float> block;
    FILE* capture = nullptr;
    uint64_t capturedFrames = 0;
    void* alsa = nullptr;
    std::thread mixer;
    std::atomic<bool> stopMixer{false};
    RolloffCallback rolloff = nullptr;
    Vector listenerPosition{}, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    std::vector<struct ReverbImpl*> reverbs;
    struct Recording
    {
        SoundImpl* sound = nullptr;
        bool loop = false;
        unsigned position = 0;
        uint64_t written = 0;
        uint64_t carry = 0;
        float sineFrequency = 0.0f;
        float amplitude = 0.0f;
    };
    std::vector<Recording> recordings; // by record driver

    void Update3D();
    void AdvanceRecordings(unsigned frames);
    void StopRecordingsInto(SoundImpl* sound);

    int OutputChannels() const
    {
        return outputChannelsAsked > 0 ? outputChannelsAsked : SpeakerModeChannels(speakerMode);
    }
    int DriverCount() const
    {
        const int simulatedCount = gSimulatedDrivers.load();
        if (simulatedCount >= 0)
            return simulatedCount;
        // A run that captures the no-sound mix asks for no device.
        const char* capturePath = std::getenv("QUELT_AUDIO_CAPTURE");
        if (capturePath != nullptr && *capturePath != 0)
            return 0;
        return AlsaDeviceOpens() ? 1 : 0;
    }

    void MixBlock(unsigned frames);
    void MixGroup(GroupImpl& group, unsigned frames, int channels);
    void ProcessUnit(GroupImpl& group, DSPImpl& dsp, unsigned frames, int channels);
    void MixConnections(GroupImpl& group, DSPImpl& dsp);
    void RenderChannel(ChannelImpl& channel, float* out, unsigned frames, int channels);
    void EndChannel(ChannelImpl& channel);
    void FireEnds(std::vector<ChannelImpl*>& ends);
    void WriteCapture(unsigned frames);
    void OpenCapture();
    void CloseCapture();
    void DetachChannel(ChannelImpl& channel);
};

struct ReverbImpl : Reverb
{
    SystemImpl* system = nullptr;
    ReverbProperties properties{};
    Vector position{};
    float minDistance = 0.0f, maxDistance = 0.0f;
    bool active = false;
};

SystemImpl* S(System* s)
{
    return static_cast<SystemImpl*>(s);
}
SoundImpl* Impl(Sound* s)
{
    return static_cast<SoundImpl*>(s);
}
ChannelImpl* Impl(Channel* c)
{
    return static_cast<ChannelImpl*>(c);
}
GroupImpl* Impl(ChannelGroup* g)
{
    return static_cast<GroupImpl*>(g);
}
DSPImpl* Impl(DSP* d)
{
    return static_cast<DSPImpl*>(d);
}

void SystemImpl::DetachChannel(ChannelImpl& channel)
{
    if (channel.group != nullptr)
    {
        auto& list = channel.group->channels;
        list.erase(std::remove(list.begin(), list.end(), &channel), list.end());
        channel.group = nullptr;
    }
}

void SystemImpl::EndChannel(ChannelImpl& channel)
{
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
    for (ChannelImpl* channel : ends)
        if (channel->callback != nullptr)
            channel->callback(channel, CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (ChannelImpl* channel : ends)
    {
        if (channel->sound != nullptr)
            --channel->sound->playing;
        *channel = ChannelImpl();
        channel->system = this;
        --gLiveObjects;
    }
}

void SystemImpl::RenderChannel(ChannelImpl& c, float* out, unsigned frames, int outChannels)
{
    SoundImpl* sound = c.sound;
    if (sound == nullptr || c.ending || sound->frames == 0)
        return;
    unsigned begin = 0;
    unsigned end = frames;
    if (c.delaySet[DELAYTYPE_DSPCLOCK_START])
    {
        const uint64_t start = c.delays[DELAYTYPE_DSPCLOCK_START];
        if (start >= clock + frames)
            return;
        if (start > clock)
            begin = unsigned(start - clock);
    }
    bool endsHere = false;
    if (c.delaySet[DELAYTYPE_DSPCLOCK_END])
    {
        const uint64_t stop = c.delays[DELAYTYPE_DSPCLOCK_END];
        if (stop <= clock + begin)
        {
            EndChannel(c);
            return;
        }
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
    if (c.paused || (c.group != nullptr && c.group->paused))
        return;

    const int sc = sound->channels;
    float gain = c.mute ? 0.0f : c.volume;
    float pan = c.pan;
    if (sound->mode & MODE_3D)
    {
        const float blend = std::clamp(c.panLevel, 0.0f, 1.0f);
        gain *= 1.0f - blend + blend * c.attenuation3D;
        pan = std::clamp((1.0f - blend) * c.pan + blend * c.pan3D, -1.0f, 1.0f);
    }
    float gains[kMaxSoundChannels] = {};
    float left = pan <= 0.0f ? 1.0f : 1.0f - pan;
    float right = pan >= 0.0f ? 1.0f : 1.0f + pan;
    if (outChannels == 1)
        left = right = 1.0f;
    const bool render = c.audible;
    const double step = double(c.frequency) / double(sampleRate);
    const bool loops = c.loop || sound->endless;
    const unsigned loopEnd =
        sound->loopEnd > sound->loopStart && sound->loopEnd <= sound->frames ? sound->loopEnd : sound->frames;
    unsigned i = begin;
    while (i < end)
    {
        if (c.position >= double(loopEnd) || (c.position >= double(sound->frames)))
        {
            if (sound->stream && sound->read != nullptr)
            {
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
        const float* pcm = sound->pcm.data();
        if (step == 1.0 && c.position == std::floor(c.position))
        {
            // Sample-exact copy: the common case of a sound at the output rate.
            size_t at = size_t(c.position);
            const unsigned count = unsigned(std::min<size_t>(end - i, loopEnd - at));
            if (render)
            {
                float* o = out + size_t(i) * outChannels;
                if (sc == 1)
                {
                    const float* s = pcm + at;
                    if (outChannels >= 2)
                    {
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
                    const int used = std::min(sc, outChannels);
                    for (int ch = 0; ch < used; ++ch)
                        gains[ch] = gain * (ch == 0 ? left : (ch == 1 ? right : 1.0f));
                    const float* s = pcm + at * size_t(sc);
                    for (unsigned k = 0; k < count; ++k, o += outChannels, s += sc)
                        for (int ch = 0; ch < used; ++ch)
                            o[ch] += s[ch] * gains[ch];
                }
            }
            c.position += count;
            i += count;
            continue;
        }
        // Resampled: linear between the two neighbours.
        const size_t at = size_t(c.position);
        const float t = float(c.position - double(at));
        const size_t next = at + 1 < sound->frames ? at + 1 : (loops ? sound->loopStart : at);
        if (render)
        {
            float* o = out + size_t(i) * outChannels;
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
        c.position += step;
        ++i;
    }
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
        group.scratch.resize(samples);
        dsp.builtin->Process(group.buffer.data(), group.scratch.data(), frames, channels, sampleRate);
        group.buffer.swap(group.scratch);
        return;
    }
    if (dsp.description.read == nullptr)
        return;
    group.scratch.assign(samples, 0.0f);
    int outChannels = channels;
    if (dsp.description.read(&dsp.state, group.buffer.data(), group.scratch.data(), frames, channels, outChannels) ==
        OK)
        group.buffer.swap(group.scratch);
}

// The unit's output through its wet connection plus its input through its
// dry connection (group.input holds the input).
void SystemImpl::MixConnections(GroupImpl& group, DSPImpl& dsp)
{
    const float wet = dsp.wet.mix;
    const float dry = dsp.hasDry ? dsp.dry.mix : 0.0f;
    float* b = group.buffer.data();
    const float* in = group.input.data();
    for (size_t i = 0; i < group.buffer.size(); ++i)
        b[i] = b[i] * wet + in[i] * dry;
}

void SystemImpl::MixGroup(GroupImpl& group, unsigned frames, int channels)
{
    const size_t samples = size_t(frames) * channels;
    group.buffer.assign(samples, 0.0f);
    if (group.head != nullptr && !group.head->active)
        return;
    for (GroupImpl* child : group.children)
    {
        MixGroup(*child, frames, channels);
        const float mix = child->connection.mix;
        float* b = group.buffer.data();
        const float* c = child->buffer.data();
        for (size_t i = 0; i < samples; ++i)
            b[i] += c[i] * mix;
    }
    // A copy: an end inside the pass unlinks the channel from the list.
    std::vector<ChannelImpl*> members = group.channels;
    for (ChannelImpl* channel : members)
        RenderChannel(*channel, group.buffer.data(), frames, channels);
    for (DSPImpl* dsp : group.dsps)
    {
        const bool connected = dsp->hasDry || dsp->wet.mix != 1.0f;
        if (connected)
            group.input = group.buffer;
        if (!dsp->active || dsp->bypass)
        {
            if (connected)
                MixConnections(group, *dsp);
            continue;
        }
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
    const float gain = group.mute ? 0.0f : group.volume;
    if (gain != 1.0f)
        for (float& v : group.buffer)
            v *= gain;
}

void SystemImpl::MixBlock(unsigned frames)
{
    const int channels = OutputChannels();
    // The first softwareChannels channels that play are heard; the others
    // advance as virtual voices.
    int heard = 0;
    for (ChannelImpl* channel : pool)
        if (channel->inUse && !channel->ending)
            channel->audible = !channel->paused && heard < softwareChannels && (++heard, true);
    if (master != nullptr)
    {
        MixGroup(*master, frames, channels);
        block = master->buffer;
    }
    else
        block.assign(size_t(frames) * channels, 0.0f);
    // Channels of groups outside the tree (none after init) advance alone.
    clock += frames;
    AdvanceRecordings(frames);
}

void SystemImpl::AdvanceRecordings(unsigned frames)
{
    for (Recording& r : recordings)
    {
        if (r.sound == nullptr)
            continue;
        SoundImpl& snd = *r.sound;
        const uint64_t rate = uint64_t(snd.frequency);
        r.carry += uint64_t(frames) * rate;
        uint64_t count = r.carry / uint64_t(sampleRate);
        r.carry %= uint64_t(sampleRate);
        const int bytes = BytesPerSample(snd.format);
        const unsigned length = snd.frames;
        while (count > 0 && r.sound != nullptr)
        {
            const double phase = 2.0 * 3.14159265358979323846 * double(r.sineFrequency) / double(rate);
            const float v = float(double(r.amplitude) * std::sin(phase * double(r.written)));
            uint8_t* p = &snd.data[size_t(r.position) * size_t(bytes)];
            switch (snd.format)
            {
            case FORMAT_PCM8:
                p[0] = uint8_t(int8_t(std::lrint(v * 127.0f)));
                break;
            case FORMAT_PCM16:
            {
                const int16_t q = int16_t(std::lrint(v * 32767.0f));
                std::memcpy(p, &q, 2);
                break;
            }
            case FORMAT_PCM24:
            {
                const int32_t q = int32_t(std::lrint(double(v) * 8388607.0));
                p[0] = uint8_t(q);
                p[1] = uint8_t(q >> 8);
                p[2] = uint8_t(q >> 16);
                break;
            }
            case FORMAT_PCM32:
            {
                const int32_t q = int32_t(std::llrint(double(v) * 2147483647.0));
                std::memcpy(p, &q, 4);
                break;
            }
            default:
                std::memcpy(p, &v, 4);
                break;
            }
            snd.pcm[r.position] = ReadSample(p, snd.format);
            ++r.written;
            --count;
            if (++r.position >= length)
            {
                r.position = 0;
                // A recording without loop ends when the sound is full.
                if (!r.loop)
                    r = Recording();
            }
        }
    }
}

void SystemImpl::StopRecordingsInto(SoundImpl* sound)
{
    for (Recording& r : recordings)
        if (r.sound == sound)
            r = Recording();
}

void SystemImpl::OpenCapture()
{
    const char* path = std::getenv("QUELT_AUDIO_CAPTURE");
    if (path == nullptr || *path == 0)
        return;
    // The file goes in place under a fresh name, never through a link
    // planted at its name; the header follows once the file is there.
    std::string error;
    int fd = -1;
    if (!PutFileInPlace(path, nullptr, 0, error, &fd) || (capture = fdopen(fd, "wb")) == nullptr)
    {
        if (fd >= 0)
            ::close(fd);
        ErrorString(("The audio capture file '" + std::string(path) +
                     "' is not written: " + (error.empty() ? std::string("it cannot be opened") : error) + ".")
                        .c_str());
        return;
    }
    capturedFrames = 0;
    WriteCapture(0);
}

// A float WAV whose header is rewritten after every block, so that the
// file is whole even when the process ends without closing the kit.
void SystemImpl::WriteCapture(unsigned frames)
{
    if (capture == nullptr)
        return;
    const int channels = OutputChannels();
    if (frames > 0)
    {
        std::fseek(capture, 0, SEEK_END);
        std::fwrite(block.data(), sizeof(float), size_t(frames) * channels, capture);
        capturedFrames += frames;
    }
    const uint32_t dataBytes = uint32_t(capturedFrames * channels * 4);
    uint8_t header[58];
    auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
    auto put16 = [&](int at, uint16_t v) { std::memcpy(header + at, &v, 2); };
    std::memcpy(header, "RIFF", 4);
    put32(4, 50 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 18);
    put16(20, 3); // IEEE float
    put16(22, uint16_t(channels));
    put32(24, uint32_t(sampleRate));
    put32(28, uint32_t(sampleRate) * channels * 4);
    put16(32, uint16_t(channels * 4));
    put16(34, 32);
    put16(36, 0);
    std::memcpy(header + 38, "fact", 4);
    put32(42, 4);
    put32(46, uint32_t(capturedFrames));
    std::memcpy(header + 50, "data", 4);
    put32(54, dataBytes);
    std::fseek(capture, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, capture);
    std::fflush(capture);
}

void SystemImpl::CloseCapture()
{
    if (capture != nullptr)
    {
        std::fclose(capture);
        capture = nullptr;
    }
}

// Reads a whole named file through the sound's own file callbacks, else the
// system's installed ones (or stdio). The reported size is only an upper
// bound (a download estimates it): the bytes are read in pieces up to the
// first short read, and never more than a sound may hold.
Result ReadNamedFile(SystemImpl& system, const char* name, unsigned offset, unsigned length,
                     std::vector<uint8_t>& bytes, const CreateSoundExInfo* info = nullptr)
{
    FileOpenCallback fileOpen = system.fileOpen;
    FileCloseCallback fileClose = system.fileClose;
    FileReadCallback fileRead = system.fileRead;
    FileSeekCallback fileSeek = system.fileSeek;
    if (info != nullptr && info->useropen != nullptr && info->userclose != nullptr && info->userread != nullptr &&
        info->userseek != nullptr)
    {
        fileOpen = info->useropen;
        fileClose = info->userclose;
        fileRead = info->userread;
        fileSeek = info->userseek;
    }
    if (fileOpen != nullptr)
    {
        unsigned size = 0;
        void* handle = nullptr;
        void* user = nullptr;
        int result = fileOpen(name, 0, &size, &handle, &user);
        if (result != OK)
            return Result(result);
        if (offset > size)
        {
            fileClose(handle, user);
            return ERR_FILE_BAD;
        }
        const uint64_t wanted = length != 0 ? std::min(length, size - offset) : size - offset;
        if (offset != 0 && (result = fileSeek(handle, offset, user)) != OK)
        {
            fileClose(handle, user);
            return ERR_FILE_COULDNOTSEEK;
        }
        const uint64_t count = std::min<uint64_t>(wanted, kMaxSoundBytes);
        constexpr uint64_t kPiece = 1u << 16;
        bytes.clear();
        result = OK;
        while (bytes.size() < count && result == OK)
        {
            const size_t at = bytes.size();
            const unsigned ask = unsigned(std::min<uint64_t>(kPiece, count - at));
            bytes.resize(at + ask);
            unsigned got = 0;
            result = fileRead(handle, bytes.data() + at, ask, &got, user);
            bytes.resize(at + std::min(got, ask));
            if (got < ask && result == OK)
                result = ERR_FILE_EOF;
        }
        fileClose(handle, user);
        if (result != OK && result != ERR_FILE_EOF)
            return Result(result);
        return OK;
    }
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return ERR_FILE_NOTFOUND;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    if (size < 0 || uint64_t(size) > kMaxSoundBytes || offset > uint64_t(size))
    {
        std::fclose(file);
        return ERR_FILE_BAD;
    }
    const size_t count = length != 0 ? std::min<size_t>(length, size_t(size) - offset) : size_t(size) - offset;
    std::fseek(file, long(offset), SEEK_SET);
    bytes.resize(count);
    bytes.resize(std::fread(bytes.data(), 1, count, file));
    std::fclose(file);
    return OK;
}

// A file the kit reads itself (WAVE, Ogg Vorbis), as the sound's data.
Result ReadOwnFile(Result (*reader)(const std::vector<uint8_t>&, DecodedSound&), const std::vector<uint8_t>& bytes,
                   SoundImpl& sound)
{
    DecodedSound decoded;
    const Result result = reader(bytes, decoded);
    if (result != OK)
        return result;
    sound.format = decoded.format;
    sound.channels = decoded.channels;
    sound.frequency = decoded.frequency;
    sound.data.swap(decoded.data);
    return OK;
}

// Opens the bytes with the first codec that knows them and decodes every
// sub-sound into the container.
Result OpenWithCodecs(SystemImpl& system, const std::vector<uint8_t>& bytes, uint32_t mode, CreateSoundExInfo* info,
                      SoundImpl& container)
{
    if (bytes.size() > 0xFFFFFFFFu)
        return ERR_FORMAT;
    std::vector<std::pair<unsigned, CodecDescription>> codecs;
    {
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        codecs = system.codecs;
    }
    // The kit holds sounds decoded, so codecs are opened for decoding.
    const uint32_t codecMode = mode & ~MODE_CREATECOMPRESSEDSAMPLE;
    for (auto& entry : codecs)
    {
        const CodecDescription& codec = entry.second;
        CodecState state;
        state.fileData = bytes.data();
        state.fileSize = unsigned(bytes.size());
        state.system = &system;
        int result = codec.open(&state, codecMode, info);
        if (result == ERR_FORMAT)
        {
            if (codec.close)
                codec.close(&state);
            continue;
        }
        std::vector<CodecWaveFormat> formats(size_t(std::max(0, state.numsubsounds)));
        int widest = 0;
        for (size_t i = 0; result == OK && i < formats.size(); ++i)
        {
            formats[i] = CodecWaveFormat{};
            result = codec.getwaveformat(&state, int(i), &formats[i]);
            widest = std::max(widest, formats[i].channels);
        }
        uint64_t total = 0;
        for (size_t i = 0; result == OK && i < formats.size(); ++i)
        {
            const CodecWaveFormat& format = formats[i];
            const int channels = (mode & MODE_CREATESTREAM) ? widest : format.channels;
            const int bytesPerSample = BytesPerSample(format.format);
            if (channels < 1 || channels > kMaxSoundChannels || format.frequency <= 0 || bytesPerSample == 0 ||
                format.format == FORMAT_PCM24 || format.format == FORMAT_PCM32)
            {
                result = ERR_FORMAT;
                break;
            }
            if ((result = codec.setposition(&state, int(i), 0, TIMEUNIT_PCM)) != OK)
                break;
            auto* sub = new SoundImpl();
            sub->system = &system;
            sub->mode = mode;
            sub->format = format.format;
            sub->channels = channels;
            sub->frequency = float(format.frequency);
            sub->name.assign(format.name, strnlen(format.name, sizeof format.name));
            const uint64_t frameBytes = uint64_t(bytesPerSample) * unsigned(channels);
            const uint64_t wanted = uint64_t(format.lengthpcm) * frameBytes;
            uint8_t chunk[16384];
            while (sub->data.size() < wanted)
            {
                const unsigned ask =
                    unsigned(std::min<uint64_t>(sizeof chunk / frameBytes * frameBytes, wanted - sub->data.size()));
                unsigned got = 0;
                const int r = codec.read(&state, chunk, ask, &got);
                got = std::min(got, ask);
                if (total + got > kMaxSoundBytes)
                {
                    result = ERR_MEMORY;
                    break;
                }
                total += got;
                sub->data.insert(sub->data.end(), chunk, chunk + got);
                if (r == ERR_FILE_EOF || got == 0)
                    break;
                if (r != OK)
                {
                    result = r;
                    break;
                }
            }
            sub->data.resize(size_t(sub->data.size() / frameBytes * frameBytes));
            sub->frames = unsigned(sub->data.size() / frameBytes);
            sub->loopEnd = sub->frames;
            if (format.loopstart >= 0 && format.loopend >= format.loopstart && unsigned(format.loopend) < sub->frames)
            {
                sub->loopStart = unsigned(format.loopstart);
                sub->loopEnd = unsigned(format.loopend) + 1;
            }
            sub->Convert();
            container.subSounds.push_back(sub);
            ++gLiveObjects;
            if (result == OK && codec.soundcreated)
                result = codec.soundcreated(&state, int(i), sub);
        }
        if (codec.close)
            codec.close(&state);
        if (result == OK && container.subSounds.empty())
            result = ERR_FORMAT;
        return Result(result);
    }
    return ERR_FORMAT;
}
} // namespace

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

void SetFaultForTests(const char* call, int result, int times)
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gFaults[call] = Fault{result, times};
}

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
}

void ClearFaultsForTests()
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gFaults.clear();
}

void SetSimulatedDriversForTests(int count, int speakerMode, int sampleRate)
{
    gSimulatedDrivers = count;
    gSimulatedSpeakerMode = speakerMode;
    gSimulatedRate = sampleRate;
}

namespace
{
thread_local const std::vector<float>* gLastBlock = nullptr;
thread_local int gLastBlockChannels = 0;
} // namespace

namespace
{
bool gRecordDriversSet = false;
std::vector<RecordDriverForTests> gRecordDrivers;

// The drivers of the tests, else of the environment: "Name=440;Name 2=1000".
std::vector<RecordDriverForTests> RecordDrivers()
{
    {
        std::lock_guard<std::mutex> lock(gFaultLock);
        if (gRecordDriversSet)
            return gRecordDrivers;
    }
    std::vector<RecordDriverForTests> drivers;
    const char* text = std::getenv("QUELT_AUDIO_RECORD_DRIVERS");
    if (text == nullptr)
        return drivers;
    std::string all(text);
    size_t start = 0;
    while (start < all.size() && drivers.size() < 16)
    {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string item = all.substr(start, end - start);
        start = end + 1;
        const size_t eq = item.rfind('=');
        RecordDriverForTests d;
        d.name = item.substr(0, eq);
        if (eq != std::string::npos)
        {
            const double f = std::atof(item.c_str() + eq + 1);
            if (f > 0.0 && f < 24000.0)
                d.sineFrequency = float(f);
        }
        if (!d.name.empty())
            drivers.push_back(d);
    }
    return drivers;
}
} // namespace

void SetRecordDriversForTests(const std::vector<RecordDriverForTests>& drivers)
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gRecordDriversSet = true;
    gRecordDrivers = drivers;
}

void ClearRecordDriversForTests()
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gRecordDriversSet = false;
    gRecordDrivers.clear();
}

Result System::getRecordNumDrivers(int* count)
{
    KIT_FAULT("System::getRecordNumDrivers");
    if (count == nullptr)
        return ERR_INVALID_PARAM;
    *count = int(RecordDrivers().size());
    return OK;
}

Result System::getRecordDriverInfo(int id, char* name, int nameLength, void* guid)
{
    KIT_FAULT("System::getRecordDriverInfo");
    const std::vector<RecordDriverForTests> drivers = RecordDrivers();
    if (id < 0 || size_t(id) >= drivers.size() || guid != nullptr)
        return ERR_INVALID_PARAM;
    if (name != nullptr && nameLength > 0)
    {
        const size_t n = std::min(drivers[size_t(id)].name.size(), size_t(nameLength - 1));
        std::memcpy(name, drivers[size_t(id)].name.data(), n);
        name[n] = 0;
    }
    return OK;
}

Result System::getRecordDriverCaps(int id, unsigned* caps, int* minFrequency, int* maxFrequency)
{
    KIT_FAULT("System::getRecordDriverCaps");
    const std::vector<RecordDriverForTests> drivers = RecordDrivers();
    if (id < 0 || size_t(id) >= drivers.size())
        return ERR_INVALID_PARAM;
    if (caps)
        *caps = drivers[size_t(id)].caps;
    if (minFrequency)
        *minFrequency = drivers[size_t(id)].minFrequency;
    if (maxFrequency)
        *maxFrequency = drivers[size_t(id)].maxFrequency;
    return OK;
}

Result System::recordStart(int id, Sound* sound, bool loop)
{
    KIT_FAULT("System::recordStart");
    SystemImpl* s = S(this);
    const std::vector<RecordDriverForTests> drivers = RecordDrivers();
    if (id < 0 || size_t(id) >= drivers.size() || sound == nullptr)
        return ERR_INVALID_PARAM;
    SoundImpl* snd = Impl(sound);
    if (!(snd->mode & MODE_OPENUSER) || snd->channels != 1 || snd->frames == 0 || snd->stream)
        return ERR_FORMAT;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (!s->initialized)
        return ERR_UNINITIALIZED;
    if (s->recordings.size() <= size_t(id))
        s->recordings.resize(size_t(id) + 1);
    SystemImpl::Recording& r = s->recordings[size_t(id)];
    r = SystemImpl::Recording();
    r.sound = snd;
    r.loop = loop;
    r.sineFrequency = drivers[size_t(id)].sineFrequency;
    r.amplitude = drivers[size_t(id)].amplitude;
    return OK;
}

Result System::recordStop(int id)
{
    KIT_FAULT("System::recordStop");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (id < 0)
        return ERR_INVALID_PARAM;
    if (size_t(id) < s->recordings.size())
        s->recordings[size_t(id)] = SystemImpl::Recording();
    return OK;
}

Result System::isRecording(int id, bool* recording)
{
    KIT_FAULT("System::isRecording");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (id < 0 || recording == nullptr)
        return ERR_INVALID_PARAM;
    *recording = size_t(id) < s->recordings.size() && s->recordings[size_t(id)].sound != nullptr;
    return OK;
}

Result System::getRecordPosition(int id, unsigned* position)
{
    KIT_FAULT("System::getRecordPosition");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (id < 0 || position == nullptr)
        return ERR_INVALID_PARAM;
    *position = size_t(id) < s->recordings.size() ? s->recordings[size_t(id)].position : 0u;
    return OK;
}

size_t GetLastBlockForTests(const float** samples, int* channels)
{
    if (gLastBlock == nullptr)
        return 0;
    *samples = gLastBlock->data();
    *channels = gLastBlockChannels;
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
    s->close();
    const std::vector<DSPImpl*> dsps = s->dsps;
    for (DSPImpl* dsp : dsps)
        dsp->release();
    const std::vector<SoundImpl*> sounds = s->sounds;
    for (SoundImpl* sound : sounds)
        sound->release();
    const std::vector<ReverbImpl*> reverbs = s->reverbs;
    for (ReverbImpl* reverb : reverbs)
        reverb->release();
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
    if (outputChannels)
        *outputChannels = s->OutputChannels();
    if (maxInputChannels)
        *maxInputChannels = s->maxInputChannels;
    if (resampler)
        *resampler = s->resampler;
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

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    KIT_FAULT("System::set3DRolloffCallback");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    s->rolloff = callback;
    return OK;
}

Result System::set3DSettings(float, float, float)
{
    KIT_FAULT("System::set3DSettings");
    return OK;
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector*, const Vector* forward,
                                       const Vector* up)
{
    KIT_FAULT("System::set3DListenerAttributes");
    if (listener != 0)
        return ERR_INVALID_PARAM;
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (position)
        s->listenerPosition = *position;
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

void SystemImpl::Update3D()
{
    const Vector f = listenerForward, u = listenerUp;
    // Left-handed axes: right = up x forward.
    Vector right{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    const float rightLength = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
    for (ChannelImpl* c : pool)
    {
        if (!c->inUse || c->ending || c->sound == nullptr || !(c->sound->mode & MODE_3D))
            continue;
        const float dx = c->position3D.x - listenerPosition.x, dy = c->position3D.y - listenerPosition.y,
                    dz = c->position3D.z - listenerPosition.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        c->attenuation3D = rolloff != nullptr ? rolloff(c, distance) : 1.0f;
        c->pan3D =
            distance > 1e-6f && rightLength > 1e-6f
                ? std::clamp((dx * right.x + dy * right.y + dz * right.z) / (distance * rightLength), -1.0f, 1.0f)
                : 0.0f;
    }
}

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
    s->pool.resize(size_t(maxChannels));
    for (ChannelImpl*& channel : s->pool)
    {
        channel = new ChannelImpl();
        channel->system = s;
    }
    s->master = new GroupImpl();
    s->master->system = s;
    s->master->name = "ChannelGroup";
    ++gLiveObjects;
    s->clock = 0;
    s->initialized = true;
    if (s->output == OUTPUT_NOSOUND)
        s->OpenCapture();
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
                        std::lock_guard<std::recursive_mutex> mixGuard(s->lock);
                        s->MixBlock(s->bufferLength);
                        out = s->block;
                    }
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
    if (s->mixer.joinable())
    {
        s->stopMixer = true;
        s->mixer.join();
    }
    AlsaClose(s->alsa);
    s->alsa = nullptr;
    std::vector<ChannelImpl*> ends;
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        if (!s->initialized)
            return OK;
        for (ChannelImpl* channel : s->pool)
            s->EndChannel(*channel);
        ends.swap(s->ended);
    }
    s->FireEnds(ends);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    for (ChannelImpl* channel : s->pool)
        delete channel;
    s->pool.clear();
    // The groups go with the mixer; their DSPs stay until released.
    for (GroupImpl* group : s->groups)
    {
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
        for (SoundImpl* sound : s->loading)
            sound->openState = sound->pendingState;
        s->loading.clear();
        s->Update3D();
        if (s->alsa == nullptr)
        {
            s->MixBlock(s->bufferLength);
            s->WriteCapture(s->bufferLength);
            gLastBlock = &s->block;
            gLastBlockChannels = s->OutputChannels();
        }
        ends.swap(s->ended);
    }
    s->FireEnds(ends);
    return OK;
}

Result System::getDSPClock(unsigned* hi, unsigned* lo)
{
    KIT_FAULT("System::getDSPClock");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    *hi = unsigned(s->clock >> 32);
    *lo = unsigned(s->clock & 0xFFFFFFFFu);
    return OK;
}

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
    d->description = *description;
    d->description.name[31] = 0;
    d->userData = description->userdata;
    d->state.instance = d;
    for (int i = 0; i < std::max(0, description->numparameters) && description->paramdesc != nullptr; ++i)
        d->parameters.push_back(description->paramdesc[i].defaultval);
    ++gLiveObjects;
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        s->dsps.push_back(d);
    }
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
    const DSPParameterDesc* table = GetBuiltinEffectParameters(type, &count);
    if (type != DSP_TYPE_MIXER && table == nullptr)
        return ERR_UNSUPPORTED;
    if (dsp == nullptr)
        return ERR_INVALID_PARAM;
    DSPImpl* d = new DSPImpl();
    d->system = S(this);
    d->builtinType = type;
    d->state.instance = d;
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
            uint64_t bytes = info->length;
            if (snd->stream || info->length == 0xFFFFFFFFu)
            {
                snd->endless = info->length == 0xFFFFFFFFu;
                const unsigned decode = info->decodebuffersize ? info->decodebuffersize : 400;
                bytes = uint64_t(decode) * BytesPerSample(snd->format) * snd->channels;
                snd->stream = true;
            }
            if (bytes > kMaxSoundBytes)
                result = ERR_MEMORY;
            else
            {
                snd->data.assign(size_t(bytes), 0);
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
                result = ReadOwnFile(&ReadWaveFile, bytes, *snd);
                if (result == ERR_FORMAT)
                    result = OpenWithCodecs(*s, bytes, mode, info, *snd);
                if (result == ERR_FORMAT)
                    result = ReadOwnFile(&ReadOggVorbisFile, bytes, *snd);
            }
        }
    }
    if (result == OK && !snd->subSounds.empty())
        snd->frames = 0;
    else if (result == OK)
    {
        const size_t frameBytes = size_t(BytesPerSample(snd->format)) * snd->channels;
        snd->data.resize(snd->data.size() / frameBytes * frameBytes);
        snd->frames = unsigned(snd->data.size() / frameBytes);
        snd->loopEnd = snd->frames;
        snd->Convert();
    }
    if (mode & MODE_NONBLOCKING)
    {
        // The open finishes at the next update, failed or not.
        std::lock_guard<std::recursive_mutex> guard(s->lock);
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
        c->system = s;
        c->inUse = true;
        ++s->playingChannels;
        c->sound = snd;
        c->paused = paused;
        c->frequency = snd->frequency;
        c->loop = (snd->mode & MODE_LOOP_NORMAL) != 0;
        c->group = s->master;
        s->master->channels.push_back(c);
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

// ---- Channel group ----

Result ChannelGroup::release()
{
    KIT_FAULT("ChannelGroup::release");
    GroupImpl* g = Impl(this);
    SystemImpl* s = g->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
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
        c->group = s->master;
        s->master->channels.push_back(c);
    }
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

Result ChannelGroup::addGroup(ChannelGroup* group, DSPConnection** connection)
{
    KIT_FAULT("ChannelGroup::addGroup");
    GroupImpl* g = Impl(this);
    GroupImpl* child = Impl(group);
    if (child == nullptr || child == g)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    for (GroupImpl* up = g; up != nullptr; up = up->parent)
        if (up == child)
            return ERR_INVALID_PARAM; // would make a loop
    if (child->parent != nullptr)
    {
        auto& list = child->parent->children;
        list.erase(std::remove(list.begin(), list.end(), child), list.end());
    }
    Detail("addGroup " + g->name + " <- " + child->name);
    child->parent = g;
    child->connection.mix = 1.0f;
    g->children.push_back(child);
    if (connection)
        *connection = &child->connection;
    return OK;
}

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

Result ChannelGroup::getWaveData(float* data, int count, int channelOffset)
{
    GroupImpl* g = Impl(this);
    if (data == nullptr || count < 0)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    const int channels = g->system->OutputChannels();
    if (channelOffset < 0 || channelOffset >= channels)
        return ERR_INVALID_PARAM;
    const size_t frames = channels > 0 ? g->buffer.size() / size_t(channels) : 0;
    const size_t n = size_t(count);
    const size_t copied = std::min(n, frames);
    std::fill(data, data + (n - copied), 0.0f);
    for (size_t i = 0; i < copied; ++i)
        data[n - copied + i] = g->buffer[(frames - copied + i) * size_t(channels) + size_t(channelOffset)];
    return OK;
}

Result ChannelGroup::getSpectrum(float* data, int count, int channelOffset, int window)
{
    if (data == nullptr || count < 64 || count > 8192 || (count & (count - 1)) != 0 || window < 0 || window > 5)
        return ERR_INVALID_PARAM;
    const size_t n = size_t(count) * 2;
    std::vector<float> wave(n);
    const Result result = getWaveData(wave.data(), int(n), channelOffset);
    if (result != OK)
        return result;
    // Windowed, then an iterative radix-2 transform.
    std::vector<double> re(n), im(n, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / double(n - 1), pi = 3.14159265358979323846;
        double w = 1.0;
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
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(re[i], re[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * 3.14159265358979323846 / double(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const double c = std::cos(angle * double(k)), sn = std::sin(angle * double(k));
                const size_t a = i + k, b = i + k + len / 2;
                const double xr = re[b] * c - im[b] * sn, xi = re[b] * sn + im[b] * c;
                re[b] = re[a] - xr;
                im[b] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
    }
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

Result ChannelGroup::setPaused(bool paused)
{
    GroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    g->paused = paused;
    return OK;
}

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
    static_cast<ConnectionImpl*>(this)->mix = volume;
    return OK;
}

Result DSPConnection::getMix(float* volume)
{
    *volume = static_cast<ConnectionImpl*>(this)->mix;
    return OK;
}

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
        std::lock_guard<std::recursive_mutex> guard(d->system->lock);
        d->builtin->Reset();
        return OK;
    }
    return d->description.reset ? Result(d->description.reset(&d->state)) : OK;
}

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

// ---- Sound ----

Result Sound::release()
{
    KIT_FAULT("Sound::release");
    SoundImpl* snd = Impl(this);
    SystemImpl* s = snd->system;
    for (SoundImpl* sub : snd->subSounds)
        sub->release();
    snd->subSounds.clear();
    std::vector<ChannelImpl*> ends;
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        for (ChannelImpl* c : s->pool)
            if (c->inUse && c->sound == snd)
                s->EndChannel(*c);
        s->loading.erase(std::remove(s->loading.begin(), s->loading.end(), snd), s->loading.end());
        s->StopRecordingsInto(snd);
        for (ChannelImpl* c : s->ended)
            if (c->sound == snd)
                ends.push_back(c);
        s->ended.erase(
            std::remove_if(s->ended.begin(), s->ended.end(), [snd](ChannelImpl* c) { return c->sound == snd; }),
            s->ended.end());
    }
    s->FireEnds(ends);
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        s->sounds.erase(std::remove(s->sounds.begin(), s->sounds.end(), snd), s->sounds.end());
    }
    delete snd;
    --gLiveObjects;
    return OK;
}

Result Sound::getLength(unsigned* length, int unit)
{
    KIT_FAULT("Sound::getLength");
    SoundImpl* snd = Impl(this);
    if (snd->openState != OPENSTATE_READY)
        return ERR_NOTREADY;
    if (snd->endless)
        *length = 0xFFFFFFFFu;
    else if (unit == TIMEUNIT_PCM)
        *length = snd->frames;
    else if (unit == TIMEUNIT_MS)
        *length = unsigned(double(snd->frames) * 1000.0 / double(snd->frequency));
    else if (unit == TIMEUNIT_PCMBYTES)
        *length = unsigned(snd->data.size());
    else
        return ERR_INVALID_PARAM;
    return OK;
}

Result Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    KIT_FAULT("Sound::getFormat");
    SoundImpl* snd = Impl(this);
    if (type)
        *type = (snd->mode & MODE_OPENRAW) ? SOUND_TYPE_RAW : 0;
    if (format)
        *format = snd->format;
    if (channels)
        *channels = snd->channels;
    if (bits)
        *bits = BytesPerSample(snd->format) * 8;
    return OK;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    KIT_FAULT("Sound::getDefaults");
    SoundImpl* snd = Impl(this);
    if (frequency)
        *frequency = snd->frequency;
    if (volume)
        *volume = 1.0f;
    if (pan)
        *pan = 0.0f;
    if (priority)
        *priority = 128;
    return OK;
}

Result Sound::getMode(uint32_t* mode)
{
    *mode = Impl(this)->mode;
    return OK;
}

Result Sound::getOpenState(int* state, unsigned* percent, bool* starving, bool* diskBusy)
{
    KIT_FAULT("Sound::getOpenState");
    SoundImpl* snd = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(snd->system->lock);
    *state = snd->openState;
    if (percent)
        *percent = snd->openState == OPENSTATE_READY ? 100 : 0;
    if (starving)
        *starving = false;
    if (diskBusy)
        *diskBusy = false;
    return OK;
}

Result Sound::getNumSubSounds(int* count)
{
    KIT_FAULT("Sound::getNumSubSounds");
    *count = int(Impl(this)->subSounds.size());
    return OK;
}

Result Sound::getSubSound(int index, Sound** subSound)
{
    SoundImpl* snd = Impl(this);
    *subSound = nullptr;
    if (index < 0 || size_t(index) >= snd->subSounds.size())
        return ERR_INVALID_PARAM;
    *subSound = snd->subSounds[size_t(index)];
    return OK;
}

Result Sound::getName(char* name, int length)
{
    if (name == nullptr || length < 1)
        return ERR_INVALID_PARAM;
    const std::string& own = Impl(this)->name;
    const size_t n = std::min(own.size(), size_t(length - 1));
    std::memcpy(name, own.data(), n);
    name[n] = 0;
    return OK;
}

Result Sound::addSyncPoint(unsigned offset, int unit, const char* name)
{
    if (unit != TIMEUNIT_PCM)
        return ERR_INVALID_PARAM;
    SoundImpl* snd = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(snd->system->lock);
    auto& points = snd->syncPoints;
    std::pair<unsigned, std::string> point(offset, name ? name : "");
    points.insert(std::upper_bound(points.begin(), points.end(), point,
                                   [](const auto& a, const auto& b) { return a.first < b.first; }),
                  point);
    return OK;
}

Result Sound::getNumSyncPoints(int* count)
{
    *count = int(Impl(this)->syncPoints.size());
    return OK;
}

Result Sound::getSyncPointInfo(int index, char* name, int nameLength, unsigned* offset, int unit)
{
    SoundImpl* snd = Impl(this);
    if (index < 0 || size_t(index) >= snd->syncPoints.size() || unit != TIMEUNIT_PCM)
        return ERR_INVALID_PARAM;
    const auto& point = snd->syncPoints[size_t(index)];
    if (offset)
        *offset = point.first;
    if (name && nameLength > 0)
    {
        const size_t n = std::min(point.second.size(), size_t(nameLength - 1));
        std::memcpy(name, point.second.data(), n);
        name[n] = 0;
    }
    return OK;
}

Result CodecState::FileRead(void* buffer, unsigned size, unsigned* read)
{
    const unsigned left = filePosition < fileSize ? fileSize - filePosition : 0;
    const unsigned n = std::min(size, left);
    if (n != 0)
        std::memcpy(buffer, fileData + filePosition, n);
    filePosition += n;
    if (read)
        *read = n;
    return n == size ? OK : ERR_FILE_EOF;
}

Result CodecState::FileSeek(unsigned position)
{
    if (position > fileSize)
        return ERR_FILE_COULDNOTSEEK;
    filePosition = position;
    return OK;
}

std::recursive_mutex& GetGlobalLock()
{
    static std::recursive_mutex lock;
    return lock;
}

Result System::registerCodec(const CodecDescription* description, unsigned priority)
{
    SystemImpl* s = S(this);
    if (description == nullptr || description->open == nullptr || description->read == nullptr ||
        description->setposition == nullptr || description->getwaveformat == nullptr)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    auto at = std::upper_bound(s->codecs.begin(), s->codecs.end(), priority,
                               [](unsigned p, const auto& e) { return p < e.first; });
    s->codecs.insert(at, {priority, *description});
    return OK;
}

Result Sound::setLoopPoints(unsigned start, int startUnit, unsigned end, int endUnit)
{
    SoundImpl* snd = Impl(this);
    if (startUnit != TIMEUNIT_PCM || endUnit != TIMEUNIT_PCM || start >= end || end > snd->frames)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(snd->system->lock);
    snd->loopStart = start;
    snd->loopEnd = end;
    return OK;
}

Result Sound::getLoopPoints(unsigned* start, int, unsigned* end, int)
{
    *start = Impl(this)->loopStart;
    *end = Impl(this)->loopEnd;
    return OK;
}

Result Sound::lock(unsigned offset, unsigned length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2)
{
    KIT_FAULT("Sound::lock");
    SoundImpl* snd = Impl(this);
    const size_t size = snd->data.size();
    if (offset >= size || length == 0)
        return ERR_INVALID_PARAM;
    snd->system->lock.lock();
    const size_t first = std::min<size_t>(length, size - offset);
    *ptr1 = snd->data.data() + offset;
    *len1 = unsigned(first);
    // A region past the end wraps to the start.
    const size_t rest = std::min<size_t>(length - first, offset);
    *ptr2 = rest ? snd->data.data() : nullptr;
    *len2 = unsigned(rest);
    return OK;
}

Result Sound::unlock(void*, void*, unsigned, unsigned)
{
    KIT_FAULT("Sound::unlock");
    SoundImpl* snd = Impl(this);
    snd->Convert();
    snd->system->lock.unlock();
    return OK;
}

Result Sound::setUserData(void* data)
{
    KIT_FAULT("Sound::setUserData");
    Impl(this)->userData = data;
    return OK;
}

Result Sound::getUserData(void** data)
{
    *data = Impl(this)->userData;
    return OK;
}

// ---- Channel ----

#define CHANNEL_LOCK(c)                                                                                                \
    TakeFault(__func__);                                                                                               \
    ChannelImpl* c = Impl(this);                                                                                       \
    std::lock_guard<std::recursive_mutex> channelGuard(c->system->lock);                                               \
    if (!c->inUse || c->ending)                                                                                        \
    return ERR_INVALID_HANDLE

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
        s->ended.erase(std::remove(s->ended.begin(), s->ended.end(), c), s->ended.end());
        ends.push_back(c);
    }
    // The end callback has run when stop returns.
    s->FireEnds(ends);
    return OK;
}

Result Channel::setPaused(bool paused)
{
    KIT_FAULT("Channel::setPaused");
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
    double frames = unit == TIMEUNIT_MS ? double(position) * c->sound->frequency / 1000.0 : double(position);
    if (unit != TIMEUNIT_MS && unit != TIMEUNIT_PCM)
        return ERR_INVALID_PARAM;
    if (frames >= double(c->sound->frames) && !c->sound->stream)
        return ERR_INVALID_PARAM;
    c->position = std::floor(frames);
    return OK;
}

Result Channel::getPosition(unsigned* position, int unit)
{
    KIT_FAULT("Channel::getPosition");
    CHANNEL_LOCK(c);
    *position = unit == TIMEUNIT_MS ? unsigned(c->position * 1000.0 / c->sound->frequency) : unsigned(c->position);
    return OK;
}

Result Channel::setDelay(int type, unsigned hi, unsigned lo)
{
    KIT_FAULT("Channel::setDelay");
    CHANNEL_LOCK(c);
    if (type < 0 || type > 3)
        return ERR_INVALID_PARAM;
    c->delays[type] = uint64_t(hi) << 32 | lo;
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
    c->system->DetachChannel(*c);
    c->group = g;
    g->channels.push_back(c);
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
    if (!c->inUse)
        return ERR_INVALID_HANDLE;
    *data = c->userData;
    return OK;
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    CHANNEL_LOCK(c);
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

Result Channel::set3DDopplerLevel(float)
{
    CHANNEL_LOCK(c);
    return OK;
}

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CHANNEL_LOCK(c);
    if (minDistance < 0.0f || maxDistance < minDistance)
        return ERR_INVALID_PARAM;
    c->minDistance = minDistance;
    c->maxDistance = maxDistance;
    return OK;
}

Result Channel::set3DPanLevel(float level)
{
    CHANNEL_LOCK(c);
    c->panLevel = level;
    return OK;
}

Result Channel::set3DSpread(float angle)
{
    CHANNEL_LOCK(c);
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
