#pragma once
// The process's command-line arguments, stored once at start-up on the main
// thread (not copied: the runtime's start-up code owns the texts) and then
// queried by name from any thread. Options are "-" + name, matched ignoring
// ASCII case; an option's values are the arguments up to the next one that
// begins with "-".

#include "Runtime/Core/Utilities/QueltStrArray.h"

// Stores the arguments (program path first) and decides the batch-mode,
// automated and native-test flags and the stack-trace log type.
void SetupArgv(int argc, const char* const* argv);

bool HasARGV(const QueltStr& name);
// Only the first occurrence of the option counts.
QueltStrArray GetValuesForARGV(const QueltStr& name);
QueltStr GetFirstValueForARGV(const QueltStr& name);
// The stored arguments, program path first; null past the count.
int GetArgc();
const char* GetArgvAt(int index);

bool IsBatchMode();
bool IsInteractiveSession();
bool ShouldRunNativeTests();
