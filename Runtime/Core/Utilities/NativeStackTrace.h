#pragma once
// The calling thread's call stack as text, for the log. The walk itself is
// done by the stack walker, which installs itself with
// SetNativeStackWalkFunction; until then traces are empty. Any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

// One resolved frame as the walker reports it; null texts when unknown.
struct NativeStackFrame
{
    const void* address;
    const char* moduleName;
    const char* fileName;
    int lineNumber;
    const char* functionName; // undecorated full name
};

typedef void (*NativeStackFrameReporter)(const NativeStackFrame& frame, void* userData);
// Walks the calling thread, innermost frame first (the walk function's
// caller), at most maxFrames, calling report for each frame.
typedef void (*NativeStackWalkFunction)(int maxFrames, NativeStackFrameReporter report, void* userData);

void SetNativeStackWalkFunction(NativeStackWalkFunction walk);
NativeStackWalkFunction GetNativeStackWalkFunction();

// One line per frame, the innermost skipFrames frames (counted from this
// function itself) left out.
QueltStr CaptureNativeStackTrace(int skipFrames);
