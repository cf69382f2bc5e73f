#pragma once
// A stored bool of a mesh record: a damaged file may hold any byte there,
// so it is read as a byte (non-zero is true), never as an invalid bool.

#include <cstdint>
#include <cstring>

template <class TransferFunction>
void TransferStoredFlag(TransferFunction& transfer, bool& flag, const char* name, uint32_t metaFlags = 0)
{
    bool stored = flag;
    transfer.Transfer(stored, name, metaFlags);
    uint8_t byte;
    std::memcpy(&byte, &stored, 1);
    flag = byte != 0;
}
