/*
 * Formats into a fixed 2048-byte buffer, so vsnprintf cuts longer text after 2047 characters
 * instead of writing past the end.
 */
#pragma once
// printf-style text for the network log lines.

#include <cstdarg>
#include <cstdio>
#include <string>

std::string NetworkFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string NetworkFormat(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}
