#pragma once
// The native stack trace of the calling thread, or of another thread, as
// text: one line per frame, "0x%p (module) [file:line] function \n" (file
// name without its folders) or "0x%p (module) function\n" without source.
// Any thread: walks are serialised by one lock.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <pthread.h>

// skipFrames leaves out that many innermost frames of the caller's stack (0:
// the trace starts with the caller of GetNativeStackTraceText).
QueltStr GetNativeStackTraceText(int skipFrames = 0, int maxFrames = 1024);
QueltStr GetThreadStackTraceText(pthread_t thread, int maxFrames = 1024);
