#pragma once
// printf-style formatting that neither allocates nor locks, for text made
// inside a signal handler. Conversions: d i u x X c s p %, with the flags
// "-" and "0", a width, and the length modifiers h hh l ll z. Anything else
// is copied as it stands.

#include <cstdarg>
#include <cstddef>

// Writes at most capacity - 1 characters and a terminator; returns the
// number written.
size_t FormatSignalSafe(char* out, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t FormatSignalSafeV(char* out, size_t capacity, const char* format, va_list args);
