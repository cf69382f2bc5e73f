#pragma once
// The audio module's registration steps, callable one by one for tests;
// RegisterModule_Audio (ModuleManager.h) adds them to the module manager.

struct ClassRegistrationContext;

struct AudioInternalCallRow
{
    const char* name;
    const void* function;
};
// Ends with a null row.
const AudioInternalCallRow* GetAudioInternalCalls();
void RegisterAudioInternalCalls();
void RegisterAudioClasses(ClassRegistrationContext& context);
void CreateIAudio();
void DestroyIAudio();

// The audio configuration record of the scripts, five ints in this order.
struct ScriptAudioConfiguration
{
    int speakerMode;
    int dspBufferSize;
    int sampleRate;
    int numRealVoices;
    int numVirtualVoices;
};
