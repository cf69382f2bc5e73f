#pragma once
// The managed methods and class the audio module calls back or makes: the
// clip's PCM reader and position callbacks, the configuration-changed event
// and the webcam device record, looked up in "QueltEngine.dll". Built on
// first request; released when an assembly reload begins and built again
// once the assemblies have loaded. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

struct AudioScriptingClasses
{
    ScriptingMethodMono invokePCMReaderCallback;
    ScriptingMethodMono invokePCMSetPositionCallback;
    ScriptingMethodMono invokeOnAudioConfigurationChanged;
    ScriptingClassPtr webCamDevice = nullptr;
};

const AudioScriptingClasses& GetAudioScriptingClasses();
