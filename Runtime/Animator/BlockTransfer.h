#pragma once
// What the .cpp files of the animator's blocks share: every transfer kind,
// and the explicit instantiation of a block's one field walk for each of
// them (the streamed, tolerant, type-tree and remap kinds, the blob writer
// with its size pass, and the minimum stream size test of the readers).

#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/BlobWrite.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

#include <type_traits>

// Ends a read whose block is unusable: the readers then report corruption.
template <class TransferFunction> void MarkBlockUnreadable(TransferFunction& transfer)
{
    if constexpr (requires { transfer.MarkBlockUnreadable(); })
        transfer.MarkBlockUnreadable();
}

#define QUELT_INSTANTIATE_BLOCK_TRANSFER(Type)                                                                         \
    template void Type::Transfer(ProxyTransfer&);                                                                      \
    template void Type::Transfer(SafeBinaryRead&);                                                                     \
    template void Type::Transfer(StreamedBinaryRead<false>&);                                                          \
    template void Type::Transfer(StreamedBinaryRead<true>&);                                                           \
    template void Type::Transfer(StreamedBinaryWrite<false>&);                                                         \
    template void Type::Transfer(StreamedBinaryWrite<true>&);                                                          \
    template void Type::Transfer(RemapPPtrTransfer&);                                                                  \
    template void Type::Transfer(BlobWrite&);                                                                          \
    template void Type::Transfer(BlobSize&);                                                                           \
    template void Type::Transfer(MinimumStreamSize&);
