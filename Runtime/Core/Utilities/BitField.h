#pragma once
// A 32-bit mask, one bit per layer. A plain value type; any thread.

#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>

struct BitField
{
    uint32_t m_Bits = 0;

    constexpr BitField() = default;
    constexpr explicit BitField(uint32_t bits) : m_Bits(bits) {}

    // Stored as "BitField" version 2 with the one member "m_Bits". Version 1
    // knew 16 layers: a mask that held layer 5 (the built-in "everything"
    // bit of then) reads with the upper 16 layers set as well.
    static const char* GetTypeString() { return "BitField"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", kBitMaskFlag | kHideInEditorMask); // kBitMaskFlag | kHideInEditorMask
        if (transfer.IsReading() && transfer.IsOldVersion(1) && (m_Bits & 0x20u) != 0)
            m_Bits |= 0xFFFF0000u;
    }
};
