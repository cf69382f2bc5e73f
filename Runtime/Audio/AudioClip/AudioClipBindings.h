/*
 * Declares free functions through which scripts reach native clips: most take the managed object
 * as self and pass plain numbers, strings or arrays. AudioClip_Construct_Internal takes no self
 * and hands a managed object back, while AudioClip_Init_Internal receives the shape separately.
 */
#pragma once
// The scripts' calls on "QueltEngine.AudioClip", registered by the audio
// module. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

// Has script-generated clips call their managed PCM callbacks.
void InstallAudioClipScriptCallbacks();

ScriptingObjectPtr AudioClip_Construct_Internal();
// Length, channels and frequency are signed ints, so zero and negative values from a script can
// reach this call.
void AudioClip_Init_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, int lengthSamples, int channels,
                             int frequency, bool stream);
float AudioClip_get_length(ScriptingObjectPtr self);
int AudioClip_get_samples(ScriptingObjectPtr self);
int AudioClip_get_channels(ScriptingObjectPtr self);
int AudioClip_get_frequency(ScriptingObjectPtr self);
bool AudioClip_get_isReadyToPlay(ScriptingObjectPtr self);
int AudioClip_get_loadType(ScriptingObjectPtr self);
int AudioClip_get_loadState(ScriptingObjectPtr self);
bool AudioClip_LoadAudioData(ScriptingObjectPtr self);
bool AudioClip_UnloadAudioData(ScriptingObjectPtr self);
bool AudioClip_get_preloadAudioData(ScriptingObjectPtr self);
bool AudioClip_get_loadInBackground(ScriptingObjectPtr self);
bool AudioClip_GetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int offsetSamples);
bool AudioClip_SetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int offsetSamples);
