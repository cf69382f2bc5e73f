// What the kit's files share: the fault and call logs of the tests, the
// sample helpers and the objects behind the public handles. Private to
// Compat/AudioKit.
#pragma once

#include "Compat/AudioKit/AudioKit.h"

#include "Compat/AudioKit/AlsaOutput.h"
#include "Compat/AudioKit/BuiltinEffects.h"
#include "Compat/AudioKit/SoundFiles.h"
#include "Compat/AudioKit/ZoneReverb.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GuardedFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
namespace kit_detail
{
constexpr uint64_t kMaxSoundBytes = kMaxDecodedSoundBytes;
constexpr int kMaxSoundChannels = kMaxDecodedChannels;

inline std::mutex gFaultLock;
struct Fault
{
    int result;
    int times;
};
inline std::map<std::string, Fault> gFaults;
inline std::atomic<int> gLiveObjects{0};
inline std::atomic<int> gSimulatedDrivers{-1};
inline std::atomic<int> gSimulatedSpeakerMode{2};
inline std::atomic<int> gSimulatedRate{48000};
inline std::atomic<bool> gBlockPerUpdate{false};

inline std::vector<std::string>* gCallLog = nullptr;
inline std::vector<std::string>* gDetailLog = nullptr;
// Whether a detail log is set: frequent calls skip building their line.
inline std::atomic<bool> gDetailOn{false};
// Whether a test armed a fault or logs the calls: every call checks, and a
// game's every frame makes several, so the usual answer takes no lock.
inline std::atomic<bool> gHooksOn{false};

inline void Detail(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    if (gDetailLog != nullptr)
        gDetailLog->push_back(line);
}

inline int TakeFault(const char* call)
{
    if (!gHooksOn.load(std::memory_order_acquire))
        return OK;
    std::lock_guard<std::mutex> lock(gFaultLock);
    if (gCallLog != nullptr)
        gCallLog->push_back(call);
    auto it = gFaults.find(call);
    if (it == gFaults.end())
        return OK;
    const int result = it->second.result;
    if (it->second.times > 0 && --it->second.times == 0)
    {
        gFaults.erase(it);
        gHooksOn.store(gCallLog != nullptr || !gFaults.empty(), std::memory_order_release);
    }
    return result;
}

#define KIT_FAULT(name)                                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const int fault = TakeFault(name))                                                                         \
            return Result(fault);                                                                                      \
    } while (0)

inline int SpeakerModeChannels(int mode)
{
    static const int kChannels[] = {2, 1, 2, 4, 5, 6, 8, 8};
    return mode >= 0 && mode <= 7 ? kChannels[mode] : 2;
}

inline int BytesPerSample(int format)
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

inline float ReadSample(const uint8_t* p, int format)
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
    // Set without the system's lock while a mixer thread reads it.
    std::atomic<float> mix{1.0f};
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
    PCMSetPosCallback setPosition = nullptr;
    // A user stream of known length: its frames in all (0 for any other
    // sound, whose buffer is the whole sound), the stream's frame the buffer
    // begins at, and whether a channel has played from the buffer since it
    // was read.
    uint64_t streamFrames = 0;
    uint64_t bufferStart = 0;
    bool bufferPlayed = false;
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
    // The frames of the buffer that belong to the stream: all of it but for
    // the last piece of a stream of known length.
    unsigned BufferEnd() const
    {
        if (streamFrames == 0)
            return frames;
        const uint64_t left = streamFrames > bufferStart ? streamFrames - bufferStart : 0;
        return unsigned(std::min<uint64_t>(frames, left));
    }
    // Puts a stream of known length at a frame: the reader is told where
    // and refills the buffer, unless the buffer already holds that frame
    // unplayed.
    void SeekStream(uint64_t frame)
    {
        if (frame == bufferStart && !bufferPlayed)
            return;
        bufferStart = frame;
        bufferPlayed = false;
        if (setPosition != nullptr)
            setPosition(this, 0, unsigned(frame), TIMEUNIT_PCM);
        Refill();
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
    float dopplerLevel = 1.0f;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    // 3D gain, pan (spread in) and Doppler pitch factor, worked out by
    // update() on the calling thread.
    float attenuation3D = 1.0f;
    float pan3D = 0.0f;
    float doppler3D = 1.0f;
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
    // Whether `buffer` holds only zeros: a silent group's next block then
    // needs no fill. Cleared wherever the buffer is written or moved out.
    bool bufferZeroed = false;
    std::vector<float> scratch;
    std::vector<float> input;
    // The mixer renders the channels from the list in place; the first
    // change to the list while it does (a channel that ends, a callback that
    // moves one) keeps the list as the pass began in `walked`.
    bool walking = false;
    bool walkedKept = false;
    std::vector<ChannelImpl*> walked;
    std::vector<ChannelImpl*>& EditChannels()
    {
        if (walking && !walkedKept)
        {
            walked = channels;
            walkedKept = true;
        }
        return channels;
    }
    float audibilityFactor = 1.0f;
    float pitch = 1.0f;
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
    // Calls f for each channel in use and not ending, in pool order; the
    // pool is large and mostly free, so the walk ends at the last of them.
    template <class F> void ForEachPlayingChannel(F f)
    {
        int left = playingChannels;
        for (auto at = pool.begin(); left > 0 && at != pool.end(); ++at)
        {
            ChannelImpl* channel = *at;
            if (!channel->inUse || channel->ending)
                continue;
            --left;
            f(*channel);
        }
    }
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
    // The master's last block was handed to `block` (no reverb added), so
    // the master's wave data reads it there.
    bool masterInBlock = false;
    const std::vector<float>& GroupOutput(const GroupImpl& group) const
    {
        return &group == master && masterInBlock ? block : group.buffer;
    }
    FILE* capture = nullptr;
    uint64_t capturedFrames = 0;
    // Without a device thread the update mixes the blocks that real time
    // has consumed since init (a device would have played them); a capture
    // or a test that steps the mixer takes one block per update.
    bool blockPerUpdate = false;
    std::chrono::steady_clock::time_point paceStart;
    uint64_t pacedFrames = 0;
    unsigned BlocksDue();
    void* alsa = nullptr;
    std::thread mixer;
    std::atomic<bool> stopMixer{false};
    RolloffCallback rolloff = nullptr;
    Vector listenerPosition{}, listenerVelocity{}, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    std::vector<struct ReverbImpl*> reverbs;
    // The 3D reverbs heard at the listener, through one network: its input
    // (the channels' sends, mono) is gathered while the tree mixes.
    ZoneReverb zoneReverb;
    ZoneReverb::Settings zoneSettings;
    // Whether a zone reaches the listener or the tail still sounds.
    bool zoneReverbHeard = false;
    std::vector<float> reverbSend;
    // The pitch and gain of the groups above the group being mixed.
    float renderPitch = 1.0f;
    float renderGain = 1.0f;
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
    void UpdateReverbZones();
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
    // False when the group's buffer is all zeros.
    bool MixGroup(GroupImpl& group, unsigned frames, int channels);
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

inline SystemImpl* S(System* s)
{
    return static_cast<SystemImpl*>(s);
}
inline SoundImpl* Impl(Sound* s)
{
    return static_cast<SoundImpl*>(s);
}
inline ChannelImpl* Impl(Channel* c)
{
    return static_cast<ChannelImpl*>(c);
}
inline GroupImpl* Impl(ChannelGroup* g)
{
    return static_cast<GroupImpl*>(g);
}
inline DSPImpl* Impl(DSP* d)
{
    return static_cast<DSPImpl*>(d);
}

// The codecs' side of opening a sound (AudioKitCodecs.cpp).
Result ReadNamedFile(SystemImpl& system, const char* name, unsigned offset, unsigned length,
                     std::vector<uint8_t>& bytes, const CreateSoundExInfo* info = nullptr);
Result ReadOwnFile(Result (*reader)(const std::vector<uint8_t>&, DecodedSound&), const std::vector<uint8_t>& bytes,
                   SoundImpl& sound);
Result OpenWithCodecs(SystemImpl& system, const std::vector<uint8_t>& bytes, uint32_t mode, CreateSoundExInfo* info,
                      SoundImpl& container);
} // namespace kit_detail
using namespace kit_detail;
} // namespace AudioKit
