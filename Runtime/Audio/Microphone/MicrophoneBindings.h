#pragma once
// The scripts' static calls on "QueltEngine.Microphone": a device name (null
// or unknown: the first device) turned into the audio manager's record
// driver index. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

ScriptingObjectPtr Microphone_Start(ScriptingStringPtr device, bool loop, int lengthSec, int frequency);
void Microphone_End(ScriptingStringPtr device);
bool Microphone_IsRecording(ScriptingStringPtr device);
int Microphone_GetPosition(ScriptingStringPtr device);
void Microphone_GetDeviceCaps(ScriptingStringPtr device, int* minFreq, int* maxFreq);
ScriptingArrayPtr Microphone_get_devices();
