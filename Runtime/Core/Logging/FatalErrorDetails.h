#pragma once
// The detail lines of a fatal error: collected during start-up by whoever
// fails (the scripting runtime's loader, the shell), shown with the fatal
// error. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

// Formats into a 2048-byte buffer (longer text is cut), prints it with
// printf_console and appends it to the details, CR LF between lines.
void AddFatalErrorDetails(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Every line so far; empty when none.
const QueltStr& GetFatalErrorDetails();
// Forgets every line (process shut-down; tests).
void FreeFatalErrorDetails(void* = nullptr);
