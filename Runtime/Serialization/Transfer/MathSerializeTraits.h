#pragma once
// Stored forms of math value types that SerializeTraits.h does not cover:
// "Quaternionf" as the floats "x", "y", "z", "w". Any thread.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

template <> struct SerializeTraits<Quaternionf>
{
    typedef Quaternionf value_type;
    static const char* GetTypeString(const void* = nullptr) { return "Quaternionf"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};
