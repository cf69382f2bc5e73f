#pragma once
// Stored form of Hash128: sixteen "UInt8" fields "bytes[0]" to "bytes[15]",
// bytes[0] first. Single bytes, so no transfer kind ever swaps them. Any
// thread.

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

template <> struct SerializeTraits<Hash128>
{
    typedef Hash128 value_type;
    static const char* GetTypeString(const void* = nullptr) { return "Hash128"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {
            "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
            "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.bytes[i], kNames[i]);
    }
};
