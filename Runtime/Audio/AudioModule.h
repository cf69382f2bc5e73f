#pragma once
// The audio module's registration steps, callable one by one for tests;
// RegisterModule_Audio (ModuleManager.h) adds them to the module manager.

#include <cstddef>

struct ClassRegistrationContext;

struct AudioInternalCallRow
{
    const char* name;
    const void* function;
};
// Ends with a null row: the "Audio" table.
const AudioInternalCallRow* GetAudioInternalCalls();
// The six tables: "Audio", "Mixer", "Mixer snapshot", "Mixer group",
// "Movie", "Webcam"; each ends with a null row.
struct AudioInternalCallTable
{
    const char* name;
    const AudioInternalCallRow* rows;
};
const AudioInternalCallTable* GetAudioInternalCallTables(size_t& count);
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
