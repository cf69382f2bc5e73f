#pragma once
// The transfer of a blob constant an asset stores with its size (the
// avatar's, the controller's and the clip's muscle constant): the kinds
// that read or write it, the bounded first reservation of a read, and the
// read and write steps themselves.

#include "Runtime/Animator/BlockTransfer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class TransferFunction>
inline constexpr bool kIsStoredConstantRead =
    std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
    std::is_same_v<TransferFunction, StreamedBinaryRead<true>> || std::is_same_v<TransferFunction, SafeBinaryRead>;
template <class TransferFunction>
inline constexpr bool kIsStoredConstantWrite = std::is_same_v<TransferFunction, StreamedBinaryWrite<false>> ||
                                               std::is_same_v<TransferFunction, StreamedBinaryWrite<true>>;

// The stored size only sizes the first block, and a file can set it to
// anything, so the reservation is bounded by the bytes left to read: the
// bytes themselves, or (for a constant that takes a few times its stored
// bytes in memory) a multiple of them.
enum StoredConstantBound
{
    kBoundByStoredBytes,
    kBoundByExpandedBytes
};

inline size_t BoundedConstantReservation(uint64_t storedSize, uint64_t remainingBytes, StoredConstantBound bound)
{
    const uint64_t limit = bound == kBoundByExpandedBytes ? remainingBytes * 8 + 4096 : remainingBytes;
    return size_t(std::min<uint64_t>(storedSize, limit));
}

// Reads the constant, made first with make(reservation) when there is none;
// when make gives null, reportFailure() runs and the block is unreadable.
template <class TransferFunction, class Constant, class Make, class ReportFailure>
void ReadStoredConstant(TransferFunction& transfer, Constant*& constant, uint64_t storedSize, StoredConstantBound bound,
                        const char* name, const Make& make, const ReportFailure& reportFailure)
{
    if (constant == nullptr)
    {
        const uint64_t remaining = transfer.GetCachedReader().GetRemainingBytes();
        constant = make(BoundedConstantReservation(storedSize, remaining, bound));
        if (constant == nullptr)
        {
            reportFailure();
            transfer.MarkBlockUnreadable();
            return;
        }
    }
    transfer.Transfer(*constant, name);
}

// Writes the constant, made first with make() when there is none; an empty
// one stands in when it cannot be made.
template <class TransferFunction, class Constant, class Make>
void WriteStoredConstant(TransferFunction& transfer, Constant*& constant, const char* name, const Make& make)
{
    if (constant == nullptr)
        constant = make();
    if (constant != nullptr)
        transfer.Transfer(*constant, name);
    else
    {
        Constant fallback;
        transfer.Transfer(fallback, name);
    }
}
