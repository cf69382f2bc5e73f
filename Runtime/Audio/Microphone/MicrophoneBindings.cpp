/*
 * Looks up the audio manager and translates the device string afresh on every call, keeping no
 * state in between. A missing manager is tolerated throughout: the answer is then null, false,
 * zero or an empty array, or the call does nothing.
 */
#include "Runtime/Audio/Microphone/MicrophoneBindings.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <string>
#include <vector>

namespace
{
int MicrophoneDevice(AudioManager& manager, ScriptingStringPtr device)
{
    // The UTF-8 text hangs on temporaries that live until the end of this statement, so the
    // pointer is good for the lookup and must not be kept.
    return manager.GetRecordDeviceIndex(ICallString(device).AsUTF8().c_str());
}
} // namespace

ScriptingObjectPtr Microphone_Start(ScriptingStringPtr device, bool loop, int lengthSec, int frequency)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const int id = manager->StartRecording(MicrophoneDevice(*manager, device), loop, lengthSec, frequency);
    // An ID of zero means no recording came about; any other is resolved to its object and then to
    // the script wrapper.
    return id != 0 ? Scripting::ScriptingWrapperFor(Object::IDToPointer(id)) : nullptr;
}

void Microphone_End(ScriptingStringPtr device)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->EndRecording(MicrophoneDevice(*manager, device));
}

bool Microphone_IsRecording(ScriptingStringPtr device)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->IsRecording(MicrophoneDevice(*manager, device));
}

int Microphone_GetPosition(ScriptingStringPtr device)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? int(manager->GetRecordPosition(MicrophoneDevice(*manager, device))) : 0;
}

// With no manager neither output is written and the caller's values stand.
void Microphone_GetDeviceCaps(ScriptingStringPtr device, int* minFreq, int* maxFreq)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetRecordDeviceCaps(MicrophoneDevice(*manager, device), minFreq, maxFreq);
}

ScriptingArrayPtr Microphone_get_devices()
{
    AudioManager* manager = GetAudioManagerPtr();
    const std::vector<std::string> names =
        manager != nullptr ? manager->GetRecordDevices() : std::vector<std::string>();
    // Made even when there are no names, so scripts get an array of length zero, not null.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetArrayElementObject(array, i,
                                         reinterpret_cast<ScriptingObjectPtr>(
                                             Scripting::NewManagedStringFromBuffer(names[i].data(), names[i].size())));
    return array;
}
