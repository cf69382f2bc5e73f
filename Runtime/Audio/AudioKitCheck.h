#pragma once
// The audio module's checks around kit calls and its main-thread and loop
// guards. Any thread for the kit check; the guards belong to the main thread.

#include "Compat/AudioKit/AudioKit.h"

// Logs "%s(%d) : Error executing %s (%s)" for a failed kit result, with the
// call's text as the source writes it; answers the result.
int LogAudioKitResult(int result, const char* file, int line, const char* callText);
#define AUDIO_KIT_CHECK(call, text) LogAudioKitResult((call), __FILE__, __LINE__, (text))

// False, after the error "Function %s may only be called from main thread!",
// when the calling thread is not the main thread.
bool CheckAudioMainThread(const char* signature);

// Bounds one loop over the sound manager's lists by 15 seconds: past that
// the process writes "Stuck in loop at %s line %d" and exits with code 1.
class AudioLoopGuard
{
public:
    AudioLoopGuard();
    void Check(const char* file, int line) const;

private:
    double m_Start;
};
#define AUDIO_LOOP_CHECK(guard) (guard).Check(__FILE__, __LINE__)
