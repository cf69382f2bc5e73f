/*
 * Owns the sound system's life from start to restart to release, and drives everything that makes
 * sound once a frame. The stored settings pass through CheckConsistency and reach the kit in
 * SetUpOutput; StartSoundSystem then builds the master effect, four channel groups and the sound
 * manager on top. Sources, listeners, mixers and reverb zones register themselves as plain
 * pointers, and Update walks those lists before it updates the kit. A restart closes the kit
 * system but keeps the object, so units made on it survive, while groups and sounds must be made
 * again. Two generation counters tell holders of kit pointers when theirs are gone. The file
 * callbacks near the top open sounds by name inside the data folder.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioListener/AudioListener.h"
#include "Runtime/Audio/AudioSource/AudioSource.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/Download/DownloadStreamReader.h"
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Audio/FSB5/FSB5Codec.h"
#include "Runtime/Audio/Filters/AudioCustomFilter.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits.h>
#include <stdlib.h>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

using namespace AudioKit;

namespace
{
// Passed with m_Volume alone in Transfer; the other settings go without flags.
constexpr uint32_t kSettingFieldFlags = 2048;
// One handler for the whole process, kept outside the manager so that it can be set before a
// manager exists and outlives one that is destroyed.
AudioManager::ConfigurationChangedHandler gConfigurationChanged = nullptr;
QueltStr* gFileRootForTests = nullptr;

// Removes every entry equal to the member and does nothing when there is none, so the Remove
// methods may be called for a member that was never added.
template <class T> void Unlink(std::vector<T*>& list, T* member)
{
    list.erase(std::remove(list.begin(), list.end(), member), list.end());
}

float ClampFloat(float value, float low, float high)
{
    // NaN compares false with everything, so the min and max below would let it through; it
    // becomes the low bound instead. A volume of NaN ends as 0, a volume of 1.7 as 1.
    if (std::isnan(value))
        return low;
    return std::min(std::max(value, low), high);
}

// Brings a count into 1..high, with zero and negative values becoming 1. With a high of 4095, 0
// gives 1, 512 stays and 5000 gives 4095.
int ClampCount(int value, int high)
{
    return value <= 0 ? 1 : (value > high ? high : value);
}

// The kit's memory callbacks, under the labels of its memory types.
MemLabelIdentifier KitLabel(unsigned type)
{
    // The type is compared as a whole value, not bit by bit: a combination such as 3 matches none
    // of the cases and falls to kMemFMOD. The label depends on the type alone, so a block freed
    // under the type it was allocated with gets the same label back.
    if (type == 1 || type == 2)
        return kMemFMODStream;
    if (type == 4)
        return kMemFMODSample;
    if (type == 8)
        return kMemFMODExtraDSP;
    return kMemFMOD;
}
void* KitAlloc(unsigned size, unsigned type, const char*)
{
    return QUELT_MALLOC_ALIGNED(KitLabel(type), size, 16);
}
void* KitRealloc(void* pointer, unsigned size, unsigned type, const char*)
{
    // Keeps the 16-byte alignment of KitAlloc, so a block does not lose it by growing.
    return realloc_internal(pointer, size, 16, KitLabel(type), 0, __FILE__, __LINE__);
}
void KitFree(void* pointer, unsigned type, const char*)
{
    QUELT_FREE(KitLabel(type), pointer);
}

// Lexically normal form of an absolute path: no ".", "..", or doubled "/".
QueltStr NormalPath(const QueltStr& path)
{
    // Splits at each slash and keeps a stack of names: ".." pops one, and at the root it has
    // nothing to pop and is dropped. "/a/./b/../c//d" becomes "/a/c/d", and "/../x" becomes "/x".
    // The work is on the text alone; links are not followed.
    std::vector<QueltStr> parts;
    size_t at = 0;
    while (at <= path.size())
    {
        size_t slash = path.find('/', at);
        // The last part has no slash after it; treating the end of the text as one lets the loop
        // handle it, and the step past it then ends the loop.
        if (slash == QueltStr::npos)
            slash = path.size();
        const QueltStr part = path.substr(at, slash - at);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        at = slash + 1;
    }
    QueltStr out;
    for (const QueltStr& part : parts)
        out += "/" + part;
    // With no parts left the path is the root itself, which must still be a valid absolute path.
    return out.empty() ? QueltStr("/") : out;
}

bool IsInside(const QueltStr& path, const QueltStr& root)
{
    // Both paths must be in normal form. The slash test after the prefix keeps siblings out: with
    // root "/data", "/data/a.wav" is inside but "/database/a.wav" is not. The root folder itself
    // does not count as inside, and a root of "/" contains nothing.
    return root.size() > 1 && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}
} // namespace

void SetAudioFileRootForTests(const QueltStr& folder)
{
    // Made on first use and kept for the rest of the process, which avoids a static object with a
    // constructor. Setting an empty folder brings the data folder back into use.
    if (gFileRootForTests == nullptr)
        gFileRootForTests = new QueltStr();
    *gFileRootForTests = folder;
}

// The stored names of sounds are resolved against the data folder and must
// stay inside it: a name with ".." or an absolute path elsewhere, or a link
// that leads out, is not opened.
int AudioFileOpen(const char* name, int, unsigned* fileSize, void** handle, void**)
{
    // All three pointers are needed: two are written on success, and the name is turned into a
    // string below.
    if (name == nullptr || handle == nullptr || fileSize == nullptr)
        return ERR_INVALID_PARAM;
    const QueltStr rootText =
        gFileRootForTests != nullptr && !gFileRootForTests->empty() ? *gFileRootForTests : GetDataFolder();
    if (rootText.empty())
        return ERR_FILE_NOTFOUND;
    const QueltStr root = NormalPath(GetAbsolutePath(rootText.c_str()));
    // Stored names may use backslashes, so they become slashes before the path is split; otherwise
    // a ".." between backslashes would be read as part of a file name. With root "/game/Data",
    // "snd\a.wav" gives "/game/Data/snd/a.wav", while "../a.wav" gives "/game/a.wav" and is
    // refused.
    QueltStr path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    path = NormalPath(path.size() > 0 && path[0] == '/' ? path : root + "/" + path);
    if (!IsInside(path, root))
        return ERR_FILE_NOTFOUND;
    // A file on disk is judged by where its links lead; one inside a
    // mounted archive has no links.
    char real[PATH_MAX];
    char realRoot[PATH_MAX];
    // The root is resolved too, because the data folder may itself be reached through a link;
    // comparing a resolved file with an unresolved root would then refuse every file. When
    // realpath fails, as it does for a path that is not on disk, this test is skipped and OpenPath
    // decides.
    if (realpath(path.c_str(), real) != nullptr && realpath(root.c_str(), realRoot) != nullptr &&
        !IsInside(QueltStr(real), QueltStr(realRoot)))
        return ERR_FILE_NOTFOUND;
    // From here the accessor belongs to this function until it is handed out through the handle;
    // AudioFileClose deletes it. A failed open has to delete it here, since the kit gets no handle
    // to close.
    FileAccessor* file = QUELT_NEW(FileAccessor, kMemAudio)();
    if (file == nullptr)
        return ERR_MEMORY;
    if (!file->OpenPath(path.c_str(), kFileModeRead, 0))
    {
        QUELT_DELETE(file, kMemAudio);
        return ERR_FILE_NOTFOUND;
    }
    // The kit takes sizes in 32 bits. A larger file is reported as 0xFFFFFFFF bytes, where a plain
    // cast would wrap it to a small number.
    const uint64_t size = file->Size();
    *fileSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(size);
    *handle = file;
    return OK;
}

int AudioFileClose(void* handle, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return ERR_INVALID_PARAM;
    // The accessor is deleted whether or not the close succeeded, so the handle must not be used
    // again even after ERR_FILE_BAD.
    const bool closed = file->Close();
    QUELT_DELETE(file, kMemAudio);
    return closed ? OK : ERR_FILE_BAD;
}

int AudioFileRead(void* handle, void* buffer, unsigned size, unsigned* read, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return ERR_INTERNAL;
    uint64_t count = 0;
    if (!file->Read(size, buffer, &count))
        return ERR_FILE_BAD;
    // The count is written before the end of file is reported, so the caller can use a short last
    // block. With 300 bytes left and 1000 asked for, the count is 300 and the result is
    // ERR_FILE_EOF.
    if (read != nullptr)
        *read = unsigned(count);
    return count < size ? ERR_FILE_EOF : OK;
}

int AudioFileSeek(void* handle, unsigned position, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return ERR_INTERNAL;
    // The position is unsigned and is widened to 64 bits before the seek, so offsets above 2 GB do
    // not turn negative.
    return file->Seek(int64_t(position), 0) ? OK : ERR_FILE_BAD;
}

uint64_t ScheduledStartTick(double start, int sampleRate, uint64_t clock, uint64_t pausedTicks)
{
    // The comparison below is written negated so that NaN also fails it and counts as out of
    // range. The bound is 2 to the 64th, because converting a double at or above it to uint64_t is
    // undefined.
    const double ticks = std::fabs(start) * double(sampleRate);
    // A value past the 64-bit range starts never rather than at a wrapped tick.
    const uint64_t offset = !(ticks < 1.8446744073709552e19) ? UINT64_MAX : uint64_t(ticks);
    const uint64_t base = start > 0.0 ? pausedTicks : clock;
    // The sum is tested by subtraction first, since adding could wrap and turn a far future start
    // into one already past.
    return offset > UINT64_MAX - base ? UINT64_MAX : offset + base;
}

namespace
{
// Two counters because two things end at different times: the system's release moves both, while a
// close in StopSoundSystem moves only the group counter. A holder remembers the value it saw when
// it made its object and compares it later.
std::atomic<uint32_t> gKitGeneration{1};
std::atomic<uint32_t> gKitGroupGeneration{1};
} // namespace

uint32_t GetAudioKitGeneration()
{
    // Relaxed order is enough for the number itself; the load orders no other memory, so nothing
    // else may be inferred from seeing a new value.
    return gKitGeneration.load(std::memory_order_relaxed);
}

uint32_t GetAudioKitGroupGeneration()
{
    return gKitGroupGeneration.load(std::memory_order_relaxed);
}

// The counters move before the release. The pointer is passed by value, so the caller must clear
// its own copy afterwards.
void ReleaseKitSystem(AudioKit::System* system)
{
    // Every unit, group and reverb of the system goes with it: holders see
    // the generation move and forget theirs.
    gKitGeneration.fetch_add(1, std::memory_order_relaxed);
    gKitGroupGeneration.fetch_add(1, std::memory_order_relaxed);
    system->release();
}

AudioManager* GetAudioManagerPtr()
{
    // The class is compared exactly before the cast, so null comes back both for an empty slot and
    // for an object of another class in it.
    Object* object = GetManagerPtrFromContext(ManagerContext::kAudioManager);
    return object != nullptr && object->GetClassID() == ClassID(AudioManager) ? static_cast<AudioManager*>(object)
                                                                              : nullptr;
}

// Dereferences the result without a test: call it only where the manager is known to exist, and
// use GetAudioManagerPtr elsewhere.
AudioManager& GetAudioManager()
{
    return *GetAudioManagerPtr();
}

namespace
{
void PauseVideoTexturesOnLevelChange()
{
    // The audio interface may be absent, in which case a level change has nothing to pause here.
    if (IAudio* audio = GetIAudio())
        audio->PauseVideoTextures();
}
} // namespace

void AudioManager::InitializeClass()
{
    LoadOperationHooks::SetAudioLevelChange(&PauseVideoTexturesOnLevelChange);
}

void AudioManager::CleanupClass()
{
    // The hook is cleared only while it is still this function, so one installed later by someone
    // else stays in place.
    if (LoadOperationHooks::GetAudioLevelChange() == &PauseVideoTexturesOnLevelChange)
        LoadOperationHooks::SetAudioLevelChange(nullptr);
}

void AudioManager::SetConfigurationChangedHandler(ConfigurationChangedHandler handler)
{
    gConfigurationChanged = handler;
}

AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Volume(1.0f), m_RolloffScale(1.0f), m_DopplerFactor(1.0f),
      m_DefaultSpeakerMode(kSpeakerModeStereo), m_SampleRate(0), m_DSPBufferSize(0), m_VirtualVoiceCount(512),
      m_RealVoiceCount(32), m_DisableAudio(false)
{
    // The applied values start equal to the stored defaults set above, so the two do not differ
    // before the system has run.
    m_Applied.speakerMode = kSpeakerModeStereo;
    m_Applied.virtualVoiceCount = 512;
    m_Applied.realVoiceCount = 32;
}

AudioManager::~AudioManager()
{
    // After MainThreadCleanup the pointer is null and nothing is left to do; this covers a manager
    // destroyed without it. The order matters: members give back their units, then script filters
    // theirs, and only then does the system go.
    if (m_FMODSystem != nullptr)
    {
        StopSoundSystem();
        // Script filters' DSPs go with the kit system.
        AudioCustomFilter::ReleaseAllDSPs();
        ReleaseKitSystem(m_FMODSystem);
        m_FMODSystem = nullptr;
    }
}

void AudioManager::Reset()
{
    GlobalGameManager::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = kSpeakerModeStereo;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
}

void AudioManager::CheckConsistency()
{
    // Runs on settings handed to ApplyConfiguration as well, so SetUpOutput can rely on the
    // ranges. Zero stays allowed for the sample rate and the buffer size, where it means that the
    // kit's own value is kept; the voice counts and the speaker mode are at least 1.
    GlobalGameManager::CheckConsistency();
    m_Volume = ClampFloat(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = ClampFloat(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = ClampFloat(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = ClampCount(m_DefaultSpeakerMode, kSpeakerModePrologic);
    m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = ClampCount(m_VirtualVoiceCount, 4095);
    m_RealVoiceCount = ClampCount(m_RealVoiceCount, 255);
}

template <class TransferFunction> void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The quoted names are the stored names, and three of them differ from the member names.
    // Renaming one, changing the order or dropping an Align changes the stored layout.
    transfer.Transfer(m_Volume, "m_Volume", kSettingFieldFlags);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Align();
}

bool AudioManager::CheckResult(int result, const char* message)
{
    // Returns a bool so that calls can be chained with ||: the chain stops at the first failure,
    // and the text and code kept here are then those of that failure. Success leaves an earlier
    // error in place.
    if (result == OK)
        return true;
    m_LastErrorText = AudioKit::ErrorText(result);
    m_LastErrorCode = result;
    ErrorString((QueltStr(message) + m_LastErrorText).c_str());
    return false;
}

// Configures the output from the stored settings and ends with init. The format, speaker mode,
// buffer size and channel count are all set before init, because the kit takes them only while the
// system is not running. A restart can come through here again since StopSoundSystem closes the
// system first.
bool AudioManager::SetUpOutput()
{
    int drivers = 0;
    if (!CheckResult(m_FMODSystem->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    // A machine without a sound device still gets a running system with silent output, so clips,
    // clocks and sources keep working.
    if (drivers == 0 || m_DisableAudio)
        if (!CheckResult(m_FMODSystem->setOutput(OUTPUT_NOSOUND), "FMOD failed to initialize nosound device ... "))
            return false;
    int driver = 0;
    if (!CheckResult(m_FMODSystem->getDriver(&driver), "FMOD failed to get driver capabilities ... ") ||
        !CheckResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, nullptr, &m_DriverSpeakerMode),
                     "FMOD failed to get driver capabilities ... "))
        return false;
    // The stored settings are what was asked for, m_Applied is what runs. They are kept apart so
    // that a driver's limit does not overwrite the project's choice.
    m_Applied.speakerMode = m_DefaultSpeakerMode;
    m_Applied.sampleRate = m_SampleRate;
    m_Applied.dspBufferSize = m_DSPBufferSize;
    m_Applied.virtualVoiceCount = m_VirtualVoiceCount;
    m_Applied.realVoiceCount = m_RealVoiceCount;
    // The driver's own mode is the upper limit: a stored mode of 5 on a driver that reports 3 is
    // applied as 3. Prologic is exempt and is tried as asked, with stereo below as the way out
    // when the kit refuses it.
    if (m_DriverSpeakerMode < m_Applied.speakerMode && m_Applied.speakerMode != kSpeakerModePrologic)
        m_Applied.speakerMode = m_DriverSpeakerMode;
    if (m_FMODSystem->setSpeakerMode(m_Applied.speakerMode) != OK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                      "stereo.");
        m_Applied.speakerMode = kSpeakerModeStereo;
        if (!CheckResult(m_FMODSystem->setSpeakerMode(kSpeakerModeStereo), "FMOD failed to set speaker mode ... "))
            return false;
    }
    // Only the block length is ours to set; the number of blocks is read first and handed back
    // unchanged.
    if (m_DSPBufferSize != 0)
    {
        unsigned length = 0;
        int count = 0;
        if (!CheckResult(m_FMODSystem->getDSPBufferSize(&length, &count), "FMOD failed to get DSP Buffer size ... ") ||
            !CheckResult(m_FMODSystem->setDSPBufferSize(unsigned(m_DSPBufferSize), count),
                         "FMOD failed to set DSP Buffer size ... "))
            return false;
    }
    int rate = 0, format = 0, resampler = 0;
    if (!CheckResult(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
                     "FMOD failed to get driver capabilities ... "))
        return false;
    // Zero asks for the rate the kit already has. A stored rate that the kit rejects as invalid is
    // replaced by that rate as well, so an unsupported setting changes the rate and does not stop
    // the start.
    int result = m_FMODSystem->setSoftwareFormat(m_Applied.sampleRate != 0 ? m_Applied.sampleRate : rate, format, 0, 8,
                                                 resampler);
    if (result == ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckResult(result, "FMOD failed to get driver capabilities ... "))
        return false;
    if (!CheckResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
                     "FMOD failed to set software channel count ... "))
        return false;
    // The virtual voices are the channels init creates; the real ones, set just above, are how
    // many of them are mixed in software at once. When the device refuses, a second init with no
    // output is tried, and only its result decides.
    result = m_FMODSystem->init(m_VirtualVoiceCount, 0, nullptr);
    if (result != OK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(OUTPUT_NOSOUND);
        result = m_FMODSystem->init(m_VirtualVoiceCount, 0, nullptr);
    }
    if (result == ERR_OUTPUT_FORMAT)
        return CheckResult(
            result, "FMOD failed to initialize. This may be because your sound card is configured to give "
                    "applications exclusive access, thus preventing Quelt from using this device. You can change "
                    "this in Control Panel > Audio Devices and Sound Themes > Playback Device > Properties > "
                    "Options ... ");
    return CheckResult(result, "FMOD failed to initialize ... ");
}

// Serves both the first start and a restart. Steps that belong to the system object run only when
// it is created; those after SetUpOutput run each time, since a close undoes them. False means
// that the system is not fully up.
bool AudioManager::StartSoundSystem()
{
    if (m_DisableAudio)
        return false;
    const QueltStr level = GetFirstValueForARGV("fmoddebuglevel");
    // Text that does not begin with a number parses as 0.
    Debug_SetLevel(unsigned(std::strtoul(level.c_str(), nullptr, 10)));
    if (m_FMODSystem == nullptr)
    {
        // The allocators have to be in place before the first system is created, because the kit
        // does not accept them once it has allocated memory.
        Memory_Initialize(nullptr, 0, &KitAlloc, &KitRealloc, &KitFree, 0xFFFFFFFFu);
        if (!CheckResult(System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        // Clip data lives in sound banks.
        AUDIO_KIT_CHECK(FSB5Codec::Register(*m_FMODSystem), "m_FMODSystem->registerCodec(&fsb5codec, 100)");
        AUDIO_KIT_CHECK(
            m_FMODSystem->setFileSystem(&AudioFileOpen, &AudioFileClose, &AudioFileRead, &AudioFileSeek, -1),
            "m_FMODSystem->setFileSystem(FMODFileOpen, FMODFileClose, FMODFileRead, FMODFileSeek, -1)");
    }
    if (!SetUpOutput())
    {
        // StopSoundSystem clears the groups and lists of a previous run, which matters when this
        // is a restart. Setting m_DisableAudio then makes later calls return at once, so a machine
        // where output cannot be opened does not try again on every awake.
        StopSoundSystem();
        // Script filters' DSPs go with the kit system.
        AudioCustomFilter::ReleaseAllDSPs();
        ReleaseKitSystem(m_FMODSystem);
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }
    if (!CheckResult(m_FMODSystem->setStreamBufferSize(64000, TIMEUNIT_PCMBYTES), "FMOD failed to initialize ... ") ||
        !CheckResult(m_FMODSystem->setCallback(&AudioDeviceListChangedCallback),
                     "FMOD failed to setup system callbacks ... ") ||
        !CheckResult(m_FMODSystem->set3DRolloffCallback(&AudioSourceRolloffCallback),
                     "FMOD failed to setup channel callbacks ... ") ||
        !CheckResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                     "FMOD failed to setup channel groups ... "))
        return false;
    // The host state is what native effects read, so it is filled before the master effect is
    // created and does not wait for the first Update.
    AudioHostState& host = GetAudioHostState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    host.sampleRate = uint32_t(rate);
    host.dspBufferSize = uint32_t(m_DSPBufferSize);
    host.dspTick = GetDSPClock();
    if (NativeEffect* master = CreateNativeEffect(GetMasterDSPDefinition(), false))
    {
        // The effect object is needed only to create the instance; it is released and destroyed at
        // once, and the DSP stays with this manager until StopSoundSystem. A missing instance is
        // accepted: the sound then plays without the master effect.
        m_MasterDSP = master->CreateInstance(*m_FMODSystem, nullptr, nullptr, nullptr);
        master->Release();
        DestroyNativeEffect(master);
        if (m_MasterDSP != nullptr)
            AUDIO_KIT_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP),
                            "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, 0)");
    }
    // Builds two branches under the master: FX_IgnoreVol holds FX_UseVol, and NoFX_IgnoreVol holds
    // NoFX_UseVol. ApplyVolumeToGroups sets the volume only on the two inner groups, so sounds put
    // directly in an outer group do not follow it. Listener filters sit on FX_IgnoreVol and
    // therefore also reach the sounds in FX_UseVol.
    const char* const kGroupMessage = "FMOD failed to setup channel groups ... ";
    if (!CheckResult(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume),
                     kGroupMessage) ||
        !CheckResult(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume), kGroupMessage) ||
        !CheckResult(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume),
                     kGroupMessage) ||
        !CheckResult(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume), kGroupMessage) ||
        !CheckResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), kGroupMessage) ||
        !CheckResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), kGroupMessage) ||
        !CheckResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), kGroupMessage) ||
        !CheckResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), kGroupMessage))
        return false;
    // The kit stand-in makes no reverb units, so there is nothing to
    // re-route after the start.
    // The speaker mode stays as the output set-up applied it (a driver's
    // downgrade included).
    m_Applied.sampleRate = m_SampleRate;
    m_Applied.dspBufferSize = m_DSPBufferSize;
    m_Applied.virtualVoiceCount = m_VirtualVoiceCount;
    m_Applied.realVoiceCount = m_RealVoiceCount;
    m_SoundManager = QUELT_NEW(SoundManager, kMemAudio)(*m_FMODSystem);
    // The global pointer follows the member: it is set here and cleared in StopSoundSystem.
    SetSoundManager(m_SoundManager);
    return true;
}

// Takes the system down to a closed state without releasing it. Members go first, then groups,
// clips and the sound manager, and the close comes last, because each step still calls into
// objects that the next one removes.
void AudioManager::StopSoundSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    // Script filters keep their DSPs (the kit keeps them past a close) and
    // get their bypass states back after a restart.
    AudioCustomFilter::SaveBypassStates();
    // Copies: a source's clean-up takes it off the lists walked here. A
    // source played since the last update is only on the scheduled list,
    // with its groups and units all the same.
    std::vector<AudioManagerMember*> sources = m_Sources;
    for (AudioManagerMember* member : m_ScheduledSources)
        if (std::find(sources.begin(), sources.end(), member) == sources.end())
            sources.push_back(member);
    for (AudioManagerMember* member : sources)
        member->ReleaseKitObjects();
    for (const std::vector<AudioManagerMember*>* list : {&m_Listeners, &m_ReverbZones, &m_Mixers})
    {
        const std::vector<AudioManagerMember*> members = *list;
        for (AudioManagerMember* member : members)
            member->ReleaseKitObjects();
    }
    for (ChannelGroup** group : {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                 &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume})
    {
        // Each pointer is cleared along with its release, so ApplyVolumeToGroups skips the group
        // and a second stop does not release it twice.
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    // The master group came from the kit and was not created here, so it is forgotten and not
    // released. The null also tells AwakeFromLoad that the system has to be started.
    m_ChannelGroup_FMODMaster = nullptr;
    // Clips give their sounds back before the sound manager goes.
    dynamic_array<Object*> clips(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(AudioClip), clips, false);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->ReleaseSound();
    if (m_SoundManager != nullptr)
    {
        SoundManager* manager = m_SoundManager;
        m_SoundManager = nullptr;
        QUELT_DELETE(manager, kMemAudio);
        SetSoundManager(nullptr);
    }
    // The groups go with the close: sources made theirs under the old count.
    gKitGroupGeneration.fetch_add(1, std::memory_order_relaxed);
    m_FMODSystem->close();
}

void AudioManager::RestartSoundSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    // The stop leaves m_FMODSystem set, so the start reuses the same object and keeps its codec
    // and file callbacks.
    StopSoundSystem();
    StartSoundSystem();
    // Stored clips read their sounds again; clips made at run time are
    // rebuilt from their own data.
    dynamic_array<Object*> clips(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(AudioClip), clips, false);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->ReloadFromDisk();
    // Follows the clips and comes before the members: a source rebuilt earlier would find its clip
    // still without the sound that the stop released.
    AudioCustomFilter::RestoreBypassStates();
    for (AudioManagerMember* member : m_Sources)
        member->RebuildKitObjects();
    for (AudioManagerMember* member : m_Listeners)
        member->RebuildKitObjects();
    for (AudioManagerMember* member : m_ReverbZones)
        member->RebuildKitObjects();
    // Set and dispatched at once, so a handler that changes the configuration again comes back
    // into this method; DispatchConfigurationChanged limits the depth.
    m_ConfigurationChanged = true;
    DispatchConfigurationChanged();
}

void AudioManager::MainThreadCleanup()
{
    // With the lists emptied first, the stop below calls into no member. The pointers are not
    // owned, so clearing them deletes nothing.
    m_Sources.clear();
    m_ScheduledSources.clear();
    m_Listeners.clear();
    m_Mixers.clear();
    m_ReverbZones.clear();
    if (m_FMODSystem != nullptr)
    {
        StopSoundSystem();
        // Script filters' DSPs go with the kit system.
        AudioCustomFilter::ReleaseAllDSPs();
        ReleaseKitSystem(m_FMODSystem);
        m_FMODSystem = nullptr;
    }
    // The effects go after the kit system, when no unit of it can still be using their
    // definitions.
    for (NativeEffect* effect : m_NativeEffects)
    {
        effect->Release();
        DestroyNativeEffect(effect);
    }
    m_NativeEffects.clear();
    m_NativeEffects.shrink_to_fit();
    GlobalGameManager::MainThreadCleanup();
}

void AudioManager::ApplyVolumeToGroups()
{
    // Groups are null before a start and after a stop, so each one is tested and the volume is
    // simply kept in m_CurrentVolume.
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        AUDIO_KIT_CHECK(m_ChannelGroup_FX_UseVolume->setVolume(m_CurrentVolume),
                        "m_ChannelGroup_FX_UseVolume->setVolume(volume)");
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        AUDIO_KIT_CHECK(m_ChannelGroup_NoFX_UseVolume->setVolume(m_CurrentVolume),
                        "m_ChannelGroup_NoFX_UseVolume->setVolume(volume)");
}

void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    if (m_DisableAudio)
        return;
    // A system without a master group was stopped or did not finish starting, and is started
    // again. A running one is restarted only if a setting that init depends on has changed;
    // volume, rolloff and doppler are applied live below.
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
    {
        StartSoundSystem();
        m_ListenerPause = false;
    }
    else if (m_Applied.speakerMode != m_DefaultSpeakerMode || m_Applied.sampleRate != m_SampleRate ||
             m_Applied.dspBufferSize != m_DSPBufferSize || m_Applied.virtualVoiceCount != m_VirtualVoiceCount ||
             m_Applied.realVoiceCount != m_RealVoiceCount)
        RestartSoundSystem();
    if (m_FMODSystem != nullptr && m_ChannelGroup_FMODMaster != nullptr)
    {
        // The stored volume replaces one set at run time through SetVolume, and new groups need it
        // in any case.
        m_CurrentVolume = m_Volume;
        ApplyVolumeToGroups();
        AUDIO_KIT_CHECK(m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale),
                        "m_FMODSystem->set3DSettings(m_DopplerFactor, 1, m_RolloffScale)");
    }
}

void AudioManager::SetVolume(float volume)
{
    if (m_FMODSystem == nullptr)
        return;
    // Changes the volume in use and leaves the stored m_Volume alone, so it is not written out
    // with the settings.
    m_CurrentVolume = volume;
    ApplyVolumeToGroups();
}

void AudioManager::SetListenerPause(bool pause)
{
    if (pause == m_ListenerPause)
        return;
    m_ListenerPause = pause;
    UpdatePauseClock();
}

void AudioManager::SetApplicationPause(bool pause)
{
    if (pause == m_ApplicationPause)
        return;
    m_ApplicationPause = pause;
    UpdatePauseClock();
}

bool AudioManager::IsAudioPaused(bool ignoreListenerPause) const
{
    // The exemption covers only the listener's pause; an application pause holds every source.
    return m_ApplicationPause || (m_ListenerPause && !ignoreListenerPause);
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned hi = 0, lo = 0;
    AUDIO_KIT_CHECK(m_FMODSystem->getDSPClock(&hi, &lo), "m_FMODSystem->getDSPClock(&hi, &lo)");
    // The kit hands out its clock in two 32-bit halves. The high one is widened before the shift:
    // hi 1 and lo 5 give 4294967301.
    return uint64_t(hi) << 32 | lo;
}

double AudioManager::GetDSPTime() const
{
    if (m_FMODSystem == nullptr)
        return 0.0;
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rate <= 0)
        return 0.0;
    // While paused, the time stands still at the tick where the pause began. Paused ticks are then
    // taken out, so the time goes on without a jump: pause at 48000 and resume at 72000, and at
    // clock 96000 and 48000 Hz the result is 1.5 seconds. The min keeps the unsigned difference
    // from wrapping.
    const uint64_t clock = (m_ListenerPause || m_ApplicationPause) && m_PauseStart != 0 ? m_PauseStart : GetDSPClock();
    return double(clock - std::min(clock, m_PausedTicks)) / double(rate);
}

void AudioManager::UpdatePauseClock()
{
    // Both kinds of pause share one start tick. A second pause on top of the first does not move
    // it, and the ticks are added to m_PausedTicks only when both have ended. Sources are asked
    // afterwards, when the flags and the clock already agree.
    const uint64_t clock = GetDSPClock();
    const bool paused = m_ListenerPause || m_ApplicationPause;
    // A pause that starts at tick 0 is recorded as 1, so that "no pause"
    // stays distinguishable.
    if (paused && m_PauseStart == 0)
        m_PauseStart = clock != 0 ? clock : 1;
    else if (!paused && m_PauseStart != 0)
    {
        m_PausedTicks += clock - std::min(clock, m_PauseStart);
        m_PauseStart = 0;
    }
    for (AudioManagerMember* source : m_Sources)
        source->ReevaluatePause();
}

void AudioManager::SetListenerAttributes(const Vector& position, const Vector& velocity, const Vector& up,
                                         const Vector& forward)
{
    // The kit takes forward before up, while the parameters here come the other way round; both
    // have one type, so the compiler would not notice a swap.
    if (m_FMODSystem != nullptr)
        AUDIO_KIT_CHECK(m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up),
                        "m_FMODSystem->set3DListenerAttributes(0, &pos, &vel, &forward, &up)");
}

AudioConfiguration AudioManager::GetConfiguration() const
{
    AudioConfiguration config;
    if (m_FMODSystem == nullptr)
        return config;
    // The rate and the buffer size are read back from the kit, as the stored ones may be 0 or have
    // been refused. The speaker mode and voice counts come from m_Applied. Without a system the
    // defaults are returned.
    config.sampleRate = m_Applied.sampleRate;
    AUDIO_KIT_CHECK(m_FMODSystem->getDSPBufferSize(reinterpret_cast<unsigned*>(&config.dspBufferSize), nullptr),
                    "m_FMODSystem->getDSPBufferSize((unsigned int*)&config.dspBufferSize, NULL)");
    AUDIO_KIT_CHECK(m_FMODSystem->getSoftwareFormat(&config.sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr),
                    "m_FMODSystem->getSoftwareFormat(&config.sampleRate, NULL, NULL, NULL, NULL, NULL)");
    config.speakerMode = m_Applied.speakerMode;
    config.realVoiceCount = m_Applied.realVoiceCount;
    config.virtualVoiceCount = m_Applied.virtualVoiceCount;
    return config;
}

bool AudioManager::ApplyConfiguration(const AudioConfiguration& configuration)
{
    if (m_FMODSystem == nullptr)
        return false;
    // Overwrites the stored settings and lets CheckConsistency bring them into range, so the
    // system may run with values other than those passed in; GetConfiguration tells which.
    m_SampleRate = configuration.sampleRate;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_VirtualVoiceCount = configuration.virtualVoiceCount;
    m_RealVoiceCount = configuration.realVoiceCount;
    CheckConsistency();
    RestartSoundSystem();
    // The restart may have released the system, so the pointer is tested again. An update that
    // reports ERR_UNINITIALIZED means that the system exists but init did not succeed.
    return m_FMODSystem != nullptr && m_FMODSystem->update() != ERR_UNINITIALIZED;
}

void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    // Both flags are taken and cleared before the handler runs, so a change made inside it counts
    // as a new one. The depth counts nested calls: at 1 and 2 the handler is called, at 3 the
    // error is logged, which ends a handler that reconfigures on every call.
    ++m_ConfigurationDepth;
    m_ConfigurationChanged = false;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    if (m_ConfigurationDepth < 3)
    {
        if (gConfigurationChanged != nullptr)
            gConfigurationChanged(deviceWasChanged);
    }
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                    "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
    --m_ConfigurationDepth;
}

void AudioManager::AddSource(AudioManagerMember& source)
{
    // Sources are added again whenever they are scheduled, so a second entry has to be prevented
    // or the source would be updated twice a frame.
    if (std::find(m_Sources.begin(), m_Sources.end(), &source) == m_Sources.end())
        m_Sources.push_back(&source);
}

void AudioManager::RemoveSource(AudioManagerMember& source)
{
    // Both lists are cleaned, because a source may be on either or both, and a pointer left behind
    // would be called after the source is gone.
    Unlink(m_Sources, &source);
    Unlink(m_ScheduledSources, &source);
}

void AudioManager::ScheduleSource(AudioManagerMember& source, double start)
{
    // Scheduling again before the next update replaces the start time and keeps the one entry. The
    // start waits for ProcessScheduledSources, which reads it as ScheduledStartTick describes; 0
    // means no delay.
    source.scheduledStart = start;
    if (std::find(m_ScheduledSources.begin(), m_ScheduledSources.end(), &source) == m_ScheduledSources.end())
        m_ScheduledSources.push_back(&source);
}

void AudioManager::UnscheduleSource(AudioManagerMember& source)
{
    Unlink(m_ScheduledSources, &source);
}

void AudioManager::AddListener(AudioManagerMember& listener)
{
    // The newest listener is the first: the one sources measure to.
    Unlink(m_Listeners, &listener);
    m_Listeners.insert(m_Listeners.begin(), &listener);
}
void AudioManager::RemoveListener(AudioManagerMember& listener)
{
    Unlink(m_Listeners, &listener);
}
void AudioManager::AddReverbZone(AudioManagerMember& zone)
{
    m_ReverbZones.push_back(&zone);
}
void AudioManager::RemoveReverbZone(AudioManagerMember& zone)
{
    Unlink(m_ReverbZones, &zone);
}
void AudioManager::AddMixer(AudioManagerMember& mixer)
{
    m_Mixers.push_back(&mixer);
}
void AudioManager::RemoveMixer(AudioManagerMember& mixer)
{
    Unlink(m_Mixers, &mixer);
}

SoundHandle::Instance* AudioManager::CreateDownloadSound(WWW* download, int soundType, int format, int frequency,
                                                         int channels, bool stream, bool compressed, SampleClip* clip)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return nullptr;
    // The download pointer travels in the name argument, and the stream callbacks set here do the
    // reading. It must therefore stay valid for as long as the sound may read from it.
    AudioKit::CreateSoundExInfo info{};
    info.cbsize = 216;
    info.defaultfrequency = frequency;
    info.numchannels = channels;
    info.format = format;
    info.decodebuffersize = 16384;
    info.suggestedsoundtype = soundType;
    info.useropen = &DownloadStreamOpen;
    info.userclose = &DownloadStreamClose;
    info.userread = &DownloadStreamRead;
    info.userseek = &DownloadStreamSeek;
    uint32_t mode = soundType == 13 ? AudioKit::MODE_MPEGSEARCH : AudioKit::MODE_IGNORETAGS;
    mode |= AudioKit::MODE_SOFTWARE | AudioKit::MODE_3D | AudioKit::MODE_LOOP_OFF;
    // Streaming wins over compressed: with both set, the sound is a stream.
    mode |= stream ? AudioKit::MODE_CREATESTREAM
                   : (compressed ? AudioKit::MODE_CREATECOMPRESSEDSAMPLE : AudioKit::MODE_CREATESAMPLE);
    if (soundType == AudioKit::SOUND_TYPE_RAW)
        mode |= AudioKit::MODE_OPENRAW;
    SoundHandle::Instance* instance = nullptr;
    const int result =
        m_SoundManager->CreateInstance(&instance, reinterpret_cast<const char*>(download), mode, clip, 0, 0, &info);
    // The error is kept but not logged here, unlike in CheckResult, so the caller decides whether
    // a failed download is worth a message.
    if (result != OK)
    {
        m_LastErrorText = AudioKit::ErrorText(result);
        m_LastErrorCode = result;
        return nullptr;
    }
    return instance;
}

SoundHandle::Instance* AudioManager::CreateMovieSound(AudioClip* clip)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr || clip == nullptr)
        return nullptr;
    MoviePlayback* movie = clip->GetMoviePlayback();
    if (movie == nullptr)
        return nullptr;
    // The sound has no file: MODE_OPENUSER makes the kit take its format from this block and pull
    // samples through the callback. The channel count and rate must therefore match what the movie
    // delivers. The length is the largest that fits, as none is asked of the movie.
    AudioKit::CreateSoundExInfo info{};
    info.cbsize = 216;
    info.length = 0xFFFFFFFFu;
    info.decodebuffersize = 4096;
    info.numchannels = movie->GetMovieAudioChannelCount();
    info.defaultfrequency = movie->GetMovieAudioRate();
    info.format = AudioKit::FORMAT_PCM16;
    info.pcmreadcallback = &AudioClip::MoviePCMRead;
    const uint32_t mode = AudioKit::MODE_IGNORETAGS | AudioKit::MODE_OPENUSER | AudioKit::MODE_CREATESTREAM |
                          AudioKit::MODE_SOFTWARE | AudioKit::MODE_3D | AudioKit::MODE_LOOP_OFF;
    SoundHandle::Instance* instance = nullptr;
    const int result = m_SoundManager->CreateInstance(&instance, nullptr, mode, clip, 0, 0, &info);
    if (result != OK)
    {
        m_LastErrorText = AudioKit::ErrorText(result);
        m_LastErrorCode = result;
        return nullptr;
    }
    return instance;
}

void AudioManager::RerouteAllOutputs()
{
    for (AudioManagerMember* source : m_Sources)
        source->RerouteOutput();
    for (AudioManagerMember* mixer : m_Mixers)
        mixer->RerouteOutput();
}

std::vector<NativeEffect*>& AudioManager::GetNativeEffectList()
{
    // Room is reserved once, while the list has no storage, so that up to 1024 effects can be
    // added without moving the entries.
    if (m_NativeEffects.capacity() == 0)
        m_NativeEffects.reserve(1024);
    return m_NativeEffects;
}

std::vector<NativeEffect*>& AudioManager::GetRegisteredNativeEffects()
{
    static std::vector<NativeEffect*> none;
    if (m_DisableAudio)
    {
        // The reference is not const, so a caller may have added entries to the shared empty list;
        // it is cleared before each use.
        none.clear();
        return none;
    }
    // The list is refreshed against the loaded plugins on each call, so references into it should
    // not be kept across calls.
    std::vector<NativeEffect*>& list = GetNativeEffectList();
    RefreshNativeEffects(list, GetLoadedPluginEffectSource());
    return list;
}

NativeEffect* AudioManager::FindSpatializerDefinition()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    std::vector<NativeEffect*> spatializers;
    CollectSpatializerEffects(GetRegisteredNativeEffects(), spatializers);
    // Effects are matched by the stored plugin name. Null means either that none is chosen or that
    // the chosen one is not among the loaded effects.
    for (NativeEffect* effect : spatializers)
        if (m_SpatializerPlugin == effect->GetDefinition()->name)
            return effect;
    return nullptr;
}

void AudioManager::ProcessScheduledSources()
{
    // The clock and the rate are read once for the whole batch, so sources scheduled with the same
    // delay in one frame get the same start tick and stay in step.
    const uint64_t clock = GetDSPClock();
    int rate = 0;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Walks a copy, since a source called here may take itself off the list. The list is emptied
    // at the end, so each request is handled once.
    const std::vector<AudioManagerMember*> scheduled = m_ScheduledSources;
    for (AudioManagerMember* source : scheduled)
    {
        if (source->scheduledStart != 0.0)
            if (SoundChannelInstance* channel = source->GetScheduledChannel())
            {
                // The channel is delayed to a tick of the kit's clock, which makes the start
                // independent of frame timing. The tick is split into the two halves setDelay
                // takes: 4294967301 goes as 1 and 5.
                const uint64_t tick = ScheduledStartTick(source->scheduledStart, rate, clock, m_PausedTicks);
                channel->setDelay(DELAYTYPE_DSPCLOCK_START, unsigned(tick >> 32), unsigned(tick & 0xFFFFFFFFu));
                source->MarkScheduled();
            }
        AddSource(*source);
        source->RefreshAfterScheduling();
    }
    m_ScheduledSources.clear();
}

// One frame, in a fixed order: mixers, newly scheduled sources, listeners, sources, zones, then
// the kit. Scheduled sources join the list early enough to be updated in the same frame, and
// listeners go before sources because sources measure their distance to them.
void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    const TimeManager* time = nullptr;
    if (Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager))
        if (object->IsDerivedFrom(ClassID(TimeManager)))
            time = static_cast<TimeManager*>(object);
    // Without a time manager the mixers still run, with a step of 0.
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (AudioManagerMember* mixer : m_Mixers)
        mixer->MixerUpdate(delta);
    ProcessScheduledSources();
    for (AudioManagerMember* listener : m_Listeners)
        listener->AudioUpdate();
    for (AudioManagerMember* source : m_Sources)
        source->AudioUpdate();
    for (AudioManagerMember* zone : m_ReverbZones)
        zone->AudioUpdate();
    AudioHostState& host = GetAudioHostState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    host.sampleRate = uint32_t(rate);
    host.flags = AudioHostState::kUpdated | (GetPlayerPause() != 0 ? uint32_t(AudioHostState::kPlayerPaused) : 0u);
    AUDIO_KIT_CHECK(m_FMODSystem->update(), "m_FMODSystem->update()");
    // A requested restart waits until the lists have been walked and the kit updated, because it
    // releases the objects those steps use. The flag is cleared first, so a request made during
    // the restart is kept for the next frame.
    if (m_RestartRequested)
    {
        m_RestartRequested = false;
        RestartSoundSystem();
    }
    // Reports a change that was flagged without a restart; after a restart the flag is normally
    // already cleared and this returns at once.
    DispatchConfigurationChanged();
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    // Listeners go before sources here too. Mixers and reverb zones have no part in the fixed
    // step.
    for (AudioManagerMember* listener : m_Listeners)
        listener->AudioFixedUpdate();
    for (AudioManagerMember* source : m_Sources)
        source->AudioFixedUpdate();
}
