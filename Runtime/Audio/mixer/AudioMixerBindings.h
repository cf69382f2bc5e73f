/*
 * Declares the native entry points that take a managed wrapper as self, resolve it to its native
 * object and forward the call.
 */
#pragma once
// The mixer classes' internal calls and the source's output group: thin
// adapters from managed wrappers to the mixer assets. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

ScriptingObjectPtr AudioMixer_get_outputAudioMixerGroup(ScriptingObjectPtr self);
// A null group is accepted and reaches the mixer as a null pointer.
void AudioMixer_set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group);
bool AudioMixer_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value);
bool AudioMixer_ClearFloat(ScriptingObjectPtr self, ScriptingStringPtr name);
bool AudioMixer_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value);
ScriptingObjectPtr AudioMixer_FindSnapshot(ScriptingObjectPtr self, ScriptingStringPtr name);
// The two arrays run in parallel, weight i belonging to snapshot i. Different lengths, a null
// snapshot or one from another mixer raise an argument exception.
void AudioMixer_TransitionToSnapshots(ScriptingObjectPtr self, ScriptingArrayPtr snapshots, ScriptingArrayPtr weights,
                                      float timeToReach);
ScriptingArrayPtr AudioMixer_FindMatchingGroups(ScriptingObjectPtr self, ScriptingStringPtr subPath);
ScriptingObjectPtr AudioMixerSnapshot_get_audioMixer(ScriptingObjectPtr self);
void AudioMixerSnapshot_TransitionTo(ScriptingObjectPtr self, float timeToReach);
ScriptingObjectPtr AudioMixerGroup_get_audioMixer(ScriptingObjectPtr self);
ScriptingObjectPtr AudioSource_get_outputAudioMixerGroup(ScriptingObjectPtr self);
// A null group is stored on the source as instance ID 0.
void AudioSource_set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group);
