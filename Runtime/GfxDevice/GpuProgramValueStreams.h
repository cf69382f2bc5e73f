#pragma once
// Reading a program's value stream on the devices that take it whole: a
// reader that never passes the stream's end, and the most bytes a stream
// prepared for the parameters can hold (each list's entries with the largest
// value and its end, the texture bindings with their count, the buffer pairs
// with their end): streams come without their size and are read within it.

#include <cstddef>
#include <cstdint>
#include <cstring>

class GpuProgramParameters;

// Reads through a value stream without passing its end.
struct GpuProgramValueStreamReader
{
    const uint8_t* at;
    const uint8_t* end;

    bool Has(size_t bytes) const { return size_t(end - at) >= bytes; }
    bool ReadInt(int32_t* value)
    {
        if (!Has(4))
            return false;
        std::memcpy(value, at, 4);
        at += 4;
        return true;
    }
};

size_t GetValueStreamBound(const GpuProgramParameters& params);
