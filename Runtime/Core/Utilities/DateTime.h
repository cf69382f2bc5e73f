#pragma once
// The time stamp the file system reports for files: seconds since
// 1970-01-01 UTC in 48 bits and a 16-bit fraction. Value type.

#include <cstdint>

struct DateTime
{
    DateTime() : highSeconds(0), fraction(0), lowSeconds(0) {}

    uint64_t GetSeconds() const { return (uint64_t(highSeconds) << 32) | lowSeconds; }
    bool operator==(const DateTime& o) const
    {
        return highSeconds == o.highSeconds && fraction == o.fraction && lowSeconds == o.lowSeconds;
    }
    bool operator!=(const DateTime& o) const { return !(*this == o); }

    uint16_t highSeconds; // bits 32-47 of the seconds
    uint16_t fraction;    // low 16 bits of the sub-second 100-ns ticks
    uint32_t lowSeconds;  // bits 0-31 of the seconds
};

// A Windows file time: 100-nanosecond ticks since 1601-01-01 UTC.
void FileTimeToDateTime(uint64_t fileTime, DateTime& dateTime);
