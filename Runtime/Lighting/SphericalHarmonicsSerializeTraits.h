#pragma once
// Stored form of the order-2 probe: 27 floats "sh[ 0]" to "sh[26]" (one-digit
// indices padded with a blank), coefficient order as in memory. Any thread.

#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

template <> struct SerializeTraits<SphericalHarmonicsL2>
{
    typedef SphericalHarmonicsL2 value_type;
    static const char* GetTypeString(const void* = nullptr) { return "SphericalHarmonicsL2"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        static const char* const kNames[SphericalHarmonicsL2::kFloatCount] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(data.m_Coefficients[i], kNames[i]);
    }
};
