#pragma once
// Our stand-in for the audio kit the sound system is written against: a
// system object with outputs and drivers, channel groups in a tree, DSP
// units, sounds and channels, mixed in 32-bit floats. Results are the kit's
// numbers (0 for success). Outputs: no-sound (type 2), which renders one DSP
// buffer per update() on the calling thread, and ALSA, which renders on its
// own thread once a device opens. Every object belongs to its system; calls
// lock the system, the mixer thread takes the same lock for each block.
// End-of-channel callbacks run on the thread that calls update() or stop().
// With QUELT_AUDIO_CAPTURE=FILE in the environment (a hook for tests) the
// kit reports no driver and writes the no-sound mix to FILE as a float WAV,
// made under a fresh name and renamed in place: a link at FILE is refused
// with an error, never followed.
// 3D: each update() sets, for every channel of a sound made with MODE_3D,
// a = the 3D rolloff callback's answer for the distance to listener 0 (1
// without a callback) and p3 = the cosine between the listener's right
// (up x forward) and the direction to the channel (0 at the listener). With
// b the channel's 3D pan level, such a channel plays at volume x (1 - b +
// b a) and pan (1 - b) pan + b p3'. Pan is a balance: a pan p > 0 scales the
// left by 1 - p, p < 0 the right by 1 + p. Spread s (degrees, 0 to 360)
// spreads the sound evenly over an arc of s around its direction: p3' =
// p3 sin(h) / h with h = s / 2 in radians (the arc's mean cosine), so
// spread 180 gives p3' = (2 / pi) p3 and 360 centres it.
// Doppler: with u the unit vector from the listener to the channel, c = 340
// x the distance factor of set3DSettings, D = its Doppler scale x the
// channel's 3D Doppler level, vs = D (source velocity . u) and vl = D
// (listener velocity . u), each clamped to [-0.9 c, 0.9 c], the channel
// plays at its frequency x (1 + b ((c + vl) / (c + vs) - 1)).
// A channel's frequency is also multiplied by the pitch of every group
// above it (ChannelGroup::setPitch).
// Reverb: every channel sends its sound (mono, before the pan) at its gain x
// the volumes of its groups x 10^(room / 2000) of its reverb properties
// (none from -10000 mB down) into one network, heard at the listener; the
// 3D reverbs decide its level and character (see Reverb).
// Built-in effect units are described in BuiltinEffects.h.
// It holds no engine behaviour.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace AudioKit
{
enum Result : int
{
    OK = 0,
    ERR_CHANNEL_ALLOC = 10,
    ERR_FILE_BAD = 19,
    ERR_FILE_COULDNOTSEEK = 20,
    ERR_FILE_EOF = 22,
    ERR_FILE_NOTFOUND = 23,
    ERR_FORMAT = 25,
    ERR_INTERNAL = 33,
    ERR_INVALID_HANDLE = 36,
    ERR_INVALID_PARAM = 37,
    ERR_MEMORY = 43,
    ERR_NOTREADY = 54,
    ERR_OUTPUT_FORMAT = 59,
    ERR_OUTPUT_INIT = 61,
    ERR_UNINITIALIZED = 79,
    ERR_UNSUPPORTED = 80,
};
const char* ErrorText(int result);

enum OutputType
{
    OUTPUT_AUTODETECT = 0,
    OUTPUT_NOSOUND = 2,
    OUTPUT_ALSA = 11,
};

enum SoundFormat
{
    FORMAT_NONE = 0,
    FORMAT_PCM8 = 1,
    FORMAT_PCM16 = 2,
    FORMAT_PCM24 = 3,
    FORMAT_PCM32 = 4,
    FORMAT_PCMFLOAT = 5,
};

enum DelayType
{
    DELAYTYPE_END_MS = 0,
    DELAYTYPE_DSPCLOCK_START = 1,
    DELAYTYPE_DSPCLOCK_END = 2,
    DELAYTYPE_DSPCLOCK_PAUSE = 3,
};

enum TimeUnit
{
    TIMEUNIT_MS = 1,
    TIMEUNIT_PCM = 2,
    TIMEUNIT_PCMBYTES = 4,
};

enum OpenState
{
    OPENSTATE_READY = 0,
    OPENSTATE_LOADING = 1,
    OPENSTATE_ERROR = 2,
};

// Mode bits.
constexpr uint32_t MODE_LOOP_OFF = 0x1;
constexpr uint32_t MODE_LOOP_NORMAL = 0x2;
constexpr uint32_t MODE_3D = 0x10;
constexpr uint32_t MODE_SOFTWARE = 0x40;
constexpr uint32_t MODE_CREATESTREAM = 0x80;
constexpr uint32_t MODE_CREATESAMPLE = 0x100;
constexpr uint32_t MODE_CREATECOMPRESSEDSAMPLE = 0x200;
constexpr uint32_t MODE_OPENUSER = 0x400;
constexpr uint32_t MODE_OPENMEMORY = 0x800;
constexpr uint32_t MODE_OPENRAW = 0x1000;
constexpr uint32_t MODE_MPEGSEARCH = 0x8000;
constexpr uint32_t MODE_NONBLOCKING = 0x10000;
constexpr uint32_t MODE_IGNORETAGS = 0x2000000;

constexpr int CHANNEL_CALLBACKTYPE_END = 0;
constexpr int SOUND_TYPE_RAW = 16;

class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

// Memory and file callbacks the kit uses (install before System_Create).
typedef void* (*MemoryAllocCallback)(unsigned size, unsigned type, const char* source);
typedef void* (*MemoryReallocCallback)(void* ptr, unsigned size, unsigned type, const char* source);
typedef void (*MemoryFreeCallback)(void* ptr, unsigned type, const char* source);
Result Memory_Initialize(void* pool, int length, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                         MemoryFreeCallback free, unsigned typeFlags);
Result Debug_SetLevel(unsigned level);

typedef int (*FileOpenCallback)(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
typedef int (*FileCloseCallback)(void* handle, void* userData);
typedef int (*FileReadCallback)(void* handle, void* buffer, unsigned size, unsigned* read, void* userData);
typedef int (*FileSeekCallback)(void* handle, unsigned position, void* userData);

typedef int (*ChannelCallback)(Channel* channel, int type, void* data1, void* data2);
typedef int (*SystemCallback)(System* system, int type, void* data1, void* data2);
typedef float (*RolloffCallback)(Channel* channel, float distance);
typedef int (*PCMReadCallback)(Sound* sound, void* data, unsigned length);
typedef int (*PCMSetPosCallback)(Sound* sound, int subsound, unsigned position, int unit);

struct Vector
{
    float x, y, z;
};

struct ReverbChannelProperties
{
    int direct;
    int room;
    unsigned flags;
    DSP* connectionPoint;
};

struct CreateSoundExInfo
{
    int cbsize;
    unsigned length;     // bytes of the decoded sound for user and raw sounds
    unsigned fileoffset; // where the data starts in a named file
    int numchannels;
    int defaultfrequency;
    int format;
    unsigned decodebuffersize;
    int suggestedsoundtype;
    PCMReadCallback pcmreadcallback;
    PCMSetPosCallback pcmsetposcallback;
    FileOpenCallback useropen;
    FileCloseCallback userclose;
    FileReadCallback userread;
    FileSeekCallback userseek;
    void* userdata;
    // Sub-sounds of a bank to open (bank indices), taken only when
    // numsubsounds equals inclusionlistnum.
    int numsubsounds;
    int* inclusionlist;
    int inclusionlistnum;
};

// A 3D reverb's character: twenty 4-byte fields, levels in millibels.
struct ReverbProperties
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned Flags;
};

// The record every DSP callback receives.
struct DSPState
{
    DSP* instance;
    void* plugindata;
};

typedef int (*DSPCreateCallback)(DSPState* state);
typedef int (*DSPReleaseCallback)(DSPState* state);
typedef int (*DSPResetCallback)(DSPState* state);
typedef int (*DSPReadCallback)(DSPState* state, float* in, float* out, unsigned length, int inChannels,
                               int outChannels);
typedef int (*DSPSetPositionCallback)(DSPState* state, unsigned position);
typedef int (*DSPSetParamCallback)(DSPState* state, int index, float value);
typedef int (*DSPGetParamCallback)(DSPState* state, int index, float* value, char* valueText);

struct DSPParameterDesc
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct DSPDescription
{
    char name[32];
    unsigned version;
    int channels;
    DSPCreateCallback create;
    DSPReleaseCallback release;
    DSPResetCallback reset;
    DSPReadCallback read;
    DSPSetPositionCallback setposition;
    int numparameters;
    DSPParameterDesc* paramdesc;
    DSPSetParamCallback setparameter;
    DSPGetParamCallback getparameter;
    void* userdata;
};

constexpr int DSP_TYPE_MIXER = 1;

// Codecs plugged into the kit: a sound whose bytes are no WAVE is offered to
// each registered codec in priority order. The kit holds every sound
// decoded: it asks the codec for each sub-sound's format, reads it whole as
// 8-bit, 16-bit or float PCM, then closes the codec.
constexpr unsigned TIMEUNIT_RAWBYTES = 8;
constexpr int FORMAT_IMAADPCM = 7;
constexpr int FORMAT_VORBIS = 15;

struct CodecWaveFormat
{
    char name[256];
    int format;
    int channels;
    int frequency;
    unsigned lengthbytes;
    unsigned lengthpcm;
    unsigned blockalign;
    int loopstart;
    int loopend;
    uint32_t mode;
    uint32_t channelmask;
};

// What a codec sees of its sound: the bytes (in memory for this kit) and
// its own data.
struct CodecState
{
    void* plugindata = nullptr;
    int numsubsounds = 0;
    unsigned fileState = 1; // bit 0: the file can seek
    const uint8_t* fileData = nullptr;
    unsigned fileSize = 0;
    unsigned filePosition = 0;
    System* system = nullptr;

    // A short read delivers what there is and answers ERR_FILE_EOF.
    Result FileRead(void* buffer, unsigned size, unsigned* read);
    Result FileSeek(unsigned position);
};

typedef int (*CodecOpenCallback)(CodecState* state, uint32_t mode, CreateSoundExInfo* info);
typedef int (*CodecCloseCallback)(CodecState* state);
typedef int (*CodecReadCallback)(CodecState* state, void* buffer, unsigned size, unsigned* read);
typedef int (*CodecSetPositionCallback)(CodecState* state, int subsound, unsigned position, unsigned unit);
typedef int (*CodecGetWaveFormatCallback)(CodecState* state, int index, CodecWaveFormat* format);
typedef int (*CodecSoundCreatedCallback)(CodecState* state, int subsound, Sound* sound);

struct CodecDescription
{
    const char* name;
    unsigned version;
    int soundtype;
    unsigned timeunits;
    CodecOpenCallback open;
    CodecCloseCallback close;
    CodecReadCallback read;
    CodecSetPositionCallback setposition;
    CodecGetWaveFormatCallback getwaveformat;
    CodecSoundCreatedCallback soundcreated;
};

// The lock codecs share their process-wide lists under.
std::recursive_mutex& GetGlobalLock();

class DSPConnection
{
public:
    Result setMix(float volume);
    Result getMix(float* volume);
};

class DSP
{
public:
    Result release();
    Result setActive(bool active);
    Result getActive(bool* active);
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result setUserData(void* data);
    Result getUserData(void** data);
    Result getInfo(char* name, unsigned* version, int* channels);
    Result reset();
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* text, int textLength);
    Result getNumParameters(int* count);
    Result disconnectAll(bool inputs, bool outputs);
    // Takes the unit out of the chain it is in.
    Result remove();
    // The built-in type (0 for a unit made from a description).
    Result getType(int* type);
    // Connections in a group's chain. A unit's output connection (its wet
    // connection) scales what it produces; addDryConnection connects the
    // unit feeding it straight into the unit after it, so that the chain
    // step gives wet x processed + dry x input (a bypassed unit processes
    // as a copy). The unit after is the next unit of the chain, or null at
    // the chain's end.
    Result getOutput(int index, DSP** output, DSPConnection** connection);
    Result getInput(int index, DSP** input, DSPConnection** connection);
    Result addDryConnection(DSPConnection** connection);
};

// A 3D reverb: weight 1 while the listener is within the minimum distance
// of its position, 0 from the maximum on, linear between. The active ones
// drive one network (ZoneReverb.h: Freeverb's combs and all-passes) whose
// send level is the sum of weight x 10^((Room + Reverb) / 2000) and whose
// decay time, decay HF ratio, diffusion and pre-delay (ReflectionsDelay +
// ReverbDelay) are the weighted means of theirs. The other fields of the
// record are kept and not rendered. Its output joins the mix after the
// group tree: the left side on output channel 0, the right on 1.
class Reverb
{
public:
    Result release();
    Result set3DAttributes(const Vector* position, float minDistance, float maxDistance);
    Result get3DAttributes(Vector* position, float* minDistance, float* maxDistance);
    Result setProperties(const ReverbProperties* properties);
    Result getProperties(ReverbProperties* properties);
    Result setActive(bool active);
    Result getActive(bool* active);
};

class ChannelGroup
{
public:
    Result release();
    Result addGroup(ChannelGroup* group, DSPConnection** connection = nullptr);
    Result addDSP(DSP* dsp, DSPConnection** connection = nullptr);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    // Multiplies the frequency of every channel below (0 to 1000).
    Result setPitch(float pitch);
    Result getPitch(float* pitch);
    Result setMute(bool mute);
    Result setPaused(bool paused);
    Result getName(char* name, int length);
    Result getNumChannels(int* count);
    Result getNumGroups(int* count);
    Result getParentGroup(ChannelGroup** group);
    // The group's output of the last mixed block, one output channel: the
    // newest `count` samples, zeros before the block when more are asked.
    Result getWaveData(float* data, int count, int channelOffset);
    // The magnitudes of the newest 2 x count samples of getWaveData, under
    // window 0 rectangle, 1 triangle, 2 Hamming, 3 Hann, 4 Blackman, 5
    // Blackman-Harris (w(t), t = i / (2 count - 1)): bin k = |DFT_k| /
    // count, for k below count (a power of two from 64 to 8192).
    Result getSpectrum(float* data, int count, int channelOffset, int window);
    // The group's units in processing order.
    Result getNumDSPs(int* count);
    Result getDSP(int index, DSP** dsp);
    // The group's head unit: while it is inactive the group's whole tree
    // (channels, child groups, units) is not processed and gives silence.
    Result getDSPHead(DSP** dsp);
    Result getChannel(int index, Channel** channel);
    // Whether a channel of the group or of a group below it plays, in one
    // call (the same answer as asking each channel and child in turn).
    Result isAnyChannelPlaying(bool* playing);
    Result getGroup(int index, ChannelGroup** group);
    // A gain (0..1000) that takes part only in the audibility the kit uses
    // to choose virtual voices; the signal is not scaled by it.
    Result setAudibilityFactor(float factor);
    Result getAudibilityFactor(float* factor);
};

class Sound
{
public:
    Result release();
    Result getLength(unsigned* length, int unit);
    Result getFormat(int* type, int* format, int* channels, int* bits);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    Result getMode(uint32_t* mode);
    Result getOpenState(int* state, unsigned* percent, bool* starving, bool* diskBusy);
    Result getNumSubSounds(int* count);
    Result getSubSound(int index, Sound** subSound);
    Result setLoopPoints(unsigned start, int startUnit, unsigned end, int endUnit);
    Result getLoopPoints(unsigned* start, int startUnit, unsigned* end, int endUnit);
    Result lock(unsigned offset, unsigned length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2);
    Result unlock(void* ptr1, void* ptr2, unsigned len1, unsigned len2);
    Result setUserData(void* data);
    Result getUserData(void** data);
    Result getName(char* name, int length);
    // Sync points, kept sorted by position (PCM frames).
    Result addSyncPoint(unsigned offset, int unit, const char* name);
    Result getNumSyncPoints(int* count);
    Result getSyncPointInfo(int index, char* name, int nameLength, unsigned* offset, int unit);
};

class Channel
{
public:
    Result stop();
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result isPlaying(bool* playing);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    Result setPan(float pan);
    Result setMute(bool mute);
    Result setPriority(int priority);
    Result setMode(uint32_t mode);
    Result setPosition(unsigned position, int unit);
    Result getPosition(unsigned* position, int unit);
    Result setDelay(int type, unsigned hi, unsigned lo);
    Result getDelay(int type, unsigned* hi, unsigned* lo);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result setCallback(ChannelCallback callback);
    Result setUserData(void* data);
    Result getUserData(void** data);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result set3DConeOrientation(Vector* orientation);
    Result get3DConeOrientation(Vector* orientation);
    Result set3DConeSettings(float inside, float outside, float outsideVolume);
    Result set3DDopplerLevel(float level);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result set3DPanLevel(float level);
    Result set3DSpread(float angle);
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties);
    Result isVirtual(bool* isVirtual);
    Result get3DAttributes(Vector* position, Vector* velocity);
    Result get3DPanLevel(float* level);
    Result get3DSpread(float* angle);
    Result getPan(float* pan);
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
    // The channel's gain as the last update() left it: volume (0 when
    // muted) times the 3D gain of a 3D sound.
    Result getAudibility(float* audibility);
};

class System
{
public:
    Result release();
    Result setOutput(int output);
    Result getOutput(int* output);
    Result getNumDrivers(int* count);
    Result getDriver(int* driver);
    Result setDriver(int driver);
    Result getDriverCaps(int id, unsigned* caps, int* minFrequency, int* maxFrequency, int* controlPanelSpeakerMode);
    Result setSpeakerMode(int mode);
    Result getSpeakerMode(int* mode);
    Result setDSPBufferSize(unsigned length, int count);
    Result getDSPBufferSize(unsigned* length, int* count);
    Result setSoftwareFormat(int sampleRate, int format, int outputChannels, int maxInputChannels, int resampler);
    Result getSoftwareFormat(int* sampleRate, int* format, int* outputChannels, int* maxInputChannels, int* resampler,
                             int* bits);
    Result setSoftwareChannels(int count);
    Result setStreamBufferSize(unsigned size, int unit);
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek,
                         int blockAlign);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward,
                                   const Vector* up);
    Result get3DListenerAttributes(int listener, Vector* position, Vector* forward, Vector* up);
    Result createReverb(Reverb** reverb);
    Result init(int maxChannels, unsigned flags, void* extraDriverData);
    Result close();
    Result update();
    Result getDSPClock(unsigned* hi, unsigned* lo);
    Result getMasterChannelGroup(ChannelGroup** group);
    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    Result createDSPByType(int type, DSP** dsp);
    Result createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* info, Sound** sound);
    Result playSound(int channelIndex, Sound* sound, bool paused, Channel** channel);
    Result getChannelsPlaying(int* count);
    Result registerCodec(const CodecDescription* description, unsigned priority);

    // Record drivers (see SetRecordDriversForTests). A driver records into
    // a sound made with MODE_OPENUSER, one channel, at the sound's rate;
    // the position is the next frame it writes (0 while not recording).
    Result getRecordNumDrivers(int* count);
    // The name without a GUID (guid must be null).
    Result getRecordDriverInfo(int id, char* name, int nameLength, void* guid);
    Result getRecordDriverCaps(int id, unsigned* caps, int* minFrequency, int* maxFrequency);
    Result recordStart(int id, Sound* sound, bool loop);
    Result recordStop(int id);
    Result isRecording(int id, bool* recording);
    Result getRecordPosition(int id, unsigned* position);
};

Result System_Create(System** system);

// Kit-only hooks for tests. A fault makes the named call ("System::init",
// "System::setSpeakerMode", "System::createSound", ...) answer the result,
// the next `times` calls (every call for -1).
void SetFaultForTests(const char* call, int result, int times = -1);
void ClearFaultsForTests();
// Appends the name of every kit call that can fail (channel setters by
// their method name, "setPan", ...) to the log while one is set.
void SetCallLogForTests(std::vector<std::string>* log);
// Appends a line per change of the group tree and the units' chains
// ("addGroup PARENT <- CHILD", "addDSP GROUP <- UNIT", "remove UNIT from
// GROUP", "setBypass UNIT 1", "setActive UNIT 0") while one is set.
void SetDetailLogForTests(std::vector<std::string>* log);
// Drivers the kit reports in place of the ALSA probe (count 0 for none),
// each with that control-panel speaker mode and rate; they render like the
// no-sound output. -1 restores the probe.
void SetSimulatedDriversForTests(int count, int speakerMode = 2, int sampleRate = 48000);
// The no-sound and simulated outputs mix, at each update, as many blocks as
// real time has consumed since init. With true, every update mixes exactly
// one block (as while capturing), for tests that step the mixer by blocks.
void SetBlockPerUpdateForTests(bool on);
// Record drivers' output-format capability bits.
constexpr unsigned CAPS_OUTPUT_FORMAT_PCM8 = 0x8;
constexpr unsigned CAPS_OUTPUT_FORMAT_PCM16 = 0x10;
constexpr unsigned CAPS_OUTPUT_FORMAT_PCM24 = 0x20;
constexpr unsigned CAPS_OUTPUT_FORMAT_PCM32 = 0x40;
constexpr unsigned CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x80;
// This kit's record drivers are synthetic: each "records" amplitude x
// sin(2 pi f n / rate) at frame n of its recording. They advance with the
// output: each mixed block of F frames at output rate R moves a recording
// at rate r on by F x r / R frames (the remainder carried). Without drivers
// set here the kit reads QUELT_AUDIO_RECORD_DRIVERS from the environment
// ("Name=440;Other Name=1000", amplitude 0.5, 16-bit, 8-48 kHz); without
// that it has none.
struct RecordDriverForTests
{
    std::string name;
    unsigned caps = CAPS_OUTPUT_FORMAT_PCM16;
    int minFrequency = 8000;
    int maxFrequency = 48000;
    float sineFrequency = 440.0f;
    float amplitude = 0.5f;
};
void SetRecordDriversForTests(const std::vector<RecordDriverForTests>& drivers);
// Back to the environment's drivers.
void ClearRecordDriversForTests();
// The last block a no-sound or simulated output rendered (interleaved).
size_t GetLastBlockForTests(const float** samples, int* channels);
// The number of live kit objects of the process (sounds, channels in use,
// groups, DSPs): leak checks.
int GetLiveObjectCountForTests();
} // namespace AudioKit
