/*
 * Passes kit results through while logging failures, and backs the main-thread and loop guards.
 */
#include "Runtime/Audio/AudioKitCheck.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Storage/Files/SystemFunctions.h"

#include <cstdlib>

int LogAudioKitResult(int result, const char* file, int line, const char* callText)
{
    if (result != AudioKit::OK)
        DebugStringToFile(
            Format("%s(%d) : Error executing %s (%s)", file, line, callText, AudioKit::ErrorText(result)).c_str(), 0,
            file, line, kLogModeError);
    // Returned unchanged, so a caller can wrap a kit call and still branch on its code.
    return result;
}

bool CheckAudioMainThread(const char* signature)
{
    if (Thread::CurrentThreadIsMainThread())
        return true;
    ErrorString(Format("Function %s may only be called from main thread!", signature).c_str());
    return false;
}

// The time runs from construction, so each loop needs a guard of its own.
AudioLoopGuard::AudioLoopGuard() : m_Start(GetTimeSinceStartup()) {}

void AudioLoopGuard::Check(const char* file, int line) const
{
    if (GetTimeSinceStartup() - m_Start <= 15.0)
        return;
    const QueltStr text = Format("Stuck in loop at %s line %d", file, line);
    printf_console("%s\n", text.c_str());
    ErrorString(text.c_str());
    // std::exit runs static destructors but not those of locals on the stack.
    std::exit(1);
}
