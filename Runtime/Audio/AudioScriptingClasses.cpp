/*
 * Looks up the managed callbacks and the webcam class and keeps them in one cached record. The
 * getter registers a build and a release function for assembly reloads, then builds the record
 * itself if none is there, so a request after a release also gets a filled one.
 */
#include "Runtime/Audio/AudioScriptingClasses.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
AudioScriptingClasses gAudioScriptingClasses;
bool gAudioScriptingClassesBuilt = false;

void BuildAudioScriptingClasses()
{
    // Filled as a local and copied at the end. A class that isn't found leaves its members at
    // their defaults, so callers must test them before use.
    AudioScriptingClasses c;
    ScriptingClassPtr clip = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "AudioClip");
    ScriptingClassPtr settings = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "AudioSettings");
    if (clip != nullptr)
    {
        c.invokePCMReaderCallback =
            Scripting::FindMethod(clip, "InvokePCMReaderCallback_Internal", Scripting::kInstanceOnly);
        c.invokePCMSetPositionCallback =
            Scripting::FindMethod(clip, "InvokePCMSetPositionCallback_Internal", Scripting::kInstanceOnly);
    }
    if (settings != nullptr)
        c.invokeOnAudioConfigurationChanged =
            Scripting::FindMethod(settings, "InvokeOnAudioConfigurationChanged", Scripting::kStaticOnly);
    c.webCamDevice = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "WebCamDevice");
    gAudioScriptingClasses = c;
    gAudioScriptingClassesBuilt = true;
}

void ReleaseAudioScriptingClasses()
{
    gAudioScriptingClasses = AudioScriptingClasses();
    gAudioScriptingClassesBuilt = false;
}
} // namespace

const AudioScriptingClasses& GetAudioScriptingClasses()
{
    // The reload callbacks are registered once per process, on the first request.
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        RegisterScriptingClassCacheCallbacks(&BuildAudioScriptingClasses, &ReleaseAudioScriptingClasses);
    }
    if (!gAudioScriptingClassesBuilt)
        BuildAudioScriptingClasses();
    return gAudioScriptingClasses;
}
