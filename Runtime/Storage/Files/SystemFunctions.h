#pragma once
// Platform functions beside the file layer: text conversion, the time since
// start-up, the present date, system error messages and MD5 or SHA-1
// digests. Free functions without shared state (the start-up clock is fixed
// once): any thread.

#include "Runtime/Core/Utilities/DateTime.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

// The Windows code pages callers pass. Text here is always UTF-8, so both
// convert to and from UTF-8.
enum CodePage
{
    kCodePageAnsi = 0,
    kCodePageUtf8 = 65001,
};

// An empty input leaves the output empty.
void WideToNarrow(const char16_t* text, int length, QueltStr& out, int codePage = kCodePageUtf8);
// Returns the units written including the terminator; 0 and an empty buffer
// when the text is not UTF-8 or does not fit.
int Utf8ToWideBuffer(const char* text, char16_t* buffer, int bufferSize);

// Seconds since the first call.
double GetTimeSinceStartup();
// Whole seconds since 1970-01-01 UTC; sub-second part 0.
DateTime GetCurrentDateTime();

// "Operation has failed with error 0x<code>: <system text>".
QueltStr FormatWindowsErrorMessage(int windowsError);

// 16 bytes of MD5 or 20 of SHA-1; the digest is zeroed first and stays zero
// on failure.
bool ComputeCryptoHash(const void* data, size_t length, uint8_t* digest, bool useMD5);
bool ComputeMD5(const void* data, size_t length, uint8_t digest[16]);
