// The audio manager's microphones: the kit's record drivers listed by
// unique name, and recordings into new "Microphone" clips. Main thread.
#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/UserAuthorization.h"

namespace
{
// Tested as a bit of the granted modes: the tests show that a grant of 1 does not include it and a
// grant of 2 does.
constexpr uint32_t kMicrophoneRight = 2;

// Logs the message with the kit's number and text appended, as in "Starting Microphone failed.
// result=54 (...)".
void RecordingError(const char* message, int result)
{
    ErrorString(Format("%s. result=%d (%s)", message, result, AudioKit::ErrorText(result)).c_str());
}

// Reads the grant anew at each call, so a right given or taken away counts from the next listing
// or recording without rebuilding the manager.
bool MicrophoneAllowed()
{
    return GetUserAuthorization().Has(kMicrophoneRight);
}

// Bytes per sample and the kit format a driver's capability bits give.
void RecordingFormat(unsigned caps, int& bytes, int& format)
{
    // The first matching bit wins, so the order of the tests is the preference: a driver offering
    // both 16-bit and float records in 16-bit. Bytes and format must change together, since
    // StartRecording sizes the sound from one and declares it with the other. Unknown bits fall
    // back to 16-bit.
    if (caps & AudioKit::CAPS_OUTPUT_FORMAT_PCM16)
        bytes = 2, format = AudioKit::FORMAT_PCM16;
    else if (caps & AudioKit::CAPS_OUTPUT_FORMAT_PCM8)
        bytes = 1, format = AudioKit::FORMAT_PCM8;
    else if (caps & AudioKit::CAPS_OUTPUT_FORMAT_PCM24)
        bytes = 3, format = AudioKit::FORMAT_PCM24;
    else if (caps & AudioKit::CAPS_OUTPUT_FORMAT_PCM32)
        bytes = 4, format = AudioKit::FORMAT_PCM32;
    else if (caps & AudioKit::CAPS_OUTPUT_FORMAT_PCMFLOAT)
        bytes = 4, format = AudioKit::FORMAT_PCMFLOAT;
    else
        bytes = 2, format = AudioKit::FORMAT_PCM16;
}
} // namespace

std::vector<std::string> AudioManager::GetRecordDevices()
{
    // Cleared before the early return, so a refused or failed listing leaves no names from an
    // earlier one.
    m_MicrophoneDevices.clear();
    std::vector<std::string> names;
    int count = 0;
    if (m_FMODSystem == nullptr || !MicrophoneAllowed() || m_FMODSystem->getRecordNumDrivers(&count) != AudioKit::OK)
        return names;
    for (int i = 0; i < count; ++i)
    {
        char buffer[255] = {};
        m_FMODSystem->getRecordDriverInfo(i, buffer, sizeof buffer, nullptr);
        std::string name = buffer;
        // Each try starts again from the driver's own name, so a third "Cam Mic" goes past "Cam
        // Mic 1" to "Cam Mic 2" and not to "Cam Mic 1 2".
        for (int counter = 1; m_MicrophoneDevices.count(name) != 0; ++counter)
            name = Format("%s %i", buffer, counter).c_str();
        names.push_back(name);
        m_MicrophoneDevices[name] = i;
    }
    return names;
}

int AudioManager::GetRecordDeviceIndex(const std::string& name)
{
    // Lists on demand when the map is empty. A filled map is used as it stands, so the indices are
    // those of the last listing.
    if (m_MicrophoneDevices.empty())
        GetRecordDevices();
    const auto it = m_MicrophoneDevices.find(name);
    // An unknown name gives 0, which is also the index of the first driver.
    return it != m_MicrophoneDevices.end() ? it->second : 0;
}

// Returns the new clip's instance ID, or 0 on failure. A missing system or right fails silently;
// bad arguments and kit errors are logged.
int AudioManager::StartRecording(int deviceIndex, bool loop, int lengthSeconds, int frequency)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr || !MicrophoneAllowed())
        return 0;
    if (lengthSeconds <= 0)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency <= 0)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return 0;
    }
    unsigned caps = 0;
    int minFrequency = 0, maxFrequency = 0;
    const int capsResult = m_FMODSystem->getRecordDriverCaps(deviceIndex, &caps, &minFrequency, &maxFrequency);
    if (capsResult != AudioKit::OK)
    {
        RecordingError("Failed to get record driver caps", capsResult);
        return 0;
    }
    int bytes = 2, format = AudioKit::FORMAT_PCM16;
    RecordingFormat(caps, bytes, format);
    // The kit's lengths are 32-bit: a longer recording is refused as the
    // kit would refuse it, not wrapped to a short one.
    const uint64_t length = uint64_t(lengthSeconds) * uint64_t(bytes) * uint64_t(frequency);
    // The clip is made before its sound because CreateInstance takes it, so each failure from here
    // on has to destroy it.
    auto* clip = static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
    AudioKit::CreateSoundExInfo info{};
    info.cbsize = 216;
    // The cap just keeps the field in range: CreateInstance is not called for such a length. For
    // example, 100000 s at 48000 Hz in 16-bit is 9,600,000,000 bytes, above 4,294,967,295.
    info.length = length > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(length);
    info.numchannels = 1;
    info.defaultfrequency = frequency;
    info.format = format;
    SoundHandle::Instance* instance = nullptr;
    const uint32_t mode = AudioKit::MODE_OPENUSER | AudioKit::MODE_SOFTWARE | AudioKit::MODE_3D;
    int result = length > 0xFFFFFFFFull ? int(AudioKit::ERR_MEMORY)
                                        : m_SoundManager->CreateInstance(&instance, nullptr, mode, clip, 0, 0, &info);
    // A null instance counts as a failure even when the kit reports OK, because the sound is read
    // from it below.
    if (result != AudioKit::OK || instance == nullptr)
    {
        RecordingError("Failed to create sound clip for recording", result != AudioKit::OK ? result : 33);
        DestroySingleObject(clip);
        return 0;
    }
    AudioKit::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    result = m_FMODSystem->recordStart(deviceIndex, sound, loop);
    if (result != AudioKit::OK)
    {
        // The instance goes the way of every sound: through its handle.
        SoundHandle handle = m_SoundManager->GetHandleFromFMODSound(instance, 0, nullptr);
        handle.Release();
        DestroySingleObject(clip);
        RecordingError("Starting Microphone failed", result);
        return 0;
    }
    clip->Reset();
    // The clip receives the instance only after recordStart has succeeded, which is why the
    // failure path above releases the sound and destroys the clip separately.
    clip->InitFromRecording(instance);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

// The microphone right is not asked for here, so a running recording can still be stopped after
// the right is withdrawn.
bool AudioManager::EndRecording(int deviceIndex)
{
    return m_FMODSystem != nullptr && m_FMODSystem->recordStop(deviceIndex) == AudioKit::OK;
}

bool AudioManager::IsRecording(int deviceIndex)
{
    bool recording = false;
    if (m_FMODSystem == nullptr || m_FMODSystem->isRecording(deviceIndex, &recording) != AudioKit::OK)
        return false;
    return recording;
}

// Counted in samples at the recording's own rate, not the output's. A 0 can mean the very start, a
// recording that has ended, or a failed call.
unsigned AudioManager::GetRecordPosition(int deviceIndex)
{
    unsigned position = 0;
    if (m_FMODSystem == nullptr || m_FMODSystem->getRecordPosition(deviceIndex, &position) != AudioKit::OK)
        return 0;
    return position;
}

// Either pointer may be null. On failure both targets keep the values the caller gave them.
void AudioManager::GetRecordDeviceCaps(int deviceIndex, int* minFrequency, int* maxFrequency)
{
    if (m_FMODSystem == nullptr)
        return;
    unsigned caps = 0;
    int low = 0, high = 0;
    const int result = m_FMODSystem->getRecordDriverCaps(deviceIndex, &caps, &low, &high);
    if (result != AudioKit::OK)
    {
        RecordingError("Failed to get record driver caps", result);
        return;
    }
    if (minFrequency)
        *minFrequency = low;
    if (maxFrequency)
        *maxFrequency = high;
}
