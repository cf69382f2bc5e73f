/*
 * Connects the managed audio clip class to the native clip, in both directions. Calls from scripts
 * turn their wrapper into a clip through Clip() and forward to it, while the sample copies first
 * check the channel count and array length and trim the request to whole frames. In the other
 * direction, two callbacks installed through AudioClip let a clip ask its managed object for PCM
 * data or tell it of a new position. A clip made by a script takes two steps: construction yields
 * an empty clip and its wrapper, then initialisation gives it a sound.
 */
#include "Runtime/Audio/AudioClip/AudioClipBindings.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/Filters/AudioCustomFilter.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstring>
#include <mutex>

namespace
{
// Returns a reference, so callers make no null check of their own and depend on the raise to leave
// the call when the wrapper yields no clip.
AudioClip& Clip(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioClip>(self);
}

// The channel count, or false after naming the clip that has no data.
bool ChannelsOrLog(AudioClip& clip, const char* what, int* channels)
{
    *channels = clip.GetChannelCount();
    // GetData and SetData divide by this count, so zero must stop here. The count is written to
    // the output even when the result is false.
    if (*channels >= 1)
        return true;
    // The message text is used as a format and must hold exactly one %s, for the clip's name.
    ErrorStringObject(Format(what, clip.GetName()).c_str(), clip.GetInstanceID());
    return false;
}
// The clip's managed "InvokePCMReaderCallback_Internal" with the shared
// PCM array, on the kit's thread.
bool InvokePCMReader(AudioClip& clip, float* data, unsigned count)
{
    // Without a managed object there is nothing to call. On every false return the output buffer
    // is left as it was.
    ScriptingObjectPtr wrapper = clip.GetCachedScriptingObject();
    if (wrapper == nullptr)
        return false;
    ScriptAudioBufferPool& pool = GetScriptAudioBufferPool();
    pool.AttachThread();
    // Held to the end of the function, because all clips share one array: released before the copy
    // below, another callback could overwrite these samples.
    std::lock_guard<std::mutex> guard(pool.PCMLock());
    float* array = pool.GetPCMArray(count);
    // Both views are needed: the object is passed to the managed method, the raw pointer is read
    // afterwards.
    if (array == nullptr || pool.GetPCMArrayObject() == nullptr)
        return false;
    ScriptingMethodInvoker invoker(wrapper, "InvokePCMReaderCallback_Internal");
    invoker.Arguments().AddArray(static_cast<ScriptingArrayPtr>(pool.GetPCMArrayObject()));
    // The invoker's own logging is off so that the exception is logged here, once, with the clip's
    // instance ID.
    invoker.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, clip.GetInstanceID());
        return false;
    }
    std::memcpy(data, array, count * sizeof(float));
    return true;
}

// Takes no PCM lock, since only an integer is passed and the shared array is not touched.
void InvokePCMSetPosition(AudioClip& clip, int position)
{
    ScriptingObjectPtr wrapper = clip.GetCachedScriptingObject();
    if (wrapper == nullptr)
        return;
    GetScriptAudioBufferPool().AttachThread();
    ScriptingMethodInvoker invoker(wrapper, "InvokePCMSetPositionCallback_Internal");
    invoker.Arguments().AddInt(position);
    invoker.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
    if (exception != nullptr)
        Scripting::LogException(exception, clip.GetInstanceID());
}
} // namespace

void InstallAudioClipScriptCallbacks()
{
    // One pair of functions serves all clips; each call receives its clip as an argument.
    AudioClip::SetScriptPCMCallbacks(&InvokePCMReader, &InvokePCMSetPosition);
}

ScriptingObjectPtr AudioClip_Construct_Internal()
{
    auto* clip = static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->AwakeFromLoad(kAwakeCreatedFromCode);
    return Scripting::ScriptingWrapperFor(clip);
}

void AudioClip_Init_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, int lengthSamples, int channels,
                             int frequency, bool stream)
{
    // The converted name lives only until this statement ends, so the pointer must not be kept
    // beyond the call.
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
    // Legacy clips report only loaded (2) or unloaded (0), taken from readiness; loading and
    // failed are seen only on other clips.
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
    // A download that failed its cross-domain check keeps its samples to itself.
    if (!clip.GetReadAllowed())
    {
        ErrorStringObject(Format("AudioClip.GetData failed; AudioClip %s is not readable: its download did not pass "
                                 "the cross-domain policy check",
                                 clip.GetName())
                              .c_str(),
                          clip.GetInstanceID());
        return false;
    }
    int channels = 0;
    if (!ChannelsOrLog(clip, "AudioClip.GetData failed; AudioClip %s contains no data", &channels))
        return false;
    const int64_t length = Scripting::GetArrayLengthSafe(data);
    if (length <= 0)
        return false;
    // Rounds down to whole frames: 1001 floats in stereo give 500 frames, so 1000 floats are
    // requested. The clamp keeps the product below within an int's range.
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
    // With 44100 samples, offsets 0 to 44099 pass. The raise must not return, as the offset is
    // cast to unsigned below. A clip with no samples refuses every offset.
    if (offsetSamples < 0 || offsetSamples >= clip.GetSampleCount())
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    const int64_t length = Scripting::GetArrayLengthSafe(data);
    // An empty array raises here, whereas GetData just returns false.
    if (length <= 0)
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid data");
    const unsigned frames = unsigned(std::min<int64_t>(length, 0x7FFFFFFF) / channels);
    const auto* samples = static_cast<const float*>(Scripting::GetArrayElementPtr(data, 0, sizeof(float)));
    return clip.SetData(samples, frames * unsigned(channels), unsigned(offsetSamples));
}
