/*
 * Turns managed calls on mixers, snapshots, groups and audio sources into calls on the native
 * objects behind the wrappers. The self argument goes through ObjectFromWrapperOrRaise, so a bad
 * one raises in the script, while object arguments go through ObjectOrNull and become null
 * instead. Results travel back as wrappers looked up from native pointers or instance IDs, and
 * nothing is kept here between calls. A raise skips C++ destructors, so the entry point that
 * checks whole arrays does so before it builds its vectors.
 */
#include "Runtime/Audio/mixer/AudioMixerBindings.h"

#include "Runtime/Audio/AudioSource/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
AudioMixer& Mixer(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AudioMixer>(self);
}

// Gives null for a null wrapper, an ID of 0, an ID with no object behind it, or an object of
// another class. The class test has to come before the static_cast, which checks nothing itself.
template <class T> T* ObjectOrNull(ScriptingObjectPtr wrapper)
{
    const int id = wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

// A null managed string becomes an empty one, so callers can pass on a valid C string. At the call
// sites the copy is a temporary: its c_str() dies at the end of the full expression.
std::string Text(ScriptingStringPtr text)
{
    return text != nullptr ? std::string(ICallString(text).AsUTF8().c_str()) : std::string();
}
} // namespace

ScriptingObjectPtr AudioMixer_get_outputAudioMixerGroup(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(Mixer(self).GetOutputAudioMixerGroup());
}

void AudioMixer_set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    Mixer(self).SetOutputAudioMixerGroup(ObjectOrNull<AudioMixerGroup>(group));
}

bool AudioMixer_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    // The mixer is resolved before the argument is evaluated, so a raise for a bad self comes
    // before Text has allocated a string.
    return Mixer(self).SetFloat(Text(name).c_str(), value);
}

bool AudioMixer_ClearFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return Mixer(self).ClearFloat(Text(name).c_str());
}

bool AudioMixer_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value)
{
    return Mixer(self).GetFloat(Text(name).c_str(), value);
}

ScriptingObjectPtr AudioMixer_FindSnapshot(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The mixer answers with an instance ID, where 0 means no such snapshot and becomes a null
    // reference.
    const int id = Mixer(self).FindSnapshot(Text(name).c_str());
    return id != 0 ? Scripting::ScriptingWrapperFor(Object::IDToPointer(id)) : nullptr;
}

void AudioMixer_TransitionToSnapshots(ScriptingObjectPtr self, ScriptingArrayPtr snapshots, ScriptingArrayPtr weights,
                                      float timeToReach)
{
    AudioMixer& mixer = Mixer(self);
    const int64_t count = snapshots != nullptr ? Scripting::GetArrayLengthSafe(snapshots) : 0;
    // Every check raises before anything is allocated: a raise leaves this
    // frame without running its destructors.
    for (int64_t i = 0; i < count; ++i)
    {
        AudioMixerSnapshot* snapshot =
            ObjectOrNull<AudioMixerSnapshot>(Scripting::GetArrayElementObject(snapshots, size_t(i)));
        if (snapshot == nullptr)
            Scripting::RaiseArgumentException(
                "null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'", mixer.GetName());
        // The snapshot's stored mixer reference is compared by instance ID, so it need not be
        // resolved to an object.
        if (snapshot->m_AudioMixer.GetInstanceID() != mixer.GetInstanceID())
            Scripting::RaiseArgumentException(
                "Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'",
                snapshot->GetName(), mixer.GetName());
    }
    // A null array counts as zero items, so null weights pass only when there are no snapshots
    // either.
    const int64_t weightCount = weights != nullptr ? Scripting::GetArrayLengthSafe(weights) : 0;
    if (weightCount != count)
        Scripting::RaiseArgumentException("Number of items in name and weight lists don't match!");
    std::vector<AudioMixerSnapshot*> list;
    // The snapshots are looked up a second time because keeping them in the loop above would have
    // needed a vector, which a raise would leak.
    for (int64_t i = 0; i < count; ++i)
        list.push_back(ObjectOrNull<AudioMixerSnapshot>(Scripting::GetArrayElementObject(snapshots, size_t(i))));
    std::vector<float> values(static_cast<size_t>(count), 0.0f);
    // Managed float elements lie side by side, so one block copy does: 3 weights are 12 bytes.
    // With a count of 0 the weights array may be null, so it is not touched.
    if (count > 0)
        std::memcpy(values.data(), Scripting::GetArrayElementPtr(weights, 0, sizeof(float)), sizeof(float) * count);
    mixer.TransitionToSnapshots(list, values, timeToReach);
}

ScriptingArrayPtr AudioMixer_FindMatchingGroups(ScriptingObjectPtr self, ScriptingStringPtr subPath)
{
    const std::vector<int> ids = Mixer(self).FindMatchingGroups(Text(subPath).c_str());
    ScriptingClassPtr klass = GetScriptingManager().ScriptingClassForClassID(ClassID(AudioMixerGroup));
    // The elements are object references, hence the pointer size. The array keeps the order of the
    // IDs.
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(void*)), ids.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < ids.size(); ++i)
        Scripting::SetArrayElementObject(array, i, Scripting::ScriptingWrapperFor(Object::IDToPointer(ids[i])));
    return array;
}

ScriptingObjectPtr AudioMixerSnapshot_get_audioMixer(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(ObjectFromWrapperOrRaise<AudioMixerSnapshot>(self).GetAudioMixer());
}

void AudioMixerSnapshot_TransitionTo(ScriptingObjectPtr self, float timeToReach)
{
    AudioMixerSnapshot& snapshot = ObjectFromWrapperOrRaise<AudioMixerSnapshot>(self);
    // A snapshot without its mixer has nothing to move: the script hears of it.
    AudioMixer* mixer = snapshot.GetAudioMixer();
    if (mixer == nullptr)
        Scripting::RaiseArgumentException("AudioMixerSnapshot '%s' has no AudioMixer to transition",
                                          snapshot.GetName());
    mixer->TransitionToSnapshot(&snapshot, timeToReach);
}

ScriptingObjectPtr AudioMixerGroup_get_audioMixer(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(ObjectFromWrapperOrRaise<AudioMixerGroup>(self).GetAudioMixer());
}

ScriptingObjectPtr AudioSource_get_outputAudioMixerGroup(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(
        ResolveAudioMixerGroup(ObjectFromWrapperOrRaise<AudioSource>(self).GetOutputAudioMixerGroupID()));
}

void AudioSource_set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    // A null group, a destroyed one or an object of another class all end up as ID 0, which the
    // source receives as no group.
    AudioMixerGroup* target = ObjectOrNull<AudioMixerGroup>(group);
    ObjectFromWrapperOrRaise<AudioSource>(self).SetOutputAudioMixerGroup(target != nullptr ? target->GetInstanceID()
                                                                                           : 0);
}
