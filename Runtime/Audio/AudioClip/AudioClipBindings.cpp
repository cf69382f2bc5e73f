#include "Runtime/Audio/AudioClip/AudioClipBindings.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
AudioClip& Clip(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioClip>(self);
}

// The channel count, or false after naming the clip that has no data.
bool ChannelsOrLog(AudioClip& clip, const char* what, int* channels)
{
    *channels = clip.GetChannelCount();
    if (*channels >= 1)
        return true;
    ErrorStringObject(Format(what, clip.GetName()).c_str(), clip.GetInstanceID());
    return false;
}
} // namespace

ScriptingObjectPtr AudioClip_Construct_Internal()
{
    auto* clip =
        static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->AwakeFromLoad(kAwakeCreatedFromCode);
    return Scripting::ScriptingWrapperFor(clip);
}

void AudioClip_Init_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, int lengthSamples, int channels,
                             int frequency, bool stream)
{
    Clip(self).CreateUserSound(ICallString(name).AsUTF8().c_str(), lengthSamples, channels, frequency, stream);
}

float AudioClip_get_length(ScriptingObjectPtr self)
{
    return Clip(self).GetLength();
}

int AudioClip_get_samples(ScriptingObjectPtr self)
{
    return Clip(self).GetSampleCount();
}

int AudioClip_get_channels(ScriptingObjectPtr self)
{
    return Clip(self).GetChannelCount();
}

int AudioClip_get_frequency(ScriptingObjectPtr self)
{
    return Clip(self).GetFrequency();
}

bool AudioClip_get_isReadyToPlay(ScriptingObjectPtr self)
{
    return Clip(self).ReadyToPlay();
}

int AudioClip_get_loadType(ScriptingObjectPtr self)
{
    return Clip(self).GetLoadType();
}

int AudioClip_get_loadState(ScriptingObjectPtr self)
{
    AudioClip& clip = Clip(self);
    if (clip.IsLegacy())
        return clip.ReadyToPlay() ? 2 : 0;
    return clip.GetScriptLoadState();
}

bool AudioClip_LoadAudioData(ScriptingObjectPtr self)
{
    return Clip(self).LoadAudioData();
}

bool AudioClip_UnloadAudioData(ScriptingObjectPtr self)
{
    return Clip(self).UnloadAudioData();
}

bool AudioClip_get_preloadAudioData(ScriptingObjectPtr self)
{
    return Clip(self).GetPreloadAudioData();
}

bool AudioClip_get_loadInBackground(ScriptingObjectPtr self)
{
    return Clip(self).GetLoadInBackground();
}

bool AudioClip_GetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int offsetSamples)
{
    AudioClip& clip = Clip(self);
    int channels = 0;
    if (!ChannelsOrLog(clip, "AudioClip.GetData failed; AudioClip %s contains no data", &channels))
        return false;
    const int64_t length = Scripting::GetArrayLengthSafe(data);
    if (length <= 0)
        return false;
    const unsigned frames = unsigned(std::min<int64_t>(length, 0x7FFFFFFF) / channels);
    auto* samples = static_cast<float*>(Scripting::GetArrayElementPtr(data, 0, sizeof(float)));
    return clip.GetData(samples, frames * unsigned(channels), unsigned(offsetSamples));
}

bool AudioClip_SetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int offsetSamples)
{
    AudioClip& clip = Clip(self);
    int channels = 0;
    if (!ChannelsOrLog(clip, "AudioClip.SetData failed; AudioClip %s contains no data", &channels))
        return false;
    if (offsetSamples < 0 || offsetSamples >= clip.GetSampleCount())
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    const int64_t length = Scripting::GetArrayLengthSafe(data);
    if (length <= 0)
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid data");
    const unsigned frames = unsigned(std::min<int64_t>(length, 0x7FFFFFFF) / channels);
    const auto* samples = static_cast<const float*>(Scripting::GetArrayElementPtr(data, 0, sizeof(float)));
    return clip.SetData(samples, frames * unsigned(channels), unsigned(offsetSamples));
}
