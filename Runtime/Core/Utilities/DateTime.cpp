/*
 * Splits a 1601-based tick count into whole seconds, rebased to 1970, and the low 16 bits of the
 * leftover ticks.
 */
#include "Runtime/Core/Utilities/DateTime.h"

void FileTimeToDateTime(uint64_t fileTime, DateTime& dateTime)
{
    const uint64_t seconds = fileTime / 10000000ull;
    const uint64_t unixSeconds = seconds - 11644473600ull;
    dateTime.highSeconds = uint16_t(unixSeconds >> 32);
    dateTime.lowSeconds = uint32_t(unixSeconds);
    dateTime.fraction = uint16_t(fileTime - seconds * 10000000ull);
}
